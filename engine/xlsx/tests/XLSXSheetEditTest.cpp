// The worksheet's flattening edits on hand-written parts: where a new drawing part and its
// x:drawing go, what an existing drawing part gives the object, what leaves the worksheet and
// its VML part with an object, and the crop of an object that stays.
#include "XlsxTestSupport.h"

#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/xml/XMLStrings.h"
#include "package/zip/ChilkatZip.h"
#include "records/OOEmbeddedInfo.h"
#include "xlsx/XLSXSheet.h"

#include <gtest/gtest.h>
#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <memory>
#include <string>
#include <vector>

using namespace svtrengine;
using namespace xlsxtest;

namespace {

// Tests how XLSXSheet edits a worksheet when an embedded object is flattened to a picture or
// deleted, using small packages built from strings. The helpers below build a worksheet, its VML
// part and the relationship parts, and describe one object as an OOEmbeddedInfo. Each test opens a
// fresh zip through the fixture and then binds an XLSXSheet to one part of it. It calls
// CreateDrawingFile, WriteFlattened, DeleteOleObject or WriteEmbedded, then re-reads the parts to
// check their element order, relationships and attributes.
const std::string kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kMcNs = "http://schemas.openxmlformats.org/markup-compatibility/2006";
const std::string kSheet = "xl/worksheets/sheet1.xml";
const std::string kSheetRels = "xl/worksheets/_rels/sheet1.xml.rels";
const std::string kVml = "xl/drawings/vmlDrawing1.vml";
const std::string kVmlRels = "xl/drawings/_rels/vmlDrawing1.vml.rels";

// The root argument is the start tag's text with its attributes, and the closing tag uses only the
// text before its first space. For "x:worksheet xmlns:x=..." the close is "</x:worksheet>". The mc
// namespace is always declared on the root, so any body can use mc:AlternateContent.
std::string sheet(const std::string& body, const std::string& root = "worksheet xmlns=\"" + kMainNs +
                                                                      "\" xmlns:r=\"" + kRNs + "\"")
{
    const std::string name = root.substr(0, root.find(' '));
    return "<?xml version=\"1.0\"?><" + root + " xmlns:mc=\"" + kMcNs + "\">" + body + "</" + name + ">";
}

std::string vmlShape(int number, const std::string& relid, const std::string& kind = "Pict")
{
    // Every shape carries the same cropleft 100f and croptop 200f, so a test can tell an untouched
    // shape from one whose crop was rewritten.
    return "<v:shape id=\"_x0000_s" + std::to_string(number) + "\"><v:imagedata o:relid=\"" + relid +
           "\" cropleft=\"100f\" croptop=\"200f\"/><x:ClientData ObjectType=\"" + kind + "\"/></v:shape>";
}

std::string vml(const std::string& shapes)
{
    return "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
           "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">" + shapes + "</xml>";
}

std::string oleObject(int shape, const std::string& rid)
{
    return "<oleObject progId=\"Package\" shapeId=\"" + std::to_string(shape) + "\" r:id=\"" + rid + "\"/>";
}

std::string block(int shape, const std::string& rid)
{
    // The same oleObject appears in both the Choice and the Fallback branch, so the object occurs
    // twice in the worksheet.
    return "<mc:AlternateContent><mc:Choice Requires=\"x14\">" + oleObject(shape, rid) + "</mc:Choice><mc:Fallback>" +
           oleObject(shape, rid) + "</mc:Fallback></mc:AlternateContent>";
}

// The worksheet's parts: its rels (a VML part and two payloads), the VML part with the shapes.
svtrtest::Parts parts(const std::string& sheetPart, const std::string& shapes,
                      const std::string& extraRels = "")
{
    // The VML part has two image relationships, rId1 and rId2, both pointing at real PNG parts.
    // The sheet rels name two payloads, rIdO1 and rIdO2, but their .bin parts are not in the list.
    return {{kSheet, sheetPart},
            {kSheetRels, svtrtest::relsPart(rel("rIdV", "vmlDrawing", "../drawings/vmlDrawing1.vml") +
                                            rel("rIdO1", "oleObject", "../embeddings/oleObject1.bin") +
                                            rel("rIdO2", "oleObject", "../embeddings/oleObject2.bin") + extraRels)},
            {kVml, vml(shapes)},
            {kVmlRels, svtrtest::relsPart(rel("rId1", "image", "../media/p.png") + rel("rId2", "image", "../media/q.png"))},
            {"xl/media/p.png", pngBytes()},
            {"xl/media/q.png", pngBytes()}};
}

OOEmbeddedInfo flattened(int shape, const std::string& rid, const std::string& relId, int elementIndex)
{
    // Describes an object already judged flattenable: it lives on the sheet, its preview is in the
    // VML part, and relId is its image relationship within that part. The anchor text and
    // shapeRect give the picture a fixed place.
    OOEmbeddedInfo o;
    o.containerPartPath = wide(kSheet);
    o.partPath = wide(kVml);
    o.objectRelId = wide(rid);
    o.relId = wide(relId);
    o.shapeId = L"_x0000_s" + std::to_wstring(shape);
    o.elementIndex = elementIndex;
    o.anchorText = L"0, 0, 1, 0, 2, 0, 3, 0";
    o.shapeRect = SVRectangle<double>(0, 0.25, 1, 0.75);
    return o;
}

std::vector<adapter::DOMElement*> elements(adapter::DOMDocument* doc, const std::string& ns, const std::string& name)
{
    // Looks elements up by namespace and local name, so a match does not depend on which prefix
    // the part uses.
    return DOMImpl::ElementsOf(doc->getElementsByTagNameNS(wide(ns).c_str(), wide(name).c_str()));
}

// The local names of the root's child elements, comma-separated.
std::string children(adapter::DOMDocument* doc)
{
    std::string names;
    // Only element children are listed, so whitespace text nodes are skipped. Local names are
    // used, so "x:drawing" is listed as "drawing".
    for (xercesc::DOMNode* child = doc->getDocumentElement()->xercesNode()->getFirstChild(); child != nullptr;
         child = child->getNextSibling())
        if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE)
            names += (names.empty() ? "" : ",") + narrow(adapter::toWide(child->getLocalName()));
    return names;
}

