// The resizer's loops are arranged for speed (and have vector versions); its results must
// stay exactly those of the plain definition: every output byte is compared with a
// straightforward per-pixel evaluation that forms its sums in the defining order (over x
// for each source row, then over those row sums).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "imageprims/fwImage.h"

namespace {

struct Tap {
    int src;
    double weight;
};

// The taps of destination pixel i along one axis, by the definition.
std::vector<Tap> taps(int i, int srcLen, double factor) {
    std::vector<Tap> t;
    if (factor > 1.0) {
        int s = int(std::floor(i / factor));
        t.push_back({std::min(std::max(s, 0), srcLen - 1), 1.0});
        return t;
    }
    const double a = i / factor;
    const double b = std::min((i + 1) / factor, double(srcLen));
    double sum = 0.0;
    if (a < b) {
        for (int s = int(std::floor(a)); s < std::min(int(std::ceil(b)), srcLen); ++s) {
            double w = std::min(b, double(s + 1)) - std::max(a, double(s));
            if (w > 0.0) {
                t.push_back({s, w});
                sum += w;
            }
        }
    }
    if (sum <= 0.0)
        return {{srcLen - 1, 1.0}};
    for (Tap& tap : t)
        tap.weight /= sum;
    return t;
}

// Source pixels are read through the region's corner; the result has dw * channels bytes a row.
std::vector<uint8_t> reference(const uint8_t* region, int step, int sw, int sh, int channels, int dw, int dh,
                               double fx, double fy) {
    std::vector<uint8_t> out(size_t(dw) * dh * channels);
    for (int j = 0; j < dh; ++j) {
        const std::vector<Tap> ty = taps(j, sh, fy);
        for (int i = 0; i < dw; ++i) {
            const std::vector<Tap> tx = taps(i, sw, fx);
            for (int c = 0; c < channels; ++c) {
                double acc = 0.0;
                for (const Tap& y : ty) {
                    double row = 0.0;
                    for (const Tap& x : tx)
                        row += x.weight * region[ptrdiff_t(y.src) * step + ptrdiff_t(x.src) * channels + c];
                    acc += y.weight * row;
                }
                double v = std::floor(acc + 0.5);
                out[(size_t(j) * dw + i) * channels + c] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
    }
    return out;
}

FwStatus resizeN(int channels, const Fw8u* src, FwiSize ss, int sstep, FwiRect roi, Fw8u* dst, int dstep, FwiSize ds,
                 double fx, double fy) {
    switch (channels) {
    case 1: return fwiResize_8u_C1R(src, ss, sstep, roi, dst, dstep, ds, fx, fy, FWI_INTER_SUPER);
    case 3: return fwiResize_8u_C3R(src, ss, sstep, roi, dst, dstep, ds, fx, fy, FWI_INTER_SUPER);
    default: return fwiResize_8u_C4R(src, ss, sstep, roi, dst, dstep, ds, fx, fy, FWI_INTER_SUPER);
    }
}

// Restores the default choice of loops however a test ends.
struct VectorPaths {
    explicit VectorPaths(bool on) : previous(fwSetVectorPaths(on)) {}
    ~VectorPaths() { fwSetVectorPaths(previous); }
    bool previous;
};

struct Shape {
    const char* name;
    int sw, sh;          // the source picture
    FwiRect roi;         // the region resized
    int dw, dh;
};

TEST(FwResizeExact, EveryByteMatchesThePlainDefinition) {
    // The pictures are packed tightly (no row padding) and the regions reach the last byte of
    // the buffer, so a loop that reads past its region is caught by the address sanitizer.
    const Shape shapes[] = {
        {"reduction by a non-integer factor", 37, 23, {0, 0, 37, 23}, 11, 7},
        {"reduction by about eight", 203, 97, {0, 0, 203, 97}, 25, 12},
        {"halving", 64, 48, {0, 0, 64, 48}, 32, 24},
        {"a region at the bottom-right corner", 50, 40, {13, 9, 37, 31}, 10, 9},
        {"a region wider than the picture is clipped", 20, 20, {5, 5, 40, 40}, 4, 4},
        {"enlargement", 9, 5, {0, 0, 9, 5}, 31, 17},
        {"wider but shorter", 12, 30, {0, 0, 12, 30}, 29, 7},
        {"to one pixel", 17, 13, {0, 0, 17, 13}, 1, 1},
        {"one source column", 1, 19, {0, 0, 1, 19}, 1, 5},
        {"same size", 21, 6, {0, 0, 21, 6}, 21, 6},
        // Weights of a tenth are inexact: where ten pixels average to exactly n.5 the rounding
        // depends on the order and kind of the additions, which must be the definition's.
        {"tenths along x", 10, 300, {0, 0, 10, 300}, 1, 300},
        {"tenths along y", 300, 10, {0, 0, 300, 10}, 300, 1},
    };
    std::mt19937 random(20261214);
    for (bool vector : {true, false}) {
        VectorPaths paths(vector);
        for (int channels : {1, 3, 4}) {
            for (const Shape& s : shapes) {
                SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(channels) + " channels" +
                             (vector ? "" : ", plain loops"));
                const int step = s.sw * channels;
                std::vector<uint8_t> src(size_t(step) * s.sh);
                for (uint8_t& b : src)
                    b = uint8_t(random());
                const int rx1 = std::min(s.roi.x + s.roi.width, s.sw), ry1 = std::min(s.roi.y + s.roi.height, s.sh);
                const int rw = rx1 - s.roi.x, rh = ry1 - s.roi.y;
                // The factors the picture code passes: target over source, nudged up a little.
                for (double nudge : {0.0, 1e-9, 0.4}) {
                    const double fx = (s.dw + nudge * (s.dw < rw)) / rw;
                    const double fy = (s.dh + nudge * (s.dh < rh)) / rh;
                    std::vector<uint8_t> dst(size_t(s.dw) * s.dh * channels, 0xAA);
                    ASSERT_EQ(resizeN(channels, src.data(), {s.sw, s.sh}, step, s.roi, dst.data(), s.dw * channels,
                                      {s.dw, s.dh}, fx, fy),
                              fwStsNoErr);
                    const uint8_t* region = src.data() + ptrdiff_t(s.roi.y) * step + ptrdiff_t(s.roi.x) * channels;
                    const std::vector<uint8_t> want = reference(region, step, rw, rh, channels, s.dw, s.dh, fx, fy);
                    const auto diff = std::mismatch(dst.begin(), dst.end(), want.begin());
                    EXPECT_TRUE(diff.first == dst.end())
                        << "nudge " << nudge << ": byte " << (diff.first - dst.begin()) << " is "
                        << int(*diff.first) << ", the definition gives " << int(*diff.second);
                }
            }
        }
    }
}

// Values that sit on a rounding boundary: a two-pixel average of an odd sum is exactly .5 and
// rounds up; the extremes stay inside 0..255.
TEST(FwResizeExact, HalvesRoundUpAndExtremesHold) {
    for (bool vector : {true, false}) {
        VectorPaths paths(vector);
        for (int channels : {1, 3, 4}) {
            SCOPED_TRACE(std::to_string(channels) + " channels" + (vector ? "" : ", plain loops"));
            const int sw = 8;
            std::vector<uint8_t> src(size_t(sw) * channels);
            for (int x = 0; x < sw; ++x)
                for (int c = 0; c < channels; ++c)
                    src[size_t(x * channels + c)] = uint8_t(x % 2 == 0 ? (c == 0 ? 0 : 255) : (c == 0 ? 1 : 254));
            std::vector<uint8_t> dst(size_t(sw / 2) * channels);
            ASSERT_EQ(resizeN(channels, src.data(), {sw, 1}, sw * channels, {0, 0, sw, 1}, dst.data(),
                              sw / 2 * channels, {sw / 2, 1}, 0.5, 1.0),
                      fwStsNoErr);
            for (int x = 0; x < sw / 2; ++x)
                for (int c = 0; c < channels; ++c)
                    EXPECT_EQ(dst[size_t(x * channels + c)], c == 0 ? 1 : 255) << x << "," << c;
        }
    }
}

} // namespace
