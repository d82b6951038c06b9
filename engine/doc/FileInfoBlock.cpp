/*
 * Reads the fixed 32-byte base of the FIB, rejects files older than nFib 0x69, then walks the
 * three counted arrays that follow offset 0x20 and records where each one starts. Only the base,
 * the three counts and those starts are kept. Every array accessor seeks the shared stream and
 * reads on demand, so each call moves the stream's position. A caller reading that stream itself
 * must seek again afterwards.
 */
#include "doc/FileInfoBlock.h"

#include "storage/StreamPair.h"
#include "foundation/Exception.h"
#include "package/OldVersion.h"

namespace svtrengine {

FileInfoBlock::FileInfoBlock(const StreamPair& stream)
    : m_cbRgFcLcb(0), m_csw(0), m_cslw(0), m_rgWOffset(0), m_rgLwOffset(0), m_rgFcLcbOffset(0), m_stream(stream)
{
    m_stream.seek(0, 0);
    m_stream.readExactly(m_base, baseSize);
    if (nFib() < 0x69)
        throw OldVersionException(new StringErrorDetail(L"Old version of Word"), L"Word");

    m_stream.seek(0x20, 0);
    m_csw = m_stream.read16();
    m_rgWOffset = m_stream.tell();
    // Seek origin 1 skips forward from the count just read: csw 14 passes over 28 bytes to reach
    // cslw.
    m_stream.seek(2u * m_csw, 1);
    m_cslw = m_stream.read16();
    m_rgLwOffset = m_stream.tell();
    m_stream.seek(4u * m_cslw, 1);
    m_cbRgFcLcb = m_stream.read16();
    m_rgFcLcbOffset = m_stream.tell();

    // Text that starts with a 0 byte begins 512 bytes further on.
    const uint32_t fcMin = FcMin();
    m_stream.seek(fcMin, 0);
    // Reading here throws when the stream ends before fcMin.
    if (m_stream.readByte() == 0) {
        const uint32_t moved = fcMin + 0x200;
        // Stores the moved value little-endian over bytes 0x18 to 0x1B, so FcMin() returns it from
        // then on: fcMin 0x400 becomes 0x600.
        for (int i = 0; i < 4; ++i)
            m_base[0x18 + i] = static_cast<unsigned char>(moved >> (8 * i));
    }
}

FileInfoBlock::~FileInfoBlock() = default;

uint16_t FileInfoBlock::nFib() const
{
    // Little-endian 16-bit value from base bytes 2 and 3.
    return static_cast<uint16_t>(m_base[2] | (m_base[3] << 8));
}

uint32_t FileInfoBlock::baseValue(unsigned int at) const
{
    return static_cast<uint32_t>(m_base[at]) | (static_cast<uint32_t>(m_base[at + 1]) << 8) |
           (static_cast<uint32_t>(m_base[at + 2]) << 16) | (static_cast<uint32_t>(m_base[at + 3]) << 24);
}

uint32_t FileInfoBlock::FcLcbOffset(int i) const
{
    return m_rgFcLcbOffset + 4u * static_cast<uint32_t>(i);
}

uint32_t FileInfoBlock::FcLcbPairs(int i) const
{
    // Each pair is two words, so 93 pairs allow words 0 to 185.
    if (i < 0 || i >= 2 * static_cast<int>(m_cbRgFcLcb))
        return 0;
    return LongValue(FcLcbOffset(i));
}

uint32_t FileInfoBlock::LongArray(int i) const
{
    if (i < 0 || i >= static_cast<int>(m_cslw))
        return 0;
    return LongValue(m_rgLwOffset + 4u * static_cast<uint32_t>(i));
}

int16_t FileInfoBlock::ShortArray(int i) const
{
    if (i < 0 || i >= static_cast<int>(m_csw))
        return 0;
    m_stream.seek(m_rgWOffset + 2u * static_cast<uint32_t>(i), 0);
    return static_cast<int16_t>(m_stream.read16());
}

uint32_t FileInfoBlock::LongValue(unsigned int pos) const
{
    m_stream.seek(pos, 0);
    return m_stream.read32();
}

} // namespace svtrengine