std::string relAttribute(adapter::DOMElement* element, const std::string& name)
{
    // Reads the attribute in the relationships namespace, whatever prefix the part gives it.
    return narrow(DOMImpl::GetAttributeStringValue(element->getAttributes(), wide(name), OOXMLUtils::svzNS_R));
}

bool exists(ZipCompression& zip, const std::string& name)
{
    // The archive is opened and closed around each check, so no open handle remains between the
    // sheet's edits and the next read.
    zip.Open();
    const bool found = zip.ExistsInArchive(wide(name));
    zip.Close();
    return found;
}

class XLSXSheetEditTest : public ::testing::Test {
protected:
    // Each call writes a new, numbered package file, so cases in one loop never reuse a file.
    // Resetting m_zip destroys the previous case's archive.
    ChilkatZip& open(const svtrtest::Parts& p)
    {
        m_zip.reset(new ChilkatZip(wide(makePackage(m_dir.path(), p, "pkg" + std::to_string(++m_packages) + ".zip"))));
        return *m_zip;
    }
    XLSXSheet& sheetOn(const std::string& part)
    {
        // Uses whatever zip open() last made, so open must be called first.
        m_sheet.reset(new XLSXSheet(wide(part), m_zip.get(), &m_settings, &m_progress));
        return *m_sheet;
    }
    // Declared before the zip and the sheet, so those are destroyed before the temporary directory
    // is removed.
    svtrtest::ScopedTempDir m_dir;
    std::unique_ptr<ChilkatZip> m_zip;
    std::unique_ptr<XLSXSheet> m_sheet;
    xlsxtest::Settings m_settings;
    xlsxtest::Progress m_progress;
    int m_packages = 0;
};

