// The shape anchor tables (PlcSpa) of a Word 97-2003 document: one FSPA per floating shape,
// keyed by shape id, holding the shape's rectangle in twips. The drawing layer anchors shapes
// by them: through WordClientAnchorReader while shapes are read, and through setAnchors once
// the blips know the shapes that show them.
#pragma once

#include "drawing/ClientAnchor.h"
#include "drawing/DrawingTypes.h"

#include <cstdint>
#include <vector>

namespace svtrengine {

class StreamPair;
class FileBlipStoreEntry;
class TableStream;

class FileShapeAddress {
public:
    struct FSPA {
        int32_t spid;
        int32_t xaLeft;
        int32_t yaTop;
        int32_t xaRight;
        int32_t yaBottom;
        uint16_t flags;
        int32_t cTxbx;
    };
    static const unsigned int fspaSize = 26;

    FileShapeAddress() : m_read(false) {}
    virtual ~FileShapeAddress();

    // Appends the FSPAs of the PlcSpa at fc (lcb bytes: n + 1 CPs, then n FSPAs, n = (lcb - 4)
    // / 30). Nothing happens when fc or lcb is 0. Entries the stream does not hold throw the
    // stream's IOException before any is kept.
    void read(TableStream* table, int fc, int lcb);
    void read(const StreamPair& table, int fc, int lcb);

    // The rectangle of the first entry with that id; {0, 0, 0, 0} when there is none.
    MSORECT getAnchor(int spid) const;
    // Gives each blip's first shape that still has the default anchor (right and bottom 1440)
    // and an entry its entry's rectangle: at most one shape a blip. Nothing without a table.
    void setAnchors(const std::vector<FileBlipStoreEntry*>& entries);

    const std::vector<FSPA>& entries() const { return m_entries; }
    bool tableRead() const { return m_read; }

private:
    std::vector<FSPA> m_entries;
    bool m_read;
};

// The client-anchor reader of a Word document: a shape's rectangle is its FSPA's, else a
// default rectangle; the ClientAnchor body itself is not read.
class WordClientAnchorReader : public IClientAnchorReader {
public:
    // shapes is not owned and outlives the reader; null: no anchor tables.
    WordClientAnchorReader(const FileShapeAddress* shapes, MSOPOINT defaultSize)
        : m_pShapes(shapes), m_defaultSize(defaultSize)
    {
    }
    MSORECT readClientAnchor(InputStream& in, int shapeId) const override;
    unsigned long recordSize() const override { return 4; }
    bool empty(MSORECT rect) const { return rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0; }

private:
    const FileShapeAddress* m_pShapes;
    MSOPOINT m_defaultSize;
};

} // namespace svtrengine
