// A value type for raw bytes, and the hexadecimal codec.
#pragma once

#include "foundation/svstring.h"

#include <vector>

namespace svtrengine {

class ByteString {
public:
    typedef std::vector<unsigned char>::const_iterator const_iterator;

    ByteString();
    ByteString(const unsigned char* bytes, unsigned long count);
    // The bytes between two positions of another byte string.
    ByteString(const_iterator first, const_iterator last);
    ByteString(const ByteString& other);
    ByteString& operator=(const ByteString& other);
    ~ByteString();

    // Unchecked: the index must be below length().
    unsigned char& operator[](unsigned long index) { return m_bytes[index]; }
    unsigned char operator[](unsigned long index) const { return m_bytes[index]; }
    unsigned long length() const { return m_bytes.size(); }
    void clear() { m_bytes.clear(); }
    const unsigned char* data() const { return m_bytes.data(); }
    const_iterator begin() const { return m_bytes.begin(); }
    const_iterator end() const { return m_bytes.end(); }

    ByteString& append(const ByteString& other);
    ByteString& append(unsigned char byte);
    ByteString& append(const unsigned char* bytes, unsigned long count);

    // std::out_of_range "start is out of range" when start >= length() (also for count 0);
    // std::length_error "range overruns end of ByteString" when count passes the end.
    ByteString substr(unsigned long start, unsigned long count) const;

    // Byte-wise exclusive or over the common length; the length never changes.
    ByteString& operator^=(const ByteString& other);
    ByteString& operator^=(unsigned char byte);
    ByteString operator^(const ByteString& other) const;

    bool operator==(const ByteString& other) const;
    bool operator!=(const ByteString& other) const { return !(*this == other); }
    // Lexicographic over unsigned bytes; a prefix is less.
    bool operator<(const ByteString& other) const;

private:
    std::vector<unsigned char> m_bytes;
};

// Upper-case hexadecimal, two characters per byte.
svstring encodeHex(const ByteString& bytes);
// Decodes hexadecimal digits (either case) up to the first other character; a trailing
// half byte is dropped. Never fails.
ByteString decodeHex(const svstring& text);

} // namespace svtrengine
