/*
 * Reads the main document part of a Word package and edits it back. Read registers, with the
 * owning stream, every picture shown by the part's w:drawing elements and every w:object and
 * w:pict embedded object; the write methods then rewrite crops, replace objects with w:drawing
 * elements, or rewrite the crops of their previews. ParsePicElement runs first: it records the
 * largest wp:docPr id and fills the set of paths used elsewhere before any picture is registered.
 * The object scans share the same registry, keyed by path, so a part shown by a drawing and by an
 * object preview becomes one optimizable. At write time, uses and objects are found again by their
 * position among same-named elements, kept in subLocation and elementIndex.
 */
#include "docx/DOCXDocument.h"

#include "docx/OODrawingElement.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "foundation/TempFile.h"
#include "optimize/ICreateOptimizableImage.h"
#include "optimize/IOptimizableImage.h"
#include "optimize/IOptimizableStream.h"
#include "optimize/NestedPackages.h"
#include "optimize/VmlDrawing.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLStrings.h"
#include "package/xml/XercesString.h"
#include "package/zip/ZipCompression.h"
#include "package/zip/ZipExceptions.h"
#include "parts/Relationships.h"
#include "records/NestedInfo.h"
#include "records/OOEmbeddedInfo.h"
#include "records/PPTXPicInfo.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <set>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLString.hpp>
#include <memory>

