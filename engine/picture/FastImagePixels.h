// The layout of FastImage's direct-colour buffers, shared by the FastImage sources.
#pragma once

#include <cassert>

#include "imageprims/fwImage.h"
#include "picture/FastImage.h"

namespace svtrengine {
namespace fastimage {

// Bytes a pixel takes in the direct-colour buffer (grey with alpha is held in four).
inline int bytesPerPixel(FastImage::COLOURTYPE type) {
    switch (type) {
    case FastImage::CT_GREY: return 1;
    case FastImage::CT_RGB: return 3;
    case FastImage::CT_GREYA:
    case FastImage::CT_RGBA:
    case FastImage::CT_CMYK: return 4;
    default: assert(!"colour type without an image buffer"); return 0;
    }
}

// Copies a region between two direct-colour buffers of bpp bytes a pixel.
inline void copyPixels(int bpp, const unsigned char* src, int srcStep, unsigned char* dst, int dstStep, FwiSize size) {
    switch (bpp) {
    case 1: fwiCopy_8u_C1R(src, srcStep, dst, dstStep, size); break;
    case 3: fwiCopy_8u_C3R(src, srcStep, dst, dstStep, size); break;
    default: fwiCopy_8u_C4R(src, srcStep, dst, dstStep, size); break;
    }
}

} // namespace fastimage
} // namespace svtrengine
