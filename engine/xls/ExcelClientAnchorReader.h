// Turns the ClientAnchor of a shape on a sheet into its size in twips, by adding up the parts
// of the columns and rows it covers: COLINFO widths and ROW heights of the shape's sheet where
// they exist, the sheet's defaults elsewhere.
#pragma once

#include "drawing/ClientAnchor.h"
#include "xls/ExcelClientAnchor.h"

#include <vector>

namespace svtrengine {

class BIFFColumn;
class BIFFRecord;
class BIFFRow;
class IWorkSheet;

class ExcelClientAnchorReader : public IClientAnchorReader {
public:
    using Anchor = ExcelAnchor;

    // record: the drawing record holding the shape (its sheet is the shape's sheet). The lists
    // and the state belong to the caller and outlive the reader; state is the one rectangle
    // of the last ClientAnchor of the workbook being parsed, which a shape in a group (it
    // carries a ChildAnchor) takes, or null.
    ExcelClientAnchorReader(const BIFFRecord* record, const std::vector<BIFFRow*>& rows,
                            const std::vector<BIFFColumn*>& columns, ClientAnchorState* state);

    // Reads the 18-byte anchor at the stream's position; {0, 0, width, height} in twips.
    // Fewer than 18 bytes: IOException "Short read getting ExcelClientAnchor".
    MSORECT readClientAnchor(InputStream& in, int shapeId) const override;
    unsigned long recordSize() const override { return Anchor::size; }
    ClientAnchorState* anchorState() const override { return m_pState; }

    // The rectangle of an anchor on the record's sheet. A record without a sheet (a drawing
    // before the first sheet) measures with a new sheet's defaults and no COLINFO or ROW.
    MSORECT measure(const Anchor& anchor) const;

private:
    struct Range {
        unsigned int first;
        unsigned int last;
        const BIFFColumn* column;
        const BIFFRow* row;
    };
    void indexSheet() const;
    uint64_t width(const Anchor& anchor, unsigned int first) const;
    uint64_t height(const Anchor& anchor) const;
    uint64_t columnTwips(unsigned int column, const Anchor& anchor) const;
    uint64_t rowTwips(unsigned int row, const Anchor& anchor) const;
    // Twips of the whole columns or rows lo to hi (none of them an end of the anchor).
    uint64_t interiorTwips(bool columns, unsigned int lo, unsigned int hi, const Anchor& anchor) const;

    const BIFFRecord* m_pRecord;
    const std::vector<BIFFRow*>& m_rows;
    const std::vector<BIFFColumn*>& m_columns;
    ClientAnchorState* m_pState;
    IWorkSheet* m_pSheet;
    unsigned short m_defaultColWidth;
    int m_defaultRowHeight;
    // The COLINFO and ROW records of the shape's sheet, gathered on first use.
    mutable bool m_indexed = false;
    mutable std::vector<Range> m_sheetColumns;
    mutable std::vector<Range> m_sheetRows;
};

} // namespace svtrengine
