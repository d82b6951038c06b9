// Resizing by area averaging, the hot loop of picture optimisation.
//
// Separable: the weights of each axis are worked out once (a run of consecutive source
// pixels and their normalised weights per destination pixel); every source row the result
// needs is reduced horizontally once into a row of doubles, and each destination row adds
// up the reduced rows under it. Sums are formed in the same order as the plain definition
// (tap by tap, from zero), so the result does not depend on how the loops are arranged.
#include "imageprims/fwImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The source pixels and weights that make up each destination pixel along one axis. The
// taps of destination pixel i are the source pixels start[i] .. start[i] + count[i] - 1,
// with weights weight[offset[i]] onwards.
struct AxisTaps {
    std::vector<int> start;
    std::vector<int> count;
    std::vector<int> offset;
    std::vector<double> weight;  // normalised: the weights of one destination pixel sum to 1
};

AxisTaps buildTaps(int dstLen, int srcLen, double factor) {
    AxisTaps t;
    t.start.resize(size_t(dstLen));
    t.count.resize(size_t(dstLen));
    t.offset.resize(size_t(dstLen));
    t.weight.reserve(size_t(dstLen) + size_t(srcLen) + 2);
    for (int i = 0; i < dstLen; ++i) {
        const size_t first = t.weight.size();
        t.offset[size_t(i)] = int(first);
        if (factor > 1.0) {
            // Enlargement: replicate the source pixel under the destination pixel's start.
            int s = int(std::floor(i / factor));
            t.start[size_t(i)] = std::min(std::max(s, 0), srcLen - 1);
            t.count[size_t(i)] = 1;
            t.weight.push_back(1.0);
            continue;
        }
        const double a = i / factor;
        const double b = std::min((i + 1) / factor, double(srcLen));
        double sum = 0.0;
        int s0 = 0, s1 = 0;
        if (a < b) {
            s0 = int(std::floor(a));
            s1 = std::min(int(std::ceil(b)), srcLen);
            for (int s = s0; s < s1; ++s) {
                double w = std::min(b, double(s + 1)) - std::max(a, double(s));
                // A pixel not covered at all keeps a zero weight: adding zero leaves every sum
                // exactly as it would be without it, and the taps stay one consecutive run.
                if (w <= 0.0)
                    w = 0.0;
                t.weight.push_back(w);
                sum += w;
            }
        }
        if (sum <= 0.0) {
            // The span lies wholly beyond the source: keep the nearest (last) pixel.
            t.weight.resize(first);
            t.weight.push_back(1.0);
            t.start[size_t(i)] = srcLen - 1;
            t.count[size_t(i)] = 1;
        } else {
            for (size_t k = first; k < t.weight.size(); ++k)
                t.weight[k] /= sum;
            t.start[size_t(i)] = s0;
            t.count[size_t(i)] = s1 - s0;
        }
    }
    return t;
}

// One source row reduced along x into dstWidth pixels of C doubles.
template <int C>
__attribute__((always_inline)) inline void reduceRow(const Fw8u* __restrict srow, const AxisTaps& tx, int dstWidth, double* __restrict out) {
    const int* start = tx.start.data();
    const int* count = tx.count.data();
    const double* w = tx.weight.data();
    for (int i = 0; i < dstWidth; ++i) {
        const Fw8u* px = srow + ptrdiff_t(start[i]) * C;
        const int n = count[i];
        double acc[C];
        for (int c = 0; c < C; ++c)
            acc[c] = 0.0;
        for (int k = 0; k < n; ++k, px += C) {
            const double wk = w[k];
            for (int c = 0; c < C; ++c)
                acc[c] += wk * double(px[c]);
        }
        w += n;
        for (int c = 0; c < C; ++c)
            out[c] = acc[c];
        out += C;
    }
}

__attribute__((always_inline)) inline void addScaled(double* __restrict acc, const double* __restrict row, double w, size_t n) {
    for (size_t k = 0; k < n; ++k)
        acc[k] += w * row[k];
}

__attribute__((always_inline)) inline void storeRounded(const double* __restrict acc, Fw8u* __restrict out, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        double v = std::floor(acc[k] + 0.5);
        v = v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v);
        out[k] = Fw8u(v);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define SVTR_HAVE_AVX2_PATH 1
#include <immintrin.h>

