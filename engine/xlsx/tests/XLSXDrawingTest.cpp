// The drawing part reader and crop writer on hand-written drawing parts, and the worksheet's
// next free drawing-object id.
#include "XlsxTestSupport.h"

#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ChilkatZip.h"
#include "records/NestedInfo.h"
#include "records/OOEmbeddedInfo.h"
#include "xlsx/XLSXDrawing.h"
#include "xlsx/XLSXSheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace svtrengine;
using namespace xlsxtest;

namespace {

const std::string kDrawing1 = "xl/drawings/drawing1.xml";
const std::string kDrawing2 = "xl/drawings/drawing2.xml";
const std::string kXdrNs = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
const std::string kANs = "http://schemas.openxmlformats.org/drawingml/2006/main";
// The number of EMU in an inch. emu() multiplies inches by it and rounds to the nearest whole
// number.
const long long kInch = 914400;

std::string emu(double inches) { return std::to_string(std::llround(inches * kInch)); }

// Builds an a:xfrm from inches: offset (x, y) and size (cx, cy). child is appended inside, which a
// group uses for chOff and chExt.
std::string xfrm(double x, double y, double cx, double cy, const std::string& child = std::string())
{
    return "<a:xfrm><a:off x=\"" + emu(x) + "\" y=\"" + emu(y) + "\"/><a:ext cx=\"" + emu(cx) + "\" cy=\"" +
           emu(cy) + "\"/>" + child + "</a:xfrm>";
}

// An empty srcRect leaves the element out. An empty spPr leaves the picture without a transform.
std::string pic(const std::string& blip, const std::string& srcRect, const std::string& spPr)
{
    return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"3\" name=\"p\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill>" +
           blip + srcRect + "<a:stretch/></xdr:blipFill><xdr:spPr>" + spPr + "</xdr:spPr></xdr:pic>";
}

std::string anchored(const std::string& content)
{
    return "<xdr:twoCellAnchor><xdr:from/><xdr:to/>" + content + "<xdr:clientData/></xdr:twoCellAnchor>";
}

// The group's frame is 2 × 2 inches over a child space of 4 × 4, so each child is scaled by one
// half. A child at (2, 2) of size 2 lands at (1, 1) with size 1.
std::string group(const std::string& children)
{
    return "<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=\"9\" name=\"g\"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr>"
           "<xdr:grpSpPr>" + xfrm(0, 0, 2, 2, "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"" + emu(4) + "\" cy=\"" +
           emu(4) + "\"/>") + "</xdr:grpSpPr>" + children + "</xdr:grpSp>";
}

std::string drawing(const std::string& content)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xdr:wsDr xmlns:xdr=\"" + kXdrNs + "\" xmlns:a=\"" + kANs +
           "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" + content +
           "</xdr:wsDr>";
}

const std::string kEmbed = "<a:blip r:embed=\"rIdPng\"/>";
// Read as crop fractions, l 5000 and b 300 are 0.05 and 0.003 (each divided by 100000).
const std::string kCrop = "<a:srcRect l=\"5000\" b=\"300\"/>";

// drawing1: a linked picture, the PNG cropped, a picture without transform, the PNG in a
// group scaled by one half. drawing2: the PNG again.
svtrtest::Parts parts()
{
    // rIdLink points outside the package. The picture that links through it is not registered as a
    // use.
    const std::string rels = svtrtest::relsPart(rel("rIdPng", "image", "../media/image1.png") +
                                                "<Relationship Id=\"rIdLink\" Type=\"http://schemas.openxmlformats."
                                                "org/officeDocument/2006/relationships/image\" Target=\"http://x/y."
                                                "png\" TargetMode=\"External\"/>");
    return {{kDrawing1, drawing(anchored(pic("<a:blip r:link=\"rIdLink\"/>", "", xfrm(0, 0, 1, 1))) +
                                anchored(pic(kEmbed, kCrop, xfrm(1, 0.5, 2, 1))) + anchored(pic(kEmbed, "", "")) +
                                anchored(group(pic(kEmbed, "", xfrm(2, 2, 2, 2)))))},
            {"xl/drawings/_rels/drawing1.xml.rels", rels},
            {kDrawing2, drawing(anchored(pic(kEmbed, "", xfrm(0, 0, 3, 3))))},
            {"xl/drawings/_rels/drawing2.xml.rels", rels},
            {"xl/media/image1.png", pngBytes()}};
}

