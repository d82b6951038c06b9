// Decoding work saved where the result shows the same: JPEG pictures decoded reduced when
// the caller needs fewer pixels, changes of a shared picture made without copying it whole,
// and pictures read where they lie in their stream (no private copy).
#include "pic2_CodecTestUtil.h"

#include <cmath>
#include <cstdlib>

#include "FastImageTestAccess.h"
#include "foundation/TempFile.h"
#include "picture/PictureWork.h"
#include "picture/UnexpectedEOFException.h"

using namespace pic2;

namespace {

// A w x h RGB JPEG of smooth gradients (so that a reduced decode can be compared with an
// averaged full one), written by our own encoder at its default quality, optionally with
// an Exif segment.
Bytes gradientJpeg(long w, long h, bool exif = false) {
    // The picture is built directly in memory, so the JPEG comes from known pixels rather than
    // from a fixture.
    std::unique_ptr<FastImage> img(FastImageTestAccess::makeDirect(FastImage::CT_RGB, w, h));
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            unsigned char* p = FastImageTestAccess::pixel(*img, x, y);
            // Red ramps from 0 at x = 0 to 255 at x = w - 1; for w = 64, x = 63 gives 63 * 255 /
            // 63 = 255. Green does the same down the rows.
            p[0] = static_cast<unsigned char>(x * 255 / (w - 1));
            p[1] = static_cast<unsigned char>(y * 255 / (h - 1));
            // Blue is a sine of (x + y) / 9, scaled by 100 around 128, so it stays between 28 and
            // 228.
            p[2] = static_cast<unsigned char>(128 + 100 * std::sin((x + y) / 9.0));
        }
    // encodeDirect uses the picture code's own encoder, whose output carries the tag that the
    // tests later find marked already optimized.
    Bytes jpeg = encodeDirect(*img, RasterImage::imgfmt_JPEG);
    if (exif)
        jpeg = withSegments(jpeg, {jpegSegment(0xE1, bytesOf(std::string("Exif\0\0MM", 8)))});
    return jpeg;
}

// The bytes of a decoded picture's rows (width x bytes a pixel each).
Bytes pixelsOf(RasterImage& img, int bpp) {
    FastImage* f = RasterImageTestAccess::picture(img);
    Bytes out;
    // Each row copies width x bpp bytes starting at y * stride and drops any bytes past the
    // pixels, so pictures with different strides compare equal.
    for (uint64_t y = 0; y < f->height(); ++y) {
        const unsigned char* row = f->imageData() + y * size_t(f->stride());
        out.insert(out.end(), row, row + f->width() * size_t(bpp));
    }
    return out;
}

RasterImage decodeWithHint(const Bytes& data, RasterImage::ImageFormat format, int minW, int minH) {
    MemoryInputStream in(data.data(), data.size());
    RasterImage::SizeHint hint;
    hint.minWidth = minW;
    hint.minHeight = minH;
    // The byte count limits how much of the stream the constructor reads, and the hint asks for at
    // least minW x minH pixels.
    return RasterImage(in, static_cast<unsigned long>(data.size()), format, hint);
}

// The expected value is the largest denominator among 8, 4, 2 and 1 whose reduced size, rounded
// up, still covers both minimums. For 64 x 48 needing 9 x 6, 1/8 gives 8 x 6, which is too narrow,
// so 1/4 gives 16 x 12. A zero in either minimum means no reduction, and 65 x 49 at 1/8 rounds up
// to 9 x 7.
TEST(ReducedJpegDecode, TheLargestReductionThatKeepsTheSizeAskedFor) {
    const struct {
        uint64_t w, h;
        long minW, minH;
        int expected;
    } cases[] = {
        {64, 48, 0, 0, 1},    // no hint
        {64, 48, 8, 0, 1},    // half a hint is none
        {64, 48, 8, 6, 8},
        {64, 48, 9, 6, 4},
        {64, 48, 16, 12, 4},
        {64, 48, 17, 12, 2},
        {64, 48, 32, 24, 2},
        {64, 48, 32, 25, 1},
        {64, 48, 64, 48, 1},
        {64, 48, 100, 100, 1},  // more than there is
        {65, 49, 9, 7, 8},      // reduced sizes round up: 65 / 8 gives 9 pixels
        {1, 1, 1, 1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " for " + std::to_string(c.minW) + "x" +
                     std::to_string(c.minH));
        EXPECT_EQ(FastImage::jpegScaleDenominator(c.w, c.h, c.minW, c.minH), c.expected);
    }
}

