// The picture element that replaces a flattened object: its two forms with their child
// order, the z-order, position and crop conversions, the id counter, and prefixes in parts
// that bind their namespaces differently.
#include "DocxTestSupport.h"

#include "docx/OODrawingElement.h"
#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMImpl.h"
#include "package/xml/XMLExceptions.h"
#include "records/OOEmbeddedInfo.h"

#include <gtest/gtest.h>

#include <climits>

using namespace svtrengine;
using namespace docxtest;

namespace {

// A parsed part holding one empty w:drawing in a run.
class Part {
public:
    // Writes a document with one paragraph holding an empty w:drawing to a temporary file, parses
    // it and keeps that drawing for OODrawingElement to fill.
    explicit Part(const std::string& namespaces = kNamespaces) : m_file(true)
    {
        svtrtest::writeFile(narrow(m_file.name()), document("<w:p><w:r><w:drawing/></w:r></w:p>", namespaces));
        m_doc = m_dom.Load(m_file.name());
        m_drawing = elements(m_doc, OOXMLUtils::svzNS_W, L"drawing").at(0);
    }
    adapter::DOMDocument* doc() { return m_doc; }
    adapter::DOMElement* drawing() { return m_drawing; }
    // The part serialized and parsed again (namespace-aware).
    adapter::DOMDocument* reparsed()
    {
        // Writes the edited DOM to a second temporary file and keeps its text for the prefix
        // checks. It then parses that file with the second parser, so the checks see the
        // serialized namespaces rather than the in-memory ones.
        TempFile out(true);
        DOMImpl::WriteDomToFile(m_doc, out.name());
        m_text = narrow(svstring(readText(out)));
        return m_again.Load(out.name());
    }
    const std::string& text() const { return m_text; }

private:
    static std::wstring readText(const TempFile& file)
    {
        // Each byte becomes one wide character, so only single-byte text reads back exactly as
        // written.
        const std::vector<unsigned char> bytes = svtrtest::readFile(narrow(file.name()));
        return std::wstring(bytes.begin(), bytes.end());
    }
    TempFile m_file;
    // Two parsers keep the reparsed document apart from the one being edited.
    DOMImpl m_dom, m_again;
    adapter::DOMDocument* m_doc;
    adapter::DOMElement* m_drawing;
    std::string m_text;
};

// An object of 914400 by 457200 EMUs, one inch by half an inch, showing rId7. It has no position
// and no z-index, which makes it an inline picture.
OOEmbeddedInfo inlineObject()
{
    OOEmbeddedInfo object;
    object.relId = L"rId7";
    object.cNvPrName = L"word/embeddings/oleObject1.bin";
    object.offX = L"0";
    object.offY = L"0";
    object.extCx = L"914400";
    object.extCy = L"457200";
    return object;
}

// The inline object given a position, a z-index and relative-from values, which make it anchored.
// The vertical default "text" maps to "paragraph".
OOEmbeddedInfo floatingObject(const wchar_t* z, const wchar_t* horizontal = L"page", const wchar_t* vertical = L"text")
{
    OOEmbeddedInfo object = inlineObject();
    object.anchorLeft = L"914400";
    object.anchorTop = L"457";
    object.zIndex = z;
    object.horizontalRelative = horizontal;
    object.verticalRelative = vertical;
    return object;
}

// All four crop edges are zero, meaning no cropping.
const SVRectangle<double> kNoCrop(0, 0, 0, 0);

TEST(OODrawingElement, ObjectBecomesInlinePictureInChildOrder)
{
    Part part;
    long long nextId = 7;
    // minZ is 0 here. The docPr id is taken from nextId, and nextId then advances by one.
    OODrawingElement(part.doc(), part.drawing(), inlineObject(), kNoCrop, 0, nextId);
    EXPECT_EQ(8, nextId);
    adapter::DOMDocument* doc = part.reparsed();
    const auto inlines = elements(doc, OOXMLUtils::svzNS_WP, L"inline");
    ASSERT_EQ(1u, inlines.size());
    EXPECT_EQ((std::vector<std::string>{"extent", "docPr", "cNvGraphicFramePr", "graphic"}), childNames(inlines[0]));
    for (const char* dist : {"distT", "distB", "distL", "distR"})
        EXPECT_EQ("0", attribute(inlines[0], dist)) << dist;
    EXPECT_EQ("(none)", attribute(inlines[0], "relativeHeight"));
    adapter::DOMElement* docPr = elements(doc, OOXMLUtils::svzNS_WP, L"docPr").at(0);
    EXPECT_EQ("7", attribute(docPr, "id"));
    // The name counts from one below the id: id 7 gives "Picture 6".
    EXPECT_EQ("Picture 6", attribute(docPr, "name"));
    adapter::DOMElement* pic = elements(doc, OOXMLUtils::svzNS_DOC_P, L"pic").at(0);
    EXPECT_EQ((std::vector<std::string>{"nvPicPr", "blipFill", "spPr"}), childNames(pic));
    adapter::DOMElement* blipFill = elements(doc, OOXMLUtils::svzNS_DOC_P, L"blipFill").at(0);
    // srcRect is written even when it is empty, between blip and stretch.
    EXPECT_EQ((std::vector<std::string>{"blip", "srcRect", "stretch"}), childNames(blipFill));
    adapter::DOMElement* blip = elements(doc, OOXMLUtils::svzNS_A, L"blip").at(0);
    EXPECT_EQ(L"rId7", attributeNS(blip, OOXMLUtils::svzNS_R, L"embed"));
    // Uncropped: an empty a:srcRect.
    adapter::DOMElement* srcRect = elements(doc, OOXMLUtils::svzNS_A, L"srcRect").at(0);
    EXPECT_EQ(0u, srcRect->getAttributes()->getLength());
    adapter::DOMElement* ext = elements(doc, OOXMLUtils::svzNS_A, L"ext").at(0);
    EXPECT_EQ("914400", attribute(ext, "cx"));
    EXPECT_EQ("457200", attribute(ext, "cy"));
}

TEST(OODrawingElement, PictObjectBecomesAnchoredPicture)
{
    Part part;
    long long nextId = 12;
    // With minZ -7 and z-index -5, relativeHeight is 1024 + (-5 - (-7)) = 1026, and the negative
    // z-index puts the picture behind the text.
    OODrawingElement(part.doc(), part.drawing(), floatingObject(L"-5"), kNoCrop, -7, nextId);
    EXPECT_EQ(13, nextId);
    adapter::DOMDocument* doc = part.reparsed();
    const auto anchors = elements(doc, OOXMLUtils::svzNS_WP, L"anchor");
    ASSERT_EQ(1u, anchors.size());
    EXPECT_EQ((std::vector<std::string>{"simplePos", "positionH", "positionV", "extent", "effectExtent", "wrapNone",
                                        "docPr", "cNvGraphicFramePr", "graphic"}),
              childNames(anchors[0]));
    EXPECT_EQ("1026", attribute(anchors[0], "relativeHeight"));
    EXPECT_EQ("1", attribute(anchors[0], "behindDoc"));
    EXPECT_EQ("1", attribute(anchors[0], "layoutInCell"));
    adapter::DOMElement* positionH = elements(doc, OOXMLUtils::svzNS_WP, L"positionH").at(0);
    adapter::DOMElement* positionV = elements(doc, OOXMLUtils::svzNS_WP, L"positionV").at(0);
    EXPECT_EQ("page", attribute(positionH, "relativeFrom"));
    EXPECT_EQ("paragraph", attribute(positionV, "relativeFrom"));
    const auto offsets = elements(doc, OOXMLUtils::svzNS_WP, L"posOffset");
    ASSERT_EQ(2u, offsets.size());
    EXPECT_EQ("914400", narrow(CStrToSvstring(offsets[0]->getTextContent())));
    EXPECT_EQ("457", narrow(CStrToSvstring(offsets[1]->getTextContent())));
}

TEST(OODrawingElement, ZIndexGivesRelativeHeight)
{
    struct Case {
        const wchar_t* z;
        int minZ;
        const char* height; // nullptr: UnexpectedStructureException
    };
    // A negative z-index counts up from 1024 by its distance to minZ. A non-negative integer is
    // used as is. Text that is not a plain integer, including "auto", "1.5" and "12pt", gives 0.
    // An integer beyond 32 bits throws.
    const Case cases[] = {
        {L"-5", -5, "1024"},        {L"-5", -7, "1026"},   {L"7", 0, "7"},         {L"auto", 0, "0"},
        {L"", 0, "0"},              {L"1.5", 0, "0"},      {L"12pt", 0, "0"},      {L"-x", 0, "0"},
        {L"-2147483648", -2147483648, "1024"},             {L"2147483647", 0, "2147483647"},
        {L"-99999999999", 0, nullptr},                     {L"99999999999", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.z));
        OOEmbeddedInfo object = floatingObject(c.z);
        if (c.height == nullptr) {
            EXPECT_THROW(OODrawingElement::RelativeZOrder(object, c.minZ), UnexpectedStructureException);
            continue;
        }
        EXPECT_EQ(c.height, narrow(OODrawingElement::RelativeZOrder(object, c.minZ)));
        Part part;
        long long nextId = 1;
        OODrawingElement(part.doc(), part.drawing(), object, kNoCrop, c.minZ, nextId);
        adapter::DOMElement* anchor = elements(part.reparsed(), OOXMLUtils::svzNS_WP, L"anchor").at(0);
        EXPECT_EQ(c.height, attribute(anchor, "relativeHeight"));
        // behindDoc depends only on a leading minus sign, so "-x" gives behindDoc 1 even though
        // its height is 0.
        EXPECT_EQ(c.z[0] == L'-' ? "1" : "0", attribute(anchor, "behindDoc"));
    }
}

