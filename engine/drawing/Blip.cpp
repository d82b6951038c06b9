/*
 * Reads one BLIP record from its stream and writes it back. read parses the record header, the one
 * or two identifiers and the metafile header or tag byte, and records where the picture data
 * starts without loading it. write emits the header through writeHeaderPart and then copies the
 * data from the chosen candidate file, from a given stream, or through the source's own copy.
 * commit swaps in a PNG or JPEG picture by rewriting the header and sizes, so the next write emits
 * the new record. The shape queries at the end scan the attached shapes in order.
 */
#include "drawing/Blip.h"

#include "drawing/FileBlipStoreEntry.h"
#include "drawing/Properties.h"
#include "foundation/ByteOrder.h"
#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "storage/OLEStream.h"

#include <climits>
#include <cstring>

namespace svtrengine {

namespace {

// Throws through fail when fewer than n bytes arrive, so no caller parses a partly filled buffer.
void readExact(InputStream& in, void* buffer, unsigned long n)
{
    if (in.read(static_cast<unsigned char*>(buffer), n) != n)
        fail(L"Short read getting BLIP record");
}

// Stores v least significant byte first, e.g. 0x01020304 as 04 03 02 01, the order le32 reads back
// in read.
void put32(unsigned char* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(v >> (8 * i));
}

const unsigned int uidSize = 16;
// The header of a committed PNG or JPEG record: record header, one identifier and the tag byte.
const unsigned int committedHeaderSize = uidSize + RecordHeader::size + 1;

} // namespace

Blip::Blip()
    : m_dataPosition(0), m_tag(0xFF), m_uncompressedSize(0), m_storedSize(0), m_dataSize(0), m_compression(0),
      m_filter(0), m_firstFile(true), m_headerReduction(0), m_headerSize(0), m_orgDataSize(0), m_orgSize(0),
      m_optimized(false), m_secondUid(false), m_sizePoint{}, m_bounds{}, m_secondFile(true), m_uid{},
      m_uid2{}, m_chosenFirst(false), m_raw(false), m_offset(0)
{
}

Blip::~Blip() = default;

unsigned int Blip::type(unsigned int recordType) const
{
    switch (recordType) {
    case 0xF01A: return 0x3D4; // EMF
    case 0xF01B: return 0x216; // WMF
    case 0xF01C: return 0x542; // PICT
    case 0xF01D: return 0x46A; // JPEG
    case 0xF01E: return 0x6E0; // PNG
    case 0xF01F: return 0x7A8; // DIB
    case 0xF029: return 0x6E4; // TIFF
    case 0xF02A: return 0x6E2; // CMYK JPEG
    default: return 0;
    }
}

int Blip::imageFormat(int blipType)
{
    switch (blipType) {
    case msoblipJPEG:
    case msoblipCMYKJPEG: return 2;
    case msoblipPNG: return 1;
    case msoblipTIFF: return 3;
    default: return 0;
    }
}

MSOBLIPTYPE Blip::blipType() const
{
    // Record types map onto blip types by offset, e.g. 0xF01E - 0xF018 = 6, the PNG format commit
    // writes.
    return static_cast<MSOBLIPTYPE>(static_cast<int32_t>(m_header.recType) - blipRecordBase);
}

bool Blip::isMetafile() const
{
    return m_header.recType == 0xF01A || m_header.recType == 0xF01B || m_header.recType == 0xF01C;
}

bool Blip::hasTag() const
{
    switch (m_header.recType) {
    case 0xF01D: case 0xF01E: case 0xF01F: case 0xF029: case 0xF02A: return true;
    default: return false;
    }
}

bool Blip::hasSecondUid(const RecordHeader& header) const
{
    // A second identifier is present when the instance is the base instance with its lowest bit
    // flipped, e.g. a PNG with instance 0x6E1 (0x6E1 ^ 0x6E0 = 1).
    return (header.instance() ^ type(header.recType)) == 1;
}

unsigned int Blip::expectedHeaderSize(const RecordHeader& header) const
{
    // For that PNG the result is RecordHeader::size + 16 + 16 + 1; read's m_headerSize comes out
    // equal to this.
    unsigned int size = RecordHeader::size + uidSize;
    if (hasSecondUid(header))
        size += uidSize;
    const uint16_t t = header.recType;
    if (t == 0xF01A || t == 0xF01B || t == 0xF01C)
        size += metafileHeaderSize;
    else if (t == 0xF01D || t == 0xF01E || t == 0xF01F || t == 0xF029 || t == 0xF02A)
        size += 1;
    return size;
}

void Blip::read(InputStream* in, unsigned int offset)
{
    m_source.reset(in);
    // seek takes an int, so larger offsets could not be reached.
    if (offset > static_cast<unsigned int>(INT_MAX))
        fail(L"BLIP record beyond the reach of the stream");
    // Seeking to the end (whence 2) measures the stream. The bounds checks add in 64 bits so
    // offset plus recLen cannot wrap.
    in->seek(0, 2);
    const int end = in->tell();
    if (end < 0 || static_cast<uint64_t>(offset) + RecordHeader::size > static_cast<uint64_t>(end))
        fail(L"BLIP record header past the end of the stream");
    in->seek(static_cast<int>(offset), 0);
    m_offset = offset;
    unsigned char header[RecordHeader::size];
    readExact(*in, header, sizeof header);
    m_header = RecordHeader::fromBytes(header);
    // The data is copied from the stream only when the record is written: a length the
    // stream does not hold is refused now rather than failing a write later.
    if (static_cast<uint64_t>(offset) + RecordHeader::size + m_header.recLen > static_cast<uint64_t>(end))
        fail(L"BLIP record past the end of the stream");

    // Kept before any WMF cut or commit changes recLen.
    m_orgSize = size();
    // E.g. a PNG record with recLen 10 cannot hold the 17 bytes its identifier and tag need after
    // the record header.
    if (m_header.recLen == 0 || m_header.recLen + RecordHeader::size < expectedHeaderSize(m_header)) {
        // An empty record, or one too short for its own header: kept whole as it stands, so
        // no size is derived from fields the record does not hold.
        m_raw = m_header.recLen != 0;
        m_headerSize = RecordHeader::size;
        m_dataPosition = offset + RecordHeader::size;
        m_orgDataSize = m_dataSize = m_header.recLen;
        return;
    }

    readExact(*in, m_uid.bytes, uidSize);
    m_headerSize = RecordHeader::size + uidSize;
    if (hasSecondUid(m_header)) {
        readExact(*in, m_uid2.bytes, uidSize);
        m_headerSize += uidSize;
        m_secondUid = true;
    }
    if (isMetafile()) {
        unsigned char meta[metafileHeaderSize];
        readExact(*in, meta, sizeof meta);
        // Layout: uncompressed size at 0, 16 bounds bytes at 4, 8 size-point bytes at 20, stored
        // size at 28, compression at 32, filter at 33. writeHeaderPart rebuilds it at the same
        // offsets.
        m_uncompressedSize = le32(meta);
        std::memcpy(m_bounds, meta + 4, sizeof m_bounds);
        std::memcpy(m_sizePoint, meta + 20, sizeof m_sizePoint);
        m_storedSize = le32(meta + 28);
        m_compression = meta[32];
        m_filter = meta[33];
        m_headerSize += metafileHeaderSize;
    } else if (hasTag()) {
        readExact(*in, &m_tag, 1);
        m_headerSize += 1;
    }
    m_dataPosition = offset + m_headerSize;
    // Cannot underflow: the check above ensures the record holds at least the header just read.
    m_orgDataSize = m_dataSize = size() - m_headerSize;
}

void Blip::writeHeaderPart(OutputStream& out)
{
    unsigned char header[RecordHeader::size];
    m_header.toBytes(header);
    out.write(header, sizeof header);
    // Matches read: raw and empty records store nothing past the record header, and a raw body
    // goes out with the data copy.
    if (m_raw || m_header.recLen == 0)
        return;
    out.write(m_uid.bytes, uidSize);
    if (hasSecondUid(m_header)) {
        // Set from the header that was written, so rgbUidEqual follows the record as it now
        // stands.
        m_secondUid = true;
        out.write(m_uid2.bytes, uidSize);
    }
    if (isMetafile()) {
        unsigned char meta[metafileHeaderSize];
        put32(meta, m_uncompressedSize);
        std::memcpy(meta + 4, m_bounds, sizeof m_bounds);
        std::memcpy(meta + 20, m_sizePoint, sizeof m_sizePoint);
        put32(meta + 28, m_storedSize);
        meta[32] = m_compression;
        meta[33] = m_filter;
        out.write(meta, sizeof meta);
    } else if (hasTag()) {
        out.write(&m_tag, 1);
    }
}

unsigned int Blip::write(FileBlipStoreEntry* entry, OutputStream& out, const OLEStream& source, bool withData,
                         InputStream* in)
{
    // Some writers leave a WMF record longer than its stored data; only a stored size below
    // the data present can be trusted to cut it (a larger one would claim bytes the record
    // does not hold).
    if (!m_optimized && !m_raw && m_header.recType == 0xF01B && m_storedSize != 0 && m_storedSize < m_dataSize) {
        // With header size h and stored size 1000, recLen becomes 1000 + h - RecordHeader::size,
        // so size() is h + 1000.
        m_header.recLen = m_storedSize + m_headerSize - RecordHeader::size;
        m_dataSize = m_storedSize;
        if (entry)
            entry->blipSize(size());
    }
    if (m_header.recLen == 0) {
        writeHeaderPart(out);
        return RecordHeader::size;
    }
    writeHeaderPart(out);
    // The header size is returned here, not size().
    if (!withData)
        return m_headerSize;

    // Sources in priority order: the committed candidate file, then the caller's stream, then the
    // source's own copy.
    if (m_optimized) {
        TempFileInputStream file(*optimizedFile());
        if (copyBytes(file, out, m_dataSize) != m_dataSize)
            fail(L"Optimized picture shorter than its record");
    } else if (in) {
        in->seek(static_cast<int>(m_dataPosition), 0);
        if (copyBytes(*in, out, m_dataSize) != m_dataSize)
            fail(L"Short read copying BLIP data");
    } else {
        // Flushed first so the header bytes still buffered in out land before the data that source
        // copies.
        out.flush();
        if (source.copy(m_dataPosition, m_dataSize) != m_dataSize)
            fail(L"Short copy of BLIP data");
    }
    return size();
}

void Blip::commit(FileBlipStoreEntry* entry, MSOBLIPTYPE format, bool useFirst, const UID& uid)
{
    if (format != msoblipPNG && format != msoblipJPEG)
        fail(L"A committed picture is PNG or JPEG");
    if (m_raw || m_header.recLen == 0)
        fail(L"No picture to replace in this BLIP record");
    m_chosenFirst = useFirst;
    const uint64_t data = optimizedFile()->size();
    // Checked in 64 bits before the sum is narrowed into the 32-bit recLen.
    if (data + committedHeaderSize > UINT32_MAX)
        fail(L"Picture too large for a BLIP record");
    const unsigned int version = m_header.version();
    // The version is kept. The instance is the base for the format, so the record has no second
    // identifier, and recLen covers one identifier, the tag and the data.
    m_header = RecordHeader::make(version, format == msoblipPNG ? 0x6E0 : 0x46A,
                                  static_cast<uint16_t>(blipRecordBase + format),
                                  static_cast<uint32_t>(committedHeaderSize - RecordHeader::size + data));
    // E.g. an EMF read with one identifier had a header of RecordHeader::size + 16 + 34. The
    // committed header is RecordHeader::size + 17, a reduction of 33.
    m_headerReduction = m_headerSize - committedHeaderSize;
    m_headerSize = committedHeaderSize;
    m_dataSize = static_cast<uint32_t>(data);
    m_uid = uid;
    m_secondUid = false;
    if (entry) {
        entry->blipType(format);
        entry->blipSize(size());
        entry->rgbUid(uid);
    }
    m_optimized = true;
}

bool Blip::rgbUidEqual(const UID& uid) const
{
    return uid == m_uid || (m_secondUid && uid == m_uid2);
}

bool Blip::offsetEqual(unsigned int offset) const
{
    // read always sets m_headerSize to at least RecordHeader::size, so 0 means the record was
    // never read.
    return m_headerSize != 0 && m_offset == offset;
}

bool Blip::anchor(MSORECT* anchor) const
{
    if (!anchor)
        return false;
    // Only a shape carrying the picture property (pib) gives the anchor; the first such shape
    // wins.
    for (const Properties* shape : m_shapes) {
        if (shape->pid(Properties::pidPib)) {
            *anchor = shape->anchor();
            return true;
        }
    }
    return false;
}

bool Blip::preserveAspect() const
{
    // One shape asking for it is enough.
    for (const Properties* shape : m_shapes)
        if (shape->preserveAspect())
            return true;
    return false;
}

bool Blip::pictureTransparent() const
{
    for (const Properties* shape : m_shapes)
        if (shape->pictureTransparent())
            return true;
    return false;
}

bool Blip::hasOXMLBlob() const
{
    for (const Properties* shape : m_shapes)
        if (shape->hasOXMLBlob())
            return true;
    return false;
}

void Blip::removeCropping()
{
    // Clears the cropping on every attached shape, whether it shows the picture or only fills with
    // it.
    for (Properties* shape : m_shapes)
        shape->removeCropping();
}

} // namespace svtrengine