// A reduced decode must still report the full 64 x 48 as the stored size. It must also keep the
// encoder's tag and the Exif segment, and give pixels close to a full decode averaged down.
TEST(ReducedJpegDecode, DecodesReducedKeepingTagMetadataAndStoredSize) {
    const Bytes jpeg = gradientJpeg(64, 48, true);
    RasterImage full = decodeWithHint(jpeg, RasterImage::imgfmt_JPEG, 0, 0);
    ASSERT_EQ(full.width(), 64);
    ASSERT_EQ(full.height(), 48);
    const size_t metadata = RasterImageTestAccess::picture(full)->metadataSegments().size();
    ASSERT_EQ(metadata, 1u);

    const struct {
        int minW, minH;
        int w, h;
    } cases[] = {{8, 6, 8, 6}, {10, 6, 16, 12}, {16, 12, 16, 12}, {20, 12, 32, 24}, {33, 2, 64, 48}};
    // 10 x 6 needs more than the 8 columns that 1/8 gives, so 1/4 gives 16 x 12. 33 x 2 needs more
    // than the 32 columns that 1/2 gives, so the picture is decoded whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.minW) + "x" + std::to_string(c.minH));
        RasterImage img = decodeWithHint(jpeg, RasterImage::imgfmt_JPEG, c.minW, c.minH);
        EXPECT_EQ(img.width(), c.w);
        EXPECT_EQ(img.height(), c.h);
        EXPECT_EQ(img.storedWidth(), 64);
        EXPECT_EQ(img.storedHeight(), 48);
        EXPECT_TRUE(img.tag().isMarkedAlreadyOptimized()) << "the tag our encoder wrote";
        EXPECT_EQ(RasterImageTestAccess::picture(img)->metadataSegments().size(), metadata);

        // The reduced picture shows what the full one averaged down shows.
        RasterImage averaged(full);
        // Resampling a copy averages the full decode down to the reduced size, giving a reference
        // picture with the same dimensions and byte count.
        averaged.resample(c.w, c.h);
        const Bytes a = pixelsOf(img, 3), b = pixelsOf(averaged, 3);
        ASSERT_EQ(a.size(), b.size());
        double total = 0;
        for (size_t i = 0; i < a.size(); ++i)
            total += std::abs(int(a[i]) - int(b[i]));
        // The mean absolute difference per sample must stay under 4 out of 255.
        EXPECT_LT(total / a.size(), 4.0);

        // Stored size and tag survive the changes the optimizer makes.
        img.crop(0, 0, c.w / 2, c.h / 2);
        EXPECT_EQ(img.storedWidth(), 64);
        RasterImage copy(img);
        copy.resample(2, 2);
        EXPECT_EQ(copy.storedHeight(), 48);
    }
}

// Colour type 0 at depth 8 is 8-bit grey. The PNG decodes at full size whatever the hint, so the
// stored and decoded widths agree.
TEST(ReducedJpegDecode, OtherFormatsIgnoreTheHint) {
    Bytes png = concat({pngSignature(), ihdr(8, 8, 8, 0),
                        idat(std::vector<std::vector<unsigned>>(8, std::vector<unsigned>(8, 77)), 8), iend()});
    RasterImage img = decodeWithHint(png, RasterImage::imgfmt_PNG, 1, 1);
    EXPECT_EQ(img.width(), 8);
    EXPECT_EQ(img.storedWidth(), 8);
}

