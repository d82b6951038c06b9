#include "pptx/OOPicElement.h"

#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/XMLStrings.h"
#include "parts/CommonUtilityXML.h"
#include "records/OOEmbeddedInfo.h"

namespace svtrengine {

namespace {

// The prefixes by which the part names the three vocabularies of the picture.
struct Prefixes {
    svstring p;
    svstring a;
    svstring r;
};

// The prefix bound to ns where the picture element stands, else the conventional one (the
// serializer then declares it, since every element is made with its namespace).
svstring prefixFor(adapter::DOMNode* context, const wchar_t* ns, const wchar_t* conventional)
{
    const XMLCh* bound = context->xercesNode()->lookupPrefix(adapter::XMLChString(ns));
    if (bound != nullptr && *bound != 0)
        return adapter::toWide(bound);
    return conventional;
}

adapter::DOMElement* create(adapter::DOMDocument* doc, const wchar_t* ns, const svstring& prefix,
                            const wchar_t* localName)
{
    const svstring qualified = prefix + L":" + localName;
    adapter::DOMElement* element = doc->createElementNS(ns, qualified.c_str());
    if (element == nullptr)
        throw Exception(new StringErrorDetail(L"cannot create " + qualified));
    return element;
}

adapter::DOMElement* append(adapter::DOMDocument* doc, adapter::DOMNode* parent, const wchar_t* ns,
                            const svstring& prefix, const wchar_t* localName)
{
    adapter::DOMElement* element = create(doc, ns, prefix, localName);
    parent->appendChild(element);
    return element;
}

void cropAttribute(adapter::DOMElement* srcRect, const wchar_t* name, double fraction)
{
    // A positive edge cuts the picture, a negative one insets it in its frame; both must be
    // written for the picture to show as the object did.
    if (fraction == 0 || fraction != fraction)
        return;
    const int value = CommonUtilityXML::LongDoubleToLong(OOXMLUtils::To1000thOfPercent(fraction));
    srcRect->setAttribute(name, CommonUtilityXML::LongToString(value).c_str());
}

} // namespace

OOPicElement::OOPicElement(adapter::DOMDocument* pDoc, adapter::DOMNode* pPicElement, adapter::DOMNode* /*pParent*/,
                           const OOEmbeddedInfo& object, const SVRectangle<double>& crop)
{
    adapter::DOMElement* picture = dynamic_cast<adapter::DOMElement*>(pPicElement);
    if (pDoc == nullptr || picture == nullptr)
        throw Exception(new StringErrorDetail(L"OOPicElement needs a document and a picture element"));

    // The picture element itself stands in the part, so its ancestors' declarations apply.
    const wchar_t* const P = OOXMLUtils::svzNS_P;
    const wchar_t* const A = OOXMLUtils::svzNS_A;
    Prefixes prefix;
    prefix.p = prefixFor(picture, P, L"p");
    prefix.a = prefixFor(picture, A, L"a");
    prefix.r = prefixFor(picture, OOXMLUtils::svzNS_R, L"r");

    adapter::DOMElement* nvPicPr = append(pDoc, picture, P, prefix.p, L"nvPicPr");
    adapter::DOMElement* cNvPr = create(pDoc, P, prefix.p, L"cNvPr");
    cNvPr->setAttribute(L"id", object.cNvPrId.c_str());
    cNvPr->setAttribute(L"name", object.cNvPrName.c_str());
    nvPicPr->appendChild(cNvPr);
    adapter::DOMElement* cNvPicPr = append(pDoc, nvPicPr, P, prefix.p, L"cNvPicPr");
    adapter::DOMElement* picLocks = create(pDoc, A, prefix.a, L"picLocks");
    picLocks->setAttribute(L"noChangeAspect", object.noChangeAspect.c_str());
    cNvPicPr->appendChild(picLocks);
    append(pDoc, nvPicPr, P, prefix.p, L"nvPr");

    adapter::DOMElement* blipFill = append(pDoc, picture, P, prefix.p, L"blipFill");
    adapter::DOMElement* blip = create(pDoc, A, prefix.a, L"blip");
    blip->xercesElement()->setAttributeNS(adapter::XMLChString(OOXMLUtils::svzNS_R),
                                          adapter::XMLChString(prefix.r + L":embed"),
                                          adapter::XMLChString(object.objectRelId));
    blipFill->appendChild(blip);
    adapter::DOMElement* srcRect = create(pDoc, A, prefix.a, L"srcRect");
    cropAttribute(srcRect, CommonUtilityXML::m_svz_left, crop.x1());
    cropAttribute(srcRect, CommonUtilityXML::m_svz_top, crop.y1());
    cropAttribute(srcRect, CommonUtilityXML::m_svz_right, crop.x2());
    cropAttribute(srcRect, CommonUtilityXML::m_svz_bottom, crop.y2());
    blipFill->appendChild(srcRect);
    adapter::DOMElement* stretch = append(pDoc, blipFill, A, prefix.a, L"stretch");
    append(pDoc, stretch, A, prefix.a, L"fillRect");

    adapter::DOMElement* spPr = create(pDoc, P, prefix.p, L"spPr");
    spPr->setAttribute(L"bwMode", L"auto");
    picture->appendChild(spPr);
    adapter::DOMElement* xfrm = append(pDoc, spPr, A, prefix.a, L"xfrm");
    adapter::DOMElement* off = create(pDoc, A, prefix.a, L"off");
    off->setAttribute(L"x", object.offX.c_str());
    off->setAttribute(L"y", object.offY.c_str());
    xfrm->appendChild(off);
    adapter::DOMElement* ext = create(pDoc, A, prefix.a, L"ext");
    ext->setAttribute(L"cx", object.extCx.c_str());
    ext->setAttribute(L"cy", object.extCy.c_str());
    xfrm->appendChild(ext);
    adapter::DOMElement* prstGeom = create(pDoc, A, prefix.a, L"prstGeom");
    prstGeom->setAttribute(L"prst", L"rect");
    spPr->appendChild(prstGeom);
    append(pDoc, spPr, A, prefix.a, L"noFill");
}

} // namespace svtrengine