void expectRect(const SVRectangle<double>& expected, const SVRectangle<double>& actual, const std::string& what)
{
    EXPECT_NEAR(expected.x1(), actual.x1(), 1e-9) << what;
    EXPECT_NEAR(expected.y1(), actual.y1(), 1e-9) << what;
    EXPECT_NEAR(expected.x2(), actual.x2(), 1e-9) << what;
    EXPECT_NEAR(expected.y2(), actual.y2(), 1e-9) << what;
}

class XLSXDrawingTest : public ::testing::Test {
protected:
    void read(ZipCompression* zip, const std::string& part)
    {
        XLSXDrawing reader(wide(part), nullptr, nullptr);
        // Each Read appends to the fixture's stream, uses, objects and factory. Two reads
        // therefore add up.
        reader.Read(&m_stream, zip, &m_uses, m_nested, m_objects, m_pictObjects, &m_factory);
    }
    svtrtest::ScopedTempDir m_dir;
    Stream m_stream;
    RecordingFactory m_factory;
    std::vector<PPTXPicInfo> m_uses;
    std::vector<std::shared_ptr<NestedInfo> > m_nested;
    std::vector<OOEmbeddedInfo> m_objects;
    std::vector<OOEmbeddedInfo> m_pictObjects;
};

TEST_F(XLSXDrawingTest, RegistersEachSizedPictureUseOnce)
{
    ChilkatZip zip(wide(makePackage(m_dir.path(), parts())));
    read(&zip, kDrawing1);
    read(&zip, kDrawing2);

    // Three uses. The linked picture and the picture without an xfrm in drawing1 are skipped,
    // which leaves its cropped and grouped pictures plus drawing2's picture.
    ASSERT_EQ(3u, m_uses.size());
    // One image is made for the one PNG, and every use below refers to index 0.
    EXPECT_EQ(1, m_factory.created);
    struct Expected {
        const char* key;
        const char* part;
        int format;
        int cropIndex;
    };
    // The keys give each picture's index and the part's pic count, grouped pictures included: four
    // in drawing1 and one in drawing2. Only the first use carries the PNG format. cropIndex counts
    // uses across both reads.
    const Expected expected[] = {{"pic:1:4", "xl/drawings/drawing1.xml", optfmt_PNG, 0},
                                 {"pic:3:4", "xl/drawings/drawing1.xml", 0, 1},
                                 {"pic:0:1", "xl/drawings/drawing2.xml", 0, 2}};
    for (std::size_t i = 0; i < m_uses.size(); ++i) {
        EXPECT_EQ(expected[i].key, narrow(m_uses[i].subLocation));
        EXPECT_EQ(expected[i].part, narrow(m_uses[i].partPath));
        EXPECT_EQ(L"xl/media/image1.png", m_uses[i].imagePath);
        EXPECT_EQ(L"rIdPng", m_uses[i].relId);
        EXPECT_EQ(expected[i].format, m_uses[i].format) << expected[i].key;
        EXPECT_EQ(0, m_uses[i].imageIndex);
        EXPECT_EQ(expected[i].cropIndex, m_uses[i].cropIndex);
    }
    RecordingImage& picture = m_stream.picture(0);
    EXPECT_EQ(optfmt_PNG, picture.format);
    EXPECT_FALSE(picture.noJpeg);
    EXPECT_EQ(0, picture.dotsPerInch); // scaled for the settings' resolution
    ASSERT_EQ(3u, picture.uses.size());
    // The crop comes from l 5000 and b 300. The plain picture's target is its xfrm offset (1, 0.5)
    // plus its size (2, 1), as corners (1, 0.5, 3, 1.5).
    expectRect(SVRectangle<double>(0.05, 0, 0, 0.003), picture.uses[0].crop, "crop");
    expectRect(SVRectangle<double>(1, 0.5, 3, 1.5), picture.uses[0].target, "plain");
    // The grouped child at (2, 2) with size 2, halved by the group, becomes corners (1, 1, 2, 2).
    expectRect(SVRectangle<double>(1, 1, 2, 2), picture.uses[1].target, "in a group");
    expectRect(SVRectangle<double>(0, 0, 3, 3), picture.uses[2].target, "second part");
}

