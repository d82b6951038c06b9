// The BMP decoder: a picture decoded whole, as the optimizer decodes a package's picture.
#include "FuzzSupport.h"

#include "foundation/Streams.h"
#include "picture/RasterImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SVTR_FUZZ_CAP(size, 1 << 20);
    const unsigned long n = static_cast<unsigned long>(size);
    try {
        svtrengine::MemoryInputStream in(data, n);
        svtrengine::RasterImage image(in, n, svtrengine::RasterImage::imgfmt_BMP);
        image.width();
        image.height();
    } catch (...) {
    }
    try {
        // 32-bit pixels with their alpha take the other row reader.
        svtrengine::MemoryInputStream in(data, n);
        svtrengine::RasterImage image(in, n, svtrengine::RasterImage::imgfmt_BMPAlpha);
        image.isTransparent();
    } catch (...) {
    }
    return 0;
}
