/*
 * Finds the rectangle that a slide's placeholder inherits from its layout.
 * GetTarget(PlaceHolderInfo) loads the layout on its first call, walks every p:sp in document
 * order and compares the idx and type of the shape's single p:ph with the given texts. The first
 * match has its a:off and the sibling a:ext converted from EMU to inches. A shape without p:ph
 * reads as idx "" and type "", so a PlaceHolderInfo with both texts empty matches the first such
 * shape.
 */
#include "pptx/SlideLayout.h"

#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/xml/XercesString.h"
#include "package/zip/ZipCompression.h"

namespace svtrengine {

const wchar_t SlideLayout::m_svz_shape[] = L"sp";
const wchar_t SlideLayout::m_svz_placeholder[] = L"ph";
const wchar_t SlideLayout::m_svz_type[] = L"type";
const wchar_t SlideLayout::m_svz_idx[] = L"idx";

namespace {
const wchar_t kOff[] = L"off";
const wchar_t kExt[] = L"ext";
} // namespace

SlideLayout::SlideLayout(const svstring& archivePath, ZipCompression* pZip)
    : m_pXMLDoc(nullptr), m_pZip(pZip), m_tempFile(true), m_svstrArchivePath(archivePath), m_bLoaded(false)
{
}

SlideLayout::~SlideLayout() {}

void SlideLayout::load()
{
    require(m_pZip != nullptr, L"m_pZip != NULL");
    m_pXMLDoc = nullptr;
    m_pXMLDoc = loadPart(m_domImpl, m_pZip, m_svstrArchivePath, m_tempFile);
}

SVRectangle<double> SlideLayout::GetTarget(const PlaceHolderInfo& placeholder)
{
    // The flag is set only after load succeeds, so a failed load is retried on the next call.
    if (!m_bLoaded) {
        load();
        m_bLoaded = true;
    }
    adapter::DOMNodeList* shapes = m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_P, m_svz_shape);
    require(shapes != nullptr, L"pShapes");
    for (unsigned long i = 0; i < shapes->getLength(); ++i) {
        adapter::DOMNode* shape = shapes->item(i);
        // Idx is checked before type; each check looks up the shape's p:ph again, and a shape
        // holding several p:ph throws at the idx check whatever it holds.
        if (GetPlaceholderIndex(shape) != placeholder.idx)
            continue;
        if (GetPlaceholderType(shape) != placeholder.type)
            continue;
        return GetTarget(shape);
    }
    // An empty rectangle when nothing matches; callers cannot tell this apart from a match at (0,
    // 0, 0, 0).
    return SVRectangle<double>();
}

SVRectangle<double> SlideLayout::GetTarget(adapter::DOMNode* pShape)
{
    // The first a:off anywhere below the shape in document order is taken as the shape's offset.
    adapter::DOMNodeList* offs = asElement(pShape, L"element")->getElementsByTagNameNS(OOXMLUtils::svzNS_A, kOff);
    if (offs == nullptr || offs->getLength() == 0)
        return SVRectangle<double>();
    adapter::DOMNode* off = offs->item(0);
    const double x = number(off, L"x");
    const double y = number(off, L"y");

    // Only the a:ext of the same transform: extension lists below the shape use that name too.
    adapter::DOMNode* xfrm = off->getParentNode();
    adapter::DOMNode* ext = nullptr;
    if (xfrm != nullptr) {
        adapter::DOMNodeList* children = xfrm->getChildNodes();
        for (unsigned long i = 0; children != nullptr && i < children->getLength(); ++i) {
            adapter::DOMNode* child = children->item(i);
            if (child != nullptr && child->getNodeType() == 1 && svstring(child->getLocalName()) == kExt &&
                CStrToSvstring(child->getNamespaceURI()) == OOXMLUtils::svzNS_A) {
                ext = child;
                break;
            }
        }
    }
    if (ext == nullptr)
        throw UnexpectedStructureException(new StringErrorDetail(L"layout placeholder transform without a:ext"));
    const double cx = number(ext, L"cx");
    const double cy = number(ext, L"cy");

    const double left = OOXMLUtils::fromEMUtoInches(x);
    const double top = OOXMLUtils::fromEMUtoInches(y);
    // Example: an offset of (914400, 914400) and an extent of (1828800, 1371600) EMU give (1, 1,
    // 3, 2.5) inches.
    return SVRectangle<double>(left, top, left + OOXMLUtils::fromEMUtoInches(cx), top + OOXMLUtils::fromEMUtoInches(cy));
}

adapter::DOMElement* SlideLayout::GetPlaceHolderElement(adapter::DOMNode* pShape)
{
    // All p:ph descendants of the shape are found, wherever they sit in it.
    adapter::DOMNodeList* placeholders = asElement(pShape, L"element")->getElementsByTagNameNS(OOXMLUtils::svzNS_P, m_svz_placeholder);
    if (placeholders == nullptr || placeholders->getLength() == 0)
        return nullptr;
    if (placeholders->getLength() > 1)
        throw UnexpectedStructureException(new StringErrorDetail(L"layout shape with several p:ph"));
    return asElement(placeholders->item(0), L"element");
}

svstring SlideLayout::GetPlaceholderType(adapter::DOMNode* pShape)
{
    adapter::DOMElement* placeholder = GetPlaceHolderElement(pShape);
    // "" both when the shape has no placeholder and when the attribute is absent.
    return placeholder ? DOMImpl::GetAttributeStringValue(placeholder->getAttributes(), m_svz_type, svstring()) : svstring();
}

svstring SlideLayout::GetPlaceholderIndex(adapter::DOMNode* pShape)
{
    adapter::DOMElement* placeholder = GetPlaceHolderElement(pShape);
    return placeholder ? DOMImpl::GetAttributeStringValue(placeholder->getAttributes(), m_svz_idx, svstring()) : svstring();
}

} // namespace svtrengine
