// The picture built in a flattened object's place: its numbers, where it goes among the
// drawing's anchors, its namespaces, the refusals, and the empty drawing part.
#include "XlsxTestSupport.h"

#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMNamedNodeMapAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/xml/XMLStrings.h"
#include "package/zip/ChilkatZip.h"
#include "records/OOEmbeddedInfo.h"
#include "xlsx/OODrawingXML.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace svtrengine;
using namespace xlsxtest;

namespace {

// Every package in this file holds this drawing entry. OODrawingXML writes its picture back into
// it, and ParsedPart reads the result from it.
const std::string kDrawing = "xl/drawings/drawing1.xml";
const std::string kXdrNs = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
const std::string kANs = "http://schemas.openxmlformats.org/drawingml/2006/main";
// The eight anchor fields are: from col, from offset, from row, from offset, then the same four
// for to. The offsets are pixels at 9600 EMU each, so 15 becomes 144000. Value keeps the leading
// newline and spaces; FromCol trims them.
const std::string kExample = "\n    2, 15, 0, 10, 4, 31, 6, 14";

// Builds a hidden shape anchor whose compatExt spid ends in id. An empty prefix puts every element
// in the part's default namespace.
std::string hiddenShape(int id, const std::string& prefix = "xdr:")
{
    const std::string x = prefix;
    return "<" + x + "twoCellAnchor editAs=\"oneCell\"><" + x + "from/><" + x + "to/><" + x + "sp><" + x + "nvSpPr><" +
           x + "cNvPr id=\"" + std::to_string(id) + "\" name=\"Object " + std::to_string(id) +
           "\" hidden=\"1\"><a:extLst xmlns:a=\"" + kANs +
           "\"><a:ext uri=\"{63B3BB69-23CF-44E3-9099-C40C66FF867C}\"><a14:compatExt "
           "xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" spid=\"_x0000_s" +
           std::to_string(id) + "\"/></a:ext></a:extLst></" + x + "cNvPr></" + x + "nvSpPr></" + x + "sp><" + x +
           "clientData/></" + x + "twoCellAnchor>";
}

// Wraps the hidden shape in mc:AlternateContent, which sequence() reports as block:<spid>.
std::string block(int id)
{
    return "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
           "<mc:Choice Requires=\"a14\">" + hiddenShape(id) + "</mc:Choice><mc:Fallback/></mc:AlternateContent>";
}

// A plain picture anchor named by the caller, so sequence() can tell it apart from the built
// "Picture 0".
std::string picture(const std::string& name)
{
    return "<xdr:twoCellAnchor><xdr:from/><xdr:to/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"" + name +
           "\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill/><xdr:spPr/></xdr:pic><xdr:clientData/>"
           "</xdr:twoCellAnchor>";
}

// Wraps the content in an xdr:wsDr root that declares both xdr and a.
std::string drawing(const std::string& content)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xdr:wsDr xmlns:xdr=\"" + kXdrNs + "\" xmlns:a=\"" + kANs +
           "\">" + content + "</xdr:wsDr>";
}

// The shape rectangle is given in inches as corners (0.5, 0.25) to (3.5, 1.75). The first test
// traces these numbers, together with kExample, into the built picture.
OOEmbeddedInfo object(int shape, const std::string& anchor = kExample)
{
    OOEmbeddedInfo o;
    o.drawingPartPath = wide(kDrawing);
    o.objectRelId = L"rId7";
    o.shapeId = L"_x0000_s" + std::to_wstring(shape);
    o.anchorText = wide(anchor);
    o.shapeRect = SVRectangle<double>(0.5, 0.25, 3.5, 1.75);
    // An idBase of 1 comes out as cNvPr id "1" on the built picture.
    o.idBase = 1;
    // How the 2010 spreadsheet application draws an object: a window-coloured fill and a
    // window-text line of one pixel.
    o.fillColor = L"FFFFFF";
    o.lineColor = L"000000";
    o.lineWidth = 9525;
    return o;
}

