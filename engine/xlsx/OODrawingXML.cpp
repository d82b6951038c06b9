/*
 * Writes DrawingML pictures into a spreadsheet drawing part. One constructor writes a new empty
 * drawing part and its relationships part to files. The other loads an existing drawing part from
 * the zip, inserts a twoCellAnchor holding a picture for a flattened embedded object, and saves
 * the part back. Plan converts and validates every number first (anchor fields, shape rectangle,
 * line width), so it throws before the DOM changes; CanBuild runs the same Plan and turns its
 * structure exception into false. AddNewTwoCellAnchor places the new anchor and records the
 * namespace prefixes that Append then uses for every child element.
 */
#include "xlsx/OODrawingXML.h"

#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/xml/XMLStrings.h"
#include "package/xml/sv_scoped_ptr_d.h"
#include "package/zip/ZipCompression.h"
#include "parts/CommonUtilityXML.h"
#include "records/OOEmbeddedInfo.h"

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cwchar>

namespace svtrengine {

namespace {
// Local names only: they are matched by namespace through the NS lookups or by a node's local
// name, so any prefix the part uses still matches.
const wchar_t kCompatExt[] = L"compatExt";
const wchar_t kSpid[] = L"spid";
const wchar_t kTwoCellAnchor[] = L"twoCellAnchor";
const wchar_t kAlternateContent[] = L"AlternateContent";
const wchar_t kWsDr[] = L"wsDr";

// Owns a document and releases it through DOMReleaseFunctor when it goes out of scope.
typedef sv_scoped_ptr_d<adapter::DOMDocument, DOMReleaseFunctor<adapter::DOMDocument> > OwnedDocument;

bool isSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

svstring qualified(const svstring& prefix, const wchar_t* localName)
{
    // Prefix "xdr" with "pic" gives "xdr:pic"; an empty prefix gives plain "pic", which then falls
    // in the default namespace in scope.
    return prefix.empty() ? svstring(localName) : prefix + L":" + localName;
}

// The prefix bound to the namespace at the node ("" when it is the default namespace there);
// false when the namespace has no binding there.
bool boundPrefix(adapter::DOMNode* node, const wchar_t* ns, svstring* prefix)
{
    const adapter::XMLChString name(ns);
    // When the namespace is the default one at the node, an empty prefix lets new elements go into
    // it unprefixed.
    if (node->xercesNode()->isDefaultNamespace(name.c_str())) {
        prefix->clear();
        return true;
    }
    const XMLCh* bound = node->xercesNode()->lookupPrefix(name.c_str());
    // An empty prefix returned by the lookup counts as no binding.
    if (bound == nullptr || *bound == 0)
        return false;
    *prefix = adapter::toWide(bound);
    return true;
}

void declare(adapter::DOMElement* element, const svstring& prefix, const wchar_t* ns)
{
    // Binds the prefix through an attribute in the XMLNS namespace; prefix "a" gives xmlns:a.
    element->xercesElement()->setAttributeNS(xercesc::XMLUni::fgXMLNSURIName,
                                             adapter::XMLChString(L"xmlns:" + prefix).c_str(),
                                             adapter::XMLChString(ns).c_str());
}

// A length in inches as EMU, truncated toward zero; refused beyond the 32-bit range.
svstring emu(double inches, const svstring& part)
{
    const double value = std::trunc(OOXMLUtils::ToEMUfromInches(inches));
    // NaN, infinity and anything outside int fail here, so the cast below always gets a value int
    // can hold.
    structure(std::isfinite(value) && value >= INT_MIN && value <= INT_MAX,
              L"picture rectangle beyond the 32-bit range in " + part);
    return CommonUtilityXML::LongToString(static_cast<int>(value));
}

void setCrop(adapter::DOMElement* rect, const wchar_t* name, double fraction)
{
    // A positive edge cuts the picture, a negative one insets it in its frame: both are
    // needed for the picture to show as the preview did.
    const int value = CommonUtilityXML::LongDoubleToLong(OOXMLUtils::To1000thOfPercent(fraction));
    // An edge of 0 writes no attribute, so an uncropped picture's srcRect stays empty.
    if (value != 0)
        rect->setAttribute(name, CommonUtilityXML::LongToString(value).c_str());
}
} // namespace

// Writes both parts straight to files: the drawing part gets the a namespace declared on its root,
// and the relationships part is written as created. The inner block releases the drawing document
// before the relationships document is made.
OODrawingXML::OODrawingXML(const svstring& drawingFile, const svstring& relsFile)
    : m_pXMLDoc(nullptr), m_pZip(nullptr), m_tempFile(true), m_bDeclareR(false)
{
    DOMImpl dom;
    {
        OwnedDocument drawing(dom.CreateDrawingDocument());
        require(drawing.get() != nullptr, L"pDrawingDoc != NULL");
        adapter::DOMElement* root = drawing->getDocumentElement();
        require(root != nullptr, L"pRoot != NULL");
        declare(root, L"a", OOXMLUtils::svzNS_A);
        DOMImpl::WriteDomToFile(drawing.get(), drawingFile);
    }
    OwnedDocument rels(dom.CreateDrawingRelsDocument());
    require(rels.get() != nullptr, L"pRelsDoc != NULL");
    DOMImpl::WriteDomToFile(rels.get(), relsFile);
}

OODrawingXML::OODrawingXML(ZipCompression* pZip, const OOEmbeddedInfo& object, const SVRectangle<double>& crop)
    : m_pXMLDoc(nullptr), m_pZip(pZip), m_tempFile(true), m_svstrDrawingPath(object.drawingPartPath),
      m_bDeclareR(false)
{
    require(pZip != nullptr, L"pZip != NULL");
    // The part is read from the zip here and written back to the same path by savePart at the end.
    m_pXMLDoc = loadPart(m_domImpl, m_pZip, m_svstrDrawingPath, m_tempFile);
    require(m_pXMLDoc != nullptr, L"m_pXMLDoc != NULL");

    // Everything the picture is made of is checked before the part changes.
    Numbers numbers;
    Plan(object, m_svstrDrawingPath, &numbers);
    const svstring& offX = numbers.offX;
    const svstring& offY = numbers.offY;
    const svstring& extCx = numbers.extCx;
    const svstring& extCy = numbers.extCy;
    const svstring& fromCol = numbers.fromCol;
    // Plan leaves fields[0] unset; fromCol stands in for the first anchor field.
    const svstring* const fields = numbers.fields;
    // This id check follows Plan but still comes before any node is added. CanBuild does not
    // include it.
    structure(object.idBase > 0 && object.idBase <= kLargestId, L"picture id out of range in " + m_svstrDrawingPath);

    // Besides placing the anchor, this sets the three prefixes and m_bDeclareR, so it must run
    // before any Append below.
    adapter::DOMElement* anchor = AddNewTwoCellAnchor(object);
    const wchar_t* const XDR = OOXMLUtils::svzNS_XDR;
    const wchar_t* const DML = OOXMLUtils::svzNS_A;
    const svstring& x = m_svstrPrefixXDR;
    const svstring& a = m_svstrPrefixA;

    adapter::DOMElement* from = Append(anchor, XDR, x, L"from");
    Append(from, XDR, x, L"col")->setTextContent(fromCol.c_str());
    Append(from, XDR, x, L"colOff")->setTextContent(fields[1].c_str());
    Append(from, XDR, x, L"row")->setTextContent(fields[2].c_str());
    Append(from, XDR, x, L"rowOff")->setTextContent(fields[3].c_str());
    adapter::DOMElement* to = Append(anchor, XDR, x, L"to");
    Append(to, XDR, x, L"col")->setTextContent(fields[4].c_str());
    Append(to, XDR, x, L"colOff")->setTextContent(fields[5].c_str());
    Append(to, XDR, x, L"row")->setTextContent(fields[6].c_str());
    Append(to, XDR, x, L"rowOff")->setTextContent(fields[7].c_str());

    adapter::DOMElement* pic = Append(anchor, XDR, x, L"pic");
    adapter::DOMElement* nvPicPr = Append(pic, XDR, x, L"nvPicPr");
    adapter::DOMElement* cNvPr = Append(nvPicPr, XDR, x, L"cNvPr");
    // For idBase 5 the id is 5 and the name is "Picture 4".
    cNvPr->setAttribute(L"id", std::to_wstring(object.idBase).c_str());
    cNvPr->setAttribute(L"name", (L"Picture " + std::to_wstring(object.idBase - 1)).c_str());
    adapter::DOMElement* cNvPicPr = Append(nvPicPr, XDR, x, L"cNvPicPr");
    Append(cNvPicPr, DML, a, L"picLocks")->setAttribute(L"noChangeAspect", L"1");

    adapter::DOMElement* blipFill = Append(pic, XDR, x, L"blipFill");
    adapter::DOMElement* blip = Append(blipFill, DML, a, L"blip");
    if (m_bDeclareR)
        declare(blip, m_svstrPrefixR, OOXMLUtils::svzNS_R);
    // Set namespace-aware so the attribute carries the relationship namespace whatever its prefix;
    // its value is the object's objectRelId.
    blip->xercesElement()->setAttributeNS(adapter::XMLChString(OOXMLUtils::svzNS_R).c_str(),
                                          adapter::XMLChString(m_svstrPrefixR + L":embed").c_str(),
                                          adapter::XMLChString(object.objectRelId).c_str());
    adapter::DOMElement* srcRect = Append(blipFill, DML, a, L"srcRect");
    // The crop rectangle's four coordinates are used as edge fractions, not corners: x2 is the
    // right edge's cut and y2 the bottom's.
    setCrop(srcRect, CommonUtilityXML::m_svz_left, crop.x1());
    setCrop(srcRect, CommonUtilityXML::m_svz_top, crop.y1());
    setCrop(srcRect, CommonUtilityXML::m_svz_right, crop.x2());
    setCrop(srcRect, CommonUtilityXML::m_svz_bottom, crop.y2());
    Append(Append(blipFill, DML, a, L"stretch"), DML, a, L"fillRect");

    adapter::DOMElement* spPr = Append(pic, XDR, x, L"spPr");
    adapter::DOMElement* xfrm = Append(spPr, DML, a, L"xfrm");
    adapter::DOMElement* off = Append(xfrm, DML, a, L"off");
    off->setAttribute(L"x", offX.c_str());
    off->setAttribute(L"y", offY.c_str());
    adapter::DOMElement* ext = Append(xfrm, DML, a, L"ext");
    ext->setAttribute(L"cx", extCx.c_str());
    ext->setAttribute(L"cy", extCy.c_str());
    adapter::DOMElement* geometry = Append(spPr, DML, a, L"prstGeom");
    geometry->setAttribute(L"prst", L"rect");
    Append(geometry, DML, a, L"avLst");
    // What the object's shape drew behind and around its preview, and nothing more.
    if (object.fillColor.empty())
        Append(spPr, DML, a, L"noFill");
    else
        Append(Append(spPr, DML, a, L"solidFill"), DML, a, L"srgbClr")->setAttribute(L"val", object.fillColor.c_str());
    adapter::DOMElement* line = Append(spPr, DML, a, L"ln");
    if (object.lineColor.empty()) {
        Append(line, DML, a, L"noFill");
    } else {
        // lineWidth is written as it is; Plan has already held it to 0 through kWidestLine
        // whenever a line color is set.
        line->setAttribute(L"w", std::to_wstring(object.lineWidth).c_str());
        Append(Append(line, DML, a, L"solidFill"), DML, a, L"srgbClr")->setAttribute(L"val", object.lineColor.c_str());
        Append(line, DML, a, L"miter")->setAttribute(L"lim", L"800000");
        Append(line, DML, a, L"headEnd");
        Append(line, DML, a, L"tailEnd");
    }
    Append(anchor, XDR, x, L"clientData");

    savePart(m_pZip, m_pXMLDoc, m_svstrDrawingPath);
}

OODrawingXML::~OODrawingXML() {}

void OODrawingXML::Plan(const OOEmbeddedInfo& object, const svstring& part, Numbers* numbers)
{
    // The object's own anchor has its offsets in EMU already; the VML anchor's are pixels.
    const bool emuAnchor = !object.objectAnchorText.empty();
    // With an objectAnchorText the object's own anchor is used; otherwise the VML anchorText is
    // used.
    const svstring& A = emuAnchor ? object.objectAnchorText : object.anchorText;
    CheckAnchor(A, part);
    const SVRectangle<double>& R = object.shapeRect;
    numbers->offX = emu(R.x1(), part);
    numbers->offY = emu(R.y1(), part);
    // The extent is the rectangle's width and height: x from 1 to 3 inches gives cx equal to 2
    // inches in EMU.
    numbers->extCx = emu(R.x2() - R.x1(), part);
    numbers->extCy = emu(R.y2() - R.y1(), part);
    numbers->fromCol = FromCol(A);
    for (int n = 1; n < 8; ++n)
        numbers->fields[n] = (n % 2 == 1 && !emuAnchor) ? Offset(n, A) : Value(n, A);
    structure(object.lineColor.empty() || (object.lineWidth >= 0 && object.lineWidth <= kWidestLine),
              L"picture outline beyond DrawingML's widths in " + part);
}

bool OODrawingXML::CanBuild(const OOEmbeddedInfo& object)
{
    Numbers numbers;
    try {
        // The empty part name only shows up in exception messages, and those are discarded here.
        Plan(object, svstring(), &numbers);
        return true;
    } catch (const UnexpectedStructureException&) {
        return false;
    }
}

adapter::DOMElement* OODrawingXML::AddNewTwoCellAnchor(const OOEmbeddedInfo& object)
{
    require(m_pXMLDoc != nullptr, L"m_pXMLDoc != NULL");
    adapter::DOMNode* anchor = nullptr;
    adapter::DOMNode* block = nullptr;
    // An object without a shape id names no drawing shape (and would otherwise match any
    // compatExt that lacks a spid).
    if (!object.shapeId.empty()) {
        for (adapter::DOMElement* ext :
             DOMImpl::ElementsOf(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_A14, kCompatExt))) {
            // A compatExt whose spid differs from shapeId is skipped; when several match, the
            // ancestors of the last match win.
            if (DOMImpl::GetAttributeStringValue(ext->getAttributes(), kSpid, svstring()) != object.shapeId)
                continue;
            // Walks up to the document node (DOM node type 9). Each match overwrites the one
            // before, so the outermost twoCellAnchor and AlternateContent ancestors are the ones
            // kept.
            for (adapter::DOMNode* node = ext->getParentNode(); node != nullptr && node->getNodeType() != 9;
                 node = node->getParentNode()) {
                const wchar_t* name = node->getLocalName();
                // Nodes with no local name are passed over.
                if (name == nullptr)
                    continue;
                if (svstring(name) == kTwoCellAnchor)
                    anchor = node;
                else if (svstring(name) == kAlternateContent)
                    block = node;
            }
        }
    }