// shrinkHint returns 0 x 0 (no hint) when the target is more than half the region in either
// direction, and also for an empty region, an empty target or no picture. In the two hinted cases
// the minimum is the target plus 2, scaled by picture over region: (200 + 2) x 400 / 400 = 202,
// and (100 + 2) x 800 / 400 = 204.
TEST(ReducedJpegDecode, ShrinkHintOnlyForATargetAtMostHalfTheRegion) {
    const struct {
        const char* name;
        int width, height;
        double regionW, regionH, targetW, targetH;
        int minW, minH;
    } cases[] = {
        {"exactly half", 400, 300, 400, 300, 200, 150, 202, 152},
        {"a quarter of a cropped region", 800, 600, 400, 300, 100, 75, 204, 154},
        {"just over half across", 400, 300, 400, 300, 200.5, 100, 0, 0},
        {"just over half down", 400, 300, 400, 300, 100, 150.5, 0, 0},
        {"an empty region", 400, 300, 0, 300, 0, 100, 0, 0},
        {"an empty target", 400, 300, 400, 300, 0, 0, 0, 0},
        {"no picture", 0, 0, 400, 300, 100, 75, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RasterImage::SizeHint hint =
            RasterImage::shrinkHint(c.width, c.height, c.regionW, c.regionH, c.targetW, c.targetH);
        EXPECT_EQ(hint.minWidth, c.minW);
        EXPECT_EQ(hint.minHeight, c.minH);
    }
}

// The header reader gives the stored size and the tag within the byte limit, and it accepts null
// for the height or the tag.
TEST(ReducedJpegDecode, HeaderGivesTheStoredSizeAndTag) {
    const Bytes jpeg = gradientJpeg(40, 24);
    Bytes data = concat({jpeg, bytesOf("rest")});
    MemoryInputStream in(data.data(), data.size());
    int w = 0, h = 0;
    ImageTag tag;
    RasterImage::readJPEGHeader(in, static_cast<unsigned long>(jpeg.size()), &w, &h, &tag);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 24);
    EXPECT_TRUE(tag.isMarkedAlreadyOptimized());

    Bytes untagged = fixture("grey.jpg");
    MemoryInputStream plain(untagged.data(), untagged.size());
    RasterImage::readJPEGHeader(plain, static_cast<unsigned long>(untagged.size()), &w, nullptr, &tag);
    EXPECT_EQ(w, 16);
    // The tag left over from the first call is cleared for a file that has none.
    EXPECT_EQ(tag.size(), 0u);

    // Both non-JPEG bytes and empty input throw the generic JPEG read error.
    for (const Bytes& bad : {bytesOf("not a jpeg at all"), Bytes{}}) {
        MemoryInputStream bin(bad.data(), bad.size());
        EXPECT_EQ(rasterError([&] {
                      RasterImage::readJPEGHeader(bin, static_cast<unsigned long>(bad.size()), &w, &h, nullptr);
                  }),
                  L"JPEG read error");
    }
}

// ---- shared pictures ------------------------------------------------------------------

