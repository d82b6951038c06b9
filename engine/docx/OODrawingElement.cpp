/*
 * Builds the DrawingML picture that replaces a flattened embedded object, and provides the integer
 * parsing and VML-to-DrawingML name mapping it relies on. The constructor first checks the id and
 * works out every value that can fail: relative height and both relativeFrom names, for floating
 * records only. It then looks up the prefixes in scope at the w:drawing and builds the whole
 * wp:inline or wp:anchor subtree while it is detached. The subtree is released if any step throws;
 * otherwise it is appended and the caller's id counter advances.
 */
#include "docx/OODrawingElement.h"

#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/XMLExceptions.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/XMLStrings.h"
#include "parts/CommonUtilityXML.h"
#include "records/OOEmbeddedInfo.h"

#include <climits>
#include <cstdint>

namespace svtrengine {

namespace {

// Rows are matched by exact, case-sensitive comparison on the first column, and the first match
// wins. A VML value found in no row makes mapped throw, so the object cannot be flattened.
const wchar_t* const kHorizontal[][2] = {
    {L"margin", L"margin"},
    {L"page", L"page"},
    {L"", L"column"},
    {L"text", L"column"},
    {L"char", L"character"},
    {L"left-margin-area", L"leftMargin"},
    {L"right-margin-area", L"rightMargin"},
    {L"inner-margin-area", L"insideMargin"},
    {L"outer-margin-area", L"outsideMargin"},
};

const wchar_t* const kVertical[][2] = {
    {L"margin", L"margin"},
    {L"page", L"page"},
    {L"", L"paragraph"},
    {L"text", L"paragraph"},
    {L"line", L"line"},
    {L"top-margin-area", L"topMargin"},
    {L"bottom-margin-area", L"bottomMargin"},
    {L"inner-margin-area", L"insideMargin"},
    {L"outer-margin-area", L"outsideMargin"},
};

// Linear search over the table's rows; for example "char" gives "character". The thrown Exception
// names the calling function and the unmatched value.
template <std::size_t N>
svstring mapped(const wchar_t* const (&table)[N][2], const svstring& value, const wchar_t* function)
{
    for (std::size_t i = 0; i < N; ++i)
        if (value == table[i][0])
            return table[i][1];
    throw Exception(new StringErrorDetail(svstring(L"Function ") + function + L" could not convert '" + value + L"'"));
}

// The names the new subtree uses, by the prefixes the part binds where the drawing stands.
struct Names {
    svstring wp, a, pic, r;
};

// Sets a plain, unnamespaced attribute from an svstring.
void set(adapter::DOMElement* element, const wchar_t* name, const svstring& value)
{
    element->setAttribute(name, value.c_str());
}

} // namespace

// At least one digit is required after the optional sign, so "" and "-" both give false. A "+"
// sign, spaces or a fraction such as "1.5" also give false rather than throwing.
bool OODrawingElement::Int32Value(const svstring& text, int& value)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == L'-';
    if (negative)
        i = 1;
    if (i == text.size())
        return false;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        magnitude = magnitude * 10 + (text[i] - L'0');
        // Past the range already: the rest of the digits cannot bring it back.
        if (magnitude > static_cast<std::int64_t>(INT_MAX) + 1)
            throw UnexpectedStructureException(new StringErrorDetail(L"integer outside 32 bits: " + text));
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    // The sign is checked here: "2147483648" passes the loop bound but throws here as above
    // INT_MAX.
    if (signedValue > INT_MAX || signedValue < INT_MIN)
        throw UnexpectedStructureException(new StringErrorDetail(L"integer outside 32 bits: " + text));
    value = static_cast<int>(signedValue);
    return true;
}

// No sign is accepted, so "-1" gives false. "4294967295" is accepted, and "4294967296" throws as
// soon as its last digit pushes the value past kLargestId.
bool OODrawingElement::UInt32Value(const svstring& text, long long& value)
{
    if (text.empty())
        return false;
    long long number = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        number = number * 10 + (c - L'0');
        // Past the range already: the rest of the digits cannot bring it back.
        if (number > kLargestId)
            throw UnexpectedStructureException(new StringErrorDetail(L"integer outside 32 bits: " + text));
    }
    value = number;
    return true;
}