    adapter::DOMNode* parent = nullptr;
    adapter::DOMNode* before = nullptr;
    // There are three placements. With an AlternateContent wrapper that has a next sibling, the
    // anchor goes right after the wrapper. With an old anchor and no wrapper, it goes just before
    // that anchor. Otherwise it goes at the end of the first wsDr, where before is null and
    // insertBefore appends. A wrapper that is its parent's last child falls through to the wsDr
    // case.
    if (anchor != nullptr && anchor->getParentNode() != nullptr && block != nullptr &&
        block->getParentNode() != nullptr && block->getNextSibling() != nullptr) {
        parent = block->getParentNode();
        before = block->getNextSibling();
    } else if (anchor != nullptr && anchor->getParentNode() != nullptr && block == nullptr) {
        parent = anchor->getParentNode();
        before = anchor;
    } else {
        adapter::DOMNodeList* roots = m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_XDR, kWsDr);
        parent = roots != nullptr ? roots->item(0) : nullptr;
        structure(parent != nullptr, L"no xdr:wsDr for the flattened object's picture in " + m_svstrDrawingPath);
    }

    try {
        // Prefixes are looked up at the parent, so the new anchor reuses the part's bindings. An
        // unbound namespace gets "xdr" or "a" and is declared on the new anchor itself.
        const bool xdrBound = boundPrefix(parent, OOXMLUtils::svzNS_XDR, &m_svstrPrefixXDR);
        if (!xdrBound)
            m_svstrPrefixXDR = L"xdr";
        const bool aBound = boundPrefix(parent, OOXMLUtils::svzNS_A, &m_svstrPrefixA);
        if (!aBound)
            m_svstrPrefixA = L"a";
        // An attribute takes no default namespace: r needs a prefix of its own.
        m_bDeclareR = !boundPrefix(parent, OOXMLUtils::svzNS_R, &m_svstrPrefixR) || m_svstrPrefixR.empty();
        if (m_bDeclareR)
            m_svstrPrefixR = L"r";
        adapter::DOMElement* element =
            m_pXMLDoc->createElementNS(OOXMLUtils::svzNS_XDR, qualified(m_svstrPrefixXDR, kTwoCellAnchor).c_str());
        require(element != nullptr, L"pTwoCellAnchor");
        if (!xdrBound)
            declare(element, m_svstrPrefixXDR, OOXMLUtils::svzNS_XDR);
        if (!aBound)
            declare(element, m_svstrPrefixA, OOXMLUtils::svzNS_A);
        element->setAttribute(L"editAs", L"oneCell");
        parent->insertBefore(element, before);
        return element;
    } catch (const xercesc::DOMException& e) {
        throw svDOMException(new StringErrorDetail(L"DOMException: " + adapter::toWide(e.getMessage())));
    }
}