// A picture changed while shared must come out exactly as the same change made by its sole
// owner, whatever its layout.
TEST(SharedPictureChanges, MatchAPrivateChange) {
    std::vector<std::vector<unsigned>> greyRows, rgbaRows, paletteRows;
    for (unsigned y = 0; y < 6; ++y) {
        std::vector<unsigned> g, a, p;
        for (unsigned x = 0; x < 9; ++x) {
            // Grey samples (x * 31 + y * 17) mod 256 differ along rows and columns. Pixel (1, 0)
            // holds 31, the grey value that the tRNS chunk marks transparent.
            g.push_back((x * 31 + y * 17) % 256);
            // Colour type 6 carries four samples per pixel, and 255 - x * 20 gives each column its
            // own alpha.
            for (unsigned v : {x * 28, y * 40, (x + y) * 13, 255 - x * 20})
                a.push_back(v % 256);
            // Palette indices 0..2 are stored at bit depth 2 and looked up in the three-entry red,
            // green and blue PLTE below.
            p.push_back((x + y) % 3);
        }
        greyRows.push_back(g);
        rgbaRows.push_back(a);
        paletteRows.push_back(p);
    }
    const Bytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    const struct {
        const char* name;
        Bytes data;
        RasterImage::ImageFormat format;
    } pictures[] = {
        {"grey", concat({pngSignature(), ihdr(9, 6, 8, 0), idat(greyRows, 8), iend()}), RasterImage::imgfmt_PNG},
        {"grey with a transparent colour",
         concat({pngSignature(), ihdr(9, 6, 8, 0), pngChunk("tRNS", {0, 31}), idat(greyRows, 8), iend()}),
         RasterImage::imgfmt_PNG},
        {"RGBA", concat({pngSignature(), ihdr(9, 6, 8, 6), idat(rgbaRows, 8), iend()}), RasterImage::imgfmt_PNG},
        {"palette", concat({pngSignature(), ihdr(9, 6, 2, 3), pngChunk("PLTE", palette), idat(paletteRows, 2), iend()}),
         RasterImage::imgfmt_PNG},
        {"JPEG", gradientJpeg(9, 6, true), RasterImage::imgfmt_JPEG},
    };
    const struct {
        const char* name;
        std::function<void(RasterImage&)> apply;
    } changes[] = {
        {"crop", [](RasterImage& r) { r.crop(2, 1, 5, 4); }},
        {"resample", [](RasterImage& r) { r.resample(4, 3); }},
        {"crop then resample", [](RasterImage& r) { r.crop(1, 1, 8, 5); r.resample(3, 2); }},
    };
    for (const auto& p : pictures) {
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(p.name) + ", " + c.name);
            RasterImage sole = decodeImage(p.data, p.format);
            // The sole owner gets the same quality and metadata settings as the shared one, so
            // their JPEG encodings can be compared byte for byte.
            sole.jpegQuality(3);
            sole.preserveJPEGMetadata(true);
            c.apply(sole);

            RasterImage original = decodeImage(p.data, p.format);
            original.jpegQuality(3);
            original.preserveJPEGMetadata(true);
            const Bytes before = encodeImage(original, RasterImage::imgfmt_PNG);
            // The change is made on a copy that still shares the original's picture.
            RasterImage shared(original);
            c.apply(shared);

            EXPECT_EQ(encodeImage(original, RasterImage::imgfmt_PNG), before) << "the shared picture is unchanged";
            EXPECT_EQ(shared.width(), sole.width());
            EXPECT_EQ(shared.height(), sole.height());
            EXPECT_EQ(shared.isTransparent(), sole.isTransparent());
            EXPECT_EQ(shared.rawSize(), sole.rawSize());
            EXPECT_EQ(tagBytesOf(shared), tagBytesOf(sole));
            EXPECT_EQ(shared.storedWidth(), sole.storedWidth());
            EXPECT_EQ(encodeImage(shared, RasterImage::imgfmt_PNG), encodeImage(sole, RasterImage::imgfmt_PNG));
            if (p.format == RasterImage::imgfmt_JPEG) {
                EXPECT_EQ(encodeImage(shared, RasterImage::imgfmt_JPEG), encodeImage(sole, RasterImage::imgfmt_JPEG))
                    << "quality, metadata and tag carried over";
            }
        }
    }
}

// ---- where the picture is read from ---------------------------------------------------

// Hides the stream's type, so the picture code cannot tell it may seek: it must read the
// input once, in order.
class OneWayInputStream : public InputStreamDecorator {
public:
    explicit OneWayInputStream(InputStream& in) : InputStreamDecorator(in) {}
    // A seek counts as a test failure but still returns, so the test goes on to check what was
    // read.
    void seek(int, int) override { ADD_FAILURE() << "seek on a one-way stream"; }
};

