// Crop and resample of the decoded picture.
#include <cstdint>
#include <cstring>
#include <memory>

#include "foundation/Exception.h"
#include "imageprims/fwImage.h"
#include "picture/FastImage.h"
#include "picture/FastImagePixels.h"
#include "picture/ImageExceptions.h"

namespace svtrengine {

// The picture keeps either a direct-colour buffer or an index buffer, and the crop goes to
// whichever exists. The size is updated only after the pixels have been replaced.
void FastImage::crop(long x, long y, long width, long height) {
    if (m_pImage)
        cropIPP(x, y, width, height);
    else
        cropIndexed(x, y, width, height);
    m_width = uint64_t(width);
    m_height = uint64_t(height);
}

// Indexes take one byte each and are packed, so the new stride is just the width. Each row is
// copied from row y + r of the old buffer, starting at column x.
void FastImage::cropIndexed(long x, long y, long width, long height) {
    // A picture without indexes crops to zero indexes (the buffer comes zeroed).
    Buffer buf = allocateBuffer(size_t(width) * size_t(height));
    if (m_pIndexed) {
        for (long r = 0; r < height; ++r)
            std::memcpy(buf.get() + size_t(r) * size_t(width),
                        m_pIndexed.get() + size_t(y + r) * size_t(m_stride) + size_t(x), size_t(width));
    }
    m_pIndexed = std::move(buf);
    m_stride = int(width);
}

// createIPP picks the new row step, which may exceed width * bpp. The source starts y rows and x
// pixels in: with bpp 3, stride 300, x 10 and y 2, that is byte 630.
void FastImage::cropIPP(long x, long y, long width, long height) {
    int step = 0;
    Buffer buf = createIPP(m_colourType, width, height, &step);
    const int bpp = fastimage::bytesPerPixel(m_colourType);
    const unsigned char* src = m_pImage.get() + size_t(y) * size_t(m_stride) + size_t(x) * size_t(bpp);
    const FwiSize size{int(width), int(height)};
    fastimage::copyPixels(bpp, src, m_stride, buf.get(), step, size);
    m_pImage = std::move(buf);
    m_stride = step;
}

// Does the same steps as crop() on a clone without pixels, leaving this picture untouched. The
// unique_ptr frees the clone if an allocation throws, and the caller owns the result.
FastImage* FastImage::croppedCopy(long x, long y, long width, long height) const {
    std::unique_ptr<FastImage> c(cloneWithoutPixels());
    if (m_pImage) {
        int step = 0;
        c->m_pImage = createIPP(m_colourType, width, height, &step);
        c->m_stride = step;
        const int bpp = fastimage::bytesPerPixel(m_colourType);
        const unsigned char* src = m_pImage.get() + size_t(y) * size_t(m_stride) + size_t(x) * size_t(bpp);
        fastimage::copyPixels(bpp, src, m_stride, c->m_pImage.get(), step, FwiSize{int(width), int(height)});
    } else {
        // Zeroed: a picture without indexes gives zero indexes.
        c->m_pIndexed = allocateBuffer(size_t(width) * size_t(height));
        c->m_stride = int(width);
        if (m_pIndexed)
            for (long r = 0; r < height; ++r)
                std::memcpy(c->m_pIndexed.get() + size_t(r) * size_t(width),
                            m_pIndexed.get() + size_t(y + r) * size_t(m_stride) + size_t(x), size_t(width));
    }
    c->m_width = uint64_t(width);
    c->m_height = uint64_t(height);
    return c.release();
}

namespace {

// Area-averages the whole of a direct-colour buffer into one of width x height.
void resizeBuffer(const unsigned char* src, int srcStep, uint64_t srcWidth, uint64_t srcHeight, int bpp,
                  unsigned char* dst, int dstStep, long width, long height, double fx, double fy) {
    // The whole source is the region of interest, so every source pixel contributes to the output.
    const FwiSize srcSize{int(srcWidth), int(srcHeight)};
    const FwiRect srcRoi{0, 0, int(srcWidth), int(srcHeight)};
    const FwiSize dstSize{int(width), int(height)};
    switch (bpp) {
    case 1: fwiResize_8u_C1R(src, srcSize, srcStep, srcRoi, dst, dstStep, dstSize, fx, fy, FWI_INTER_SUPER); break;
    case 3: fwiResize_8u_C3R(src, srcSize, srcStep, srcRoi, dst, dstStep, dstSize, fx, fy, FWI_INTER_SUPER); break;
    default: fwiResize_8u_C4R(src, srcSize, srcStep, srcRoi, dst, dstStep, dstSize, fx, fy, FWI_INTER_SUPER); break;
    }
}

} // namespace

// The resize always reads m_pImage, so after the conversions below the picture must hold a
// direct-colour buffer.
void FastImage::resample(long width, long height) {
    // Averaging would destroy index values and the exact transparent colour, so both are
    // turned into direct colour and alpha first.
    if (m_colourType == CT_PALETTE)
        makeDirectColour();
    else if (m_hasTransparentColour)
        makeAlphaChannel();

    // Both factors are found before any buffer is replaced. A throw here leaves the pixels and
    // size as they were, though any conversion above has already happened.
    const double fx = calculateScaleFactor(width, long(m_width));
    const double fy = calculateScaleFactor(height, long(m_height));
    int step = 0;
    Buffer buf = createIPP(m_colourType, width, height, &step);
    // The resized grey output is 8 bits a sample, so the depth is set to match.
    if (m_colourType == CT_GREY)
        m_bitDepth = 8;
    resizeBuffer(m_pImage.get(), m_stride, m_width, m_height, fastimage::bytesPerPixel(m_colourType), buf.get(), step,
                 width, height, fx, fy);
    m_pImage = std::move(buf);
    m_stride = step;
    m_width = uint64_t(width);
    m_height = uint64_t(height);
}

// Being const, it cannot convert, so palette pictures, pictures with a transparent colour and
// pictures with no direct-colour buffer give null.
FastImage* FastImage::resampledCopy(long width, long height) const {
    if (!m_pImage || m_colourType == CT_PALETTE || m_hasTransparentColour)
        return nullptr;
    const double fx = calculateScaleFactor(width, long(m_width));
    const double fy = calculateScaleFactor(height, long(m_height));
    std::unique_ptr<FastImage> c(cloneWithoutPixels());
    int step = 0;
    c->m_pImage = createIPP(m_colourType, width, height, &step);
    c->m_stride = step;
    resizeBuffer(m_pImage.get(), m_stride, m_width, m_height, fastimage::bytesPerPixel(m_colourType),
                 c->m_pImage.get(), step, width, height, fx, fy);
    if (c->m_colourType == CT_GREY)
        c->m_bitDepth = 8;
    c->m_width = uint64_t(width);
    c->m_height = uint64_t(height);
    return c.release();
}

// Searches ten million evenly spaced factors in [target/source, (target+1)/source). It takes the
// first f whose truncated source * f equals the target and for which target / f does not exceed
// the source. Example: target 100 and source 400 give 0.25 at the first step, since 400 * 0.25 =
// 100 and 100 / 0.25 = 400.
double FastImage::calculateScaleFactor(long target, long source) {
    if (source >= 1 && target >= 1) {
        const double t = double(target), s = double(source);
        const double lo = t / s;
        const double hi = (t + 1) / s;
        const double step = (hi - lo) / 10000000.0;
        for (int i = 0; i < 10000000; ++i) {
            const double f = lo + step * i;
            const double product = s * f;
            // Stops before the product could overflow the int32 conversion.
            if (product >= 2147483648.0)
                break;
            const int32_t n = int32_t(product);
            if (n == target && s >= n / f)
                return f;
        }
    }
    // Reached when the source or target is below 1 or no step matched.
    throw FatalImageException(new StringErrorDetail(L"Scale factor calculation failed"));
}

} // namespace svtrengine
