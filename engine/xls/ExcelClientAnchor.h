// The body of an Excel ClientAnchor record (0xF010): the cells a shape covers and how far into
// its first and last cell it begins and ends.
#pragma once

#include <cstdint>

namespace svtrengine {

struct ExcelAnchor {
    static constexpr unsigned int size = 18;

    uint16_t flags = 0;
    uint16_t col1 = 0; // first column
    uint16_t dx1 = 0;  // begin in the first column, 1/1024 of its width
    uint16_t row1 = 0; // first row
    uint16_t dy1 = 0;  // begin in the first row, 1/256 of its height
    uint16_t col2 = 0; // last column
    uint16_t dx2 = 0;  // end in the last column, 1/1024 of its width
    uint16_t row2 = 0; // last row
    uint16_t dy2 = 0;  // end in the last row, 1/256 of its height

    // The nine little-endian 16-bit fields in order.
    static ExcelAnchor fromBytes(const unsigned char bytes[size]);
};

// The offsets as the arithmetic takes them: signed 16-bit numbers.
inline int signedOffset(uint16_t value)
{
    return static_cast<int16_t>(value);
}

// A covered part in double precision truncated towards zero; a part that comes out negative
// (an end before its begin) covers nothing.
unsigned int truncatedTwips(double twips);

} // namespace svtrengine