TEST(OODrawingElement, RelativePositionsMapOrFailBeforeAnythingIsAttached)
{
    struct Case {
        const wchar_t* horizontal;
        const wchar_t* vertical;
        const char* h; // nullptr: fails
        const char* v;
    };
    // Values are matched case-sensitively, so "Page" fails. An empty value or "text" takes the
    // default, column or paragraph. "char" is known only horizontally and "line" only vertically.
    const Case cases[] = {
        {L"margin", L"margin", "margin", "margin"},
        {L"page", L"page", "page", "page"},
        {L"", L"", "column", "paragraph"},
        {L"text", L"text", "column", "paragraph"},
        {L"char", L"line", "character", "line"},
        {L"left-margin-area", L"top-margin-area", "leftMargin", "topMargin"},
        {L"right-margin-area", L"bottom-margin-area", "rightMargin", "bottomMargin"},
        {L"inner-margin-area", L"inner-margin-area", "insideMargin", "insideMargin"},
        {L"outer-margin-area", L"outer-margin-area", "outsideMargin", "outsideMargin"},
        {L"Page", L"page", nullptr, "page"},
        {L"page", L"char", "page", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.horizontal) + " / " + narrow(c.vertical));
        const OOEmbeddedInfo object = floatingObject(L"1", c.horizontal, c.vertical);
        Part part;
        long long nextId = 3;
        if (c.h == nullptr || c.v == nullptr) {
            try {
                OODrawingElement(part.doc(), part.drawing(), object, kNoCrop, 0, nextId);
                ADD_FAILURE() << "no failure";
            } catch (const Exception& e) {
                const std::string text = narrow(e.description());
                // The message names the conversion that failed and the value it was given.
                EXPECT_NE(std::string::npos, text.find(c.h == nullptr ? "Function HorizontalRelativeFrom could not "
                                                                        "convert 'Page'"
                                                                      : "Function VerticalRelativeFrom could not "
                                                                        "convert 'char'"))
                    << text;
            }
            // The failure comes before anything is attached and before an id is taken, so the
            // drawing stays empty and nextId keeps its value.
            EXPECT_FALSE(part.drawing()->hasChildNodes());
            EXPECT_EQ(3, nextId);
            continue;
        }
        EXPECT_EQ(c.h, narrow(OODrawingElement::HorizontalRelativeFrom(object)));
        EXPECT_EQ(c.v, narrow(OODrawingElement::VerticalRelativeFrom(object)));
    }
}