TEST_F(XLSXDrawingTest, SharesThePictureOfAnObjectPreview)
{
    ChilkatZip zip(wide(makePackage(m_dir.path(), parts())));
    TempFile* file = new TempFile(true);
    const int index = m_stream.AddOptimizable(m_factory.CreateOptimizableImage(optfmt_PNG, file, false));
    OOEmbeddedInfo preview;
    preview.imagePath = L"xl/media/image1.png";
    preview.format = optfmt_PNG;
    preview.imageIndex = index;
    OOEmbeddedInfo unrecognised = preview;
    unrecognised.format = optfmt_Unknown;
    unrecognised.imageIndex = 99;
    // The unrecognised record comes first, with index 99. The reader passes it over and takes the
    // preview's index for the same image path.
    m_objects = {unrecognised, preview};
    read(&zip, kDrawing2);
    ASSERT_EQ(1u, m_uses.size());
    EXPECT_EQ(index, m_uses[0].imageIndex);
    EXPECT_EQ(0, m_uses[0].format);
    // created stays at the one image this test made itself, so the reader added none.
    EXPECT_EQ(1, m_factory.created);
}

TEST_F(XLSXDrawingTest, PicturesWithUnreadableGeometryAreLeftAsTheyAre)
{
    svtrtest::Parts withBroken = parts();
    // The group's grpSpPr has no chOff or chExt, and the group has no nvGrpSpPr.
    const std::string brokenGroup =
        "<xdr:grpSp><xdr:grpSpPr>" + xfrm(0, 0, 2, 2) + "</xdr:grpSpPr>" + pic(kEmbed, "", xfrm(1, 1, 1, 1)) +
        "</xdr:grpSp>";
    // The first picture has two srcRect elements and the second sits in the broken group. Only the
    // third picture is read, as pic:2:3.
    withBroken.push_back({"xl/drawings/drawing3.xml",
                          drawing(anchored(pic(kEmbed, kCrop + kCrop, xfrm(0, 0, 1, 1))) + anchored(brokenGroup) +
                                  anchored(pic(kEmbed, "", xfrm(0, 0, 1, 1))))});
    withBroken.push_back({"xl/drawings/_rels/drawing3.xml.rels",
                          svtrtest::relsPart(rel("rIdPng", "image", "../media/image1.png"))});
    ChilkatZip zip(wide(makePackage(m_dir.path(), withBroken)));
    read(&zip, "xl/drawings/drawing3.xml");
    ASSERT_EQ(1u, m_uses.size());
    EXPECT_EQ(L"pic:2:3", m_uses[0].subLocation);
}

TEST_F(XLSXDrawingTest, MissingPicturePartFails)
{
    svtrtest::Parts broken = parts();
    // Drops the PNG, which is the last entry of parts().
    broken.pop_back();
    ChilkatZip zip(wide(makePackage(m_dir.path(), broken)));
    EXPECT_ANY_THROW(read(&zip, kDrawing2));
    // A failed read leaves no use behind.
    EXPECT_TRUE(m_uses.empty());
}

// Writes crops for the uses of drawing1 read before; returns the part's a:srcRect elements
// under the cropped picture.
class XLSXDrawingWriteTest : public XLSXDrawingTest {
protected:
    // After drawing1 is read, m_uses holds pic:1:4, which has a srcRect, and the grouped pic:3:4,
    // which has none.
    void SetUp() override
    {
        m_zip.reset(new ChilkatZip(wide(makePackage(m_dir.path(), parts()))));
        read(m_zip.get(), kDrawing1);
        ASSERT_EQ(2u, m_uses.size());
    }
    void write(const std::vector<std::pair<PPTXPicInfo, SVRectangle<double> > >& crops)
    {
        XLSXDrawing writer(wide(kDrawing1), nullptr, nullptr);
        // Each pair gives a use and its new crop. The writer finds that use's picture in the part
        // and rewrites its srcRect.
        writer.Write(m_zip.get(), crops);
    }
    std::vector<adapter::DOMElement*> srcRects()
    {
        // Parses the part again, so the check sees what the last write left. m_part keeps that
        // document alive while the returned elements are in use.
        m_part.reset(new ParsedPart(*m_zip, kDrawing1));
        return DOMImpl::ElementsOf(m_part->doc()->getElementsByTagNameNS(wide(kANs).c_str(), L"srcRect"));
    }
    std::unique_ptr<ChilkatZip> m_zip;
    std::unique_ptr<ParsedPart> m_part;
};

