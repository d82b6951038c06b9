/*
 * These tests cover the BMP reader on files built by makeBmp from a BmpSpec. Some drive BMPReader
 * directly: readHeader must succeed first, then readRow is called once per file row, and the tests
 * check what the header reports and that each row's padding is consumed. Others decode whole files
 * and check the resulting FastImage: BGR bytes turned to RGB, bottom-up rows reversed into picture
 * order, palette indexes unpacked to one byte each, and missing rows left zero. The remaining
 * tests pin which headers are accepted or refused, the pixel-count limit, the pixel data offset
 * and how short files are handled.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "FastImageTestAccess.h"
#include "foundation/Streams.h"
#include "picture/BMPReader.h"
#include "pic1_BmpFixture.h"

using namespace svtrengine;
using namespace pic1test;

namespace {

typedef std::vector<unsigned char> Bytes;

// A 3x2 24-bit bitmap whose file rows are A (first in the file) and B.
BmpSpec rgb3x2(int32_t height) {
    // Each row is 9 bytes, three pixels of three bytes each. A positive height makes the file
    // bottom-up, and a negative one makes it top-down.
    BmpSpec s;
    s.width = 3;
    s.height = height;
    s.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {11, 12, 13, 14, 15, 16, 17, 18, 19}};
    return s;
}

Bytes rgbRow(FastImage& img, long y) {
    // Reading 3 * width bytes assumes three bytes a pixel, so this helper is only meant for RGB
    // pictures.
    const unsigned char* p = FastImageTestAccess::pixel(img, 0, y);
    return Bytes(p, p + 3 * img.width());
}

Bytes indexRow(FastImage& img, long y) {
    // Index rows are addressed by stride. For palette pictures the stride equals the width, one
    // byte an index, as the palette test checks.
    const unsigned char* p = img.indexData() + y * img.stride();
    return Bytes(p, p + img.width());
}

TEST(BMPReader, ReportsGeometryAndConsumesEachRowWithItsPadding) {
    struct Case {
        const char* name;
        BmpSpec spec;
        bool keepAlpha;
        int bpp;
        long rowBytes;
        int palette;
        bool topDown;
    };
    BmpSpec onebit;
    onebit.width = 17;
    onebit.height = 2;
    onebit.bitCount = 1;
    onebit.palette = {{0, 0, 0}, {255, 255, 255}};
    onebit.rows = {{0xFF, 0x00, 0x80}, {0x00, 0xFF, 0x00}};
    BmpSpec deep;
    deep.width = 2;
    deep.height = 1;
    deep.bitCount = 32;
    deep.rows = {{1, 2, 3, 4, 5, 6, 7, 8}};
    // rowBytes excludes the file's padding: 3 pixels x 3 bytes = 9 for the 24-bit cases. For 1 bit
    // a pixel at 17 wide, it is 17 bits rounded up to 3 bytes. For 32-bit files it is 6 when the
    // alpha is dropped (2 x 3) and 8 when it is kept (2 x 4).
    const Case cases[] = {
        {"24-bit bottom-up", rgb3x2(2), false, 24, 9, 0, false},
        {"24-bit top-down", rgb3x2(-2), false, 24, 9, 0, true},
        {"1-bit, 17 wide, palette completed to 2", onebit, false, 1, 3, 2, false},
        {"32-bit reduced", deep, false, 24, 6, 0, false},
        {"32-bit kept", deep, true, 32, 8, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = makeBmp(c.spec);
        MemoryInputStream in(bytes.data(), bytes.size());
        BMPReader reader(in, c.keepAlpha);
        ASSERT_TRUE(reader.readHeader());
        EXPECT_EQ(reader.bpp(), c.bpp);
        EXPECT_EQ(reader.rowBytes(), c.rowBytes);
        EXPECT_EQ(reader.paletteColours(), c.palette);
        EXPECT_EQ(reader.isTopDown(), c.topDown);
        EXPECT_EQ(reader.width(), c.spec.width);
        EXPECT_EQ(reader.height(), c.spec.height < 0 ? -c.spec.height : c.spec.height);
        // One buffer of rowBytes is reused for every readRow. It is never sized to the padded file
        // row.
        Bytes row(size_t(reader.rowBytes()));
        for (size_t r = 0; r < c.spec.rows.size(); ++r)
            EXPECT_TRUE(reader.readRow(row.data()));
        // A read of -1 means the stream is at its end. This shows that readRow also skipped the
        // last row's padding, for example 3 bytes after a 9-byte row padded to 12.
        EXPECT_EQ(in.read(), -1) << "padding of the last row not consumed";
        // A call beyond the file's rows fails rather than returning data.
        EXPECT_FALSE(reader.readRow(row.data()));
    }
}

TEST(BMPReader, TwentyFourBitRowsArriveInPictureOrderAsRGB) {
    // Bottom-up: the last file row is picture row 0.
    auto up = decode(makeBmp(rgb3x2(2)), kFormatBMP);
    EXPECT_EQ(up->colourType(), FastImage::CT_RGB);
    EXPECT_EQ(up->bitDepth(), 8);
    EXPECT_EQ(up->width(), 3u);
    EXPECT_EQ(up->height(), 2u);
    // File row B becomes picture row 0 because the file is bottom-up. Each pixel's bytes are
    // reversed from BGR to RGB, so file bytes 11, 12, 13 become 13, 12, 11.
    EXPECT_EQ(rgbRow(*up, 0), (Bytes{13, 12, 11, 16, 15, 14, 19, 18, 17}));
    EXPECT_EQ(rgbRow(*up, 1), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7}));
    EXPECT_FALSE(up->isTransparent());

    auto down = decode(makeBmp(rgb3x2(-2)), kFormatBMP);
    EXPECT_EQ(rgbRow(*down, 0), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7}));
    EXPECT_EQ(rgbRow(*down, 1), (Bytes{13, 12, 11, 16, 15, 14, 19, 18, 17}));
}

TEST(BMPReader, ThirtyTwoBitKeepsAlphaOnlyWhenAsked) {
    BmpSpec s;
    s.width = 2;
    s.height = 1;
    s.bitCount = 32;
    s.rows = {{1, 2, 3, 40, 5, 6, 7, 255}};
    auto kept = decode(makeBmp(s), kFormatBMPAlpha);
    ASSERT_EQ(kept->colourType(), FastImage::CT_RGBA);
    const unsigned char* p = FastImageTestAccess::pixel(*kept, 0, 0);
    // Only the first three bytes of each pixel are swapped to RGB; the fourth stays as the alpha.
    // An alpha of 40 makes the picture transparent.
    EXPECT_EQ(Bytes(p, p + 8), (Bytes{3, 2, 1, 40, 7, 6, 5, 255}));
    EXPECT_TRUE(kept->isTransparent());

    auto reduced = decode(makeBmp(s), kFormatBMP);
    ASSERT_EQ(reduced->colourType(), FastImage::CT_RGB);
    // Without alpha kept, each 4-byte file pixel becomes 3 bytes and its fourth byte is dropped.
    // For example, 1, 2, 3, 40 becomes 3, 2, 1.
    EXPECT_EQ(rgbRow(*reduced, 0), (Bytes{3, 2, 1, 7, 6, 5}));
}

TEST(BMPReader, PaletteBitmapsUnpackOneIndexAPixel) {
    struct Case {
        const char* name;
        uint32_t headerSize;
        uint16_t bitCount;
        int32_t width;
        Bytes fileRow;
        Bytes indexes;
        int paletteSize;
    };
    const Case cases[] = {
        {"1-bit, 17 wide", 40, 1, 17, {0xA5, 0x0F, 0x80}, {1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1}, 2},
        {"4-bit, high nibble first", 40, 4, 3, {0x1F, 0x70}, {1, 15, 7}, 16},
        {"8-bit", 40, 8, 2, {200, 3}, {200, 3}, 256},
        {"8-bit with a core header", 12, 8, 2, {9, 255}, {9, 255}, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec s;
        s.headerSize = c.headerSize;
        s.bitCount = c.bitCount;
        s.width = c.width;
        s.height = 2;
        for (int i = 0; i < c.paletteSize; ++i)
            s.palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
        // File row 0 is all zeros. After the bottom-up reversal it becomes picture row 1, which is
        // checked as zeros below.
        s.rows = {Bytes(c.fileRow.size(), 0), c.fileRow};  // the second file row is picture row 0
        auto img = decode(makeBmp(s), kFormatBMP);
        ASSERT_EQ(img->colourType(), FastImage::CT_PALETTE);
        EXPECT_EQ(img->bitDepth(), c.bitCount);
        // The stride equals the width at every depth: each index takes one byte once unpacked.
        // bitDepth still reports the file's bits a pixel.
        EXPECT_EQ(img->stride(), c.width);
        EXPECT_EQ(indexRow(*img, 0), c.indexes);
        EXPECT_EQ(indexRow(*img, 1), Bytes(size_t(c.width), 0));
        ASSERT_EQ(img->paletteSize(), c.paletteSize);
        for (int i = 0; i < c.paletteSize; ++i) {
            const unsigned char* e = img->palette() + 4 * i;
            // The palette is stored at 4 bytes an entry with a zero fourth byte. This also holds
            // for the core header, whose file entries are read into the same layout.
            ASSERT_EQ(Bytes(e, e + 4), (Bytes{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0})) << i;
        }
        EXPECT_FALSE(img->isTransparent());
    }
}

TEST(BMPReader, AcceptsAndRefusesHeaders) {
    struct Case {
        const char* name;
        void (*mutate)(BmpSpec&);
        bool accepted;
    };
    const Case cases[] = {
        {"40-byte header", [](BmpSpec&) {}, true},
        {"12-byte core header", [](BmpSpec& s) { s.headerSize = 12; }, true},
        {"108-byte header", [](BmpSpec& s) { s.headerSize = 108; }, true},
        {"124-byte header", [](BmpSpec& s) { s.headerSize = 124; }, true},
        {"long header without SizeImage", [](BmpSpec& s) { s.headerSize = 124; s.sizeImage = 0; }, false},
        {"long header with a wrong SizeImage", [](BmpSpec& s) { s.headerSize = 108; s.sizeImage = 7; }, false},
        {"long header, top-down", [](BmpSpec& s) { s.headerSize = 108; s.height = -2; }, false},
        {"long header, bitfields", [](BmpSpec& s) { s.headerSize = 108; s.bitCount = 32; s.compression = 3; }, false},
        {"long header, two planes", [](BmpSpec& s) { s.headerSize = 108; s.planes = 2; }, false},
        {"long header declaring colours", [](BmpSpec& s) { s.headerSize = 124; s.clrUsed = 2; }, false},
        {"64-byte header", [](BmpSpec& s) { s.headerSize = 64; }, false},
        {"16-byte header", [](BmpSpec& s) { s.headerSize = 16; }, false},
        {"RLE8", [](BmpSpec& s) { s.bitCount = 8; s.compression = 1; }, false},
        {"RLE4", [](BmpSpec& s) { s.bitCount = 4; s.compression = 2; }, false},
        {"16-bit", [](BmpSpec& s) { s.bitCount = 16; }, false},
        {"16-bit bitfields", [](BmpSpec& s) { s.bitCount = 16; s.compression = 3; }, false},
        {"32-bit bitfields", [](BmpSpec& s) { s.bitCount = 32; s.compression = 3; }, false},
        {"24-bit compressed", [](BmpSpec& s) { s.compression = 1; }, false},
        {"0 bits a pixel", [](BmpSpec& s) { s.bitCount = 0; }, false},
        {"2 bits a pixel", [](BmpSpec& s) { s.bitCount = 2; }, false},
        {"width 0", [](BmpSpec& s) { s.width = 0; }, false},
        {"negative width", [](BmpSpec& s) { s.width = -2; }, false},
        {"height 0", [](BmpSpec& s) { s.height = 0; }, false},
        {"most negative height", [](BmpSpec& s) { s.height = INT32_MIN; }, false},
        {"100000 x 100000", [](BmpSpec& s) { s.width = 100000; s.height = 100000; }, false},
        {"8-bit with 256 colours", [](BmpSpec& s) { s.bitCount = 8; s.clrUsed = 256; s.palette.resize(256, {1, 2, 3}); }, true},
        {"8-bit with 257 colours", [](BmpSpec& s) { s.bitCount = 8; s.clrUsed = 257; s.palette.resize(257, {1, 2, 3}); }, false},
        {"1-bit with 3 colours", [](BmpSpec& s) { s.bitCount = 1; s.clrUsed = 3; s.palette.resize(3, {1, 2, 3}); }, false},
        {"not BM", [](BmpSpec&) {}, false},
        {"ends in the file header", [](BmpSpec& s) { s.truncateTo = 10; }, false},
        {"ends in the info header", [](BmpSpec& s) { s.truncateTo = 30; }, false},
        {"ends in the palette", [](BmpSpec& s) { s.bitCount = 8; s.palette.resize(256, {1, 2, 3}); s.truncateTo = 54 + 100; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec s = rgb3x2(2);
        c.mutate(s);
        Bytes bytes = makeBmp(s);
        // The name picks out this case: the signature's second byte is spoiled after the file is
        // built, because BmpSpec has no field for it.
        if (std::string(c.name) == "not BM")
            bytes[1] = 'A';
        const std::wstring error = decodeError(bytes, kFormatBMP);
        // Every refusal yields the same message, "Not a BMP file", and every acceptance yields an
        // empty string.
        EXPECT_EQ(error, c.accepted ? L"" : L"Not a BMP file");
    }
}

TEST(BMPReader, PixelCountLimitIsCheckedInTheHeader) {
    // At the limit the header is accepted (no pixel buffer is made by the reader);
    // one row more is refused.
    for (int32_t height : {16384, 16385}) {
        // Here the limit lies at 16384 x 16384 = 268435456 pixels. The header alone decides, with
        // no rows read.
        BmpSpec s;
        s.width = 16384;
        s.height = height;
        const Bytes bytes = makeBmp(s);
        MemoryInputStream in(bytes.data(), bytes.size());
        BMPReader reader(in, false);
        EXPECT_EQ(reader.readHeader(), height == 16384) << height;
    }
}

TEST(BMPReader, PixelDataOffsetDecidesWhereRowsStart) {
    BmpSpec gap = rgb3x2(2);
    gap.gap = 5;
    auto img = decode(makeBmp(gap), kFormatBMP);
    // The 5-byte gap is skipped because of the pixel data offset. File row A then still lands as
    // picture row 1.
    EXPECT_EQ(rgbRow(*img, 1), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7}));

    // An offset pointing back into the headers cannot be honoured: rows follow the headers.
    BmpSpec back = rgb3x2(2);
    // An offset of 0 would point back into the headers. The rows are read right after the headers
    // instead, as the following checks show.
    back.pixelOffset = 0;
    img = decode(makeBmp(back), kFormatBMP);
    EXPECT_EQ(rgbRow(*img, 1), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7}));
    EXPECT_EQ(rgbRow(*img, 0), (Bytes{13, 12, 11, 16, 15, 14, 19, 18, 17}));
}

TEST(BMPReader, TruncatedPixelDataLeavesMissingPixelsZero) {
    // 24-bit: three file rows of 2 pixels (stride 8); the file ends after the first
    // pixel of the second file row.
    BmpSpec s;
    s.width = 2;
    s.height = 3;
    s.rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {13, 14, 15, 16, 17, 18}};
    // The 54 bytes are the 14-byte file header plus the 40-byte info header. Then come 8 bytes of
    // the first file row (6 bytes padded to 8), and 3 bytes that hold only the first pixel of the
    // second row.
    s.truncateTo = 54 + 8 + 3;
    auto img = decode(makeBmp(s), kFormatBMP);
    // Bottom-up with a height of 3, file row 0 is picture row 2. The partial second file row is
    // picture row 1, with its second pixel zero.
    EXPECT_EQ(rgbRow(*img, 2), (Bytes{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(rgbRow(*img, 1), (Bytes{9, 8, 7, 0, 0, 0}));
    EXPECT_EQ(rgbRow(*img, 0), (Bytes{0, 0, 0, 0, 0, 0}));

    // 32-bit reduced goes through the reader's own row buffer: a short row must not show
    // bytes of the row before it.
    BmpSpec d;
    d.width = 2;
    d.height = 2;
    d.bitCount = 32;
    d.rows = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
    d.truncateTo = 54 + 8 + 4;
    img = decode(makeBmp(d), kFormatBMP);
    // The 4 bytes cover the first pixel of the second file row, 9, 10, 11, 12, which becomes 11,
    // 10, 9. Its second pixel must come out zero, not 7, 6, 5 left over from the first row.
    EXPECT_EQ(rgbRow(*img, 1), (Bytes{3, 2, 1, 7, 6, 5}));
    EXPECT_EQ(rgbRow(*img, 0), (Bytes{11, 10, 9, 0, 0, 0}));

    // A palette bitmap without any pixel data: all indexes 0.
    BmpSpec p;
    p.width = 3;
    p.height = 2;
    p.bitCount = 8;
    p.palette.resize(256, {1, 2, 3});
    // With no rows given, the file ends after the palette, and every index comes out 0.
    img = decode(makeBmp(p), kFormatBMP);
    EXPECT_EQ(indexRow(*img, 0), (Bytes{0, 0, 0}));
    EXPECT_EQ(indexRow(*img, 1), (Bytes{0, 0, 0}));
}

TEST(BMPReader, LargePictureIsMadeOnlyWhenTheFileHoldsItsFirstQuarterOfRows) {
    // Beyond 1 MiB of decoded picture, a file that ends before a quarter of its rows is
    // refused instead of being allocated whole and zero-filled; below, or with the quarter
    // there, the missing rows are zero as for any short file.
    struct Case {
        const char* name;
        int32_t width, height;
        uint16_t bitCount;
        int format;
        long rowsInFile;
        bool accepted;
    };
    // 591 x 591 x 3 = 1047843 bytes, just under 1048576, while 600 x 600 x 3 = 1080000 lies over
    // it. A quarter of 600 rows is 150, so 149 rows are refused. For 1030 rows a quarter is 257.5,
    // and 258 rows are accepted while 257 are refused.
    const Case cases[] = {
        {"24-bit just below 1 MiB, no pixel data", 591, 591, 24, kFormatBMP, 0, true},
        {"24-bit beyond 1 MiB, no pixel data", 600, 600, 24, kFormatBMP, 0, false},
        {"24-bit beyond 1 MiB, one row short of a quarter", 600, 600, 24, kFormatBMP, 149, false},
        {"24-bit beyond 1 MiB, a quarter of its rows", 600, 600, 24, kFormatBMP, 150, true},
        {"top-down 24-bit beyond 1 MiB, a quarter of its rows", 600, -600, 24, kFormatBMP, 150, true},
        {"32-bit kept beyond 1 MiB, no pixel data", 520, 520, 32, kFormatBMPAlpha, 0, false},
        {"32-bit reduced beyond 1 MiB, a quarter of its rows", 520, 520, 32, kFormatBMP, 130, true},
        {"8-bit indexes beyond 1 MiB, a quarter of its rows", 1030, 1030, 8, kFormatBMP, 258, true},
        {"8-bit indexes beyond 1 MiB, one row short of a quarter", 1030, 1030, 8, kFormatBMP, 257, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec s;
        s.width = c.width;
        s.height = c.height;
        s.bitCount = c.bitCount;
        if (c.bitCount == 8)
            s.palette.resize(256, {1, 2, 3});
        // Every file row holds the byte 7 (index 7, or a grey pixel).
        const size_t rowBytes = size_t(c.width) * (c.bitCount / 8);
        s.rows.assign(size_t(c.rowsInFile), Bytes(rowBytes, 7));
        const Bytes bytes = makeBmp(s);
        if (!c.accepted) {
            EXPECT_EQ(decodeError(bytes, c.format), L"Not a BMP file");
            continue;
        }
        auto img = decode(bytes, c.format);
        ASSERT_EQ(long(img->height()), long(std::abs(c.height)));
        // The last row the file holds, then the first it lacks, in picture order.
        const long absHeight = std::abs(c.height);
        const bool topDown = c.height < 0;
        // Bottom-up file row 0 is the last picture row, so file row f maps to absHeight - 1 - f.
        // Top-down rows keep their number.
        const auto pictureRow = [&](long fileRow) { return topDown ? fileRow : absHeight - 1 - fileRow; };
        const auto row = [&](long y) { return c.bitCount == 8 ? indexRow(*img, y) : rgbRow(*img, y); };
        // Index rows show one byte a pixel. RGB rows show three, for both 24-bit files and reduced
        // 32-bit ones.
        const size_t shown = c.bitCount == 8 ? size_t(c.width) : size_t(c.width) * 3;
        if (c.rowsInFile > 0)
            EXPECT_EQ(row(pictureRow(c.rowsInFile - 1)), Bytes(shown, 7));
        // The row right after the last one the file holds must read zero. Rows held in the file
        // keep their byte 7.
        EXPECT_EQ(row(pictureRow(c.rowsInFile)), Bytes(shown, 0));
    }
}

TEST(BMPReader, IndexesPastTheDeclaredPaletteNameBlackEntries) {
    BmpSpec s;
    s.width = 3;
    s.height = 1;
    s.bitCount = 8;
    s.clrUsed = 2;
    s.palette = {{10, 20, 30}, {40, 50, 60}};
    s.rows = {{1, 5, 0}};
    auto img = decode(makeBmp(s), kFormatBMP);
    // The file declares 2 colours but uses index 5. The palette comes out with 6 entries, one past
    // that highest index, and the added ones are black.
    ASSERT_EQ(img->paletteSize(), 6);
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(Bytes(img->palette() + 4 * i, img->palette() + 4 * i + 3), (Bytes{0, 0, 0})) << i;
    img->makeDirectColour();
    // Each index is replaced by its entry: 1 gives 40, 50, 60, 5 gives black, and 0 gives 10, 20,
    // 30.
    EXPECT_EQ(rgbRow(*img, 0), (Bytes{40, 50, 60, 0, 0, 0, 10, 20, 30}));
}

} // namespace