TEST(OODrawingElement, CropEdgesInThousandthsOfAPercentNegativeOnesIncluded)
{
    struct Case {
        SVRectangle<double> crop;
        const char* l;
        const char* t;
        const char* r;
        const char* b;
    };
    // Edges are fractions of the picture, written in thousandths of a percent: 0.005 gives 500. A
    // zero edge is omitted, while a non-zero edge that rounds to zero is written as "0".
    const Case cases[] = {
        {SVRectangle<double>(0.005, 0, 0.001, 0.0000049), "500", "(none)", "100", "0"},
        // An inset preview: the negative edge is written, so the picture is not stretched.
        {SVRectangle<double>(-0.1, 0.25, 0, -0.000004), "-10000", "25000", "(none)", "0"},
    };
    for (const Case& c : cases) {
        Part part;
        long long nextId = 1;
        OODrawingElement(part.doc(), part.drawing(), inlineObject(), c.crop, 0, nextId);
        adapter::DOMElement* srcRect = elements(part.reparsed(), OOXMLUtils::svzNS_A, L"srcRect").at(0);
        EXPECT_EQ(c.l, attribute(srcRect, "l"));
        EXPECT_EQ(c.t, attribute(srcRect, "t"));
        EXPECT_EQ(c.r, attribute(srcRect, "r"));
        EXPECT_EQ(c.b, attribute(srcRect, "b"));
    }
}

