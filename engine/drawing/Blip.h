// One BLIP record of an Office drawing blip store: the picture that a blip store entry points
// to. Reading keeps the record header, the identifiers and the metafile header or tag byte,
// and where the picture data lies in the source stream, which the blip owns; the data itself
// stays there until the record is written, copied unchanged or replaced by a new picture.
// The shapes that show the picture are attached to it.
#pragma once

#include "drawing/CropData.h"
#include "drawing/DrawingTypes.h"
#include "drawing/Record.h"
#include "foundation/SVRectangle.h"
#include "foundation/TempFile.h"
#include "picture/RasterImage.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace svtrengine {

class FileBlipStoreEntry;
class InputStream;
class OLEStream;
class OutputStream;
class Properties;
class RasterImage;
class RasterImageWrapper;
class Settings;

// For each shape in order, one anchor rectangle (its scaled anchor, in anchor units) and one
// crop entry: the crop properties of a shape that shows the blip as its picture (pib) as
// fractions, with the shape; otherwise four zeros and no shape, since a crop belongs to the
// picture property alone and is never written to a shape that only fills with the blip.
void getAnchorsAndCropsFromProperties(const std::vector<Properties*>& shapes,
                                      std::vector<SVRectangle<double>>& anchors, std::vector<CropData>& crops);
// Rounds half away from zero.
int roundForBlip(double value);

class Blip {
public:
    // The metafile header of EMF, WMF and PICT records.
    static const unsigned int metafileHeaderSize = 34;
    // Record type of a blip type n is 0xF018 + n.
    static const uint16_t blipRecordBase = 0xF018;

    Blip();
    virtual ~Blip();
    Blip(const Blip&) = delete;
    Blip& operator=(const Blip&) = delete;

    // Reads the record at offset of in, taking ownership of in at once. A length of 0 is an
    // empty record. A record shorter than the header its type and instance call for is kept
    // as raw bytes (raw(): no identifiers, never optimized, written back as read). A record
    // reaching past the end of the stream, or a stream that cannot be read, throws IOException.
    void read(InputStream* in, unsigned int offset);
    // Writes the record (with the picture data when withData): the data as read comes from
    // in when given (seeked to the data position), else is copied by source from its read
    // side to its write side, which out must write to; an optimized blip writes its chosen
    // candidate file. A WMF whose stored size is below the data present is first cut to its
    // stored size, and the entry (may be null) gets the new record size. Returns the header
    // size without data, else the record size.
    unsigned int write(FileBlipStoreEntry* entry, OutputStream& out, const OLEStream& source, bool withData,
                       InputStream* in);

    // The base instance of a record type (0 for types that are no known picture).
    unsigned int type(unsigned int recordType) const;
    // The picture format a blip type is decoded in: 1 PNG, 2 JPEG, 3 TIFF, 0 none.
    static int imageFormat(int blipType);

    unsigned int size() const { return m_header.recLen + RecordHeader::size; }
    unsigned int orgSize() const { return m_orgSize; }
    unsigned int dataSize() const { return m_dataSize; }
    unsigned int orgDataSize() const { return m_orgDataSize; }
    unsigned int headerReduction() const { return m_headerReduction; }
    unsigned int headerSize() const { return m_headerSize; }
    unsigned int dataPosition() const { return m_dataPosition; }
    bool optimized() const { return m_optimized; }
    // Optimization got past every rule that leaves a picture alone and weighed candidates;
    // with !optimized() none of them was kept.
    bool tried() const { return m_tried; }
    bool raw() const { return m_raw; }
    const RecordHeader& recordHeader() const { return m_header; }
    // The record type minus 0xF018.
    MSOBLIPTYPE blipType() const;
    uint8_t tag() const { return m_tag; }
    uint8_t compression() const { return m_compression; }
    uint32_t uncompressedSize() const { return m_uncompressedSize; }
    uint32_t storedSize() const { return m_storedSize; }
    InputStream* sourceStream() const { return m_source.get(); }

    // The two candidate files of optimization, and the one chosen.
    TempFile* firstCandidate() { return &m_firstFile; }
    TempFile* secondCandidate() { return &m_secondFile; }
    TempFile* optimizedFile() { return m_chosenFirst ? &m_firstFile : &m_secondFile; }

    // Takes the picture in the chosen candidate file (the first when useFirst) as the new
    // data, as a PNG or JPEG record (format 6 or 5) with one identifier, uid, and the tag
    // byte: record header, sizes and header reduction follow, the entry (may be null) gets
    // the type, size and identifier, and the blip is optimized. The shapes' crops are the
    // caller's. IOException for another format or a file that cannot be measured.
    void commit(FileBlipStoreEntry* entry, MSOBLIPTYPE format, bool useFirst, const UID& uid);

