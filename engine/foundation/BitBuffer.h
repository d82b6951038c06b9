// A first-in, first-out queue of bits for fields of up to 31 bits, most significant bit first.
#pragma once

#include "foundation/ByteString.h"

#include <deque>

namespace svtrengine {

class BitBuffer {
public:
    BitBuffer();
    explicit BitBuffer(const ByteString& bytes);
    virtual ~BitBuffer();

    // Appends the low `width` bits of value, most significant first. Widths outside 0..32
    // are clamped to that range.
    void addBits(int width, int value);
    // Appends each byte as an 8-bit field.
    void addFromByteString(const ByteString& bytes);
    BitBuffer& operator+=(const ByteString& bytes);
    BitBuffer& operator=(const ByteString& bytes);
    // Takes up to `width` bits from the front; missing low bits are 0. A width of 32 is
    // accepted (the result is the 32 bits reinterpreted as int); larger widths are clamped.
    int getBits(int width);
    void flipBits();
    int size() const;

private:
    std::deque<bool> m_bits;  // front = oldest bit
};

} // namespace svtrengine