TEST(OODrawingElement, IdsOfTheWholeUnsignedRangeAndNoneBeyond)
{
    // Drawing-object ids are unsigned 32-bit numbers: those past the signed range are handed
    // out like any other, the last one included; none past it.
    struct Case {
        long long id;
        bool taken;
    };
    const Case cases[] = {
        {2147483647LL, true}, {2147483648LL, true}, {4294967295LL, true}, {4294967296LL, false}, {-1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Part part;
        long long nextId = c.id;
        // An id outside 0 to 4294967295 throws, leaving nextId and the drawing untouched.
        if (!c.taken) {
            EXPECT_THROW(OODrawingElement(part.doc(), part.drawing(), inlineObject(), kNoCrop, 0, nextId),
                         UnexpectedStructureException);
            EXPECT_EQ(c.id, nextId);
            EXPECT_FALSE(part.drawing()->hasChildNodes());
            continue;
        }
        OODrawingElement(part.doc(), part.drawing(), inlineObject(), kNoCrop, 0, nextId);
        EXPECT_EQ(c.id + 1, nextId);
        adapter::DOMElement* docPr = elements(part.reparsed(), OOXMLUtils::svzNS_WP, L"docPr").at(0);
        EXPECT_EQ(std::to_string(c.id), attribute(docPr, "id"));
        // Even ids past the signed range keep the name rule of one below the id.
        EXPECT_EQ("Picture " + std::to_string(c.id - 1), attribute(docPr, "name"));
    }
}

TEST(OODrawingElement, PrefixesAreThoseBoundWhereTheDrawingStandsOrDeclared)
{
    // The drawing namespace bound under another prefix, the picture and DrawingML ones not at all.
    const std::string namespaces =
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:wpd=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"";
    Part part(namespaces);
    long long nextId = 2;
    OODrawingElement(part.doc(), part.drawing(), floatingObject(L"3"), kNoCrop, 0, nextId);
    adapter::DOMDocument* doc = part.reparsed();
    // The new elements reuse the prefix wpd already bound in the part, not wp. The unbound
    // namespaces are declared, so those elements still land in the right namespaces.
    EXPECT_NE(std::string::npos, part.text().find("<wpd:anchor")) << part.text();
    EXPECT_EQ(std::string::npos, part.text().find("<wp:")) << part.text();
    EXPECT_EQ(1u, elements(doc, OOXMLUtils::svzNS_WP, L"docPr").size());
    EXPECT_EQ(1u, elements(doc, OOXMLUtils::svzNS_DOC_P, L"pic").size());
    EXPECT_EQ(1u, elements(doc, OOXMLUtils::svzNS_A, L"graphic").size());
    adapter::DOMElement* blip = elements(doc, OOXMLUtils::svzNS_A, L"blip").at(0);
    EXPECT_EQ(L"rId7", attributeNS(blip, OOXMLUtils::svzNS_R, L"embed"));
}

TEST(OODrawingElement, IntegerTextsIn32Bits)
{
    struct Case {
        const wchar_t* text;
        int result; // meaningful when parsed
        int outcome; // 1 parsed, 0 not an integer, -1 outside the range
    };
    // Only an optional leading minus followed by digits counts as an integer. "+3" and a trailing
    // space return false, while digit strings beyond 32 bits throw instead.
    const Case cases[] = {
        {L"0", 0, 1},          {L"-7", -7, 1},   {L"2147483647", INT_MAX, 1}, {L"-2147483648", INT_MIN, 1},
        {L"", 0, 0},           {L"-", 0, 0},     {L"+3", 0, 0},               {L"3 ", 0, 0},
        {L"2147483648", 0, -1}, {L"-2147483649", 0, -1}, {L"123456789012345678901234567890", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        int value = 99;
        if (c.outcome < 0) {
            EXPECT_THROW(OODrawingElement::Int32Value(c.text, value), UnexpectedStructureException);
            continue;
        }
        // When the text is not an integer, the value is not checked.
        EXPECT_EQ(c.outcome == 1, OODrawingElement::Int32Value(c.text, value));
        if (c.outcome == 1)
            EXPECT_EQ(c.result, value);
    }
}

TEST(OODrawingElement, UnsignedIdTexts)
{
    struct Case {
        const wchar_t* text;
        long long result; // meaningful when parsed
        int outcome;      // 1 parsed, 0 not an id, -1 outside the range
    };
    // Leading zeros are allowed, and "-1" returns false rather than throwing. Only digit strings
    // beyond 4294967295 throw.
    const Case cases[] = {
        {L"0", 0, 1},       {L"2147483648", 2147483648LL, 1}, {L"4294967295", 4294967295LL, 1},
        {L"007", 7, 1},     {L"", 0, 0},                      {L"-1", 0, 0},
        {L"+3", 0, 0},      {L"3 ", 0, 0},                    {L"4294967296", 0, -1},
        {L"99999999999999999999999999", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        long long value = 99;
        if (c.outcome < 0) {
            EXPECT_THROW(OODrawingElement::UInt32Value(c.text, value), UnexpectedStructureException);
            continue;
        }
        EXPECT_EQ(c.outcome == 1, OODrawingElement::UInt32Value(c.text, value));
        // A false return leaves the value at 99.
        EXPECT_EQ(c.outcome == 1 ? c.result : 99, value);
    }
}

} // namespace