// The cases are tried in order: a leading "-", then a leading "a", then a general parse. A text
// such as "-x" fails Int32Value and gives "0" instead of reaching the require.
svstring OODrawingElement::RelativeZOrder(const OOEmbeddedInfo& object, int minZOrder)
{
    const svstring& z = object.zIndex;
    int value = 0;
    if (!z.empty() && z[0] == L'-') {
        if (!Int32Value(z, value))
            return L"0";
        // Formed in 64 bits: the difference of two 32-bit values does not fit 32.
        std::int64_t n = static_cast<std::int64_t>(value) - minZOrder;
        require(n >= 0, L"the minimum z-order lies above an object's z-index");
        // Example: z "-5" with minZOrder -10 gives n = 5 and "1029", and the lowest object, z
        // "-10", gets "1024". The 64-bit sum cannot overflow because n stays below 2^32.
        return std::to_wstring(n + 1024);
    }
    if (!z.empty() && z[0] == L'a')
        return L"0";
    if (!Int32Value(z, value))
        return L"0";
    // The original text is returned, not a reformatted number, so "007" stays "007".
    return z;
}

svstring OODrawingElement::HorizontalRelativeFrom(const OOEmbeddedInfo& object)
{
    return mapped(kHorizontal, object.horizontalRelative, L"HorizontalRelativeFrom");
}

svstring OODrawingElement::VerticalRelativeFrom(const OOEmbeddedInfo& object)
{
    return mapped(kVertical, object.verticalRelative, L"VerticalRelativeFrom");
}

