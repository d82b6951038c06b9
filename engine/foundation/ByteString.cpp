/*
 * Wraps a vector of bytes with appending, bounds-checked slicing, XOR and lexicographic ordering,
 * plus conversion to and from uppercase hexadecimal wide text.
 */
#include "foundation/ByteString.h"

#include <algorithm>
#include <stdexcept>

namespace svtrengine {

ByteString::ByteString() {}
ByteString::ByteString(const unsigned char* bytes, unsigned long count) : m_bytes(bytes, bytes + count) {}
ByteString::ByteString(const_iterator first, const_iterator last) : m_bytes(first, last) {}
ByteString::ByteString(const ByteString& other) : m_bytes(other.m_bytes) {}
ByteString& ByteString::operator=(const ByteString& other)
{
    m_bytes = other.m_bytes;
    return *this;
}
ByteString::~ByteString() {}

ByteString& ByteString::append(const ByteString& other)
{
    // Inserting a vector's own range into itself is undefined behaviour, so appending a string to
    // itself copies its bytes first.
    if (&other == this) {
        std::vector<unsigned char> copy(m_bytes);
        m_bytes.insert(m_bytes.end(), copy.begin(), copy.end());
    } else {
        m_bytes.insert(m_bytes.end(), other.m_bytes.begin(), other.m_bytes.end());
    }
    return *this;
}

ByteString& ByteString::append(unsigned char byte)
{
    m_bytes.push_back(byte);
    return *this;
}

ByteString& ByteString::append(const unsigned char* bytes, unsigned long count)
{
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    return *this;
}

ByteString ByteString::substr(unsigned long start, unsigned long count) const
{
    // start must lie inside the string, so even substr(length(), 0) throws.
    if (start >= length())
        throw std::out_of_range("start is out of range");
    // Comparing count with length() - start, which cannot underflow once start is in range, avoids
    // computing start + count before it is known to fit.
    if (count > length() - start)
        throw std::length_error("range overruns end of ByteString");
    return ByteString(m_bytes.begin() + start, m_bytes.begin() + start + count);
}

ByteString& ByteString::operator^=(const ByteString& other)
{
    // Only the common prefix is XORed. A shorter other leaves this string's tail unchanged, a
    // longer one's excess is ignored, and the result keeps this string's length.
    const unsigned long n = std::min(length(), other.length());
    for (unsigned long i = 0; i < n; ++i)
        m_bytes[i] ^= other.m_bytes[i];
    return *this;
}

ByteString& ByteString::operator^=(unsigned char byte)
{
    for (unsigned char& b : m_bytes)
        b ^= byte;
    return *this;
}

ByteString ByteString::operator^(const ByteString& other) const
{
    ByteString result(*this);
    result ^= other;
    return result;
}

bool ByteString::operator==(const ByteString& other) const
{
    return m_bytes == other.m_bytes;
}

bool ByteString::operator<(const ByteString& other) const
{
    // A proper prefix orders before any longer string that starts with it.
    return std::lexicographical_compare(m_bytes.begin(), m_bytes.end(), other.m_bytes.begin(), other.m_bytes.end());
}

svstring encodeHex(const ByteString& bytes)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    svstring text;
    text.reserve(bytes.length() * 2);
    for (unsigned char b : bytes) {
        // Each byte becomes two uppercase digits, high nibble first.
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0F]);
    }
    return text;
}

ByteString decodeHex(const svstring& text)
{
    ByteString result;
    unsigned char pending = 0;
    bool high = true;
    for (wchar_t c : text) {
        int value;
        // Decoding stops at the first character that is not a hex digit; for example, "4AZ12"
        // gives only 0x4A.
        if (c >= L'0' && c <= L'9')
            value = c - L'0';
        else if (c >= L'A' && c <= L'F')
            value = c - L'A' + 10;
        else if (c >= L'a' && c <= L'f')
            value = c - L'a' + 10;
        else
            break;
        if (high) {
            pending = static_cast<unsigned char>(value << 4);
        } else {
            result.append(static_cast<unsigned char>(pending | value));
        }
        // A lone trailing digit stays in pending and is never appended, so "4A7" gives the single
        // byte 0x4A.
        high = !high;
    }
    return result;
}

} // namespace svtrengine
