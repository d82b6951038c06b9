// The spreadsheet package stream on small hand-made packages: the flatten question, a workbook
// with nothing to optimize, relationship extensions only for parts renamed to their plain name,
// and flattening an object whose preview is no picture the engine reads, beside an object
// that stays and shares its payload.
#include "XlsxTestSupport.h"

#include "foundation/Exception.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ChilkatZip.h"
#include "xlsx/XLSX.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace svtrengine;
using namespace xlsxtest;

namespace {

// Tests the whole XLSX stream of Read, Optimize and Write on small packages built by the fixture.
// The packages have a minimal content-types part, a workbook with one sheet, and optional extra
// parts. Asking answers the flatten question and counts how often it is asked. Probe and MadeJpeg
// let a test drive ChangedFormat directly and check the relationship extensions it records. The
// last test flattens an object whose preview is not a picture, beside a second object that shares
// its payload, and inspects the written package part by part.
const std::string kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Gives a fixed answer to the flatten question and counts how many times it is asked.
struct Asking : xlsxtest::Progress {
    explicit Asking(bool answer) : answer(answer) {}
    bool flattenEmbeddedObjects(const std::wstring&) override
    {
        ++questions;
        return answer;
    }
    bool answer;
    int questions = 0;
};

// A picture whose optimization made a JPEG.
struct MadeJpeg : RecordingImage {
    // Starts as a PNG but reports that optimization changed its format to JPEG.
    MadeJpeg() : RecordingImage(optfmt_PNG, nullptr, false) {}
    bool FormatChanged() const override { return true; }
    OPTImageFormat OptimizedFormat() const override { return optfmt_JPG; }
};

class Probe : public XLSX {
public:
    using XLSX::XLSX;
    // Gives the test direct access to the stream's map from old image paths to new ones, so
    // renames can be set up without running an optimization.
    std::map<svstring, svstring>& names() { return m_mapNewImageNames; }
};

// Places the shape at a margin-top of top points and anchors it from row top/10 to row top/10 + 3.
// For top 10 that is rows 1 to 4; for top 100, rows 10 to 13. Every shape shows the VML part's
// rId1.
std::string vmlShape(int number, int top, const std::string& crop)
{
    return "<v:shape id=\"_x0000_s" + std::to_string(number) + "\" style=\"position:absolute;margin-left:10pt;"
           "margin-top:" + std::to_string(top) + "pt;width:64pt;height:38pt\"><v:imagedata o:relid=\"rId1\"" + crop +
           "/><x:ClientData ObjectType=\"Pict\"><x:Anchor>1, 0, " + std::to_string(top / 10) + ", 0, 2, 0, " +
           std::to_string(top / 10 + 3) + ", 0</x:Anchor></x:ClientData></v:shape>";
}

class XLSXTest : public ::testing::Test {
protected:
    std::string make(const std::string& sheetBody, const Parts& extra = {})
    {
        // The content types declare only the xml and rels defaults, with no overrides. This lets a
        // test see any override added later.
        Parts parts = {
            {"[Content_Types].xml",
             "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/></Types>"},
            {"_rels/.rels", svtrtest::relsPart(rel("rId1", "officeDocument", "xl/workbook.xml"))},
            {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRNs +
                                    "\"><sheets><sheet name=\"a\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels", svtrtest::relsPart(rel("rId1", "worksheet", "worksheets/sheet1.xml"))},
            {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><worksheet xmlns=\"" + kMainNs + "\" xmlns:r=\"" +
                                             kRNs + "\"><sheetData/>" + sheetBody + "</worksheet>"},
        };
        parts.insert(parts.end(), extra.begin(), extra.end());
        // Each call writes a new numbered file in the temporary directory.
        return makePackage(m_dir.path(), parts, "in" + std::to_string(++m_made) + ".xlsx");
    }
    svtrtest::ScopedTempDir m_dir;
    xlsxtest::Settings m_settings;
    int m_made = 0;
};

TEST_F(XLSXTest, NothingToOptimizeIsWrittenAsItWasWithoutAQuestion)
{
    Asking progress(true);
    const std::string input = make("");
    const std::string output = m_dir.file("out.xlsx");
    XLSX stream(wide(input), wide(output), &m_settings, &progress);
    stream.Read();
    ASSERT_TRUE(stream.Optimize(&m_settings, &progress));
    stream.Write();
    // A sheet with no objects must never reach the flatten question. The listed parts must come
    // out with text identical to the input.
    EXPECT_EQ(0, progress.questions);
    ChilkatZip in(wide(input)), out(wide(output));
    for (const char* part : {"[Content_Types].xml", "xl/worksheets/sheet1.xml", "xl/workbook.xml"})
        EXPECT_EQ(svtrtest::partText(in, part), svtrtest::partText(out, part)) << part;
}

TEST_F(XLSXTest, PackageWithoutWorkbookFails)
{
    Asking progress(true);
    const std::string input = makePackage(
        m_dir.path(), {{"_rels/.rels", svtrtest::relsPart("")}, {"[Content_Types].xml", "<Types/>"}}, "bare.xlsx");
    XLSX stream(wide(input), wide(m_dir.file("out.xlsx")), &m_settings, &progress);
    EXPECT_THROW(stream.Read(), UnexpectedStructureException);
}

TEST_F(XLSXTest, ExtensionOnlyWhereThePartTookItsPlainNameOnceOnItsPartsRecord)
{
    Asking progress(true);
    Probe stream(wide(make("")), wide(m_dir.file("out.xlsx")), &m_settings, &progress);
    // a.png was renamed to its plain name, a.jpeg. b.png had to take b_1.jpeg because that name
    // was in use.
    stream.names()[L"xl/media/a.png"] = L"xl/media/a.jpeg";
    stream.names()[L"xl/media/b.png"] = L"xl/media/b_1.jpeg"; // b.jpeg was taken
    MadeJpeg picture;
    PPTXPicInfo a, b, c;
    a.imagePath = L"xl/media/a.png";
    a.relId = L"rId1";
    a.partPath = L"xl/drawings/drawing1.xml";
    b = a;
    b.imagePath = L"xl/media/b.png";
    b.relId = L"rId2";
    c = a;
    c.partPath = L"xl/drawings/vmlDrawing1.vml";
    XLSX::Records records(1);
    records[0].m_svstrPath = L"xl/drawings/drawing1.xml";
    // The second call for the same picture must not add a second extension.
    stream.ChangedFormat(&picture, a, &records);
    stream.ChangedFormat(&picture, a, &records);
    stream.ChangedFormat(&picture, b, &records);
    stream.ChangedFormat(&picture, c, &records);
    // The first three pictures are on the drawing part with a record already. c is on the VML
    // part, which has none, so a record is appended for it.
    ASSERT_EQ(2u, records.size()) << "a record made for the VML part";
    // Only a gets an extension. b's new name differs from its plain name, so it gets none.
    ASSERT_EQ(1u, records[0].m_vRelIdExtensions.size()) << "once, and none for the part on a free name";
    EXPECT_EQ(L"rId1", records[0].m_vRelIdExtensions[0].first);
    EXPECT_EQ(L".jpeg", records[0].m_vRelIdExtensions[0].second);
    EXPECT_EQ(L"xl/drawings/vmlDrawing1.vml", records[1].m_svstrPath);
    EXPECT_EQ(1u, records[1].m_vRelIdExtensions.size());
    EXPECT_TRUE(records[1].m_vPicInfoCrops.empty());
}

TEST_F(XLSXTest, UnreadablePreviewIsFlattenedWithItsOwnCropBesideAKeptObject)
{
    const std::string preview = "not a picture the engine reads";
    // Both objects point at the same shared.bin. Shape 1025 is cropped 16384f, a quarter of VML's
    // 65536 units. Its preview p.dat is not an image the engine reads.
    const std::string input = make(
        "<legacyDrawing r:id=\"rIdV\"/><oleObjects><oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"rIdO1\"/>"
        "<oleObject progId=\"Package2\" shapeId=\"1026\" r:id=\"rIdO2\"/></oleObjects>",
        {{"xl/worksheets/_rels/sheet1.xml.rels",
          svtrtest::relsPart(rel("rIdV", "vmlDrawing", "../drawings/vmlDrawing1.vml") +
                             rel("rIdO1", "oleObject", "../embeddings/shared.bin") +
                             rel("rIdO2", "oleObject", "../embeddings/shared.bin"))},
         {"xl/drawings/vmlDrawing1.vml",
          "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
          "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">" + vmlShape(1025, 10, " cropleft=\"16384f\"") +
              vmlShape(1026, 100, "") + "</xml>"},
         {"xl/drawings/_rels/vmlDrawing1.vml.rels", svtrtest::relsPart(rel("rId1", "image", "../media/p.dat"))},
         {"xl/media/p.dat", preview},
         {"xl/embeddings/shared.bin", "payload"}});
    const std::string output = m_dir.file("out.xlsx");
    Asking progress(true);
    XLSX stream(wide(input), wide(output), &m_settings, &progress);
    stream.Read();
    // The question is asked during Read, before Optimize, and only once for this package.
    EXPECT_EQ(1, progress.questions);
    ASSERT_TRUE(stream.Optimize(&m_settings, &progress));
    stream.Write();

