// Buffers, copies and the small per-pixel operations. Plain loops: memcpy per row where
// the layout allows it.
#include "imageprims/fwImage.h"

#include <cstdlib>
#include <cstring>

namespace {

// Rows are padded to a multiple of this, and buffers are aligned to it.
const int kRowAlign = 32;
// Bounds both one row and the whole buffer.
const int64_t kMaxBufferBytes = int64_t(1) << 31;

Fw8u* allocate(int width, int height, int channels, int* pStepBytes) {
    // Cleared first, so a caller with a non-null pointer sees a step of 0 on every failure.
    if (pStepBytes)
        *pStepBytes = 0;
    if (width < 1 || height < 1 || !pStepBytes)
        return nullptr;
    // Rounds the row up to a multiple of 32: 10 pixels of 3 channels is 30 bytes, so (30 + 31) /
    // 32 * 32 = 32; 100 pixels of 4 channels is 400 bytes, which becomes 416.
    int64_t step = (int64_t(width) * channels + kRowAlign - 1) / kRowAlign * kRowAlign;
    // 64-bit arithmetic, so step * height cannot overflow before it is compared with the cap and
    // cast to size_t.
    if (step > kMaxBufferBytes || step * height > kMaxBufferBytes)
        return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, kRowAlign, size_t(step * height)) != 0)
        return nullptr;
    // Zeroed, so that padding and anything a failed decoder leaves behind is defined.
    std::memset(p, 0, size_t(step * height));
    *pStepBytes = int(step);
    return static_cast<Fw8u*>(p);
}

// Null pointers are reported before size errors; steps are not checked.
FwStatus checkRegion(const void* src, const void* dst, FwiSize roi) {
    if (!src || !dst)
        return fwStsNullPtrErr;
    if (roi.width < 1 || roi.height < 1)
        return fwStsSizeErr;
    return fwStsNoErr;
}

FwStatus copyRows(const Fw8u* pSrc, int srcStep, Fw8u* pDst, int dstStep, FwiSize roi, int channels) {
    FwStatus st = checkRegion(pSrc, pDst, roi);
    if (st != fwStsNoErr)
        return st;
    // Only width * channels bytes a row are copied, so the destination's padding is left as it is.
    // memmove also tolerates overlapping rows.
    size_t rowBytes = size_t(roi.width) * channels;
    for (int y = 0; y < roi.height; ++y)
        std::memmove(pDst + ptrdiff_t(y) * dstStep, pSrc + ptrdiff_t(y) * srcStep, rowBytes);
    return fwStsNoErr;
}

// Copies `count` bytes a pixel from a pixel of srcChannels bytes to one of dstChannels bytes.
FwStatus copyChannels(const Fw8u* pSrc, int srcStep, int srcChannels, Fw8u* pDst, int dstStep,
                      int dstChannels, int count, FwiSize roi) {
    FwStatus st = checkRegion(pSrc, pDst, roi);
    if (st != fwStsNoErr)
        return st;
    for (int y = 0; y < roi.height; ++y) {
        const Fw8u* s = pSrc + ptrdiff_t(y) * srcStep;
        Fw8u* d = pDst + ptrdiff_t(y) * dstStep;
        // The pointers advance by whole pixels while only count bytes are copied. For AC4C3,
        // 4-byte pixels become 3-byte ones and alpha is dropped.
        for (int x = 0; x < roi.width; ++x, s += srcChannels, d += dstChannels)
            for (int c = 0; c < count; ++c)
                d[c] = s[c];
    }
    return fwStsNoErr;
}

bool compare(Fw8u a, Fw8u b, FwCmpOp op) {
    switch (op) {
    case fwCmpLess: return a < b;
    case fwCmpLessEq: return a <= b;
    case fwCmpEq: return a == b;
    case fwCmpGreaterEq: return a >= b;
    case fwCmpGreater: return a > b;
    }
    // Any op outside the enum compares false, which gives a mask byte of 0.
    return false;
}

} // namespace

// Does nothing and always reports success.
FwStatus fwStaticInit() { return fwStsNoErr; }

Fw8u* fwiMalloc_8u_C1(int w, int h, int* step) { return allocate(w, h, 1, step); }
Fw8u* fwiMalloc_8u_C3(int w, int h, int* step) { return allocate(w, h, 3, step); }
Fw8u* fwiMalloc_8u_AC4(int w, int h, int* step) { return allocate(w, h, 4, step); }
// Same 4-byte layout as AC4.
Fw8u* fwiMalloc_8u_C4(int w, int h, int* step) { return allocate(w, h, 4, step); }
// Both free with std::free, which matches posix_memalign.
void fwiFree(void* ptr) { std::free(ptr); }
void fwFree(void* ptr) { std::free(ptr); }

