// Lets tests build pictures of a given layout directly and reach the private members.
#pragma once

#include <cstring>
#include <vector>

#include "picture/FastImage.h"

namespace svtrengine {

struct FastImageTestAccess {
    // A direct-colour picture with every byte of its buffer (padding included) zero.
    static FastImage* makeDirect(FastImage::COLOURTYPE type, long width, long height) {
        FastImage* img = new FastImage();
        int step = 0;
        img->m_pImage = img->createIPP(type, width, height, &step);
        std::memset(img->m_pImage.get(), 0, size_t(step) * size_t(height));
        img->m_stride = step;
        img->m_width = uint64_t(width);
        img->m_height = uint64_t(height);
        img->m_colourType = type;
        img->m_bitDepth = 8;
        return img;
    }
    // A palette picture of bit depth `depth` with `entries` palette entries and zero indexes.
    static FastImage* makePalette(long width, long height, int entries, int depth = 8) {
        FastImage* img = new FastImage();
        img->m_pIndexed = FastImage::allocateBuffer(size_t(width) * size_t(height));
        img->m_pPalette = FastImage::allocateBuffer(size_t(entries) * 4 + 1);
        img->m_paletteSize = entries;
        img->m_stride = int(width);
        img->m_width = uint64_t(width);
        img->m_height = uint64_t(height);
        img->m_colourType = FastImage::CT_PALETTE;
        img->m_bitDepth = depth;
        return img;
    }
    // Pixel (x, y) of a direct-colour picture, or the index byte of a palette picture.
    static unsigned char* pixel(FastImage& img, long x, long y) {
        int bpp = 1;
        switch (img.m_colourType) {
        case FastImage::CT_RGB: bpp = 3; break;
        case FastImage::CT_GREYA: case FastImage::CT_RGBA: case FastImage::CT_CMYK: bpp = 4; break;
        default: break;
        }
        unsigned char* base = img.m_pImage ? img.m_pImage.get() : img.m_pIndexed.get();
        return base + size_t(y) * size_t(img.m_stride) + size_t(x) * bpp;
    }
    static unsigned char* paletteEntry(FastImage& img, int i) { return img.m_pPalette.get() + 4 * i; }
    static void setPaletteAlpha(FastImage& img, bool on) { img.m_paletteHasAlpha = on; }
    static void setBitDepth(FastImage& img, int depth) { img.m_bitDepth = depth; }
    static void setTransparentColour(FastImage& img, unsigned char r, unsigned char g, unsigned char b,
                                     unsigned char grey) {
        img.m_hasTransparentColour = true;
        img.m_transparentColour[0] = r;
        img.m_transparentColour[1] = g;
        img.m_transparentColour[2] = b;
        img.m_transparentColour[3] = grey;
    }
    static void addMetadata(FastImage& img, bool app13, int marker, const char* bytes) {
        unsigned long n = std::strlen(bytes);
        std::shared_ptr<unsigned char[]> data(new unsigned char[n]);
        std::memcpy(data.get(), bytes, n);
        (app13 ? img.m_vAPP13Segments : img.m_vMetadataSegments).emplace_back(marker, n, data);
    }
    static void setICCProfile(FastImage& img, const char* bytes) {
        unsigned long n = std::strlen(bytes);
        img.m_pICCProfile = FastImage::allocateBuffer(n);
        std::memcpy(img.m_pICCProfile.get(), bytes, n);
        img.m_iccProfileLength = n;
    }
};

// The n bytes of pixel (x, y), as FastImageTestAccess::pixel finds it.
inline std::vector<unsigned char> px(FastImage& img, long x, long y, int n) {
    const unsigned char* p = FastImageTestAccess::pixel(img, x, y);
    return std::vector<unsigned char>(p, p + n);
}

} // namespace svtrengine