std::vector<adapter::DOMElement*> elements(adapter::DOMDocument* doc, const std::string& ns, const std::string& name)
{
    return DOMImpl::ElementsOf(doc->getElementsByTagNameNS(wide(ns).c_str(), wide(name).c_str()));
}

std::string textOf(adapter::DOMNode* node) { return narrow(adapter::toWide(node->getTextContent())); }

std::string attr(adapter::DOMElement* element, const std::string& name)
{
    return narrow(element->getAttribute(wide(name).c_str()));
}

// The children of the drawing's root, named: "block:<spid>", "anchor:<cNvPr name>".
std::vector<std::string> sequence(adapter::DOMDocument* doc)
{
    std::vector<std::string> names;
    adapter::DOMNodeList* children = doc->getDocumentElement()->getChildNodes();
    for (unsigned long i = 0; i < children->getLength(); ++i) {
        adapter::DOMNode* child = children->item(i);
        // Skips text and other non-element nodes; in DOM, node type 1 is an element.
        if (child->getNodeType() != 1)
            continue;
        adapter::DOMElement* element = dynamic_cast<adapter::DOMElement*>(child);
        const std::string local = narrow(child->getLocalName());
        // Each block must hold a compatExt, because [0] is taken without a size check.
        if (local == "AlternateContent") {
            names.push_back("block:" + narrow(DOMImpl::ElementsOf(element->getElementsByTagNameNS(
                                                  OOXMLUtils::svzNS_A14, L"compatExt"))[0]->getAttribute(L"spid")));
        } else {
            std::vector<adapter::DOMElement*> cNvPr =
                DOMImpl::ElementsOf(element->getElementsByTagNameNS(wide(kXdrNs).c_str(), L"cNvPr"));
            // "?" marks an anchor that has no cNvPr at all.
            names.push_back("anchor:" + (cNvPr.empty() ? std::string("?") : attr(cNvPr[0], "name")));
        }
    }
    return names;
}

class OODrawingXMLTest : public ::testing::Test {
protected:
    // Each call builds a package under m_dir that holds only the drawing part.
    std::string package(const std::string& drawingPart)
    {
        return makePackage(m_dir.path(), {{kDrawing, drawingPart}});
    }
    svtrtest::ScopedTempDir m_dir;
};

