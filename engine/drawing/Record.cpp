/*
 * Converts record headers to and from their 8 bytes and writes records out. Reading a record only
 * takes its header and the offset where its body begins. When the record is written, its body
 * comes from the first of three sources present: a replacement body in memory, an owned temporary
 * file (which may be zlib-compressed in place), or the original bytes read again from the input.
 * The input copy runs in bounded blocks through a BodySource, so the same loop serves any stream
 * that can seek and read.
 */
#include "drawing/Record.h"

#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "foundation/TempFile.h"
#include "foundation/ZlibStreams.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace svtrengine {

namespace {

// Bodies are copied through a buffer of this size, whatever length the header claims.
const unsigned long copyBlockSize = 64 * 1024;

// Adapts an InputStream to BodySource. Offsets count from the stream start and stop at INT_MAX
// because seek takes an int.
class StreamBodySource : public Record::BodySource {
public:
    explicit StreamBodySource(InputStream& in) : m_in(in) {}
    void seek(uint32_t offset) override
    {
        if (offset > static_cast<uint32_t>(INT_MAX))
            fail(L"Record body beyond the reach of the stream");
        m_in.seek(static_cast<int>(offset), 0);
    }
    unsigned long read(unsigned char* buffer, unsigned long n) override { return m_in.read(buffer, n); }
private:
    InputStream& m_in;
};

} // namespace

RecordHeader RecordHeader::make(unsigned int version, unsigned int instance, uint16_t type, uint32_t length)
{
    RecordHeader header;
    // The version keeps 4 bits and the instance 12 bits; make(0xF, 3, t, l) gives verInstance
    // 0x003F.
    header.verInstance = static_cast<uint16_t>((version & 0xF) | ((instance & 0xFFF) << 4));
    header.recType = type;
    header.recLen = length;
    return header;
}

