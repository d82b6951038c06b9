// The metafile reader: an EMF (its first record is type 1) or else a WMF, read for the one
// bitmap it may draw, which is then cropped into a picture.
#include "FuzzSupport.h"

#include "foundation/Streams.h"
#include "picture/Metafile.h"
#include "picture/RasterImage.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SVTR_FUZZ_CAP(size, 1 << 20);
    svtrfuzz::startEngine();
    const bool isEMF = size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0;
    try {
        svtrengine::MemoryInputStream in(data, static_cast<unsigned long>(size));
        svtrengine::Metafile metafile(in, isEMF, static_cast<unsigned long>(size));
        std::unique_ptr<svtrengine::RasterImage> picture(metafile.rasterImage());
        if (picture) {
            picture->width();
            picture->height();
        }
    } catch (...) {
    }
    return 0;
}
