/*
 * Reads a PowerPoint ClientAnchor body as four little-endian signed 16-bit values, each
 * sign-extended to 32 bits.
 */
#include "drawing/ClientAnchor.h"

#include "foundation/Exception.h"
#include "foundation/Streams.h"

namespace svtrengine {

MSORECT PowerPointClientAnchorReader::readClientAnchor(InputStream& in, int /*shapeId*/) const
{
    unsigned char bytes[8];
    if (in.read(bytes, sizeof bytes) != sizeof bytes)
        throw IOException(new StringErrorDetail(L"Short read getting PowerPointClientAnchor"));
    auto value = [&bytes](int index) {
        return static_cast<int32_t>(static_cast<int16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8)));
    };
    // The body holds top, left, right, bottom, so values 1 and 0 swap to fill MSORECT's left-first
    // order.
    return MSORECT{value(1), value(0), value(2), value(3)};
}

} // namespace svtrengine
