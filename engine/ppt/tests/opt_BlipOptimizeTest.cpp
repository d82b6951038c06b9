// Replacing a blip's picture: which pictures are processed, which format the new picture
// takes, that it is taken only when strictly smaller, and that record, blip store entry and
// shape crops change together (or not at all).
#include "opt_Support.h"

#include "drawing/FileBlipStoreEntry.h"
#include "foundation/Digest.h"
#include "foundation/TempFile.h"
#include "drawing/Blip.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace svtrengine;
using namespace opttest;

namespace {

// A blip with the checks of what a replacement leaves behind.
struct Candidate : BlipCandidate {
    using BlipCandidate::BlipCandidate;
    // The record, entry and identifier agree with the new picture.
    void expectCommitted(MSOBLIPTYPE format)
    {
        // An ASSERT in this helper returns from it, so the later checks are skipped when no
        // replacement took place.
        ASSERT_TRUE(blip.optimized());
        EXPECT_EQ(blip.blipType(), format);
        EXPECT_EQ(entry.type(), format);
        // Both the entry's type and the first byte of its data must name the new format.
        EXPECT_EQ(static_cast<unsigned char>(entry.data()[0]), format); // btWin32
        // 8 bytes of record header, 16 of identifier and one tag byte.
        EXPECT_EQ(blip.headerSize(), 25u);
        EXPECT_EQ(blip.size(), 25u + blip.dataSize());
        // A replacement must be strictly smaller than the record as read.
        EXPECT_LT(blip.size(), bytes.size());
        EXPECT_EQ(entry.blipSize(), blip.size());
        // The committed picture is read from its file: its length must equal dataSize and its MD4
        // digest must be the identifier on both blip and entry.
        std::ifstream file(toUTF8Path(blip.optimizedFile()->name()), std::ios::binary);
        const Bytes data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(data.size(), blip.dataSize());
        MD4Digest digest;
        digest.update(data.data(), data.size());
        UID uid;
        digest.finish(uid.bytes);
        EXPECT_TRUE(blip.rgbUid() == uid);
        EXPECT_TRUE(entry.rgbUid() == uid);
    }
    // Checks that nothing changed: the record keeps its size, and the entry its size, type byte
    // and identifier.
    void expectAsRead()
    {
        EXPECT_FALSE(blip.optimized());
        EXPECT_EQ(blip.size(), bytes.size());
        EXPECT_EQ(entry.blipSize(), bytes.size());
        // The entry's type byte is the record type minus 0xF018: a 0xF01E record gives 6, a 0xF01D
        // record 5.
        EXPECT_EQ(static_cast<unsigned char>(entry.data()[0]), (bytes[2] | bytes[3] << 8) - 0xF018); // btWin32
        UID uid;
        // An untouched entry must still report an identifier of all 0x11 bytes, so a replacement
        // undone only halfway shows here.
        std::fill(std::begin(uid.bytes), std::end(uid.bytes), 0x11);
        EXPECT_TRUE(entry.rgbUid() == uid);
    }
};

// Shown width and height far above any test picture's pixel size; pictures shown at it keep their
// own dimensions in the tests below.
const int32_t big = 100000;

// The crop currently set in the shape's properties.
MSORECT cropOf(Shape& shape)
{
    MSORECT crop;
    shape.get()->crop(crop);
    return crop;
}

TEST(BlipOptimize, SmallAndThinPicturesAreLeftAlone)
{
    const struct {
        int w, h;
        bool processed;
    } cases[] = {{32, 32, false}, {1, 500, false}, {500, 1, false}, {33, 10, true}};
    for (const auto& c : cases) {
        Shape shape({{0x4104, 1}}, big, big);
        Candidate candidate(bitmapBlip(0xF01E, paddedPng(picture(c.w, c.h), 4000)), {&shape});
        TestSettings settings;
        // JPEG is off, so a processed picture would become a PNG.
        settings.jpeg = false;
        candidate.optimize(settings);
        EXPECT_EQ(candidate.blip.optimized(), c.processed) << c.w << " x " << c.h;
    }
}

TEST(BlipOptimize, EmptyRecordOrBlipWithoutShapesIsLeftAlone)
{
    Shape shape({{0x4104, 1}}, big, big);
    // A PNG record with no body, and a picture no shape uses; neither is processed.
    Candidate empty(ppttest::atom(0xF01E, {}, 0x6E0), {&shape});
    Candidate unused(bitmapBlip(0xF01E, paddedPng(picture(100, 80), 4000)), {});
    TestSettings settings;
    empty.optimize(settings);
    unused.optimize(settings);
    EXPECT_FALSE(empty.blip.optimized());
    // The unused blip is checked in full, entry included, not only its optimized flag.
    unused.expectAsRead();
}

struct FormatCase {
    const char* name;
    double threshold;
    bool jpeg, pngOnly, transparentShape;
    MSOBLIPTYPE format;
};

class BlipFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(BlipFormat, FollowsSettingsAndTransparency)
{
    const FormatCase& c = GetParam();
    std::vector<std::pair<uint16_t, uint32_t>> entries{{0x4104, 1}};
    // Property 263 set to 0xFFFFFF is what the transparent-colour cases add; with it the format
    // must be PNG even where JPEG would otherwise win.
    if (c.transparentShape)
        entries.push_back({263, 0xFFFFFF});
    Shape shape(entries, big, big);
    Candidate candidate(bitmapBlip(0xF01E, paddedPng(picture(200, 150), 60000)), {&shape});
    TestSettings settings;
    settings.threshold = c.threshold;
    settings.jpeg = c.jpeg;
    candidate.optimize(settings, c.pngOnly);
    // Every case must commit a replacement of the case's format, keep 200 by 150 pixels and report
    // no header reduction.
    candidate.expectCommitted(c.format);
    EXPECT_EQ(candidate.blip.headerReduction(), 0u);
    const RasterImage now = pictureOf(candidate.blip);
    EXPECT_EQ(now.width(), 200);
    EXPECT_EQ(now.height(), 150);
}

// Threshold 0 lets JPEG win where allowed; a threshold of 1e9, JPEG switched off, the pngOnly
// argument or a transparent colour each give PNG. Test names come from each case's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlipFormat,
    ::testing::Values(FormatCase{"JpegAboveTheThreshold", 0.0, true, false, false, msoblipJPEG},
                      FormatCase{"PngBelowTheThreshold", 1e9, true, false, false, msoblipPNG},
                      FormatCase{"PngWhenJpegIsNotAllowed", 0.0, false, false, false, msoblipPNG},
                      FormatCase{"PngOnly", 0.0, true, true, false, msoblipPNG},
                      FormatCase{"PngForATransparentColour", 0.0, true, false, true, msoblipPNG}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(BlipOptimize, JpegShownWithATransparentColourIsCroppedNotScaled)
{
    // A quarter cut from the left of 400 by 300 leaves 300 by 300 shown, displayed at 10 by 10.
    Shape shape(croppedPicture(0.25, 0, 0, 0), 10, 10);
    shape.get()->add(FOPTE{263, 0xFFFFFF});
    RasterImage source = picture(400, 300);
    source.jpegQuality(9);
    Candidate candidate(bitmapBlip(0xF01D, encoded(source, RasterImage::imgfmt_JPEG)), {&shape});
    TestSettings settings;
    candidate.optimize(settings);
    candidate.expectCommitted(msoblipJPEG);
    const RasterImage now = pictureOf(candidate.blip);
    // The new JPEG holds exactly the shown 300 by 300 pixels without scaling them to 10 by 10, and
    // since it holds only what was shown, the shape's crop returns to zero.
    EXPECT_EQ(now.width(), 300);
    EXPECT_EQ(now.height(), 300);
    EXPECT_TRUE(cropOf(shape) == (MSORECT{0, 0, 0, 0}));
}

TEST(BlipOptimize, CroppedAndScaledPictureTakesTheShapesCrop)
{
    // Left quarter and bottom half cut; the shape shows the rest at 60 x 30.
    Shape shape(croppedPicture(0.25, 0, 0, 0.5), 60, 30);
    Candidate candidate(bitmapBlip(0xF01E, paddedPng(picture(400, 300), 1000)), {&shape});
    TestSettings settings;
    settings.jpeg = false;
    candidate.optimize(settings);
    // 400 by 300 minus a quarter on the left and half at the bottom leaves 300 by 150, scaled down
    // to the shown 60 by 30 with the crop cleared.
    candidate.expectCommitted(msoblipPNG);
    const RasterImage now = pictureOf(candidate.blip);
    EXPECT_EQ(now.width(), 60);
    EXPECT_EQ(now.height(), 30);
    EXPECT_TRUE(cropOf(shape) == (MSORECT{0, 0, 0, 0}));
}

TEST(BlipOptimize, NeverReplacedByALargerOrEqualPicture)
{
    // A JPEG of noise can only become a PNG, which is larger.
    RasterImage noise = picture(120, 90, Fill::noise);
    noise.jpegQuality(9);
    Shape shape1({{0x4104, 1}}, big, big);
    Candidate jpeg(bitmapBlip(0xF01D, encoded(noise, RasterImage::imgfmt_JPEG)), {&shape1});
    TestSettings settings;
    // The second argument allows only PNG, as in the BlipFormat cases.
    jpeg.optimize(settings, true);
    jpeg.expectAsRead();

    // A PNG that is already what the encoder makes of it: the new picture is exactly as large.
    Shape shape2({{0x4104, 1}}, big, big);
    Candidate png(bitmapBlip(0xF01E, encoded(noise, RasterImage::imgfmt_PNG)), {&shape2});
    settings.jpeg = false;
    png.optimize(settings);
    // An equally large result is not taken: record, entry and identifier stay as read.
    png.expectAsRead();
}

TEST(BlipOptimize, PictureAsReadWinningKeepsTheShapesCrops)
{
    // Thin stripes: any JPEG of them is larger than the PNG record, so the picture re-encoded
    // whole as PNG wins over the cropped JPEG, and the shape must keep cropping it as before.
    Shape shape(croppedPicture(0.25, 0, 0, 0), big, big);
    Candidate candidate(bitmapBlip(0xF01E, paddedPng(picture(200, 150, Fill::stripes), 100)), {&shape});
    TestSettings settings;
    candidate.optimize(settings);
    candidate.expectCommitted(msoblipPNG);
    const RasterImage now = pictureOf(candidate.blip);
    EXPECT_EQ(now.width(), 200);
    // The quarter crop stays, 0.25 × 65536 = 16384, because the picture kept is whole.
    EXPECT_TRUE(cropOf(shape) == (MSORECT{16384, 0, 0, 0}));
}

TEST(BlipOptimize, ProcessedPngMustBeatTheWholePictureAsPng)
{
    // JPEG is allowed, but the PNG record compresses far below the threshold, so the
    // processed picture is a PNG too; it is taken only when smaller than the whole picture
    // re-encoded as PNG. Sharp black-and-white detail scaled down gains blended greys and
    // grows; a smooth picture shown at a quarter of its size shrinks.
    const struct {
        const char* name;
        Fill fill;
        double cropLeft;
        int32_t shownWidth, shownHeight;
        bool transparentColour;
        bool processedWins;
        int width, height;
    } cases[] = {
        {"sharp detail scaled to 90 %", Fill::sharp, 0, 180, 135, false, false, 200, 150},
        {"sharp detail cropped and scaled", Fill::sharp, 0.1, 160, 135, false, false, 200, 150},
        {"sharp detail only cropped", Fill::sharp, 0.1, 160, 135, true, true, 180, 150},
        {"smooth picture shown at a quarter", Fill::pattern, 0, 50, 37, false, true, 50, 37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shape shape(croppedPicture(c.cropLeft, 0, 0, 0), c.shownWidth, c.shownHeight);
        if (c.transparentColour)
            shape.get()->add(FOPTE{263, 0xFFFFFF});
        Candidate candidate(bitmapBlip(0xF01E, paddedPng(picture(200, 150, c.fill), 60000)), {&shape});
        TestSettings settings;
        // The huge threshold makes every processed picture a PNG.
        settings.threshold = 1e9;
        candidate.optimize(settings);
        candidate.expectCommitted(msoblipPNG);
        const RasterImage now = pictureOf(candidate.blip);
        // Winning cases hold the processed size, e.g. a 0.1 left crop of 200 leaves 180 columns;
        // losing ones the whole 200 by 150.
        EXPECT_EQ(now.width(), c.width);
        EXPECT_EQ(now.height(), c.height);
        const MSORECT crop = cropOf(shape);
        if (c.processedWins)
            EXPECT_TRUE(crop == (MSORECT{0, 0, 0, 0}));
        else
            EXPECT_EQ(crop.left, static_cast<int32_t>(c.cropLeft * 65536));
    }
}

// Empty when the fixture is missing, which the test then asserts against.
Bytes metafileBytes()
{
    std::ifstream file(svtrtest::testdataDir() + "/metafile/photo_plain.emf", std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

Bytes deflated(const Bytes& data)
{
    // compress2 at level 9 into a buffer of compressBound bytes, then trimmed to the length it
    // reports.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

TEST(BlipOptimize, MetafileOfOneBitmapBecomesABitmapRecord)
{
    const Bytes emf = metafileBytes();
    ASSERT_FALSE(emf.empty());
    const Bytes packed = deflated(emf);
    const uint32_t emfSize = static_cast<uint32_t>(emf.size());
    const struct {
        const char* name;
        Bytes data;
        uint32_t uncompressed, stored;
        unsigned char compression;
        bool optimized;
    } cases[] = {
        {"compressed", packed, emfSize, static_cast<uint32_t>(packed.size()), 0, true},
        {"stored as is", emf, emfSize, emfSize, 0xFE, true},
        {"compressed, stored size 0", packed, emfSize, 0, 0, false},
        {"uncompressed size 0", emf, 0, emfSize, 0xFE, false},
        {"damaged zlib data", Bytes(packed.size(), 0x55), emfSize, static_cast<uint32_t>(packed.size()), 0, false},
    };
    // Compression 0 marks deflated data and 0xFE data stored as is; a stored size of 0, an
    // uncompressed size of 0 or undecodable deflate data each leave the blip as read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shape shape({{0x4104, 1}}, 24, 18);
        Candidate candidate(metafileBlip(0xF01A, c.data, c.uncompressed, c.stored, c.compression), {&shape});
        TestSettings settings;
        settings.jpeg = false;
        candidate.optimize(settings);
        if (!c.optimized) {
            candidate.expectAsRead();
            continue;
        }
        candidate.expectCommitted(msoblipPNG);
        // A bitmap record replaces the metafile record, which the blip reports as a header
        // reduction of 33 bytes, against 0 for the bitmap records above.
        EXPECT_EQ(candidate.blip.headerReduction(), 33u);
        const RasterImage now = pictureOf(candidate.blip);
        // The bitmap takes the shape's shown size, 24 by 18.
        EXPECT_EQ(now.width(), 24);
        EXPECT_EQ(now.height(), 18);
    }
}

TEST(BlipOptimize, UndecodablePicturesStayAsRead)
{
    const Bytes png = paddedPng(picture(100, 80), 100);
    const struct {
        const char* name;
        uint16_t type;
        Bytes data;
    } cases[] = {
        {"not a PNG", 0xF01E, Bytes(3000, 0x42)},
        {"PNG cut short", 0xF01E, Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
        {"not a JPEG", 0xF01D, Bytes(3000, 0x42)},
        {"TIFF", 0xF029, Bytes(3000, 0x42)},
        {"DIB", 0xF01F, bmp(100, 80)},
    };
    // A DIB record stays as read too, like data that is not the picture its record type names and
    // a TIFF record; none may throw.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shape shape({{0x4104, 1}}, big, big);
        Candidate candidate(bitmapBlip(c.type, c.data), {&shape});
        TestSettings settings;
        EXPECT_NO_THROW(candidate.optimize(settings));
        candidate.expectAsRead();
    }
}

TEST(BlipOptimize, AlreadyOptimizedJpegIsReprocessedOnlyWhenWorthIt)
{
    const struct {
        int tagQuality, quality;
        double cropLeft;
        bool again;
    } cases[] = {
        {7, 6, 0, true}, {7, 7, 0, false}, {7, 8, 0, false}, {0, 7, 0, true}, {7, 7, 0.1, true}, {7, 7, 0.04, false},
    };
    // A tagged quality of 7 is redone at setting 6 but not at 7 or 8; a tag of 0 is redone; at
    // equal quality a left crop of 0.1 triggers it and one of 0.04 does not.
    for (const auto& c : cases) {
        Shape shape(c.cropLeft != 0 ? croppedPicture(c.cropLeft, 0, 0, 0) : std::vector<std::pair<uint16_t, uint32_t>>{{0x4104, 1}},
                    big, big);
        // A dry run: shouldReoptimize only decides, on a picture tagged as already optimized at
        // tagQuality.
        Blip blip;
        blip.properties(shape.get());
        RasterImage image = picture(200, 100);
        image.tag().setAlreadyOptimized(true);
        image.tag().setJpegQuality(c.tagQuality);
        TestSettings settings;
        settings.quality = c.quality;
        EXPECT_EQ(blip.shouldReoptimize(image, 1000, 1000, MSOPOINT{1000, 1000}, &settings), c.again)
            << "tag " << c.tagQuality << ", quality " << c.quality << ", crop " << c.cropLeft;
        EXPECT_EQ(image.width(), 200) << "a dry run changes no pixels";
    }
}

} // namespace