namespace svtrengine {

// ObjectPreviews compares kind with m_svz_pict by address, so only these arrays themselves work
// there; ScanObjects compares them as text.
const wchar_t DOCXDocument::m_svz_object[] = L"object";
const wchar_t DOCXDocument::m_svz_pict[] = L"pict";

namespace {

// Local names only: every lookup pairs them with a namespace URI.
const wchar_t kDocPr[] = L"docPr";
const wchar_t kInline[] = L"inline";
const wchar_t kAnchor[] = L"anchor";
const wchar_t kBlip[] = L"blip";
const wchar_t kXfrm[] = L"xfrm";
const wchar_t kShape[] = L"shape";
const wchar_t kWrap[] = L"wrap";
const wchar_t kId[] = L"id";
const wchar_t kStyle[] = L"style";
const wchar_t kDrawAspect[] = L"DrawAspect";
const wchar_t kProgID[] = L"ProgID";
// The largest coordinate DrawingML holds (ST_Coordinate), in EMU.
const long long kMaxCoordinate = 27273042316900LL;

// Every structural failure of the part surfaces as UnexpectedStructureException; [[noreturn]] lets
// the checks that call it end without a return value.
[[noreturn]] void unexpected(const svstring& text)
{
    throw UnexpectedStructureException(new StringErrorDetail(text));
}

// Keeps only the element nodes of a list, in list order; a null list gives an empty vector, so
// results of getElementsByTagNameNS can be iterated without a check.
std::vector<adapter::DOMElement*> elements(adapter::DOMNodeList* list)
{
    std::vector<adapter::DOMElement*> result;
    const unsigned long count = list != nullptr ? list->getLength() : 0;
    result.reserve(count);
    for (unsigned long i = 0; i < count; ++i)
        if (adapter::DOMElement* element = dynamic_cast<adapter::DOMElement*>(list->item(i)))
            result.push_back(element);
    return result;
}

// All matching elements below element at any depth, not only its children; by DOM rules the
// element itself is not included.
std::vector<adapter::DOMElement*> descendants(adapter::DOMElement* element, const wchar_t* ns, const wchar_t* name)
{
    return elements(element->getElementsByTagNameNS(ns, name));
}

// Node type 1 is the DOM element node type; the local name and the namespace URI are compared as
// text, so a prefix never matters.
bool named(adapter::DOMNode* node, const wchar_t* ns, const wchar_t* localName)
{
    return node != nullptr && node->getNodeType() == 1 && svstring(node->getLocalName()) == localName &&
           CStrToSvstring(node->getNamespaceURI()) == ns;
}

// Direct children only, unlike descendants: CNvPrId relies on this so that the wp:docPr of a
// drawing nested deeper is not counted for the outer one.
std::vector<adapter::DOMNode*> childElements(adapter::DOMNode* parent, const wchar_t* ns, const wchar_t* localName)
{
    std::vector<adapter::DOMNode*> result;
    adapter::DOMNodeList* children = parent->getChildNodes();
    const unsigned long count = children != nullptr ? children->getLength() : 0;
    for (unsigned long i = 0; i < count; ++i)
        if (named(children->item(i), ns, localName))
            result.push_back(children->item(i));
    return result;
}

// A wp:docPr id: an unsigned 32-bit integer.
long long docPrId(adapter::DOMElement* docPr)
{
    if (!docPr->hasAttribute(L"id"))
        unexpected(L"wp:docPr without an id");
    long long value = 0;
    if (!OODrawingElement::UInt32Value(docPr->getAttribute(L"id"), value))
        unexpected(L"wp:docPr id is no integer");
    return value;
}

// A VML style length in EMU, truncated toward zero; outside 32 bits the shape is malformed.
svstring emuText(double inches)
{
    const double emu = std::trunc(OOXMLUtils::ToEMUfromInches(inches));
    if (!(emu >= static_cast<double>(INT_MIN) && emu <= static_cast<double>(INT_MAX)))
        unexpected(L"VML shape position outside 32 bits");
    return CommonUtilityXML::LongToString(static_cast<int>(emu));
}

// A VML style length in EMU for a DrawingML offset or extent: computed in 64 bits, truncated
// toward zero; beyond what DrawingML can hold (or negative, for an extent) the shape is
// malformed.
svstring extentText(double inches, bool extent)
{
    const double emu = std::trunc(OOXMLUtils::ToEMUfromInches(inches));
    const double lowest = extent ? 0.0 : -static_cast<double>(kMaxCoordinate);
    if (!(emu >= lowest && emu <= static_cast<double>(kMaxCoordinate)))
        unexpected(L"VML shape size outside DrawingML's range");
    return std::to_wstring(static_cast<long long>(emu));
}

} // namespace

// Read later assigns the archive, the factory and the stream, and ParsePicElement assigns
// m_pvPicInfos.
DOCXDocument::DOCXDocument(const svstring& partPath, Settings* pSettings, Progress* pProgress)
    : CommonUtilityXML(partPath, pSettings, pProgress), m_pvPicInfos(nullptr), m_largestId(0)
{
}

DOCXDocument::~DOCXDocument() {}

// The order matters. ParsePicElement sets m_largestId, which both id bases derive from, and fills
// m_otherUses, which Picture consults when it first registers a path. Only the entries this call
// appends get the new idBase. Example with both lists empty at the start: the largest docPr id is
// 7 and three w:object entries are collected, so objects number from 8 and w:pict objects from 11.
void DOCXDocument::Read(IOptimizableStream* pOptStream, ZipCompression* pZip, std::vector<PPTXPicInfo>* pvPicInfos,
                        std::vector<std::shared_ptr<NestedInfo> >& nested, std::vector<OOEmbeddedInfo>& embedded,
                        std::vector<OOEmbeddedInfo>& pictEmbedded,
                        ICreateOptimizableImage* pICreateOptImage)
{
    require(pOptStream != nullptr && pZip != nullptr && pvPicInfos != nullptr && pICreateOptImage != nullptr,
            L"DOCXDocument::Read needs a stream, an archive, a list and a factory");
    m_pZip = pZip;
    m_pICreateOptImage = pICreateOptImage;
    m_pIOptStream = pOptStream;
    load();
    m_bLoaded = true;
    long long largest = 0;
    ParsePicElement(pvPicInfos, &largest);
    m_largestId = largest;
    Nested(nested);
    // A base may lie past the last id: the writer then keeps the objects that would need one.
    const std::size_t objectsBefore = embedded.size(), pictsBefore = pictEmbedded.size();
    EmbeddedObjects(embedded, 0);
    if (embedded.size() > objectsBefore) {
        const long long base = ObjectIdBase();
        for (std::size_t i = objectsBefore; i < embedded.size(); ++i)
            embedded[i].idBase = base;
    }
    // The w:pict objects number after every entry of embedded, so their ids do not overlap the
    // w:object range.
    EmbeddedPicObjects(embedded, pictEmbedded, 0);
    if (pictEmbedded.size() > pictsBefore) {
        const long long base = PictIdBase(embedded.size());
        for (std::size_t i = pictsBefore; i < pictEmbedded.size(); ++i)
            pictEmbedded[i].idBase = base;
    }
}

// Each o:OLEObject whose r:id resolves, through the main part's relationships, to a package of an
// optimizable type present in the archive becomes a nested package. Empty targets, other payload
// types and absent parts are skipped without error. EOAttributes marks these same objects
// keepUnflattened.
void DOCXDocument::Nested(std::vector<std::shared_ptr<NestedInfo> >& nested)
{
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(m_svstrArchivePath), m_pZip);
    for (adapter::DOMElement* object :
         elements(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_O, m_svz_OLEObject))) {
        const svstring relId = DOMImpl::GetAttributeStringValue(object->getAttributes(), kId, OOXMLUtils::svzNS_R);
        const svstring target = relationships.GetTargetFile(relId);
        if (target.empty() || OOXMLUtils::OptimizableType(target) == 0 || !InArchive(target))
            continue;
        AddNestedPackage(nested, target, m_pZip, m_pIOptStream, m_pSettings, m_pProgress);
    }
}

void DOCXDocument::EmbeddedObjects(std::vector<OOEmbeddedInfo>& objects, int idBase)
{
    ScanObjects(m_svz_object, objects, idBase);
}

