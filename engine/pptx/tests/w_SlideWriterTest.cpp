// The slide part writers: crop write-back into picture elements and the background, an
// embedded object flattened into a picture element, a kept object's preview crop.
#include "w_Support.h"

#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMImpl.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/xml/XercesString.h"
#include "package/zip/ChilkatZip.h"
#include "ForwardingZip.h"
#include "pptx/PPTX.h"
#include "pptx/PPTXSlide.h"
#include "records/OOEmbeddedInfo.h"
#include "records/PPTXPicInfo.h"

#include <gtest/gtest.h>

#include <map>

using namespace svtrengine;

namespace {

// Namespace declarations for the p:, a: and r: prefixes, placed on the root of every test slide so
// that the prefixed fragments below parse under a namespace-aware reader.
const char kNs[] = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                   "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
const char kSlide[] = "ppt/slides/slide1.xml";
const char kDrawing[] = "ppt/drawings/vmlDrawing1.vml";
const char kDrawingRels[] = "ppt/drawings/_rels/vmlDrawing1.vml.rels";

// Builds one p:pic with the given cNvPr id and blip relationship. srcRect is spliced in verbatim
// between the blip and the stretch, so passing "" gives a picture with no crop at all.
std::string pic(const std::string& id, const std::string& relId, const std::string& srcRect)
{
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + id + "\" name=\"P" + id +
           "\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"" + relId + "\"/>" + srcRect +
           "<a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>";
}

// Background cropped 5 % left; picture 0 cropped 10 % left and 5 % top; picture 1 uncropped.
std::string croppedSlide()
{
    // The p:bg comes before p:spTree, so the first "<a:srcRect" in the text is always the
    // background's; the tests below depend on that order.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:sld ") + kNs +
           "><p:cSld><p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId9\"/><a:srcRect l=\"5000\"/><a:stretch>"
           "<a:fillRect/></a:stretch></a:blipFill><a:effectLst/></p:bgPr></p:bg><p:spTree>" +
           pic("2", "rId1", "<a:srcRect l=\"10000\" t=\"5000\"/>") + pic("3", "rId2", "") +
           "</p:spTree></p:cSld></p:sld>";
}

// The text of the index-th element that starts with `open` (up to the end of its start tag).
std::string startTag(const std::string& xml, const std::string& open, int index)
{
    // npos marks "no match yet", so the first pass searches from 0 and each later pass starts one
    // past the previous hit; index 1 therefore skips the first match and returns the second.
    std::string::size_type at = std::string::npos;
    for (int i = 0; i <= index; ++i) {
        at = xml.find(open, at == std::string::npos ? 0 : at + 1);
        if (at == std::string::npos)
            return std::string();
    }
    // Returns from the match up to and including the first '>', e.g. `<a:srcRect l="10000"
    // t="5000"/>` in full, attributes and all.
    return xml.substr(at, xml.find('>', at) - at + 1);
}

// The element text of the index-th picture element.
std::string picElement(const std::string& xml, int index)
{
    // startTag is used here only to learn whether the index-th picture exists at all, so a missing
    // picture yields "" rather than a substring starting at npos.
    const std::string tag = startTag(xml, "<p:pic>", index);
    if (tag.empty())
        return tag;
    std::string::size_type at = std::string::npos;
    // The search is repeated with the same stepping as startTag, so it lands on the same index-th
    // opening tag.
    for (int i = 0; i <= index; ++i)
        at = xml.find("<p:pic>", at == std::string::npos ? 0 : at + 1);
    // The 8 added is the length of "</p:pic>", so the closing tag is kept in the returned text.
    return xml.substr(at, xml.find("</p:pic>", at) + 8 - at);
}

// An attribute's value, or "-" when the tag lacks it.
std::string attr(const std::string& tag, const std::string& name)
{
    // The leading space and the trailing =" make "l" match only the attribute l, and not the l
    // inside a longer name such as "xl" or the letter inside a value.
    const std::string key = " " + name + "=\"";
    const std::string::size_type at = tag.find(key);
    if (at == std::string::npos)
        return "-";
    const std::string::size_type start = at + key.size();
    return tag.substr(start, tag.find('"', start) - start);
}

// Gives the four crop attributes in l t r b order, e.g. `<a:srcRect l="10000" t="5000"/>` gives
// "10000 5000 - -".
std::string edges(const std::string& tag)
{
    return attr(tag, "l") + " " + attr(tag, "t") + " " + attr(tag, "r") + " " + attr(tag, "b");
}

// Each test gets a fresh temporary directory; the archive object is rebuilt by open(), so writes
// made through it can be read back with wtest::partText.
class SlideWriterTest : public ::testing::Test {
protected:
    void SetUp() override { wtest::startXml(); }

