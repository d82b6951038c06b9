/*
 * Fills an empty p:pic element with the children a picture needs, so that a flattened embedded
 * object shows its preview image where the object's frame was. The constructor first resolves the
 * prefixes that the picture's ancestors bind to the presentation, DrawingML and relationship
 * namespaces. It then appends p:nvPicPr, p:blipFill and p:spPr in that order, which is the
 * sequence the p:pic schema requires. p:nvPicPr holds the frame's id, name and aspect lock.
 * p:blipFill holds a blip referring to the object's relationship, the crop as a:srcRect, and a
 * stretch fill. p:spPr holds the frame's offset and extent, a rectangular preset geometry and no
 * fill.
 */
#include "pptx/OOPicElement.h"

#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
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

} // namespace

OOPicElement::OOPicElement(adapter::DOMDocument* pDoc, adapter::DOMNode* pPicElement, adapter::DOMNode* /*pParent*/,
                           const OOEmbeddedInfo& object, const SVRectangle<double>& crop)
{
    // The node must be an element to take children and attributes. A null document, or a node that
    // is not an element, throws before anything is changed.
    adapter::DOMElement* picture = dynamic_cast<adapter::DOMElement*>(pPicElement);
    if (pDoc == nullptr || picture == nullptr)
        throw Exception(new StringErrorDetail(L"OOPicElement needs a document and a picture element"));

    // The picture element itself stands in the part, so its ancestors' declarations apply.
    const wchar_t* const P = OOXMLUtils::svzNS_P;
    const wchar_t* const A = OOXMLUtils::svzNS_A;
    Prefixes prefix;
    // Each prefix is looked up from the picture element, with the conventional prefix as the third
    // argument. All three are resolved before the first append, so every element built below uses
    // the same prefixes.
    prefix.p = boundPrefix(picture, P, L"p");
    prefix.a = boundPrefix(picture, A, L"a");
    prefix.r = boundPrefix(picture, OOXMLUtils::svzNS_R, L"r");

    adapter::DOMElement* nvPicPr = appendQualified(pDoc, picture, P, prefix.p, L"nvPicPr");
    adapter::DOMElement* cNvPr = createQualified(pDoc, P, prefix.p, L"cNvPr");
    // The id and name are copied as strings from the frame's cNvPr, so the picture takes over the
    // frame's identity on the slide.
    cNvPr->setAttribute(L"id", object.cNvPrId.c_str());
    cNvPr->setAttribute(L"name", object.cNvPrName.c_str());
    nvPicPr->appendChild(cNvPr);
    adapter::DOMElement* cNvPicPr = appendQualified(pDoc, nvPicPr, P, prefix.p, L"cNvPicPr");
    adapter::DOMElement* picLocks = createQualified(pDoc, A, prefix.a, L"picLocks");
    picLocks->setAttribute(L"noChangeAspect", object.noChangeAspect.c_str());
    cNvPicPr->appendChild(picLocks);
    appendQualified(pDoc, nvPicPr, P, prefix.p, L"nvPr");

    adapter::DOMElement* blipFill = appendQualified(pDoc, picture, P, prefix.p, L"blipFill");
    adapter::DOMElement* blip = createQualified(pDoc, A, prefix.a, L"blip");
    // r:embed belongs to the relationships namespace. It is therefore set on the underlying Xerces
    // element with its namespace and qualified name, not through a plain setAttribute.
    blip->xercesElement()->setAttributeNS(adapter::XMLChString(OOXMLUtils::svzNS_R),
                                          adapter::XMLChString(prefix.r + L":embed"),
                                          adapter::XMLChString(object.objectRelId));
    blipFill->appendChild(blip);
    adapter::DOMElement* srcRect = createQualified(pDoc, A, prefix.a, L"srcRect");
    // The crop rectangle's corners map onto the four srcRect edges: x1 to left, y1 to top, x2 to
    // right and y2 to bottom.
    CommonUtilityXML::SetNewCropEdge(srcRect, CommonUtilityXML::m_svz_left, crop.x1());
    CommonUtilityXML::SetNewCropEdge(srcRect, CommonUtilityXML::m_svz_top, crop.y1());
    CommonUtilityXML::SetNewCropEdge(srcRect, CommonUtilityXML::m_svz_right, crop.x2());
    CommonUtilityXML::SetNewCropEdge(srcRect, CommonUtilityXML::m_svz_bottom, crop.y2());
    blipFill->appendChild(srcRect);
    adapter::DOMElement* stretch = appendQualified(pDoc, blipFill, A, prefix.a, L"stretch");
    appendQualified(pDoc, stretch, A, prefix.a, L"fillRect");

    adapter::DOMElement* spPr = createQualified(pDoc, P, prefix.p, L"spPr");
    spPr->setAttribute(L"bwMode", L"auto");
    picture->appendChild(spPr);
    adapter::DOMElement* xfrm = appendQualified(pDoc, spPr, A, prefix.a, L"xfrm");
    adapter::DOMElement* off = createQualified(pDoc, A, prefix.a, L"off");
    // The offset and extent are the frame's own attribute strings, copied without parsing, so the
    // picture sits at exactly the position and size the frame had.
    off->setAttribute(L"x", object.offX.c_str());
    off->setAttribute(L"y", object.offY.c_str());
    xfrm->appendChild(off);
    adapter::DOMElement* ext = createQualified(pDoc, A, prefix.a, L"ext");
    ext->setAttribute(L"cx", object.extCx.c_str());
    ext->setAttribute(L"cy", object.extCy.c_str());
    xfrm->appendChild(ext);
    adapter::DOMElement* prstGeom = createQualified(pDoc, A, prefix.a, L"prstGeom");
    prstGeom->setAttribute(L"prst", L"rect");
    spPr->appendChild(prstGeom);
    appendQualified(pDoc, spPr, A, prefix.a, L"noFill");
}

} // namespace svtrengine
