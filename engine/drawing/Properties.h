// The property table of one shape of an Office drawing: its OPT record (0xF00B), read with
// the shape's FSP record, the anchor record that follows the OPT record and the scale of the
// groups that enclose the shape. The picture code asks it which blip the shape shows, where
// and how it is shown and cropped; the optimizer edits it; update() writes a changed table
// back into the OPT record and corrects the length of every enclosing container.
#pragma once

#include "drawing/ClientAnchor.h"
#include "drawing/DrawingExceptions.h"
#include "drawing/DrawingTypes.h"
#include "drawing/Record.h"

#include <cstdint>
#include <vector>

namespace svtrengine {

class InputStream;

// One property entry: bits 0-13 of opid the property id, bit 14 fBid, bit 15 fComplex; op
// the value, or for a complex entry the size of its complex data.
struct FOPTE {
    uint16_t opid;
    uint32_t op;

    unsigned short pid() const { return opid & 0x3FFF; }
    bool fBid() const { return (opid & 0x4000) != 0; }
    bool fComplex() const { return (opid & 0x8000) != 0; }
};

// The complex data of one complex entry.
struct COMPLEX_FOPTE {
    uint32_t size;
    std::vector<unsigned char> data;
};

class Properties {
public:
    // Property ids the class interprets.
    enum : unsigned short {
        pidRotation = 4,
        pidCropFromTop = 256,
        pidCropFromBottom = 257,
        pidCropFromLeft = 258,
        pidCropFromRight = 259,
        pidPib = 260,
        pidPictureTransparent = 263,
        pidPictureId = 267,
        pidFillType = 384,
        pidFillBlip = 390,
        pidFillDztype = 405,
        pidMetroBlob = 937,
    };

    // in holds the drawing records (positions as Record::bitOffset). fsp may be null.
    // defaultAnchor is the anchor size used when no anchor record is read; scaleX and
    // scaleY are the products of the enclosing groups' scales; reader may be null (then no
    // anchor record is read). A table running past its record throws PropertySizeException
    // when it already named a picture (pib), else PropertyRecordException; stream and reader
    // failures pass on.
    Properties(InputStream& in, Record* opt, Record* fsp, MSOPOINT defaultAnchor, double scaleX, double scaleY,
               const IClientAnchorReader* reader);
    ~Properties();
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    // Frees the complex data and the replacement body and empties both tables.
    void cleanUp();

    // The stored anchor scaled by the group scales, halves rounded away from zero.
    MSORECT anchor() const;
    bool belongsToShape(const Record* record) const { return record == m_fsp; }
    bool hasOXMLBlob() const { return m_oxmlBlob; }
    bool modified() const { return m_modified; }
    Record* getRecord() const { return m_opt; }
    uint32_t spid() const;
    // The blip store index (1-based) the shape shows, or -1.
    int getBlipID() const;
    bool belongs(int blipIndex) const;
    // Every blip index belongs() is true for, each once, in table order.
    std::vector<int> blipIndexes() const;
    bool pibEqual(Properties* other);
    bool preserveAspect() const;
    bool pid(unsigned short pid) const;
    bool pictureTransparent() const;
    bool opEqual(unsigned short pid, unsigned int value) const;
    // The four crop values in raw 16.16 form as {left, top, right, bottom}; true when any exists.
    bool crop(MSORECT& crop) const;

    // Replaces the stored anchor as it stands (no rotation rule, no scaling).
    void anchor(MSORECT anchor);
    // Swaps width and height of the stored anchor for a shape turned by about 90 or 270 degrees.
    void rotateAnchor();
    // Reads a 16-byte ChildAnchor body at the stream's position into the stored anchor.
    void readChildAnchor(InputStream& in);
    // Writes one crop value, a fraction of the picture, in 16.16 form.
    void crop(unsigned short pid, double fraction);
    void crop(double left, double top, double right, double bottom);
    void removeCropping();
    // Removes the first entry with that pid (and its complex data, when it has any).
    void removeProperty(unsigned short pid);
    // Inserts a simple entry in pid order.
    void add(FOPTE entry);
    // Turns the shape from an embedded object into a plain picture: the pictureId goes and,
    // when the shape has an FSP record, its fOleShape flag is cleared.
    void flattened();
    // Writes a changed table back into the OPT record (as its replacement body) and grows or
    // shrinks every enclosing container in records; returns the change of the body length.
    // Nothing happens when the OPT record is not in records.
    int update(const std::vector<Record*>& records);
    // The same with the OPT record's position in records known (end: not in the list).
    int update(const std::vector<Record*>& records, std::vector<Record*>::const_iterator position);

    const std::vector<FOPTE>& entries() const { return m_entries; }
    uint32_t bodyLength() const { return m_bodyLength; }
    double rotation() const { return m_rotation; }

private:
    [[noreturn]] void badRecord() const;
    void readEntries(InputStream& in);
    void readFollowingRecords(InputStream& in, MSOPOINT defaultAnchor, const IClientAnchorReader* reader);
    void setInstance();

    MSORECT m_anchor;
    std::vector<FOPTE> m_entries;
    uint32_t m_bodyLength;
    bool m_modified;
    std::vector<COMPLEX_FOPTE> m_complex;
    Record* m_opt;
    std::vector<char> m_replacementBody;
    double m_rotation;
    char m_fspData[8];
    Record* m_fsp;
    double m_scaleX;
    double m_scaleY;
    bool m_oxmlBlob;
};

} // namespace svtrengine