void DOCXDocument::EmbeddedPicObjects(std::vector<OOEmbeddedInfo>& /*objects*/,
                                      std::vector<OOEmbeddedInfo>& pictObjects, int idBase)
{
    // Previews are shared through the registry of pictures, which both lists and the
    // drawings fill: the objects list is not searched again.
    ScanObjects(m_svz_pict, pictObjects, idBase);
}

// Fills object while it tests, so on false the object may be partly filled; callers drop it. The
// element needs an o:OLEObject (exactly one, or AttributeStringValue throws), a payload unless it
// is a w:pict, exactly one v:imagedata whose image part is in the archive, and a positive size. An
// element without a v:shape makes EmbeddedTarget throw, which ends the read.
bool DOCXDocument::CollectedObject(adapter::DOMElement* pElement, bool pict, OOEmbeddedInfo& object)
{
    if (!HasOLEObjectElement(pElement))
        return false;
    EOAttributes(object, pElement);
    EOBinTarget(object, m_svstrArchivePath);
    // A w:object needs its payload (a linked one stays as it is); a linked w:pict object
    // can still become a picture.
    if (!pict && object.objectPartPath.empty())
        return false;
    if (!CropImage(object, pElement))
        return false;
    object.imagePath = GetImagePath(m_svstrArchivePath, object.relId);
    if (object.imagePath.empty() || !InArchive(object.imagePath))
        return false;
    // A shape without a size cannot be shown as a picture: it stays as it is.
    const SVRectangle<double> target = EmbeddedTarget(pElement);
    // The target starts at the origin, so x2 and y2 are the width and height from the style.
    return target.x2() > 0 && target.y2() > 0;
}

// Returns the v:imagedata nodes of exactly the objects the scans will collect, using the same
// test, so FindOtherUses does not count an object's preview as a use elsewhere. front() cannot
// fail, because CollectedObject required exactly one v:imagedata.
std::vector<adapter::DOMNode*> DOCXDocument::ObjectPreviews()
{
    std::vector<adapter::DOMNode*> previews;
    for (const wchar_t* kind : {m_svz_object, m_svz_pict})
        for (adapter::DOMElement* element :
             elements(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_W, kind))) {
            OOEmbeddedInfo object;
            if (CollectedObject(element, kind == m_svz_pict, object))
                previews.push_back(descendants(element, OOXMLUtils::svzNS_V, VmlDrawing::m_svz_imagedata).front());
        }
    return previews;
}

// elementIndex and subLocation count every w:kind element, collected or not, so ObjectElement
// finds the same element again by position at write time.
void DOCXDocument::ScanObjects(const wchar_t* kind, std::vector<OOEmbeddedInfo>& into, int idBase)
{
    const bool pict = svstring(kind) == m_svz_pict;
    const std::vector<adapter::DOMElement*> found =
        elements(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_W, kind));
    const int count = static_cast<int>(found.size());
    for (int i = 0; i < count; ++i) {
        adapter::DOMElement* element = found[i];
        OOEmbeddedInfo object;
        object.elementIndex = i;
        object.idBase = idBase;
        if (!CollectedObject(element, pict, object))
            continue;
        object.partPath = m_svstrArchivePath;
        object.subLocation = GetInsertedPictureSubLocation(i, count, ipt_Pic);

        const SVRectangle<double> target = EmbeddedTarget(element);
        // A w:object whose shape is positioned absolutely floats like a w:pict object (this
        // is how a paragraph-anchored object is written); flattened inline it would move.
        bool floating = pict;
        if (!pict) {
            // shapes[0] exists: when there was no v:shape, EmbeddedTarget inside CollectedObject
            // has already thrown.
            const std::vector<adapter::DOMElement*> shapes = descendants(element, OOXMLUtils::svzNS_V, kShape);
            const svstring style = DOMImpl::GetAttributeStringValue(shapes[0]->getAttributes(), kStyle, svstring());
            floating = OOXMLUtils::propertyFromStyle(L"position:", style) == L"absolute";
        }
        if (floating) {
            // A floating object with a w10:wrap type other than none stays an object; no wrap, or
            // type none, leaves it free to be flattened.
            object.wrapType = EOWrapType(element);
            if (!object.wrapType.empty() && object.wrapType != L"none")
                object.keepUnflattened = true;
        }
        // A shape that no picture can take the place of (a size or position beyond what
        // DrawingML holds, a relative position it has no name for) stays an object: it alone
        // is left as it is, and its preview is still optimized.
        if (!Placeable(object, element, target, floating))
            object.keepUnflattened = true;

        // knownOnly: an image of unrecognized format gives -1, is not registered by this call, and
        // leaves imageIndex and cropIndex untouched. The object is still appended below.
        const int index = Picture(object, true);
        if (index >= 0) {
            object.imageIndex = index;
            // The crop and the display size of this use go to the picture; the index CropTarget
            // returns is stored with the object as cropIndex.
            object.cropIndex = m_pIOptStream->GetOptimizable(index)->CropTarget(object.crop, target);
        }
        into.push_back(object);
    }
}