FwStatus fwiCopy_8u_C1R(const Fw8u* s, int ss, Fw8u* d, int ds, FwiSize r) { return copyRows(s, ss, d, ds, r, 1); }
FwStatus fwiCopy_8u_C3R(const Fw8u* s, int ss, Fw8u* d, int ds, FwiSize r) { return copyRows(s, ss, d, ds, r, 3); }
FwStatus fwiCopy_8u_C4R(const Fw8u* s, int ss, Fw8u* d, int ds, FwiSize r) { return copyRows(s, ss, d, ds, r, 4); }

FwStatus fwiCopy_8u_C4C1R(const Fw8u* s, int ss, Fw8u* d, int ds, FwiSize r) {
    return copyChannels(s, ss, 4, d, ds, 1, 1, r);
}
FwStatus fwiCopy_8u_C1C4R(const Fw8u* s, int ss, Fw8u* d, int ds, FwiSize r) {
    return copyChannels(s, ss, 1, d, ds, 4, 1, r);
}
FwStatus fwiCopy_8u_AC4C3R(const Fw8u* s, int ss, Fw8u* d, int ds, FwiSize r) {
    return copyChannels(s, ss, 4, d, ds, 3, 3, r);
}
FwStatus fwiCopy_8u_C3AC4R(const Fw8u* s, int ss, Fw8u* d, int ds, FwiSize r) {
    return copyChannels(s, ss, 3, d, ds, 4, 3, r);
}

FwStatus fwiSwapChannels_8u_C3IR(Fw8u* p, int step, FwiSize roi, const int dstOrder[3]) {
    // dstOrder takes the place of the second buffer, so a null order reports fwStsNullPtrErr.
    FwStatus st = checkRegion(p, dstOrder, roi);
    if (st != fwStsNoErr)
        return st;
    // All three entries are validated before any pixel changes, so a bad order leaves the image
    // untouched.
    for (int c = 0; c < 3; ++c)
        if (dstOrder[c] < 0 || dstOrder[c] > 2)
            return fwStsBadArgErr;
    for (int y = 0; y < roi.height; ++y) {
        Fw8u* px = p + ptrdiff_t(y) * step;
        for (int x = 0; x < roi.width; ++x, px += 3) {
            // The pixel is copied first because writing px[c] would overwrite a channel still to
            // be read. The order {2, 1, 0} exchanges the first and third channels.
            Fw8u in[3] = {px[0], px[1], px[2]};
            for (int c = 0; c < 3; ++c)
                px[c] = in[dstOrder[c]];
        }
    }
    return fwStsNoErr;
}

FwStatus fwiCompareC_8u_C1R(const Fw8u* s, int ss, Fw8u value, Fw8u* d, int ds, FwiSize roi, FwCmpOp op) {
    FwStatus st = checkRegion(s, d, roi);
    if (st != fwStsNoErr)
        return st;
    // The destination is one byte a pixel at its own step ds, whatever the source step.
    for (int y = 0; y < roi.height; ++y)
        for (int x = 0; x < roi.width; ++x)
            d[ptrdiff_t(y) * ds + x] = compare(s[ptrdiff_t(y) * ss + x], value, op) ? 255 : 0;
    return fwStsNoErr;
}

FwStatus fwiCompareC_8u_C3R(const Fw8u* s, int ss, const Fw8u value[3], Fw8u* d, int ds, FwiSize roi,
                            FwCmpOp op) {
    FwStatus st = checkRegion(s, d, roi);
    if (st != fwStsNoErr)
        return st;
    // Checked after the region, so an empty region reports fwStsSizeErr even when value is null.
    if (!value)
        return fwStsNullPtrErr;
    for (int y = 0; y < roi.height; ++y) {
        const Fw8u* px = s + ptrdiff_t(y) * ss;
        for (int x = 0; x < roi.width; ++x, px += 3) {
            // Short-circuits, and gives 255 only when all three channels pass.
            bool all = compare(px[0], value[0], op) && compare(px[1], value[1], op) && compare(px[2], value[2], op);
            d[ptrdiff_t(y) * ds + x] = all ? 255 : 0;
        }
    }
    return fwStsNoErr;
}

FwStatus fwiNot_8u_C1IR(Fw8u* p, int step, FwiSize roi) {
    // p is passed as both buffers, so only its null check and the region size apply.
    FwStatus st = checkRegion(p, p, roi);
    if (st != fwStsNoErr)
        return st;
    for (int y = 0; y < roi.height; ++y)
        for (int x = 0; x < roi.width; ++x)
            p[ptrdiff_t(y) * step + x] = Fw8u(~p[ptrdiff_t(y) * step + x]);
    return fwStsNoErr;
}