adapter::DOMElement* OODrawingXML::Append(adapter::DOMNode* parent, const wchar_t* ns, const svstring& prefix,
                                          const wchar_t* localName)
{
    adapter::DOMElement* element = m_pXMLDoc->createElementNS(ns, qualified(prefix, localName).c_str());
    require(element != nullptr, L"pElement");
    // Each child is appended last, so elements come out in the order the constructor calls Append.
    parent->appendChild(element);
    return element;
}

svstring OODrawingXML::FromCol(const svstring& text)
{
    // For " 3, 15, 2, 0, 5, 10, 8, 4" the first field is " 3" and the result is "3"; text with no
    // comma is taken whole.
    const svstring first = text.substr(0, text.find(L','));
    std::size_t start = first.size();
    while (start > 0 && !isSpace(first[start - 1]))
        --start;
    return first.substr(start);
}

svstring OODrawingXML::Value(int n, const svstring& text)
{
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        // Only a comma followed by a space counts as a separator. For n = 2 on "3, 15, 2, 0" the
        // search skips two separators and returns "2"; too few separators throws.
        const std::size_t separator = text.find(L", ", start);
        structure(separator != svstring::npos, L"anchor text with too few fields");
        start = separator + 2;
    }
    const svstring rest = text.substr(start);
    return rest.substr(0, rest.find(L','));
}