TEST_F(XLSXDrawingWriteTest, UpdatesRemovesAndAddsCropAttributes)
{
    // l 5000 and b 300 become l 10000 and r 25000: b rounds to 0 and goes, t stays absent.
    write({{m_uses[0], SVRectangle<double>(0.1, 0, 0.25, 0.000004)}});
    std::vector<adapter::DOMElement*> rects = srcRects();
    ASSERT_EQ(1u, rects.size());
    EXPECT_EQ(L"10000", svstring(rects[0]->getAttribute(L"l")));
    EXPECT_FALSE(rects[0]->hasAttribute(L"t"));
    EXPECT_EQ(L"25000", svstring(rects[0]->getAttribute(L"r")));
    EXPECT_FALSE(rects[0]->hasAttribute(L"b"));
}

TEST_F(XLSXDrawingWriteTest, AnEmptyCropRemovesTheElement)
{
    // Both an all-zero crop and one whose edges round to 0 remove srcRect. The second pass finds
    // it already gone and still ends without one.
    for (const SVRectangle<double>& empty : {SVRectangle<double>(), SVRectangle<double>(0.000004, 0, 0, -0.000004)}) {
        write({{m_uses[0], empty}});
        EXPECT_TRUE(srcRects().empty());
    }
    // Nothing to remove and nothing to write: the part is still written back, unchanged.
    write({{m_uses[1], SVRectangle<double>()}});
    EXPECT_TRUE(srcRects().empty());
    // All four pic elements remain.
    EXPECT_EQ(4u, DOMImpl::ElementsOf(m_part->doc()->getElementsByTagNameNS(wide(kXdrNs).c_str(), L"pic")).size());
}

TEST_F(XLSXDrawingWriteTest, ACropForAPictureWithoutSrcRectFails)
{
    const std::string before = svtrtest::partText(*m_zip, kDrawing1);
    try {
        // The first crop is valid. The second targets the grouped picture, which has no srcRect.
        write({{m_uses[0], SVRectangle<double>(0.2, 0, 0, 0)}, {m_uses[1], SVRectangle<double>(0.1, 0, 0, 0)}});
        FAIL() << "written";
    } catch (const UnexpectedStructureException& e) {
        const std::string text = narrow(e.description());
        // The message names both the part and the key of the picture at fault.
        EXPECT_NE(std::string::npos, text.find(kDrawing1)) << text;
        EXPECT_NE(std::string::npos, text.find("pic:3:4")) << text;
    }
    // The part is unchanged, so the valid first crop was not written either.
    EXPECT_EQ(before, svtrtest::partText(*m_zip, kDrawing1));
}

TEST(XLSXSheetCNvPrIdTest, NextFreeId)
{
    struct Case {
        const char* name;
        std::string ids; // cNvPr attribute lists
        int expected;    // 0: UnexpectedStructureException
    };
    auto shapes = [](const std::vector<std::string>& attributes) {
        std::string out;
        for (const std::string& a : attributes)
            out += "<xdr:twoCellAnchor><xdr:sp><xdr:nvSpPr><xdr:cNvPr " + a + " name=\"s\"/></xdr:nvSpPr></xdr:sp>"
                   "</xdr:twoCellAnchor>";
        return out;
    };
    // The next id is the largest cNvPr id plus one: 2, 5 and 3 give 6, while no ids or a lone 0
    // give 2. A largest id of 2147483647 leaves no room above it and throws. Values past that, and
    // a cNvPr without an id, throw too.
    const Case cases[] = {
        {"2, 5 and 3", shapes({"id=\"2\"", "id=\"5\"", "id=\"3\""}), 6},
        {"none", "", 2},
        {"only 0", shapes({"id=\"0\""}), 2},
        {"the largest that leaves room", shapes({"id=\"2147483646\""}), 2147483647},
        {"no room after the largest", shapes({"id=\"2147483647\""}), 0},
        {"an unsigned 32-bit id", shapes({"id=\"4294967295\""}), 0},
        {"beyond 64 bits", shapes({"id=\"99999999999999999999\""}), 0},
        {"an id missing", shapes({"id=\"2\"", "descr=\"x\""}), 0},
    };
    for (const Case& c : cases) {
        svtrtest::ScopedTempDir dir;
        ChilkatZip zip(wide(makePackage(dir.path(), {{kDrawing1, drawing(c.ids)}})));
        // The sheet is built on sheet1, but CNvPrId reads the drawing part named in the call.
        XLSXSheet sheet(L"xl/worksheets/sheet1.xml", &zip, nullptr, nullptr);
        if (c.expected == 0)
            EXPECT_THROW(sheet.CNvPrId(wide(kDrawing1)), UnexpectedStructureException) << c.name;
        else
            EXPECT_EQ(c.expected, sheet.CNvPrId(wide(kDrawing1))) << c.name;
    }
}

} // namespace