TEST_F(XLSXSheetEditTest, NewDrawingPartTakesTheLowestNumberFreeForItAndItsRelationships)
{
    struct Case {
        std::vector<std::string> existing;
        const char* expected;
    };
    // The expected number is the lowest one whose drawing part and relationship part are both
    // absent. With nothing present that is 1; with 1 and 2 taken it is 3; with only 2 taken, 1 is
    // free again.
    const Case cases[] = {
        {{}, "xl/drawings/drawing1.xml"},
        {{"xl/drawings/drawing1.xml", "xl/drawings/drawing2.xml"}, "xl/drawings/drawing3.xml"},
        {{"xl/drawings/drawing2.xml"}, "xl/drawings/drawing1.xml"},
        // A relationship part left without its drawing still takes the number.
        {{"xl/drawings/_rels/drawing1.xml.rels"}, "xl/drawings/drawing2.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The existing parts are placeholders; only their names matter to the numbering.
        svtrtest::Parts p = {{kSheet, sheet("<sheetData/>")}};
        for (const std::string& name : c.existing)
            p.push_back({name, "<x/>"});
        ChilkatZip& zip = open(p);
        // Besides returning the path, the call must create both the part and its rels part, and
        // the new part must hold one wsDr root.
        EXPECT_EQ(wide(c.expected), sheetOn(kSheet).CreateDrawingFile());
        EXPECT_TRUE(exists(zip, c.expected));
        EXPECT_TRUE(exists(zip, narrow(OOXMLUtils::GetRelsForArchivePath(wide(c.expected)))));
        EXPECT_EQ(1, svtrtest::countOf(svtrtest::partText(zip, c.expected), "wsDr"));
    }
}

TEST_F(XLSXSheetEditTest, FirstFlattenedObjectMakesTheDrawingAndItsReference)
{
    // A single object inside x:oleObjects; the last case below uses none of it.
    const std::string objects = "<oleObjects>" + oleObject(1025, "rIdO1") + "</oleObjects>";
    struct Case {
        const char* what;
        std::string sheetPart;
        const char* order; // the root's children afterwards
        const char* qualified; // the new element's name
        const char* rPrefix;
    };
    // The x:drawing must land before legacyDrawing, before the objects, and before an
    // AlternateContent that holds controls. It goes at the end only when none of these follow. It
    // keeps the worksheet's own prefixes, and it declares r itself when the root does not.
    const Case cases[] = {
        {"before the legacy drawing", sheet("<sheetData/><legacyDrawing r:id=\"rIdV\"/>" + objects),
         "sheetData,drawing,legacyDrawing,oleObjects", "drawing", "r"},
        {"before the objects, not after them", sheet("<sheetData/>" + objects + "<tableParts count=\"0\"/>"),
         "sheetData,drawing,oleObjects,tableParts", "drawing", "r"},
        {"before an alternate-content block holding controls",
         sheet("<sheetData/><mc:AlternateContent><mc:Choice Requires=\"x14\"><controls/></mc:Choice>"
               "</mc:AlternateContent>" + objects),
         "sheetData,drawing,AlternateContent,oleObjects", "drawing", "r"},
        {"last when nothing must follow", sheet("<sheetData/><pageMargins/>" + objects.substr(0, 0)),
         "sheetData,pageMargins,drawing", "drawing", "r"},
        {"under the worksheet's own prefixes",
         sheet("<x:sheetData/><x:legacyDrawing rel:id=\"rIdV\"/><x:oleObjects><x:oleObject shapeId=\"1025\" "
               "rel:id=\"rIdO1\"/></x:oleObjects>",
               "x:worksheet xmlns:x=\"" + kMainNs + "\" xmlns:rel=\"" + kRNs + "\""),
         "sheetData,drawing,legacyDrawing,oleObjects", "x:drawing", "rel"},
        {"declaring r where the root does not",
         sheet("<sheetData/><oleObjects xmlns:r=\"" + kRNs + "\">" + oleObject(1025, "rIdO1") + "</oleObjects>",
               "worksheet xmlns=\"" + kMainNs + "\""),
         "sheetData,drawing,oleObjects", "drawing", "r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets the standard rels and a VML part with shape 1025 showing rId1.
        ChilkatZip& zip = open(parts(c.sheetPart, vmlShape(1025, "rId1")));
        OOEmbeddedInfo o = flattened(1025, "rIdO1", "rId1", 0);
        std::vector<svstring> created;
        // An empty crop rectangle: the picture is placed uncropped.
        sheetOn(kSheet).WriteFlattened(&zip, o, SVRectangle<double>(), created);

        // Only a newly made drawing part is reported in created. When the part already exists, the
        // next test expects created to stay empty.
        EXPECT_EQ(std::vector<svstring>({L"xl/drawings/drawing1.xml"}), created);
        EXPECT_EQ(L"xl/drawings/drawing1.xml", o.drawingPartPath);
        // A new drawing has no shapes, so its first shape id is 1, and the picture's cNvPr checked
        // below gets that id.
        EXPECT_EQ(1, o.idBase);
        // The object's own relationship id is kept and reused for the new x:drawing reference.
        EXPECT_EQ(L"rIdO1", o.objectRelId);
        ParsedPart worksheet(zip, kSheet);
        EXPECT_EQ(c.order, children(worksheet.doc()));
        const std::vector<adapter::DOMElement*> drawings = elements(worksheet.doc(), kMainNs, "drawing");
        ASSERT_EQ(1u, drawings.size());
        EXPECT_EQ(c.qualified, narrow(adapter::toWide(drawings[0]->xercesElement()->getTagName())));
        EXPECT_EQ("rIdO1", relAttribute(drawings[0], "id"));
        // The prefix of the r:id attribute on the new element must match the one the worksheet
        // uses: r, or rel in the prefixed case.
        EXPECT_EQ(c.rPrefix, narrow(adapter::toWide(
                                 drawings[0]->xercesElement()->getAttributeNodeNS(adapter::XMLChString(wide(kRNs)).c_str(),
                                                                                 adapter::XMLChString(L"id").c_str())
                                     ->getPrefix())));
        // The object's relationship became the drawing relationship, its target from the paths.
        const std::string rels = svtrtest::partText(zip, kSheetRels);
        // There is exactly one rIdO1 in the rels, now typed as a drawing relationship and
        // retargeted from the object's payload to "../drawings/drawing1.xml". It is not added next
        // to the old entry.
        EXPECT_EQ(1, svtrtest::countOf(rels, "Id=\"rIdO1\""));
        EXPECT_EQ(1, svtrtest::countOf(rels, "/relationships/drawing\""));
        EXPECT_EQ(1, svtrtest::countOf(rels, "Target=\"../drawings/drawing1.xml\""));
        ParsedPart drawing(zip, "xl/drawings/drawing1.xml");
        const std::vector<adapter::DOMElement*> pictures =
            elements(drawing.doc(), narrow(OOXMLUtils::svzNS_XDR), "cNvPr");
        ASSERT_EQ(1u, pictures.size());
        EXPECT_EQ("1", narrow(pictures[0]->getAttribute(L"id")));
    }
}

TEST_F(XLSXSheetEditTest, ExistingDrawingPartTakesThePictureAndTheObjectsRelationshipGoes)
{
    // An existing drawing with one shape whose cNvPr id is 4.
    const std::string drawingPart = "<xdr:wsDr xmlns:xdr=\"" + narrow(OOXMLUtils::svzNS_XDR) +
                                    "\"><xdr:twoCellAnchor><xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"4\" name=\"a\"/>"
                                    "</xdr:nvSpPr></xdr:sp></xdr:twoCellAnchor></xdr:wsDr>";
    struct Case {
        const char* what;
        bool withRels;
        const char* relId;
    };
    // If the drawing has no rels part, a new empty one can take the object's id, rIdO1. If it
    // already holds rId1 and rId7, the picture gets rId8, one past the highest number there.
    const Case cases[] = {
        {"a new, empty relationship part keeps the object's id", false, "rIdO1"},
        {"an existing one gives a fresh id", true, "rId8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The worksheet already references the drawing through rIdD, so the picture is added to
        // that part and no new x:drawing is inserted.
        svtrtest::Parts p = parts(sheet("<sheetData/><drawing r:id=\"rIdD\"/><legacyDrawing r:id=\"rIdV\"/>"
                                        "<oleObjects>" + oleObject(1025, "rIdO1") + "</oleObjects>"),
                                  vmlShape(1025, "rId1"), rel("rIdD", "drawing", "/xl/drawings/drawing1.xml"));
        p.push_back({"xl/drawings/drawing1.xml", drawingPart});
        if (c.withRels)
            p.push_back({"xl/drawings/_rels/drawing1.xml.rels",
                         svtrtest::relsPart(rel("rId1", "image", "../media/p.png") + rel("rId7", "image", "../media/q.png"))});
        ChilkatZip& zip = open(p);
        OOEmbeddedInfo o = flattened(1025, "rIdO1", "rId1", 0);
        std::vector<svstring> created;
        sheetOn(kSheet).WriteFlattened(&zip, o, SVRectangle<double>(), created);

        // No new drawing part is made, so nothing is reported in created.
        EXPECT_TRUE(created.empty());
        EXPECT_EQ(L"xl/drawings/drawing1.xml", o.drawingPartPath);
        // One past the largest cNvPr id already in the drawing, which is 4.
        EXPECT_EQ(5, o.idBase);
        EXPECT_EQ(wide(c.relId), o.objectRelId);
        EXPECT_TRUE(exists(zip, "xl/drawings/_rels/drawing1.xml.rels"));
        const std::string rels = svtrtest::partText(zip, kSheetRels);
        // The object's relationship is removed from the sheet rels here, because the existing rIdD
        // carries the drawing. The streamed text appears only if this check fails.
        EXPECT_EQ(0, svtrtest::countOf(rels, "Id=\"rIdO1\"")) << "the object's relationship stays";
        EXPECT_EQ(1, svtrtest::countOf(rels, "Id=\"rIdD\""));
        ParsedPart worksheet(zip, kSheet);
        EXPECT_EQ("sheetData,drawing,legacyDrawing,oleObjects", children(worksheet.doc()));
        // The existing shape plus the new picture.
        EXPECT_EQ(2, svtrtest::countOf(svtrtest::partText(zip, "xl/drawings/drawing1.xml"), "cNvPr id="));
    }
}

TEST_F(XLSXSheetEditTest, TwoLegacyDrawingsAreRefusedWithTheWorksheetUnchanged)
{
    // Two legacyDrawing elements are a structure the sheet refuses to edit.
    const std::string before = sheet("<sheetData/><legacyDrawing r:id=\"rIdV\"/><legacyDrawing r:id=\"rIdV\"/>"
                                     "<oleObjects>" + oleObject(1025, "rIdO1") + "</oleObjects>");
    ChilkatZip& zip = open(parts(before, vmlShape(1025, "rId1")));
    OOEmbeddedInfo o = flattened(1025, "rIdO1", "rId1", 0);
    std::vector<svstring> created;
    EXPECT_THROW(sheetOn(kSheet).WriteFlattened(&zip, o, SVRectangle<double>(), created), UnexpectedStructureException);
    // The failure must leave the worksheet byte-for-byte as it was. No drawing part may be written
    // and nothing is reported in created.
    EXPECT_EQ(before, svtrtest::partText(zip, kSheet));
    EXPECT_FALSE(exists(zip, "xl/drawings/drawing1.xml"));
    EXPECT_TRUE(created.empty());
}

TEST_F(XLSXSheetEditTest, DeletingAnObjectTakesWhatOnlyItNeeded)
{
    struct Case {
        const char* what;
        std::string body;
        std::string shapes;
        OOEmbeddedInfo object;
        // The Case fields say what each deletion must leave behind, in the worksheet, its rels,
        // the VML part and the VML rels.
        const char* children;      // the root's children afterwards
        int oleObjectsLeft;        // x:oleObject elements afterwards
        const char* shapesLeft;    // v:shape ids afterwards
        bool previewRelLeft;       // the VML part's rId1
        bool legacyRelLeft;        // the worksheet's rIdV
        const char* removedVml;
    };
    const std::string legacy = "<sheetData/><legacyDrawing r:id=\"rIdV\"/>";
    // The cases, in order. The first removes the whole alternate-content block; only shape 1026
    // remains, and rId1 goes because only the deleted shape used it. The second: an x:oleObjects
    // holding only whitespace counts as empty, so it goes along with the legacy drawing, its rIdV,
    // and the VML part, whose path is reported. The third: a Note shape keeps the VML part and the
    // legacy drawing. The fourth: rId1 is still shown by 1026, so it stays. The fifth: without a
    // legacyDrawing element, rIdV is left in the rels.
    const Case cases[] = {
        {"the whole alternate-content block, an object staying",
         legacy + "<oleObjects>" + block(1025, "rIdO1") + oleObject(1026, "rIdO2") + "</oleObjects>",
         vmlShape(1025, "rId1") + vmlShape(1026, "rId2"), flattened(1025, "rIdO1", "rId1", 1),
         "sheetData,legacyDrawing,oleObjects", 1, "_x0000_s1026", false, true, ""},
        {"the last object, white space left: everything goes",
         legacy + "<oleObjects>\n  " + oleObject(1025, "rIdO1") + "\n</oleObjects>", vmlShape(1025, "rId1"),
         flattened(1025, "rIdO1", "rId1", 0), "sheetData", 0, "", false, false, "xl/drawings/vmlDrawing1.vml"},
        {"a cell comment keeps the legacy drawing",
         legacy + "<oleObjects>" + oleObject(1025, "rIdO1") + "</oleObjects>",
         vmlShape(1025, "rId1") + "<v:shape id=\"_x0000_s1030\"><x:ClientData ObjectType=\"Note\"/></v:shape>",
         flattened(1025, "rIdO1", "rId1", 0), "sheetData,legacyDrawing", 0, "_x0000_s1030", false, true, ""},
        {"another shape showing the preview keeps its relationship",
         legacy + "<oleObjects>" + oleObject(1025, "rIdO1") + oleObject(1026, "rIdO2") + "</oleObjects>",
         vmlShape(1025, "rId1") + vmlShape(1026, "rId1"), flattened(1025, "rIdO1", "rId1", 0),
         "sheetData,legacyDrawing,oleObjects", 1, "_x0000_s1026", true, true, ""},
        {"no legacy drawing: the emptied objects just go",
         "<sheetData/><oleObjects>" + oleObject(1025, "rIdO1") + "</oleObjects>", vmlShape(1025, "rId1"),
         flattened(1025, "rIdO1", "rId1", 0), "sheetData", 0, "", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChilkatZip& zip = open(parts(sheet(c.body), c.shapes));
        OOEmbeddedInfo o = c.object;
        // Takes a copy because the call writes removedVmlPartPath back into the info.
        sheetOn(kSheet).DeleteOleObject(&zip, o);

        ParsedPart worksheet(zip, kSheet);
        EXPECT_EQ(c.children, children(worksheet.doc()));
        EXPECT_EQ(static_cast<std::size_t>(c.oleObjectsLeft), elements(worksheet.doc(), kMainNs, "oleObject").size());
        // No case may leave an mc:AlternateContent behind.
        EXPECT_EQ(0u, elements(worksheet.doc(), kMcNs, "AlternateContent").size());
        ParsedPart drawing(zip, kVml);
        std::string shapes;
        for (adapter::DOMElement* shape : elements(drawing.doc(), "urn:schemas-microsoft-com:vml", "shape"))
            shapes += (shapes.empty() ? "" : ",") + narrow(shape->getAttribute(L"id"));
        EXPECT_EQ(c.shapesLeft, shapes);
        EXPECT_EQ(c.previewRelLeft ? 1 : 0, svtrtest::countOf(svtrtest::partText(zip, kVmlRels), "Id=\"rId1\""));
        EXPECT_EQ(c.legacyRelLeft ? 1 : 0, svtrtest::countOf(svtrtest::partText(zip, kSheetRels), "Id=\"rIdV\""));
        // Empty in every case except the one where the VML part itself was deleted.
        EXPECT_EQ(c.removedVml, narrow(o.removedVmlPartPath));
    }
}

TEST_F(XLSXSheetEditTest, ObjectsOutsideTheirListOrPositionAreRefused)
{
    struct Case {
        const char* what;
        std::string body;
        int elementIndex;
    };
    // The first object sits in an mc:Fallback with no enclosing x:oleObjects. The second case's
    // index 1 points past the only object in the list. Both must throw rather than delete
    // anything.
    const Case cases[] = {
        {"an object outside x:oleObjects", "<sheetData/><mc:AlternateContent><mc:Fallback>" +
                                               oleObject(1025, "rIdO1") + "</mc:Fallback></mc:AlternateContent>",
         0},
        {"a position the worksheet lacks", "<sheetData/><oleObjects>" + oleObject(1025, "rIdO1") + "</oleObjects>", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChilkatZip& zip = open(parts(sheet(c.body), vmlShape(1025, "rId1")));
        OOEmbeddedInfo o = flattened(1025, "rIdO1", "rId1", c.elementIndex);
        EXPECT_THROW(sheetOn(kSheet).DeleteOleObject(&zip, o), UnexpectedStructureException);
    }
}

TEST_F(XLSXSheetEditTest, KeptObjectsCropGoesIntoItsOwnShape)
{
    // The sheet is bound to the VML part itself here, not to the worksheet.
    ChilkatZip& zip = open(parts(sheet("<sheetData/>"), vmlShape(1025, "rId1") + vmlShape(1026, "rId2")));
    // The second shape, whatever the object's position among the worksheet's objects.
    OOEmbeddedInfo o = flattened(1026, "rIdO2", "rId2", 0);
    // Crop fractions of 0.25 on the left and 0.5 on the bottom. VML crop values are in units of
    // 1/65536, so 0.25 gives 16384f and 0.5 gives 32768f.
    sheetOn(kVml).WriteEmbedded(&zip, o, SVRectangle<double>(0.25, 0, 0, 0.5));
    ParsedPart drawing(zip, kVml);
    const std::vector<adapter::DOMElement*> data = elements(drawing.doc(), "urn:schemas-microsoft-com:vml", "imagedata");
    // Shape 1026 is edited although elementIndex is 0, so the shape is found by its id and not by
    // its position. The first shape keeps its 100f and 200f.
    ASSERT_EQ(2u, data.size());
    EXPECT_EQ("100f", narrow(data[0]->getAttribute(L"cropleft")));
    EXPECT_EQ("200f", narrow(data[0]->getAttribute(L"croptop")));
    EXPECT_EQ("16384f", narrow(data[1]->getAttribute(L"cropleft")));
    // Zero sides leave no attribute at all, so the old croptop from vmlShape is removed and not
    // written as 0.
    EXPECT_FALSE(data[1]->hasAttribute(L"croptop"));
    EXPECT_FALSE(data[1]->hasAttribute(L"cropright"));
    EXPECT_EQ("32768f", narrow(data[1]->getAttribute(L"cropbottom")));
}

} // namespace
