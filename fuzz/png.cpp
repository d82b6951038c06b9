// The PNG decoder: a picture decoded whole, as the optimizer decodes a package's picture.
#include "FuzzSupport.h"

#include "foundation/Streams.h"
#include "picture/RasterImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SVTR_FUZZ_CAP(size, 1 << 20);
    const unsigned long n = static_cast<unsigned long>(size);
    try {
        svtrengine::MemoryInputStream in(data, n);
        svtrengine::RasterImage image(in, n, svtrengine::RasterImage::imgfmt_PNG);
        image.width();
        image.height();
        image.isTransparent();
    } catch (...) {
    }
    return 0;
}