    // A package of the slide (and the given further parts) and an archive object on it.
    ChilkatZip& open(const std::string& slide, wtest::Parts more = wtest::Parts())
    {
        // The slide is always the first part of the package; further parts, such as the VML
        // drawing and its relationships, follow in the order given.
        more.insert(more.begin(), std::make_pair(std::string(kSlide), slide));
        wtest::makePackage(m_dir.file("deck.pptx"), more);
        // Each call builds the package again at the same path, so a test that calls open() per
        // case always starts from the unmodified slide.
        m_zip.reset(new ChilkatZip(wtest::wide(m_dir.file("deck.pptx"))));
        return *m_zip;
    }

    // The crop rectangle is given as left, top, right, bottom fractions of the image, as the
    // expected strings below show, e.g. (0.1, 0, 0, 0.25) becomes l=10000 b=25000.
    void writeCrop(const std::string& key, const SVRectangle<double>& crop)
    {
        PPTXPicInfo use;
        use.partPath = wtest::wide(kSlide);
        // The key names the element to crop. The refused keys below show that the kind ("pic" or
        // "bkg"), the index and the trailing field must all fit the slide.
        use.subLocation = wtest::wide(key);
        PPTXSlide writer(use.partPath, nullptr, nullptr, 0, 0);
        writer.Write(m_zip.get(), use, crop);
    }

