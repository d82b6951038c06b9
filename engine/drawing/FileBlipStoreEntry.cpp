/*
 * Keeps an FBSE body as raw bytes and reads and writes its fields in place, little-endian, so
 * bytes after the fixed 36 survive a rewrite unchanged. The three-argument read replaces the whole
 * body, while the fixed-size reads overwrite only its first 36 bytes. The blip pointer, table
 * offset and kept type live outside the body and are never written out.
 */
#include "drawing/FileBlipStoreEntry.h"

#include "foundation/Exception.h"
#include "foundation/Streams.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace svtrengine {

namespace {

// Reading 64 KiB per step keeps each allocation close to what the stream has actually delivered.
const uint32_t readBlockSize = 64 * 1024;

void seekTo(InputStream* in, uint32_t offset)
{
    // seek is given an int, so larger offsets are refused rather than turned negative.
    if (offset > static_cast<uint32_t>(INT_MAX))
        throw IOException(new StringErrorDetail(L"Blip store entry beyond the reach of the stream"));
    in->seek(static_cast<int>(offset), 0);
}

} // namespace

// A new entry's body is 36 zero bytes, so valid() is false until btWin32, btMacOS and cRef are
// set.
FileBlipStoreEntry::FileBlipStoreEntry() : m_blip(nullptr), m_body(fixedSize, 0), m_tableOffset(0), m_type(msoblipUNKNOWN) {}

FileBlipStoreEntry::~FileBlipStoreEntry() = default;

uint64_t FileBlipStoreEntry::read(InputStream* in)
{
    unsigned char bytes[fixedSize];
    const unsigned long got = in->read(bytes, fixedSize);
    if (got != fixedSize)
        throw IOException(new StringErrorDetail(L"Short read getting blip store entry"));
    // Copied only after a full read, so a short read throws and leaves the body as it was.
    std::memcpy(m_body.data(), bytes, fixedSize);
    return got;
}

uint64_t FileBlipStoreEntry::read(InputStream* in, uint32_t offset)
{
    seekTo(in, offset);
    return read(in);
}

uint64_t FileBlipStoreEntry::read(InputStream* in, uint32_t offset, uint32_t recordLength)
{
    // A shorter body would leave the field accessors reading past its end.
    if (recordLength < fixedSize)
        throw IOException(new StringErrorDetail(L"Blip store entry record too short"));
    seekTo(in, offset);
    std::vector<unsigned char> body;
    // Grown block by block, so a length the stream does not back allocates no more than it holds.
    uint32_t left = recordLength;
    while (left > 0) {
        const uint32_t chunk = std::min(left, readBlockSize);
        const size_t at = body.size();
        body.resize(at + chunk);
        if (in->read(body.data() + at, chunk) != chunk)
            throw IOException(new StringErrorDetail(L"Short read getting blip store entry"));
        left -= chunk;
    }
    // Swapped in only once every byte has arrived, so a failed read keeps the old body.
    m_body.swap(body);
    return recordLength;
}

uint32_t FileBlipStoreEntry::write(OutputStream& out) const
{
    out.write(const_cast<unsigned char*>(m_body.data()), m_body.size());
    return recordLength();
}

bool FileBlipStoreEntry::valid() const
{
    // Bytes 0 and 1 are btWin32 and btMacOS, cRef sits at 24 and the BLIP offset at 28.
    return m_body[0] != 0 && m_body[1] != 0 && cRef() != 0 && offset() != 0xFFFFFFFFu;
}

void FileBlipStoreEntry::blipType(MSOBLIPTYPE t)
{
    m_body[0] = static_cast<unsigned char>(t);
    m_body[1] = static_cast<unsigned char>(t);
    m_type = t;
}

UID FileBlipStoreEntry::rgbUid() const
{
    UID uid;
    // The 16 identifier bytes sit at offsets 2 to 17.
    std::memcpy(uid.bytes, m_body.data() + 2, sizeof uid.bytes);
    return uid;
}

void FileBlipStoreEntry::rgbUid(const UID& uid)
{
    std::memcpy(m_body.data() + 2, uid.bytes, sizeof uid.bytes);
}

uint32_t FileBlipStoreEntry::field32(size_t at) const
{
    // Little-endian: bytes 10 00 00 00 read as 16.
    return static_cast<uint32_t>(m_body[at]) | (static_cast<uint32_t>(m_body[at + 1]) << 8)
        | (static_cast<uint32_t>(m_body[at + 2]) << 16) | (static_cast<uint32_t>(m_body[at + 3]) << 24);
}

void FileBlipStoreEntry::field32(size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        m_body[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace svtrengine
