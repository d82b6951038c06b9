// The picture handle: shared pictures and copy-on-write, argument checks, the PNG chunk
// walk, construction from part of a stream, and the apply-or-measure wrapper.
#include "pic2_CodecTestUtil.h"

#include <climits>

#include "foundation/TempFile.h"
#include "picture/UnexpectedEOFException.h"

using namespace pic2;

namespace {

// A 6 x 4 RGB PNG whose pixels all differ.
Bytes rgbPng(const std::vector<Bytes>& extraBeforeIdat = {}, const std::vector<Bytes>& extraAfterIdat = {}) {
    // Each pixel gets the samples x*40, y*60 and x*y*10, so the last pixel (5, 3) is 200, 180,
    // 150. Every sample stays within 0..255, and no two pixels match, so a crop or resample shows
    // in the encoded bytes.
    std::vector<std::vector<unsigned>> rows;
    for (unsigned y = 0; y < 4; ++y) {
        std::vector<unsigned> row;
        for (unsigned x = 0; x < 6; ++x)
            for (unsigned v : {x * 40, y * 60, x * y * 10})
                row.push_back(v);
        rows.push_back(row);
    }
    // Colour type 2 at bit depth 8 is 8-bit RGB in the PNG format, which matches the three samples
    // per pixel built above.
    Bytes png = concat({pngSignature(), ihdr(6, 4, 8, 2)});
    // Extra chunks go between IHDR and IDAT, or after IDAT in the loop below, so a test can place
    // a chunk on either side of the image data.
    for (const Bytes& c : extraBeforeIdat)
        png = concat({png, c});
    png = concat({png, idat(rows, 8)});
    for (const Bytes& c : extraAfterIdat)
        png = concat({png, c});
    return concat({png, iend()});
}

// Each change must split the shared picture. The copy gets its own changed picture and keeps the
// animation flag and tag bytes, while the original keeps its 6 x 4 size, default quality 8,
// metadata flag off and identical pixels.
TEST(RasterImageCopy, CopiesShareUntilOneChanges) {
    struct Change {
        const char* name;
        std::function<void(RasterImage&)> apply;
        int width, height;
    } changes[] = {
        {"crop", [](RasterImage& r) { r.crop(1, 1, 3, 2); }, 3, 2},
        {"resample", [](RasterImage& r) { r.resample(3, 2); }, 3, 2},
        {"quality", [](RasterImage& r) { r.jpegQuality(2); }, 6, 4},
        {"metadata flag", [](RasterImage& r) { r.preserveJPEGMetadata(true); }, 6, 4},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        // The msOG chunk makes the picture animated, and the svTr chunk's byte 0x41 becomes its
        // tag, so both can be checked on the private copy.
        RasterImage original = decodeImage(rgbPng({pngChunk("msOG", {1}), pngChunk("svTr", {0x41})}),
                                           RasterImage::imgfmt_PNG);
        Bytes before = encodeImage(original, RasterImage::imgfmt_PNG);
        RasterImage copy(original);
        // A fresh copy shares the holder with the original, and nothing is duplicated before a
        // change.
        EXPECT_EQ(RasterImageTestAccess::holder(copy), RasterImageTestAccess::holder(original));
        EXPECT_TRUE(copy.isAnimated());
        EXPECT_EQ(copy.tag().data(), original.tag().data()) << "one tag, not a copy";

        // The settings-only changes (quality and the metadata flag) detach the copy too, as the
        // picture comparison below shows.
        c.apply(copy);
        EXPECT_NE(RasterImageTestAccess::picture(copy), RasterImageTestAccess::picture(original));
        EXPECT_EQ(copy.width(), c.width);
        EXPECT_EQ(copy.height(), c.height);
        EXPECT_TRUE(copy.isAnimated()) << "the private copy keeps the animation flag";
        EXPECT_EQ(tagBytesOf(copy), Bytes{0x41});

        EXPECT_EQ(original.width(), 6);
        EXPECT_EQ(original.height(), 4);
        EXPECT_EQ(original.jpegQuality(), 8);
        EXPECT_FALSE(original.preserveJPEGMetadata());
        EXPECT_EQ(encodeImage(original, RasterImage::imgfmt_PNG), before) << "the original's pixels";
    }
}

// A handle that is the sole owner of its picture changes it in place, so the picture pointer
// survives both a crop and a quality change.
TEST(RasterImageCopy, SoleOwnerChangesInPlace) {
    RasterImage img = decodeImage(rgbPng(), RasterImage::imgfmt_PNG);
    FastImage* picture = RasterImageTestAccess::picture(img);
    img.crop(0, 0, 2, 2);
    img.jpegQuality(3);
    EXPECT_EQ(RasterImageTestAccess::picture(img), picture);
    EXPECT_EQ(img.width(), 2);
    EXPECT_EQ(img.jpegQuality(), 3);

    // Once the other handle is gone, the survivor is the sole owner again.
    RasterImage shared(img);
    { RasterImage gone(shared); }
    // After gone is destroyed, img still shares the picture with shared, so this change must give
    // shared a picture of its own.
    shared.jpegQuality(4);
    EXPECT_NE(RasterImageTestAccess::picture(shared), picture) << "img still shares";
    FastImage* own = RasterImageTestAccess::picture(shared);
    // Shared is now the sole owner of that new picture, so it changes it in place.
    shared.jpegQuality(5);
    EXPECT_EQ(RasterImageTestAccess::picture(shared), own);
    EXPECT_EQ(img.jpegQuality(), 3);
}

// Encoding only reads the picture. Both writes leave the copy sharing, the tag empty and the
// quality at 8, even though encoded output carries the encoder's own tag.
TEST(RasterImageCopy, WritingChangesNothingAnyCopyReports) {
    RasterImage img = decodeImage(fixture("grey.jpg"), RasterImage::imgfmt_JPEG);
    RasterImage copy(img);
    encodeImage(img, RasterImage::imgfmt_JPEG);
    encodeImage(img, RasterImage::imgfmt_PNG);
    EXPECT_EQ(RasterImageTestAccess::holder(copy), RasterImageTestAccess::holder(img));
    EXPECT_EQ(img.tag().size(), 0u);
    EXPECT_EQ(img.jpegQuality(), 8);
}

// Each rejected call must throw its exact message and leave the copy shared and at 6 x 4, so the
// argument checks run before the copy detaches.
TEST(RasterImageArguments, CropAndResampleChecks) {
    struct Case {
        const char* name;
        std::function<void(RasterImage&)> call;
        const wchar_t* error;  // null: accepted
    } cases[] = {
        {"whole picture", [](RasterImage& r) { r.crop(0, 0, 6, 4); }, nullptr},
        {"last column", [](RasterImage& r) { r.crop(5, 0, 1, 1); }, nullptr},
        {"one past the edge", [](RasterImage& r) { r.crop(5, 0, 2, 1); }, L"Out-of-bounds crop attempted"},
        {"below the bottom", [](RasterImage& r) { r.crop(0, 3, 1, 2); }, L"Out-of-bounds crop attempted"},
        {"negative x", [](RasterImage& r) { r.crop(-1, 0, 1, 1); }, L"Out-of-bounds crop attempted"},
        {"negative y", [](RasterImage& r) { r.crop(0, -1, 1, 1); }, L"Out-of-bounds crop attempted"},
        {"x + width overflows", [](RasterImage& r) { r.crop(INT_MAX, 0, 1, 1); }, L"Out-of-bounds crop attempted"},
        {"y + height overflows", [](RasterImage& r) { r.crop(0, 2, 1, INT_MAX); }, L"Out-of-bounds crop attempted"},
        {"zero width", [](RasterImage& r) { r.crop(0, 0, 0, 5); }, L"Crop attempted with width or height <= 0"},
        {"size checked before bounds", [](RasterImage& r) { r.crop(-7, 99, 3, -1); },
         L"Crop attempted with width or height <= 0"},
        {"resample to zero width", [](RasterImage& r) { r.resample(0, 10); },
         L"Resample attempted with width or height <= 0"},
        {"resample to negative height", [](RasterImage& r) { r.resample(3, -2); },
         L"Resample attempted with width or height <= 0"},
    };
    // The far edge is inclusive: crop(5, 0, 1, 1) ends at 6, the width, while crop(5, 0, 2, 1)
    // ends at 7. INT_MAX + 1 must be caught rather than wrap, and crop(-7, 99, 3, -1) shows that
    // the size check comes before the bounds check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterImage img = decodeImage(rgbPng(), RasterImage::imgfmt_PNG);
        RasterImage copy(img);
        if (c.error == nullptr) {
            EXPECT_NO_THROW(c.call(copy));
            continue;
        }
        EXPECT_EQ(rasterError([&] { c.call(copy); }), c.error);
        EXPECT_EQ(RasterImageTestAccess::holder(copy), RasterImageTestAccess::holder(img)) << "still shared";
        EXPECT_EQ(copy.width(), 6);
        EXPECT_EQ(copy.height(), 4);
    }
}

