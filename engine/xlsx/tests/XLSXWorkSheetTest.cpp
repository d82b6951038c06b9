// The workbook's sheet list and the worksheet's objects on hand-written parts: which sheets
// and objects count, and how an object's kind is told from its attributes.
#include "XlsxTestSupport.h"

#include "foundation/Exception.h"
#include "package/zip/ChilkatZip.h"
#include "records/NestedInfo.h"
#include "records/OOEmbeddedInfo.h"
#include "xlsx/XLSXSheet.h"
#include "xlsx/XLSXWorkBook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace svtrengine;
using namespace xlsxtest;

namespace {

// Tests of the workbook reader's sheet list and of the worksheet reader's object records, run on
// packages packed from hand-written parts. The workbook tests check that get_sheets resolves each
// sheet's r:id through the workbook relationships into a part path, keeps the sheets' element
// order, and drops sheets that cannot be resolved. The worksheet tests go through a fixture whose
// read packs the parts, builds an XLSXSheet over the one sheet part and calls Read. Read's
// records, nested packages and pictures gather in the fixture's members. The helpers worksheet,
// object and vmlShape build the sheet, its relationships, one VML shape per object and a single
// shared PNG preview. The cases cover which attributes set showAsIcon and isAcrobat, which
// elements yield records and at what position, the object's own anchor, and when a shape forces
// its object to stay unflattened.
const std::string kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kSheet = "xl/worksheets/sheet1.xml";

TEST(XLSXWorkBookTest, SheetsInTabOrderLeavingOutUnresolved)
{
    svtrtest::ScopedTempDir dir;
    // The sheets are listed out of sheetId order, and the expected list follows element order, so
    // sheetId plays no part. "none" has no r:id, "lost" names rId8, which the relationships lack,
    // and "far" (rId5) has an external target; none of the three appear. The hidden sheet "a" and
    // the chartsheet do appear.
    const std::string workbook =
        "<?xml version=\"1.0\"?><workbook xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRNs + "\"><sheets>"
        "<sheet name=\"c\" sheetId=\"3\" r:id=\"rId3\"/><sheet name=\"none\" sheetId=\"9\"/>"
        "<sheet name=\"a\" sheetId=\"1\" r:id=\"rId1\" state=\"hidden\"/><sheet name=\"lost\" sheetId=\"8\" r:id=\"rId8\"/>"
        "<sheet name=\"chart\" sheetId=\"4\" r:id=\"rId4\"/><sheet name=\"b\" sheetId=\"2\" r:id=\"rId2\"/>"
        "<sheet name=\"far\" sheetId=\"5\" r:id=\"rId5\"/></sheets></workbook>";
    // Targets resolve against xl/: the relative "worksheets/sheet1.xml" gains the folder, and the
    // absolute "/xl/worksheets/sheet3.xml" loses its leading slash, so both come out as xl/...
    // paths.
    const std::string rels = svtrtest::relsPart(
        rel("rId1", "worksheet", "worksheets/sheet1.xml") + rel("rId2", "worksheet", "worksheets/sheet2.xml") +
        rel("rId3", "worksheet", "/xl/worksheets/sheet3.xml") + rel("rId4", "chartsheet", "chartsheets/sheet1.xml") +
        "<Relationship Id=\"rId5\" Type=\"" + kRNs + "/worksheet\" Target=\"http://x/y.xml\" TargetMode=\"External\"/>");
    ChilkatZip zip(wide(makePackage(dir.path(), {{"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", rels}})));
    XLSXWorkBook reader(L"xl/workbook.xml", &zip);
    // Seeded with an entry to show that get_sheets replaces the vector's contents rather than
    // appending to them.
    std::vector<svstring> sheets = {L"left over"};
    reader.get_sheets(&sheets);
    const std::vector<svstring> expected = {L"xl/worksheets/sheet3.xml", L"xl/worksheets/sheet1.xml",
                                            L"xl/chartsheets/sheet1.xml", L"xl/worksheets/sheet2.xml"};
    EXPECT_EQ(expected, sheets);
    // Asked again, the same list.
    std::vector<svstring> again;
    reader.get_sheets(&again);
    EXPECT_EQ(expected, again);
}

TEST(XLSXWorkBookTest, MissingPartFails)
{
    svtrtest::ScopedTempDir dir;
    ChilkatZip zip(wide(makePackage(dir.path(), {{"xl/other.xml", "<a/>"}})));
    std::vector<svstring> sheets;
    // A workbook part that is absent from the archive throws, and so does an empty part name,
    // rather than yielding an empty list.
    EXPECT_ANY_THROW(XLSXWorkBook(L"xl/workbook.xml", &zip).get_sheets(&sheets));
    EXPECT_ANY_THROW(XLSXWorkBook(L"", &zip).get_sheets(&sheets));
}

// The shape id is _x0000_s<number>, which is how a record's shapeId finds its shape. margin-left
// is number-1000 points, so each shape sits at its own place. cropleft "16384f" is a fraction over
// 65536: 16384/65536 gives the 0.25 left crop that ObjectKinds expects.
std::string vmlShape(int number, const std::string& relid)
{
    return "<v:shape id=\"_x0000_s" + std::to_string(number) + "\" style=\"position:absolute;margin-left:" +
           std::to_string(number - 1000) + "pt;margin-top:10pt;width:20pt;height:10pt\"><v:imagedata o:relid=\"" +
           relid + "\" cropleft=\"16384f\"/><x:ClientData ObjectType=\"Pict\"><x:Anchor>1, 0, 1, 0, 2, 0, 2, 0"
           "</x:Anchor></x:ClientData></v:shape>";
}

// The attributes come before shapeId and r:id. An empty rid still writes r:id="", which is the
// case WhichElementsAreObjects uses for an object with an empty id.
std::string object(int shape, const std::string& rid, const std::string& attributes)
{
    return "<oleObject " + attributes + " shapeId=\"" + std::to_string(shape) + "\" r:id=\"" + rid + "\"/>";
}

// A worksheet with its objects in x:oleObjects, each object's payload its own .bin, and a
// VML part with a shape per object showing one shared PNG preview.
svtrtest::Parts worksheet(const std::string& objects, int count, bool withVml = true)
{
    // Object i gets relationship rIdOi to its own oleObjecti.bin and a shape numbered 1024+i.
    // Every shape names the same rId1 image relationship of the VML part, so one PNG is the
    // preview of every object.
    std::string rels;
    std::string shapes;
    for (int i = 1; i <= count; ++i) {
        rels += rel("rIdO" + std::to_string(i), "oleObject", "../embeddings/oleObject" + std::to_string(i) + ".bin");
        shapes += vmlShape(1024 + i, "rId1");
    }
    // With withVml false the VML part is still packed, but nothing in the sheet's relationships
    // leads to it.
    if (withVml)
        rels += rel("rIdV", "vmlDrawing", "../drawings/vmlDrawing1.vml");
    // Objects sit straight inside oleObjects. The mc namespace is declared for callers that wrap
    // objects in mc:AlternateContent.
    return {{kSheet, "<?xml version=\"1.0\"?><worksheet xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRNs +
                         "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><sheetData/>"
                         "<oleObjects>" + objects + "</oleObjects></worksheet>"},
            {"xl/worksheets/_rels/sheet1.xml.rels", svtrtest::relsPart(rels)},
            {"xl/drawings/vmlDrawing1.vml",
             "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
             "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">" + shapes + "</xml>"},
            {"xl/drawings/_rels/vmlDrawing1.vml.rels", svtrtest::relsPart(rel("rId1", "image", "../media/p.png"))},
            {"xl/media/p.png", pngBytes()}};
}

// Each read packs a fresh package and reads its one sheet. The output vectors are members, so they
// accumulate across reads, and a test that reads more than once must clear them itself.
class XLSXWorkSheetTest : public ::testing::Test {
protected:
    void read(const svtrtest::Parts& parts)
    {
        // makePackage writes to the same file name every time, and reset releases the previous
        // archive before the new one is held. The archive stays open in m_zip after read returns.
        m_zip.reset(new ChilkatZip(wide(makePackage(m_dir.path(), parts))));
        XLSXSheet sheet(wide(kSheet), m_zip.get(), &m_settings, &m_progress);
        // Read appends drawing parts to m_drawings, packages to m_nested and object records to
        // m_objects, and creates pictures through m_factory.
        sheet.Read(&m_stream, &m_drawings, m_nested, m_objects, m_pictObjects, &m_factory);
    }
    svtrtest::ScopedTempDir m_dir;
    std::unique_ptr<ChilkatZip> m_zip;
    xlsxtest::Settings m_settings;
    xlsxtest::Progress m_progress;
    Stream m_stream;
    RecordingFactory m_factory;
    std::vector<svstring> m_drawings;
    std::vector<std::shared_ptr<NestedInfo> > m_nested;
    std::vector<OOEmbeddedInfo> m_objects;
    std::vector<OOEmbeddedInfo> m_pictObjects;
};

TEST_F(XLSXWorkSheetTest, ObjectKinds)
{
    struct Kind {
        const char* attributes;
        bool icon;
        bool acrobat;
    };
    // "Package2" alone means icon, and the match is case-sensitive, so "package2" does not count
    // while "Package" does not either. Both Acrobat progIds set isAcrobat. With dvAspect
    // DVASPECT_ICON the object is an icon, and isAcrobat is then false even for an Acrobat progId.
    // A content aspect sets neither flag.
    const Kind kinds[] = {
        {"progId=\"Package\"", false, false},
        {"progId=\"Package2\"", true, false},
        {"progId=\"package2\"", false, false},
        {"progId=\"Acrobat Document\"", false, true},
        {"progId=\"AcroExch.Document.DC\"", false, true},
        {"dvAspect=\"DVASPECT_ICON\" progId=\"Acrobat Document\"", true, false},
        {"dvAspect=\"DVASPECT_CONTENT\" progId=\"Word.Document.12\"", false, false},
    };
    // Seven kinds; the same count sizes the worksheet's relationships and VML shapes.
    const int count = static_cast<int>(sizeof kinds / sizeof kinds[0]);
    std::string objects;
    for (int i = 0; i < count; ++i)
        objects += object(1025 + i, "rIdO" + std::to_string(i + 1), kinds[i].attributes);
    read(worksheet(objects, count));
    ASSERT_EQ(static_cast<std::size_t>(count), m_objects.size());
    for (int i = 0; i < count; ++i) {
        const OOEmbeddedInfo& o = m_objects[i];
        EXPECT_EQ(kinds[i].icon, o.showAsIcon) << kinds[i].attributes;
        EXPECT_EQ(kinds[i].acrobat, o.isAcrobat) << kinds[i].attributes;
        // elementIndex is the object's position among the oleObjects children; here nothing is
        // skipped, so it equals i.
        EXPECT_EQ(i, o.elementIndex);
        EXPECT_EQ(L"rIdO" + std::to_wstring(i + 1), o.objectRelId);
        EXPECT_EQ(L"xl/embeddings/oleObject" + std::to_wstring(i + 1) + L".bin", o.objectPartPath);
        EXPECT_NEAR(0.25, o.crop.x1(), 1e-9);
        // One preview part: one picture, each object a use of its own.
        EXPECT_EQ(0, o.imageIndex);
        // Uses are registered in element order on the one shared picture, so the ith object gets
        // crop index i.
        EXPECT_EQ(i, o.cropIndex);
        // A plain picture shape with a full eight-number x:Anchor leaves the object free to be
        // flattened.
        EXPECT_FALSE(o.keepUnflattened);
    }
    // One factory call for the shared PNG. m_drawings stays empty because the sheet has no drawing
    // relationship.
    EXPECT_EQ(1, m_factory.created);
    EXPECT_TRUE(m_drawings.empty());
}

TEST_F(XLSXWorkSheetTest, WhichElementsAreObjects)
{
    // The same object appears twice, once in mc:Choice and once in mc:Fallback, and yields a
    // single record.
    const std::string choice = "<mc:AlternateContent><mc:Choice Requires=\"x14\">" + object(1025, "rIdO1", "") +
                               "</mc:Choice><mc:Fallback>" + object(1025, "rIdO1", "") +
                               "</mc:Fallback></mc:AlternateContent>";
    // Counting both copies separately gives positions 0 to 4. The Choice copy (0) gives no record
    // and the Fallback copy (1) does. The empty r:id (2) and rIdNone, which has no relationship
    // (3), are skipped. rIdO2 (4) is the second record.
    const std::string objects = choice + object(1026, "", "") + object(1026, "rIdNone", "") +
                                object(1026, "rIdO2", "");
    read(worksheet(objects, 2));
    ASSERT_EQ(2u, m_objects.size());
    // Elements passed over still count in the positions.
    EXPECT_EQ(1, m_objects[0].elementIndex);
    EXPECT_EQ(L"_x0000_s1025", m_objects[0].shapeId);
    // Both skipped objects name shape 1026, and so does the kept rIdO2 object, so the second
    // record's shapeId is _x0000_s1026.
    EXPECT_EQ(4, m_objects[1].elementIndex);
    EXPECT_EQ(L"_x0000_s1026", m_objects[1].shapeId);
}

TEST_F(XLSXWorkSheetTest, TheObjectsOwnAnchor)
{
    const auto anchor = [](const std::string& fromColOff) {
        // The expected text lists from col, colOff, row and rowOff, then the same four for to. The
        // to rowOff " 156210 " is padded with spaces, and the cases expect "156210", so
        // surrounding whitespace is trimmed.
        return "<objectPr><anchor xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">"
               "<from><xdr:col>1</xdr:col><xdr:colOff>" + fromColOff + "</xdr:colOff><xdr:row>2</xdr:row>"
               "<xdr:rowOff>0</xdr:rowOff></from><to><xdr:col>4</xdr:col><xdr:colOff>384810</xdr:colOff>"
               "<xdr:row>3</xdr:row><xdr:rowOff> 156210 </xdr:rowOff></to></anchor></objectPr>";
    };
    const auto withAnchor = [](int shape, const std::string& rid, const std::string& objectPr) {
        return "<oleObject shapeId=\"" + std::to_string(shape) + "\" r:id=\"" + rid + "\">" + objectPr + "</oleObject>";
    };
    struct Case {
        const char* what;
        std::string objects;
        const char* expected;
    };
    const Case cases[] = {
        {"on the mc:Choice twin of the bare object",
         "<mc:AlternateContent><mc:Choice Requires=\"x14\">" + withAnchor(1025, "rIdO1", anchor("0")) +
             "</mc:Choice><mc:Fallback>" + object(1025, "rIdO1", "") + "</mc:Fallback></mc:AlternateContent>",
         "1, 0, 2, 0, 4, 384810, 3, 156210"},
        {"on the object itself", withAnchor(1025, "rIdO1", anchor("7")), "1, 7, 2, 0, 4, 384810, 3, 156210"},
        {"not whole numbers: none", withAnchor(1025, "rIdO1", anchor("-7")), ""},
        {"an empty value: none", withAnchor(1025, "rIdO1", anchor("")), ""},
        {"no objectPr", object(1025, "rIdO1", ""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Outputs accumulate across reads, so each case starts with m_objects cleared.
        m_objects.clear();
        read(worksheet(c.objects, 1));
        ASSERT_EQ(1u, m_objects.size());
        EXPECT_EQ(c.expected, narrow(m_objects[0].objectAnchorText));
    }
}

TEST_F(XLSXWorkSheetTest, WithoutVmlDrawingNoObjects)
{
    // Without a vmlDrawing relationship the object gets no record at all, and no preview picture
    // is created.
    read(worksheet(object(1025, "rIdO1", ""), 1, false));
    EXPECT_TRUE(m_objects.empty());
    EXPECT_EQ(0, m_factory.created);
}

TEST_F(XLSXWorkSheetTest, AVmlDrawingThatIsNoXmlShowsNoObjects)
{
    // Legacy drawings of real workbooks hold HTML-like text: an unclosed <br> in a comment.
    svtrtest::Parts parts = worksheet(object(1025, "rIdO1", "") + object(1026, "rIdO2", ""), 2);
    // An unclosed <br> makes the VML part malformed XML. The whole part is refused, so neither
    // well-formed object shape yields a record.
    for (auto& part : parts)
        if (part.first == "xl/drawings/vmlDrawing1.vml")
            part.second.replace(part.second.find("</xml>"), 6,
                                "<v:shape id=\"_x0000_s2000\"><v:textbox><div>Author:<br></div></v:textbox>"
                                "</v:shape></xml>");
    read(parts);
    EXPECT_TRUE(m_objects.empty());
    EXPECT_EQ(0, m_factory.created);
}

TEST_F(XLSXWorkSheetTest, AShapeNoPictureCanReplaceKeepsItsObjectAlone)
{
    const std::string objectPr =
        "<objectPr><anchor xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">"
        "<from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2</xdr:row><xdr:rowOff>0</xdr:rowOff></from>"
        "<to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>3</xdr:row><xdr:rowOff>0</xdr:rowOff></to>"
        "</anchor></objectPr>";
    struct Case {
        const char* name;
        std::string style;
        std::string inside; // the shape's children
        bool ownAnchor;
        bool keep;
        bool preview;
    };
    const std::string style = "position:absolute;margin-left:0;margin-top:0;width:20pt;height:10pt";
    const std::string picture = "<v:imagedata o:relid=\"rId1\"/>";
    const auto data = [](const std::string& anchor) {
        return "<x:ClientData ObjectType=\"Pict\">" + anchor + "</x:ClientData>";
    };
    const std::string anchor = "<x:Anchor>1, 0, 1, 0, 2, 0, 2, 0</x:Anchor>";
    // keep marks a shape that cannot stand in for its object. That covers a missing x:Anchor
    // (unless the object has its own anchor), seven numbers, a number or offset out of range, a
    // 1e30pt width, a gradient fill and two pictures. Only the two-pictures case loses its
    // preview.
    const Case cases[] = {
        {"plain", style, picture + data(anchor), false, false, true},
        {"no x:Anchor", style, picture + data(""), false, true, true},
        {"no x:Anchor but its own", style, picture + data(""), true, false, true},
        {"seven numbers", style, picture + data("<x:Anchor>1, 0, 1, 0, 2, 0, 2</x:Anchor>"), false, true, true},
        {"a number too large", style, picture + data("<x:Anchor>1, 0, 1, 0, 99999999999, 0, 2, 0</x:Anchor>"), false,
         true, true},
        {"an offset too large", style, picture + data("<x:Anchor>1, 300000, 1, 0, 2, 0, 2, 0</x:Anchor>"), false, true,
         true},
        {"1e30pt wide", "position:absolute;width:1e30pt;height:10pt", picture + data(anchor), false, true, true},
        {"filled with a gradient", style, "<v:fill type=\"gradient\"/>" + picture + data(anchor), false, true, true},
        {"two pictures", style, picture + picture + data(anchor), false, true, false},
    };
    // These shapes replace the VML that worksheet wrote. Shape 1024+n and object shapeId 1024+n
    // pair case n with its shape.
    std::string objects, shapes, rels;
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        const std::string number = std::to_string(1024 + n);
        objects += "<oleObject shapeId=\"" + number + "\" r:id=\"rIdO" + std::to_string(n) + "\">" +
                   (c.ownAnchor ? objectPr : std::string()) + "</oleObject>";
        shapes += "<v:shape id=\"_x0000_s" + number + "\" style=\"" + c.style + "\">" + c.inside + "</v:shape>";
    }
    // worksheet still supplies the n object relationships and the VML relationship; only the VML
    // text is swapped below.
    svtrtest::Parts parts = worksheet(objects, n);
    for (auto& part : parts)
        if (part.first == "xl/drawings/vmlDrawing1.vml")
            part.second = "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                          "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">" + shapes + "</xml>";
    read(parts);
    ASSERT_EQ(static_cast<std::size_t>(n), m_objects.size());
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cases[i].keep, m_objects[i].keepUnflattened);
        // The preview is still a picture to optimize where it can be told.
        EXPECT_EQ(cases[i].preview ? L"xl/media/p.png" : L"", m_objects[i].imagePath);
        // A case with a preview gets the PNG format. The two-pictures case has no image path and
        // optfmt_Unknown.
        EXPECT_EQ(cases[i].preview ? optfmt_PNG : optfmt_Unknown, m_objects[i].format);
    }
    // Only one picture is created, p.png, shared by every case that keeps a preview.
    EXPECT_EQ(1, m_factory.created);
}

} // namespace
