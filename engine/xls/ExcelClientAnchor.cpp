/*
 * Decodes the 18-byte ClientAnchor body field by field and turns a computed twips value into an
 * unsigned count.
 */
#include "xls/ExcelClientAnchor.h"

#include "foundation/ByteOrder.h"

#include <limits>

namespace svtrengine {

ExcelAnchor ExcelAnchor::fromBytes(const unsigned char bytes[size])
{
    ExcelAnchor a;
    uint16_t* fields[] = {&a.flags, &a.col1, &a.dx1, &a.row1, &a.dy1, &a.col2, &a.dx2, &a.row2, &a.dy2};
    for (unsigned int i = 0; i < 9; ++i)
        *fields[i] = le16(bytes + 2 * i);
    return a;
}

unsigned int truncatedTwips(double twips)
{
    // !(twips > 0) is also true for NaN, so NaN and negatives give 0. Large values saturate (5e9
    // gives 4294967295), and 123.9 truncates to 123.
    if (!(twips > 0))
        return 0;
    if (twips >= static_cast<double>(std::numeric_limits<unsigned int>::max()))
        return std::numeric_limits<unsigned int>::max();
    return static_cast<unsigned int>(twips);
}

} // namespace svtrengine
