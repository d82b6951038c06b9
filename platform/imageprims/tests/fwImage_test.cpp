/*
 * Tests the 8-bit image primitives declared in fwImage.h: padded row allocation, channel and
 * region copies, per-pixel compare, not and channel swap, and supersampling resize. Buf owns a
 * buffer whose row stride comes from the allocator. load and unload move packed test vectors in
 * and out of it, skipping each row's padding. resizeN sends a call to the 1-, 3- or 4-channel
 * resize with FWI_INTER_SUPER. Each test fills buffers, calls a primitive and compares the bytes
 * with hand-worked values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imageprims/fwImage.h"

namespace {

// A freed-on-scope-exit buffer of the primitives.
struct Buf {
    Fw8u* p = nullptr;
    // Row stride in bytes, set by the allocator; it may exceed w * channels, so every pixel
    // address goes through it.
    int step = 0;
    Buf(int w, int h, int channels) {
        switch (channels) {
        case 1: p = fwiMalloc_8u_C1(w, h, &step); break;
        case 3: p = fwiMalloc_8u_C3(w, h, &step); break;
        // Any channel count other than 1 or 3 gets a 4-channel buffer.
        default: p = fwiMalloc_8u_C4(w, h, &step); break;
        }
    }
    ~Buf() { fwiFree(p); }
    // Byte address of pixel (x, y); for example (1, 1) with 3 channels and a step of 32 is p + 35.
    Fw8u* at(int x, int y, int channels) { return p + y * step + x * channels; }
};

// Loads a packed pixel array (rows of w * channels bytes) into a buffer.
void load(Buf& b, const std::vector<int>& px, int w, int h, int channels) {
    // px must hold w * h * channels values, each converted to Fw8u; the padding after each row is
    // left untouched.
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * channels; ++i)
            b.p[y * b.step + i] = Fw8u(px[size_t(y * w * channels + i)]);
}

// Reads only the first w * channels bytes of each row, so results compare directly with packed
// vectors.
std::vector<int> unload(const Buf& b, int w, int h, int channels) {
    std::vector<int> out;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * channels; ++i)
            out.push_back(b.p[y * b.step + i]);
    return out;
}

FwStatus resizeN(int channels, Buf& src, FwiSize ss, Buf& dst, FwiSize ds, double fx, double fy,
                 FwiRect roi = {0, 0, -1, -1}) {
    // A negative width marks the default, which makes the whole source the region.
    if (roi.width < 0)
        roi = FwiRect{0, 0, ss.width, ss.height};
    switch (channels) {
    case 1: return fwiResize_8u_C1R(src.p, ss, src.step, roi, dst.p, dst.step, ds, fx, fy, FWI_INTER_SUPER);
    case 3: return fwiResize_8u_C3R(src.p, ss, src.step, roi, dst.p, dst.step, ds, fx, fy, FWI_INTER_SUPER);
    default: return fwiResize_8u_C4R(src.p, ss, src.step, roi, dst.p, dst.step, ds, fx, fy, FWI_INTER_SUPER);
    }
}

TEST(FwMalloc, RowsAreAlignedAndLargeEnough) {
    for (int channels : {1, 3, 4}) {
        for (int w : {1, 7, 33, 1000}) {
            Buf b(w, 3, channels);
            ASSERT_NE(b.p, nullptr);
            EXPECT_GE(b.step, w * channels);
            // Both the stride and the base must be multiples of 32, so every row starts aligned.
            EXPECT_EQ(b.step % 32, 0);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b.p) % 32, 0u);
        }
    }
    int step = 0;
    Fw8u* p = fwiMalloc_8u_AC4(5, 5, &step);
    ASSERT_NE(p, nullptr);
    // Five 4-byte pixels need at least 20 bytes a row.
    EXPECT_GE(step, 20);
    fwiFree(p);
}

TEST(FwMalloc, RefusesEmptyAndOversizedBuffers) {
    // Zero or negative sides are refused, and so are sizes whose byte count does not fit an int
    // (70000 * 70000 * 4).
    struct Case { int w, h; } cases[] = {{0, 5}, {5, 0}, {-1, 5}, {70000, 70000}, {2147483647, 1}};
    for (const Case& c : cases) {
        // Preset to a nonzero value so the test can see the allocator reset it to 0 on failure.
        int step = 123;
        Fw8u* p = fwiMalloc_8u_C4(c.w, c.h, &step);
        EXPECT_EQ(p, nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(step, 0);
    }
}

TEST(FwCopy, ChannelCopiesMoveOnlyTheirChannels) {
    const FwiSize roi{2, 2};
    Buf c4(2, 2, 4), c3(2, 2, 3), c1(2, 2, 1);
    load(c4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 2, 2, 4);

    // Starting at c4.p + 3 reads the fourth byte of each pixel, giving 4, 8, 12, 16.
    EXPECT_EQ(fwiCopy_8u_C4C1R(c4.p + 3, c4.step, c1.p, c1.step, roi), fwStsNoErr);
    EXPECT_EQ(unload(c1, 2, 2, 1), (std::vector<int>{4, 8, 12, 16}));

    EXPECT_EQ(fwiCopy_8u_AC4C3R(c4.p, c4.step, c3.p, c3.step, roi), fwStsNoErr);
    EXPECT_EQ(unload(c3, 2, 2, 3), (std::vector<int>{1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15}));

    // Into the colour channels: alpha stays.
    load(c3, {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32}, 2, 2, 3);
    EXPECT_EQ(fwiCopy_8u_C3AC4R(c3.p, c3.step, c4.p, c4.step, roi), fwStsNoErr);
    EXPECT_EQ(unload(c4, 2, 2, 4), (std::vector<int>{21, 22, 23, 4, 24, 25, 26, 8, 27, 28, 29, 12, 30, 31, 32, 16}));

    // One channel in: the others stay.
    load(c1, {90, 91, 92, 93}, 2, 2, 1);
    // Aiming at c4.p + 1 writes each value into the second byte of its pixel; the other three
    // bytes keep their earlier values.
    EXPECT_EQ(fwiCopy_8u_C1C4R(c1.p, c1.step, c4.p + 1, c4.step, roi), fwStsNoErr);
    EXPECT_EQ(unload(c4, 2, 2, 4), (std::vector<int>{21, 90, 23, 4, 24, 91, 26, 8, 27, 92, 29, 12, 30, 93, 32, 16}));
}

TEST(FwCopy, RegionCopyLeavesTheRestOfTheDestination) {
    Buf src(4, 3, 3), dst(4, 3, 3);
    for (int i = 0; i < src.step * 3; ++i)
        src.p[i] = Fw8u(i);
    std::fill(dst.p, dst.p + dst.step * 3, Fw8u(0xAA));
    // The source starts at pixel (1, 1), byte offset step + 3; the 2x2 result fills the first 6
    // bytes of the first two destination rows.
    ASSERT_EQ(fwiCopy_8u_C3R(src.at(1, 1, 3), src.step, dst.p, dst.step, FwiSize{2, 2}), fwStsNoErr);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 12; ++i) {
            // Inside the copied block, byte i of row y comes from source row y + 1 at offset 3 +
            // i; every other byte must still be 0xAA.
            int expected = (y < 2 && i < 6) ? src.p[(y + 1) * src.step + 3 + i] : 0xAA;
            EXPECT_EQ(dst.p[y * dst.step + i], expected) << y << "," << i;
        }
    EXPECT_EQ(fwiCopy_8u_C1R(src.p, src.step, dst.p, dst.step, FwiSize{0, 1}), fwStsSizeErr);
    EXPECT_EQ(fwiCopy_8u_C4R(nullptr, src.step, dst.p, dst.step, FwiSize{1, 1}), fwStsNullPtrErr);
}

TEST(FwPixelOps, SwapCompareAndNot) {
    Buf rgb(3, 1, 3), mask(3, 1, 1);
    load(rgb, {1, 2, 3, 1, 2, 4, 9, 2, 3}, 3, 1, 3);
    const Fw8u value[3] = {1, 2, 3};
    // A pixel matches only when all three channels equal value: pixel 1 differs in its third
    // channel (4 vs 3), pixel 2 in its first (9 vs 1). A match writes 255.
    ASSERT_EQ(fwiCompareC_8u_C3R(rgb.p, rgb.step, value, mask.p, mask.step, FwiSize{3, 1}, fwCmpEq), fwStsNoErr);
    EXPECT_EQ(unload(mask, 3, 1, 1), (std::vector<int>{255, 0, 0}));
    ASSERT_EQ(fwiNot_8u_C1IR(mask.p, mask.step, FwiSize{3, 1}), fwStsNoErr);
    EXPECT_EQ(unload(mask, 3, 1, 1), (std::vector<int>{0, 255, 255}));

    Buf grey(3, 1, 1);
    load(grey, {7, 8, 7}, 3, 1, 1);
    ASSERT_EQ(fwiCompareC_8u_C1R(grey.p, grey.step, 7, mask.p, mask.step, FwiSize{3, 1}, fwCmpEq), fwStsNoErr);
    EXPECT_EQ(unload(mask, 3, 1, 1), (std::vector<int>{255, 0, 255}));
    // fwCmpLess against 8: 7 and 7 pass, 8 does not.
    ASSERT_EQ(fwiCompareC_8u_C1R(grey.p, grey.step, 8, mask.p, mask.step, FwiSize{3, 1}, fwCmpLess), fwStsNoErr);
    EXPECT_EQ(unload(mask, 3, 1, 1), (std::vector<int>{255, 0, 255}));

    const int order[3] = {2, 1, 0};
    // Channel k of the result takes channel order[k], so {2, 1, 0} reverses each pixel: (9, 2, 3)
    // becomes (3, 2, 9).
    ASSERT_EQ(fwiSwapChannels_8u_C3IR(rgb.p, rgb.step, FwiSize{3, 1}, order), fwStsNoErr);
    EXPECT_EQ(unload(rgb, 3, 1, 3), (std::vector<int>{3, 2, 1, 4, 2, 1, 3, 2, 9}));
}

struct ResizeCase {
    const char* name;
    int channels;
    int sw, sh;
    std::vector<int> src;
    int dw, dh;
    double fx, fy;
    std::vector<int> expected;
};

// In the 4-channel case alpha averages to (0 + 3 * 255) / 4 = 191.25, so 191; in the mixed-axis
// case the second cell is (50 + 51) / 2 = 50.5, which rounds up to 51.
TEST(FwResize, GoldenValues) {
    const ResizeCase cases[] = {
        {"2x2 to 1x1 is the channel average", 3, 2, 2,
         {10, 20, 30, 41, 50, 60, 100, 0, 255, 0, 1, 2}, 1, 1, 0.5, 0.5,
         // (10+41+100+0)/4 = 37.75, (20+50+0+1)/4 = 17.75, (30+60+255+2)/4 = 86.75
         {38, 18, 87}},
        {"same size is the identity", 1, 3, 2, {0, 1, 254, 255, 128, 7}, 3, 2, 1.0, 1.0, {0, 1, 254, 255, 128, 7}},
        {"alpha is averaged like colour and colour is not weighted by alpha", 4, 2, 2,
         {200, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}, 1, 1, 0.5, 0.5, {50, 0, 0, 191}},
        {"uniform areas keep their value", 1, 4, 4, std::vector<int>(16, 255), 2, 2, 0.5, 0.5, {255, 255, 255, 255}},
        {"enlargement replicates pixels", 1, 2, 1, {10, 200}, 4, 2, 2.0, 2.0, {10, 10, 200, 200, 10, 10, 200, 200}},
        {"one axis enlarged, the other reduced", 1, 4, 1, {0, 100, 50, 51}, 2, 2, 0.5, 2.0, {50, 51, 50, 51}},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Buf src(c.sw, c.sh, c.channels), dst(c.dw, c.dh, c.channels);
        load(src, c.src, c.sw, c.sh, c.channels);
        // No region is passed, so the whole source is resized.
        ASSERT_EQ(resizeN(c.channels, src, {c.sw, c.sh}, dst, {c.dw, c.dh}, c.fx, c.fy), fwStsNoErr);
        EXPECT_EQ(unload(dst, c.dw, c.dh, c.channels), c.expected);
    }
}

// 5 -> 3 at factor 0.6: each output cell spans 5/3 source pixels. The covered fractions,
// worked out by hand: cell 0 = (3 p0 + 2 p1) / 5, cell 1 = (p1 + 3 p2 + p3) / 5,
// cell 2 = (2 p3 + 3 p4) / 5. Applied along both axes for a 2-D picture.
TEST(FwResize, NonIntegerFactorMatchesTheCoveredAreas) {
    // Row k holds the fifths that source pixels 0 to 4 give to output cell k; a row weight times a
    // column weight is in 25ths.
    const int W[3][5] = {{3, 2, 0, 0, 0}, {0, 1, 3, 1, 0}, {0, 0, 0, 2, 3}};
    std::vector<int> src(25);
    for (int i = 0; i < 25; ++i)
        src[size_t(i)] = (i * 37 + 11) % 256;
    Buf s(5, 5, 1), d(3, 3, 1);
    load(s, src, 5, 5, 1);
    ASSERT_EQ(resizeN(1, s, {5, 5}, d, {3, 3}, 0.6, 0.6), fwStsNoErr);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            int num = 0;  // the weighted sum in 25ths
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 5; ++x)
                    num += W[i][x] * W[j][y] * src[size_t(y * 5 + x)];
            // Rounds num / 25 to nearest as floor((2 num + 25) / 50); for example num = 38 gives
            // 101 / 50 = 2, and 38 / 25 = 1.52 rounds to 2.
            const int expected = (2 * num + 25) / 50;  // nearest; 25 is odd, so never a tie
            EXPECT_EQ(d.p[j * d.step + i], expected) << i << "," << j;
        }
}

TEST(FwResize, WritesOnlyTheDestinationRegionAndReadsOnlyTheSourceRegion) {
    Buf s(4, 4, 3), d(2, 2, 3);
    for (int i = 0; i < s.step * 4; ++i)
        s.p[i] = 0;
    for (int y = 1; y < 3; ++y)
        for (int i = 3; i < 9; ++i)
            s.p[y * s.step + i] = 90;  // the 2x2 region at (1, 1)
    std::fill(d.p, d.p + d.step * 2, Fw8u(0xAA));
    // Only the 2x2 region is 90 and the rest of the source is 0, so a read outside the region
    // would pull the average below 90.
    ASSERT_EQ(resizeN(3, s, {4, 4}, d, {1, 1}, 0.5, 0.5, FwiRect{1, 1, 2, 2}), fwStsNoErr);
    EXPECT_EQ(d.p[0], 90);
    EXPECT_EQ(d.p[2], 90);
    // Byte 3 is the second pixel of the first row, outside the 1x1 destination size.
    EXPECT_EQ(d.p[3], 0xAA);
    EXPECT_EQ(d.p[d.step], 0xAA);
}

TEST(FwResize, RefusesBadArgumentsWithoutWriting) {
    Buf s(2, 2, 1), d(1, 1, 1);
    load(s, {1, 2, 3, 4}, 2, 2, 1);
    d.p[0] = 0xAA;
    const FwiRect roi{0, 0, 2, 2};
    // A destination of zero width gives a size error before any other check is reached.
    EXPECT_EQ(fwiResize_8u_C1R(s.p, {2, 2}, s.step, roi, d.p, d.step, {0, 1}, 0.5, 0.5, FWI_INTER_SUPER), fwStsSizeErr);
    EXPECT_EQ(fwiResize_8u_C1R(s.p, {2, 2}, s.step, roi, d.p, d.step, {1, 1}, 0.0, 0.5, FWI_INTER_SUPER),
              fwStsResizeFactorErr);
    // Any mode other than FWI_INTER_SUPER is refused.
    EXPECT_EQ(fwiResize_8u_C1R(s.p, {2, 2}, s.step, roi, d.p, d.step, {1, 1}, 0.5, 0.5, 1), fwStsInterpolationErr);
    EXPECT_EQ(fwiResize_8u_C1R(nullptr, {2, 2}, s.step, roi, d.p, d.step, {1, 1}, 0.5, 0.5, FWI_INTER_SUPER),
              fwStsNullPtrErr);
    // After all four refusals the destination byte still holds its marker.
    EXPECT_EQ(d.p[0], 0xAA);
}

} // namespace