TEST_F(OODrawingXMLTest, BuildsThePictureWithTheExampleNumbers)
{
    ChilkatZip zip(wide(package(drawing(""))));
    // The crop is left, top, right, bottom as fractions. Each is multiplied by 100000, so 0.1
    // gives l 10000, 0.2 gives t 20000 and 0.05 gives b 5000. The zero right edge is left out as
    // an attribute.
    OODrawingXML built(&zip, object(1025), SVRectangle<double>(0.1, 0.2, 0, 0.05));

    ParsedPart part(zip, kDrawing);
    const std::vector<adapter::DOMElement*> anchors = elements(part.doc(), kXdrNs, "twoCellAnchor");
    ASSERT_EQ(1u, anchors.size());
    EXPECT_EQ("oneCell", attr(anchors[0], "editAs"));
    struct Field {
        const char* parent;
        const char* name;
        const char* value;
    };
    // Columns and rows come through from kExample unchanged (2, 0, 4, 6). The pixel offsets are
    // multiplied by 9600: 15 gives 144000, 10 gives 96000, 31 gives 297600 and 14 gives 134400.
    const Field fields[] = {{"from", "col", "2"}, {"from", "colOff", "144000"}, {"from", "row", "0"},
                            {"from", "rowOff", "96000"}, {"to", "col", "4"}, {"to", "colOff", "297600"},
                            {"to", "row", "6"}, {"to", "rowOff", "134400"}};
    for (const Field& f : fields) {
        adapter::DOMElement* parent = elements(part.doc(), kXdrNs, f.parent)[0];
        std::vector<adapter::DOMElement*> found =
            DOMImpl::ElementsOf(parent->getElementsByTagNameNS(wide(kXdrNs).c_str(), wide(f.name).c_str()));
        ASSERT_EQ(1u, found.size()) << f.parent << "/" << f.name;
        EXPECT_EQ(f.value, textOf(found[0])) << f.parent << "/" << f.name;
    }
    adapter::DOMElement* cNvPr = elements(part.doc(), kXdrNs, "cNvPr")[0];
    EXPECT_EQ("1", attr(cNvPr, "id"));
    EXPECT_EQ("Picture 0", attr(cNvPr, "name"));
    EXPECT_EQ("1", attr(elements(part.doc(), kANs, "picLocks")[0], "noChangeAspect"));
    adapter::DOMElement* blip = elements(part.doc(), kANs, "blip")[0];
    EXPECT_EQ("rId7", narrow(DOMImpl::GetAttributeStringValue(blip->getAttributes(), L"embed", OOXMLUtils::svzNS_R)));
    adapter::DOMElement* srcRect = elements(part.doc(), kANs, "srcRect")[0];
    EXPECT_EQ("10000", attr(srcRect, "l"));
    EXPECT_EQ("20000", attr(srcRect, "t"));
    EXPECT_FALSE(srcRect->hasAttribute(L"r"));
    EXPECT_EQ("5000", attr(srcRect, "b"));
    adapter::DOMElement* off = elements(part.doc(), kANs, "off")[0];
    // The rectangle in inches is multiplied by 914400. x 0.5 gives 457200 and y 0.25 gives 228600.
    // The width 3.5 − 0.5 = 3 gives 2743200, and the height 1.75 − 0.25 = 1.5 gives 1371600.
    EXPECT_EQ("457200", attr(off, "x"));
    EXPECT_EQ("228600", attr(off, "y"));
    adapter::DOMElement* ext = elements(part.doc(), kANs, "ext")[0];
    EXPECT_EQ("2743200", attr(ext, "cx"));
    EXPECT_EQ("1371600", attr(ext, "cy"));
    EXPECT_EQ("rect", attr(elements(part.doc(), kANs, "prstGeom")[0], "prst"));
    std::vector<adapter::DOMElement*> colours = elements(part.doc(), kANs, "srgbClr");
    // The fill's srgbClr comes before the line's in document order.
    ASSERT_EQ(2u, colours.size());
    EXPECT_EQ("FFFFFF", attr(colours[0], "val"));
    EXPECT_EQ("000000", attr(colours[1], "val"));
    EXPECT_EQ("9525", attr(elements(part.doc(), kANs, "ln")[0], "w"));
    EXPECT_EQ("800000", attr(elements(part.doc(), kANs, "miter")[0], "lim"));
    EXPECT_EQ(1u, elements(part.doc(), kANs, "fillRect").size());
    EXPECT_EQ(1u, elements(part.doc(), kXdrNs, "clientData").size());
}

