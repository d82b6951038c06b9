/*
 * Implements the stream-pair interface twice: over a compound-file stream (OLEStreamPair) and over
 * byte vectors in memory (MemoryStreamPair). It also provides the shared helpers that read
 * little-endian integers and check how many bytes remain, and adapters that present a pair as an
 * InputStream or OutputStream. Reads move a read position and writes move a separate write
 * position; copy reads input bytes at a given offset and appends them at the write position. Both
 * backings refuse read seeks past the input's end and reads past the end with the same IOException
 * texts, so format code fails the same way on files and in tests.
 */
#include "storage/StreamPair.h"

#include "foundation/Exception.h"
#include "storage/OLEStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace svtrengine {

namespace {

// Shared by the memory positions and the input-stream adapter, so every refused position raises
// the same "setting seek pointer" error.
[[noreturn]] void failSeek()
{
    throw IOException(new HRESULTErrorDetail(1, L"setting seek pointer"));
}

// A position from an offset and an origin (0 start, 1 current); past the limit: IOException.
unsigned int positionFor(unsigned int offset, unsigned int origin, unsigned int current, uint64_t limit)
{
    uint64_t position;
    // Origin 1 adds in 64 bits, so current 0xFFFFFFF0 plus offset 0x20 gives 0x100000010 and is
    // refused instead of wrapping to 0x10; any origin other than 0 or 1 throws.
    if (origin == 0)
        position = offset;
    else if (origin == 1)
        position = static_cast<uint64_t>(current) + offset;
    else
        failSeek();
    // A position equal to limit is allowed, so a read position may rest at the very end of the
    // data; the second test keeps the narrowing cast lossless when limit, a data size, exceeds the
    // 32-bit range.
    if (position > limit || position > std::numeric_limits<unsigned int>::max())
        failSeek();
    return static_cast<unsigned int>(position);
}

} // namespace

StreamPair::~StreamPair() = default;

void StreamPair::failShortRead()
{
    throw IOException(new HRESULTErrorDetail(0, L"reading 0 bytes from stream"));
}

void StreamPair::readExactly(void* buffer, unsigned int n) const
{
    // read returns fewer bytes only at the end, so any shortfall means the input ended; bytes
    // already read stay in buffer.
    if (read(buffer, n) != n)
        failShortRead();
}

uint8_t StreamPair::readByte() const
{
    uint8_t b = 0;
    readExactly(&b, 1);
    return b;
}

