// Our own image primitives: 8-bit buffers of 1, 3 and 4 channels with aligned rows,
// region and channel copies, channel swap, comparison with a constant, inversion and
// resizing. Only what the picture code calls is here. Functions taking a region do
// nothing and report fwStsSizeErr when its width or height is below 1, and
// fwStsNullPtrErr for a null buffer.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t Fw8u;

enum FwStatus {
    fwStsNoErr = 0,
    fwStsSizeErr = -6,
    fwStsNullPtrErr = -8,
    fwStsStepErr = -14,
    fwStsResizeFactorErr = -21,
    fwStsInterpolationErr = -22,
    fwStsBadArgErr = -5
};

struct FwiSize {
    int width;
    int height;
};

struct FwiRect {
    int x;
    int y;
    int width;
    int height;
};

enum FwCmpOp { fwCmpLess, fwCmpLessEq, fwCmpEq, fwCmpGreaterEq, fwCmpGreater };

// Interpolation mode of fwiResize: area averaging (the only mode supported).
enum { FWI_INTER_SUPER = 8 };

// Selects the processor-specific code. Safe to call more than once.
FwStatus fwStaticInit();
// Turns the processor-specific (vector) loops on or off and returns whether they were on;
// they are on by default where the processor has them. Both give identical results: tests
// use this to compare them.
bool fwSetVectorPaths(bool enabled);

// Aligned buffers of width x height pixels with 1, 3 or 4 (AC4: 3 + alpha) channels.
// The row step (a multiple of 32 bytes) is returned through *pStepBytes. Null for a
// size below 1, a buffer above 2^31 bytes, or a failed allocation.
Fw8u* fwiMalloc_8u_C1(int widthPixels, int heightPixels, int* pStepBytes);
Fw8u* fwiMalloc_8u_C3(int widthPixels, int heightPixels, int* pStepBytes);
Fw8u* fwiMalloc_8u_AC4(int widthPixels, int heightPixels, int* pStepBytes);
Fw8u* fwiMalloc_8u_C4(int widthPixels, int heightPixels, int* pStepBytes);
void fwiFree(void* ptr);
void fwFree(void* ptr);

// Region copies, row by row.
FwStatus fwiCopy_8u_C1R(const Fw8u* pSrc, int srcStep, Fw8u* pDst, int dstStep, FwiSize roiSize);
FwStatus fwiCopy_8u_C3R(const Fw8u* pSrc, int srcStep, Fw8u* pDst, int dstStep, FwiSize roiSize);
FwStatus fwiCopy_8u_C4R(const Fw8u* pSrc, int srcStep, Fw8u* pDst, int dstStep, FwiSize roiSize);
// One channel of a 4-channel image (pSrc points at that channel) into a 1-channel image.
FwStatus fwiCopy_8u_C4C1R(const Fw8u* pSrc, int srcStep, Fw8u* pDst, int dstStep, FwiSize roiSize);
// A 1-channel image into one channel of a 4-channel image (pDst points at that channel);
// the other channels are left as they are.
FwStatus fwiCopy_8u_C1C4R(const Fw8u* pSrc, int srcStep, Fw8u* pDst, int dstStep, FwiSize roiSize);
// The three colour channels of a 4-channel image into a 3-channel image.
FwStatus fwiCopy_8u_AC4C3R(const Fw8u* pSrc, int srcStep, Fw8u* pDst, int dstStep, FwiSize roiSize);
// A 3-channel image into the colour channels of a 4-channel image; alpha left as it is.
FwStatus fwiCopy_8u_C3AC4R(const Fw8u* pSrc, int srcStep, Fw8u* pDst, int dstStep, FwiSize roiSize);

// In place: output channel i takes input channel dstOrder[i] (each 0..2).
FwStatus fwiSwapChannels_8u_C3IR(Fw8u* pSrcDst, int srcDstStep, FwiSize roiSize, const int dstOrder[3]);

// Each destination byte becomes 255 where the comparison of the pixel with the value
// holds (for 3 channels: in every channel) and 0 elsewhere.
FwStatus fwiCompareC_8u_C1R(const Fw8u* pSrc, int srcStep, Fw8u value, Fw8u* pDst, int dstStep,
                            FwiSize roiSize, FwCmpOp cmpOp);
FwStatus fwiCompareC_8u_C3R(const Fw8u* pSrc, int srcStep, const Fw8u value[3], Fw8u* pDst, int dstStep,
                            FwiSize roiSize, FwCmpOp cmpOp);

// Bitwise NOT in place.
FwStatus fwiNot_8u_C1IR(Fw8u* pSrcDst, int srcDstStep, FwiSize roiSize);

// Resizes the source region into dstRoiSize pixels at pDst. Destination pixel i (per
// axis) covers the source span [i / factor, (i + 1) / factor): for a factor of at most
// 1 it is the area average of that span (pixels partly inside count with the covered
// fraction; every channel, alpha included, averaged on its own; rounded to nearest and
// clamped to 0..255); for a factor above 1 it is the source pixel at i / factor
// (replication). The span is clipped to the source region. Only FWI_INTER_SUPER is
// supported.
FwStatus fwiResize_8u_C1R(const Fw8u* pSrc, FwiSize srcSize, int srcStep, FwiRect srcRoi, Fw8u* pDst,
                          int dstStep, FwiSize dstRoiSize, double xFactor, double yFactor, int interpolation);
FwStatus fwiResize_8u_C3R(const Fw8u* pSrc, FwiSize srcSize, int srcStep, FwiRect srcRoi, Fw8u* pDst,
                          int dstStep, FwiSize dstRoiSize, double xFactor, double yFactor, int interpolation);
FwStatus fwiResize_8u_C4R(const Fw8u* pSrc, FwiSize srcSize, int srcStep, FwiRect srcRoi, Fw8u* pDst,
                          int dstStep, FwiSize dstRoiSize, double xFactor, double yFactor, int interpolation);
