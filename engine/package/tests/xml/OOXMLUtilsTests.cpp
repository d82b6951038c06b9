// Package path and unit utilities: part-name arithmetic, VML style lengths, picture sniffing.
#include "TestSupport.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "foundation/TempFile.h"
#include "package/OOXMLUtils.h"
#include "package/zip/ZipCompression.h"
#include "records/PPTXPicInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace svtrengine;

namespace {

TEST(OOXMLUtilsTest, RelationshipPartOfAPart)
{
    // A part's relationship part sits in a "_rels" folder beside it, named after the part plus
    // ".rels". The empty name, meaning the package itself, maps to "_rels/.rels".
    const struct {
        const wchar_t* part;
        const wchar_t* rels;
    } cases[] = {
        {L"", L"_rels/.rels"},
        {L"ppt/presentation.xml", L"ppt/_rels/presentation.xml.rels"},
        {L"ppt/slides/slide1.xml", L"ppt/slides/_rels/slide1.xml.rels"},
        {L"item.xml", L"_rels/item.xml.rels"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OOXMLUtils::GetRelsForArchivePath(c.part), c.rels) << c.part;
}

TEST(OOXMLUtilsTest, OnlyPartsInRelsFoldersAreRelationshipParts)
{
    const struct {
        const wchar_t* name;
        bool relationships;
    } cases[] = {
        {L"_rels/.rels", true},
        {L"word/_rels/document.xml.rels", true},
        {L"xl/worksheets/_rels/sheet1.xml.rels", true},
        {L"xl/worksheets/_RELS/Sheet1.xml.RELS", true},
        {L"customXml/_rels/item1.rels", true},
        {L"word/document.xml.rels", false},
        {L"xl/_rels/sub/x.xml.rels", false},
        {L"xl/my_rels/x.xml.rels", false},
        {L"_rels.rels", false},
        {L"xl/_rels/.rel", false},
        {L"xl/_rels/workbook.xml", false},
        {L"word/_rels/", false},
        {L"/.rels", false},
        {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.relationships, OOXMLUtils::IsRelationshipPart(c.name)) << c.name;

    // Case is folded only for ASCII letters, so ä and Ä stay different. '[' and '{' differ by the
    // same 0x20 as a letter's two cases, so folding by that bit alone would match them wrongly.
    EXPECT_TRUE(OOXMLUtils::SamePartName(L"xl/worksheets/Sheet1.xml", L"XL/worksheets/sheet1.XML"));
    EXPECT_TRUE(OOXMLUtils::SamePartName(L"media/bild\u00e4.png", L"MEDIA/BILD\u00e4.png"));
    EXPECT_FALSE(OOXMLUtils::SamePartName(L"media/bild\u00e4.png", L"media/bild\u00c4.png"));
    EXPECT_FALSE(OOXMLUtils::SamePartName(L"a.xml", L"a.xml "));
    EXPECT_FALSE(OOXMLUtils::SamePartName(L"a[.xml", L"a{.xml"));
}

TEST(OOXMLUtilsTest, TargetResolution)
{
    const struct {
        const wchar_t* rels;
        const wchar_t* target;
        const wchar_t* part;
    } cases[] = {
        {L"ppt/slides/_rels/slide1.xml.rels", L"../media/image1.png", L"ppt/media/image1.png"},
        {L"ppt/slides/_rels/slide1.xml.rels", L"../../x.png", L"x.png"},
        {L"_rels/.rels", L"ppt/presentation.xml", L"ppt/presentation.xml"},
        {L"ppt/_rels/presentation.xml.rels", L"slides/slide1.xml", L"ppt/slides/slide1.xml"},
        {L"ppt/slides/_rels/slide1.xml.rels", L"./image.png", L"ppt/slides/image.png"},
        {L"ppt/slides/_rels/slide1.xml.rels", L"media/../image.png", L"ppt/slides/image.png"},
        // From the package root.
        {L"ppt/slides/_rels/slide1.xml.rels", L"/ppt/media/image2.png", L"ppt/media/image2.png"},
        {L"_rels/.rels", L"/docProps/app.xml", L"docProps/app.xml"},
        // More steps up than folders: stays at the root.
        {L"ppt/slides/_rels/slide1.xml.rels", L"../../../../x.png", L"x.png"},
        {L"ppt/slides/_rels/slide1.xml.rels", L"", L""},
        // The folder of the relationship part's own "_rels", in any spelling.
        {L"ppt/slides/_RELS/slide1.xml.rels", L"../media/image1.png", L"ppt/media/image1.png"},
        {L"ppt/my_rels/_rels/a.xml.rels", L"b.png", L"ppt/my_rels/b.png"},
        {L"x_rels/_rels/.rels", L"b.png", L"x_rels/b.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OOXMLUtils::GetTargetPath(c.rels, c.target), c.part) << c.rels << L" " << c.target;
    try {
        OOXMLUtils::GetTargetPath(L"ppt/slides/slide1.xml", L"x.png");
        ADD_FAILURE() << "a name without _rels was accepted";
    } catch (const Exception& e) {
        // A name with no "_rels" segment fails a check, and the check's condition text becomes the
        // detail.
        EXPECT_EQ(e.detail()->description(), L"svstring::npos != index");
    }
}

TEST(OOXMLUtilsTest, ExtensionsAndFileNames)
{
    EXPECT_EQ(OOXMLUtils::GetExtension(L"ppt/media/image1.png"), L".png");
    // The extension starts at the last '.', even one inside a folder name, so "a.b/c" gives
    // ".b/c". ReplaceExtension leaves a name without a '.' unchanged.
    EXPECT_EQ(OOXMLUtils::GetExtension(L"a.b/c"), L".b/c");
    EXPECT_EQ(OOXMLUtils::GetExtension(L"noext"), L"");
    EXPECT_EQ(OOXMLUtils::GetFilename(L"ppt/media/image1.png"), L"image1.png");
    EXPECT_EQ(OOXMLUtils::GetFilename(L"image1.png"), L"image1.png");
    EXPECT_EQ(OOXMLUtils::ReplaceExtension(L"media/image1.tiff", L".png"), L"media/image1.png");
    EXPECT_EQ(OOXMLUtils::ReplaceExtension(L"media/image1", L".png"), L"media/image1");
}

TEST(OOXMLUtilsTest, StyleProperties)
{
    EXPECT_EQ(OOXMLUtils::ZIndexFromStype(L"position:absolute;z-index:5"), L"5");
    EXPECT_EQ(OOXMLUtils::ZIndexFromStype(L"position:absolute"), L"");
    // The value between the colon and the semicolon is returned as written, spaces included. An
    // absent property gives an empty string.
    EXPECT_EQ(OOXMLUtils::MSOPHorRelFromStyle(L"mso-position-horizontal-relative: page ;z-index:1"), L" page ");
    EXPECT_EQ(OOXMLUtils::MSOPVertRelFromStyle(L"mso-position-vertical-relative:margin"), L"margin");
}

TEST(OOXMLUtilsTest, StyleLengthsInInches)
{
    const struct {
        const wchar_t* style;
        double (*reader)(const svstring&);
        double inches;
    } cases[] = {
        {L"width:100pt;height:50pt", &OOXMLUtils::widthFromStyle, 100.0 / 72},
        {L"width:100pt;height:50pt", &OOXMLUtils::heightFromStyle, 50.0 / 72},
        {L"width:2.54cm", &OOXMLUtils::widthFromStyle, 1},
        {L"width:25.4mm", &OOXMLUtils::widthFromStyle, 1},
        {L"width:1in", &OOXMLUtils::widthFromStyle, 1},
        {L"width:6pc", &OOXMLUtils::widthFromStyle, 1},
        {L"width:96px", &OOXMLUtils::widthFromStyle, 1},
        {L"width:144px;", &OOXMLUtils::widthFromStyle, 1.5},
        {L"width:2.5", &OOXMLUtils::widthFromStyle, 2.5},
        {L"width:5", &OOXMLUtils::widthFromStyle, 0},
        {L"height:3in", &OOXMLUtils::widthFromStyle, 0},
        {L"margin-left:-9pt", &OOXMLUtils::leftFromStyle, -0.125},
        {L"position:absolute; margin-top:72pt", &OOXMLUtils::topFromStyle, 1},
        // Not found inside a longer property name.
        {L"mso-wrap-margin-left:72pt;margin-left:36pt", &OOXMLUtils::leftFromStyle, 0.5},
        // Double precision: an exact EMU-scale value survives.
        {L"width:16777217in", &OOXMLUtils::widthFromStyle, 16777217},
        {L"width:0.1in", &OOXMLUtils::widthFromStyle, 0.1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.reader(c.style), c.inches) << c.style;
}

TEST(OOXMLUtilsTest, UnitConversions)
{
    // 914400 EMU make an inch, so 1.5 in gives 1371600. 100000 thousandths of a percent, and 65536
    // sixty-five-thousand-five-hundred-thirty-sixths, each stand for 1.
    EXPECT_DOUBLE_EQ(OOXMLUtils::fromEMUtoInches(914400), 1);
    EXPECT_DOUBLE_EQ(OOXMLUtils::ToEMUfromInches(1.5), 1371600);
    EXPECT_DOUBLE_EQ(OOXMLUtils::fromPTtoInches(36), 0.5);
    EXPECT_DOUBLE_EQ(OOXMLUtils::from1000thOfPercent(50000), 0.5);
    EXPECT_DOUBLE_EQ(OOXMLUtils::To1000thOfPercent(0.25), 25000);
    EXPECT_DOUBLE_EQ(OOXMLUtils::from65536thOfPercent(32768), 0.5);
    EXPECT_DOUBLE_EQ(OOXMLUtils::to65536thOfPercent(2), 131072);
    EXPECT_DOUBLE_EQ(OOXMLUtils::frommmToInch(50.8), 2);
    EXPECT_DOUBLE_EQ(OOXMLUtils::fromInchTomm(2), 50.8);
}

TEST(OOXMLUtilsTest, NestedPackageKinds)
{
    const struct {
        const wchar_t* path;
        int type;
    } cases[] = {
        {L"Deck.PPTX", 2}, {L"a.pptm", 2}, {L"a.potx", 2}, {L"a.Potm", 2}, {L"a.ppam", 2}, {L"a.ppsx", 2},
        {L"a.ppsm", 2},    {L"a.sldx", 2}, {L"a.SLDM", 2}, {L"a.docx", 0}, {L"a.xlsx", 0}, {L"noext", 0},
        {L"a.pptx.bin", 0}, {L"a.ppt", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OOXMLUtils::OptimizableType(c.path), c.type) << c.path;
}

TEST(OOXMLUtilsTest, RectanglesThatTouchIntersect)
{
    const SVRectangle<double> a(0, 0, 1, 1);
    // Rectangles that share only an edge count as intersecting. A gap of 0.01 does not.
    EXPECT_TRUE(OOXMLUtils::Intersection(a, SVRectangle<double>(1, 0, 2, 1)));
    EXPECT_TRUE(OOXMLUtils::Intersection(a, SVRectangle<double>(0.5, 0.5, 3, 3)));
    EXPECT_TRUE(OOXMLUtils::Intersection(a, SVRectangle<double>(-1, -1, 5, 5)));
    EXPECT_FALSE(OOXMLUtils::Intersection(a, SVRectangle<double>(1.01, 0, 2, 1)));
    EXPECT_FALSE(OOXMLUtils::Intersection(a, SVRectangle<double>(0, -2, 1, -0.5)));
}

TEST(OOXMLUtilsTest, ImageExtensions)
{
    // Each code from 0 to 9 is checked against expected[format]. Codes without an extension give
    // an empty string.
    const wchar_t* const expected[] = {L"", L"", L".png", L".jpeg", L".tiff", L".bmp", L"", L".wmf", L".emf", L""};
    for (int format = 0; format < 10; ++format)
        EXPECT_EQ(OOXMLUtils::GetImageExtension(format), expected[format]) << format;
}

TEST(OOXMLUtilsTest, DecoderFormats)
{
    // Code 6 has a decoder format but no file extension in the table above. Codes 7 and 8 have
    // extensions but no decoder.
    const RasterImage::ImageFormat expected[] = {
        RasterImage::imgfmt_None, RasterImage::imgfmt_None, RasterImage::imgfmt_PNG,
        RasterImage::imgfmt_JPEG, RasterImage::imgfmt_TIFF, RasterImage::imgfmt_BMP,
        RasterImage::imgfmt_BMPAlpha, RasterImage::imgfmt_None, RasterImage::imgfmt_None,
        RasterImage::imgfmt_None};
    for (int format = 0; format < 10; ++format)
        EXPECT_EQ(OOXMLUtils::OPTImageFormatToRasterImageFormat(format), expected[format]) << format;
}

// An archive of named byte strings; counts extractions.
class FakeArchive : public ZipCompression {
public:
    // Entries are keyed by name. extractions counts every Extract call, including calls that throw
    // for a missing name.
    std::map<std::wstring, std::vector<unsigned char>> entries;
    int extractions = 0;

    void Open() override {}
    void Open(const std::wstring&) override {}
    bool ExistsInArchive(const std::wstring& name) override { return entries.count(name) != 0; }
    int NumberOfZipEntries() const override { return static_cast<int>(entries.size()); }
    void Extract(const std::wstring& name, TempFile& destination) override
    {
        ++extractions;
        auto found = entries.find(name);
        if (found == entries.end())
            throw Exception(new StringErrorDetail(L"no such entry"));
        TempFileOutputStream out(&destination);
        std::vector<unsigned char> bytes = found->second;
        // Writing is skipped for an empty entry, so the data() of an empty vector is never passed
        // on. The flush still creates the output.
        if (!bytes.empty())
            out.write(bytes.data(), static_cast<unsigned long>(bytes.size()));
        out.flush();
    }
    // The remaining archive operations do nothing; the sniffing tests only need lookups and
    // extraction.
    void RenameArchive(const std::wstring&, const std::wstring&) override {}
    void RemoveFromArchive(const std::wstring&) override {}
    void AddFileToArchive(const std::wstring&, const std::wstring&) override {}
    void ReplaceInArchive(const std::wstring&, const std::wstring&) override {}
    void GetFileNamesInZip(std::vector<std::wstring>&) override {}
    void Commit() override {}
    void Close() override {}
    void CommitAndClose() override {}
    void ZipAndClose(bool) override {}
};

// The format is judged from an entry's leading bytes. A recognisable GIF is still reported as
// unknown, and a too-short or empty entry gives unknown rather than an error.
TEST(OOXMLUtilsTest, PictureSniffing)
{
    const struct {
        const wchar_t* name;
        std::vector<unsigned char> bytes;
        OPTImageFormat format;
    } cases[] = {
        {L"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A}, optfmt_PNG},
        {L"jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, optfmt_JPG},
        {L"gif", {'G', 'I', 'F', '8', '9', 'a'}, optfmt_Unknown},
        {L"tiff II", {'I', 'I', 42, 0}, optfmt_TIFF},
        {L"tiff MM", {'M', 'M', 0, 42}, optfmt_TIFF},
        {L"bmp", {'B', 'M', 0x36, 0x10}, optfmt_BMP},
        {L"wmf", {0x01, 0x00, 0x09, 0x00, 0x00, 0x03}, optfmt_WMF},
        {L"placeable wmf", {0xD7, 0xCD, 0xC6, 0x9A}, optfmt_WMF},
        {L"emf", {0x01, 0x00, 0x00, 0x00, 0x6C, 0x00}, optfmt_EMF},
        {L"other record one", {0x01, 0x00, 0x00, 0x01}, optfmt_Unknown},
        {L"three bytes", {0x89, 'P', 'N'}, optfmt_Unknown},
        {L"empty", {}, optfmt_Unknown},
    };
    FakeArchive archive;
    for (const auto& c : cases)
        archive.entries[c.name] = c.bytes;
    for (const auto& c : cases)
        EXPECT_EQ(OOXMLUtils::GetImageFormat(&archive, c.name), c.format) << c.name;
    // An empty name gives unknown, while a name that is absent from the archive throws.
    EXPECT_EQ(OOXMLUtils::GetImageFormat(&archive, L""), optfmt_Unknown);
    EXPECT_THROW(OOXMLUtils::GetImageFormat(&archive, L"missing"), Exception);
}

TEST(OOXMLUtilsTest, PictureRecordIsSniffedOnce)
{
    FakeArchive archive;
    archive.entries[L"ppt/media/image1.png"] = {0x89, 'P', 'N', 'G'};
    PPTXPicInfo picture;
    picture.imagePath = L"ppt/media/image1.png";
    // The first call stores the format in the record. The second call returns the stored PNG even
    // though the bytes are now JPEG, and it extracts nothing, so the count stays at 1.
    EXPECT_EQ(OOXMLUtils::GetImageFormat(&archive, picture), optfmt_PNG);
    EXPECT_EQ(picture.format, optfmt_PNG);
    archive.entries[L"ppt/media/image1.png"] = {0xFF, 0xD8, 0xFF, 0xE0};
    EXPECT_EQ(OOXMLUtils::GetImageFormat(&archive, picture), optfmt_PNG);
    EXPECT_EQ(archive.extractions, 1);
}

// A caller that needs the part whole gets the file the format was read from, so the part is
// extracted once; a record that knows its format, or names no part, extracts nothing.
TEST(OOXMLUtilsTest, PictureRecordSniffedFromThePartTheCallerKeeps)
{
    const std::vector<unsigned char> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5};
    FakeArchive archive;
    archive.entries[L"ppt/media/image1.jpeg"] = jpeg;
    PPTXPicInfo picture;
    picture.imagePath = L"ppt/media/image1.jpeg";
    TempFile part(true);
    // Returns true when it extracted the part into the caller's file. That file holds the whole
    // part, not just its header, so it can be sniffed again or used directly.
    EXPECT_TRUE(OOXMLUtils::GetImageFormat(&archive, picture, part));
    EXPECT_EQ(picture.format, optfmt_JPG);
    EXPECT_EQ(svtrtest::readFile(toUTF8Path(part.name())), jpeg);
    EXPECT_EQ(OOXMLUtils::GetImageFormat(part), optfmt_JPG);

    TempFile again(true);
    // When the format is already known, the call returns false and leaves the caller's file
    // untouched. A record with no path does the same and keeps an unknown format.
    EXPECT_FALSE(OOXMLUtils::GetImageFormat(&archive, picture, again));
    EXPECT_EQ(picture.format, optfmt_JPG);
    EXPECT_EQ(archive.extractions, 1);

    PPTXPicInfo nameless;
    EXPECT_FALSE(OOXMLUtils::GetImageFormat(&archive, nameless, again));
    EXPECT_EQ(nameless.format, optfmt_Unknown);
    EXPECT_EQ(archive.extractions, 1);

    PPTXPicInfo missing;
    missing.imagePath = L"ppt/media/missing.png";
    // A named part that is absent from the archive throws.
    EXPECT_THROW(OOXMLUtils::GetImageFormat(&archive, missing, again), Exception);
}

} // namespace
