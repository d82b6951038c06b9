// The JPEG decoder: a picture decoded whole, as the optimizer decodes a package's picture.
#include "FuzzSupport.h"

#include "foundation/Streams.h"
#include "picture/RasterImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SVTR_FUZZ_CAP(size, 1 << 20);
    const unsigned long n = static_cast<unsigned long>(size);
    try {
        svtrengine::MemoryInputStream in(data, n);
        svtrengine::RasterImage image(in, n, svtrengine::RasterImage::imgfmt_JPEG);
        image.width();
        image.height();
    } catch (...) {
    }
    try {
        // The header alone (size and picture tag), and a decode reduced by the size hint.
        svtrengine::MemoryInputStream in(data, n);
        int width = 0, height = 0;
        svtrengine::ImageTag tag;
        svtrengine::RasterImage::readJPEGHeader(in, n, &width, &height, &tag);
        svtrengine::MemoryInputStream again(data, n);
        svtrengine::RasterImage::SizeHint hint;
        hint.minWidth = 8;
        hint.minHeight = 8;
        svtrengine::RasterImage image(again, n, svtrengine::RasterImage::imgfmt_JPEG, hint);
    } catch (...) {
    }
    return 0;
}