svstring OODrawingXML::Offset(int n, const svstring& text)
{
    const svstring field = Value(n, text);
    errno = 0;
    // wcstoll reads the leading digits of the field. The bounds are divided by lPixelsPerEMU so
    // that the product below still fits in int.
    const long long pixels = std::wcstoll(field.c_str(), nullptr, 10);
    structure(errno != ERANGE && pixels >= INT_MIN / lPixelsPerEMU && pixels <= INT_MAX / lPixelsPerEMU,
              L"anchor offset beyond the 32-bit range");
    return CommonUtilityXML::LongToString(static_cast<int>(pixels * lPixelsPerEMU));
}

void OODrawingXML::CheckAnchor(const svstring& text, const svstring& part)
{
    // Each comma-separated field, trimmed of spaces, tabs, CR and LF, must be 1 to 10 digits with
    // no sign and at most INT_MAX, and there must be exactly eight fields. "0, 0, 1, 0, 2, 0, 3,
    // 0" passes; a trailing comma adds an empty ninth field and fails.
    int fields = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(L',', start);
        const svstring field = text.substr(start, comma == svstring::npos ? svstring::npos : comma - start);
        std::size_t first = 0;
        std::size_t last = field.size();
        while (first < last && isSpace(field[first]))
            ++first;
        while (last > first && isSpace(field[last - 1]))
            --last;
        // The ten-digit cap keeps value well inside long long before the INT_MAX test; 9999999999
        // has ten digits and then fails that test.
        bool number = first < last && last - first <= 10;
        long long value = 0;
        for (std::size_t i = first; number && i < last; ++i) {
            if (field[i] < L'0' || field[i] > L'9')
                number = false;
            else
                value = value * 10 + (field[i] - L'0');
        }
        structure(number && value <= INT_MAX, L"anchor text is not eight whole numbers in " + part);
        ++fields;
        if (comma == svstring::npos)
            break;
        start = comma + 1;
    }
    structure(fields == 8, L"anchor text is not eight whole numbers in " + part);
}

} // namespace svtrengine