// Format values 0, 3 and 42 decode to an empty, non-animated 0 x 0 picture instead of throwing.
// Encoding to 0, 3, 4 or 5 yields no bytes.
TEST(RasterImageFormats, EmptyFormatsAndWritesThatWriteNothing) {
    Bytes png = rgbPng();
    for (int format : {0, 3, 42}) {
        SCOPED_TRACE(format);
        RasterImage img = decodeImage(png, static_cast<RasterImage::ImageFormat>(format));
        EXPECT_EQ(img.width(), 0);
        EXPECT_EQ(img.height(), 0);
        EXPECT_FALSE(img.isAnimated());
    }
    RasterImage img = decodeImage(png, RasterImage::imgfmt_PNG);
    for (int format : {0, 3, 4, 5}) {
        SCOPED_TRACE(format);
        EXPECT_TRUE(encodeImage(img, static_cast<RasterImage::ImageFormat>(format)).empty());
    }
}

// The second write replaces the file's contents, so reading it back as PNG gives the 6-wide
// picture. The read-back tag is marked already optimized by the encoder.
TEST(RasterImageFormats, WritesIntoATemporaryFile) {
    RasterImage img = decodeImage(rgbPng(), RasterImage::imgfmt_PNG);
    TempFile file(true);
    img.write(file, RasterImage::imgfmt_JPEG);
    img.write(file, RasterImage::imgfmt_PNG);  // truncates what was there
    TempFileInputStream in(file);
    RasterImage back(in, RasterImage::imgfmt_PNG);
    EXPECT_EQ(back.width(), 6);
    EXPECT_TRUE(back.tag().isMarkedAlreadyOptimized());
}

