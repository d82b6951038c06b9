// Planning of the crop to what the uses show and of the downsampling to what they need.
#include <climits>
#include <cmath>
#include <limits>

#include "OptimizeTestUtil.h"

namespace opttest {
namespace {

struct Use {
    Rect crop;
    Rect target;  // inches
};

struct PlanCase {
    const char* name;
    int width, height;
    std::vector<Use> uses;
    bool keepAspect;
    int dpi;
    bool cropping;
    bool resizing;
    bool noResizeTag;
    int expectW, expectH;
    std::vector<Rect> expectCrops;  // after the step
    bool expectChanged;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class PlanTest : public ::testing::TestWithParam<PlanCase> {};

// Runs in simulation mode: the wrapper records the sizes the step asks for.
TEST_P(PlanTest, SizesAndCrops) {
    const PlanCase& c = GetParam();
    RasterImage image = gradient(c.width, c.height);
    if (c.noResizeTag)
        image.tag().setNoResize(true);
    TempFile part(true);
    OptimizableImage picture(optfmt_PNG, &part, c.keepAspect, false);
    for (const Use& u : c.uses)
        picture.CropTarget(u.crop, u.target);
    TestSettings s;
    s.dpi = c.dpi;
    s.cropping = c.cropping;
    s.resizing = c.resizing;

    RasterImageWrapper wrapper(image, RasterImageWrapper::mode_Simulate);
    OptimizableImageTestAccess::resize(picture, wrapper, &s, OptimizableImageTestAccess::crops(picture),
                                       OptimizableImageTestAccess::targets(picture));

    EXPECT_EQ(c.expectW, wrapper.width());
    EXPECT_EQ(c.expectH, wrapper.height());
    ASSERT_EQ(c.expectCrops.size(), c.uses.size());
    for (size_t i = 0; i < c.uses.size(); ++i) {
        SCOPED_TRACE(i);
        const Rect got = OptimizableImageTestAccess::crops(picture)[i].crop;
        EXPECT_NEAR(c.expectCrops[i].x1(), got.x1(), 1e-12);
        EXPECT_NEAR(c.expectCrops[i].y1(), got.y1(), 1e-12);
        EXPECT_NEAR(c.expectCrops[i].x2(), got.x2(), 1e-12);
        EXPECT_NEAR(c.expectCrops[i].y2(), got.y2(), 1e-12);
        EXPECT_EQ(c.expectChanged, OptimizableImageTestAccess::crops(picture)[i].changed);
    }
    EXPECT_EQ(image.width(), c.width) << "simulation must leave the picture alone";
}

const Rect kNone(0, 0, 0, 0);

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanTest,
    ::testing::Values(
        // 1000 x 800, crop (0.1, 0.2, 0.3, 0), 2 x 1.5 inches at 96 dpi: crop to 600 x 640 at
        // (100, 160), the crop becomes none, resample to 192 x 144.
        PlanCase{"worked_example", 1000, 800, {{Rect(0.1, 0.2, 0.3, 0), Rect(0, 0, 2, 1.5)}}, false, 96, true, true,
                 false, 192, 144, {kNone}, true},
        // Left half at 3 x 2 and right half at 1 x 1 inch, 100 dpi: the union is the whole
        // picture; needW = max(300 / 0.5, 100 / 0.5), needH = max(200, 100).
        PlanCase{"two_halves",
                 1000, 800, {{Rect(0, 0, 0.5, 0), Rect(0, 0, 3, 2)}, {Rect(0.5, 0, 0, 0), Rect(0, 0, 1, 1)}}, false, 100,
                 true, true, false, 600, 200, {Rect(0, 0, 0.5, 0), Rect(0.5, 0, 0, 0)}, false},
        PlanCase{"two_halves_keep_aspect",
                 1000, 800, {{Rect(0, 0, 0.5, 0), Rect(0, 0, 3, 2)}, {Rect(0.5, 0, 0, 0), Rect(0, 0, 1, 1)}}, true, 100,
                 true, true, false, 250, 200, {Rect(0, 0, 0.5, 0), Rect(0.5, 0, 0, 0)}, false},
        // Shown wider than its pixels: that side keeps its size, never enlarged.
        PlanCase{"never_enlarged", 1000, 800, {{kNone, Rect(0, 0, 20, 1)}}, false, 96, true, true, false, 1000, 96,
                 {kNone}, false},
        PlanCase{"at_least_two_pixels", 1000, 800, {{kNone, Rect(0, 0, 0.01, 0.01)}}, false, 96, true, true, false, 2,
                 2, {kNone}, false},
        // Cropping off: the crop stays and the need counts only the visible part.
        PlanCase{"cropping_off", 1000, 800, {{Rect(0.1, 0.2, 0.3, 0), Rect(0, 0, 2, 1.5)}}, false, 96, false, true,
                 false, 320, 180, {Rect(0.1, 0.2, 0.3, 0)}, false},
        PlanCase{"resizing_off", 1000, 800, {{Rect(0.1, 0.2, 0.3, 0), Rect(0, 0, 2, 1.5)}}, false, 96, true, false,
                 false, 600, 640, {kNone}, true},
        PlanCase{"no_resize_tag", 1000, 800, {{Rect(0.1, 0.2, 0.3, 0), Rect(0, 0, 2, 1.5)}}, false, 96, true, true,
                 true, 600, 640, {kNone}, true},
        // Union 10.2 to 90.6: width 80.4 rounds to 80; the right edge's residue is dropped.
        PlanCase{"rounded_width", 100, 100, {{Rect(0.102, 0, 0.094, 0), Rect(0, 0, 1, 1)}}, false, 96, true, false,
                 false, 80, 100, {kNone}, true},
        // An outward right crop (a margin in the frame) stays outward: the picture now
        // spans 800 of the 900 pixels the frame shows, as before.
        PlanCase{"outward_right_kept", 1000, 800, {{Rect(0.2, 0, -0.1, 0), Rect(0, 0, 2, 2)}}, false, 96, true, false,
                 false, 800, 800, {Rect(0, 0, -0.125, 0)}, true},
        PlanCase{"outward_left_kept", 1000, 800, {{Rect(-0.1, 0.25, 0, 0), Rect(0, 0, 2, 2)}}, false, 96, true, false,
                 false, 1000, 600, {Rect(-0.1, 0, 0, 0)}, true},
        // Two uses, one of them outward at the bottom: every use is re-expressed.
        PlanCase{"outward_bottom_with_second_use",
                 1000, 800, {{Rect(0.5, 0.5, 0, -0.25), Rect(0, 0, 1, 1)}, {Rect(0.5, 0.5, 0, 0), Rect(0, 0, 1, 1)}},
                 false, 96, true, false, false, 500, 400, {Rect(0, 0, 0, -0.5), kNone}, true}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

// The same planning in apply mode cuts where it says: the first pixel of the result comes
// from the picture at the crop's corner (red follows x, green follows y).
TEST(PlanApplyTest, CropsAtTheUnionsCorner) {
    struct Case {
        int w, h;
        Rect crop, target;
        bool resizing;
        int outW, outH;
        int firstRed, firstGreen, lastRed, lastGreen;
    };
    const Case cases[] = {
        // worked example: the cut starts at (100, 160); last pixel near (698, 798)
        {1000, 800, Rect(0.1, 0.2, 0.3, 0), Rect(0, 0, 2, 1.5), true, 192, 144, 26, 52, 178, 254},
        // the cut starts at x 10 (red 10 * 255 / 99), width 80
        {100, 100, Rect(0.102, 0, 0.094, 0), Rect(0, 0, 1, 1), false, 80, 100, 25, 0, 229, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        RasterImage image = gradient(c.w, c.h);
        TempFile part(true);
        OptimizableImage picture(optfmt_PNG, &part, false, false);
        picture.CropTarget(c.crop, c.target);
        TestSettings s;
        s.resizing = c.resizing;
        {
            RasterImageWrapper wrapper(image, RasterImageWrapper::mode_Apply);
            OptimizableImageTestAccess::resize(picture, wrapper, &s, OptimizableImageTestAccess::crops(picture),
                                               OptimizableImageTestAccess::targets(picture));
        }
        ASSERT_EQ(c.outW, image.width());
        ASSERT_EQ(c.outH, image.height());
        TempFile out(true);
        image.write(out, RasterImage::imgfmt_PNG);
        const std::vector<int> first = pixelAt(toUTF8Path(out.name()), 0, 0);
        const std::vector<int> last = pixelAt(toUTF8Path(out.name()), c.outW - 1, c.outH - 1);
        EXPECT_NEAR(c.firstRed, first[0], 1);
        EXPECT_NEAR(c.firstGreen, first[1], 1);
        EXPECT_NEAR(c.lastRed, last[0], 1);
        EXPECT_NEAR(c.lastGreen, last[1], 1);
    }
}

TEST(PlanApplyTest, UnionWithoutAreaIsRefusedInApplyMode) {
    RasterImage image = gradient(100, 100);
    TempFile part(true);
    OptimizableImage picture(optfmt_PNG, &part, false, false);
    picture.CropTarget(Rect(0.6, 0, 0.6, 0), Rect(0, 0, 1, 1));
    TestSettings s;
    RasterImageWrapper wrapper(image, RasterImageWrapper::mode_Apply);
    EXPECT_THROW(OptimizableImageTestAccess::resize(picture, wrapper, &s, OptimizableImageTestAccess::crops(picture),
                                                    OptimizableImageTestAccess::targets(picture)),
                 RasterImageException);
    EXPECT_EQ(100, image.width());
}

TEST(RoundTest, HalfAwayFromZero) {
    const struct {
        double in;
        int out;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {-2.49, -2}, {0.0, 0}, {-0.4, 0}, {80.4, 80},
                 {std::numeric_limits<double>::quiet_NaN(), 0}, {1e300, INT_MAX}, {-1e300, INT_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(c.out, roundForOptimizableImage(c.in)) << c.in;
}

// A 1000 x 1000 JPEG tagged as optimized, one use whose need is a share of its pixels.
TEST(ShouldReoptimizeTest, OnlyWhenFewerPixelsOrLowerQualityOrNoLevel) {
    const struct {
        double heightShare;  // of the 1000 rows the use needs
        int settingsLevel;
        int taggedLevel;
        bool expected;
    } cases[] = {
        {0.96, 8, 8, false}, {0.96, 9, 8, false}, {0.96, 6, 8, true}, {0.96, 8, 0, true}, {0.94, 8, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heightShare * 100 + c.settingsLevel * 1000 + c.taggedLevel * 10000);
        RasterImage image = gradient(1000, 1000);
        image.tag().setAlreadyOptimized(true);
        image.tag().setJpegQuality(c.taggedLevel);
        TempFile part(true);
        OptimizableImage picture(optfmt_JPG, &part, false, false);
        picture.CropTarget(kNone, Rect(0, 0, 1000.0 / 96, c.heightShare * 1000 / 96));
        TestSettings s;
        s.quality = c.settingsLevel;
        EXPECT_EQ(c.expected, OptimizableImageTestAccess::shouldReoptimize(picture, image, &s));
        EXPECT_EQ(1000, image.height());
    }
}

} // namespace
} // namespace opttest
