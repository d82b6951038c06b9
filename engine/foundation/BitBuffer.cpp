/*
 * Keeps bits in a deque. Each field is appended most significant bit first and read back from the
 * front, so bytes come out in the order they went in. For example, addBits(3, 5) queues 1, 0, 1,
 * and getBits(4) then returns 0b1010 = 10, because missing bits count as low zeros.
 */
#include "foundation/BitBuffer.h"

#include <algorithm>
#include <cstdint>

namespace svtrengine {

namespace {
int clampWidth(int width)
{
    return std::max(0, std::min(width, 32));
}
} // namespace

BitBuffer::BitBuffer() {}

BitBuffer::BitBuffer(const ByteString& bytes)
{
    addFromByteString(bytes);
}

BitBuffer::~BitBuffer() {}

void BitBuffer::addBits(int width, int value)
{
    width = clampWidth(width);
    // Working on an unsigned copy keeps the right shifts well defined even for a negative value.
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    for (int bit = width - 1; bit >= 0; --bit)
        m_bits.push_back(((v >> bit) & 1u) != 0);
}

void BitBuffer::addFromByteString(const ByteString& bytes)
{
    for (unsigned char b : bytes)
        addBits(8, b);
}

BitBuffer& BitBuffer::operator+=(const ByteString& bytes)
{
    addFromByteString(bytes);
    return *this;
}

BitBuffer& BitBuffer::operator=(const ByteString& bytes)
{
    m_bits.clear();
    addFromByteString(bytes);
    return *this;
}

int BitBuffer::getBits(int width)
{
    width = clampWidth(width);
    // Only the bits actually present are consumed. A width of 0 reads nothing and returns 0.
    const int taken = std::min<int>(width, static_cast<int>(m_bits.size()));
    std::uint32_t result = 0;
    for (int i = 0; i < taken; ++i)
        if (m_bits[i])
            result |= 1u << (width - 1 - i);
    m_bits.erase(m_bits.begin(), m_bits.begin() + taken);
    return static_cast<int>(result);
}

void BitBuffer::flipBits()
{
    for (auto it = m_bits.begin(); it != m_bits.end(); ++it)
        *it = !*it;
}

int BitBuffer::size() const
{
    return static_cast<int>(m_bits.size());
}

} // namespace svtrengine
