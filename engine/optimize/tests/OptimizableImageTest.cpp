// The per-picture decision over real picture files and pictures built for one rule each.
#include <zlib.h>

#include <cmath>
#include <new>
#include <stdexcept>

#include "OptimizeTestUtil.h"
#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"

namespace opttest {
namespace {

// Reads the format from the leading bytes, with the same signature check the package code uses.
OPTImageFormat sniff(const Bytes& b) {
    return OOXMLUtils::FormatFromSignature(b.data(), static_cast<unsigned long>(b.size()));
}

// Maps JPG to the JPEG decoder and every other format to the PNG decoder; the tests pass it only
// JPG or PNG outputs.
RasterImage::ImageFormat decodingOf(OPTImageFormat f) {
    return f == optfmt_JPG ? RasterImage::imgfmt_JPEG : RasterImage::imgfmt_PNG;
}

// A picture with one use, optimized once; keeps everything alive for the checks.
struct OptimizeRun {
    // Declared before picture, which holds its raw pointer, so it is destroyed after the picture.
    std::unique_ptr<TempFile> part;
    std::unique_ptr<OptimizableImage> picture;
    RecordingProgress progress;
    // Stays at -1 for non-JPEG parts, which are optimized without a status pointer.
    IOptimizableImage::STATUS status = IOptimizableImage::STATUS(-1);
    bool result = false;

