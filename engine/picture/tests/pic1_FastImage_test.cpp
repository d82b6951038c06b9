/*
 * Exercises FastImage with gtest on images built straight through FastImageTestAccess rather than
 * decoded, so each test sets exact pixel, palette and transparency bytes and reads them back with
 * px or A::pixel. The cases cover formats with no reader, rawSize arithmetic, transparency
 * queries, adding, dropping and expanding channels, grey-and-alpha extraction, createIPP refusals
 * and deep cloning, where copies must share no buffers with their source.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "FastImageTestAccess.h"
#include "foundation/Streams.h"
#include "imageprims/fwImage.h"
#include "picture/FastImage.h"
#include "pic1_BmpFixture.h"

using namespace svtrengine;
using A = FastImageTestAccess;
typedef std::unique_ptr<FastImage> Img;
typedef std::vector<unsigned char> Bytes;

namespace {

// Every one of these format numbers, including negative and out-of-range ones, gives an empty
// image with JPEG quality 8 instead of throwing, even though the bytes begin with 'BM'.
TEST(FastImage, NoReaderFormatsGiveAnEmptyPicture) {
    const Bytes junk = {'B', 'M', 1, 2, 3};
    for (int format : {0, 3, 6, 99, -1}) {
        auto img = pic1test::decode(junk, format);
        EXPECT_EQ(img->width(), 0u) << format;
        EXPECT_EQ(img->height(), 0u);
        EXPECT_EQ(img->imageData(), nullptr);
        EXPECT_EQ(img->indexData(), nullptr);
        EXPECT_EQ(img->rawSize(), 0u);
        EXPECT_EQ(img->jpegQuality(), 8);
        EXPECT_FALSE(img->preserveJPEGMetadata());
        EXPECT_FALSE(img->isTransparent());
    }
}

TEST(FastImage, RawSizeCountsSamplesAtTheSourceDepth) {
    struct Case {
        const char* name;
        FastImage::COLOURTYPE type;
        long w, h;
        int depth;
        uint64_t expected;
    };
    // Rows are rounded up to whole bytes: 100 pixels at 1 bit is 13 bytes a row, times 10 rows is
    // 130; 5 grey pixels at 2 bits is 10 bits, so 2 bytes, times 3 rows is 6; the 8-bit cases are
    // width x height x samples, e.g. CMYK 2x2x4 = 16.
    const Case cases[] = {
        {"100x10 palette at 1 bit", FastImage::CT_PALETTE, 100, 10, 1, 130},
        {"3x2 RGB", FastImage::CT_RGB, 3, 2, 8, 18},
        {"grey and alpha counts two samples", FastImage::CT_GREYA, 3, 2, 8, 12},
        {"RGBA", FastImage::CT_RGBA, 3, 2, 8, 24},
        {"grey at 2 bits", FastImage::CT_GREY, 5, 3, 2, 6},
        {"CMYK", FastImage::CT_CMYK, 2, 2, 8, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The depth is set after construction, so rawSize follows whatever depth is stored rather
        // than the helper's default.
        Img img(c.type == FastImage::CT_PALETTE ? A::makePalette(c.w, c.h, 2) : A::makeDirect(c.type, c.w, c.h));
        A::setBitDepth(*img, c.depth);
        EXPECT_EQ(img->rawSize(), c.expected);
    }
}

TEST(FastImage, TransparencyAndOpaqueAlpha) {
    Img rgba(A::makeDirect(FastImage::CT_RGBA, 2, 2));
    for (long y = 0; y < 2; ++y)
        for (long x = 0; x < 2; ++x)
            A::pixel(*rgba, x, y)[3] = 255;
    EXPECT_TRUE(rgba->isTransparent());  // an alpha channel counts even when all 255
    EXPECT_TRUE(rgba->isOpaqueAlphaChannel());
    // isOpaqueAlphaChannel needs every alpha byte to be 255, so lowering one pixel to 254 clears
    // it.
    A::pixel(*rgba, 1, 1)[3] = 254;
    EXPECT_FALSE(rgba->isOpaqueAlphaChannel());

    Img rgb(A::makeDirect(FastImage::CT_RGB, 2, 2));
    EXPECT_FALSE(rgb->isTransparent());
    EXPECT_FALSE(rgb->isOpaqueAlphaChannel());
    // With no alpha channel, only a transparent colour makes an RGB image count as transparent.
    A::setTransparentColour(*rgb, 1, 2, 3, 0);
    EXPECT_TRUE(rgb->isTransparent());

    Img pal(A::makePalette(2, 2, 4));
    EXPECT_FALSE(pal->isTransparent());
    // A palette image counts as transparent only through its palette-alpha flag.
    A::setPaletteAlpha(*pal, true);
    EXPECT_TRUE(pal->isTransparent());
}

TEST(FastImage, MakeAlphaChannelMarksExactlyTheTransparentColour) {
    Img rgb(A::makeDirect(FastImage::CT_RGB, 3, 1));
    const unsigned char pixels[] = {1, 2, 3, 1, 2, 4, 9, 9, 9};
    std::memcpy(A::pixel(*rgb, 0, 0), pixels, 9);
    A::setTransparentColour(*rgb, 1, 2, 3, 0);
    // Only an exact match on all three samples gets alpha 0: {1,2,4} differs in its last sample
    // and stays 255. The transparent colour is cleared afterwards because the alpha channel now
    // carries it.
    rgb->makeAlphaChannel();
    EXPECT_EQ(rgb->colourType(), FastImage::CT_RGBA);
    EXPECT_FALSE(rgb->hasTransparentColour());
    EXPECT_EQ(px(*rgb, 0, 0, 12), (Bytes{1, 2, 3, 0, 1, 2, 4, 255, 9, 9, 9, 255}));

    Img grey(A::makeDirect(FastImage::CT_GREY, 3, 1));
    const unsigned char samples[] = {7, 8, 7};
    std::memcpy(A::pixel(*grey, 0, 0), samples, 3);
    // For grey the key is the fourth argument, and the resulting CT_GREYA pixels are four bytes
    // wide with the grey value repeated three times before the alpha.
    A::setTransparentColour(*grey, 0, 0, 0, 7);
    grey->makeAlphaChannel();
    EXPECT_EQ(grey->colourType(), FastImage::CT_GREYA);
    EXPECT_EQ(px(*grey, 0, 0, 12), (Bytes{7, 7, 7, 0, 8, 8, 8, 255, 7, 7, 7, 0}));
}

TEST(FastImage, DropAlphaChannelKeepsColour) {
    Img rgba(A::makeDirect(FastImage::CT_RGBA, 2, 1));
    const unsigned char pixels[] = {1, 2, 3, 255, 4, 5, 6, 255};
    std::memcpy(A::pixel(*rgba, 0, 0), pixels, 8);
    // RGBA pixels shrink from four bytes to three, keeping the colour samples in order.
    rgba->dropAlphaChannel();
    EXPECT_EQ(rgba->colourType(), FastImage::CT_RGB);
    EXPECT_EQ(px(*rgba, 0, 0, 6), (Bytes{1, 2, 3, 4, 5, 6}));

    Img ga(A::makeDirect(FastImage::CT_GREYA, 2, 1));
    const unsigned char gpix[] = {9, 9, 9, 255, 200, 200, 200, 255};
    std::memcpy(A::pixel(*ga, 0, 0), gpix, 8);
    ga->dropAlphaChannel();
    EXPECT_EQ(ga->colourType(), FastImage::CT_GREY);
    // Grey-and-alpha pixels, stored four bytes wide, become one byte per pixel holding the first
    // sample.
    EXPECT_EQ(px(*ga, 0, 0, 2), (Bytes{9, 200}));
}

TEST(FastImage, MakeDirectColourUsesThePaletteAndGuardsItsEnd) {
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "palette with alpha" : "opaque palette");
        Img pal(A::makePalette(3, 1, 2, 4));
        const unsigned char e0[] = {10, 20, 30, 40}, e1[] = {50, 60, 70, 80};
        std::memcpy(A::paletteEntry(*pal, 0), e0, 4);
        std::memcpy(A::paletteEntry(*pal, 1), e1, 4);
        A::setPaletteAlpha(*pal, alpha);
        const unsigned char idx[] = {1, 0, 9};  // 9 lies past the palette
        std::memcpy(A::pixel(*pal, 0, 0), idx, 3);
        // Each index is replaced by its entry: with palette alpha all four entry bytes are kept,
        // without it the fourth is dropped, and an index past the palette gives black, opaque in
        // the alpha case.
        pal->makeDirectColour();
        EXPECT_EQ(pal->bitDepth(), 8);
        EXPECT_FALSE(pal->paletteHasAlpha());
        EXPECT_EQ(pal->palette(), nullptr);
        EXPECT_EQ(pal->indexData(), nullptr);
        if (alpha) {
            EXPECT_EQ(pal->colourType(), FastImage::CT_RGBA);
            EXPECT_EQ(px(*pal, 0, 0, 12), (Bytes{50, 60, 70, 80, 10, 20, 30, 40, 0, 0, 0, 255}));
        } else {
            EXPECT_EQ(pal->colourType(), FastImage::CT_RGB);
            EXPECT_EQ(px(*pal, 0, 0, 9), (Bytes{50, 60, 70, 10, 20, 30, 0, 0, 0}));
        }
    }
}

TEST(FastImage, ConvertRGBAtoGATakesGreyAndAlpha) {
    Img ga(A::makeDirect(FastImage::CT_GREYA, 2, 2));
    const unsigned char row0[] = {5, 5, 5, 100, 6, 6, 6, 200}, row1[] = {7, 7, 7, 0, 8, 8, 8, 255};
    std::memcpy(A::pixel(*ga, 0, 0), row0, 8);
    std::memcpy(A::pixel(*ga, 0, 1), row1, 8);
    int step = 0;
    // The result is a new two-bytes-per-pixel buffer of first sample and alpha; rows lie step
    // bytes apart, which is at least 4 here but may include padding, so the second row is read at
    // out + step.
    FastImage::Buffer buffer = ga->convertRGBAtoGA(&step);
    const unsigned char* out = buffer.get();
    ASSERT_NE(out, nullptr);
    EXPECT_GE(step, 4);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{5, 100, 6, 200}));
    EXPECT_EQ(Bytes(out + step, out + step + 4), (Bytes{7, 0, 8, 255}));
}

TEST(FastImage, CreateIPPRefusesWhatItCannotHold) {
    FastImage img;
    int step = 0;
    // Each case must throw L"Out of memory": a palette type, a zero width, a negative height,
    // 100000 x 100000 RGBA (40,000,000,000 bytes) and a width of 2^33.
    struct Case { FastImage::COLOURTYPE type; long w, h; } cases[] = {
        {FastImage::CT_PALETTE, 2, 2}, {FastImage::CT_RGB, 0, 2}, {FastImage::CT_RGB, 2, -1},
        {FastImage::CT_RGBA, 100000, 100000}, {FastImage::CT_GREY, 1L << 33, 1},
    };
    for (const Case& c : cases) {
        try {
            img.createIPP(c.type, c.w, c.h, &step);
            ADD_FAILURE() << "allocated " << c.w << "x" << c.h;
        } catch (const wchar_t* text) {
            EXPECT_STREQ(text, L"Out of memory");
        }
    }
}

TEST(FastImage, CloneIsIndependentAndCarriesWhatItShould) {
    // Direct colour with a transparent colour, ICC profile, tag, metadata.
    Img src(A::makeDirect(FastImage::CT_RGB, 2, 2));
    A::pixel(*src, 1, 1)[2] = 77;
    A::setTransparentColour(*src, 1, 2, 3, 4);
    A::setICCProfile(*src, "profile");
    A::addMetadata(*src, false, 0xE1, "Exif\0\0data");
    A::addMetadata(*src, true, 0xED, "Photoshop");
    src->tag().setJpegQuality(6);
    // The tag's stored quality (6) and the image's own JPEG quality (3) are separate values, and
    // the clone must keep both.
    src->jpegQuality(3);

    for (bool preserve : {false, true}) {
        SCOPED_TRACE(preserve ? "metadata preserved" : "metadata not preserved");
        src->preserveJPEGMetadata(preserve);
        Img c(src->clone());
        EXPECT_EQ(c->width(), 2u);
        EXPECT_EQ(c->colourType(), FastImage::CT_RGB);
        EXPECT_NE(c->imageData(), src->imageData());
        EXPECT_EQ(px(*c, 1, 1, 3), (Bytes{0, 0, 77}));
        EXPECT_TRUE(c->hasTransparentColour());
        EXPECT_EQ(Bytes(c->transparentColour(), c->transparentColour() + 4), (Bytes{1, 2, 3, 4}));
        ASSERT_EQ(c->iccProfileLength(), 7u);
        EXPECT_NE(c->iccProfile(), src->iccProfile());
        EXPECT_EQ(std::memcmp(c->iccProfile(), "profile", 7), 0);
        EXPECT_EQ(c->tag().jpegQuality(), 6);
        EXPECT_EQ(c->jpegQuality(), 3);
        EXPECT_EQ(c->preserveJPEGMetadata(), preserve);
        // The kept segments travel with every copy, so setting the flag on a copy still writes them.
        EXPECT_EQ(c->metadataSegments().size(), 1u);
        ASSERT_EQ(c->app13Segments().size(), 1u);
        EXPECT_EQ(c->app13Segments()[0].m_marker, 0xED);

        // Changing the clone leaves the source as it was, and the other way round.
        A::pixel(*c, 1, 1)[2] = 1;
        c->tag().setNoJPEG(true);
        EXPECT_EQ(A::pixel(*src, 1, 1)[2], 77);
        EXPECT_FALSE(src->tag().isMarkedNoJPEG());
        // Writing a value known to differ from the clone's byte proves that the source and the
        // clone do not share pixel memory.
        const unsigned char cloned = A::pixel(*c, 0, 0)[0];
        A::pixel(*src, 0, 0)[0] = static_cast<unsigned char>(cloned + 5);
        EXPECT_EQ(A::pixel(*c, 0, 0)[0], cloned);
    }

    Img pal(A::makePalette(3, 2, 3, 4));
    A::paletteEntry(*pal, 2)[1] = 99;
    A::pixel(*pal, 2, 1)[0] = 2;
    A::setPaletteAlpha(*pal, true);
    // The palette clone must carry its own copy of the entries, the index bytes, the depth and the
    // palette-alpha flag; the writes below check that the copy is separate.
    Img pc(pal->clone());
    EXPECT_EQ(pc->colourType(), FastImage::CT_PALETTE);
    EXPECT_EQ(pc->bitDepth(), 4);
    EXPECT_EQ(pc->paletteSize(), 3);
    EXPECT_TRUE(pc->paletteHasAlpha());
    EXPECT_EQ(A::pixel(*pc, 2, 1)[0], 2);
    EXPECT_EQ(A::paletteEntry(*pc, 2)[1], 99);
    A::pixel(*pc, 2, 1)[0] = 0;
    A::paletteEntry(*pc, 2)[1] = 0;
    EXPECT_EQ(A::pixel(*pal, 2, 1)[0], 2);
    EXPECT_EQ(A::paletteEntry(*pal, 2)[1], 99);
}

} // namespace
