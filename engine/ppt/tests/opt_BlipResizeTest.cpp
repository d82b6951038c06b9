// Cropping a blip's picture to what its shapes show and scaling it to the largest size they
// display it at, on real pixels (apply mode, where the picture layer refuses a crop that
// reaches outside the picture). One anchor unit is one display pixel here.
#include "opt_Support.h"

#include "drawing/Blip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

using namespace svtrengine;
using namespace opttest;

namespace {

struct ShapeSpec {
    std::array<double, 4> crop; // left, top, right, bottom; all zero: no crop properties
    int32_t width, height;      // anchor
    bool aspect = false;        // a picture fill that keeps the aspect
    bool fillOnly = false;      // shows the blip as its fill, without a picture property
};

struct ResizeCase {
    const char* name;
    int width, height;
    std::vector<ShapeSpec> shapes;
    bool cropping, resizing, noResample;
    bool result;
    int newWidth, newHeight;
    std::vector<std::array<double, 4>> fractions;
};

const int32_t big = 100000;

std::vector<std::pair<uint16_t, uint32_t>> entriesOf(const ShapeSpec& s)
{
    const std::array<double, 4>& c = s.crop;
    std::vector<std::pair<uint16_t, uint32_t>> e;
    if (c != std::array<double, 4>{0, 0, 0, 0})
        e = croppedPicture(c[0], c[1], c[2], c[3]);
    else
        e = {{0x4104, 1}};
    if (s.fillOnly) {
        e.erase(std::remove_if(e.begin(), e.end(), [](const std::pair<uint16_t, uint32_t>& p) { return p.first == 0x4104; }),
                e.end());
        e.push_back({384, 3});
        e.push_back({0x4186, 1});
    }
    if (s.aspect) {
        e.push_back({384, 3});
        e.push_back({405, 8});
    }
    return e;
}

class BlipResize : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(BlipResize, CropsToTheUnionAndScalesToTheLargestNeed)
{
    const ResizeCase& c = GetParam();
    std::vector<std::unique_ptr<Shape>> shapes;
    Blip blip;
    for (const ShapeSpec& s : c.shapes) {
        shapes.emplace_back(new Shape(entriesOf(s), s.width, s.height));
        blip.properties(shapes.back()->get());
    }
    TestSettings settings;
    settings.cropping = c.cropping;
    settings.resizing = c.resizing;
    RasterImage image = picture(c.width, c.height);
    RasterImageWrapper wrapper(image, RasterImageWrapper::mode_Apply);

