// The zip kit's growable byte buffer.
#pragma once

#include <vector>

class CkByteData {
public:
    CkByteData() {}
    unsigned long getSize() const { return static_cast<unsigned long>(m_bytes.size()); }
    // The first byte, or null when the buffer is empty.
    const unsigned char* getData() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    void append(const unsigned char* data, unsigned long size) { m_bytes.insert(m_bytes.end(), data, data + size); }
    void clear() { m_bytes.clear(); }

private:
    std::vector<unsigned char> m_bytes;
};
