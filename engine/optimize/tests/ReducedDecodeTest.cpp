// A JPEG that the decision will bring down to at most half its size on both axes is decoded
// reduced (libjpeg's DCT scaling): the hint it gets, and that the result shows and measures
// what the full decode would have given.
#include <cmath>

#include "LateTagJpeg.h"
#include "OptimizeTestUtil.h"

namespace opttest {
namespace {

const Rect kNone(0, 0, 0, 0);

// The photo fixture (400 x 300) written by the engine at level 8, with tag flags of choice.
Bytes taggedPhoto(bool noResize, bool noJpeg) {
    RasterImage image = decode(fixture("photo.jpg"), RasterImage::imgfmt_JPEG);
    image.tag().setNoResize(noResize);
    image.tag().setNoJPEG(noJpeg);
    return encoded(image, RasterImage::imgfmt_JPEG);
}

// Peak signal-to-noise ratio of two RGB pictures of one size, in dB.
double psnr(RasterImage& a, RasterImage& b) {
    TempFile fa(true), fb(true);
    a.write(fa, RasterImage::imgfmt_PNG);
    b.write(fb, RasterImage::imgfmt_PNG);
    const std::string script =
        "import sys, numpy; from PIL import Image\n"
        "a = numpy.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=float)\n"
        "b = numpy.asarray(Image.open(sys.argv[2]).convert('RGB'), dtype=float)\n"
        "m = ((a - b) ** 2).mean()\n"
        "print(99 if m == 0 else 10 * numpy.log10(255 * 255 / m))\n";
    svtrtest::CommandResult r = svtrtest::run(std::string(svtrtest::python()) + " -c " + svtrtest::shellQuote(script) + " " +
                                              svtrtest::shellQuote(toUTF8Path(fa.name())) + " " +
                                              svtrtest::shellQuote(toUTF8Path(fb.name())));
    return std::atof(r.output.c_str());
}

TEST(ReducedDecodeTest, HintOnlyWhereTheResultIsAJpegAtMostHalfTheSize) {
    const Bytes photo = fixture("photo.jpg");  // 400 x 300
    const struct {
        const char* name;
        std::function<Bytes()> bytes;
        Rect crop;
        Rect target;  // inches at 96 dpi
        std::function<void(TestSettings&)> settings;
        bool noJpeg;
        int minW, minH;  // 0: full size
    } cases[] = {
        // 192 x 144 wanted: two pixels of margin each way, over the whole picture.
        {"shown at 2 x 1.5 inches", [&] { return photo; }, kNone, Rect(0, 0, 2, 1.5), nullptr, false, 194, 146},
        {"shown at 3 x 2.25 inches: less than halved", [&] { return photo; }, kNone, Rect(0, 0, 3, 2.25), nullptr,
         false, 0, 0},
        {"halved on one axis only", [&] { return photo; }, kNone, Rect(0, 0, 1, 2.25), nullptr, false, 0, 0},
        // The left half is kept (200 x 300) and shown at 1 x 1.5 inches: 96 x 144 of it, so the
        // whole picture must keep 98 * 400 / 200 = 196 pixels across.
        {"the left half kept", [&] { return photo; }, Rect(0, 0, 0.5, 0), Rect(0, 0, 1, 1.5), nullptr, false, 196,
         146},
        {"JPEG not allowed", [&] { return photo; }, kNone, Rect(0, 0, 1, 0.75),
         [](TestSettings& s) { s.jpeg = false; }, false, 0, 0},
        {"resizing not allowed", [&] { return photo; }, kNone, Rect(0, 0, 1, 0.75),
         [](TestSettings& s) { s.resizing = false; }, false, 0, 0},
        {"a use that takes no JPEG", [&] { return photo; }, kNone, Rect(0, 0, 1, 0.75), nullptr, true, 0, 0},
        {"tagged not to be resized", [] { return taggedPhoto(true, false); }, kNone, Rect(0, 0, 1, 0.75), nullptr,
         false, 0, 0},
        {"tagged not to become JPEG", [] { return taggedPhoto(false, true); }, kNone, Rect(0, 0, 1, 0.75), nullptr,
         false, 0, 0},
        {"a PNG", [] { return fixture("screenshot.png"); }, kNone, Rect(0, 0, 1, 0.75), nullptr, false, 0, 0},
        {"not a JPEG after all", [] { return Bytes{0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3}; }, kNone, Rect(0, 0, 1, 0.75),
         nullptr, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.bytes();
        auto part = partFile(bytes);
        const OPTImageFormat format = bytes.size() > 4 && bytes[0] == 0x89 ? optfmt_PNG : optfmt_JPG;
        OptimizableImage picture(format, part.get(), false, c.noJpeg);
        picture.CropTarget(c.crop, c.target);
        TestSettings settings;
        if (c.settings)
            c.settings(settings);
        const RasterImage::SizeHint hint = OptimizableImageTestAccess::decodeHint(picture, &settings);
        EXPECT_EQ(hint.minWidth, c.minW);
        EXPECT_EQ(hint.minHeight, c.minH);
    }
    // A picture without uses is not sized at all.
    auto part = partFile(photo);
    OptimizableImage unused(optfmt_JPG, part.get(), false, false);
    TestSettings settings;
    EXPECT_EQ(OptimizableImageTestAccess::decodeHint(unused, &settings).minWidth, 0);
}

// The result of a reduced decode has the size the full decode gives and shows the same
// region: compared with the full picture cropped and averaged down by the same rules.
TEST(ReducedDecodeTest, ResultShowsWhatTheFullDecodeShows) {
    const Bytes photo = fixture("photo.jpg");
    const struct {
        const char* name;
        Rect crop;
        Rect target;
        int outW, outH;
        int x, y, w, h;  // the region of the full picture it shows
    } cases[] = {
        {"whole picture", kNone, Rect(0, 0, 1, 0.75), 96, 72, 0, 0, 400, 300},
        {"right part, bottom part", Rect(0.25, 0.5, 0, 0), Rect(0, 0, 1.5, 0.75), 144, 72, 100, 150, 300, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto part = partFile(photo);
        OptimizableImage picture(optfmt_JPG, part.get(), false, false);
        picture.CropTarget(c.crop, c.target);
        TestSettings settings;
        ASSERT_GT(OptimizableImageTestAccess::decodeHint(picture, &settings).minWidth, 0) << "decoded reduced";
        RecordingProgress progress;
        picture.Optimize(&settings, &progress, nullptr);
        ASSERT_TRUE(picture.Optimized());
        EXPECT_EQ(optfmt_JPG, picture.OptimizedFormat());
        TempFileInputStream in(*picture.OptimizedImage());
        RasterImage result(in, RasterImage::imgfmt_JPEG);
        ASSERT_EQ(result.width(), c.outW);
        ASSERT_EQ(result.height(), c.outH);

        RasterImage reference = decode(photo, RasterImage::imgfmt_JPEG);
        reference.crop(c.x, c.y, c.w, c.h);
        reference.resample(c.outW, c.outH);
        EXPECT_GT(psnr(result, reference), 30.0);
        // Any crop left for the use is rounding residue of the cut.
        const Rect crop = picture.Crop(0);
        EXPECT_NEAR(0, crop.x1(), 0.01);
        EXPECT_NEAR(0, crop.y1(), 0.01);
    }
}

// A picture the engine wrote before is measured by its stored size: shown at a little less
// than half, it is worth another pass, although the reduced decode is nearly that size.
TEST(ReducedDecodeTest, AlreadyOptimizedCheckUsesTheStoredSize) {
    const Bytes once = taggedPhoto(false, false);
    auto part = partFile(once);
    OptimizableImage picture(optfmt_JPG, part.get(), false, false);
    picture.CropTarget(kNone, Rect(0, 0, 196 / 96.0, 146 / 96.0));
    TestSettings settings;
    ASSERT_GT(OptimizableImageTestAccess::decodeHint(picture, &settings).minWidth, 0);
    RecordingProgress progress;
    IOptimizableImage::STATUS status = IOptimizableImage::STATUS(-1);
    picture.Optimize(&settings, &progress, &status);
    EXPECT_EQ(IOptimizableImage::status_None, status);
    ASSERT_TRUE(picture.Optimized());
    EXPECT_EQ(std::make_pair(196, 146), pixelSize(*picture.OptimizedImage(), RasterImage::imgfmt_JPEG));
}

// The hint is read from the segments before the frame; a tag between the scans of a
// progressive JPEG that forbids resizing is only seen by the full decode, and then the
// picture must not come out reduced.
TEST(ReducedDecodeTest, ATagFoundLateStillKeepsThePictureWhole) {
    svtrtest::ScopedTempDir dir;
    const Bytes jpeg = svtrtest::jpegTaggedBetweenScans(dir.path(), ImageTag::mask_NoResize);
    ASSERT_FALSE(jpeg.empty());

    auto part = partFile(jpeg);
    OptimizableImage picture(optfmt_JPG, part.get(), false, false);
    picture.CropTarget(kNone, Rect(0, 0, 1, 0.75));
    TestSettings settings;
    ASSERT_GT(OptimizableImageTestAccess::decodeHint(picture, &settings).minWidth, 0) << "the header shows no tag";
    RecordingProgress progress;
    picture.Optimize(&settings, &progress, nullptr);
    ASSERT_TRUE(picture.Optimized()) << "re-encoded at a lower quality";
    EXPECT_EQ(std::make_pair(400, 300), pixelSize(*picture.OptimizedImage(), RasterImage::imgfmt_JPEG));
}

} // namespace
} // namespace opttest
