// Client anchors: the host format's placement of a top-level shape. Each binary driver turns
// the body of a ClientAnchor record (0xF010), whose layout belongs to the host format, into a
// rectangle through its own reader.
#pragma once

#include "drawing/DrawingTypes.h"

namespace svtrengine {

class InputStream;

// The rectangle of the last ClientAnchor read in one document, for hosts whose ChildAnchor
// records stand for it (spreadsheet drawings). One per document parse, so that nothing of
// one document or run reaches another.
class ClientAnchorState {
public:
    ClientAnchorState() { reset(); }
    // Back to the rectangle a document starts with: {0, 0, 1440, 1440}.
    void reset() { m_last = MSORECT{0, 0, 1440, 1440}; }
    const MSORECT& last() const { return m_last; }
    void last(const MSORECT& anchor) { m_last = anchor; }
private:
    MSORECT m_last;
};

class IClientAnchorReader {
public:
    IClientAnchorReader() = default;
    // Reads the rectangle of a ClientAnchor body at the stream's position. shapeId is the
    // spid of the shape the anchor belongs to where the caller knows it, else 0. Throws when
    // the body cannot be read.
    virtual MSORECT readClientAnchor(InputStream& in, int shapeId) const = 0;
    // The least ClientAnchor body length that a group accepts before calling readClientAnchor.
    virtual unsigned long recordSize() const = 0;
    // Hosts whose ChildAnchor records take the rectangle of the last ClientAnchor give the
    // state of the document being parsed; every other host gives null.
    virtual ClientAnchorState* anchorState() const { return nullptr; }

protected:
    // Readers are local objects of a parse, never deleted through this interface.
    ~IClientAnchorReader() = default;
};

// PowerPoint ClientAnchor body: top, left, right, bottom as signed 16-bit values in slide
// coordinates. Only the first 8 bytes of a longer body are read.
class PowerPointClientAnchorReader : public IClientAnchorReader {
public:
    PowerPointClientAnchorReader() = default;
    // A body shorter than 8 bytes throws IOException "Short read getting PowerPointClientAnchor".
    MSORECT readClientAnchor(InputStream& in, int shapeId) const override;
    unsigned long recordSize() const override { return 8; }
};

} // namespace svtrengine
