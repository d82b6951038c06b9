/*
 * Implements four stream adapters. NoEOFInputStream turns any short read into
 * UnexpectedEOFException. SequenceInputStream reads one stream, then switches for good to a
 * second. TeeInputStream copies each byte it delivers into a target stream. ReadAheadInputStream
 * serves bytes held by readAhead before reading its inner stream, counting what it delivers.
 */
#include "picture/NoEOFInputStream.h"
#include "picture/ReadAheadInputStream.h"
#include "picture/SequenceInputStream.h"
#include "picture/TeeInputStream.h"

#include <algorithm>
#include <cstring>

namespace svtrengine {

int NoEOFInputStream::read() {
    int b = m_in.read();
    if (b == -1)
        throw UnexpectedEOFException(nullptr);
    return b;
}

unsigned long NoEOFInputStream::read(unsigned char* buffer, unsigned long n) {
    if (n == 0)
        return 0;
    unsigned long got = m_in.read(buffer, n);
    if (got != n)
        throw UnexpectedEOFException(nullptr);
    return n;
}

unsigned long NoEOFInputStream::skip(unsigned long n) {
    // The base skip reads through our own block read, so a short block throws.
    return InputStream::skip(n);
}

SequenceInputStream::SequenceInputStream(InputStream& first, InputStream& second)
    : m_first(first), m_second(second), m_current(0) {}

unsigned long SequenceInputStream::read(unsigned char* buffer, unsigned long n) {
    InputStream& cur = m_current == 0 ? m_first : m_second;
    unsigned long c = cur.read(buffer, n);
    // After the switch, a short read of the second stream is returned as it is. A short read of
    // the first stream falls through to the second for the remainder: for example, n 10 with 6
    // from the first reads 4 more into buffer + 6.
    if (c == n || m_current == 1)
        return c;
    m_current = 1;
    return c + m_second.read(buffer + c, n - c);
}

unsigned long SequenceInputStream::skip(unsigned long n) {
    InputStream& cur = m_current == 0 ? m_first : m_second;
    unsigned long c = cur.skip(n);
    if (c == n || m_current == 1)
        return c;
    m_current = 1;
    return c + m_second.skip(n - c);
}

int SequenceInputStream::read() {
    unsigned char b = 0;
    return read(&b, 1) == 1 ? b : -1;
}

int SequenceInputStream::tell() const {
    if (m_current == 0)
        return m_first.tell();
    // Summed as unsigned to keep the wrap of a huge position defined.
    return int(unsigned(m_first.tell()) + unsigned(m_second.tell()));
}

int TeeInputStream::read() {
    int b = m_in.read();
    if (b != -1)
        m_target.write(b);
    return b;
}

unsigned long TeeInputStream::read(unsigned char* buffer, unsigned long n) {
    unsigned long c = m_in.read(buffer, n);
    // Only the bytes actually delivered are copied, so the target receives exactly what the caller
    // read.
    if (c != 0)
        m_target.write(buffer, c);
    return c;
}

int ReadAheadInputStream::read() {
    unsigned char b = 0;
    return read(&b, 1) == 1 ? b : -1;
}

unsigned long ReadAheadInputStream::read(unsigned char* buffer, unsigned long n) {
    // Held bytes come first and the inner stream supplies the rest: n 10 with 4 held copies 4 and
    // reads 6. m_taken marks held bytes delivered, while m_consumed counts every byte delivered.
    const unsigned long fromHeld = static_cast<unsigned long>(std::min<uint64_t>(n, heldSize()));
    if (fromHeld != 0) {
        std::memcpy(buffer, held(), fromHeld);
        m_taken += fromHeld;
    }
    const unsigned long got = fromHeld + (n > fromHeld ? m_in.read(buffer + fromHeld, n - fromHeld) : 0);
    m_consumed += got;
    return got;
}

unsigned long ReadAheadInputStream::skip(unsigned long n) {
    const unsigned long fromHeld = static_cast<unsigned long>(std::min<uint64_t>(n, heldSize()));
    m_taken += fromHeld;
    const unsigned long got = fromHeld + (n > fromHeld ? m_in.skip(n - fromHeld) : 0);
    m_consumed += got;
    return got;
}

int ReadAheadInputStream::tell() const {
    // The inner stream is ahead of the caller by the bytes still held, so subtracting them gives
    // the caller's position.
    return int(unsigned(m_in.tell()) - unsigned(heldSize()));
}

bool ReadAheadInputStream::readAhead(uint64_t n) {
    // What was delivered goes first, so that only the bytes still to come are held.
    if (m_taken != 0) {
        m_held.erase(m_held.begin(), m_held.begin() + std::ptrdiff_t(m_taken));
        m_taken = 0;
    }
    // The buffer grows one block of at most 64 KiB at a time and is trimmed to what arrived. A
    // short block means the inner stream ended, so it returns false and keeps the partial bytes
    // held.
    const std::size_t kChunk = 64 * 1024;
    while (m_held.size() < n) {
        const std::size_t want = std::size_t(std::min<uint64_t>(kChunk, n - m_held.size()));
        const std::size_t at = m_held.size();
        m_held.resize(at + want);
        const unsigned long got = m_in.read(m_held.data() + at, static_cast<unsigned long>(want));
        m_held.resize(at + got);
        if (got < want)
            return false;
    }
    return true;
}

} // namespace svtrengine