    ChilkatZip out(wide(output));
    const std::string drawing = svtrtest::partText(out, "xl/drawings/drawing1.xml");
    EXPECT_EQ(1, svtrtest::countOf(drawing, "<xdr:pic>"));
    // A VML left crop of 0.25 becomes DrawingML's l in thousandths of a percent: 25000.
    EXPECT_EQ(1, svtrtest::countOf(drawing, "l=\"25000\""));
    EXPECT_EQ(1, svtrtest::countOf(svtrtest::partText(out, "xl/drawings/_rels/drawing1.xml.rels"),
                                   "Target=\"../media/p.dat\""));
    // The unreadable preview is copied through unchanged and becomes the picture's target.
    EXPECT_EQ(preview, svtrtest::partText(out, "xl/media/p.dat"));
    // The object that stays still names the payload, its shape and the legacy drawing.
    EXPECT_EQ("payload", svtrtest::partText(out, "xl/embeddings/shared.bin"));
    const std::string sheet = svtrtest::partText(out, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(0, svtrtest::countOf(sheet, "shapeId=\"1025\""));
    EXPECT_EQ(1, svtrtest::countOf(sheet, "shapeId=\"1026\""));
    EXPECT_EQ(1, svtrtest::countOf(sheet, "<legacyDrawing"));
    // The flattened object's relationship id rIdO1 now names the new drawing.
    EXPECT_EQ(1, svtrtest::countOf(sheet, "<drawing r:id=\"rIdO1\"/>"));
    const std::string vml = svtrtest::partText(out, "xl/drawings/vmlDrawing1.vml");
    EXPECT_EQ(0, svtrtest::countOf(vml, "_x0000_s1025"));
    EXPECT_EQ(1, svtrtest::countOf(vml, "_x0000_s1026"));
    // The new drawing part receives a content-type entry of its own.
    EXPECT_EQ(1, svtrtest::countOf(svtrtest::partText(out, "[Content_Types].xml"), "/xl/drawings/drawing1.xml"));
}

} // namespace