uint16_t StreamPair::read16() const
{
    unsigned char b[2];
    readExactly(b, 2);
    // Low byte first: bytes 0x34 0x12 give 0x1234.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t StreamPair::read32() const
{
    unsigned char b[4];
    readExactly(b, 4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

uint64_t StreamPair::left() const
{
    const uint64_t position = tell();
    // Clamped so the unsigned subtraction cannot wrap when the position lies beyond the size.
    return position < size() ? size() - position : 0;
}

void StreamPair::requireLeft(uint64_t count, uint64_t itemSize) const
{
    // count and itemSize come from 32-bit fields: the product cannot overflow 64 bits.
    if (count * itemSize > left())
        failShortRead();
}

// ---- StreamPairInputStream ---------------------------------------------------------------

int StreamPairInputStream::read()
{
    unsigned char byte = 0;
    // The byte comes back as 0..255, so -1 stays distinct as end of input.
    return m_stream.read(&byte, 1) == 1 ? byte : -1;
}

unsigned long StreamPairInputStream::read(unsigned char* buffer, unsigned long n)
{
    unsigned long total = 0;
    // Each request is capped at INT_MAX to fit the pair's unsigned int count; a chunk that comes
    // back short means the input ended, so the loop stops with the total so far.
    while (total < n) {
        const unsigned int chunk =
            static_cast<unsigned int>(std::min<unsigned long>(n - total, std::numeric_limits<int>::max()));
        const unsigned int got = m_stream.read(buffer + total, chunk);
        total += got;
        if (got < chunk)
            break;
    }
    return total;
}

void StreamPairInputStream::seek(int offset, int origin)
{
    int64_t base;
    // Origin 2 counts from the input's size, so offset -4 on a 100-byte stream gives 96; the sum
    // is in 64 bits so a negative result is caught rather than wrapped.
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = m_stream.tell(); break;
    case 2: base = static_cast<int64_t>(m_stream.size()); break;
    default: failSeek();
    }
    const int64_t position = base + offset;
    if (position < 0 || position > std::numeric_limits<unsigned int>::max())
        failSeek();
    // Passed as an absolute position, so the pair's own range check also refuses a position past
    // the end.
    m_stream.seek(static_cast<unsigned int>(position), 0);
}

int StreamPairInputStream::tell() const
{
    return static_cast<int>(m_stream.tell());
}

unsigned long StreamPairOutputStream::write(unsigned char* buffer, unsigned long n)
{
    unsigned long total = 0;
    // The pair's write throws instead of writing short, so every chunk is counted as written.
    while (total < n) {
        const unsigned int chunk =
            static_cast<unsigned int>(std::min<unsigned long>(n - total, std::numeric_limits<int>::max()));
        m_stream.write(buffer + total, chunk);
        total += chunk;
    }
    return total;
}

void StreamPairOutputStream::write(int byte)
{
    // Only the low 8 bits of byte are written.
    const unsigned char b = static_cast<unsigned char>(byte);
    m_stream.write(&b, 1);
}

// ---- OLEStreamPair -----------------------------------------------------------------------

uint64_t OLEStreamPair::size() const
{
    return m_stream.size();
}

unsigned int OLEStreamPair::read(void* buffer, unsigned int n) const
{
    // The storage layer reads all or nothing: ask only for what is left.
    const uint64_t position = m_stream.tell();
    const uint64_t rest = position < m_stream.size() ? m_stream.size() - position : 0;
    const unsigned int count = static_cast<unsigned int>(std::min<uint64_t>(n, rest));
    // Nothing is left, so the storage layer is not called and 0 reports the end.
    if (count == 0)
        return 0;
    unsigned int got = 0;
    m_stream.read(buffer, count, &got);
    return got;
}

void OLEStreamPair::seek(unsigned int offset, unsigned int origin) const
{
    // Checked here rather than left to the storage layer, so that this pair and the one in
    // memory refuse the same positions with the same error.
    const uint64_t target = origin == 1 ? static_cast<uint64_t>(m_stream.tell()) + offset : offset;
    // A target equal to the size is allowed; the origin is checked here after the target is
    // computed, so an unknown origin still throws.
    if (origin > 1 || target > m_stream.size())
        failSeek();
    m_stream.seek(static_cast<unsigned int>(target), 0);
}

unsigned int OLEStreamPair::tell() const
{
    return m_stream.tell();
}

void OLEStreamPair::write(const void* buffer, unsigned int n) const
{
    m_stream.write(buffer, n);
}

void OLEStreamPair::write(const void* buffer, unsigned int n, unsigned int offset) const
{
    m_stream.write(buffer, n, offset);
}

void OLEStreamPair::seekWrite(unsigned int offset, unsigned int origin) const
{
    m_stream.seekWrite(offset, origin);
}

unsigned int OLEStreamPair::tellWrite() const
{
    return m_stream.tellWrite();
}

void OLEStreamPair::copy(unsigned int offset, unsigned int length) const
{
    // Summed in 64 bits so offset plus length cannot wrap below the size; a zero length writes
    // nothing.
    if (static_cast<uint64_t>(offset) + length > m_stream.size())
        failShortRead();
    if (length != 0)
        m_stream.copy(offset, length);
}

// ---- MemoryStreamPair --------------------------------------------------------------------

MemoryStreamPair::MemoryStreamPair(std::vector<unsigned char> data) : m_data(std::move(data)) {}

MemoryStreamPair::MemoryStreamPair(const unsigned char* data, uint64_t size) : m_data(data, data + size) {}

unsigned int MemoryStreamPair::read(void* buffer, unsigned int n) const
{
    const uint64_t rest = m_readPosition < m_data.size() ? m_data.size() - m_readPosition : 0;
    const unsigned int count = static_cast<unsigned int>(std::min<uint64_t>(n, rest));
    if (count != 0)
        std::memcpy(buffer, m_data.data() + m_readPosition, count);
    // Advances only by the bytes actually copied, so the position never passes the data's end
    // through reading.
    m_readPosition += count;
    return count;
}

void MemoryStreamPair::seek(unsigned int offset, unsigned int origin) const
{
    m_readPosition = positionFor(offset, origin, m_readPosition, m_data.size());
}

void MemoryStreamPair::write(const void* buffer, unsigned int n) const
{
    // Computed in 64 bits; an end beyond the 32-bit range throws before the output or position
    // changes.
    const uint64_t end = static_cast<uint64_t>(m_writePosition) + n;
    if (end > std::numeric_limits<unsigned int>::max())
        throw IOException(new HRESULTErrorDetail(1, L"writing stream"));
    // Grows the output to the end of this write, zero-filling any gap left by a seekWrite beyond
    // it: 4 bytes of output, write position 10 and 2 bytes give 12 bytes with bytes 4 to 9 zero.
    if (m_output.size() < end)
        m_output.resize(end, 0);
    if (n != 0)
        std::memcpy(m_output.data() + m_writePosition, buffer, n);
    m_writePosition = static_cast<unsigned int>(end);
}

void MemoryStreamPair::write(const void* buffer, unsigned int n, unsigned int offset) const
{
    // offset is not checked here; write refuses it only when the write would end beyond the 32-bit
    // range.
    m_writePosition = offset;
    write(buffer, n);
}

void MemoryStreamPair::seekWrite(unsigned int offset, unsigned int origin) const
{
    // The write position may go anywhere up to the 32-bit maximum, past the current output; the
    // next write fills the gap with zeros.
    m_writePosition = positionFor(offset, origin, m_writePosition, std::numeric_limits<unsigned int>::max());
}

void MemoryStreamPair::copy(unsigned int offset, unsigned int length) const
{
    if (static_cast<uint64_t>(offset) + length > m_data.size())
        failShortRead();
    write(m_data.data() + offset, length);
    // Leaves the read position just after the copied bytes, as if they had been read.
    m_readPosition = offset + length;
}

} // namespace svtrengine