// Each picture sits between a leading '<' and a trailing '>tail'. The constructor must consume
// exactly c.data.size() bytes, whether decoding succeeds or throws, from a seekable memory stream
// and from the one-way wrapper.
TEST(PictureInput, ReadOncePicturesLeaveTheRestOfTheInputAlsoWhenTheyFail) {
    Bytes png = concat({pngSignature(), ihdr(4, 2, 8, 0),
                        idat(std::vector<std::vector<unsigned>>(2, std::vector<unsigned>(4, 9)), 8), iend()});
    Bytes animatedPng = concat({pngSignature(), ihdr(4, 2, 8, 0), pngChunk("msOG", {1}),
                                idat(std::vector<std::vector<unsigned>>(2, std::vector<unsigned>(4, 9)), 8), iend()});
    Bytes jpeg = gradientJpeg(16, 8);
    Bytes brokenJpeg = bytesOf("not a jpeg, fails to decode");
    const struct {
        const char* name;
        Bytes data;
        RasterImage::ImageFormat format;
        int width;  // 0: decoding fails
        bool animated;
    } cases[] = {
        {"PNG", png, RasterImage::imgfmt_PNG, 4, false},
        {"animated PNG", animatedPng, RasterImage::imgfmt_PNG, 4, true},
        {"JPEG", jpeg, RasterImage::imgfmt_JPEG, 16, false},
        {"broken JPEG", brokenJpeg, RasterImage::imgfmt_JPEG, 0, false},
        {"broken PNG", bytesOf("\x89PNG\r\n\x1a\n but no chunks that make sense"), RasterImage::imgfmt_PNG, 0, false},
    };
    for (bool oneWay : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (oneWay ? " from a one-way stream" : " from memory"));
            Bytes data = concat({bytesOf("<"), c.data, bytesOf(">tail")});
            MemoryInputStream memory(data.data(), data.size());
            OneWayInputStream wrapped(memory);
            // Both choices read the same bytes, and the wrapper only hides that the memory stream
            // can seek.
            InputStream& in = oneWay ? static_cast<InputStream&>(wrapped) : memory;
            ASSERT_EQ(in.read(), '<');
            bool failed = false;
            try {
                RasterImage img(in, static_cast<unsigned long>(c.data.size()), c.format);
                EXPECT_EQ(img.width(), c.width);
                EXPECT_EQ(img.isAnimated(), c.animated);
            } catch (const Exception&) {
                failed = true;
            }
            // A width of 0 in the table marks the cases that must throw.
            EXPECT_EQ(failed, c.width == 0);
            EXPECT_EQ(in.read(), '>') << "the input continues right after the picture";
        }
    }
}