// Returns false when any step throws an Exception; fields set before the throw, such as zIndex,
// stay set. Offsets may be negative down to -kMaxCoordinate, but extents may not go below 0.
bool DOCXDocument::Placeable(OOEmbeddedInfo& object, adapter::DOMElement* pElement, const SVRectangle<double>& target,
                             bool floating)
{
    try {
        // The anchor first: it reads the stacking, which counts also when the object stays.
        if (floating) {
            EOPictAnchor(object, pElement);
            OODrawingElement::HorizontalRelativeFrom(object);
            OODrawingElement::VerticalRelativeFrom(object);
        }
        object.offX = extentText(target.x1(), false);
        object.offY = extentText(target.y1(), false);
        object.extCx = extentText(target.x2(), true);
        object.extCy = extentText(target.y2(), true);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// Each call opens and closes the archive itself, so it leaves the archive closed.
bool DOCXDocument::InArchive(const svstring& path)
{
    m_pZip->Open();
    const bool exists = m_pZip->ExistsInArchive(path);
    m_pZip->Close();
    return exists;
}

bool DOCXDocument::HasOLEObjectElement(adapter::DOMNode* pElement)
{
    return HasElement(pElement, OOXMLUtils::svzNS_O, m_svz_OLEObject);
}

// DrawAspect Icon or ProgID Package marks the object as shown as an icon. cNvPrName receives the
// payload's target path, the same path Nested tests for an optimizable type.
void DOCXDocument::EOAttributes(OOEmbeddedInfo& object, adapter::DOMNode* pElement)
{
    object.objectRelId = AttributeStringValue(pElement, OOXMLUtils::svzNS_O, m_svz_OLEObject, kId, OOXMLUtils::svzNS_R);
    const svstring aspect = AttributeStringValue(pElement, OOXMLUtils::svzNS_O, m_svz_OLEObject, kDrawAspect, svstring());
    const svstring progId = AttributeStringValue(pElement, OOXMLUtils::svzNS_O, m_svz_OLEObject, kProgID, svstring());
    if (aspect == L"Icon" || progId == L"Package")
        object.showAsIcon = true;
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(m_svstrArchivePath), m_pZip);
    const svstring target = relationships.GetTargetFile(object.objectRelId);
    // A package that gets a stream of its own (Nested) stays an object.
    if (OOXMLUtils::OptimizableType(target) != 0)
        object.keepUnflattened = true;
    object.cNvPrName = target;
}

// Resolves the object's r:id against the relationships of partPath; CollectedObject passes the
// main part's path.
void DOCXDocument::EOBinTarget(OOEmbeddedInfo& object, const svstring& partPath)
{
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(partPath), m_pZip);
    object.objectPartPath = relationships.GetTargetFile(object.objectRelId);
}

// Zero or several v:imagedata below the element make it no candidate rather than an error; the
// single one supplies the preview's r:id and its crop.
bool DOCXDocument::CropImage(OOEmbeddedInfo& object, adapter::DOMNode* pElement)
{
    const std::vector<adapter::DOMElement*> pictures =
        descendants(asElement(pElement, L"pElement"), OOXMLUtils::svzNS_V, VmlDrawing::m_svz_imagedata);
    if (pictures.size() != 1)
        return false;
    object.relId = DOMImpl::GetAttributeStringValue(pictures[0]->getAttributes(), kId, OOXMLUtils::svzNS_R);
    object.crop = CropRect(pictures[0]);
    return true;
}

SVRectangle<double> DOCXDocument::CropRect(adapter::DOMElement* pImageData)
{
    return VmlDrawing::ReadCrop(pImageData);
}

double DOCXDocument::CropValue(adapter::DOMNamedNodeMap* pAttributes, const svstring& name)
{
    return VmlDrawing::CropValue(DOMImpl::GetAttributeStringValue(pAttributes, name, svstring()));
}

// Only the first v:shape below the element counts. Its style's width and height are placed at the
// origin; no v:shape at all is a structure error.
SVRectangle<double> DOCXDocument::EmbeddedTarget(adapter::DOMNode* pElement)
{
    const std::vector<adapter::DOMElement*> shapes =
        descendants(asElement(pElement, L"pElement"), OOXMLUtils::svzNS_V, kShape);
    if (shapes.empty())
        unexpected(svstring());
    const svstring style = DOMImpl::GetAttributeStringValue(shapes[0]->getAttributes(), kStyle, svstring());
    return SVRectangle<double>(0, 0, OOXMLUtils::widthFromStyle(style), OOXMLUtils::heightFromStyle(style));
}