// The same loops for processors with AVX2: one vector holds the channels of a pixel, and each
// lane does exactly the scalar code's operations in the same order (a multiply, then an add:
// never a fused multiply-add, whose single rounding would change the result).
template <int C>
__attribute__((target("avx2"))) void reduceRowAvx2(const Fw8u* __restrict srow, const AxisTaps& tx, int srcWidth,
                                                   int dstWidth, double* __restrict out) {
    static_assert(C == 3 || C == 4, "pixels of three or four channels");
    const int* start = tx.start.data();
    const int* count = tx.count.data();
    const double* w = tx.weight.data();
    // Four bytes are read for a pixel; for three channels the fourth is the next pixel's first
    // byte and lands in an unused lane. The last pixel of a row is read byte by byte, so
    // nothing past the region is touched.
    const int wholeLoads = C == 4 ? srcWidth : srcWidth - 1;
    for (int i = 0; i < dstWidth; ++i) {
        const int s0 = start[i];
        const int n = count[i];
        const Fw8u* px = srow + ptrdiff_t(s0) * C;
        __m256d acc = _mm256_setzero_pd();
        for (int k = 0; k < n; ++k, px += C) {
            int32_t bytes;
            if (s0 + k < wholeLoads) {
                __builtin_memcpy(&bytes, px, 4);
            } else {
                bytes = int32_t(uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16);
            }
            const __m256d v = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
            acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_set1_pd(w[k]), v));
        }
        w += n;
        if (C == 4) {
            _mm256_storeu_pd(out, acc);
        } else {
            alignas(32) double lanes[4];
            _mm256_store_pd(lanes, acc);
            out[0] = lanes[0];
            out[1] = lanes[1];
            out[2] = lanes[2];
        }
        out += C;
    }
}

__attribute__((target("avx2"))) void reduceRow1Avx2(const Fw8u* s, const AxisTaps& t, int w, double* o) {
    reduceRow<1>(s, t, w, o);
}
__attribute__((target("avx2"))) void addScaledAvx2(double* acc, const double* row, double w, size_t n) {
    addScaled(acc, row, w, n);
}
__attribute__((target("avx2"))) void storeRoundedAvx2(const double* acc, Fw8u* out, size_t n) {
    storeRounded(acc, out, n);
}

bool detectAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

bool& avx2Enabled() {
#ifdef SVTR_HAVE_AVX2_PATH
    static bool enabled = detectAvx2();
#else
    static bool enabled = false;
#endif
    return enabled;
}

void reduceRowAny(int channels, const Fw8u* srow, const AxisTaps& tx, int srcWidth, int dstWidth, double* out) {
#ifdef SVTR_HAVE_AVX2_PATH
    if (avx2Enabled()) {
        switch (channels) {
        case 1: reduceRow1Avx2(srow, tx, dstWidth, out); return;
        case 3: reduceRowAvx2<3>(srow, tx, srcWidth, dstWidth, out); return;
        default: reduceRowAvx2<4>(srow, tx, srcWidth, dstWidth, out); return;
        }
    }
#endif
    switch (channels) {
    case 1: reduceRow<1>(srow, tx, dstWidth, out); return;
    case 3: reduceRow<3>(srow, tx, dstWidth, out); return;
    default: reduceRow<4>(srow, tx, dstWidth, out); return;
    }
}

void addScaledAny(double* acc, const double* row, double w, size_t n) {
#ifdef SVTR_HAVE_AVX2_PATH
    if (avx2Enabled())
        return addScaledAvx2(acc, row, w, n);
#endif
    addScaled(acc, row, w, n);
}

void storeRoundedAny(const double* acc, Fw8u* out, size_t n) {
#ifdef SVTR_HAVE_AVX2_PATH
    if (avx2Enabled())
        return storeRoundedAvx2(acc, out, n);
#endif
    storeRounded(acc, out, n);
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
    const size_t rowLen = size_t(dstSize.width) * size_t(channels);
    std::vector<double> reduced(rowLen), acc(rowLen);
    int reducedRow = -1;
    auto reduce = [&](int sy) {
        if (sy == reducedRow)
            return;
        const Fw8u* srow = src + ptrdiff_t(sy) * srcStep;
        reduceRowAny(channels, srow, tx, srcW, dstSize.width, reduced.data());
        reducedRow = sy;
    };

    for (int j = 0; j < dstSize.height; ++j) {
        std::fill(acc.begin(), acc.end(), 0.0);
        const double* w = ty.weight.data() + ty.offset[size_t(j)];
        for (int k = 0; k < ty.count[size_t(j)]; ++k) {
            reduce(ty.start[size_t(j)] + k);
            addScaledAny(acc.data(), reduced.data(), w[k], rowLen);
        }
        storeRoundedAny(acc.data(), pDst + ptrdiff_t(j) * dstStep, rowLen);
    }
    return fwStsNoErr;
}

} // namespace

bool fwSetVectorPaths(bool enabled) {
    bool& current = avx2Enabled();
    const bool previous = current;
#ifdef SVTR_HAVE_AVX2_PATH
    current = enabled && detectAvx2();
#else
    (void)enabled;
#endif
    return previous;
}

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