// Each input ends before the walk can finish, and the stream without a limit must throw
// UnexpectedEOFException whether or not it can seek.
TEST(PictureInput, TheChunkWalkFailsTheSameWayOnEitherKindOfStream) {
    Bytes cut = concat({pngSignature(), ihdr(4, 2, 8, 0)});
    cut.resize(cut.size() - 3);  // inside the IHDR chunk's CRC
    const Bytes cases[] = {Bytes{0x89, 'P', 'N'}, concat({pngSignature(), Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D'}}), cut};
    for (bool oneWay : {false, true}) {
        for (const Bytes& data : cases) {
            SCOPED_TRACE(std::to_string(data.size()) + (oneWay ? " bytes, one way" : " bytes"));
            MemoryInputStream memory(data.data(), data.size());
            OneWayInputStream wrapped(memory);
            InputStream& in = oneWay ? static_cast<InputStream&>(wrapped) : memory;
            EXPECT_THROW(RasterImage(in, RasterImage::imgfmt_PNG), UnexpectedEOFException);
        }
    }
}

// The pictures are written back to back into one file. Each limited construction starts where the
// previous one stopped, and reading the 'e' shows the PNG was read to its last byte and no
// further.
TEST(PictureInput, PicturesAreReadFromTemporaryFilesWhereTheyLie) {
    Bytes jpeg = gradientJpeg(16, 8);
    Bytes png = concat({pngSignature(), ihdr(4, 2, 8, 0), pngChunk("msOG", {}),
                        idat(std::vector<std::vector<unsigned>>(2, std::vector<unsigned>(4, 9)), 8), iend()});
    TempFile file;
    {
        // The output stream is closed inside its own scope before the input stream opens the same
        // file.
        TempFileOutputStream out(&file);
        Bytes all = concat({jpeg, png, bytesOf("end")});
        out.write(all.data(), static_cast<unsigned long>(all.size()));
        out.close();
    }
    TempFileInputStream in(file);
    RasterImage first(in, static_cast<unsigned long>(jpeg.size()), RasterImage::imgfmt_JPEG);
    RasterImage second(in, static_cast<unsigned long>(png.size()), RasterImage::imgfmt_PNG);
    EXPECT_EQ(first.width(), 16);
    EXPECT_EQ(second.width(), 4);
    EXPECT_TRUE(second.isAnimated());
    EXPECT_EQ(in.read(), 'e');
}

// What an observer of the picture work is told: the measuring programs redo exactly this.
struct WorkLog : PictureWorkObserver {
    struct Decode {
        uint64_t number;
        int format;
        Bytes bytes;
        int denominator;
        uint64_t width, height;
    };
    struct Encode {
        uint64_t decode;
        int format, level;
        uint64_t width, height;
    };
    void decoded(uint64_t number, int format, const std::vector<unsigned char>& bytes, int denominator, uint64_t w,
                 uint64_t h) override {
        decodes.push_back({number, format, bytes, denominator, w, h});
    }
    void encoded(uint64_t decode, int format, int level, uint64_t w, uint64_t h) override {
        encodes.push_back({decode, format, level, w, h});
    }
    std::vector<Decode> decodes;
    std::vector<Encode> encodes;
};

// With the observer installed, each successful decode is reported once with its input bytes,
// denominator and decoded size. Each encode is reported with the number of the decode it traces
// back to, through copies, crops and resamples.
TEST(PictureWork, ObserverSeesEachDecodeAndTheEncodesOfWhatCameFromIt) {
    const Bytes jpeg = gradientJpeg(160, 120);
    const Bytes png = encodeDirect(*decodeDirect(jpeg, 2), RasterImage::imgfmt_PNG);
    WorkLog log;
    observePictureWork(&log);
    {
        // A JPEG decoded at 1/4 (40 x 30 keeps the 35 x 25 asked for), shared, cropped and
        // resampled in a copy: the encodes of the copy count for the same decode.
        RasterImage first = decodeWithHint(jpeg, RasterImage::imgfmt_JPEG, 35, 25);
        RasterImage copy(first);
        // From (2, 2), a 36 x 26 crop ends at 38 x 28, inside 40 x 30. The resample then gives the
        // 18 x 13 that the encode reports.
        copy.crop(2, 2, 36, 26);
        copy.resample(18, 13);
        copy.jpegQuality(6);
        encodeImage(copy, RasterImage::imgfmt_JPEG);
        encodeImage(first, RasterImage::imgfmt_PNG);
        // A PNG read from a stream that cannot be rewound (copied first): full size.
        MemoryInputStream memory(png.data(), png.size());
        LimitedInputStream once(memory, static_cast<unsigned long>(png.size()));
        RasterImage second(once, static_cast<unsigned long>(png.size()), RasterImage::imgfmt_PNG);
        encodeImage(second, RasterImage::imgfmt_PNG);
        // A decode that fails is not reported.
        EXPECT_THROW(decodeWithHint(bytesOf("not a picture"), RasterImage::imgfmt_JPEG, 0, 0), RasterImageException);
    }
    // Without an observer nothing is reported, so the decode and encode on the next line are
    // absent from the log.
    observePictureWork(nullptr);
    encodeImage(decodeWithHint(jpeg, RasterImage::imgfmt_JPEG, 0, 0), RasterImage::imgfmt_JPEG);

    ASSERT_EQ(log.decodes.size(), 2u);
    const WorkLog::Decode& j = log.decodes[0];
    const WorkLog::Decode& p = log.decodes[1];
    EXPECT_EQ(j.format, RasterImage::imgfmt_JPEG);
    EXPECT_EQ(j.bytes, jpeg);  // the decoder reads up to the end-of-image marker, the file's end
    EXPECT_EQ(j.denominator, 4);
    EXPECT_EQ(std::make_pair(j.width, j.height), std::make_pair(uint64_t(40), uint64_t(30)));
    EXPECT_EQ(p.format, RasterImage::imgfmt_PNG);
    EXPECT_EQ(p.bytes, png);
    EXPECT_EQ(p.denominator, 1);
    EXPECT_EQ(std::make_pair(p.width, p.height), std::make_pair(uint64_t(160), uint64_t(120)));
    EXPECT_NE(j.number, p.number);

    ASSERT_EQ(log.encodes.size(), 3u);
    // Encodes appear in call order. Their levels, 6 for the copy and 8 for the others, match the
    // quality set on the copy and the default of 8.
    const WorkLog::Encode expected[] = {{j.number, RasterImage::imgfmt_JPEG, 6, 18, 13},
                                        {j.number, RasterImage::imgfmt_PNG, 8, 40, 30},
                                        {p.number, RasterImage::imgfmt_PNG, 8, 160, 120}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log.encodes[i].decode, expected[i].decode);
        EXPECT_EQ(log.encodes[i].format, expected[i].format);
        EXPECT_EQ(log.encodes[i].level, expected[i].level);
        EXPECT_EQ(log.encodes[i].width, expected[i].width);
        EXPECT_EQ(log.encodes[i].height, expected[i].height);
    }
}

} // namespace