// Construction with a byte limit consumes exactly that many bytes, so the next read returns the
// first byte after the PNG.
TEST(RasterImageStream, LimitedConstructionLeavesTheRestOfTheInput) {
    Bytes png = rgbPng();
    Bytes data = concat({png, bytesOf("XYZ")});
    MemoryInputStream in(data.data(), data.size());
    RasterImage img(in, png.size(), RasterImage::imgfmt_PNG);
    EXPECT_EQ(img.width(), 6);
    EXPECT_EQ(in.read(), 'X');

    // A shorter input is no error at this level: what comes is decoded.
    MemoryInputStream whole(png.data(), png.size());
    RasterImage more(whole, png.size() + 1000, RasterImage::imgfmt_PNG);
    EXPECT_EQ(more.height(), 4);
}

// Decoder failures reach the caller as a per-format message, and empty JPEG input gives the
// generic read error.
TEST(RasterImageStream, ReaderFailuresBecomeRasterImageExceptions) {
    EXPECT_EQ(rasterError([] { decodeImage(bytesOf("definitely not a png"), RasterImage::imgfmt_PNG); }),
              L"Not a PNG file");
    EXPECT_EQ(rasterError([] { decodeImage(bytesOf("BM but not really a bitmap"), RasterImage::imgfmt_BMP); }),
              L"Not a BMP file");
    EXPECT_EQ(rasterError([] { decodeImage({}, RasterImage::imgfmt_JPEG); }), L"JPEG read error");
}

