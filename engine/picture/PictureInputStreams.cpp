#include "picture/NoEOFInputStream.h"
#include "picture/SequenceInputStream.h"
#include "picture/TeeInputStream.h"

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
    if (c != 0)
        m_target.write(buffer, c);
    return c;
}

} // namespace svtrengine
