// JPEG decoding and encoding: colour spaces, kept segments and their order, the ICC
// profile over several markers, the tag segment, quality, and failures.
#include "pic2_CodecTestUtil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
}

#include "FastImageTestAccess.h"

using namespace pic2;

namespace {

// More than one ICC marker carries (65519 bytes, per the split tests), so the fixture's profile
// spans two markers: 65519 + 4481.
const size_t kIccLength = 70000;

Bytes iccProfile() {
    Bytes p(kIccLength);
    // Deterministic filler; modulo 251 keeps the pattern from lining up with power-of-two offsets,
    // so a misplaced slice shows.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<unsigned char>((i * 131 + 17) % 251);
    return p;
}

Bytes app13First() {
    // The explicit lengths (26 here, 32 below) keep the embedded NUL bytes that would end a plain
    // C string. The decoder's kept segments are compared with these byte for byte.
    Bytes b = bytesOf(std::string("Photoshop 3.0\0" "8BIM\x04\x04\0\0\0\0\0\x04", 26));
    for (unsigned char i = 0; i < 4; ++i)
        b.push_back(i);
    return b;
}

Bytes app13Second() {
    return bytesOf(std::string("Photoshop 3.0\0" "8BIM\x04\x25\0\0\0\0\0\x06" "second", 32));
}

// 16 bytes, given explicitly for the same reason.
Bytes exifSegment() { return bytesOf(std::string("Exif\0\0MM\0\x2a\0\0\0\x08\0\0", 16)); }

bool isIcc(const JpegSegmentInfo& s) {
    // The identifier is 12 bytes with its NUL, followed by the sequence number and the marker
    // count. That is why an ICC segment needs at least 14 bytes, and profile bytes start at offset
    // 14.
    return s.marker == 0xE2 && s.data.size() >= 14 && std::memcmp(s.data.data(), "ICC_PROFILE", 12) == 0;
}

bool startsWith(const Bytes& data, const std::string& prefix) {
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// A short name for each APP segment, for comparing orders.
std::vector<std::string> appOrder(const Bytes& jpeg) {
    std::vector<std::string> names;
    for (const auto& s : appSegments(jpeg)) {
        // The first of two markers shows as "ICC1/2".
        if (isIcc(s))
            names.push_back("ICC" + std::to_string(s.data[12]) + "/" + std::to_string(s.data[13]));
        else if (s.marker == 0xE0 && startsWith(s.data, std::string("SVTR\0", 5)))
            names.push_back("SVTR");
        else if (s.marker == 0xE0)
            names.push_back("JFIF");
        else if (s.marker == 0xEE)
            names.push_back("Adobe");
        else if (s.marker == 0xED)
            names.push_back(s.data == app13First() ? "APP13a" : s.data == app13Second() ? "APP13b" : "APP13?");
        else if (s.marker == 0xE1)
            names.push_back(s.data == exifSegment() ? "Exif" : "APP1?");
        else if (s.marker == 0xE2 && startsWith(s.data, std::string("FPXR\0", 5)))
            names.push_back("FPXR");
        else
            names.push_back("APP" + std::to_string(s.marker - 0xE0));
    }
    return names;
}

Bytes tagBytes(const ImageTag& t) { return Bytes(t.data(), t.data() + t.size()); }

Bytes profileOf(const FastImage& img) {
    // Gives empty Bytes when there is no profile, so a rejected marker set compares equal to {}.
    return img.iccProfile() ? Bytes(img.iccProfile(), img.iccProfile() + img.iccProfileLength()) : Bytes();
}

// A grey picture with noise, encoded by the engine: large enough to need several
// 4096-byte buffers.
Bytes noisyJpeg(int w, int h) {
    std::unique_ptr<FastImage> img(FastImageTestAccess::makeDirect(FastImage::CT_RGB, w, h));
    unsigned seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // A linear congruential step; taking the high bits (seed >> 16) for each byte
                // gives noise that barely compresses.
                seed = seed * 1103515245u + 12345u;
                FastImageTestAccess::pixel(*img, x, y)[c] = static_cast<unsigned char>(seed >> 16);
            }
    // Level 9 keeps most of the noise, so the file spans several 4096-byte buffers.
    img->jpegQuality(9);
    return encodeDirect(*img, 2);
}

// ---- decoding ---------------------------------------------------------------------------

TEST(JpegDecode, ColourSpaces) {
    struct Case {
        const char* file;
        FastImage::COLOURTYPE type;
        int w, h;
        std::vector<int> first;  // the top-left pixel, give or take the codec's loss
    } cases[] = {
        {"grey.jpg", FastImage::CT_GREY, 16, 16, {0}},
        {"rgb.jpg", FastImage::CT_RGB, 16, 16, {200, 100, 50}},
        {"progressive.jpg", FastImage::CT_RGB, 32, 32, {30, 60, 220}},
        // Adobe CMYK as stored: the inverted values of (40, 120, 200, 30).
        {"cmyk_app13_icc.jpg", FastImage::CT_CMYK, 16, 8, {215, 135, 55, 225}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<FastImage> img = decodeDirect(fixture(c.file), 2);
        ASSERT_EQ(img->colourType(), c.type);
        EXPECT_EQ(img->width(), uint64_t(c.w));
        EXPECT_EQ(img->height(), uint64_t(c.h));
        EXPECT_EQ(img->bitDepth(), 8);
        const unsigned char* px = FastImageTestAccess::pixel(*img, 0, 0);
        for (size_t k = 0; k < c.first.size(); ++k)
            EXPECT_NEAR(px[k], c.first[k], 3) << "channel " << k;
    }
    std::unique_ptr<FastImage> grey = decodeDirect(fixture("grey.jpg"), 2);
    EXPECT_NEAR(*FastImageTestAccess::pixel(*grey, 10, 5), 160, 4);
}

TEST(JpegDecode, CmykKeepsSegmentsAndReassemblesProfile) {
    std::unique_ptr<FastImage> img = decodeDirect(fixture("cmyk_app13_icc.jpg"), 2);
    // Both APP13 segments are expected back, in file order and byte for byte.
    ASSERT_EQ(img->app13Segments().size(), 2u);
    const auto& a = img->app13Segments()[0];
    const auto& b = img->app13Segments()[1];
    EXPECT_EQ(a.m_marker, 0xED);
    EXPECT_EQ(Bytes(a.m_data.get(), a.m_data.get() + a.m_length), app13First());
    EXPECT_EQ(Bytes(b.m_data.get(), b.m_data.get() + b.m_length), app13Second());
    // The markers stand 2 before 1 in the file; the profile comes back in sequence order.
    EXPECT_EQ(profileOf(*img), iccProfile());
    // Exif and FlashPix are kept; "Exif", 0, "X" is not an Exif segment.
    ASSERT_EQ(img->metadataSegments().size(), 2u);
    EXPECT_EQ(img->metadataSegments()[0].m_marker, 0xE1);
    EXPECT_EQ(img->metadataSegments()[0].m_length, exifSegment().size());
    EXPECT_EQ(img->metadataSegments()[1].m_marker, 0xE2);
    // The fixture has no SVTR segment, so the decoded tag is empty.
    EXPECT_EQ(img->tag().size(), 0u);
}

TEST(JpegDecode, App13KeptOnlyForCmyk) {
    Bytes rgb = withSegments(fixture("rgb.jpg"), {jpegSegment(0xED, app13First())});
    // The same APP13 segment placed in an RGB file is expected to be dropped.
    EXPECT_TRUE(decodeDirect(rgb, 2)->app13Segments().empty());
}

TEST(JpegDecode, IccMarkerSets) {
    // One ICC marker: identifier, sequence number, marker count, then this part of the profile.
    auto marker = [](int number, int count, const Bytes& part) {
        Bytes d = bytesOf(std::string("ICC_PROFILE\0", 12));
        d.push_back(static_cast<unsigned char>(number));
        d.push_back(static_cast<unsigned char>(count));
        d.insert(d.end(), part.begin(), part.end());
        return jpegSegment(0xE2, d);
    };
    Bytes A = bytesOf("first-"), B = bytesOf("second-"), C = bytesOf("third");
    struct Case {
        const char* name;
        std::vector<Bytes> markers;
        Bytes profile;
    } cases[] = {
        {"one marker", {marker(1, 1, A)}, A},
        {"out of order", {marker(3, 3, C), marker(1, 3, A), marker(2, 3, B)}, concat({A, B, C})},
        {"one missing", {marker(1, 3, A), marker(3, 3, C)}, {}},
        {"duplicate number", {marker(1, 2, A), marker(1, 2, B)}, {}},
        {"counts disagree", {marker(1, 2, A), marker(2, 3, B)}, {}},
        {"number zero", {marker(0, 1, A)}, {}},
        {"no profile bytes", {marker(1, 1, {})}, {}},
    };
    // Every incomplete or inconsistent set is expected to give no profile at all, with length 0,
    // never a partial one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FastImage> img = decodeDirect(withSegments(fixture("grey.jpg"), c.markers), 2);
        EXPECT_EQ(profileOf(*img), c.profile);
        EXPECT_EQ(img->iccProfileLength(), c.profile.size());
    }
}

TEST(JpegDecode, TagSegments) {
    // An APP0 segment whose data is the identifier followed by the tag bytes.
    auto app0 = [](const std::string& id, const Bytes& tag) {
        Bytes d = bytesOf(id);
        d.insert(d.end(), tag.begin(), tag.end());
        return jpegSegment(0xE0, d);
    };
    const std::string svtr("SVTR\0", 5);
    struct Case {
        const char* name;
        std::vector<Bytes> segments;
        Bytes tag;
    } cases[] = {
        {"one", {app0(svtr, {0x85})}, {0x85}},
        {"last wins", {app0(svtr, {0x35}), app0(svtr, {0x85})}, {0x85}},
        {"longer tag", {app0(svtr, {0x81, 0x12, 0x34})}, {0x81, 0x12, 0x34}},
        {"identifier only", {app0(svtr, {})}, {}},
        {"other identifier", {app0(std::string("SVTX\0", 5), {0x85})}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The segments go right after SOI; with two tag segments the later one decides the tag.
        RasterImage img = decodeImage(withSegments(fixture("grey.jpg"), c.segments), RasterImage::imgfmt_JPEG);
        EXPECT_EQ(tagBytes(img.tag()), c.tag);
    }
    RasterImage tagged = decodeImage(withSegments(fixture("grey.jpg"), {app0(svtr, {0x85})}), RasterImage::imgfmt_JPEG);
    EXPECT_TRUE(tagged.tag().isMarkedAlreadyOptimized());
    EXPECT_EQ(tagged.tag().jpegQuality(), 8);
}

TEST(JpegDecode, TruncatedFileStillDecodes) {
    Bytes whole = noisyJpeg(128, 128);
    // The cut keeps the headers and about half the scan data; only the size is checked, not the
    // pixels.
    Bytes half(whole.begin(), whole.begin() + whole.size() / 2);
    std::unique_ptr<FastImage> img = decodeDirect(half, 2);
    EXPECT_EQ(img->width(), 128u);
    EXPECT_EQ(img->height(), 128u);
}

// What libjpeg alone makes of w x h RGB rows (row(y) gives each) with its defaults and then
// what configure changes.
Bytes libjpegEncode(int w, int h, const std::function<const unsigned char*(int)>& row,
                    const std::function<void(jpeg_compress_struct&)>& configure) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);  // the default error exit ends the test program
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // jpeg_mem_dest allocates the buffer as it grows and sets length at finish, so the buffer is
    // released with free after destroy.
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so it must follow the fields above; it must also
    // come before configure, whose changes it would otherwise overwrite.
    jpeg_set_defaults(&cinfo);
    configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes rows as non-const but only reads them.
        JSAMPROW r = const_cast<JSAMPROW>(row(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + length);
    std::free(buffer);
    return out;
}

// A one-colour w x h picture as libjpeg writes it progressive, without subsampling and with
// fitted Huffman tables: about the least a file of that size can hold.
Bytes flatProgressiveJpeg(int w, int h) {
    std::vector<unsigned char> row(size_t(w) * 3);
    for (int x = 0; x < w; ++x) {
        row[3 * x] = 200;
        row[3 * x + 1] = 120;
        row[3 * x + 2] = 40;
    }
    return libjpegEncode(w, h, [&](int) { return row.data(); }, [](jpeg_compress_struct& cinfo) {
        // 1x1 sampling on every component means no chroma subsampling: three full-size components.
        for (int c = 0; c < 3; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
        cinfo.optimize_coding = TRUE;
        jpeg_simple_progression(&cinfo);
    });
}

// A progressive file keeps coefficient buffers for the whole picture, 128 bytes a block: here
// 18 MB. A complete Huffman-coded file spends at least a bit a block; one that holds half of
// that is taken to hold what its buffers need. A complete file and one cut short at that
// least are decoded (the missing scans leave detail out), one cut to a quarter is refused.
TEST(JpegDecode, ProgressiveFilesWithLargeCoefficientBuffers) {
    const Bytes whole = flatProgressiveJpeg(2048, 1536);
    // 3 * 256 * 192 / 8 = 18432 bytes. The buffers take 3 * 49152 blocks * 128 bytes = 18874368
    // bytes.
    const size_t least = 3 * (2048 / 8) * (1536 / 8) / 8;  // a bit a block, three components
    // The whole file must be bigger than the least, or the middle case would not be a truncation.
    ASSERT_GT(whole.size(), least);
    struct Case {
        const char* name;
        size_t bytes;
        bool decoded;
    } cases[] = {
        {"whole", whole.size(), true},
        {"cut to the least a complete file holds", least, true},
        {"cut to a quarter of it", least / 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data(whole.begin(), whole.begin() + std::ptrdiff_t(c.bytes));
        if (!c.decoded) {
            // A quarter of the least, 4608 bytes, is expected to be refused with the decoder's
            // read error.
            EXPECT_EQ(thrownText([&] { decodeDirect(data, 2); }), L"JPEG read error");
            continue;
        }
        std::unique_ptr<FastImage> img = decodeDirect(data, 2);
        ASSERT_EQ(img->width(), 2048u);
        ASSERT_EQ(img->height(), 1536u);
        if (c.bytes == whole.size()) {
            // The colour reaches the last pixel, give or take the codec's loss.
            const unsigned char* last = img->imageData() + size_t(1535) * size_t(img->stride()) + 3 * 2047;
            EXPECT_NEAR(last[0], 200, 3);
            EXPECT_NEAR(last[1], 120, 3);
            EXPECT_NEAR(last[2], 40, 3);
        }
    }
}

// ---- encoding ---------------------------------------------------------------------------

TEST(JpegWrite, CmykRoundTripKeepsSegmentsInOrder) {
    RasterImage img = decodeImage(fixture("cmyk_app13_icc.jpg"), RasterImage::imgfmt_JPEG);
    Bytes out = encodeImage(img, RasterImage::imgfmt_JPEG);
    // Expected order: the APP14 segment, the APP13 segments in file order, the ICC markers in
    // sequence order, and the tag segment last.
    EXPECT_EQ(appOrder(out), (std::vector<std::string>{"Adobe", "APP13a", "APP13b", "ICC1/2", "ICC2/2", "SVTR"}));
    for (const auto& s : appSegments(out)) {
        if (s.marker == 0xEE) {
            // Byte 11 of the APP14 data is the transform flag, and 2 means YCCK.
            EXPECT_EQ(s.data[11], 2) << "Adobe transform: YCCK";
        }
        if (isIcc(s)) {
            // The first part is 65519 bytes and the second 70000 - 65519 = 4481.
            EXPECT_EQ(s.data.size() - 14, s.data[12] == 1 ? 65519u : kIccLength - 65519);
        }
    }

    std::unique_ptr<FastImage> back = decodeDirect(out, 2);
    EXPECT_EQ(back->colourType(), FastImage::CT_CMYK);
    EXPECT_EQ(profileOf(*back), iccProfile());
    ASSERT_EQ(back->app13Segments().size(), 2u);
    EXPECT_EQ(Bytes(back->app13Segments()[1].m_data.get(),
                    back->app13Segments()[1].m_data.get() + back->app13Segments()[1].m_length),
              app13Second());
    // The fixture had no tag, so this is the single byte the encoder wrote.
    EXPECT_EQ(tagBytes(back->tag()), Bytes{0x81});
    // The fixture's second stored channel was about 135; recompression may move it by up to 4.
    EXPECT_NEAR(FastImageTestAccess::pixel(*back, 3, 3)[1], 135, 4);

    // With the metadata flag the Exif and FlashPix segments follow the profile.
    img.preserveJPEGMetadata(true);
    EXPECT_EQ(appOrder(encodeImage(img, RasterImage::imgfmt_JPEG)),
              (std::vector<std::string>{"Adobe", "APP13a", "APP13b", "ICC1/2", "ICC2/2", "Exif", "FPXR", "SVTR"}));
}

TEST(JpegWrite, IccProfileSplitOverMarkers) {
    struct Case {
        size_t length;
        std::vector<size_t> parts;
    } cases[] = {{1, {1}}, {65519, {65519}}, {65520, {65519, 1}}, {140000, {65519, 65519, 8962}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::unique_ptr<FastImage> img(FastImageTestAccess::makeDirect(FastImage::CT_GREY, 4, 4));
        std::string profile(c.length, 'p');
        for (size_t i = 0; i < c.length; ++i)
            profile[i] = static_cast<char>('a' + i % 26);
        FastImageTestAccess::setICCProfile(*img, profile.c_str());
        Bytes out = encodeDirect(*img, 2);
        std::vector<size_t> parts;
        for (const auto& s : appSegments(out))
            if (isIcc(s)) {
                // Numbering is 1-based, and every marker carries the full count.
                EXPECT_EQ(s.data[12], parts.size() + 1) << "sequence number";
                EXPECT_EQ(s.data[13], c.parts.size()) << "marker count";
                // The part size leaves out the 14-byte header.
                parts.push_back(s.data.size() - 14);
            }
        EXPECT_EQ(parts, c.parts);
        EXPECT_EQ(profileOf(*decodeDirect(out, 2)), bytesOf(profile));
    }
}

TEST(JpegWrite, TagCarriesLevelAndFlagPictureUnchanged) {
    struct Case {
        Bytes tag;
        int level;
        Bytes written;
    } cases[] = {
        {{}, 8, {0x81}},
        {{0x35}, 9, {0x95}},
        {{0x04, 0xAB}, 0, {0x05, 0xAB}},
        {{0x81}, 3, {0x31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        RasterImage img = decodeImage(fixture("grey.jpg"), RasterImage::imgfmt_JPEG);
        ASSERT_EQ(img.tag().size(), 0u);
        // The tag goes on the handle first, and jpegQuality then sets the level that is written.
        img.tag().init(c.tag.data(), c.tag.size());
        img.jpegQuality(c.level);
        Bytes out = encodeImage(img, RasterImage::imgfmt_JPEG);
        // Writing must leave the picture's own tag untouched; only the written segment carries the
        // level and the flag.
        EXPECT_EQ(tagBytes(img.tag()), c.tag) << "the picture's own tag";
        std::vector<JpegSegmentInfo> apps = appSegments(out);
        ASSERT_FALSE(apps.empty());
        const JpegSegmentInfo& last = apps.back();
        EXPECT_EQ(last.marker, 0xE0);
        // The tag segment must be the last APP segment: "SVTR", a NUL, then the written bytes.
        EXPECT_EQ(last.data, concat({bytesOf(std::string("SVTR\0", 5)), c.written}));

        RasterImage back = decodeImage(out, RasterImage::imgfmt_JPEG);
        EXPECT_TRUE(back.tag().isMarkedAlreadyOptimized());
        EXPECT_EQ(back.tag().jpegQuality(), c.level);
    }
}

TEST(JpegWrite, QualityIsLevelTimesTenPlusFive) {
    // The first entry of the luminance table is 16 scaled by 5000 / q percent below
    // quality 50 and by 200 - 2q percent above it.
    struct Case {
        int level;
        int firstQuantiser;
    } cases[] = {{0, 160}, {4, 18}, {8, 5}, {9, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        std::unique_ptr<FastImage> img(FastImageTestAccess::makeDirect(FastImage::CT_GREY, 8, 8));
        img->jpegQuality(c.level);
        Bytes out = encodeDirect(*img, 2);
        bool found = false;
        for (const auto& s : jpegSegments(out))
            if (s.marker == 0xDB) {
                // The first byte holds precision and table number, and 0 means 8-bit table 0. The
                // next byte is the table's first, DC entry.
                EXPECT_EQ(s.data[0], 0) << "8-bit table 0";
                EXPECT_EQ(s.data[1], c.firstQuantiser);
                found = true;
                break;
            }
        EXPECT_TRUE(found);
    }
}

// What libjpeg alone makes of the picture with the engine's settings but its standard
// Huffman tables: the encoding as it was before the tables were fitted to the picture.
Bytes encodeWithStandardTables(const FastImage& img, int level) {
    return libjpegEncode(
        int(img.width()), int(img.height()),
        [&](int y) { return img.imageData() + size_t(y) * size_t(img.stride()); },
        [level](jpeg_compress_struct& cinfo) {
            // The same level-to-quality mapping as the engine. TRUE limits quantisers to the
            // baseline range, and optimize_coding FALSE keeps the standard tables.
            jpeg_set_quality(&cinfo, level * 10 + 5, TRUE);
            cinfo.optimize_coding = FALSE;
        });
}

// The decoded pixels of a JPEG, row after row without padding.
Bytes decodedPixels(const Bytes& jpeg) {
    std::unique_ptr<FastImage> img = decodeDirect(jpeg, 2);
    // Three bytes a pixel; dropping the stride padding lets two decodes compare equal whatever
    // their strides.
    const size_t row = size_t(img->width()) * 3;
    Bytes pixels;
    for (uint64_t y = 0; y < img->height(); ++y) {
        const unsigned char* p = img->imageData() + size_t(y) * size_t(img->stride());
        pixels.insert(pixels.end(), p, p + row);
    }
    return pixels;
}

TEST(JpegWrite, FittedHuffmanTablesKeepThePixelsInFewerBytes) {
    // A photo-like picture: smooth shading with fine grain, as a camera gives it.
    const int w = 320, h = 240;
    std::unique_ptr<FastImage> img(FastImageTestAccess::makeDirect(FastImage::CT_RGB, w, h));
    unsigned seed = 777;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1103515245u + 12345u;
                // Per-channel smooth shading plus grain in -6..6, clamped to 0..255.
                const double shade = 120 + 70 * std::sin(x / (19.0 + 4 * c)) * std::cos(y / 27.0) + 25 * std::sin((x + y) / 53.0);
                const int grain = int((seed >> 16) % 13) - 6;
                FastImageTestAccess::pixel(*img, x, y)[c] = static_cast<unsigned char>(std::min(255.0, std::max(0.0, shade + grain)));
            }
    const int level = 6;  // the command line's quality
    img->jpegQuality(level);
    const Bytes fitted = encodeDirect(*img, 2);
    const Bytes standard = encodeWithStandardTables(*img, level);
    // Baseline: the start-of-frame marker is SOF0, not the progressive SOF2.
    bool baseline = false;
    for (const auto& s : jpegSegments(fitted)) {
        EXPECT_NE(s.marker, 0xC2);
        baseline = baseline || s.marker == 0xC0;
    }
    EXPECT_TRUE(baseline);
    // Huffman tables only change the lossless entropy stage, so with the same quantisation both
    // files must decode to identical pixels.
    EXPECT_EQ(decodedPixels(fitted), decodedPixels(standard));
    // Smaller although it also carries the tag segment.
    EXPECT_LT(fitted.size(), standard.size());
    // The fitted file must be at least 2% smaller.
    EXPECT_LT(double(fitted.size()), 0.98 * double(standard.size()));
}

TEST(JpegWrite, PaletteEncodedFromItsColoursAndKept) {
    std::unique_ptr<FastImage> img(FastImageTestAccess::makePalette(8, 8, 2, 1));
    unsigned char* e1 = FastImageTestAccess::paletteEntry(*img, 1);
    // Entry 1 is a saturated red, used by rows 4 to 7; rows 0 to 3 keep entry 0, which the
    // expectations treat as black.
    e1[0] = 250, e1[1] = 20, e1[2] = 30;
    for (int y = 4; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            *FastImageTestAccess::pixel(*img, x, y) = 1;
    std::unique_ptr<FastImage> back = decodeDirect(encodeDirect(*img, 2), 2);
    // Writing leaves the picture a palette; only the decoded copy is RGB.
    EXPECT_EQ(img->colourType(), FastImage::CT_PALETTE);
    ASSERT_EQ(back->colourType(), FastImage::CT_RGB);
    EXPECT_NEAR(FastImageTestAccess::pixel(*back, 2, 1)[0], 0, 6);
    EXPECT_NEAR(FastImageTestAccess::pixel(*back, 2, 6)[0], 250, 12);
    EXPECT_NEAR(FastImageTestAccess::pixel(*back, 2, 6)[1], 20, 12);
}

TEST(JpegWrite, TransparentPicturesRefusedBeforeWriting) {
    std::unique_ptr<FastImage> colourKey(FastImageTestAccess::makeDirect(FastImage::CT_RGB, 2, 2));
    FastImageTestAccess::setTransparentColour(*colourKey, 1, 2, 3, 0);
    std::unique_ptr<FastImage> paletteAlpha(FastImageTestAccess::makePalette(2, 2, 2));
    FastImageTestAccess::setPaletteAlpha(*paletteAlpha, true);
    std::unique_ptr<FastImage> rgba(FastImageTestAccess::makeDirect(FastImage::CT_RGBA, 2, 2));
    // A colour key, palette alpha and an alpha channel are each expected to be refused.
    for (FastImage* img : {colourKey.get(), paletteAlpha.get(), rgba.get()}) {
        MemoryOutputStream out;
        EXPECT_EQ(thrownText([&] { img->write(out, 2); }), L"Can't write JPEGs with transparency information");
        // The refusal must come before any byte reaches the stream.
        EXPECT_TRUE(out.data().empty());
    }
}

// ---- failures ---------------------------------------------------------------------------

TEST(JpegFailure, BadDataAndOversizedPictures) {
    const Bytes rgb = fixture("rgb.jpg");
    struct Case {
        const char* name;
        Bytes data;
        const wchar_t* text;
    } cases[] = {
        {"empty", {}, L"JPEG read error"},
        {"not a JPEG", bytesOf("this is not a JPEG file at all"), L"JPEG read error"},
        {"header only", Bytes(rgb.begin(), rgb.begin() + 2), L"JPEG read error"},
        // 20000 x 20000 is over the pixel cap: refused before anything is decoded.
        {"over the pixel cap", withFrameSize(rgb, 20000, 20000), L"Out of memory"},
        // Under the cap, but a progressive file that size needs ~1.5 GB of coefficients.
        {"over the working memory", withFrameSize(fixture("progressive.jpg"), 16000, 16000), L"JPEG read error"},
    };
    // Each case must surface as a RasterImageException whose detail text is the given one; "header
    // only" is just the two SOI bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rasterError([&] { decodeImage(c.data, RasterImage::imgfmt_JPEG); }), c.text);
    }
}

TEST(JpegFailure, InputStreamExceptionPassesUnchanged) {
    Bytes jpeg = noisyJpeg(128, 128);
    ASSERT_GT(jpeg.size(), 3 * 4096u);
    // Limit 0 fails the first read, 4096 fails after one buffer, and 2*4096+100 fails during the
    // third.
    for (size_t limit : {size_t(0), size_t(4096), size_t(2 * 4096 + 100)}) {
        SCOPED_TRACE(limit);
        FailingInputStream in(jpeg, limit);
        try {
            FastImage img(in, 2);
            ADD_FAILURE() << "no exception";
        } catch (const IOException& e) {
            // The stream's own IOException must reach the caller with its text, not turned into a
            // JPEG read error.
            EXPECT_EQ(e.description(), L"I/O exception [input failed]");
        }
    }
}

TEST(JpegFailure, OutputStreamFailures) {
    RasterImage img = decodeImage(noisyJpeg(128, 128), RasterImage::imgfmt_JPEG);
    img.jpegQuality(9);
    // The length of a complete write, used to place the last limit 10 bytes short of the end.
    size_t whole = encodeImage(img, RasterImage::imgfmt_JPEG).size();
    ASSERT_GT(whole, 2 * 4096u);
    // An IOException during a buffer flush or the final write is the encoder's write error.
    for (size_t limit : {size_t(0), size_t(4096), whole - 10}) {
        SCOPED_TRACE(limit);
        FailingOutputStream out(limit);
        EXPECT_EQ(rasterError([&] { img.write(out, RasterImage::imgfmt_JPEG); }), L"JPEG write error");
    }
    // Anything else passes through unchanged.
    FailingOutputStream foreign(4096, true);
    // An exception from outside the engine is expected to pass through unwrapped.
    EXPECT_THROW(img.write(foreign, RasterImage::imgfmt_JPEG), ForeignFailure);
}

} // namespace
