// A JPEG record that will be scaled to at most half of what its shapes keep is decoded
// reduced (libjpeg's DCT scaling): when that happens, and that the picture taken then has the
// size, the crops and the look the full decode gives.
#include "LateTagJpeg.h"
#include "opt_Support.h"

#include "drawing/FileBlipStoreEntry.h"
#include "foundation/TempFile.h"
#include "drawing/Blip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

using namespace svtrengine;
using namespace opttest;

namespace {

const MSOPOINT kReference{1000, 1000};
const double kPixels = 1000; // a shape w units wide shows w pixels

// A blip that can also be optimized from a picture decoded here.
struct Candidate : BlipCandidate {
    using BlipCandidate::BlipCandidate;
    RasterImage::SizeHint hint(TestSettings& settings, bool pngOnly = false)
    {
        return blip.decodeHint(kPixels, kPixels, kReference, &settings, pngOnly);
    }
    // The same on a picture decoded here with the given hint.
    void optimizeDecoded(TestSettings& settings, const RasterImage::SizeHint& hint)
    {
        MemoryInputStream in(bytes.data(), bytes.size());
        in.seek(static_cast<int>(blip.dataPosition()), 0);
        RasterImage image(in, blip.dataSize(), RasterImage::imgfmt_JPEG, hint);
        image.preserveJPEGMetadata(settings.preserveJPEGMetadata());
        blip.optimize(image, &entry, kPixels, kPixels, kReference, &settings, false);
    }
    Bytes result()
    {
        std::ifstream file(toUTF8Path(blip.optimizedFile()->name()), std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
};

Bytes jpeg(int w, int h, int quality = 9, bool noResize = false, bool noJpeg = false)
{
    RasterImage image = picture(w, h);
    image.jpegQuality(quality);
    image.tag().setNoResize(noResize);
    image.tag().setNoJPEG(noJpeg);
    return encoded(image, RasterImage::imgfmt_JPEG);
}

std::vector<std::pair<uint16_t, uint32_t>> whole() { return {{0x4104, 1}}; }

MSORECT cropOf(Shape& shape)
{
    MSORECT r{};
    shape.get()->crop(r);
    return r;
}

// Peak signal-to-noise ratio of two RGB pictures of one size, in dB.
double psnr(const RasterImage& a, const RasterImage& b)
{
    TempFile fa(true), fb(true);
    a.write(fa, RasterImage::imgfmt_PNG);
    b.write(fb, RasterImage::imgfmt_PNG);
    const std::string script = "import sys, numpy; from PIL import Image\n"
                               "a = numpy.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=float)\n"
                               "b = numpy.asarray(Image.open(sys.argv[2]).convert('RGB'), dtype=float)\n"
                               "m = ((a - b) ** 2).mean()\n"
                               "print(99 if m == 0 else 10 * numpy.log10(255 * 255 / m))\n";
    const svtrtest::CommandResult r = svtrtest::run(
        std::string(svtrtest::python()) + " -c " + svtrtest::shellQuote(script) + " "
        + svtrtest::shellQuote(toUTF8Path(fa.name())) + " " + svtrtest::shellQuote(toUTF8Path(fb.name())));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return std::atof(r.output.c_str());
}

TEST(BlipReducedDecode, HintOnlyWhereTheResultIsAJpegAtMostHalfTheKeptRegion)
{
    const Bytes photo = jpeg(400, 300);
    const struct {
        const char* name;
        std::function<Bytes()> record;
        std::vector<std::pair<uint16_t, uint32_t>> crop;
        int32_t w, h; // the shape shows w x h pixels
        std::function<void(TestSettings&)> settings;
        bool pngOnly;
        bool transparent;
        int minW, minH; // 0: the full size
    } cases[] = {
        // 100 x 75 wanted: two pixels of margin each way, over the whole picture.
        {"shown at 100 x 75", [&] { return bitmapBlip(0xF01D, photo); }, whole(), 100, 75, nullptr, false, false, 102,
         77},
        {"shown at 250 x 187: less than halved", [&] { return bitmapBlip(0xF01D, photo); }, whole(), 250, 187,
         nullptr, false, false, 0, 0},
        {"halved across only", [&] { return bitmapBlip(0xF01D, photo); }, whole(), 100, 250, nullptr, false, false, 0,
         0},
        // The right half is kept (200 x 300) and shown at 50 x 75: the whole picture must keep
        // 52 * 400 / 200 pixels across.
        {"the right half kept", [&] { return bitmapBlip(0xF01D, photo); }, croppedPicture(0.5, 0, 0, 0), 50, 75,
         nullptr, false, false, 104, 77},
        {"JPEG not allowed", [&] { return bitmapBlip(0xF01D, photo); }, whole(), 100, 75,
         [](TestSettings& s) { s.jpeg = false; }, false, false, 0, 0},
        {"resizing not allowed", [&] { return bitmapBlip(0xF01D, photo); }, whole(), 100, 75,
         [](TestSettings& s) { s.resizing = false; }, false, false, 0, 0},
        {"PNG only", [&] { return bitmapBlip(0xF01D, photo); }, whole(), 100, 75, nullptr, true, false, 0, 0},
        {"shown with a transparent colour", [&] { return bitmapBlip(0xF01D, photo); }, whole(), 100, 75, nullptr,
         false, true, 0, 0},
        {"tagged not to be resized", [] { return bitmapBlip(0xF01D, jpeg(400, 300, 9, true)); }, whole(), 100, 75,
         nullptr, false, false, 0, 0},
        {"tagged not to become JPEG", [] { return bitmapBlip(0xF01D, jpeg(400, 300, 9, false, true)); }, whole(), 100,
         75, nullptr, false, false, 0, 0},
        {"a PNG record", [] { return bitmapBlip(0xF01E, encoded(picture(400, 300), RasterImage::imgfmt_PNG)); },
         whole(), 100, 75, nullptr, false, false, 0, 0},
        {"not a JPEG after all", [] { return bitmapBlip(0xF01D, Bytes{0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3}); }, whole(),
         100, 75, nullptr, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shape shape(c.crop, c.w, c.h);
        if (c.transparent)
            shape.get()->add(FOPTE{263, 0xFFFFFF});
        Candidate candidate(c.record(), {&shape});
        TestSettings settings;
        if (c.settings)
            c.settings(settings);
        const RasterImage::SizeHint hint = candidate.hint(settings, c.pngOnly);
        EXPECT_EQ(hint.minWidth, c.minW);
        EXPECT_EQ(hint.minHeight, c.minH);
    }
}

// The picture taken is the one the reduced decode gives: of the size, with the crops and
// (closely) the look of the full decode, and smaller on the way.
TEST(BlipReducedDecode, ResultShowsWhatTheFullDecodeShows)
{
    const Bytes photo = jpeg(800, 600);
    const struct {
        const char* name;
        double left, top;
        int32_t w, h;
        int x, y, rw, rh; // the region of the whole picture shown
    } cases[] = {
        {"whole picture", 0, 0, 100, 75, 0, 0, 800, 600},
        {"right part, bottom half", 0.25, 0.5, 150, 75, 200, 300, 600, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto crop = c.left != 0 || c.top != 0 ? croppedPicture(c.left, c.top, 0, 0) : whole();
        Shape reducedShape(crop, c.w, c.h), fullShape(crop, c.w, c.h), sameShape(crop, c.w, c.h);
        Candidate reduced(bitmapBlip(0xF01D, photo), {&reducedShape});
        Candidate full(bitmapBlip(0xF01D, photo), {&fullShape});
        Candidate same(bitmapBlip(0xF01D, photo), {&sameShape});
        TestSettings settings;

        const RasterImage::SizeHint hint = reduced.hint(settings);
        ASSERT_GT(hint.minWidth, 0);
        {
            MemoryInputStream in(reduced.bytes.data(), reduced.bytes.size());
            in.seek(static_cast<int>(reduced.blip.dataPosition()), 0);
            const RasterImage decoded(in, reduced.blip.dataSize(), RasterImage::imgfmt_JPEG, hint);
            EXPECT_LT(decoded.width(), 800) << "decoded reduced";
            EXPECT_EQ(decoded.storedWidth(), 800);
        }

        reduced.optimize(settings);
        full.optimizeDecoded(settings, RasterImage::SizeHint());
        same.optimizeDecoded(settings, hint);
        ASSERT_TRUE(reduced.blip.optimized());
        ASSERT_TRUE(full.blip.optimized());
        EXPECT_EQ(reduced.blip.blipType(), msoblipJPEG);
        EXPECT_TRUE(reduced.result() == same.result()) << "the picture as decoded with the hint";
        EXPECT_FALSE(reduced.result() == full.result()) << "not the picture decoded whole";

        const RasterImage now = pictureOf(reduced.blip);
        const RasterImage whole = pictureOf(full.blip);
        ASSERT_EQ(now.width(), c.w);
        ASSERT_EQ(now.height(), c.h);
        EXPECT_EQ(whole.width(), c.w);
        EXPECT_EQ(whole.height(), c.h);
        EXPECT_TRUE(cropOf(reducedShape) == cropOf(fullShape));
        EXPECT_TRUE(cropOf(reducedShape) == (MSORECT{0, 0, 0, 0}));
        const double close = psnr(now, whole);
        EXPECT_GT(close, 30.0);
        // The region shown is the one the full decode shows: the same picture shifted by a
        // few source pixels compares far worse.
        RasterImage shifted = picture(800, 600);
        shifted.crop(c.x + 16, c.y + 16, c.rw - 16, c.rh - 16);
        shifted.resample(c.w, c.h);
        RasterImage reference = picture(800, 600);
        reference.crop(c.x, c.y, c.rw, c.rh);
        reference.resample(c.w, c.h);
        EXPECT_GT(psnr(now, reference), psnr(now, shifted) + 3) << "close: " << close;
    }
}

// A picture the engine wrote before is judged by its stored size: shown at a little less than
// half, it is worth another pass although the reduced decode is nearly that size already.
TEST(BlipReducedDecode, AlreadyOptimizedCheckUsesTheStoredSize)
{
    Shape shape(whole(), 196, 146);
    Candidate candidate(bitmapBlip(0xF01D, jpeg(400, 300, 7)), {&shape});
    TestSettings settings;
    settings.quality = 7;
    ASSERT_GT(candidate.hint(settings).minWidth, 0);
    candidate.optimize(settings);
    ASSERT_TRUE(candidate.blip.optimized());
    const RasterImage now = pictureOf(candidate.blip);
    EXPECT_EQ(now.width(), 196);
    EXPECT_EQ(now.height(), 146);
}

// The hint is read from the segments before the frame; a tag between the scans of a
// progressive JPEG that forbids resizing is only seen by the decode, which must then start
// again at the full size.
TEST(BlipReducedDecode, ATagFoundLateStillKeepsThePictureWhole)
{
    svtrtest::ScopedTempDir dir;
    const Bytes data = svtrtest::jpegTaggedBetweenScans(dir.path(), ImageTag::mask_NoResize);
    ASSERT_FALSE(data.empty());

    Shape shape(whole(), 100, 75);
    Candidate candidate(bitmapBlip(0xF01D, data), {&shape});
    TestSettings settings;
    ASSERT_GT(candidate.hint(settings).minWidth, 0) << "the header shows no tag";
    candidate.optimize(settings);
    ASSERT_TRUE(candidate.blip.optimized()) << "re-encoded at a lower quality";
    const RasterImage now = pictureOf(candidate.blip);
    EXPECT_EQ(now.width(), 400);
    EXPECT_EQ(now.height(), 300);
}

} // namespace