void RecordHeader::toBytes(unsigned char bytes[8]) const
{
    bytes[0] = static_cast<unsigned char>(verInstance);
    bytes[1] = static_cast<unsigned char>(verInstance >> 8);
    bytes[2] = static_cast<unsigned char>(recType);
    bytes[3] = static_cast<unsigned char>(recType >> 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<unsigned char>(recLen >> (8 * i));
}

RecordHeader RecordHeader::fromBytes(const unsigned char bytes[8])
{
    RecordHeader header;
    header.verInstance = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    header.recType = static_cast<uint16_t>(bytes[2] | (bytes[3] << 8));
    header.recLen = static_cast<uint32_t>(bytes[4]) | (static_cast<uint32_t>(bytes[5]) << 8)
        | (static_cast<uint32_t>(bytes[6]) << 16) | (static_cast<uint32_t>(bytes[7]) << 24);
    return header;
}

Record::Record() = default;

Record::Record(const RecordHeader& header, char* pvBits) : m_header(header), m_pvBits(pvBits) {}

Record::Record(InputStream* in, uint32_t offset)
{
    read(in, offset);
}

Record::~Record() = default;

uint32_t Record::read(InputStream* in)
{
    unsigned char bytes[RecordHeader::size];
    if (in->read(bytes, sizeof bytes) != sizeof bytes)
        fail(L"Short read getting record header");
    m_header = RecordHeader::fromBytes(bytes);
    // The body starts right after the header, so bitOffset is the position just past its 8 bytes.
    m_bitOffset = static_cast<uint32_t>(in->tell());
    m_optimizedPPT = false;
    m_tempFile.reset();
    m_pvBits = nullptr;
    m_uncompressedLength = 0;
    return m_bitOffset;
}

uint32_t Record::read(InputStream* in, uint32_t offset)
{
    if (offset > static_cast<uint32_t>(INT_MAX))
        fail(L"Record offset beyond the reach of the stream");
    in->seek(static_cast<int>(offset), 0);
    return read(in);
}

void Record::instance(unsigned int instance)
{
    m_header.verInstance = static_cast<uint16_t>((m_header.verInstance & 0xF) | ((instance & 0xFFF) << 4));
}

bool Record::container() const
{
    // recVer 0xF marks a container, unless the type is 0x0428.
    return m_header.version() == containerVersion && m_header.recType != containerExceptionType;
}

TempFile* Record::tempFile()
{
    if (!m_tempFile)
        m_tempFile.reset(new TempFile(true));
    return m_tempFile.get();
}

void Record::deleteTempFile()
{
    m_tempFile.reset();
}

bool Record::zlibTempFile()
{
    if (!m_tempFile)
        return false;
    try {
        // The compressed data goes into a new TempFile, which replaces the old one only after
        // every step succeeds.
        std::unique_ptr<TempFile> compressed(new TempFile(true));
        {
            FileInputStream in(m_tempFile->name());
            FileOutputStream file(compressed->name(), false, 0600);
            {
                ZlibOutputStream zlib(file, -1);
                copyBytes(in, zlib);
                // finish() writes the zlib trailer before the file is closed.
                zlib.finish();
            }
            file.close();
        }
        m_tempFile = std::move(compressed);
        return true;
    } catch (...) {
        // The compressed file (if any) went with its TempFile; the old body stays.
        return false;
    }
}

uint32_t Record::write(OutputStream& out, InputStream& in, bool withBody, uint32_t delta, uint32_t len) const
{
    StreamBodySource source(in);
    return writeFrom(out, &source, withBody, delta, len);
}

uint32_t Record::writeFrom(OutputStream& out, BodySource* source, bool withBody, uint32_t delta, uint32_t len) const
{
    uint32_t written = 0;
    // A nonzero delta continues a record already begun, so its header is not written again.
    if (delta == 0) {
        unsigned char bytes[RecordHeader::size];
        m_header.toBytes(bytes);
        out.write(bytes, sizeof bytes);
        written = RecordHeader::size;
    }
    // len 0 means the whole remainder; otherwise len includes the header written in this call, so
    // len 20 with delta 0 leaves 12 body bytes.
    const bool whole = len == 0;
    if (!whole) {
        if (len < written)
            fail(L"Record piece shorter than its header");
        len -= written;
    }
    if (!withBody || container())
        return written;

    if (m_pvBits) {
        // The replacement body holds recLen bytes; more would read past its owner's buffer.
        const uint32_t n = whole ? m_header.recLen : len;
        if (n > m_header.recLen)
            fail(L"Record piece outside its body");
        out.write(reinterpret_cast<unsigned char*>(m_pvBits), n);
        return written + n;
    }
    if (m_tempFile) {
        // A temporary body with instance 1 is preceded by its uncompressed length in 4
        // little-endian bytes. The return counts recLen or len, not the bytes copied.
        if (m_header.instance() == 1) {
            unsigned char bytes[4];
            for (int i = 0; i < 4; ++i)
                bytes[i] = static_cast<unsigned char>(m_uncompressedLength >> (8 * i));
            out.write(bytes, sizeof bytes);
        }
        TempFileInputStream body(*m_tempFile);
        copyBytes(body, out);
        return written + (whole ? m_header.recLen : len);
    }

    // The input body: the piece must lie inside it.
    if (delta > m_header.recLen)
        fail(L"Record piece outside its body");
    // Example: recLen 100, delta 30 and len 0 copy 70 bytes, starting at bitOffset + 30.
    const uint32_t n = whole ? m_header.recLen - delta : len;
    if (n > m_header.recLen - delta)
        fail(L"Record piece outside its body");
    if (n == 0)
        return written;
    if (static_cast<uint64_t>(m_bitOffset) + delta > UINT32_MAX)
        fail(L"Record body beyond the reach of the stream");
    source->seek(m_bitOffset + delta);
    // The buffer is never larger than the piece or 64 KiB, whichever is smaller.
    std::vector<unsigned char> buffer(std::min<unsigned long>(n, copyBlockSize));
    uint32_t left = n;
    while (left > 0) {
        const unsigned long chunk = std::min<unsigned long>(left, buffer.size());
        if (source->read(buffer.data(), chunk) != chunk)
            fail(L"Short read copying record body");
        out.write(buffer.data(), chunk);
        left -= static_cast<uint32_t>(chunk);
    }
    return written + n;
}

} // namespace svtrengine