// Exactly one ns:localName descendant is required, and zero or several throw; the attribute is
// then read in attributeNs, where an empty name means no namespace.
svstring DOCXDocument::AttributeStringValue(adapter::DOMNode* pElement, const svstring& ns, const svstring& localName,
                                            const svstring& attribute, const svstring& attributeNs)
{
    const std::vector<adapter::DOMElement*> found =
        descendants(asElement(pElement, L"pElement"), ns.c_str(), localName.c_str());
    if (found.size() != 1)
        unexpected(svstring());
    return DOMImpl::GetAttributeStringValue(found[0]->getAttributes(), attribute, attributeNs);
}

// The first id past every wp:docPr of the part, including those of drawings that are no picture.
long long DOCXDocument::ObjectIdBase() const
{
    return m_largestId + 1;
}

long long DOCXDocument::PictIdBase(std::size_t objectCount) const
{
    // A count of the part's elements cannot bring a 64-bit sum near its end.
    return ObjectIdBase() + static_cast<long long>(objectCount);
}

// Looks only at the wp:docPr children of the drawing's direct wp:inline and wp:anchor children.
// Zero, or more than one across both kinds, is a structure error, and the id must pass docPrId.
long long DOCXDocument::CNvPrId(adapter::DOMNode* pDrawing)
{
    adapter::DOMNode* docPr = nullptr;
    int found = 0;
    for (const wchar_t* kind : {kInline, kAnchor})
        for (adapter::DOMNode* frame : childElements(pDrawing, OOXMLUtils::svzNS_WP, kind))
            for (adapter::DOMNode* child : childElements(frame, OOXMLUtils::svzNS_WP, kDocPr)) {
                docPr = child;
                ++found;
            }
    if (found != 1)
        unexpected(svstring());
    return docPrId(asElement(docPr, L"docPr"));
}

// A picture use holds no nested w:drawing, exactly one a:blip, and at most one a:xfrm and one
// a:srcRect, so each use has a single blip and at most one crop to rewrite.
bool DOCXDocument::IsPictureUse(adapter::DOMElement* pDrawing)
{
    return descendants(pDrawing, OOXMLUtils::svzNS_W, m_svz_drawing).empty() &&
           descendants(pDrawing, OOXMLUtils::svzNS_A, kBlip).size() == 1 &&
           descendants(pDrawing, OOXMLUtils::svzNS_A, kXfrm).size() <= 1 &&
           descendants(pDrawing, OOXMLUtils::svzNS_A, m_svz_srcRect).size() <= 1;
}

// Records the largest docPr id, collects the candidate uses, fills m_otherUses from everything
// else that references a part, and only then registers each candidate's picture and its crop.
void DOCXDocument::ParsePicElement(std::vector<PPTXPicInfo>* pvPicInfos, long long* pLargestId)
{
    require(pvPicInfos != nullptr && pLargestId != nullptr && m_pXMLDoc != nullptr, L"ParsePicElement");
    m_pvPicInfos = pvPicInfos;

    // Every wp:docPr counts, also those of drawings inside other drawings and of drawings
    // that are no picture, so that the ids flattening hands out are all free.
    long long largest = 0;
    for (adapter::DOMElement* docPr :
         elements(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_WP, kDocPr)))
        largest = std::max(largest, docPrId(docPr));
    *pLargestId = largest;

    const std::vector<adapter::DOMElement*> drawings =
        elements(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_W, m_svz_drawing));
    const int count = static_cast<int>(drawings.size());
    struct Candidate {
        PPTXPicInfo use;
        SVRectangle<double> crop, target;
    };
    std::vector<Candidate> candidates;
    std::vector<adapter::DOMNode*> useBlips;
    for (int i = 0; i < count; ++i) {
        adapter::DOMElement* drawing = drawings[i];
        // Called only for its checks: every w:drawing, picture or not, must carry exactly one
        // valid wp:docPr, or the read fails.
        CNvPrId(drawing);
        if (!IsPictureUse(drawing))
            continue;
        const svstring relId = GetImageRef(drawing);
        if (relId.empty())
            continue;
        const svstring imagePath = GetImagePath(m_svstrArchivePath, relId);
        if (imagePath.empty() || !InArchive(imagePath))
            continue;
        Candidate candidate;
        candidate.crop = GetCrop(drawing);
        candidate.target = GetTarget(drawing);
        const SVRectangle<double>& target = candidate.target;
        // A use whose target is all zeros is not taken; its picture is registered only if another
        // use or object needs it.
        if (target.x1() == 0 && target.y1() == 0 && target.x2() == 0 && target.y2() == 0)
            continue;
        candidate.use.imagePath = imagePath;
        candidate.use.relId = relId;
        candidate.use.partPath = m_svstrArchivePath;
        // Built from the position among all w:drawing elements and their count; Write parses it
        // back and refuses it if the count has changed.
        candidate.use.subLocation = GetInsertedPictureSubLocation(i, count, ipt_Pic);
        candidates.push_back(candidate);
        useBlips.push_back(descendants(drawing, OOXMLUtils::svzNS_A, kBlip).front());
    }

    // Object previews join the candidates' blips, so neither is mistaken for a use outside these
    // lists.
    std::vector<adapter::DOMNode*> accounted = useBlips;
    for (adapter::DOMNode* preview : ObjectPreviews())
        accounted.push_back(preview);
    FindOtherUses(accounted);
    // Registration waits until FindOtherUses has run, so Picture sees m_otherUses filled. Several
    // uses of one path get the same imageIndex, and each gets its own cropIndex.
    for (Candidate& candidate : candidates) {
        PPTXPicInfo& use = candidate.use;
        use.imageIndex = Picture(use, false);
        use.cropIndex = m_pIOptStream->GetOptimizable(use.imageIndex)->CropTarget(candidate.crop, candidate.target);
        pvPicInfos->push_back(use);
    }
}