TEST_F(OODrawingXMLTest, FillAndOutlineAreThoseTheObjectsShapeDrew)
{
    struct Case {
        const char* name;
        const wchar_t* fill;
        const wchar_t* line;
        long long width;
        const char* expected; // the children of xdr:spPr after the geometry, then those of a:ln
    };
    // An empty colour means none. No fill gives a:noFill. No line gives an a:ln with no w
    // attribute that holds only a:noFill. A line colour brings the width, a solid fill, a miter
    // and head and tail ends.
    const Case cases[] = {
        {"picture frame", L"", L"", 0, "noFill ln:noFill"},
        {"fill only", L"FF8000", L"", 0, "solidFill=FF8000 ln:noFill"},
        {"line only", L"", L"0000FF", 38100, "noFill ln(38100):solidFill=0000FF,miter,headEnd,tailEnd"},
        {"both", L"FFFFFF", L"000000", 9525, "solidFill=FFFFFF ln(9525):solidFill=000000,miter,headEnd,tailEnd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        svtrtest::ScopedTempDir dir;
        ChilkatZip zip(wide(makePackage(dir.path(), {{kDrawing, drawing("")}})));
        OOEmbeddedInfo o = object(1025);
        o.fillColor = c.fill;
        o.lineColor = c.line;
        o.lineWidth = c.width;
        // An empty crop, so the cases differ only in fill and line.
        OODrawingXML built(&zip, o, SVRectangle<double>());
        ParsedPart part(zip, kDrawing);
        // Read by name from the one xdr:spPr, so that a stray fill elsewhere shows too.
        std::string seen;
        // Names an element by its local name, and adds "=colour" to a solidFill that holds exactly
        // one srgbClr.
        auto describe = [](adapter::DOMElement* element) {
            std::string text = narrow(element->getLocalName());
            std::vector<adapter::DOMElement*> colour =
                DOMImpl::ElementsOf(element->getElementsByTagNameNS(wide(kANs).c_str(), L"srgbClr"));
            if (text == "solidFill" && colour.size() == 1)
                text += "=" + attr(colour[0], "val");
            return text;
        };
        auto childElements = [](adapter::DOMElement* parent) {
            std::vector<adapter::DOMElement*> found;
            adapter::DOMNodeList* children = parent->getChildNodes();
            for (unsigned long i = 0; i < children->getLength(); ++i)
                if (adapter::DOMElement* element = dynamic_cast<adapter::DOMElement*>(children->item(i)))
                    found.push_back(element);
            return found;
        };
        adapter::DOMElement* spPr = elements(part.doc(), kXdrNs, "spPr").at(0);
        // Children before prstGeom, such as the transform, are left out of the comparison.
        // Everything after the geometry is compared.
        bool afterGeometry = false;
        for (adapter::DOMElement* element : childElements(spPr)) {
            const std::string local = narrow(element->getLocalName());
            if (local == "prstGeom") {
                afterGeometry = true;
                continue;
            }
            if (!afterGeometry)
                continue;
            if (!seen.empty())
                seen += " ";
            if (local != "ln") {
                seen += describe(element);
                continue;
            }
            // "ln(w):" marks an outline that carries a width; "ln:" marks one that does not.
            seen += element->hasAttribute(L"w") ? "ln(" + attr(element, "w") + "):" : std::string("ln:");
            std::string inner;
            for (adapter::DOMElement* e : childElements(element))
                inner += (inner.empty() ? "" : ",") + describe(e);
            seen += inner;
        }
        EXPECT_EQ(c.expected, seen);
    }
}

TEST_F(OODrawingXMLTest, TheObjectsOwnAnchorIsPreferredAndKeepsItsEmuOffsets)
{
    struct Case {
        const char* objectAnchor;
        const char* expected; // from col, colOff, row, rowOff, to col, colOff, row, rowOff
    };
    const Case cases[] = {
        // The VML anchor's offsets are pixels: 15 px are 144000 EMU.
        {"", "2 144000 0 96000 4 297600 6 134400"},
        // The object's own anchor is used as written, its offsets EMU already.
        {"1, 0, 1, 0, 4, 384810, 3, 156210", "1 0 1 0 4 384810 3 156210"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectAnchor);
        ChilkatZip zip(wide(package(drawing(""))));
        OOEmbeddedInfo o = object(1025);
        // An empty objectAnchorText makes the builder fall back to anchorText, the pixel-offset
        // VML anchor.
        o.objectAnchorText = wide(c.objectAnchor);
        OODrawingXML built(&zip, o, SVRectangle<double>());
        ParsedPart part(zip, kDrawing);
        std::string cells;
        for (const char* corner : {"from", "to"}) {
            adapter::DOMElement* parent = elements(part.doc(), kXdrNs, corner)[0];
            for (const char* name : {"col", "colOff", "row", "rowOff"})
                cells += (cells.empty() ? "" : " ") +
                         textOf(DOMImpl::ElementsOf(parent->getElementsByTagNameNS(wide(kXdrNs).c_str(),
                                                                                   wide(name).c_str()))[0]);
        }
        EXPECT_EQ(c.expected, cells);
    }
    // An own anchor that is not eight whole numbers is refused like a VML one.
    ChilkatZip zip(wide(package(drawing(""))));
    OOEmbeddedInfo o = object(1025);
    o.objectAnchorText = L"1, 0, 1, 0, 4, x, 3, 0";
    // The x in the sixth field makes construction throw.
    EXPECT_THROW(OODrawingXML(&zip, o, SVRectangle<double>()), UnexpectedStructureException);
}

TEST_F(OODrawingXMLTest, CropEdges)
{
    struct Case {
        SVRectangle<double> crop;
        const char* l;
        const char* t;
        const char* r;
        const char* b;
    };
    // "" = attribute absent. A negative edge insets the picture and must be kept.
    const Case cases[] = {{SVRectangle<double>(0, 0, 0, 0), "", "", "", ""},
                          {SVRectangle<double>(-0.1, 0.2, 0, 0.05), "-10000", "20000", "", "5000"},
                          {SVRectangle<double>(0.000004, 0.25, -0.000004, 0.5), "", "25000", "", "50000"}};
    for (const Case& c : cases) {
        svtrtest::ScopedTempDir dir;
        ChilkatZip zip(wide(makePackage(dir.path(), {{kDrawing, drawing("")}})));
        OODrawingXML built(&zip, object(1025), c.crop);
        ParsedPart part(zip, kDrawing);
        std::vector<adapter::DOMElement*> rects = elements(part.doc(), kANs, "srcRect");
        ASSERT_EQ(1u, rects.size());
        const char* expected[4] = {c.l, c.t, c.r, c.b};
        const char* names[4] = {"l", "t", "r", "b"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(expected[i], attr(rects[0], names[i])) << names[i] << " of crop " << c.crop.x1();
    }
}

// The built anchor is placed directly after the mc:AlternateContent that holds the object's shape.
// When the shape stands bare, it goes just before that anchor. When no shape carries the object's
// spid, it is appended at the end.
TEST_F(OODrawingXMLTest, PlacesThePictureWhereTheObjectStood)
{
    struct Case {
        const char* name;
        std::string part;
        int shape;
        std::vector<std::string> expected;
    };
    // In every case the new anchor's cNvPr name is "Picture 0", so it shows up as "anchor:Picture
    // 0".
    const Case cases[] = {
        {"after its block", drawing(block(1025) + picture("P") + block(1026)), 1025,
         {"block:_x0000_s1025", "anchor:Picture 0", "anchor:P", "block:_x0000_s1026"}},
        {"after its block, the last child", drawing(block(1025) + picture("P") + block(1026)), 1026,
         {"block:_x0000_s1025", "anchor:P", "block:_x0000_s1026", "anchor:Picture 0"}},
        {"before a bare anchor", drawing(picture("P") + hiddenShape(1027) + picture("Q")), 1027,
         {"anchor:P", "anchor:Picture 0", "anchor:Object 1027", "anchor:Q"}},
        {"no such shape: appended", drawing(block(1025) + picture("P")), 1030,
         {"block:_x0000_s1025", "anchor:P", "anchor:Picture 0"}},
    };
    for (const Case& c : cases) {
        svtrtest::ScopedTempDir dir;
        ChilkatZip zip(wide(makePackage(dir.path(), {{kDrawing, c.part}})));
        OODrawingXML built(&zip, object(c.shape), SVRectangle<double>());
        ParsedPart part(zip, kDrawing);
        EXPECT_EQ(c.expected, sequence(part.doc())) << c.name;
    }
}

TEST_F(OODrawingXMLTest, NewElementsTakeThePrefixesBoundWhereTheyStand)
{
    // xdr is the default namespace here and "a" is not declared at all; "r" is bound to
    // another namespace at the root.
    const std::string part = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><wsDr xmlns=\"" + kXdrNs +
                             "\" xmlns:r=\"urn:not-relationships\">" + hiddenShape(1025, "") + "</wsDr>";
    // hiddenShape with an empty prefix puts the shape in the default xdr namespace, and no element
    // of the part uses a or the relationships namespace.
    ChilkatZip zip(wide(package(part)));
    OODrawingXML built(&zip, object(1025), SVRectangle<double>(0.1, 0, 0, 0));
    ParsedPart parsed(zip, kDrawing);
    // The pic and the srcRect are still found in their proper namespaces, even though the part
    // gave neither a prefix of its own.
    EXPECT_EQ(1u, elements(parsed.doc(), kXdrNs, "pic").size());
    // The hidden shape's own anchor plus the new one.
    EXPECT_EQ(2u, elements(parsed.doc(), kXdrNs, "twoCellAnchor").size());
    ASSERT_EQ(1u, elements(parsed.doc(), kANs, "blip").size());
    EXPECT_EQ(1u, elements(parsed.doc(), kANs, "srcRect").size());
    adapter::DOMElement* blip = elements(parsed.doc(), kANs, "blip")[0];
    // r:embed is found in the relationships namespace, even though the root binds r to another
    // URI.
    EXPECT_EQ("rId7", narrow(DOMImpl::GetAttributeStringValue(blip->getAttributes(), L"embed", OOXMLUtils::svzNS_R)));
    const std::string text = svtrtest::partText(zip, kDrawing);
    // The new anchor reuses the unprefixed default namespace, in the form the file already uses.
    EXPECT_NE(std::string::npos, text.find("<twoCellAnchor editAs=\"oneCell\"")) << text;
}

TEST_F(OODrawingXMLTest, RefusesWhatItCannotBuildAndWritesNothing)
{
    struct Case {
        const char* name;
        std::string part;
        std::string anchor;
        SVRectangle<double> rect;
    };
    // This is the same rectangle as object(). Only the two rectangle cases replace it.
    const SVRectangle<double> rect(0.5, 0.25, 3.5, 1.75);
    const std::string noRoot = "<?xml version=\"1.0\"?><other xmlns=\"urn:x\"/>";
    // A 300000-pixel offset times 9600 passes 2147483647. So does a 3000-inch width times 914400,
    // which is 2743200000.
    const Case cases[] = {
        {"no xdr:wsDr", noRoot, kExample, rect},
        {"offset of 300000 pixels", drawing(""), "0, 300000, 0, 0, 1, 0, 1, 0", rect},
        {"seven fields", drawing(""), "0, 0, 0, 0, 1, 0, 1", rect},
        {"nine fields", drawing(""), "0, 0, 0, 0, 1, 0, 1, 0, 0", rect},
        {"a field that is no number", drawing(""), "0, 0, x, 0, 1, 0, 1, 0", rect},
        {"an empty field", drawing(""), "0, 0, , 0, 1, 0, 1, 0", rect},
        {"a negative offset", drawing(""), "0, -5, 0, 0, 1, 0, 1, 0", rect},
        {"no separating spaces", drawing(""), "0,0,0,0,1,0,1,0", rect},
        {"a rectangle beyond 32 bits", drawing(""), kExample, SVRectangle<double>(0, 0, 3000, 1)},
        {"a rectangle of 1e30pt", drawing(""), kExample, SVRectangle<double>(0, 0, 1e30 / 72, 1)},
        {"an outline wider than DrawingML's", drawing(""), kExample, rect},
        {"an id past the last", drawing(""), kExample, rect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        svtrtest::ScopedTempDir dir;
        ChilkatZip zip(wide(makePackage(dir.path(), {{kDrawing, c.part}})));
        OOEmbeddedInfo o = object(1025, c.anchor);
        o.shapeRect = c.rect;
        // The case name picks the record field to push out of range: 20116801 for the line width,
        // and 4294967296 (2^32) for the id base.
        if (std::string(c.name) == "an outline wider than DrawingML's")
            o.lineWidth = 20116801;
        if (std::string(c.name) == "an id past the last")
            o.idBase = 4294967296LL;
        // What the record alone decides is known before the flattening starts.
        const bool recordAlone = std::string(c.name) != "no xdr:wsDr" && std::string(c.name) != "an id past the last";
        // CanBuild rejects every case whose fault lies in the record itself. It accepts the
        // missing root and the id past the last; construction still refuses both of them.
        EXPECT_EQ(!recordAlone, OODrawingXML::CanBuild(o));
        try {
            OODrawingXML built(&zip, o, SVRectangle<double>());
            ADD_FAILURE() << c.name << ": built";
        } catch (const UnexpectedStructureException& e) {
            // Only the missing-root case is checked for naming the drawing part in its message.
            if (std::string(c.name) == "no xdr:wsDr") {
                EXPECT_NE(std::string::npos, narrow(e.description()).find(kDrawing)) << narrow(e.description());
            }
        }
        // A refusal leaves the part's text exactly as it was.
        EXPECT_EQ(c.part, svtrtest::partText(zip, kDrawing)) << c.name;
    }
}

// Value picks one comma-separated field, counting from 0, and leaves it untrimmed. FromCol returns
// field 0 trimmed. Offset converts a pixel field to EMU.
TEST(OODrawingXMLFieldsTest, AnchorFields)
{
    EXPECT_EQ(L"2", OODrawingXML::FromCol(wide(kExample)));
    EXPECT_EQ(L"\n    2", OODrawingXML::Value(0, wide(kExample)));
    EXPECT_EQ(L"0", OODrawingXML::Value(2, wide(kExample)));
    EXPECT_EQ(L"14", OODrawingXML::Value(7, wide(kExample)));
    EXPECT_EQ(L"144000", OODrawingXML::Offset(1, wide(kExample)));
    EXPECT_EQ(L"134400", OODrawingXML::Offset(7, wide(kExample)));
    EXPECT_EQ(L"7", OODrawingXML::FromCol(L"7"));
    // The largest offset that fits, and the first that does not.
    EXPECT_EQ(L"2147481600", OODrawingXML::Offset(1, L"0, 223696, 0"));
    EXPECT_THROW(OODrawingXML::Offset(1, L"0, 223697, 0"), UnexpectedStructureException);
    // Index 8 is past the last of kExample's eight fields, so Value throws.
    EXPECT_THROW(OODrawingXML::Value(8, wide(kExample)), UnexpectedStructureException);
}

TEST_F(OODrawingXMLTest, EmptyPartsParseAndTakeTheFirstPicture)
{
    const std::string drawingFile = m_dir.file("drawing.xml");
    const std::string relsFile = m_dir.file("drawing.xml.rels");
    // This constructor writes an empty drawing part and an empty relationships part to the two
    // given files.
    OODrawingXML empty(wide(drawingFile), wide(relsFile));

    DOMImpl dom;
    adapter::DOMDocument* rels = dom.Load(wide(relsFile));
    adapter::DOMElement* relsRoot = rels->getDocumentElement();
    EXPECT_EQ(L"Relationships", svstring(relsRoot->getLocalName()));
    EXPECT_EQ(L"http://schemas.openxmlformats.org/package/2006/relationships",
              adapter::toWide(relsRoot->getNamespaceURI()));
    // The relationships part has its root element and nothing else.
    EXPECT_FALSE(relsRoot->hasChildNodes());

    const std::vector<unsigned char> bytes = svtrtest::readFile(drawingFile);
    const std::string emptyDrawing(bytes.begin(), bytes.end());
    adapter::DOMDocument* doc = dom.Load(wide(drawingFile));
    EXPECT_EQ(wide(kXdrNs), adapter::toWide(doc->getDocumentElement()->getNamespaceURI()));
    EXPECT_EQ(L"wsDr", svstring(doc->getDocumentElement()->getLocalName()));
    // The empty drawing also declares the a namespace.
    EXPECT_NE(std::string::npos, emptyDrawing.find("xmlns:a=\"" + kANs + "\"")) << emptyDrawing;

    // The picture of a worksheet's first flattened object becomes its only anchor.
    ChilkatZip zip(wide(makePackage(m_dir.path(), {{kDrawing, emptyDrawing}})));
    OODrawingXML built(&zip, object(1025), SVRectangle<double>());
    ParsedPart part(zip, kDrawing);
    // The empty drawing had no anchors, so the built one is the only child of the root.
    EXPECT_EQ(std::vector<std::string>({"anchor:Picture 0"}), sequence(part.doc()));
    EXPECT_EQ(1u, elements(part.doc(), kANs, "blip").size());
}

} // namespace