// The walk reports animation when an msOG chunk of any length appears before IEND. It stops at
// IEND, and input without the PNG signature gives false rather than an error.
TEST(RasterImageAnimation, ChunkWalk) {
    Bytes png = rgbPng();
    Bytes signature = pngSignature();
    struct Case {
        const char* name;
        Bytes data;
        bool animated;
    } cases[] = {
        {"plain", png, false},
        {"msOG before the image data", rgbPng({pngChunk("msOG", {1, 2, 3})}), true},
        {"msOG after the image data", rgbPng({}, {pngChunk("msOG", {})}), true},
        {"msOG after IEND is not looked at", concat({png, pngChunk("msOG", {})}), false},
        {"IEND first", concat({signature, iend(), bytesOf("junk")}), false},
        {"not a PNG", bytesOf("0123456789abcdef"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryInputStream in(c.data.data(), c.data.size());
        EXPECT_EQ(RasterImageTestAccess::walk(in), c.animated);
    }
    // Decoding a PNG sets isAnimated from the same walk, and the JPEG fixture is not animated.
    EXPECT_TRUE(decodeImage(rgbPng({}, {pngChunk("msOG", {})}), RasterImage::imgfmt_PNG).isAnimated());
    EXPECT_FALSE(decodeImage(png, RasterImage::imgfmt_PNG).isAnimated());
    EXPECT_FALSE(decodeImage(fixture("grey.jpg"), RasterImage::imgfmt_JPEG).isAnimated());
}

// Input that ends before the walk finishes IEND throws, even when it ends inside the 8-byte
// signature.
TEST(RasterImageAnimation, WalkRunningOffTheEndFails) {
    Bytes iendWithoutCrc = concat({pngSignature(), Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D'}});
    Bytes cutInsideIdat = rgbPng();
    // 8 signature bytes plus the 25-byte IHDR chunk (4 length, 4 type, 13 data, 4 CRC) plus 12
    // bytes ends inside IDAT, after its length, its type and 4 data bytes.
    cutInsideIdat.resize(8 + 25 + 12);
    for (const Bytes& data : {Bytes{0x89, 'P', 'N'}, iendWithoutCrc, cutInsideIdat}) {
        SCOPED_TRACE(data.size());
        EXPECT_THROW(decodeImage(data, RasterImage::imgfmt_PNG), UnexpectedEOFException);
    }
}

// In simulate mode the wrapper only tracks the size it would give. Arguments go unchecked, so a
// crop to -5 wide is recorded, and img keeps its pixels. The wrapper's tag is a separate object
// holding the same bytes.
TEST(RasterImageWrapper, MeasureOrApply) {
    RasterImage img = decodeImage(rgbPng({pngChunk("svTr", {0x81})}), RasterImage::imgfmt_PNG);

    RasterImageWrapper measure(img, RasterImageWrapper::mode_Simulate);
    EXPECT_EQ(measure.width(), 6);
    EXPECT_NO_THROW(measure.crop(0, 0, -5, 7));
    EXPECT_EQ(measure.width(), -5);
    EXPECT_EQ(measure.height(), 7);
    measure.resample(2, 1);
    EXPECT_EQ(measure.width(), 2);
    EXPECT_EQ(img.width(), 6) << "measuring leaves the picture alone";
    EXPECT_NE(&measure.tag(), &img.tag());
    EXPECT_EQ(tagBytesOf(measure.tag()), Bytes{0x81});

    // In apply mode each call reaches img, and the tag is img's own. A call that img refuses
    // throws and leaves the wrapper's size unchanged.
    RasterImageWrapper apply(img, RasterImageWrapper::mode_Apply);
    EXPECT_EQ(&apply.tag(), &img.tag());
    EXPECT_EQ(rasterError([&] { apply.crop(0, 0, -5, 7); }), L"Crop attempted with width or height <= 0");
    EXPECT_EQ(img.width(), 6);
    EXPECT_EQ(apply.width(), 6) << "a refused operation is not recorded";
    // crop(1, 0, 4, 4) then resample(2, 2) takes img from 6 x 4 to 4 x 4 to 2 x 2.
    apply.crop(1, 0, 4, 4);
    apply.resample(2, 2);
    EXPECT_EQ(img.width(), 2);
    EXPECT_EQ(img.height(), 2);
    EXPECT_EQ(apply.width(), 2);

    // Any mode other than apply only measures.
    RasterImageWrapper other(img, static_cast<RasterImageWrapper::EMode>(7));
    other.resample(1, 1);
    EXPECT_EQ(img.width(), 2);
}

} // namespace