// Collects every path referenced by something other than the given nodes: the internal targets of
// other parts' relationship parts and the remaining r: attributes of the main part.
void DOCXDocument::FindOtherUses(const std::vector<adapter::DOMNode*>& useBlips)
{
    m_otherUses.clear();
    // Relationships of every other part of the package (headers, footers, notes, charts...).
    const svstring mainRels = OOXMLUtils::GetRelsForArchivePath(m_svstrArchivePath);
    std::vector<svstring> names;
    m_pZip->Open();
    m_pZip->GetFileNamesInZip(names);
    m_pZip->Close();
    for (const svstring& name : names) {
        // Skips the main part's relationship part and the one GetRelsForArchivePath gives for an
        // empty path; every other relationship part counts.
        if (!OOXMLUtils::IsRelationshipPart(name) || OOXMLUtils::SamePartName(name, mainRels) ||
            OOXMLUtils::SamePartName(name, OOXMLUtils::GetRelsForArchivePath(svstring())))
            continue;
        TempFile file(true);
        DOMImpl dom;
        adapter::DOMDocument* rels = nullptr;
        // A relationship part that cannot be read shows nothing to any reader.
        try {
            rels = loadPart(dom, m_pZip, name, file);
        } catch (const svXMLGeneralException&) {
            continue;
        } catch (const ZipException&) {
            continue;
        }
        for (adapter::DOMElement* rel : elements(rels->getElementsByTagNameNS(
                 L"http://schemas.openxmlformats.org/package/2006/relationships", L"Relationship"))) {
            // External targets are no parts of the package and are not recorded.
            if (svstring(rel->getAttribute(L"TargetMode")) == L"External")
                continue;
            // Every internal target is recorded, picture or not; Picture only ever looks up
            // picture paths.
            m_otherUses.insert(OOXMLUtils::GetTargetPath(name, rel->getAttribute(L"Target")));
        }
    }

    // References of the main part other than the picture uses' own blips and the collected
    // objects' previews, outside the fallback branches.
    const std::set<xercesc::DOMNode*> accounted = [&useBlips] {
        std::set<xercesc::DOMNode*> nodes;
        for (adapter::DOMNode* blip : useBlips)
            nodes.insert(blip->xercesNode());
        return nodes;
    }();
    const adapter::XMLChString relationshipsNs(OOXMLUtils::svzNS_R);
    const adapter::XMLChString compatibilityNs(L"http://schemas.openxmlformats.org/markup-compatibility/2006");
    const adapter::XMLChString fallback(L"Fallback");
    // Every attribute in the relationships namespace counts as a reference, whatever its local
    // name.
    for (adapter::DOMElement* element : elements(m_pXMLDoc->getElementsByTagName(L"*"))) {
        xercesc::DOMNode* node = element->xercesNode();
        if (accounted.count(node) != 0)
            continue;
        xercesc::DOMNamedNodeMap* attributes = node->getAttributes();
        std::vector<svstring> ids;
        for (XMLSize_t i = 0; attributes != nullptr && i < attributes->getLength(); ++i) {
            xercesc::DOMNode* attribute = attributes->item(i);
            if (xercesc::XMLString::equals(attribute->getNamespaceURI(), relationshipsNs))
                ids.push_back(adapter::toWide(attribute->getNodeValue()));
        }
        if (ids.empty())
            continue;
        // An element with an mc:Fallback ancestor at any depth is skipped.
        bool mirrored = false;
        for (xercesc::DOMNode* up = node->getParentNode(); up != nullptr && !mirrored; up = up->getParentNode())
            mirrored = up->getNodeType() == xercesc::DOMNode::ELEMENT_NODE &&
                       xercesc::XMLString::equals(up->getNamespaceURI(), compatibilityNs) &&
                       xercesc::XMLString::equals(up->getLocalName(), fallback);
        if (mirrored)
            continue;
        // Each id is resolved through the main part's relationships; an id that yields no path
        // adds nothing.
        for (const svstring& id : ids) {
            const svstring path = GetImagePath(m_svstrArchivePath, id);
            if (!path.empty())
                m_otherUses.insert(path);
        }
    }
}

