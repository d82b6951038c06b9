// Metafile pictures end to end: LibreOffice's own WMF and EMF output, hand-built metafiles
// that must yield their bitmap (and the ones that must not), crops, and temporary files.
#include <dirent.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "FastImageTestAccess.h"
#include "meta_Builders.h"
#include "pic2_CodecTestUtil.h"
#include "foundation/Compatibility.h"
#include "foundation/TempFile.h"
#include "picture/Metafile.h"

using namespace metatest;
using svtrengine::FastImage;
using svtrengine::FastImageTestAccess;
using svtrengine::MemoryInputStream;
using svtrengine::Metafile;
using svtrengine::RasterImage;
using svtrengine::RasterImageTestAccess;
using svtrengine::TempFile;

namespace {

// Every pixel as 0xRRGGBB, row by row from the top.
std::vector<uint32_t> pixels(RasterImage& image) {
    // Each pixel is packed into one 0xRRGGBB value from the first three bytes at the pixel, so the
    // list compares directly with expected(). For a palette picture the stored byte is an index,
    // and the palette entry it names is read instead. Any other colour type than RGB is reported
    // as a test failure, but its bytes are still packed so the comparison goes on.
    FastImage& fi = *RasterImageTestAccess::picture(image);
    std::vector<uint32_t> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const unsigned char* p = FastImageTestAccess::pixel(fi, x, y);
            if (fi.colourType() == FastImage::CT_PALETTE)
                p = FastImageTestAccess::paletteEntry(fi, *p);
            else if (fi.colourType() != FastImage::CT_RGB)
                ADD_FAILURE() << "unexpected colour type " << fi.colourType();
            out.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    return out;
}

// The pixels of the bitmap's rectangle (x, y, w, h).
std::vector<uint32_t> expected(const TestBitmap& bm, Rect r) {
    // The pixels are taken in bitmap coordinates, row by row from r.y, in the same order pixels()
    // gives for the decoded picture. For example, r = {1, 0, 2, 2} yields (1,0), (2,0), (1,1),
    // (2,1).
    std::vector<uint32_t> out;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            out.push_back(bm.rgb(x, y));
    return out;
}

// The entries of the process's private temporary directory.
std::set<std::string> tempEntries() {
    // The probe file is made only to learn the temporary directory: its name, cut at the last '/',
    // is the directory path.
    TempFile probe(true);
    std::string dir = toUTF8Path(probe.name());
    dir.erase(dir.rfind('/'));
    std::set<std::string> names;
    // If the directory cannot be opened, the set stays empty. The before and after snapshots then
    // compare equal, and the leftover check passes without looking at anything.
    if (DIR* d = opendir(dir.c_str())) {
        // readdir also lists "." and "..". They appear in both snapshots, so they never show up as
        // a difference.
        while (dirent* e = readdir(d))
            names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// Reads the bytes as a metafile; checks that nothing of it stays in the temporary
// directory afterwards. Null when it yields no picture.
std::unique_ptr<RasterImage> picture(const Bytes& bytes, bool isEMF, unsigned long size = ULONG_MAX) {
    // The snapshot is taken before the stream and the Metafile exist. The comparison at the end
    // then sees only files that outlived them.
    const std::set<std::string> before = tempEntries();
    std::unique_ptr<RasterImage> result;
    {
        MemoryInputStream in(bytes.data(), bytes.size());
        // ULONG_MAX is only the default that means "the whole buffer". Any other size is passed
        // unchanged, so callers can announce fewer bytes than the buffer holds.
        Metafile metafile(in, isEMF, size == ULONG_MAX ? bytes.size() : size);
        // The returned pointer is taken into the unique_ptr. It stays null when the metafile
        // yields no picture.
        result.reset(metafile.rasterImage());
    }
    EXPECT_EQ(tempEntries(), before) << "a temporary file remained";
    return result;
}

Bytes fixture(const std::string& name) { return svtrtest::readFile(svtrtest::testdataDir() + "/metafile/" + name); }

// A PNG fixture is decoded through RasterImage to give the reference pixels that the metafile
// pictures must match.
std::vector<uint32_t> decodedPng(const std::string& name) {
    const Bytes png = fixture(name);
    MemoryInputStream in(png.data(), png.size());
    RasterImage image(in, RasterImage::imgfmt_PNG);
    return pixels(image);
}

// The typical single-picture files, around a bitmap of w x h pixels drawn at 100 logical
// units a pixel (WMF, EMF in anisotropic mapping) or 1 unit a pixel (EMF in MM_TEXT).
Bytes basicWmf(const TestBitmap& bm, std::vector<Bytes> before = {}, std::vector<Bytes> after = {}) {
    // Given records come first, then window origin 0,0, the window extent and a stretch whose
    // destination is exactly the window. For a 3 x 2 bitmap the window is 300 x 200, the
    // destination {0, 0, 300, 200} and the source the whole bitmap {0, 0, 3, 2}, so the frame and
    // the image coincide.
    std::vector<Bytes> records = before;
    records.push_back(wmfWindowOrg(0, 0));
    records.push_back(wmfWindowExt(bm.width * 100, bm.height * 100));
    records.push_back(wmfStretch(bm, {0, 0, bm.width * 100, bm.height * 100}, {0, 0, bm.width, bm.height}));
    records.insert(records.end(), after.begin(), after.end());
    return wmfFile(records);
}

Bytes basicEmf(const TestBitmap& bm, std::vector<Bytes> before = {}, std::vector<Bytes> after = {}) {
    // The header's bounds are the bitmap's size, and the stretch draws the whole bitmap onto
    // exactly those bounds. For a 3 x 2 bitmap both are {0, 0, 3, 2}.
    std::vector<Bytes> records = before;
    records.push_back(emfStretch(bm, {0, 0, bm.width, bm.height}, {0, 0, bm.width, bm.height}));
    records.insert(records.end(), after.begin(), after.end());
    return emfFile({0, 0, bm.width, bm.height}, records);
}

Bytes anisotropicEmf(const TestBitmap& bm, std::vector<Bytes> mapping) {
    // Three records set the mapping mode, then a window extent of 100 units a pixel and a viewport
    // extent of one unit a pixel. For a 3 x 2 bitmap, 300 x 200 logical units map onto 3 x 2
    // device units.
    std::vector<Bytes> records = {emfRecord(17, ints({8})), emfRecord(9, ints({bm.width * 100, bm.height * 100})),
                                  emfRecord(11, ints({bm.width, bm.height}))};
    // The extra mapping records come after the base ones, so they override them before the stretch
    // is drawn.
    records.insert(records.end(), mapping.begin(), mapping.end());
    records.push_back(emfStretch(bm, {0, 0, bm.width * 100, bm.height * 100}, {0, 0, bm.width, bm.height}));
    return emfFile({0, 0, bm.width, bm.height}, records);
}

} // namespace

TEST(MetafileLibreOffice, WmfAndPlainEmfYieldTheSourcePixelsDualEmfIsRefused) {
    // The decoded source.png is the reference that the metafile pictures are compared against. The
    // size check catches a wrong fixture before the pixel comparisons.
    const std::vector<uint32_t> source = decodedPng("source.png");
    ASSERT_EQ(source.size(), 48u * 36u);
    struct Case {
        const char* file;
        bool isEMF;
        bool yields;
    } cases[] = {
        {"photo.wmf", false, true},
        {"photo_plain.emf", true, true},
        {"photo_dual.emf", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<RasterImage> image = picture(fixture(c.file), c.isEMF);
        // The expected outcome is checked first. Size and pixels are checked only when a picture
        // exists.
        ASSERT_EQ(image != nullptr, c.yields);
        if (image) {
            EXPECT_EQ(image->width(), 48);
            EXPECT_EQ(image->height(), 36);
            EXPECT_EQ(pixels(*image), source);
        }
    }
}

TEST(MetafileHandBuilt, SingleBitmapFillingItsFrameYieldsItsPixels) {
    // `down` is stored top-down and `pal` is an 8-bit palette bitmap. Both exercise row order and
    // colour lookup besides the plain 24-bit bottom-up case.
    const TestBitmap up = makeBitmap(3, 2), down = makeBitmap(3, 2, 24, true), pal = makeBitmap(5, 3, 8);
    struct Case {
        const char* name;
        TestBitmap bm;
        Bytes file;
        bool isEMF;
    } cases[] = {
        {"WMF bottom-up", up, basicWmf(up), false},
        {"WMF top-down", down, basicWmf(down), false},
        {"WMF 8-bit palette", pal, basicWmf(pal), false},
        {"WMF without placeable header", up,
         wmfFile({wmfWindowExt(300, 200), wmfStretch(up, {0, 0, 300, 200}, {0, 0, 3, 2})}, false), false},
        {"WMF negative window origin set first", up,
         wmfFile({wmfWindowOrg(-100, -50), wmfWindowExt(300, 200), wmfStretch(up, {-100, -50, 300, 200}, {0, 0, 3, 2})}),
         false},
        {"WMF move after the bitmap", up, basicWmf(up, {}, {wmfRecord(0x0214, shorts({0, 0}))}), false},
        {"WMF drawing before the bitmap", up,
         wmfFile({wmfWindowExt(300, 200), wmfRecord(0x041B, shorts({1, 1, 0, 0})),
                  wmfStretch(up, {0, 0, 300, 200}, {0, 0, 3, 2})}),
         false},
        {"WMF zero viewport origin", up, basicWmf(up, {wmfRecord(0x020D, shorts({0, 0}))}), false},
        {"EMF bottom-up", up, basicEmf(up), true},
        {"EMF top-down", down, basicEmf(down), true},
        {"EMF 8-bit palette", pal, basicEmf(pal), true},
        {"EMF anisotropic mapping", up, anisotropicEmf(up, {}), true},
        {"EMF+ header as the third record", up, basicEmf(up, {emfRecord(18, ints({1})), emfPlusHeader(1)}), true},
        {"EMF save and restore around a mapping change", up,
         basicEmf(up, {emfRecord(33, {}), emfRecord(12, ints({5, 5})), emfRecord(34, ints({-1}))}), true},
        {"EMF restore without a save", up, basicEmf(up, {emfRecord(34, ints({-1}))}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RasterImage> image = picture(c.file, c.isEMF);
        // Every case here must yield a picture of exactly the bitmap's size, holding all of its
        // pixels.
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width(), c.bm.width);
        EXPECT_EQ(image->height(), c.bm.height);
        EXPECT_EQ(pixels(*image), expected(c.bm, {0, 0, c.bm.width, c.bm.height}));
    }
}

TEST(MetafileHandBuilt, AnythingButOneBitmapFillingItsFrameYieldsNull) {
    const TestBitmap bm = makeBitmap(3, 2);
    const Bytes stretch = emfStretch(bm, {0, 0, 3, 2}, {0, 0, 3, 2});
    auto emfWithStretch = [&](std::function<void(Bytes&)> change) {
        Bytes r = stretch;
        change(r);
        return emfFile({0, 0, 3, 2}, {r});
    };
    // The header's announced total size is cut by 8 bytes, so it ends inside the last record
    // rather than on a record boundary.
    Bytes headerSizeShort = basicEmf(bm);
    set32(headerSizeShort, 48, get32(headerSizeShort, 48) - 8);
    Bytes wmfRecordLong = basicWmf(bm);
    // The offset is 22 bytes of placeable header, 18 of file header and 10 of the window-origin
    // record. It lands on the size field of the window-extent record, which is 5 words long.
    set32(wmfRecordLong, 22 + 18 + 10, 5 + 4);  // META_SETWINDOWEXT claims 4 words (8 bytes) more
    Bytes truncated = basicEmf(bm);
    // Cutting 30 bytes from the end leaves the last record incomplete.
    truncated.resize(truncated.size() - 30);
    const TestBitmap deep = makeBitmap(3, 2);
    // The byte changed below sits 22 + 18 bytes of headers in, then 10 + 10 for the two window
    // records, then 6 for the stretch record's size and function, then 22 of its fixed parameters.
    // That reaches its BITMAPINFOHEADER, where biBitCount is 14 bytes in.
    Bytes deepInfo = basicWmf(deep);
    // biBitCount of the bitmap inside the STRETCHDIB record: 2 bits is no DIB depth.
    deepInfo[22 + 18 + 10 + 10 + 6 + 22 + 14] = 2;

    struct Case {
        const char* name;
        Bytes file;
        bool isEMF;
    } cases[] = {
        {"EMF world transform (identity)", basicEmf(bm, {emfRecord(35, ints({0x3F800000, 0, 0, 0x3F800000, 0, 0}))}),
         true},
        {"EMF world transform modified after the bitmap", basicEmf(bm, {}, {emfRecord(36, Bytes(28, 0))}), true},
        {"EMF second drawing record", basicEmf(bm, {}, {emfRecord(87, ints({0, 0, 1, 1, 2, 0}))}), true},
        {"EMF plain polyline after the bitmap", basicEmf(bm, {}, {emfRecord(4, ints({0, 0, 1, 1, 2, 0, 0, 1, 1}))}),
         true},
        {"EMF second bitmap record of another kind", basicEmf(bm, {}, {emfRecord(76, Bytes(92, 0))}), true},
        {"EMF raster operation other than copy", emfFile({0, 0, 3, 2}, {emfStretch(bm, {0, 0, 3, 2}, {0, 0, 3, 2}, 0x008800C6)}),
         true},
        {"EMF non-zero viewport origin", basicEmf(bm, {emfRecord(12, ints({1, 0}))}), true},
        {"EMF bitmap shifted inside the frame", emfFile({0, 0, 3, 2}, {emfStretch(bm, {1, 0, 3, 2}, {0, 0, 3, 2})}), true},
        {"EMF header size 8 short of the records", headerSizeShort, true},
        {"EMF bitmap record length 8 short", emfWithStretch([](Bytes& r) { set32(r, 4, get32(r, 4) - 8); }), true},
        {"EMF bits reaching past the record", emfWithStretch([](Bytes& r) { set32(r, kCbBits, get32(r, kCbBits) + 1); }),
         true},
        {"EMF header inside the fixed fields", emfWithStretch([](Bytes& r) { set32(r, kOffBmi, 72); }), true},
        {"EMF header overlapping the bits",
         emfWithStretch([](Bytes& r) { set32(r, kCbBmi, get32(r, kCbBmi) + 4); }), true},
        {"EMF palette-index colours", emfFile({0, 0, 3, 2}, {emfStretch(bm, {0, 0, 3, 2}, {0, 0, 3, 2}, 0x00CC0020, 1)}),
         true},
        {"EMF dual EMF+ header", basicEmf(bm, {emfPlusHeader(1)}), true},
        {"EMF EMF+ only header", basicEmf(bm, {emfPlusHeader(0)}), true},
        {"EMF mapping mode MM_LOMETRIC", basicEmf(bm, {emfRecord(17, ints({2}))}), true},
        {"EMF zero window width", anisotropicEmf(bm, {emfRecord(9, ints({0, 200}))}), true},
        {"EMF window scaled by 1/0", anisotropicEmf(bm, {emfRecord(32, ints({1, 0, 1, 1}))}), true},
        {"EMF mapping beyond 32 bits", anisotropicEmf(bm, {emfRecord(11, ints({INT_MAX, INT_MAX}))}), true},
        {"EMF extent beyond 32 bits", anisotropicEmf(bm, {emfRecord(10, ints({INT_MAX, 0}))}), true},
        {"EMF truncated", truncated, true},
        {"EMF empty", {}, true},
        {"WMF second drawing record", basicWmf(bm, {}, {wmfRecord(0x041B, shorts({1, 1, 0, 0}))}), false},
        {"WMF raster operation other than copy",
         wmfFile({wmfWindowExt(300, 200), wmfStretch(bm, {0, 0, 300, 200}, {0, 0, 3, 2}, 0x00660046)}), false},
        {"WMF brush fill after the bitmap", basicWmf(bm, {}, {wmfRecord(0x0B41, cat({ints({0x00F00021}), shorts({2, 3, 0, 0, 0, 200, 300, 0, 0})}))}),
         false},
        {"WMF non-zero viewport origin", basicWmf(bm, {wmfRecord(0x020D, shorts({5, 0}))}), false},
        {"WMF viewport extent", basicWmf(bm, {wmfRecord(0x020E, shorts({1, 1}))}), false},
        {"WMF record length 8 long", wmfRecordLong, false},
        {"WMF drawing before the window extent",
         wmfFile({wmfRecord(0x041B, shorts({1, 1, 0, 0})), wmfWindowExt(300, 200),
                  wmfStretch(bm, {0, 0, 300, 200}, {0, 0, 3, 2})}),
         false},
        {"WMF extent set before the origin",
         wmfFile({wmfWindowExt(300, 200), wmfWindowOrg(-100, -50), wmfStretch(bm, {-100, -50, 300, 200}, {0, 0, 3, 2})}),
         false},
        {"WMF window extent saved and restored away",
         wmfFile({wmfRecord(0x001E, {}), wmfWindowExt(300, 200), wmfRecord(0x0127, shorts({-1})),
                  wmfStretch(bm, {0, 0, 300, 200}, {0, 0, 3, 2})}),
         false},
        {"WMF negative window height",
         wmfFile({wmfWindowExt(300, -200), wmfStretch(bm, {0, 0, 300, -200}, {0, 0, 3, 2})}), false},
        {"WMF bitmap shifted over the frame edge",
         wmfFile({wmfWindowExt(300, 200), wmfStretch(bm, {2, 0, 300, 200}, {0, 0, 3, 2})}), false},
        {"WMF bitmap much smaller than its frame",
         wmfFile({wmfWindowExt(300, 200), wmfStretch(bm, {0, 0, 150, 200}, {0, 0, 3, 2})}), false},
        {"WMF two-bit bitmap", deepInfo, false},
        {"WMF no bitmap", wmfFile({wmfWindowExt(300, 200)}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must yield no picture. The helper still checks that no temporary file is left
        // behind.
        EXPECT_EQ(picture(c.file, c.isEMF), nullptr);
    }
    // The same bytes as the wrong kind of metafile.
    EXPECT_EQ(picture(basicWmf(bm), true), nullptr);
    EXPECT_EQ(picture(basicEmf(bm), false), nullptr);
    // A count short of the file: the copy holds only part of it.
    const Bytes whole = basicWmf(bm);
    // The whole count yields a picture, so the null result below comes only from announcing two
    // bytes less than the file holds.
    EXPECT_NE(picture(whole, false), nullptr);
    EXPECT_EQ(picture(whole, false, whole.size() - 2), nullptr);
}

// Saved states cost memory while they stay saved: they nest a few hundred deep at most, as
// far beyond real files as need be. Deeper nesting leaves the metafile without a picture;
// states saved and restored again count only as deep as they nest.
TEST(MetafileHandBuilt, SavedStatesNestAFewHundredDeepAtMost) {
    const TestBitmap bm = makeBitmap(3, 2);
    // The given records are repeated `times` times in order. For example, {save, restore} twice
    // becomes save, restore, save, restore.
    auto repeated = [](std::vector<Bytes> records, int times) {
        std::vector<Bytes> all;
        for (int i = 0; i < times; ++i)
            all.insert(all.end(), records.begin(), records.end());
        return all;
    };
    const Bytes wmfSave = wmfRecord(0x001E, {}), wmfRestore = wmfRecord(0x0127, shorts({-1}));
    const Bytes emfSave = emfRecord(33, {}), emfRestore = emfRecord(34, ints({-1}));
    struct Case {
        const char* name;
        Bytes file;
        bool isEMF;
        bool yields;
    } cases[] = {
        {"WMF 300 saved", basicWmf(bm, repeated({wmfSave}, 300)), false, true},
        {"WMF 2000 saved and restored", basicWmf(bm, repeated({wmfSave, wmfRestore}, 2000)), false, true},
        {"WMF 2000 saved", basicWmf(bm, repeated({wmfSave}, 2000)), false, false},
        {"WMF 2000 saved after the bitmap", basicWmf(bm, {}, repeated({wmfSave}, 2000)), false, false},
        {"EMF 300 saved", basicEmf(bm, repeated({emfSave}, 300)), true, true},
        {"EMF 2000 saved and restored", basicEmf(bm, repeated({emfSave, emfRestore}, 2000)), true, true},
        {"EMF 2000 saved", basicEmf(bm, repeated({emfSave}, 2000)), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RasterImage> image = picture(c.file, c.isEMF);
        // The same 2000 saves yield a picture when each one is restored again. They fail only when
        // they stay saved, before or after the bitmap.
        EXPECT_EQ(image != nullptr, c.yields);
        if (image != nullptr) {
            // Deep but accepted nesting must not disturb the picture: all of the bitmap's pixels
            // still come out unchanged.
            EXPECT_EQ(pixels(*image), expected(bm, {0, 0, bm.width, bm.height}));
        }
    }
}

TEST(MetafileHandBuilt, CropsToWhatTheMetafileShows) {
    const TestBitmap square = makeBitmap(4, 4), wide = makeBitmap(4, 2), small = makeBitmap(3, 2);
    // Origin and extent are set in that order, followed by the stretch record. An extent set
    // before the origin is refused elsewhere.
    auto wmf = [](const TestBitmap& bm, Rect window, Rect dest, Rect src) {
        return wmfFile({wmfWindowOrg(window.x, window.y), wmfWindowExt(window.w, window.h), wmfStretch(bm, dest, src)});
    };
    struct Case {
        const char* name;
        TestBitmap bm;
        Bytes file;
        bool isEMF;
        bool yields;
        // In the first case the 200 x 200 window shows half of the 400 x 400 destination each way,
        // so only the top-left 2 x 2 of the 4 x 4 bitmap remains. In the second, bounds of 2 x 3
        // units at one unit a pixel keep a 2 x 3 part.
        Rect part;  // the bitmap's pixels expected
    } cases[] = {
        {"WMF bitmap overflowing its window", square, wmf(square, {0, 0, 200, 200}, {0, 0, 400, 400}, {0, 0, 4, 4}), false,
         true, {0, 0, 2, 2}},
        {"EMF bitmap overflowing its bounds", square,
         emfFile({0, 0, 2, 3}, {emfStretch(square, {0, 0, 4, 4}, {0, 0, 4, 4})}), true, true, {0, 0, 2, 3}},
        {"WMF part of the bitmap drawn", wide, wmf(wide, {0, 0, 200, 200}, {0, 0, 200, 200}, {1, 0, 2, 2}), false, true,
         {1, 0, 2, 2}},
        {"WMF source 2 wider than the bitmap", small, wmf(small, {0, 0, 300, 200}, {0, 0, 300, 200}, {0, 0, 5, 2}),
         false, true, {0, 0, 3, 2}},
        {"WMF source 1 taller than the bitmap", small, wmf(small, {0, 0, 300, 200}, {0, 0, 300, 200}, {0, 0, 3, 3}),
         false, false, {}},
        {"WMF source from x 1, 2 wider than the bitmap", small,
         wmf(small, {0, 0, 300, 200}, {0, 0, 300, 200}, {1, 0, 5, 2}), false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RasterImage> image = picture(c.file, c.isEMF);
        ASSERT_EQ(image != nullptr, c.yields);
        // A case expected to be refused stops here. A case that yields a picture must hold exactly
        // the `part` rectangle of the bitmap.
        if (!image)
            continue;
        EXPECT_EQ(image->width(), c.part.w);
        EXPECT_EQ(image->height(), c.part.h);
        EXPECT_EQ(pixels(*image), expected(c.bm, c.part));
    }
}

TEST(MetafileCorpus, RealMetafilesYieldTheirPinnedOutcome) {
    // What each real metafile yields, checked against its records: a picture only where the
    // metafile is one bitmap filling its frame.
    struct Case {
        const char* file;
        bool isEMF;
        int width, height;  // the picture expected; 0 x 0: none
    } cases[] = {
        // Filled polygons only (a vector logo): no bitmap at all.
        {"python-pptx/CVS_LOGO.WMF", false, 0, 0},
        // A vector drawing (paths, Bezier curves, pens) with one pattern fill by BitBlt
        // that carries no bitmap: not a picture.
        {"python-pptx/pic.emf", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes bytes = svtrtest::readFile(svtrtest::corpusDir() + "/" + c.file);
        // An empty read fails the test outright, so a missing corpus file cannot pass as a
        // metafile without a picture.
        ASSERT_FALSE(bytes.empty());
        std::unique_ptr<RasterImage> image = picture(bytes, c.isEMF);
        // A width of 0 marks a metafile that must yield no picture. Otherwise the picture's size
        // must match the pinned one.
        if (c.width == 0) {
            EXPECT_EQ(image, nullptr);
        } else {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width(), c.width);
            EXPECT_EQ(image->height(), c.height);
        }
        // A size smaller than the file cuts the metafile short: no picture, no error.
        EXPECT_EQ(picture(bytes, c.isEMF, bytes.size() / 2), nullptr);
    }
}
