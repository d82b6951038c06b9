// PNG decoding and encoding: every colour type and depth, transparency, the tag chunk,
// chunk order of written files and failures of the data and of the streams.
#include "pic2_CodecTestUtil.h"

#include <cstring>

#include "FastImageTestAccess.h"

using namespace pic2;

namespace {

// Maps a PNG colour type to samples per pixel: type 2 (RGB) gives 3, type 4 (grey and alpha) gives
// 2 and type 6 (RGBA) gives 4. Grey (0) and palette (3) fall to the default of one sample, since a
// palette pixel is a single index.
int channelsOf(int pngType) {
    switch (pngType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// Fixture size shared by buildPng, expectPixels and the decode test. At depth 1 a row of 7 pixels
// is 7 bits, so each packed row ends with one padding bit. At depth 2 it is 14 bits, two bytes
// with two spare bits.
const int kW = 7, kH = 5;  // odd width: packed rows end inside a byte

// The fixture's sample of channel c at (x, y), below 2^depth. Alpha is channel
// channels - 1 of types 4 and 6.
unsigned sampleAt(int x, int y, int c, int depth) {
    // Mixes position and channel so that neighbouring samples differ. Example: x=1, y=2, c=0 gives
    // 73+302+0+22+5 = 402, which is 402 % 16 = 2 at depth 4 and 146 at depth 8. At depth 16 the
    // unsigned product wraps modulo 2^32 and only its top 16 bits are kept, so the result stays
    // below 65536.
    unsigned v = unsigned(x * 73 + y * 151 + c * 37 + x * y * 11 + 5);
    return depth == 16 ? (v * 2654435761u) >> 16 : v % (1u << depth);
}

// One parameter of the PngDecode suite. It holds what the built file declares (type, depth,
// interlace, tRNS) and what the decoder is expected to report for it.
struct PngCase {
    const char* name;
    int type;
    int depth;
    int interlace;
    bool trns;                   // grey: value 1 (or 7 at 8 bits); RGB: (1, 2, 3); palette: 3 alphas
    FastImage::COLOURTYPE want;  // colour type after decoding
    // Expected decoded depth: 16-bit inputs come back at 8. Grey at depth 2 with a key comes back
    // at 8 because it is expanded to grey and alpha.
    int wantDepth;
};

// The expectations show the decoder keeping grey and palette pictures at low depths and reducing
// 16 bits to 8. Grey2 with a key becomes CT_GREYA, while grey8 and rgb8 with a key keep their type
// and gain a colour key. The failure tests pick rgb8 by its index 7, so inserting cases before it
// changes them.
const PngCase kCases[] = {
    {"grey1", 0, 1, 0, false, FastImage::CT_GREY, 1},
    {"grey2", 0, 2, 0, false, FastImage::CT_GREY, 2},
    {"grey4", 0, 4, 0, false, FastImage::CT_GREY, 4},
    {"grey8", 0, 8, 0, false, FastImage::CT_GREY, 8},
    {"grey16", 0, 16, 0, false, FastImage::CT_GREY, 8},
    {"grey2_trns", 0, 2, 0, true, FastImage::CT_GREYA, 8},
    {"grey8_trns", 0, 8, 0, true, FastImage::CT_GREY, 8},
    {"rgb8", 2, 8, 0, false, FastImage::CT_RGB, 8},
    {"rgb8_interlaced", 2, 8, 1, false, FastImage::CT_RGB, 8},
    {"rgb16", 2, 16, 0, false, FastImage::CT_RGB, 8},
    {"rgb8_trns", 2, 8, 0, true, FastImage::CT_RGB, 8},
    {"pal1", 3, 1, 0, false, FastImage::CT_PALETTE, 1},
    {"pal2", 3, 2, 0, false, FastImage::CT_PALETTE, 2},
    {"pal4_trns", 3, 4, 0, true, FastImage::CT_PALETTE, 4},
    {"pal8_trns_interlaced", 3, 8, 1, true, FastImage::CT_PALETTE, 8},
    {"greyalpha8", 4, 8, 0, false, FastImage::CT_GREYA, 8},
    {"greyalpha16", 4, 16, 0, false, FastImage::CT_GREYA, 8},
    {"rgba8", 6, 8, 0, false, FastImage::CT_RGBA, 8},
    {"rgba16", 6, 16, 0, false, FastImage::CT_RGBA, 8},
};

// All 2^depth entries below 8 bits, but only 200 at depth 8, so the palette is shorter than the
// index range. buildPng reduces each index modulo this count so that none points past the palette.
int paletteEntries(int depth) { return depth == 8 ? 200 : 1 << depth; }

// A deterministic palette byte for entry i, channel c. Example: entry 5, green (c=1) gives 5*29+7
// = 152.
unsigned char paletteColour(int i, int c) { return static_cast<unsigned char>((i * (13 + 16 * c) + 7 * c) % 256); }

// Alphas for the first three palette entries only. Every other entry is expected to read back with
// alpha 255.
const unsigned char kPaletteAlpha[3] = {0, 128, 255};

// The grey key is 7 at depth 8 and 1 otherwise, a value that fits even the depth-2 case.
unsigned greyTrns(const PngCase& c) { return c.depth == 8 ? 7 : 1; }

// Builds a whole file from sampleAt's samples: signature and IHDR, then PLTE and tRNS where the
// case needs them, then image data, then IEND. The image data comes from idat for plain files and
// from hand-made Adam7 passes for interlaced ones.
Bytes buildPng(const PngCase& c) {
    std::vector<std::vector<unsigned>> rows;
    int ch = channelsOf(c.type);
    for (int y = 0; y < kH; ++y) {
        std::vector<unsigned> row;
        for (int x = 0; x < kW; ++x)
            for (int k = 0; k < ch; ++k) {
                unsigned s = sampleAt(x, y, k, c.depth);
                // Palette samples are indices, so they are cut to valid entries. For pal1 this is
                // modulo 2.
                if (c.type == 3)
                    s %= paletteEntries(c.depth);
                row.push_back(s);
            }
        rows.push_back(row);
    }
    Bytes png = concat({pngSignature(), ihdr(kW, kH, c.depth, c.type, c.interlace)});
    if (c.type == 3) {
        Bytes plte;
        for (int i = 0; i < paletteEntries(c.depth); ++i)
            for (int k = 0; k < 3; ++k)
                plte.push_back(paletteColour(i, k));
        png = concat({png, pngChunk("PLTE", plte)});
        // This tRNS follows PLTE and holds three alphas, fewer than the palette has entries.
        if (c.trns)
            png = concat({png, pngChunk("tRNS", Bytes(kPaletteAlpha, kPaletteAlpha + 3))});
    } else if (c.trns) {
        // A grey tRNS is one 16-bit big-endian value and an RGB tRNS three of them. With zero high
        // bytes the key is grey 1 or 7, or RGB (1, 2, 3).
        Bytes t = c.type == 0 ? Bytes{0, static_cast<unsigned char>(greyTrns(c))} : Bytes{0, 1, 0, 2, 0, 3};
        png = concat({png, pngChunk("tRNS", t)});
    }
    if (c.interlace) {
        // Adam7 data: built by a reference encoder below is overkill; the passes of a
        // picture are written here pass by pass.
        static const int startX[7] = {0, 4, 0, 2, 0, 1, 0}, startY[7] = {0, 0, 4, 0, 2, 0, 1};
        // Adam7 pass origins and spacings. For the 7 x 5 picture, pass 0 holds only pixel (0, 0),
        // and pass 1 holds (4, 0).
        static const int stepX[7] = {8, 8, 4, 4, 2, 2, 1}, stepY[7] = {8, 8, 8, 4, 4, 2, 2};
        Bytes raw;
        // Passes are written in order. Each reduced row gets filter byte 0 (none), then its
        // samples packed at the case's depth.
        for (int p = 0; p < 7; ++p) {
            for (int y = startY[p]; y < kH; y += stepY[p]) {
                std::vector<unsigned> sub;
                for (int x = startX[p]; x < kW; x += stepX[p])
                    for (int k = 0; k < ch; ++k)
                        sub.push_back(rows[y][x * ch + k]);
                // A pass row without pixels gets no filter byte. Every startX here is below 7, so
                // this matters only if kW shrinks.
                if (sub.empty())
                    continue;
                raw.push_back(0);
                Bytes packed = packRow(sub, c.depth);
                raw.insert(raw.end(), packed.begin(), packed.end());
            }
        }
        // Deflates the data of all passes at once into one IDAT. compressBound gives the largest
        // possible output, and size is then trimmed to what compress wrote.
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        Bytes z(size);
        compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
        z.resize(size);
        return concat({png, pngChunk("IDAT", z), iend()});
    }
    // For plain files, idat filters, packs and compresses the rows.
    return concat({png, idat(rows, c.depth), iend()});
}

// The expected 8-bit form of a sample. At 16 bits the high byte is kept; lower depths are
// stretched to 0..255, e.g. depth 2 value 2 gives 2*255/3 = 170 and depth 4 value 2 gives 34.
unsigned char to8(unsigned s, int depth) {
    if (depth == 16)
        return static_cast<unsigned char>(s >> 8);
    return static_cast<unsigned char>(s * 255 / ((1u << depth) - 1));
}

// Checks every pixel of a decoded picture against the fixture's samples.
void expectPixels(FastImage& img, const PngCase& c) {
    // Even for pictures reported at depth 1, 2 or 4, the test expects the grey byte scaled to the
    // full 0..255 range.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const unsigned char* px = FastImageTestAccess::pixel(img, x, y);
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            // The switch goes by the file's colour type, not the decoded one, so expanded types
            // are handled inside each case.
            switch (c.type) {
            case 0: {
                unsigned s = sampleAt(x, y, 0, c.depth);
                // Grey expanded by a key takes four bytes: the grey value three times, then alpha
                // 0 exactly where the sample equals the key and 255 elsewhere.
                if (img.colourType() == FastImage::CT_GREYA) {
                    EXPECT_EQ(px[0], to8(s, c.depth));
                    EXPECT_EQ(px[1], px[0]);
                    EXPECT_EQ(px[2], px[0]);
                    EXPECT_EQ(px[3], s == greyTrns(c) ? 0 : 255);
                } else {
                    EXPECT_EQ(px[0], to8(s, c.depth));
                }
                break;
            }
            // Palette pixels hold the index, reduced by the same modulo buildPng used.
            case 3:
                EXPECT_EQ(px[0], sampleAt(x, y, 0, c.depth) % paletteEntries(c.depth));
                break;
            // Grey and alpha also decodes to four bytes: grey copied three times, then the alpha
            // from sample channel 1.
            case 4:
                EXPECT_EQ(px[0], to8(sampleAt(x, y, 0, c.depth), c.depth));
                EXPECT_EQ(px[1], px[0]);
                EXPECT_EQ(px[2], px[0]);
                EXPECT_EQ(px[3], to8(sampleAt(x, y, 1, c.depth), c.depth));
                break;
            // RGB and RGBA compare each of their 3 or 4 channels directly.
            default:
                for (int k = 0; k < channelsOf(c.type); ++k)
                    EXPECT_EQ(px[k], to8(sampleAt(x, y, k, c.depth), c.depth)) << "channel " << k;
            }
        }
}

// Compares two pictures field by field. The ASSERTs on type and size stop the test before the row
// comparison could read past a smaller picture. The transparent colour is compared as 4 bytes and
// each palette entry as 4 bytes.
void expectSamePicture(FastImage& a, FastImage& b) {
    ASSERT_EQ(a.colourType(), b.colourType());
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    EXPECT_EQ(a.bitDepth(), b.bitDepth());
    EXPECT_EQ(a.hasTransparentColour(), b.hasTransparentColour());
    if (a.hasTransparentColour()) {
        EXPECT_EQ(0, std::memcmp(a.transparentColour(), b.transparentColour(), 4));
    }
    EXPECT_EQ(a.paletteHasAlpha(), b.paletteHasAlpha());
    ASSERT_EQ(a.paletteSize(), b.paletteSize());
    if (a.paletteSize() > 0) {
        EXPECT_EQ(0, std::memcmp(a.palette(), b.palette(), size_t(a.paletteSize()) * 4));
    }
    // Bytes per pixel: 3 for RGB, 1 for grey and palette, 4 for grey-alpha and RGBA. Only width
    // times this many bytes of each row are compared, so any stride padding is ignored.
    int bpp = a.colourType() == FastImage::CT_RGB ? 3
              : (a.colourType() == FastImage::CT_GREY || a.colourType() == FastImage::CT_PALETTE) ? 1 : 4;
    for (uint64_t y = 0; y < a.height(); ++y)
        EXPECT_EQ(0, std::memcmp(FastImageTestAccess::pixel(a, 0, long(y)), FastImageTestAccess::pixel(b, 0, long(y)),
                                 size_t(a.width()) * bpp))
            << "row " << y;
}

class PngDecode : public testing::TestWithParam<PngCase> {};

TEST_P(PngDecode, DecodesPixelsAndRoundTrips) {
    const PngCase& c = GetParam();
    std::unique_ptr<FastImage> img = decodeDirect(buildPng(c), 1);
    ASSERT_EQ(img->colourType(), c.want);
    EXPECT_EQ(img->bitDepth(), c.wantDepth);
    ASSERT_EQ(img->width(), uint64_t(kW));
    ASSERT_EQ(img->height(), uint64_t(kH));
    expectPixels(*img, c);

    if (c.type == 3) {
        ASSERT_EQ(img->paletteSize(), paletteEntries(c.depth));
        for (int i = 0; i < img->paletteSize(); ++i) {
            const unsigned char* e = img->palette() + 4 * i;
            EXPECT_EQ(e[0], paletteColour(i, 0));
            EXPECT_EQ(e[2], paletteColour(i, 2));
            EXPECT_EQ(e[3], c.trns && i < 3 ? kPaletteAlpha[i] : 255) << "entry " << i;
        }
        EXPECT_EQ(img->paletteHasAlpha(), c.trns);
    }
    // A colour key is expected only for tRNS cases that are not palette and were not expanded to
    // grey and alpha, i.e. grey8_trns and rgb8_trns. A grey key sits in byte 3 of the 4-byte
    // transparent colour; an RGB key sits in bytes 0..2.
    bool colourKey = c.trns && c.type != 3 && c.want != FastImage::CT_GREYA;
    EXPECT_EQ(img->hasTransparentColour(), colourKey);
    if (colourKey) {
        const unsigned char* t = img->transparentColour();
        if (c.type == 0) {
            EXPECT_EQ(t[3], greyTrns(c));
        } else {
            EXPECT_TRUE(t[0] == 1 && t[1] == 2 && t[2] == 3);
        }
    }

    // Written back and read again, the picture is the same in every respect.
    Bytes written = encodeDirect(*img, 1);
    std::vector<PngChunkInfo> chunks = pngChunks(written);
    ASSERT_FALSE(chunks.empty());
    // The first chunk is IHDR, and byte 8 of its data is the bit depth, after the 4-byte width and
    // height. The writer must keep the decoded depth: 1 for grey1 and 8 for 16-bit inputs.
    EXPECT_EQ(chunks[0].data[8], img->bitDepth()) << "written bit depth";
    std::unique_ptr<FastImage> again = decodeDirect(written, 1);
    expectSamePicture(*img, *again);
}

// Case names become test names, so each must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(AllTypes, PngDecode, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PngCase>& i) { return std::string(i.param.name); });

// A w x h grey picture of zeros, its image data compressed as far as zlib goes and split
// into data chunks of chunkSize bytes (one chunk for 0).
Bytes zeroPng(uint32_t w, uint32_t h, int interlace, size_t chunkSize) {
    // The inflated size: each row is one filter byte plus w samples of 8-bit grey. For 2048 x 2048
    // that is 2048 * 2049 = 4,196,352 bytes.
    uint64_t raw = 0;
    if (interlace == 0) {
        raw = uint64_t(h) * (1 + w);
    } else {
        // Each entry is {startX, startY, stepX, stepY}. pw and ph round (size - start) / step up,
        // e.g. w=2048 in pass 1 gives (2048-4+7)/8 = 256. A pass with no pixels adds nothing.
        const uint32_t pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& p : pass) {
            const uint64_t pw = (w - p[0] + p[2] - 1) / p[2], ph = (h - p[1] + p[3] - 1) / p[3];
            if (pw != 0 && ph != 0)
                raw += ph * (1 + pw);
        }
    }
    const Bytes zeros(raw, 0);
    uLongf size = compressBound(static_cast<uLong>(raw));
    Bytes z(size);
    // Level 9 is zlib's strongest compression.
    compress2(z.data(), &size, zeros.data(), static_cast<uLong>(raw), 9);
    z.resize(size);
    Bytes png = concat({pngSignature(), ihdr(w, h, 8, 0, interlace)});
    // A chunkSize of 0 means a single chunk. Otherwise the data is cut into step-byte slices, and
    // the last slice may be shorter.
    const size_t step = chunkSize == 0 ? z.size() : chunkSize;
    for (size_t at = 0; at < z.size(); at += step) {
        const Bytes chunk = pngChunk("IDAT", Bytes(z.begin() + at, z.begin() + std::min(z.size(), at + step)));
        png.insert(png.end(), chunk.begin(), chunk.end());
    }
    return concat({png, iend()});
}

// No stream inflates to more than 1032 times its size; zlib reaches about 1026 on zeros. A
// file compressed that far holds just what its header claims, and is decoded whatever its
// chunks and interlacing.
TEST(PngDecode, DataCompressedAsFarAsDeflateGoesIsDecoded) {
    struct Case {
        const char* name;
        int interlace;
        size_t chunkSize;
    } cases[] = {{"one data chunk", 0, 0}, {"8 KiB data chunks", 0, 8192}, {"interlaced, 100-byte chunks", 1, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 2048 x 2048 is 4,194,304 pixels, below the 2^28 pixel cap tested further down.
        std::unique_ptr<FastImage> img = decodeDirect(zeroPng(2048, 2048, c.interlace, c.chunkSize), 1);
        ASSERT_EQ(img->width(), 2048u);
        ASSERT_EQ(img->height(), 2048u);
        EXPECT_EQ(img->colourType(), FastImage::CT_GREY);
        const Bytes zeros(2048, 0);
        bool zero = true;
        // Compares the first 2048 bytes of each row at stride offsets from imageData and stops at
        // the first row that is not zero.
        for (uint64_t y = 0; y < img->height() && zero; ++y)
            zero = std::memcmp(img->imageData() + size_t(y) * size_t(img->stride()), zeros.data(), zeros.size()) == 0;
        EXPECT_TRUE(zero);
    }
}

TEST(PngDecode, AlphaDroppedOnlyWhenOpaqueEverywhere) {
    // Builds a 2 x 2 RGBA file. The samples are shifted left by depth-8, so at 16 bits they are
    // the 8-bit values times 256. Only pixel (0, 0) takes alphaOfFirst; every other pixel is fully
    // opaque.
    auto rgbaRows = [](unsigned alphaOfFirst, int depth) {
        std::vector<std::vector<unsigned>> rows(2, std::vector<unsigned>());
        unsigned full = (1u << depth) - 1;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                for (unsigned v : {unsigned(10 * x) << (depth - 8), unsigned(20 * y) << (depth - 8), 7u << (depth - 8),
                                   x == 0 && y == 0 ? alphaOfFirst : full})
                    rows[y].push_back(v);
        return concat({pngSignature(), ihdr(2, 2, depth, 6), idat(rows, depth), iend()});
    };
    // All alphas are 65535, so RGB at 8 bits is expected. The green of (1, 1) is 20<<8, and its
    // high byte gives 20.
    std::unique_ptr<FastImage> opaque16 = decodeDirect(rgbaRows(65535, 16), 1);
    EXPECT_EQ(opaque16->colourType(), FastImage::CT_RGB);
    EXPECT_EQ(opaque16->bitDepth(), 8);
    EXPECT_EQ(FastImageTestAccess::pixel(*opaque16, 1, 1)[1], 20);

    // A single alpha of 254 is enough to keep RGBA.
    std::unique_ptr<FastImage> almost = decodeDirect(rgbaRows(254, 8), 1);
    EXPECT_EQ(almost->colourType(), FastImage::CT_RGBA);
    EXPECT_EQ(FastImageTestAccess::pixel(*almost, 0, 0)[3], 254);
}

TEST(PngDecode, SixteenBitColourKeyRefused) {
    std::vector<std::vector<unsigned>> rows(2, std::vector<unsigned>(2, 1000));
    // The key 0x03E8 is 1000 and matches every sample. Both entry points must report the same
    // text, thrown by decodeDirect and carried by rasterError for decodeImage.
    Bytes png = concat({pngSignature(), ihdr(2, 2, 16, 0), pngChunk("tRNS", {0x03, 0xE8}), idat(rows, 16), iend()});
    EXPECT_EQ(thrownText([&] { decodeDirect(png, 1); }), L"Can't handle 16-bit PNG with simple transparency");
    EXPECT_EQ(rasterError([&] { decodeImage(png, RasterImage::imgfmt_PNG); }),
              L"Can't handle 16-bit PNG with simple transparency");
}

// ---- writing ------------------------------------------------------------------------------

TEST(PngWrite, PaletteTransparencyAndChunkOrder) {
    // tRNS holds alphas only up to the last entry that is not opaque: 0, 128, 255, 255 is written
    // as two bytes. When all entries are opaque or the palette has no alpha, no tRNS is written.
    // Every case puts svTr before IDAT.
    struct Case {
        const char* name;
        std::vector<unsigned char> alphas;  // per entry of a 4-entry palette; empty: no alpha
        std::vector<std::string> order;
        size_t trnsLength;
    } cases[] = {
        {"alpha", {0, 128, 255, 255}, {"IHDR", "PLTE", "tRNS", "svTr", "IDAT", "IEND"}, 2},
        {"all opaque", {255, 255, 255, 255}, {"IHDR", "PLTE", "svTr", "IDAT", "IEND"}, 0},
        {"no alpha", {}, {"IHDR", "PLTE", "svTr", "IDAT", "IEND"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Red is set to 0, 60, 120, 180 and alpha from the case. In the "no alpha" case the alpha
        // bytes are 0 while the alpha flag is off, so the written file must not carry them.
        std::unique_ptr<FastImage> img(FastImageTestAccess::makePalette(3, 2, 4, 2));
        for (int i = 0; i < 4; ++i) {
            FastImageTestAccess::paletteEntry(*img, i)[0] = static_cast<unsigned char>(60 * i);
            FastImageTestAccess::paletteEntry(*img, i)[3] = c.alphas.empty() ? 0 : c.alphas[i];
        }
        FastImageTestAccess::setPaletteAlpha(*img, !c.alphas.empty());
        *FastImageTestAccess::pixel(*img, 2, 1) = 3;
        Bytes png = encodeDirect(*img, 1);
        EXPECT_EQ(chunkOrder(png), c.order);
        for (const auto& chunk : pngChunks(png)) {
            if (chunk.type == "tRNS") {
                EXPECT_EQ(chunk.data, Bytes(c.alphas.begin(), c.alphas.begin() + c.trnsLength));
            }
            if (chunk.type == "IHDR") {
                EXPECT_EQ(chunk.data[8], 2) << "bit depth";
            }
        }
        std::unique_ptr<FastImage> back = decodeDirect(png, 1);
        EXPECT_EQ(*FastImageTestAccess::pixel(*back, 2, 1), 3);
        EXPECT_EQ(back->paletteHasAlpha(), c.trnsLength > 0);
    }
}

// A default RGB picture needs neither PLTE nor tRNS, only the tag chunk.
TEST(PngWrite, OpaqueRgbHasOnlyTheTagChunk) {
    std::unique_ptr<FastImage> img(FastImageTestAccess::makeDirect(FastImage::CT_RGB, 4, 3));
    Bytes png = encodeDirect(*img, 1);
    EXPECT_EQ(chunkOrder(png), (std::vector<std::string>{"IHDR", "svTr", "IDAT", "IEND"}));
}

// Grey and alpha is four bytes in memory but written as PNG type 4 with two samples per pixel. On
// reading it is expanded back to grey three times plus alpha.
TEST(PngWrite, GreyAlphaWrittenAsTwoSamples) {
    std::unique_ptr<FastImage> img(FastImageTestAccess::makeDirect(FastImage::CT_GREYA, 3, 2));
    unsigned char* px = FastImageTestAccess::pixel(*img, 1, 1);
    px[0] = px[1] = px[2] = 90;
    px[3] = 40;
    Bytes png = encodeDirect(*img, 1);
    std::vector<PngChunkInfo> chunks = pngChunks(png);
    EXPECT_EQ(chunks[0].data[8], 8);
    EXPECT_EQ(chunks[0].data[9], 4) << "colour type grey and alpha";
    std::unique_ptr<FastImage> back = decodeDirect(png, 1);
    ASSERT_EQ(back->colourType(), FastImage::CT_GREYA);
    const unsigned char* q = FastImageTestAccess::pixel(*back, 1, 1);
    EXPECT_TRUE(q[0] == 90 && q[1] == 90 && q[2] == 90 && q[3] == 40);
}

// CMYK is refused with this exception, and nothing reaches the stream.
TEST(PngWrite, CmykRefusedBeforeWriting) {
    std::unique_ptr<FastImage> img(FastImageTestAccess::makeDirect(FastImage::CT_CMYK, 2, 2));
    MemoryOutputStream out;
    EXPECT_THROW(img->write(out, 1), CMYKJpegNotSupportedException);
    EXPECT_TRUE(out.data().empty());
}

// ---- the tag chunk ------------------------------------------------------------------------

Bytes greyPngWithChunks(const std::vector<Bytes>& beforeIdat, const std::vector<Bytes>& afterIdat) {
    // A 2 x 2 8-bit grey picture with rows {1, 2}. The given chunks are placed before and after
    // its single IDAT.
    std::vector<std::vector<unsigned>> rows(2, std::vector<unsigned>{1, 2});
    Bytes png = concat({pngSignature(), ihdr(2, 2, 8, 0)});
    for (const Bytes& c : beforeIdat)
        png = concat({png, c});
    png = concat({png, idat(rows, 8)});
    for (const Bytes& c : afterIdat)
        png = concat({png, c});
    return concat({png, iend()});
}

// The tag is read before or after IDAT; of two svTr chunks the later one counts. An empty svTr
// gives an empty tag, and chunks of other names, even svTx, leave it empty.
TEST(PngTag, ReadWhereverItStandsLastWins) {
    struct Case {
        const char* name;
        std::vector<Bytes> before, after;
        Bytes tag;
    } cases[] = {
        {"after image data", {}, {pngChunk("svTr", {0x85})}, {0x85}},
        {"last wins", {pngChunk("svTr", {0x35, 0x01})}, {pngChunk("svTr", {0x85})}, {0x85}},
        {"empty chunk", {pngChunk("svTr", {})}, {}, {}},
        {"other private chunk", {pngChunk("svTx", {0x85}), pngChunk("msOG", {1, 2})}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterImage img = decodeImage(greyPngWithChunks(c.before, c.after), RasterImage::imgfmt_PNG);
        EXPECT_EQ(Bytes(img.tag().data(), img.tag().data() + img.tag().size()), c.tag);
    }
}

TEST(PngTag, WrittenCopyIsMarkedAndFoundAgain) {
    RasterImage img = decodeImage(greyPngWithChunks({pngChunk("svTr", {0x34, 0x12})}, {}), RasterImage::imgfmt_PNG);
    Bytes png = encodeImage(img, RasterImage::imgfmt_PNG);
    // The written file's first tag byte differs from the source by its lowest bit (0x34 to 0x35),
    // while the source picture keeps its own tag.
    EXPECT_EQ(Bytes(img.tag().data(), img.tag().data() + img.tag().size()), (Bytes{0x34, 0x12}))
        << "the picture's own tag is unchanged";
    RasterImage back = decodeImage(png, RasterImage::imgfmt_PNG);
    EXPECT_EQ(Bytes(back.tag().data(), back.tag().data() + back.tag().size()), (Bytes{0x35, 0x12}));
    EXPECT_TRUE(back.tag().isMarkedAlreadyOptimized());
    EXPECT_EQ(back.tag().jpegQuality(), 3);

    // An untagged picture is written with a one-byte tag of 0x01.
    RasterImage untagged = decodeImage(greyPngWithChunks({}, {}), RasterImage::imgfmt_PNG);
    RasterImage marked = decodeImage(encodeImage(untagged, RasterImage::imgfmt_PNG), RasterImage::imgfmt_PNG);
    ASSERT_EQ(marked.tag().size(), 1u);
    EXPECT_EQ(marked.tag().data()[0], 0x01);
}

// ---- failures -----------------------------------------------------------------------------

TEST(PngFailure, DamagedDataIsAReadError) {
    // Case 7 is rgb8, a plain 7 x 5 file without PLTE or tRNS.
    PngCase rgb = kCases[7];
    Bytes good = buildPng(rgb);
    // 8 signature bytes plus IHDR's 25 (4 length, 4 type, 13 data, 4 CRC) put IDAT at offset 33.
    // Removing the final 12 bytes drops all of IEND, which has no data.
    size_t idatAt = 8 + 25;  // signature, IHDR
    struct Case {
        const char* name;
        Bytes data;
        const wchar_t* text;
    } cases[] = {
        {"not a PNG", bytesOf("GIF89a not a png"), L"Not a PNG file"},
        {"shorter than the signature", Bytes(good.begin(), good.begin() + 5), L"Not a PNG file"},
        {"cut inside IHDR", Bytes(good.begin(), good.begin() + 20), L"PNG read error"},
        {"cut inside IDAT", Bytes(good.begin(), good.begin() + idatAt + 20), L"PNG read error"},
        {"cut before IEND", Bytes(good.begin(), good.end() - 12), L"PNG read error"},
        {"unknown critical chunk", concat({pngSignature(), ihdr(kW, kH, 8, 2), pngChunk("ABCD", {1})}),
         L"PNG read error"},
        {"palette type without palette", concat({pngSignature(), ihdr(2, 2, 8, 3), idat({{0, 0}, {0, 0}}, 8), iend()}),
         L"PNG read error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrownText([&] { decodeDirect(c.data, 1); }), c.text);
    }
    Bytes badCrc = good;
    // The +8 skips IDAT's length and type, so the flipped byte lies inside its data.
    badCrc[idatAt + 8 + 2] ^= 0xFF;  // a byte of IDAT's data: its CRC no longer matches
    EXPECT_EQ(rasterError([&] { decodeImage(badCrc, RasterImage::imgfmt_PNG); }), L"PNG read error");
}

// Delivers every byte but reports the last read one byte short, so the decoder cannot
// tell the short read from the data itself: only the count shows it.
class ShortCountStream : public MemoryInputStream {
public:
    // m_size lets read notice the call that reaches the end. Example: a 100-byte file read 64
    // bytes at a time returns 36 on the second call but reports 35. Reads returning 0 pass
    // unchanged. The using-declaration keeps the other read overloads visible beside the override.
    ShortCountStream(const Bytes& data) : MemoryInputStream(data.data(), data.size()), m_size(data.size()) {}
    using MemoryInputStream::read;
    unsigned long read(unsigned char* buf, unsigned long n) override {
        unsigned long k = MemoryInputStream::read(buf, n);
        return k > 0 && static_cast<unsigned long>(tell()) == m_size ? k - 1 : k;
    }

private:
    unsigned long m_size;
};

TEST(PngFailure, ShortReadIsAReadError) {
    Bytes png = buildPng(kCases[7]);
    ShortCountStream in(png);
    EXPECT_EQ(thrownText([&] { FastImage img(in, 1); }), L"PNG read error");
}

// 20000 * 20000 = 400,000,000 is more than 2^28 = 268,435,456. The file is refused from its header
// alone, since the data holds only one pixel.
TEST(PngFailure, PictureOverThePixelCapRefusedBeforeDecoding) {
    // 20000 x 20000 (over 2^28 pixels) with only a few bytes of image data.
    Bytes png = concat({pngSignature(), ihdr(20000, 20000, 8, 0), idat({{0}}, 8), iend()});
    EXPECT_EQ(thrownText([&] { decodeDirect(png, 1); }), L"Out of memory");
}

TEST(PngFailure, StreamExceptionsPassUnchanged) {
    Bytes png = buildPng(kCases[7]);
    // The limits fall at the start, after the signature, inside IDAT's length and type (33 + 8 =
    // 41), and inside IEND. Each time the stream's IOException must come through, not be turned
    // into wide-string text.
    for (size_t limit : {size_t(0), size_t(8), size_t(40), png.size() - 5}) {
        SCOPED_TRACE(limit);
        FailingInputStream in(png, limit);
        try {
            FastImage img(in, 1);
            ADD_FAILURE() << "no exception";
        } catch (const IOException& e) {
            EXPECT_EQ(e.description(), L"I/O exception [input failed]");
        } catch (const wchar_t* text) {
            ADD_FAILURE() << "threw the text " << testing::PrintToString(std::wstring(text));
        }
    }
    std::unique_ptr<FastImage> img = decodeDirect(png, 1);
    // When writing fails, the IOException must come through and no more than limit bytes may reach
    // the stream.
    for (size_t limit : {size_t(0), size_t(40), size_t(60)}) {
        SCOPED_TRACE(limit);
        FailingOutputStream out(limit);
        EXPECT_THROW(img->write(out, 1), IOException);
        EXPECT_LE(out.written(), limit);
    }
}

} // namespace