// The registry is keyed by image path: a second use of the same part only receives the stored
// format and index. An empty crop with an infinite target keeps whole any picture that m_otherUses
// names.
int DOCXDocument::Picture(PPTXPicInfo& use, bool knownOnly)
{
    const auto found = m_registered.find(use.imagePath);
    if (found != m_registered.end()) {
        use.format = found->second.second;
        return knownOnly && use.format == optfmt_Unknown ? -1 : found->second.first;
    }
    // The part is extracted once: its format is sniffed from the copy the picture keeps.
    std::unique_ptr<TempFile> file(new TempFile(true));
    // When GetImageFormat does not fill the file, the part is extracted here, so the picture
    // always receives a copy.
    if (!OOXMLUtils::GetImageFormat(m_pZip, use, *file)) {
        m_pZip->Open();
        m_pZip->Extract(use.imagePath, *file);
        m_pZip->Close();
    }
    // With knownOnly, an unknown format returns before registration, and unique_ptr frees the
    // temporary file.
    if (knownOnly && use.format == optfmt_Unknown)
        return -1;
    IOptimizableImage* picture =
        m_pICreateOptImage->CreateOptimizableImage(static_cast<OPTImageFormat>(use.format), file.get(), false);
    file.release(); // the picture owns its file from here on
    const int index = m_pIOptStream->AddOptimizable(picture);
    // Later calls for this path, from drawings or objects, find this index and format without
    // extracting again.
    m_registered[use.imagePath] = std::make_pair(index, use.format);
    if (m_otherUses.count(use.imagePath) != 0) {
        // Shown whole at a size no reader knows: every pixel stays.
        const double inf = std::numeric_limits<double>::infinity();
        picture->CropTarget(SVRectangle<double>(), SVRectangle<double>(0, 0, inf, inf));
    }
    return index;
}

// Requires at least one crop. Each crop goes back to the a:srcRect of the drawing its subLocation
// names, and the part is written once after all of them.
void DOCXDocument::Write(ZipCompression* pZip, const std::vector<std::pair<PPTXPicInfo, SVRectangle<double> > >& crops)
{
    require(pZip != nullptr && !crops.empty(), L"DOCXDocument::Write needs an archive and crops");
    m_pZip = pZip;
    load();
    const std::vector<adapter::DOMElement*> drawings =
        elements(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_W, m_svz_drawing));
    for (const auto& pair : crops) {
        std::vector<svstring> key;
        split(pair.first.subLocation, &key);
        int index = -1, count = -1;
        // Example: a key that splits into m_svz_pic, 2 and 5 names the third of five w:drawing
        // elements. If the part now holds six drawings, the key is refused.
        if (key.size() != 3 || key[0] != m_svz_pic || !OODrawingElement::Int32Value(key[1], index) ||
            !OODrawingElement::Int32Value(key[2], count) || count != static_cast<int>(drawings.size()) ||
            index < 0 || index >= count)
            unexpected(L"no drawing for the picture use " + pair.first.subLocation);
        adapter::DOMElement* drawing = drawings[index];
        const std::vector<adapter::DOMElement*> rects = descendants(drawing, OOXMLUtils::svzNS_A, m_svz_srcRect);
        structure(rects.size() <= 1, L"a drawing with more than one a:srcRect");
        const SVRectangle<double>& crop = pair.second;
        if (rects.empty())
            continue; // an uncropped use shows the whole picture: its crop stays empty
        adapter::DOMElement* rect = rects[0];
        // An empty crop removes the a:srcRect element instead of writing zeros.
        if (Empty(crop)) {
            rect->getParentNode()->removeChild(rect)->release();
            continue;
        }
        const double edges[4] = {crop.x1(), crop.y1(), crop.x2(), crop.y2()};
        const wchar_t* const names[4] = {m_svz_left, m_svz_top, m_svz_right, m_svz_bottom};
        // Each edge is converted by To1000thOfPercent and rounded by LongDoubleToLong; the last
        // argument tells UpdateCropAttribute whether the attribute already exists.
        for (int e = 0; e < 4; ++e)
            UpdateCropAttribute(rect->getAttributes(), names[e],
                                LongDoubleToLong(OOXMLUtils::To1000thOfPercent(edges[e])),
                                rect->hasAttribute(names[e]));
    }
    WritePart();
}