    OptimizeRun(const Bytes& bytes, Rect crop, Rect target, TestSettings settings = TestSettings(), bool noJpeg = false,
        bool cancel = false)
        : part(partFile(bytes)) {
        const OPTImageFormat format = sniff(bytes);
        // The third argument, given as keepAspect in the planning tests, is false in every run
        // here; noJpeg stands for the constructor's own refusal of JPEG output.
        picture.reset(new OptimizableImage(format, part.get(), false, noJpeg));
        picture->CropTarget(crop, target);
        progress.cancel = cancel;
        result = picture->Optimize(&settings, &progress, format == optfmt_JPG ? &status : nullptr);
    }
    // Looks at the candidate's file on disk, independently of what Optimized() answers.
    bool candidateWritten() { return exists(picture->OptimizedImage()->name()); }
    Bytes output() { return fileBytes(picture->OptimizedImage()->name()); }
};

const Rect kNone(0, 0, 0, 0);

// The photo fixture re-encoded by the engine: sized to its display and tagged.
Bytes engineJpeg(int w, int h, int level) {
    // Resampled to the display size before the level is set, so a use shown at w x h pixels needs
    // no further downsampling.
    RasterImage image = decode(fixture("photo.jpg"), RasterImage::imgfmt_JPEG);
    image.resample(w, h);
    image.jpegQuality(level);
    return encoded(image, RasterImage::imgfmt_JPEG);
}

// One fixture's expected outcome; outW, outH and outputFormat are checked only when optimized is
// true, and status only for JPEG input.
struct FixtureCase {
    const char* name;
    std::function<Bytes()> bytes;
    OPTImageFormat inputFormat;
    Rect crop;
    Rect target;
    bool optimized;
    OPTImageFormat outputFormat;  // when optimized
    bool cropChanged;
    int outW, outH;
    IOptimizableImage::STATUS status;  // JPEG parts only
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

class FixtureTest : public ::testing::TestWithParam<FixtureCase> {};

// Runs each fixture once with one use and checks its outcome against the case; a skipped picture
// must look untouched in every way.
TEST_P(FixtureTest, Outcome) {
    const FixtureCase& c = GetParam();
    const Bytes bytes = c.bytes();
    // Guards the fixture itself: the signature must give the format the case was written for.
    ASSERT_EQ(c.inputFormat, sniff(bytes));
    OptimizeRun run(bytes, c.crop, c.target);

    EXPECT_TRUE(run.result);
    EXPECT_EQ(std::vector<unsigned int>{unsigned(bytes.size())}, run.progress.updates)
        << "every picture, skipped or not, reports its part size once";
    // OriginalSize is the part's byte count.
    EXPECT_EQ(bytes.size(), run.picture->OriginalSize());
    ASSERT_EQ(c.optimized, run.picture->Optimized());
    if (c.inputFormat == optfmt_JPG) {
        EXPECT_EQ(c.status, run.status);
    }
    if (!c.optimized) {
        EXPECT_EQ(c.inputFormat, run.picture->OptimizedFormat());
        EXPECT_FALSE(run.picture->FormatChanged());
        EXPECT_FALSE(run.picture->CropChanged(0));
        EXPECT_FALSE(run.candidateWritten()) << "a skipped picture writes no candidate";
        return;
    }
    // FormatChanged must agree with comparing the output's format to the input's.
    EXPECT_EQ(c.outputFormat, run.picture->OptimizedFormat());
    EXPECT_EQ(c.outputFormat != c.inputFormat, run.picture->FormatChanged());
    EXPECT_EQ(c.cropChanged, run.picture->CropChanged(0));
    const Bytes out = run.output();
    EXPECT_LT(out.size(), bytes.size()) << "never replaced by a larger file";
    EXPECT_EQ(c.outputFormat, sniff(out));
    EXPECT_EQ(std::make_pair(c.outW, c.outH), pixelSize(*run.picture->OptimizedImage(), decodingOf(c.outputFormat)));
    // Cutting moves the crop into the pixels, so the left and right crops both become zero.
    if (c.cropChanged) {
        const Rect crop = run.picture->Crop(0);
        EXPECT_NEAR(0, crop.x1(), 1e-9);
        EXPECT_NEAR(0, crop.x2(), 1e-9);
    }
}

Bytes file(const char* name) { return fixture(name); }

// Expected sizes are display inches times 96: 2 x 1.5 gives 192 x 144, 0.5 x 0.375 gives 48 x 36;
// the GIF sniffs as unknown and, like TIFF, BMP and the two-bitmap metafile, is left alone.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, FixtureTest,
    ::testing::Values(
        // 400 x 300 photograph shown at 2 x 1.5 inches at 96 dpi.
        FixtureCase{"photo_jpeg", [] { return file("photo.jpg"); }, optfmt_JPG, kNone, Rect(0, 0, 2, 1.5), true,
                    optfmt_JPG, false, 192, 144, IOptimizableImage::status_None},
        // 1280 x 800 screenshot, left quarter cropped away, shown at 3 x 2.5 inches: cut to
        // 960 x 800, then 288 x 240; it compresses far below the JPEG threshold, so PNG.
        FixtureCase{"screenshot_png", [] { return file("screenshot.png"); }, optfmt_PNG, Rect(0.25, 0, 0, 0),
                    Rect(0, 0, 3, 2.5), true, optfmt_PNG, true, 288, 240, IOptimizableImage::status_None},
        FixtureCase{"alpha_png", [] { return file("alpha.png"); }, optfmt_PNG, kNone, Rect(0, 0, 1, 0.75), true,
                    optfmt_PNG, false, 96, 72, IOptimizableImage::status_None},
        FixtureCase{"palette_trns_png", [] { return file("palette_trns.png"); }, optfmt_PNG, kNone,
                    Rect(0, 0, 0.5, 0.375), true, optfmt_PNG, false, 48, 36, IOptimizableImage::status_None},
        FixtureCase{"tiny_32x32_png", [] { return file("tiny32.png"); }, optfmt_PNG, kNone, Rect(0, 0, 0.1, 0.1), false,
                    optfmt_PNG, false, 0, 0, IOptimizableImage::status_None},
        FixtureCase{"line_1x300_png", [] { return file("line_1x300.png"); }, optfmt_PNG, kNone, Rect(0, 0, 0.01, 1),
                    false, optfmt_PNG, false, 0, 0, IOptimizableImage::status_None},
        FixtureCase{"animated_msog_png", [] { return file("animated_msog.png"); }, optfmt_PNG, kNone,
                    Rect(0, 0, 0.1, 0.1), false, optfmt_PNG, false, 0, 0, IOptimizableImage::status_None},
        FixtureCase{"gif", [] { return file("picture.gif"); }, optfmt_Unknown, kNone, Rect(0, 0, 0.1, 0.1), false,
                    optfmt_PNG, false, 0, 0, IOptimizableImage::status_None},
        FixtureCase{"tiff", [] { return file("picture.tif"); }, optfmt_TIFF, kNone, Rect(0, 0, 0.1, 0.1), false,
                    optfmt_PNG, false, 0, 0, IOptimizableImage::status_None},
        FixtureCase{"bmp", [] { return file("picture.bmp"); }, optfmt_BMP, kNone, Rect(0, 0, 0.1, 0.1), false,
                    optfmt_PNG, false, 0, 0, IOptimizableImage::status_None},
        // Metafiles that are one 120 x 90 photograph come out as a picture file of their own.
        FixtureCase{"emf_single_bitmap", [] { return file("bitmap.emf"); }, optfmt_EMF, kNone, Rect(0, 0, 0.5, 0.375),
                    true, optfmt_JPG, false, 48, 36, IOptimizableImage::status_None},
        FixtureCase{"wmf_single_bitmap", [] { return file("bitmap.wmf"); }, optfmt_WMF, kNone, Rect(0, 0, 0.5, 0.375),
                    true, optfmt_JPG, false, 48, 36, IOptimizableImage::status_None},
        FixtureCase{"emf_two_bitmaps", [] { return file("two_bitmaps.emf"); }, optfmt_EMF, kNone,
                    Rect(0, 0, 0.5, 0.375), false, optfmt_PNG, false, 0, 0, IOptimizableImage::status_None},
        // Written by this engine at 192 x 144, level 8, shown at exactly that size.
        FixtureCase{"engine_tagged_jpeg", [] { return engineJpeg(192, 144, 8); }, optfmt_JPG, kNone,
                    Rect(0, 0, 2, 1.5), false, optfmt_JPG, false, 0, 0, IOptimizableImage::status_AlreadyOptimized}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

// The cases show a picture at most 32 pixels on both sides, or one pixel wide or high, left alone
// while 33 x 2 and 32 x 33 are processed; the no-optimize tag skips a picture of any size.
TEST(SkipRuleTest, SizeAndTagDecideWhetherAPictureIsTouched) {
    const struct {
        int w, h;
        bool noOptimizeTag;
        bool processed;
    } cases[] = {
        {32, 32, false, false}, {20, 1, false, false}, {1, 2000, false, false}, {33, 2, false, true},
        {32, 33, false, true},  {200, 100, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        RasterImage image = gradient(c.w, c.h);
        image.tag().setNoOptimize(c.noOptimizeTag);
        OptimizeRun run(encoded(image, RasterImage::imgfmt_PNG), kNone, Rect(0, 0, 1, 1));
        EXPECT_TRUE(run.result);
        EXPECT_EQ(c.processed, run.candidateWritten());
        // Skipped or not, each picture reports progress exactly once.
        EXPECT_EQ(1u, run.progress.updates.size());
    }
}

// A minimum pixel count is applied only when the caller passes a status pointer, which it then
// sets to below minimum size.
TEST(SkipRuleTest, MinimumPixelCountOnlyWhenAStatusIsAsked) {
    const Bytes photo = fixture("photo.jpg");  // 400 x 300 = 120000 pixels
    // The photo has 400 x 300 = 120000 pixels: a minimum of 120001 puts it below, while a minimum
    // equal to its count does not.
    for (int minimum : {120001, 120000}) {
        SCOPED_TRACE(minimum);
        TestSettings s;
        s.minPixels = minimum;
        auto part = partFile(photo);
        OptimizableImage withStatus(optfmt_JPG, part.get(), false, false);
        withStatus.CropTarget(kNone, Rect(0, 0, 2, 1.5));
        RecordingProgress p;
        IOptimizableImage::STATUS status = IOptimizableImage::STATUS(-1);
        EXPECT_TRUE(withStatus.Optimize(&s, &p, &status));
        const bool below = minimum > 120000;
        EXPECT_EQ(below ? IOptimizableImage::status_BelowMinimumSize : IOptimizableImage::status_None, status);
        EXPECT_EQ(!below, withStatus.Optimized());
        EXPECT_EQ(!below, exists(withStatus.OptimizedImage()->name()));

        // The same part, reused: without a status pointer the minimum is not applied and the
        // picture is optimized either way.
        OptimizableImage withoutStatus(optfmt_JPG, part.get(), false, false);
        withoutStatus.CropTarget(kNone, Rect(0, 0, 2, 1.5));
        EXPECT_TRUE(withoutStatus.Optimize(&s, &p, nullptr));
        EXPECT_TRUE(withoutStatus.Optimized());
    }
}

// The photo as an opaque PNG written by the engine: it compresses poorly (a JPEG candidate).
Bytes photoPng() { return encoded(decode(fixture("photo.jpg"), RasterImage::imgfmt_JPEG), RasterImage::imgfmt_PNG); }

// The photo as a JPEG whose tag forbids JPEG output.
Bytes jpegTaggedNoJpeg() {
    RasterImage image = decode(fixture("photo.jpg"), RasterImage::imgfmt_JPEG);
    image.tag().setNoJPEG(true);
    return encoded(image, RasterImage::imgfmt_JPEG);
}

// The compressed-to-raw ratio of the screenshot fixture (1280 x 800, 8-bit RGB).
double screenshotRatio() { return double(fixture("screenshot.png").size()) / double(1280 * 800 * 3); }

// The display of 1 x 0.625 inches keeps the screenshot's 16:10 shape. A picture becomes JPEG only
// when opaque, allowed by the settings, the constructor flag and its tag, and when its
// compressed-to-raw ratio is at least the threshold; the first two cases show that a ratio equal
// to the threshold already gives JPEG.
TEST(EncodingChoiceTest, JpegOnlyForOpaquePicturesThatCompressPoorly) {
    const struct {
        const char* name;
        std::function<Bytes()> bytes;
        std::function<void(TestSettings&)> settings;
        // Passed to the constructor, as the picture's own refusal of JPEG.
        bool noJpeg;
        OPTImageFormat expected;
    } cases[] = {
        // The threshold must exceed the ratio strictly for PNG.
        {"ratio_equal_to_threshold", [] { return fixture("screenshot.png"); },
         [](TestSettings& s) { s.threshold = screenshotRatio(); }, false, optfmt_JPG},
        {"ratio_just_below_threshold", [] { return fixture("screenshot.png"); },
         [](TestSettings& s) { s.threshold = std::nextafter(screenshotRatio(), 1.0); }, false, optfmt_PNG},
        {"transparent_at_threshold_0", [] { return fixture("alpha.png"); }, [](TestSettings& s) { s.threshold = 0; },
         false, optfmt_PNG},
        {"opaque_photo_png", photoPng, [](TestSettings&) {}, false, optfmt_JPG},
        {"opaque_photo_png_no_jpeg_picture", photoPng, [](TestSettings&) {}, true, optfmt_PNG},
        {"opaque_photo_png_jpeg_disallowed", photoPng, [](TestSettings& s) { s.jpeg = false; }, false, optfmt_PNG},
        {"jpeg_jpeg_disallowed", [] { return fixture("photo.jpg"); }, [](TestSettings& s) { s.jpeg = false; }, false,
         optfmt_PNG},
        {"jpeg_tagged_no_jpeg", jpegTaggedNoJpeg, [](TestSettings&) {}, false, optfmt_PNG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSettings s;
        c.settings(s);
        const Bytes bytes = c.bytes();
        OptimizeRun run(bytes, kNone, Rect(0, 0, 1, 0.625), s, c.noJpeg);
        ASSERT_TRUE(run.picture->Optimized());
        EXPECT_EQ(c.expected, run.picture->OptimizedFormat());
        EXPECT_EQ(c.expected, sniff(run.output()));
        // Whichever format wins, it must still be smaller than the input.
        EXPECT_LT(run.output().size(), bytes.size());
    }
}

// Black and white noise: compresses to about a bit a pixel as it is, but a resample to an
// odd size mixes neighbours into many grey levels that compress far worse.
RasterImage noise(int w, int h) {
    // A fixed linear congruential seed makes the noise the same on every run; bit 16 of each state
    // picks black or white.
    uint32_t state = 12345;
    return decode(bmp(w, h,
                      [&state](int, int) {
                          state = state * 1103515245u + 12345u;
                          return (state >> 16) & 1 ? 0xFFFFFFu : 0u;
                      }),
                  RasterImage::imgfmt_BMP);
}

// Appends a tEXt chunk with keyword "Comment" and n letters x, making the part larger without
// changing its pixels.
Bytes withTextChunk(Bytes png, size_t n) {
    Bytes chunk;
    // The chunk's length counts its data only: the 8 bytes of "Comment" and its null terminator,
    // then n letters.
    const uint32_t length = uint32_t(8 + n);
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<unsigned char>(length >> shift));
    const std::string head = std::string("tEXtComment") + '\0';
    chunk.insert(chunk.end(), head.begin(), head.end());
    chunk.insert(chunk.end(), n, 'x');
    // The PNG CRC covers the chunk type and data, so it starts after the 4 length bytes.
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<unsigned char>(crc >> shift));
    // An IEND chunk has no data, so it is the last 12 bytes: length, type and CRC.
    png.insert(png.end() - 12, chunk.begin(), chunk.end());  // before IEND
    return png;
}

// Noise 600 x 400 with a tenth cut from the left is 540 x 400, resampled to 539 x 399, whose grey
// blends make it compress worse than the whole picture; a result, if any, is then the whole
// picture losslessly re-encoded, with every crop kept.
TEST(LosslessFallbackTest, ResizedLargerThanThePartGivesTheWholePictureUnchanged) {
    const Bytes lossless = encoded(noise(600, 400), RasterImage::imgfmt_PNG);
    // Cropped to 540 x 400, resampled to 539 x 399.
    const Rect crop(0.1, 0, 0, 0);
    const Rect target(0, 0, 539.0 / 96, 399.0 / 96);
    TestSettings s;
    s.threshold = 2;  // keep the resized candidate a PNG
    {
        SCOPED_TRACE("the part carries 100 KB of comment: the whole picture re-encoded is smaller");
        const Bytes part = withTextChunk(lossless, 100000);
        // With the 100 KB comment, the lossless whole picture is smaller than the part, so it wins
        // while the use keeps its 0.1 left crop.
        OptimizeRun run(part, crop, target, s);
        ASSERT_TRUE(run.picture->Optimized());
        EXPECT_EQ(optfmt_PNG, run.picture->OptimizedFormat());
        EXPECT_EQ(std::make_pair(600, 400), pixelSize(*run.picture->OptimizedImage(), RasterImage::imgfmt_PNG));
        EXPECT_LT(run.output().size(), part.size());
        EXPECT_FALSE(run.picture->CropChanged(0));
        EXPECT_DOUBLE_EQ(0.1, run.picture->Crop(0).x1()) << "each use keeps its own crop";
    }
    {
        SCOPED_TRACE("the part is the engine's own lossless encoding: a tie keeps the part");
        OptimizeRun run(lossless, crop, target, s);
        // The lossless candidate is exactly as large as the part, so this case tests the tie,
        // which keeps the part.
        ASSERT_EQ(lossless.size(), OptimizableImageTestAccess::lossless(*run.picture).size());
        EXPECT_FALSE(run.picture->Optimized());
        EXPECT_FALSE(run.picture->CropChanged(0));
        EXPECT_DOUBLE_EQ(0.1, run.picture->Crop(0).x1());
    }
}

// A package deflates its parts: a picture stored uncompressed can cost far less in the package
// than its own size, and a result must beat that cost or the package grows.
// The part as a package would hold it: deflated.
unsigned int deflatedSize(const Bytes& bytes) {
    // compressBound sizes the buffer for the worst case; compress2 at level 6 then sets size to
    // the bytes actually written.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    Bytes out(size);
    EXPECT_EQ(Z_OK, compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 6));
    return static_cast<unsigned int>(size);
}

// A gradient padded with 200000 letters deflates far below its file size; a stored size, when
// given, becomes the cost a result must beat.
TEST(StoredSizeTest, AResultMustBeatWhatThePartCostsInItsPackage) {
    // A smooth picture padded with a long run of one letter: large as a file, small once deflated.
    const Bytes part = withTextChunk(encoded(gradient(400, 300), RasterImage::imgfmt_PNG), 200000);
    const Rect crop(0.1, 0, 0, 0);
    const Rect target(0, 0, 2, 1.5);
    const unsigned int stored = deflatedSize(part);
    // Under a quarter of the file size, so a stored size can fall below results that still beat
    // the file size.
    ASSERT_LT(stored * 4, part.size()) << "the fixture must deflate well";

    struct Case {
        const char* name;
        unsigned int storedSize;  // 0: not given
        bool optimized;
    } cases[] = {
        {"without a stored size the file size is the cost", 0, true},
        {"a stored size above the file size changes nothing", static_cast<unsigned int>(part.size()) * 2, true},
        {"a cost below every candidate keeps the part and its crops", 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TempFile> file(partFile(part));
        OptimizableImage picture(optfmt_PNG, file.get(), false, false);
        picture.CropTarget(crop, target);
        // StoredSize is called only for a nonzero size, so the first case exercises the default.
        if (c.storedSize)
            picture.StoredSize(c.storedSize);
        TestSettings settings;
        RecordingProgress progress;
        EXPECT_TRUE(picture.Optimize(&settings, &progress, nullptr));
        EXPECT_EQ(c.optimized, picture.Optimized());
        if (c.optimized) {
            EXPECT_LT(fileBytes(picture.OptimizedImage()->name()).size(), part.size());
        } else {
            // When the part is kept, its uses keep their registered crops as well.
            EXPECT_FALSE(picture.CropChanged(0));
            EXPECT_DOUBLE_EQ(0.1, picture.Crop(0).x1());
        }
    }
}

// 200 x 150 noise padded with 300000 letters: scaled to 180 x 135, or cut by a tenth to 180 x 150
// and scaled to 159 x 135, it loses to the whole 200 x 150 picture re-encoded, while a smooth 400
// x 300 gradient shown at 100 x 75 keeps the processed result.
TEST(LosslessFallbackTest, ProcessedPngMustBeatTheWholePictureAsPng) {
    // Sharp black-and-white detail: scaled, it gains grey blends and compresses worse than whole.
    const Bytes sharp = withTextChunk(encoded(noise(200, 150), RasterImage::imgfmt_PNG), 300000);
    TestSettings s;
    s.threshold = 100;  // the processed picture is a PNG, padding or not
    struct Case {
        const char* name;
        Rect crop;
        Rect target;
        bool wholeKept;
    } cases[] = {
        {"scaled to 90 %", Rect(0, 0, 0, 0), Rect(0, 0, 180.0 / 96, 135.0 / 96), true},
        {"cropped, then scaled", Rect(0.1, 0, 0, 0), Rect(0, 0, 159.0 / 96, 135.0 / 96), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptimizeRun run(sharp, c.crop, c.target, s);
        ASSERT_TRUE(run.picture->Optimized()) << "the padded part is beaten by its lossless encoding";
        // The whole picture wins at its full size and the crop stays as registered, not zeroed.
        EXPECT_EQ(std::make_pair(200, 150), pixelSize(*run.picture->OptimizedImage(), RasterImage::imgfmt_PNG));
        EXPECT_FALSE(run.picture->CropChanged(0));
        EXPECT_DOUBLE_EQ(c.crop.x1(), run.picture->Crop(0).x1());
    }
    {
        SCOPED_TRACE("a smooth picture shown at a quarter of its size takes the processed picture");
        OptimizeRun run(encoded(gradient(400, 300), RasterImage::imgfmt_PNG), kNone, Rect(0, 0, 100.0 / 96, 75.0 / 96), s);
        ASSERT_TRUE(run.picture->Optimized());
        EXPECT_EQ(std::make_pair(100, 75), pixelSize(*run.picture->OptimizedImage(), RasterImage::imgfmt_PNG));
    }
}

// The first output is tagged by the engine: at the same settings a second pass reports already
// optimized and writes no candidate, while a lower level of 6 reprocesses it into a smaller file
// tagged 6.
TEST(RepeatTest, SecondPassIsAlreadyOptimizedAndALowerLevelReprocesses) {
    const Rect target(0, 0, 2, 1.5);
    OptimizeRun first(fixture("photo.jpg"), kNone, target);
    ASSERT_TRUE(first.picture->Optimized());
    const Bytes once = first.output();

    OptimizeRun second(once, kNone, target);
    EXPECT_EQ(IOptimizableImage::status_AlreadyOptimized, second.status);
    EXPECT_FALSE(second.picture->Optimized());
    EXPECT_FALSE(second.candidateWritten());

    TestSettings lower;
    lower.quality = 6;
    OptimizeRun third(once, kNone, target, lower);
    EXPECT_EQ(IOptimizableImage::status_None, third.status);
    ASSERT_TRUE(third.picture->Optimized());
    EXPECT_LT(third.output().size(), once.size());
    // The level is read back from the output's tag.
    EXPECT_EQ(6, decode(third.output(), RasterImage::imgfmt_JPEG).tag().jpegQuality());
}

// With cancel requested, Optimize returns false, but only after the picture is finished: the photo
// is still optimized, the BMP still left alone, and each reports its size once.
TEST(ProgressTest, CancelIsAnsweredAfterThePictureIsDone) {
    const struct {
        const char* file;
        bool optimized;
    } cases[] = {{"photo.jpg", true}, {"picture.bmp", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes bytes = fixture(c.file);
        OptimizeRun run(bytes, kNone, Rect(0, 0, 2, 1.5), TestSettings(), false, true);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(c.optimized, run.picture->Optimized());
        EXPECT_EQ(std::vector<unsigned int>{unsigned(bytes.size())}, run.progress.updates);
    }
}

TEST(FailureTest, UndecodablePicturesStayAndTheRunGoesOn) {
    // Each intact picture would be optimized at this display size.
    Bytes brokenJpeg = fixture("photo.jpg");
    // Finds the first baseline frame header: 0xFF 0xC0, two length bytes, then the sample
    // precision at offset 4.
    for (size_t i = 0; i + 4 < brokenJpeg.size(); ++i)
        if (brokenJpeg[i] == 0xFF && brokenJpeg[i + 1] == 0xC0) {
            brokenJpeg[i + 4] = 3;  // sample precision of the frame header
            break;
        }
    Bytes brokenPng = fixture("alpha.png");
    // Byte 20 is the first byte of the IHDR height: 8 signature bytes, 4 length bytes and 4 type
    // bytes, then 4 bytes of width.
    brokenPng[20] ^= 0xFF;  // IHDR no longer matches its CRC
    const struct {
        const char* name;
        Bytes bytes;
        bool optimized;
    } cases[] = {{"jpeg", fixture("photo.jpg"), true},
                 {"broken_jpeg", brokenJpeg, false},
                 {"png", fixture("alpha.png"), true},
                 {"broken_png", brokenPng, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptimizeRun run(c.bytes, kNone, Rect(0, 0, 1, 1));
        // A picture that fails to decode still returns true, so the run continues, and still
        // reports progress once.
        EXPECT_TRUE(run.result);
        EXPECT_EQ(c.optimized, run.picture->Optimized());
        EXPECT_EQ(std::vector<unsigned int>{unsigned(c.bytes.size())}, run.progress.updates);
    }
}

// Settings whose answer to one question is an allocation that fails.
struct AllocationFailingSettings : TestSettings {
    // Picks the override that throws bad_alloc: preserveJPEGMetadata for the reading case,
    // jpegQuality for the encoding case; Nowhere defers both to TestSettings.
    enum Where { Nowhere, WhileReading, WhileEncoding } where = Nowhere;
    bool preserveJPEGMetadata() const override {
        if (where == WhileReading)
            throw std::bad_alloc();
        return TestSettings::preserveJPEGMetadata();
    }
    int jpegQuality() const override {
        if (where == WhileEncoding)
            throw std::bad_alloc();
        return TestSettings::jpegQuality();
    }
};

TEST(FailureTest, MemoryThatCannotBeHadLeavesThePictureAndTheRunGoesOn) {
    // The same photo runs three ways: without a failure it is optimized; a bad_alloc at either
    // stage leaves it as it was, with its crop.
    const Bytes photo = fixture("photo.jpg");
    const struct {
        const char* name;
        AllocationFailingSettings::Where where;
        bool optimized;
    } cases[] = {{"no failure", AllocationFailingSettings::Nowhere, true},
                 {"while the picture is read", AllocationFailingSettings::WhileReading, false},
                 {"while the picture is encoded", AllocationFailingSettings::WhileEncoding, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto part = partFile(photo);
        OptimizableImage picture(optfmt_JPG, part.get(), false, false);
        // A tenth cropped from every side, so a kept crop can be told from a reset one.
        const Rect crop(0.1, 0.1, 0.1, 0.1);
        picture.CropTarget(crop, Rect(0, 0, 1, 1));
        AllocationFailingSettings s;
        s.where = c.where;
        RecordingProgress p;
        bool goOn = false;
        // The bad_alloc must not leave Optimize; it returns true so the run goes on.
        EXPECT_NO_THROW(goOn = picture.Optimize(&s, &p, nullptr));
        EXPECT_TRUE(goOn);
        EXPECT_EQ(c.optimized, picture.Optimized());
        EXPECT_EQ(std::vector<unsigned int>{unsigned(photo.size())}, p.updates);
        if (!c.optimized) {
            // The use keeps its crop as registered.
            EXPECT_FALSE(picture.CropChanged(0));
            const Rect kept = picture.Crop(0);
            EXPECT_EQ(crop.x1(), kept.x1());
            EXPECT_EQ(crop.y1(), kept.y1());
            EXPECT_EQ(crop.x2(), kept.x2());
            EXPECT_EQ(crop.y2(), kept.y2());
        }
    }
}

TEST(FailureTest, MissingPartFileIsAFileError) {
    TempFile part(true);  // named, never written
    OptimizableImage picture(optfmt_PNG, &part, false, false);
    picture.CropTarget(kNone, Rect(0, 0, 1, 1));
    // OriginalSize is 0 for a part file that was never written.
    EXPECT_EQ(0u, picture.OriginalSize());
    TestSettings s;
    RecordingProgress p;
    // Unlike a decode failure, a missing part file is thrown as FileNotFoundException.
    EXPECT_THROW(picture.Optimize(&s, &p, nullptr), FileNotFoundException);
}

// With no CropTarget call the picture is not optimized, yet it still reports progress once.
TEST(FailureTest, PictureWithoutUsesIsLeftAlone) {
    auto part = partFile(fixture("photo.jpg"));
    OptimizableImage picture(optfmt_JPG, part.get(), false, false);
    TestSettings s;
    RecordingProgress p;
    EXPECT_TRUE(picture.Optimize(&s, &p, nullptr));
    EXPECT_FALSE(picture.Optimized());
    EXPECT_EQ(1u, p.updates.size());
}

// CropTarget returns the new use's index, counting from 0; Crop and CropChanged throw
// std::out_of_range for any index outside those uses, including -1.
TEST(UsesTest, EveryCallAddsAUseAndUnknownIndexesAreRefused) {
    TempFile part(true);
    OptimizableImage picture(optfmt_PNG, &part, false, false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(i, picture.CropTarget(Rect(0.1, 0, 0, 0), Rect(0, 0, 1, 1)));
    EXPECT_DOUBLE_EQ(0.1, picture.Crop(2).x1());
    EXPECT_THROW(picture.Crop(3), std::out_of_range);
    EXPECT_THROW(picture.Crop(-1), std::out_of_range);
    EXPECT_THROW(picture.CropChanged(3), std::out_of_range);
    // GetTempFile hands back the part the constructor was given.
    EXPECT_EQ(&part, picture.GetTempFile());
}

} // namespace
} // namespace opttest