    UID rgbUid() const { return m_uid; }
    // The record's second identifier, when it has one.
    bool secondUid(UID& uid) const
    {
        if (m_secondUid)
            uid = m_uid2;
        return m_secondUid;
    }
    // The first identifier, or the second when the record has one.
    bool rgbUidEqual(const UID& uid) const;
    // The record was read at offset.
    bool offsetEqual(unsigned int offset) const;
    // Where the record was read (meaningful once headerSize() is not 0).
    uint32_t offset() const { return m_offset; }

    void properties(Properties* shape) { m_shapes.push_back(shape); }
    std::vector<Properties*> propertiesPointers() const { return m_shapes; }
    // The scaled anchor of the first attached shape with a picture (pib); false without one
    // or with a null pointer.
    bool anchor(MSORECT* anchor) const;
    bool preserveAspect() const;
    bool pictureTransparent() const;
    bool hasOXMLBlob() const;
    void removeCropping();

    // Replaces the picture by a smaller PNG or JPEG cropped and scaled to what the attached
    // shapes show: a shape anchored w units wide shows (w / reference.x) * pixelsX pixels.
    // Taken only when strictly smaller than the data as read; then the record, the entry's
    // type, size and identifier and the shapes' crops change together. A picture that cannot
    // be read or processed is left as read (FatalImageException passes). settings must not
    // be null; pngOnly allows PNG alone.
    void optimize(FileBlipStoreEntry* entry, double pixelsX, double pixelsY, MSOPOINT reference,
                  Settings* settings, bool pngOnly);
    // The same on an already decoded picture (the raster pass).
    void optimize(RasterImage& image, FileBlipStoreEntry* entry, double pixelsX, double pixelsY,
                  MSOPOINT reference, Settings* settings, bool pngOnly);
    // The size a JPEG record's picture may be decoded at: reduced where it will be re-encoded
    // as JPEG at no more than half the region the shapes keep on both axes; the full size
    // otherwise (also for a picture whose header cannot be read). Reads the header from the
    // source, which it opens and closes again.
    RasterImage::SizeHint decodeHint(double pixelsX, double pixelsY, MSOPOINT reference, Settings* settings,
                                     bool pngOnly);
    // Whether a JPEG marked as optimized by an earlier run is worth another pass. Judged on
    // the picture's stored size, also when it was decoded reduced.
    bool shouldReoptimize(RasterImage& image, double pixelsX, double pixelsY, MSOPOINT reference,
                          Settings* settings);
    // Crops the picture to the union of what the shapes show (when cropping is allowed),
    // re-expressing every shape's crop against it in the crop list, then scales it down to
    // the largest size any shape displays it at (unless noResample, resizing is not allowed
    // or the picture's tag forbids it). False only when cropping is allowed and no shape
    // shows any of the picture. Errors of the picture layer pass.
    bool resize(RasterImageWrapper& image, double pixelsX, double pixelsY, MSOPOINT reference, Settings* settings,
                bool noResample);
    // The crop list of the last resize: one entry per attached shape.
    const std::vector<CropData>& crops() const { return m_crops; }

private:
    // The header size a record of that header calls for.
    unsigned int expectedHeaderSize(const RecordHeader& header) const;
    bool hasSecondUid(const RecordHeader& header) const;
    bool isMetafile() const;
    bool hasTag() const;
    void writeHeaderPart(OutputStream& out);

    uint32_t m_dataPosition;
    uint8_t m_tag;
    uint32_t m_uncompressedSize;
    uint32_t m_storedSize;
    std::vector<CropData> m_crops;
    uint32_t m_dataSize;
    uint8_t m_compression;
    uint8_t m_filter;
    TempFile m_firstFile;
    uint32_t m_headerReduction;
    uint32_t m_headerSize;
    RecordHeader m_header;
    uint32_t m_orgDataSize;
    uint32_t m_orgSize;
    bool m_optimized;
    bool m_tried = false;
    std::unique_ptr<InputStream> m_source;
    bool m_secondUid;
    std::vector<Properties*> m_shapes;
    unsigned char m_sizePoint[8];
    unsigned char m_bounds[16];
    TempFile m_secondFile;
    UID m_uid;
    UID m_uid2;
    bool m_chosenFirst;
    bool m_raw;
    uint32_t m_offset;
};

} // namespace svtrengine