OODrawingElement::OODrawingElement(adapter::DOMDocument* pDoc, adapter::DOMNode* pDrawing,
                                   const OOEmbeddedInfo& object, const SVRectangle<double>& crop, int minZOrder,
                                   long long& nextId)
{
    // A node that is not an element casts to null and fails the require below.
    adapter::DOMElement* drawing = dynamic_cast<adapter::DOMElement*>(pDrawing);
    require(pDoc != nullptr && drawing != nullptr, L"OODrawingElement needs a document and a drawing element");
    // Checked before any work, so an exhausted id range leaves both the document and nextId
    // untouched.
    if (nextId < 0 || nextId > kLargestId)
        throw UnexpectedStructureException(new StringErrorDetail(L"no drawing-object id left"));

    // A record counts as floating when either anchor coordinate is present; w:object records
    // without an anchor become inline pictures.
    const bool floating = !object.anchorLeft.empty() || !object.anchorTop.empty();
    // Everything that can fail on the record's values comes before the first element.
    svstring relativeHeight, horizontal, vertical;
    // These three calls are the ones that can throw on record values, so they run before the frame
    // exists.
    if (floating) {
        relativeHeight = RelativeZOrder(object, minZOrder);
        horizontal = HorizontalRelativeFrom(object);
        vertical = VerticalRelativeFrom(object);
    }

    const wchar_t* const WP = OOXMLUtils::svzNS_WP;
    const wchar_t* const A = OOXMLUtils::svzNS_A;
    const wchar_t* const PIC = OOXMLUtils::svzNS_DOC_P;
    Names names;
    // Each prefix is looked up at the w:drawing, so the new elements reuse whatever bindings are
    // in scope there.
    names.wp = boundPrefix(drawing, WP, L"wp");
    names.a = boundPrefix(drawing, A, L"a");
    names.pic = boundPrefix(drawing, PIC, L"pic");
    names.r = boundPrefix(drawing, OOXMLUtils::svzNS_R, L"r");

    // Built apart and attached last, so that a failure leaves the drawing empty.
    adapter::DOMElement* frame = createQualified(pDoc, WP, names.wp, floating ? L"anchor" : L"inline");
    try {
        set(frame, L"distT", L"0");
        set(frame, L"distB", L"0");
        set(frame, L"distL", L"0");
        set(frame, L"distR", L"0");
        // Children are appended in the sequence the wp:anchor and wp:inline schemas require;
        // reordering these blocks would produce an invalid part.
        if (floating) {
            set(frame, L"simplePos", L"0");
            set(frame, L"relativeHeight", relativeHeight);
            set(frame, L"behindDoc", !object.zIndex.empty() && object.zIndex[0] == L'-' ? L"1" : L"0");
            set(frame, L"locked", L"0");
            set(frame, L"layoutInCell", L"1");
            set(frame, L"allowOverlap", L"1");
            adapter::DOMElement* simplePos = appendQualified(pDoc, frame, WP, names.wp, L"simplePos");
            set(simplePos, L"x", L"0");
            set(simplePos, L"y", L"0");
            adapter::DOMElement* positionH = appendQualified(pDoc, frame, WP, names.wp, L"positionH");
            set(positionH, L"relativeFrom", horizontal);
            // The anchor coordinates are written as text, unchanged from the record.
            appendQualified(pDoc, positionH, WP, names.wp, L"posOffset")->setTextContent(object.anchorLeft.c_str());
            adapter::DOMElement* positionV = appendQualified(pDoc, frame, WP, names.wp, L"positionV");
            set(positionV, L"relativeFrom", vertical);
            appendQualified(pDoc, positionV, WP, names.wp, L"posOffset")->setTextContent(object.anchorTop.c_str());
        }
        adapter::DOMElement* extent = appendQualified(pDoc, frame, WP, names.wp, L"extent");
        set(extent, L"cx", object.extCx);
        set(extent, L"cy", object.extCy);
        if (floating) {
            adapter::DOMElement* effectExtent = appendQualified(pDoc, frame, WP, names.wp, L"effectExtent");
            for (const wchar_t* edge : {L"l", L"t", L"r", L"b"})
                set(effectExtent, edge, L"0");
            // Only wrapNone is written, since the object scans keep any object with another wrap
            // type as an object.
            appendQualified(pDoc, frame, WP, names.wp, L"wrapNone");
        }

        // Example: nextId 12 gives id "12" and name "Picture 11".
        adapter::DOMElement* docPr = appendQualified(pDoc, frame, WP, names.wp, L"docPr");
        set(docPr, L"id", std::to_wstring(nextId));
        set(docPr, L"name", L"Picture " + std::to_wstring(nextId - 1));
        adapter::DOMElement* framePr = appendQualified(pDoc, frame, WP, names.wp, L"cNvGraphicFramePr");
        set(appendQualified(pDoc, framePr, A, names.a, L"graphicFrameLocks"), L"noChangeAspect", L"1");

        adapter::DOMElement* graphic = appendQualified(pDoc, frame, A, names.a, L"graphic");
        adapter::DOMElement* graphicData = appendQualified(pDoc, graphic, A, names.a, L"graphicData");
        set(graphicData, L"uri", PIC);
        adapter::DOMElement* pic = appendQualified(pDoc, graphicData, PIC, names.pic, L"pic");

        adapter::DOMElement* nvPicPr = appendQualified(pDoc, pic, PIC, names.pic, L"nvPicPr");
        adapter::DOMElement* cNvPr = appendQualified(pDoc, nvPicPr, PIC, names.pic, L"cNvPr");
        set(cNvPr, L"id", L"0");
        set(cNvPr, L"name", object.cNvPrName);
        adapter::DOMElement* cNvPicPr = appendQualified(pDoc, nvPicPr, PIC, names.pic, L"cNvPicPr");
        set(appendQualified(pDoc, cNvPicPr, A, names.a, L"picLocks"), L"noChangeAspect", L"1");

        adapter::DOMElement* blipFill = appendQualified(pDoc, pic, PIC, names.pic, L"blipFill");
        adapter::DOMElement* blip = appendQualified(pDoc, blipFill, A, names.a, L"blip");
        // r:embed is set directly on the underlying element, in the relationships namespace under
        // the prefix found above, naming the preview's relationship.
        blip->xercesElement()->setAttributeNS(adapter::XMLChString(OOXMLUtils::svzNS_R),
                                              adapter::XMLChString(names.r + L":embed"),
                                              adapter::XMLChString(object.relId));
        // Each edge comes from the crop rectangle: x1 left, y1 top, x2 right, y2 bottom.
        adapter::DOMElement* srcRect = appendQualified(pDoc, blipFill, A, names.a, L"srcRect");
        CommonUtilityXML::SetNewCropEdge(srcRect, CommonUtilityXML::m_svz_left, crop.x1());
        CommonUtilityXML::SetNewCropEdge(srcRect, CommonUtilityXML::m_svz_top, crop.y1());
        CommonUtilityXML::SetNewCropEdge(srcRect, CommonUtilityXML::m_svz_right, crop.x2());
        CommonUtilityXML::SetNewCropEdge(srcRect, CommonUtilityXML::m_svz_bottom, crop.y2());
        adapter::DOMElement* stretch = appendQualified(pDoc, blipFill, A, names.a, L"stretch");
        appendQualified(pDoc, stretch, A, names.a, L"fillRect");

        adapter::DOMElement* spPr = appendQualified(pDoc, pic, PIC, names.pic, L"spPr");
        adapter::DOMElement* xfrm = appendQualified(pDoc, spPr, A, names.a, L"xfrm");
        adapter::DOMElement* off = appendQualified(pDoc, xfrm, A, names.a, L"off");
        set(off, L"x", object.offX);
        set(off, L"y", object.offY);
        // Same cx and cy as wp:extent, so the frame and the picture share one size.
        adapter::DOMElement* ext = appendQualified(pDoc, xfrm, A, names.a, L"ext");
        set(ext, L"cx", object.extCx);
        set(ext, L"cy", object.extCy);
        adapter::DOMElement* geometry = appendQualified(pDoc, spPr, A, names.a, L"prstGeom");
        set(geometry, L"prst", L"rect");
        appendQualified(pDoc, geometry, A, names.a, L"avLst");
    } catch (...) {
        frame->release();
        throw;
    }
    drawing->appendChild(frame);
    // Advanced only after the append succeeds, so a failed build consumes no id.
    ++nextId;
}

} // namespace svtrengine