    EXPECT_EQ(blip.resize(wrapper, 1000, 1000, MSOPOINT{1000, 1000}, &settings, c.noResample), c.result);
    EXPECT_EQ(image.width(), c.newWidth);
    EXPECT_EQ(image.height(), c.newHeight);
    EXPECT_EQ(wrapper.width(), c.newWidth);
    EXPECT_EQ(wrapper.height(), c.newHeight);
    ASSERT_EQ(blip.crops().size(), c.fractions.size());
    for (size_t i = 0; i < c.fractions.size(); ++i) {
        const CropData& d = blip.crops()[i];
        EXPECT_NEAR(d.left(), c.fractions[i][0], 1e-4) << "shape " << i;
        EXPECT_NEAR(d.top(), c.fractions[i][1], 1e-4) << "shape " << i;
        EXPECT_NEAR(d.right(), c.fractions[i][2], 1e-4) << "shape " << i;
        EXPECT_NEAR(d.bottom(), c.fractions[i][3], 1e-4) << "shape " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlipResize,
    ::testing::Values(
        ResizeCase{"QuarterCutAtTheLeft", 400, 300, {{{0.25, 0, 0, 0}, big, big}}, true, true, false, true, 300, 300,
                   {{0, 0, 0, 0}}},
        ResizeCase{"TwoHalvesKeepTheWhole", 400, 300, {{{0, 0, 0.5, 0}, big, big}, {{0.5, 0, 0, 0}, big, big}},
                   true, true, false, true, 400, 300, {{0, 0, 0.5, 0}, {0.5, 0, 0, 0}}},
        ResizeCase{"LeftHalfShownAt200", 1000, 500, {{{0, 0, 0.5, 0}, 200, 500}}, true, true, false, true, 200, 500,
                   {{0, 0, 0, 0}}},
        ResizeCase{"AspectKeptForAWideNeed", 1000, 500, {{{0, 0, 0, 0}, 400, 100, true}}, true, true, false, true,
                   400, 200, {{0, 0, 0, 0}}},
        ResizeCase{"AspectKeptForATallNeed", 1000, 500, {{{0, 0, 0, 0}, 100, 400, true}}, true, true, false, true,
                   800, 400, {{0, 0, 0, 0}}},
        ResizeCase{"HiddenShapeNeitherWidensNorSizes", 400, 300,
                   {{{0.5, 0, 0, 0}, 100, 300}, {{1.0, 0, 0, 0.25}, big, big}}, true, true, false, true, 100, 300,
                   {{0, 0, 0, 0}, {1.0, 0, 0, 0.25}}},
        ResizeCase{"NothingVisible", 400, 300, {{{1.0, 0, 0, 0}, big, big}}, true, true, false, false, 400, 300,
                   {{1.0, 0, 0, 0}}},
        ResizeCase{"NothingVisibleWithoutCropping", 400, 300, {{{1.0, 0, 0, 0}, big, big}}, false, true, false, true,
                   2, 2, {{1.0, 0, 0, 0}}},
        ResizeCase{"TransparentIsCroppedNotScaled", 400, 300, {{{0.25, 0, 0, 0}, 10, 10}}, true, true, true, true,
                   300, 300, {{0, 0, 0, 0}}},
        ResizeCase{"WithoutCroppingTheCropSizesTheNeed", 400, 300, {{{0.5, 0, 0, 0}, 100, 150}}, false, true, false,
                   true, 200, 150, {{0.5, 0, 0, 0}}},
        ResizeCase{"NothingAllowed", 400, 300, {{{0.5, 0, 0, 0}, 10, 10}}, false, false, false, true, 400, 300,
                   {{0.5, 0, 0, 0}}},
        // A crop belongs to the picture property: a shape that only fills with the blip
        // shows all of it whatever crop properties it carries.
        ResizeCase{"FillIgnoresCropProperties", 400, 300, {{{0.5, 0, 0, 0}, big, big, false, true}}, true, true,
                   false, true, 400, 300, {{0, 0, 0, 0}}},
        // The cut's edges are rounded: x 200.5 to 401 keeps pixels 201 to 400, where rounding
        // origin and extent apart would reach one pixel past the picture.
        ResizeCase{"CutOnWholePixelsInsideThePicture", 401, 300, {{{0.5, 0, 0, 0}, big, big}}, true, true, false,
                   true, 200, 300, {{-0.0025, 0, 0, 0}}}),
    [](const ::testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

TEST(BlipResize, ZeroReferenceKeepsTheSize)
{
    Shape shape({{0x4104, 1}}, 0, 0);
    Blip blip;
    blip.properties(shape.get());
    TestSettings settings;
    RasterImage image = picture(40, 30);
    RasterImageWrapper wrapper(image, RasterImageWrapper::mode_Simulate);
    EXPECT_TRUE(blip.resize(wrapper, 1000, 1000, MSOPOINT{0, 0}, &settings, false));
    EXPECT_EQ(wrapper.width(), 40);
    EXPECT_EQ(wrapper.height(), 30);
}

TEST(RoundForBlip, HalvesGoAwayFromZero)
{
    const std::vector<std::pair<double, int>> cases = {
        {0.0, 0}, {0.5, 1}, {1.49, 1}, {2.5, 3}, {-0.5, -1}, {-2.5, -3}, {-1.4, -1}, {1e12, INT_MAX}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(roundForBlip(c.first), c.second) << c.first;
}

} // namespace