// Counts the part's w:kind elements in document order, as ScanObjects did for elementIndex. An
// index out of range, or an element detached from the tree, is a structure error.
adapter::DOMElement* DOCXDocument::ObjectElement(const svstring& kind, int index)
{
    const std::vector<adapter::DOMElement*> found =
        elements(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_W, kind.c_str()));
    if (index < 0 || static_cast<std::size_t>(index) >= found.size() || found[index]->getParentNode() == nullptr)
        unexpected(L"no w:" + kind + L" element at the object's position");
    return found[index];
}

// The new w:drawing takes the prefix already bound to the WordprocessingML namespace at the
// parent, or w, and replaces the object in the parent. The old element is released, and
// OODrawingElement fills the new one, taking nextId by reference for the ids it hands out. The
// part is written after each object.
void DOCXDocument::Flatten(ZipCompression* pZip, const svstring& kind, const OOEmbeddedInfo& object,
                           const SVRectangle<double>& crop, int minZOrder, long long& nextId)
{
    require(pZip != nullptr, L"pZip != NULL");
    m_pZip = pZip;
    load();
    adapter::DOMElement* element = ObjectElement(kind, object.elementIndex);
    adapter::DOMNode* parent = element->getParentNode();
    adapter::DOMElement* drawing = createQualified(
        m_pXMLDoc, OOXMLUtils::svzNS_W, boundPrefix(parent, OOXMLUtils::svzNS_W, L"w"), m_svz_drawing);
    parent->replaceChild(drawing, element);
    element->release();
    OODrawingElement(m_pXMLDoc, drawing, object, crop, minZOrder, nextId);
    WritePart();
}

// Takes nextId before minZOrder, unlike WriteFlattenedPict; both pass them to Flatten in the same
// order.
void DOCXDocument::WriteFlattened(ZipCompression* pZip, const OOEmbeddedInfo& object, const SVRectangle<double>& crop,
                                  long long& nextId, int minZOrder)
{
    Flatten(pZip, m_svz_object, object, crop, minZOrder, nextId);
}

void DOCXDocument::WriteFlattenedPict(ZipCompression* pZip, const OOEmbeddedInfo& object,
                                      const SVRectangle<double>& crop, int minZOrder, long long& nextId)
{
    Flatten(pZip, m_svz_pict, object, crop, minZOrder, nextId);
}

// The object stays in place; only the crop of its single v:imagedata is rewritten, and anything
// but exactly one v:imagedata is a structure error.
void DOCXDocument::WriteEmbedded(ZipCompression* pZip, const OOEmbeddedInfo& object, const SVRectangle<double>& crop,
                                 const svstring& kind)
{
    require(pZip != nullptr, L"pZip != NULL");
    m_pZip = pZip;
    load();
    adapter::DOMElement* element = ObjectElement(kind, object.elementIndex);
    const std::vector<adapter::DOMElement*> pictures =
        descendants(element, OOXMLUtils::svzNS_V, VmlDrawing::m_svz_imagedata);
    structure(pictures.size() == 1, L"an object without exactly one v:imagedata");
    VmlDrawing::WriteCrop(pictures[0], crop);
    WritePart();
}

// Reads the first v:shape's style. emuText throws for a left or top outside 32 bits; by then
// zIndex and both relative positions are already stored, and Placeable catches the exception.
void DOCXDocument::EOPictAnchor(OOEmbeddedInfo& object, adapter::DOMNode* pPict)
{
    const std::vector<adapter::DOMElement*> shapes =
        descendants(asElement(pPict, L"pPict"), OOXMLUtils::svzNS_V, kShape);
    if (shapes.empty())
        unexpected(svstring());
    const svstring style = DOMImpl::GetAttributeStringValue(shapes[0]->getAttributes(), L"style", svstring());
    // The stacking first: an object whose margins are refused still stacks by its z-index.
    object.zIndex = OOXMLUtils::ZIndexFromStype(style);
    object.horizontalRelative = OOXMLUtils::MSOPHorRelFromStyle(style);
    object.verticalRelative = OOXMLUtils::MSOPVertRelFromStyle(style);
    object.anchorLeft = emuText(OOXMLUtils::leftFromStyle(style));
    object.anchorTop = emuText(OOXMLUtils::topFromStyle(style));
}

// No w10:wrap gives an empty string, which ScanObjects treats as no wrap. More than one is a
// structure error; otherwise the type attribute is returned as written.
svstring DOCXDocument::EOWrapType(adapter::DOMNode* pPict)
{
    const std::vector<adapter::DOMElement*> wraps =
        descendants(asElement(pPict, L"pPict"), OOXMLUtils::svzNS_W10, kWrap);
    if (wraps.empty())
        return svstring();
    if (wraps.size() > 1)
        unexpected(svstring());
    return wraps[0]->getAttribute(L"type");
}

} // namespace svtrengine
