// Resizing by area averaging. This is the hot loop of picture optimisation; it is kept
// plain (separable weights, one horizontal pass per source row, a vertical accumulation
// per destination row) so that a faster version can replace it behind the same call.
#include "imageprims/fwImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The source pixels and weights that make up each destination pixel along one axis.
struct AxisTaps {
    std::vector<int> first;      // per destination pixel: index of its first entry below
    std::vector<int> count;      // per destination pixel: number of entries
    std::vector<int> src;        // source pixel index
    std::vector<double> weight;  // normalised: the weights of one destination pixel sum to 1
};

AxisTaps buildTaps(int dstLen, int srcLen, double factor) {
    AxisTaps t;
    t.first.resize(dstLen);
    t.count.resize(dstLen);
    for (int i = 0; i < dstLen; ++i) {
        t.first[i] = int(t.src.size());
        if (factor > 1.0) {
            // Enlargement: replicate the source pixel under the destination pixel's start.
            int s = int(std::floor(i / factor));
            t.src.push_back(std::min(std::max(s, 0), srcLen - 1));
            t.weight.push_back(1.0);
        } else {
            double a = i / factor;
            double b = std::min((i + 1) / factor, double(srcLen));
            double sum = 0.0;
            size_t start = t.src.size();
            if (a < b) {
                int s0 = int(std::floor(a));
                int s1 = std::min(int(std::ceil(b)), srcLen);
                for (int s = s0; s < s1; ++s) {
                    double w = std::min(b, double(s + 1)) - std::max(a, double(s));
                    if (w <= 0.0)
                        continue;
                    t.src.push_back(s);
                    t.weight.push_back(w);
                    sum += w;
                }
            }
            if (sum <= 0.0) {
                // The span lies wholly beyond the source: keep the nearest (last) pixel.
                t.src.resize(start);
                t.weight.resize(start);
                t.src.push_back(srcLen - 1);
                t.weight.push_back(1.0);
            } else {
                for (size_t k = start; k < t.weight.size(); ++k)
                    t.weight[k] /= sum;
            }
        }
        t.count[i] = int(t.src.size()) - t.first[i];
    }
    return t;
}

FwStatus resize(const Fw8u* pSrc, FwiSize srcSize, int srcStep, FwiRect srcRoi, Fw8u* pDst, int dstStep,
                FwiSize dstSize, double xFactor, double yFactor, int interpolation, int channels) {
    if (!pSrc || !pDst)
        return fwStsNullPtrErr;
    if (srcSize.width < 1 || srcSize.height < 1 || dstSize.width < 1 || dstSize.height < 1)
        return fwStsSizeErr;
    if (!(xFactor > 0.0) || !(yFactor > 0.0) || !std::isfinite(xFactor) || !std::isfinite(yFactor))
        return fwStsResizeFactorErr;
    if (interpolation != FWI_INTER_SUPER)
        return fwStsInterpolationErr;
    // The region, clipped to the source picture.
    int x0 = std::max(srcRoi.x, 0), y0 = std::max(srcRoi.y, 0);
    int x1 = int(std::min<int64_t>(int64_t(srcRoi.x) + srcRoi.width, srcSize.width));
    int y1 = int(std::min<int64_t>(int64_t(srcRoi.y) + srcRoi.height, srcSize.height));
    if (x1 <= x0 || y1 <= y0)
        return fwStsSizeErr;
    const Fw8u* src = pSrc + ptrdiff_t(y0) * srcStep + ptrdiff_t(x0) * channels;
    const int srcW = x1 - x0, srcH = y1 - y0;

    const AxisTaps tx = buildTaps(dstSize.width, srcW, xFactor);
    const AxisTaps ty = buildTaps(dstSize.height, srcH, yFactor);
    const size_t rowLen = size_t(dstSize.width) * channels;
    std::vector<double> hrow(rowLen), acc(rowLen);
    int cachedRow = -1;

    for (int j = 0; j < dstSize.height; ++j) {
        std::fill(acc.begin(), acc.end(), 0.0);
        for (int k = ty.first[j]; k < ty.first[j] + ty.count[j]; ++k) {
            const int sy = ty.src[k];
            if (sy != cachedRow) {
                const Fw8u* srow = src + ptrdiff_t(sy) * srcStep;
                for (int i = 0; i < dstSize.width; ++i) {
                    double* h = &hrow[size_t(i) * channels];
                    std::fill(h, h + channels, 0.0);
                    for (int m = tx.first[i]; m < tx.first[i] + tx.count[i]; ++m) {
                        const Fw8u* px = srow + ptrdiff_t(tx.src[m]) * channels;
                        const double w = tx.weight[m];
                        for (int c = 0; c < channels; ++c)
                            h[c] += w * px[c];
                    }
                }
                cachedRow = sy;
            }
            const double w = ty.weight[k];
            for (size_t n = 0; n < rowLen; ++n)
                acc[n] += w * hrow[n];
        }
        Fw8u* drow = pDst + ptrdiff_t(j) * dstStep;
        for (size_t n = 0; n < rowLen; ++n) {
            double v = std::floor(acc[n] + 0.5);
            drow[n] = Fw8u(v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v));
        }
    }
    return fwStsNoErr;
}

} // namespace

FwStatus fwiResize_8u_C1R(const Fw8u* pSrc, FwiSize srcSize, int srcStep, FwiRect srcRoi, Fw8u* pDst,
                          int dstStep, FwiSize dstRoiSize, double xFactor, double yFactor, int interpolation) {
    return resize(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor, interpolation, 1);
}
FwStatus fwiResize_8u_C3R(const Fw8u* pSrc, FwiSize srcSize, int srcStep, FwiRect srcRoi, Fw8u* pDst,
                          int dstStep, FwiSize dstRoiSize, double xFactor, double yFactor, int interpolation) {
    return resize(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor, interpolation, 3);
}
FwStatus fwiResize_8u_C4R(const Fw8u* pSrc, FwiSize srcSize, int srcStep, FwiRect srcRoi, Fw8u* pDst,
                          int dstStep, FwiSize dstRoiSize, double xFactor, double yFactor, int interpolation) {
    return resize(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor, interpolation, 4);
}
