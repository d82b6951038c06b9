/*
 * Implements the record stream twice: over a compound-file stream and over a byte buffer in
 * memory, plus an InputStream adapter over the read side. OLEBIFFStream forwards to the OLEStream
 * but trims reads and checks copies itself, because the storage layer reads all or nothing.
 * MemoryBIFFStream keeps separate read and write positions and checks its seeks through
 * positionFor. Its copy moves input bytes into the output and then leaves the read position just
 * past them.
 */
#include "xls/BIFFStream.h"

#include "foundation/Exception.h"
#include "storage/OLEStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace svtrengine {

namespace {

[[noreturn]] void failSeek()
{
    throw IOException(new HRESULTErrorDetail(1, L"setting seek pointer"));
}

// A position from an offset and an origin (0 start, 1 current); past the limit: IOException.
unsigned int positionFor(unsigned int offset, unsigned int origin, unsigned int current, uint64_t limit)
{
    // Origins other than 0 and 1 throw. The 64-bit sum keeps current+offset from wrapping:
    // 0xFFFFFFF0 + 0x20 becomes 0x100000010 and fails the check instead of turning into 0x10.
    uint64_t position;
    if (origin == 0)
        position = offset;
    else if (origin == 1)
        position = static_cast<uint64_t>(current) + offset;
    else
        failSeek();
    if (position > limit || position > std::numeric_limits<unsigned int>::max())
        failSeek();
    return static_cast<unsigned int>(position);
}

} // namespace

BIFFStream::~BIFFStream() = default;

void BIFFStream::readExactly(void* buffer, unsigned int n) const
{
    // The same exception is thrown whether 0 or n-1 bytes came back.
    if (read(buffer, n) != n)
        throw IOException(new HRESULTErrorDetail(0, L"reading 0 bytes from stream"));
}

// ---- BIFFInputStream ---------------------------------------------------------------------

int BIFFInputStream::read()
{
    unsigned char byte = 0;
    // Gives the byte as 0 to 255, or -1 when nothing could be read.
    return m_stream.read(&byte, 1) == 1 ? byte : -1;
}

unsigned long BIFFInputStream::read(unsigned char* buffer, unsigned long n)
{
    unsigned long total = 0;
    // Requests go in chunks of at most INT_MAX so that each fits the unsigned int count. For
    // example, n = 5,000,000,000 asks for 2147483647 twice and then 705032706. A short chunk means
    // the end, so the loop stops instead of asking again.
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

void BIFFInputStream::seek(int offset, int origin)
{
    int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    // Origin 2 counts from the end of the input. Every origin is turned into an absolute position
    // and passed on with origin 0.
    case 1: base = m_stream.tell(); break;
    case 2: base = static_cast<int64_t>(m_stream.size()); break;
    default: failSeek();
    }
    const int64_t position = base + offset;
    // Doing the sum in 64 bits catches a negative result: at position 10, an offset of -20 gives
    // -10 and throws instead of wrapping.
    if (position < 0 || position > std::numeric_limits<unsigned int>::max())
        failSeek();
    m_stream.seek(static_cast<unsigned int>(position), 0);
}

int BIFFInputStream::tell() const
{
    return static_cast<int>(m_stream.tell());
}

// ---- OLEBIFFStream -----------------------------------------------------------------------

uint64_t OLEBIFFStream::size() const
{
    return m_stream.size();
}

unsigned int OLEBIFFStream::read(void* buffer, unsigned int n) const
{
    // The storage layer reads all or nothing: ask only for what is left.
    const uint64_t position = m_stream.tell();
    // At or past the end, left is 0, so the read returns 0 without calling the storage layer.
    const uint64_t left = position < m_stream.size() ? m_stream.size() - position : 0;
    const unsigned int count = static_cast<unsigned int>(std::min<uint64_t>(n, left));
    if (count == 0)
        return 0;
    unsigned int got = 0;
    m_stream.read(buffer, count, &got);
    return got;
}

void OLEBIFFStream::seek(unsigned int offset, unsigned int origin) const
{
    m_stream.seek(offset, origin);
}

unsigned int OLEBIFFStream::tell() const
{
    return m_stream.tell();
}

void OLEBIFFStream::write(const void* buffer, unsigned int n) const
{
    m_stream.write(buffer, n);
}

void OLEBIFFStream::write(const void* buffer, unsigned int n, unsigned int offset) const
{
    m_stream.write(buffer, n, offset);
}

void OLEBIFFStream::seekWrite(unsigned int offset, unsigned int origin) const
{
    m_stream.seekWrite(offset, origin);
}

unsigned int OLEBIFFStream::tellWrite() const
{
    return m_stream.tellWrite();
}

void OLEBIFFStream::copy(unsigned int offset, unsigned int length) const
{
    // The range is checked in 64 bits. An offset plus length beyond the input therefore throws
    // before anything is copied.
    if (static_cast<uint64_t>(offset) + length > m_stream.size())
        throw IOException(new HRESULTErrorDetail(0, L"reading 0 bytes from stream"));
    m_stream.copy(offset, length);
}

// ---- MemoryBIFFStream --------------------------------------------------------------------

MemoryBIFFStream::MemoryBIFFStream(const unsigned char* data, uint64_t size) : m_data(data), m_size(size) {}

unsigned int MemoryBIFFStream::read(void* buffer, unsigned int n) const
{
    // Reads are clamped to the bytes left: with size 10, position 8 and n 5, two bytes are copied
    // and the position becomes 10.
    const uint64_t left = m_readPosition < m_size ? m_size - m_readPosition : 0;
    const unsigned int count = static_cast<unsigned int>(std::min<uint64_t>(n, left));
    if (count != 0)
        std::memcpy(buffer, m_data + m_readPosition, count);
    m_readPosition += count;
    return count;
}

void MemoryBIFFStream::seek(unsigned int offset, unsigned int origin) const
{
    // Bounded by the input size, so a seek to exactly m_size is allowed and leaves nothing to
    // read.
    m_readPosition = positionFor(offset, origin, m_readPosition, m_size);
}

void MemoryBIFFStream::write(const void* buffer, unsigned int n) const
{
    const uint64_t end = static_cast<uint64_t>(m_writePosition) + n;
    // The end is summed in 64 bits, so a write whose end would pass the unsigned int range throws
    // instead of wrapping.
    if (end > std::numeric_limits<unsigned int>::max())
        throw IOException(new HRESULTErrorDetail(1, L"writing stream"));
    if (m_output.size() < end)
        m_output.resize(end, 0);
    if (n != 0)
        std::memcpy(m_output.data() + m_writePosition, buffer, n);
    m_writePosition = static_cast<unsigned int>(end);
}

void MemoryBIFFStream::write(const void* buffer, unsigned int n, unsigned int offset) const
{
    // The write position ends up just past the written bytes. A later plain write continues from
    // there unless the caller moves it back.
    m_writePosition = offset;
    write(buffer, n);
}

void MemoryBIFFStream::seekWrite(unsigned int offset, unsigned int origin) const
{
    // Write positions are bounded only by the unsigned int range, not by the output size, which is
    // what allows gaps.
    m_writePosition = positionFor(offset, origin, m_writePosition, std::numeric_limits<unsigned int>::max());
}

void MemoryBIFFStream::copy(unsigned int offset, unsigned int length) const
{
    if (static_cast<uint64_t>(offset) + length > m_size)
        throw IOException(new HRESULTErrorDetail(0, L"reading 0 bytes from stream"));
    write(m_data + offset, length);
    // The read position is set as if the copied bytes had just been read.
    m_readPosition = offset + length;
}

} // namespace svtrengine
