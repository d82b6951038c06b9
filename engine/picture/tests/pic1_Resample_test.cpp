/*
 * Checks FastImage's scale-factor search, cropping and resampling on small pictures built through
 * FastImageTestAccess, which reaches pixels, palette entries and private state directly. Each test
 * fills bytes in place, runs one operation, then compares size, layout and individual bytes.
 * Resample results are box averages rounded to the nearest integer. Layouts that cannot be
 * averaged directly (a bit depth under 8, a palette, a transparent colour) are expected to come
 * back as 8-bit direct colour.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "FastImageTestAccess.h"
#include "picture/FastImage.h"
#include "picture/ImageExceptions.h"

using namespace svtrengine;
using A = FastImageTestAccess;
// The factories return pictures that the test owns, so each one is held in a unique_ptr and freed
// at scope end.
typedef std::unique_ptr<FastImage> Img;
typedef std::vector<unsigned char> Bytes;

namespace {

TEST(ScaleFactor, FindsTheSmallestFactorThatGivesTheTarget) {
    EXPECT_EQ(FastImage::calculateScaleFactor(50, 100), 0.5);
    EXPECT_EQ(FastImage::calculateScaleFactor(7, 7), 1.0);
    EXPECT_EQ(FastImage::calculateScaleFactor(2, 1), 2.0);
    // 11/15 itself maps 11 back to just above 15, so the second step is taken.
    const double f = FastImage::calculateScaleFactor(11, 15);
    // 11/15 is 0.7333…; adding a ten-millionth of 1/15 makes 15 * f equal 11.0000001, so
    // truncation gives 11 while 11 / f stays just under 15, at about 14.9999999.
    EXPECT_EQ(f, 11.0 / 15 + (1.0 / 15) / 10000000.0);
    EXPECT_EQ(int(15 * f), 11);
    EXPECT_LE(11 / f, 15.0);
}

TEST(ScaleFactor, FailsWithAFatalImageException) {
    // A zero source and a negative source are both expected to throw with the same description.
    for (long source : {0L, -3L}) {
        try {
            FastImage::calculateScaleFactor(5, source);
            ADD_FAILURE() << "no exception for source " << source;
        } catch (const FatalImageException& e) {
            EXPECT_EQ(e.description(), L"Fatal image exception [Scale factor calculation failed]");
        }
    }
}

TEST(Crop, PaletteCropCopiesTheRectangle) {
    // 10x10, 100 entries, 8 bits: one byte a pixel, so every value 10y+x is a valid index.
    Img pal(A::makePalette(10, 10, 100, 8));
    for (long y = 0; y < 10; ++y)
        for (long x = 0; x < 10; ++x)
            A::pixel(*pal, x, y)[0] = static_cast<unsigned char>(10 * y + x);
    // Arguments are x, y, width, height. The first result row is source row 3 from column 2
    // (32..35), and the last is source row 7 (72..75). The stride shrinks to the new width of 4.
    pal->crop(2, 3, 4, 5);
    EXPECT_EQ(pal->width(), 4u);
    EXPECT_EQ(pal->height(), 5u);
    EXPECT_EQ(pal->stride(), 4);
    EXPECT_EQ(pal->paletteSize(), 100);
    EXPECT_EQ(pal->bitDepth(), 8);
    EXPECT_EQ(px(*pal, 0, 0, 4), (Bytes{32, 33, 34, 35}));
    EXPECT_EQ(px(*pal, 0, 4, 4), (Bytes{72, 73, 74, 75}));
}

TEST(Crop, DirectCropOfEveryLayoutLeavesTheCloneSourceUnchanged) {
    for (auto type : {FastImage::CT_GREY, FastImage::CT_RGB, FastImage::CT_RGBA, FastImage::CT_CMYK}) {
        SCOPED_TRACE(int(type));
        // Bytes a pixel: 1 for grey, 3 for RGB, 4 for RGBA and CMYK.
        const int bpp = type == FastImage::CT_GREY ? 1 : type == FastImage::CT_RGB ? 3 : 4;
        Img img(A::makeDirect(type, 5, 4));
        for (long y = 0; y < 4; ++y)
            for (long x = 0; x < 5; ++x)
                for (int c = 0; c < bpp; ++c)
                    A::pixel(*img, x, y)[c] = static_cast<unsigned char>(40 * y + 5 * x + c);
        // Cropping runs on a clone, so the checks on img at the end show the source keeps its size
        // and pixels.
        Img copy(img->clone());
        copy->crop(1, 2, 3, 2);
        EXPECT_EQ(copy->width(), 3u);
        EXPECT_EQ(copy->height(), 2u);
        EXPECT_EQ(copy->colourType(), type);
        for (long y = 0; y < 2; ++y)
            for (long x = 0; x < 3; ++x)
                EXPECT_EQ(A::pixel(*copy, x, y)[bpp - 1], 40 * (y + 2) + 5 * (x + 1) + bpp - 1);
        EXPECT_EQ(img->width(), 5u);
        EXPECT_EQ(img->height(), 4u);
        // The source corner (4,3), channel 0, still holds 40*3 + 5*4 = 140.
        EXPECT_EQ(A::pixel(*img, 4, 3)[0], 40 * 3 + 20);
    }
}

TEST(Resample, TwoByTwoToOneIsTheAverage) {
    Img img(A::makeDirect(FastImage::CT_RGB, 2, 2));
    // Row 0 holds pixels (10,20,30) and (41,50,60), and row 1 holds (100,0,255) and (0,1,2).
    const unsigned char r0[] = {10, 20, 30, 41, 50, 60}, r1[] = {100, 0, 255, 0, 1, 2};
    std::memcpy(A::pixel(*img, 0, 0), r0, 6);
    std::memcpy(A::pixel(*img, 0, 1), r1, 6);
    // Red averages (10+41+100+0)/4 = 37.75, and the expected 38 shows rounding to nearest, not
    // truncation.
    img->resample(1, 1);
    EXPECT_EQ(img->width(), 1u);
    EXPECT_EQ(img->height(), 1u);
    EXPECT_EQ(px(*img, 0, 0, 3), (Bytes{38, 18, 87}));  // 37.75, 17.75, 86.75
}

TEST(Resample, SameSizeKeepsThePixels) {
    Img img(A::makeDirect(FastImage::CT_RGBA, 3, 2));
    for (long y = 0; y < 2; ++y)
        for (long x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c)
                A::pixel(*img, x, y)[c] = static_cast<unsigned char>(y * 97 + x * 31 + c * 7);
    Img before(img->clone());
    img->resample(3, 2);
    for (long y = 0; y < 2; ++y)
        EXPECT_EQ(px(*img, 0, y, 12), px(*before, 0, y, 12));
}

TEST(Resample, EnlargingAOnePixelSideReplicates) {
    Img img(A::makeDirect(FastImage::CT_GREY, 1, 3));
    A::pixel(*img, 0, 0)[0] = 10;
    A::pixel(*img, 0, 1)[0] = 20;
    A::pixel(*img, 0, 2)[0] = 90;
    // Only the width grows, from 1 to 2, so each row's single sample has to appear in both
    // columns.
    img->resample(2, 3);
    EXPECT_EQ(px(*img, 0, 0, 2), (Bytes{10, 10}));
    EXPECT_EQ(px(*img, 0, 2, 2), (Bytes{90, 90}));
}

TEST(Resample, LayoutsThatCannotBeAveragedAreConvertedFirst) {
    // Grey at 2 bits: averaged samples need 8.
    Img grey(A::makeDirect(FastImage::CT_GREY, 2, 2));
    A::setBitDepth(*grey, 2);
    A::pixel(*grey, 0, 0)[0] = 255;
    grey->resample(1, 1);
    EXPECT_EQ(grey->bitDepth(), 8);
    EXPECT_EQ(grey->colourType(), FastImage::CT_GREY);
    EXPECT_EQ(A::pixel(*grey, 0, 0)[0], 64);  // 63.75

    // Palette pictures become direct colour, with alpha only when the palette has it.
    for (bool alpha : {false, true}) {
        // A 2x1 picture with two entries and one bit an index; entries are four bytes, the fourth
        // being alpha.
        Img pal(A::makePalette(2, 1, 2, 1));
        const unsigned char e1[] = {200, 100, 50, 0};
        std::memcpy(A::paletteEntry(*pal, 1), e1, 4);
        A::paletteEntry(*pal, 0)[3] = 255;
        A::pixel(*pal, 1, 0)[0] = 1;
        A::setPaletteAlpha(*pal, alpha);
        pal->resample(1, 1);
        EXPECT_EQ(pal->colourType(), alpha ? FastImage::CT_RGBA : FastImage::CT_RGB);
        EXPECT_EQ(pal->bitDepth(), 8);
        EXPECT_EQ(pal->palette(), nullptr);
        if (alpha)
            EXPECT_EQ(px(*pal, 0, 0, 4), (Bytes{100, 50, 25, 128}));  // alpha 127.5
        else
            EXPECT_EQ(px(*pal, 0, 0, 3), (Bytes{100, 50, 25}));
    }

    // A transparent colour becomes alpha 0 there, averaged at the edges; a crop first keeps it.
    Img rgb(A::makeDirect(FastImage::CT_RGB, 4, 2));
    for (long x = 0; x < 4; ++x)
        for (long y = 0; y < 2; ++y)
            std::memset(A::pixel(*rgb, x, y), x < 3 ? 9 : 200, 3);
    A::setTransparentColour(*rgb, 9, 9, 9, 0);
    rgb->crop(1, 0, 3, 2);  // columns 9, 9, 200
    EXPECT_TRUE(rgb->hasTransparentColour());
    // Two of the three columns match the key and get alpha 0, and the third gets 255; once alpha
    // exists the colour key is no longer reported.
    rgb->resample(1, 1);
    EXPECT_EQ(rgb->colourType(), FastImage::CT_RGBA);
    EXPECT_FALSE(rgb->hasTransparentColour());
    EXPECT_EQ(px(*rgb, 0, 0, 4), (Bytes{73, 73, 73, 85}));  // (9+9+200)/3 = 72.67, 255/3 = 85
}

TEST(Resample, AFailedFactorSearchLeavesAConsistentPicture) {
    // An empty picture has no size to scale from.
    FastImage empty;
    // With width zero there is nothing to scale from; resample must throw and still leave the
    // picture reporting width 0.
    EXPECT_THROW(empty.resample(2, 2), FatalImageException);
    EXPECT_EQ(empty.width(), 0u);
}

} // namespace