    svtrtest::ScopedTempDir m_dir;
    std::unique_ptr<ChilkatZip> m_zip;
};

// A crop fraction is multiplied by 100000 and rounded, e.g. 0.1 gives 10000 and 0.25 gives 25000.
// A zero edge drops its attribute, which is why pic 0's t="5000" is gone in the first case.
TEST_F(SlideWriterTest, CropEdgesAreWrittenInThousandthsOfAPercent)
{
    struct Case {
        const char* key;
        SVRectangle<double> crop;
        int picture;           // -1: the background
        const char* expected;  // l t r b, "-" for an absent attribute
    };
    // Second case traced: 0.123456 × 100000 = 12345.6, which rounds to 12346; −0.05 gives −5000;
    // −0.000004 gives −0.4, which rounds to 0, so no r attribute is written.
    const Case cases[] = {
        // Present edges change or go, absent ones are created.
        {"pic:0:2", SVRectangle<double>(0.1, 0, 0, 0.25), 0, "10000 - - 25000"},
        // Rounded half away from zero; negative edges (an inset picture) are written; a
        // negative edge that rounds to nothing is not.
        {"pic:0:2", SVRectangle<double>(0.123456, -0.05, -0.000004, 0), 0, "12346 -5000 - -"},
        // A picture read without crop gets one after its blip.
        {"pic:1:2", SVRectangle<double>(0.2, 0, 0, 0.1), 1, "20000 - - 10000"},
        // The background's crop is its p:bg's a:srcRect.
        {"bkg:0:1", SVRectangle<double>(0, 0.1, 0, 0), -1, "- 10000 - -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The package is rebuilt for each case, so no case sees the crop written by an earlier
        // one.
        open(croppedSlide());
        writeCrop(c.key, c.crop);
        const std::string xml = wtest::partText(*m_zip, kSlide);
        if (c.picture < 0) {
            // Only the text between <p:bg> and </p:bg> is searched, so the srcRect found is the
            // background's and never a picture's.
            const std::string bg = xml.substr(xml.find("<p:bg>"), xml.find("</p:bg>") - xml.find("<p:bg>"));
            EXPECT_EQ(c.expected, edges(startTag(bg, "<a:srcRect", 0)));
            // Writing the background must leave picture 0's original crop of 10000 left and 5000
            // top exactly as it was.
            EXPECT_EQ("10000 5000 - -", edges(startTag(picElement(xml, 0), "<a:srcRect", 0)));
        } else {
            const std::string element = picElement(xml, c.picture);
            EXPECT_EQ(c.expected, edges(startTag(element, "<a:srcRect", 0)));
            // a:srcRect stands between the blip and the stretch.
            EXPECT_LT(element.find("<a:blip"), element.find("<a:srcRect"));
            EXPECT_LT(element.find("<a:srcRect"), element.find("<a:stretch"));
            // The first srcRect in the whole part is the background's (see croppedSlide), so this
            // checks that a picture write leaves the background at l=5000.
            EXPECT_EQ("5000 - - -", edges(startTag(xml, "<a:srcRect", 0))) << "background untouched";
        }
    }
}

TEST_F(SlideWriterTest, EmptyCropRemovesTheSourceRectangleOnly)
{
    open(croppedSlide());
    // 0.000004 × 100000 = 0.4, which rounds to 0, so all four edges are zero. The whole a:srcRect
    // goes, while the blip and its fill stay in place.
    writeCrop("pic:0:2", SVRectangle<double>(0.000004, 0, 0, 0));
    const std::string element = picElement(wtest::partText(*m_zip, kSlide), 0);
    EXPECT_EQ(std::string::npos, element.find("srcRect"));
    EXPECT_NE(std::string::npos, element.find("r:embed=\"rId1\""));
    EXPECT_NE(std::string::npos, element.find("<a:fillRect/>"));

    // An empty crop for an uncropped picture leaves it as it was.
    writeCrop("pic:1:2", SVRectangle<double>());
    // The write above went back into the same archive, so this read sees both writes. Picture 1
    // still has no srcRect because an empty crop adds none.
    EXPECT_EQ(std::string::npos, picElement(wtest::partText(*m_zip, kSlide), 1).find("srcRect"));
}

TEST_F(SlideWriterTest, SuccessiveWritesOnOnePartBuildOnEachOther)
{
    open(croppedSlide());
    // Both writes go through one archive, so the second reads the slide as the first left it;
    // picture 0's 30000 must survive the write to picture 1.
    writeCrop("pic:0:2", SVRectangle<double>(0.3, 0, 0, 0));
    writeCrop("pic:1:2", SVRectangle<double>(0, 0, 0.4, 0));
    const std::string xml = wtest::partText(*m_zip, kSlide);
    EXPECT_EQ("30000 - - -", edges(startTag(picElement(xml, 0), "<a:srcRect", 0)));
    EXPECT_EQ("- - 40000 -", edges(startTag(picElement(xml, 1), "<a:srcRect", 0)));
}

TEST_F(SlideWriterTest, KeysThatDoNotNameAnElementAreRefused)
{
    // The refused keys are: a third picture where there are two, a wrong trailing field, an index
    // that is not a number, a second background, an unknown kind and a key with too few fields.
    // Each one throws rather than writing.
    for (const char* key : {"pic:2:2", "pic:0:3", "pic:x:2", "bkg:1:1", "shape:0:1", "pic:0"}) {
        SCOPED_TRACE(key);
        open(croppedSlide());
        EXPECT_THROW(writeCrop(key, SVRectangle<double>(0.1, 0, 0, 0)), UnexpectedStructureException);
    }
}

// A slide of four frames: a table, object A (shape 1025), a chart, object B (shape 1026);
// the drawing holds both shapes and a third one that stays.
const char kOleSlideBody[] =
    "<p:cSld><p:spTree>"
    "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"Table\"/></p:nvGraphicFramePr>"
    "<p:xfrm><a:off x=\"1\" y=\"1\"/><a:ext cx=\"1\" cy=\"1\"/></p:xfrm><a:graphic><a:graphicData "
    "uri=\"table\"><a:tbl/></a:graphicData></a:graphic></p:graphicFrame>"
    "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"Object A\"/></p:nvGraphicFramePr>"
    "<p:xfrm><a:off x=\"100\" y=\"200\"/><a:ext cx=\"300\" cy=\"400\"/></p:xfrm><a:graphic><a:graphicData "
    "uri=\"ole\"><p:oleObj spid=\"_x0000_s1025\" r:id=\"rId3\" progId=\"Excel.Sheet.12\"><p:embed/></p:oleObj>"
    "</a:graphicData></a:graphic></p:graphicFrame>"
    "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"6\" name=\"Chart\"/></p:nvGraphicFramePr>"
    "<p:xfrm><a:off x=\"1\" y=\"1\"/><a:ext cx=\"1\" cy=\"1\"/></p:xfrm><a:graphic><a:graphicData "
    "uri=\"chart\"/></a:graphic></p:graphicFrame>"
    "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"7\" name=\"Object B\"/></p:nvGraphicFramePr>"
    "<p:xfrm><a:off x=\"500\" y=\"600\"/><a:ext cx=\"700\" cy=\"800\"/></p:xfrm><a:graphic><a:graphicData "
    "uri=\"ole\"><p:oleObj spid=\"_x0000_s1026\" r:id=\"rId4\" progId=\"Word.Document.12\"><p:embed/></p:oleObj>"
    "</a:graphicData></a:graphic></p:graphicFrame>"
    "</p:spTree></p:cSld>";

// The shape's id and o:spid are the same value, which objects match by shapeId. crop is spliced in
// as extra v:imagedata attributes, e.g. " croptop=\"100f\"".
std::string vmlShape(const std::string& id, const std::string& relId, const std::string& crop)
{
    return "<v:shape id=\"" + id + "\" o:spid=\"" + id + "\" style=\"width:1pt\"><v:imagedata o:relid=\"" +
           relId + "\" o:title=\"\"" + crop + "/></v:shape>";
}

wtest::Parts oleParts()
{
    // There are three shapes: 1025 and 1026 belong to objects A and B, and 1099 belongs to no
    // object, so it shows that removal is confined to the objects' own shapes.
    const std::string drawing =
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\">" +
        vmlShape("_x0000_s1025", "rId1", "") + vmlShape("_x0000_s1026", "rId2", " croptop=\"100f\"") +
        vmlShape("_x0000_s1099", "rId5", "") + "</xml>";
    // The drawing's relationships give each shape's preview image; rId5 must survive every test,
    // like its shape.
    return {{kDrawing, drawing},
            {kDrawingRels, wtest::relsPart(wtest::rel("rId1", "image", "../media/image1.emf") +
                                           wtest::rel("rId2", "image", "../media/image2.emf") +
                                           wtest::rel("rId5", "image", "../media/image5.emf"))}};
}

// frame is the index of the object's p:graphicFrame among the spTree children (table 0, A 1, chart
// 2, B 3). relId is the preview's relationship in the drawing, and objectRel is the slide's
// relationship that the flattened picture's blip embeds.
OOEmbeddedInfo object(int frame, const std::string& shape, const std::string& relId, const std::string& objectRel,
                      const std::string& id, const std::string& name)
{
    OOEmbeddedInfo info;
    info.partPath = wtest::wide(kDrawing);
    info.containerPartPath = wtest::wide(kSlide);
    info.elementIndex = frame;
    info.shapeId = wtest::wide(shape);
    info.relId = wtest::wide(relId);
    info.objectRelId = wtest::wide(objectRel);
    info.cNvPrId = wtest::wide(id);
    info.cNvPrName = wtest::wide(name);
    // "1" is the default here; object B overrides it with "0" to show that the value is copied
    // into the picture's a:picLocks.
    info.noChangeAspect = L"1";
    return info;
}

TEST_F(SlideWriterTest, FlattenedObjectsBecomePicturesInTheirFramesPlaces)
{
    // The slide part is the kNs root wrapped round kOleSlideBody, and the drawing and its
    // relationships come from oleParts().
    open(std::string("<p:sld ") + kNs + ">" + kOleSlideBody + "</p:sld>", oleParts());
    OOEmbeddedInfo a = object(1, "_x0000_s1025", "rId1", "rId3", "5", "Object A");
    a.offX = L"100", a.offY = L"200", a.extCx = L"300", a.extCy = L"400";
    OOEmbeddedInfo b = object(3, "_x0000_s1026", "rId2", "rId4", "7", "Object B");
    b.offX = L"500", b.offY = L"600", b.extCx = L"700", b.extCy = L"800";
    b.noChangeAspect = L"0";

    // Last first, as the driver does.
    PPTXSlide(wtest::wide(kSlide), nullptr, nullptr, 0, 0)
        .WriteFlattened(m_zip.get(), b, SVRectangle<double>(0.1, 0, 0.25, 0.000004));
    PPTXSlide(wtest::wide(kSlide), nullptr, nullptr, 0, 0)
        .WriteFlattened(m_zip.get(), a, SVRectangle<double>(-0.05, 0, 0, 0));

    // Each object's p:graphicFrame is replaced by a p:pic in the same place; the table and chart
    // frames stay, so two frames remain and no oleObj does.
    const std::string xml = wtest::partText(*m_zip, kSlide);
    // Table, picture A, chart, picture B: each picture in its frame's place.
    const std::string::size_type table = xml.find("name=\"Table\""), chart = xml.find("name=\"Chart\"");
    const std::string picA = picElement(xml, 0), picB = picElement(xml, 1);
    ASSERT_FALSE(picA.empty());
    ASSERT_FALSE(picB.empty());
    EXPECT_LT(table, xml.find(picA));
    EXPECT_LT(xml.find(picA), chart);
    EXPECT_LT(chart, xml.find(picB));
    EXPECT_EQ(2, wtest::countOf(xml, "<p:graphicFrame>"));
    EXPECT_EQ(std::string::npos, xml.find("oleObj"));

    EXPECT_NE(std::string::npos, picB.find("name=\"Object B\""));
    EXPECT_EQ("7", attr(startTag(picB, "<p:cNvPr", 0), "id"));
    EXPECT_EQ("0", attr(startTag(picB, "<a:picLocks", 0), "noChangeAspect"));
    // The blip embeds the object's slide relationship (rId4), not the drawing's preview
    // relationship (rId2), because that preview relationship is removed below.
    EXPECT_EQ("rId4", attr(startTag(picB, "<a:blip", 0), "r:embed"));
    EXPECT_EQ("500 600", attr(startTag(picB, "<a:off", 0), "x") + " " + attr(startTag(picB, "<a:off", 0), "y"));
    EXPECT_EQ("700 800", attr(startTag(picB, "<a:ext", 0), "cx") + " " + attr(startTag(picB, "<a:ext", 0), "cy"));
    // A positive edge that rounds to nothing is still written; a zero edge is not.
    EXPECT_EQ("10000 - 25000 0", edges(startTag(picB, "<a:srcRect", 0)));
    // A preview inset in its frame keeps its inset.
    EXPECT_EQ("-5000 - - -", edges(startTag(picA, "<a:srcRect", 0)));
    EXPECT_EQ("rId3", attr(startTag(picA, "<a:blip", 0), "r:embed"));
    // The flattened picture carries a rectangle preset geometry of its own, since the graphicFrame
    // it replaces had no shape properties to reuse.
    EXPECT_EQ("rect", attr(startTag(picA, "<a:prstGeom", 0), "prst"));

    // Both shapes and their preview relationships are gone; the third shape stays.
    const std::string drawing = wtest::partText(*m_zip, kDrawing);
    EXPECT_EQ(std::string::npos, drawing.find("_x0000_s1025"));
    EXPECT_EQ(std::string::npos, drawing.find("_x0000_s1026"));
    EXPECT_NE(std::string::npos, drawing.find("_x0000_s1099"));
    const std::string rels = wtest::partText(*m_zip, kDrawingRels);
    // The quotes make rId1 match only that id, and not a prefix of a longer id such as rId10.
    EXPECT_EQ(std::string::npos, rels.find("\"rId1\""));
    EXPECT_EQ(std::string::npos, rels.find("\"rId2\""));
    EXPECT_NE(std::string::npos, rels.find("\"rId5\""));

    // The pictures are PresentationML pictures to a namespace-aware reader.
    svtrtest::ScopedTempDir dir;
    svtrtest::writeFile(dir.file("s.xml"), xml);
    // Reloading the written text with the namespace-aware DOM checks that the new p:pic and
    // a:srcRect elements resolve to the PresentationML and DrawingML namespace URIs, not just that
    // they carry those prefixes.
    DOMImpl dom;
    adapter::DOMDocument* doc = dom.Load(wtest::wide(dir.file("s.xml")));
    EXPECT_EQ(2u, doc->getElementsByTagNameNS(OOXMLUtils::svzNS_P, L"pic")->getLength());
    EXPECT_EQ(2u, doc->getElementsByTagNameNS(OOXMLUtils::svzNS_A, L"srcRect")->getLength());
}

// The slide binds PresentationML as the default namespace, DrawingML to d: and no prefix to the
// relationships namespace. The writer must still produce elements that resolve to the right
// namespaces.
TEST_F(SlideWriterTest, FlattenedPictureIsWellFormedWhateverPrefixesThePartUses)
{
    // PresentationML as the default namespace, DrawingML and relationships under other prefixes.
    const std::string slide =
        "<sld xmlns=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
        "xmlns:d=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><cSld><spTree>"
        "<graphicFrame><nvGraphicFramePr><cNvPr id=\"5\" name=\"Object\"/></nvGraphicFramePr>"
        "<xfrm><d:off x=\"1\" y=\"2\"/><d:ext cx=\"3\" cy=\"4\"/></xfrm><d:graphic><d:graphicData uri=\"ole\">"
        "<oleObj spid=\"_x0000_s1025\"/></d:graphicData></d:graphic></graphicFrame></spTree></cSld></sld>";
    open(slide, oleParts());
    PPTXSlide(wtest::wide(kSlide), nullptr, nullptr, 0, 0)
        .WriteFlattened(m_zip.get(), object(0, "_x0000_s1025", "rId1", "rId3", "5", "Object"),
                        SVRectangle<double>(0.1, 0, 0, 0));

    svtrtest::ScopedTempDir dir;
    const std::string written = wtest::partText(*m_zip, kSlide);
    SCOPED_TRACE(written);
    svtrtest::writeFile(dir.file("s.xml"), written);
    DOMImpl dom;
    adapter::DOMDocument* doc = dom.Load(wtest::wide(dir.file("s.xml")));
    // This is an ASSERT so that the item(0) access below is never reached when no picture was
    // written.
    ASSERT_EQ(1u, doc->getElementsByTagNameNS(OOXMLUtils::svzNS_P, L"pic")->getLength());
    EXPECT_EQ(1u, doc->getElementsByTagNameNS(OOXMLUtils::svzNS_P, L"blipFill")->getLength());
    adapter::DOMNodeList* blips = doc->getElementsByTagNameNS(OOXMLUtils::svzNS_A, L"blip");
    ASSERT_EQ(1u, blips->getLength());
    // The embed attribute is looked up by the relationships namespace URI, so it is found whatever
    // prefix the written picture declares for it.
    EXPECT_EQ(L"rId3", DOMImpl::GetAttributeStringValue(blips->item(0)->getAttributes(), L"embed",
                                                        OOXMLUtils::svzNS_R));
    EXPECT_EQ(1u, doc->getElementsByTagNameNS(OOXMLUtils::svzNS_A, L"srcRect")->getLength());
}

// WriteEmbedded keeps the object and writes the crop into its VML preview shape. The writer is
// built on the drawing path rather than on the slide.
TEST_F(SlideWriterTest, KeptObjectsPreviewCropGoesToItsOwnShape)
{
    // In this drawing, shape 1026 already has croptop="100f" from oleParts().
    open(std::string("<p:sld ") + kNs + ">" + kOleSlideBody + "</p:sld>", oleParts());
    // Object B stands at frame 3 but its shape is the drawing's second.
    PPTXSlide(wtest::wide(kDrawing), nullptr, nullptr, 0, 0)
        .WriteEmbedded(m_zip.get(), object(3, "_x0000_s1026", "rId2", "rId4", "7", "B"),
                       SVRectangle<double>(0.5, 0, 0, 0));
    const std::string drawing = wtest::partText(*m_zip, kDrawing);
    const std::string second = startTag(drawing, "<v:imagedata", 1);
    // A left edge of 0.5 is written in VML's f-suffixed fixed-point form, as 0.5 × 65536 = 32768.
    EXPECT_EQ("32768f", attr(second, "cropleft"));
    // The top edge is 0, so the croptop="100f" present before the write is removed.
    EXPECT_EQ("-", attr(second, "croptop")) << "a zero edge removes the attribute";
    EXPECT_EQ("-", attr(startTag(drawing, "<v:imagedata", 0), "cropleft"));

    // An object whose shape is not in the drawing changes nothing.
    const std::string before = wtest::partText(*m_zip, kDrawing);
    // An unknown shape id is not an error here, unlike an unknown key for Write, and the drawing
    // text stays byte-for-byte the same.
    EXPECT_NO_THROW(PPTXSlide(wtest::wide(kDrawing), nullptr, nullptr, 0, 0)
                        .WriteEmbedded(m_zip.get(), object(1, "_x0000_s4444", "rId1", "rId3", "5", "A"),
                                       SVRectangle<double>(0.5, 0, 0, 0)));
    EXPECT_EQ(before, wtest::partText(*m_zip, kDrawing));
}

// An archive that counts the parts written into it.
class CountingZip : public svtrtest::ForwardingZip {
public:
    using ForwardingZip::ForwardingZip;
    // Counts every replacement by archive entry name before forwarding it, so a part written twice
    // shows as 2.
    void ReplaceInArchive(const std::wstring& file, const std::wstring& name) override
    {
        ++writes[name];
        ForwardingZip::ReplaceInArchive(file, name);
    }
    // Holds the number of replacements per entry name; entries that are never written are absent
    // rather than 0.
    std::map<std::wstring, int> writes;
};

// The changes of many uses, gathered and applied together, write each part once: the slide
// with all its crops, the drawing with both preview crops, the relationships with both new
// extensions; what each use asked for is there.
TEST(PictureUseEditsTest, EachPartIsWrittenOnceWithEveryChange)
{
    wtest::startXml();
    svtrtest::ScopedTempDir dir;
    const char kSlideRels[] = "ppt/slides/_rels/slide1.xml.rels";
    wtest::Parts parts = oleParts();
    // The slide goes first, followed by the drawing, its relationships and the slide's own
    // relationships.
    parts.insert(parts.begin(), {kSlide, croppedSlide()});
    parts.push_back({kSlideRels, wtest::relsPart(wtest::rel("rId1", "image", "../media/image1.png") +
                                                 wtest::rel("rId2", "image", "../media/image2.png") +
                                                 wtest::rel("rId9", "image", "../media/image9.png"))});
    wtest::makePackage(dir.file("deck.pptx"), parts);
    // All reads and writes in this test go through the counting archive, so every part replacement
    // is counted.
    CountingZip zip(wtest::wide(dir.file("deck.pptx")));

    auto use = [](const char* key) {
        PPTXPicInfo info;
        info.partPath = wtest::wide(kSlide);
        info.subLocation = wtest::wide(key);
        return info;
    };
    // The edits are queued in an order that mixes parts (slide, relationships, drawing) and two
    // entries in a part's relationships. Apply must group them so that each part is written once.
    PictureUseEdits edits;
    edits.Crop(use("pic:0:2"), SVRectangle<double>(0.3, 0, 0, 0));
    // Extension changes the file extension of the target that a relationship in the given part
    // points to; here rId1's image1.png becomes image1.jpeg.
    edits.Extension(wtest::wide(kSlide), L"rId1", L".jpeg");
    edits.PreviewCrop(object(1, "_x0000_s1025", "rId1", "rId3", "5", "A"), SVRectangle<double>(0.5, 0, 0, 0));
    edits.Crop(use("bkg:0:1"), SVRectangle<double>(0, 0.1, 0, 0));
    edits.Crop(use("pic:1:2"), SVRectangle<double>(0, 0, 0.4, 0));
    edits.Extension(wtest::wide(kSlide), L"rId9", L".jpeg");
    // An empty preview crop for B is still an edit: it removes the croptop="100f" that shape 1026
    // had.
    edits.PreviewCrop(object(3, "_x0000_s1026", "rId2", "rId4", "7", "B"), SVRectangle<double>());
    edits.Apply(&zip, nullptr, nullptr);

    // Exactly three parts are written, once each. The drawing's relationships never appear,
    // because no edit here removes a preview.
    const std::map<std::wstring, int> once = {
        {wtest::wide(kSlide), 1}, {wtest::wide(kDrawing), 1}, {wtest::wide(kSlideRels), 1}};
    EXPECT_EQ(once, zip.writes);
    const std::string xml = wtest::partText(zip, kSlide);
    EXPECT_EQ("30000 - - -", edges(startTag(picElement(xml, 0), "<a:srcRect", 0)));
    EXPECT_EQ("- - 40000 -", edges(startTag(picElement(xml, 1), "<a:srcRect", 0)));
    // The first srcRect in the part is the background's, so this shows that the bkg edit landed
    // next to the two picture edits.
    EXPECT_EQ("- 10000 - -", edges(startTag(xml, "<a:srcRect", 0)));
    const std::string drawing = wtest::partText(zip, kDrawing);
    EXPECT_EQ("32768f", attr(startTag(drawing, "<v:imagedata", 0), "cropleft"));
    EXPECT_EQ("-", attr(startTag(drawing, "<v:imagedata", 1), "croptop"));
    const std::string rels = wtest::partText(zip, kSlideRels);
    EXPECT_NE(std::string::npos, rels.find("../media/image1.jpeg"));
    // rId2 was given no extension edit, so its target keeps .png while rId1 and rId9 change.
    EXPECT_NE(std::string::npos, rels.find("../media/image2.png"));
    EXPECT_NE(std::string::npos, rels.find("../media/image9.jpeg"));

    // Applied, the edits are forgotten: a second Apply writes nothing more.
    edits.Apply(&zip, nullptr, nullptr);
    // The map is unchanged after the second Apply, so the applied edits were cleared and nothing
    // was written again.
    EXPECT_EQ(once, zip.writes);
}

} // namespace
