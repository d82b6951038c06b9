/*
 * Reads and edits one VML drawing part kept in a zip archive: Load extracts and parses it into a
 * DOM, lookups and edits then work on that in-memory document, and Save writes it back.
 * ShapeElement is the shared lookup: ImageData, CropRect and RemoveFlattenedShapeElement all start
 * from the v:shape it returns, and imageDataOf narrows that to the shape's single v:imagedata.
 * Picture references resolve through the relationships of the drawing part itself. Crops pass
 * between attribute text and fractions through CropValue and WriteCrop. Load must run before the
 * other instance members, as their asserts on the document and archive pointers require.
 */
#include "optimize/VmlDrawing.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMNamedNodeMapAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/xml/XMLStrings.h"
#include "package/zip/ZipCompression.h"
#include "parts/CommonUtilityXML.h"
#include "parts/Relationships.h"
#include "records/OOEmbeddedInfo.h"

#include <cassert>

namespace svtrengine {

const wchar_t VmlDrawing::m_svz_shape[] = L"shape";
const wchar_t VmlDrawing::m_svz_imagedata[] = L"imagedata";
const wchar_t VmlDrawing::m_svz_relid[] = L"relid";
const wchar_t VmlDrawing::m_svz_id[] = L"id";
const wchar_t VmlDrawing::m_svz_spid[] = L"spid";
const wchar_t VmlDrawing::m_svz_type[] = L"type";
const wchar_t VmlDrawing::m_svz_style[] = L"style";
const wchar_t VmlDrawing::m_svz_title[] = L"title";
const wchar_t VmlDrawing::m_svz_cropleft[] = L"cropleft";
const wchar_t VmlDrawing::m_svz_croptop[] = L"croptop";
const wchar_t VmlDrawing::m_svz_cropright[] = L"cropright";
const wchar_t VmlDrawing::m_svz_cropbottom[] = L"cropbottom";
const wchar_t VmlDrawing::m_svz_grayscale[] = L"grayscale";
const wchar_t VmlDrawing::m_svz_bilevel[] = L"bilevel";
const wchar_t VmlDrawing::m_svz_fill[] = L"fill";
const wchar_t VmlDrawing::m_svz_stroke[] = L"stroke";
const wchar_t VmlDrawing::m_svz_lock[] = L"lock";
const wchar_t VmlDrawing::m_svz_dmc[] = L"detectmouseclick";
const wchar_t VmlDrawing::m_svz_on[] = L"on";
const wchar_t VmlDrawing::m_svz_ext[] = L"ext";
const wchar_t VmlDrawing::m_svz_aspectratio[] = L"aspectratio";
const wchar_t VmlDrawing::m_svz_position[] = L"position";
const wchar_t VmlDrawing::m_svz_selection[] = L"selection";
const wchar_t VmlDrawing::m_svz_grouping[] = L"grouping";
const wchar_t VmlDrawing::m_svz_Anchor[] = L"Anchor";

// The allow-lists of the flatten check; the constructor copies each into a member vector that
// CheckCanFlattenShape searches.
const wchar_t* const VmlDrawing::m_aShapeAttrs[4] = {m_svz_id, m_svz_type, m_svz_style, m_svz_spid};
const wchar_t* const VmlDrawing::m_aImagedataAttrs[8] = {m_svz_relid,     m_svz_title,      m_svz_cropleft,
                                                         m_svz_croptop,   m_svz_cropright,  m_svz_cropbottom,
                                                         m_svz_grayscale, m_svz_bilevel};
const wchar_t* const VmlDrawing::m_aShapeChildren[4] = {m_svz_imagedata, m_svz_fill, m_svz_stroke, m_svz_lock};
const wchar_t* const VmlDrawing::m_aFillAttrs[2] = {m_svz_dmc, m_svz_on};
const wchar_t* const VmlDrawing::m_aStrokeAttrs[1] = {m_svz_on};
const wchar_t* const VmlDrawing::m_aLockAttrs[5] = {m_svz_ext, m_svz_aspectratio, m_svz_position, m_svz_selection,
                                                    m_svz_grouping};

namespace {

// N is deduced from the array type, so each table is copied whole, in its order.
template <size_t N>
void appendTable(std::vector<svstring>& list, const wchar_t* const (&table)[N])
{
    for (size_t i = 0; i < N; ++i)
        list.push_back(table[i]);
}

// Throws the structure error that ImageData catches in order to keep the object embedded; the
// condition text travels only as the error's detail.
[[noreturn]] void unexpected(const wchar_t* condition)
{
    throw UnexpectedStructureException(new StringErrorDetail(condition));
}

// Null when the node is not an element; callers assert against that.
adapter::DOMElement* elementOrNull(adapter::DOMNode* node)
{
    return dynamic_cast<adapter::DOMElement*>(node);
}

} // namespace

// Each instance fills its six lookup vectors once, from the static tables.
VmlDrawing::VmlDrawing() : m_pXMLDoc(nullptr), m_pZip(nullptr), m_tempFile(true)
{
    appendTable(m_vShapeAttrs, m_aShapeAttrs);
    appendTable(m_vImagedataAttrs, m_aImagedataAttrs);
    appendTable(m_vShapeChildren, m_aShapeChildren);
    appendTable(m_vFillAttrs, m_aFillAttrs);
    appendTable(m_vStrokeAttrs, m_aStrokeAttrs);
    appendTable(m_vLockAttrs, m_aLockAttrs);
}

VmlDrawing::~VmlDrawing() {}

// The document pointer is cleared before parsing, so if loadPart throws, no document from an
// earlier Load remains for later calls to use.
void VmlDrawing::Load(ZipCompression* zip, const svstring& partPath)
{
    assert(zip != nullptr && "pZip != NULL");
    m_svstrPartPath = partPath;
    m_pZip = zip;
    m_pXMLDoc = nullptr;
    m_pXMLDoc = loadPart(m_domImpl, m_pZip, m_svstrPartPath, m_tempFile);
}

void VmlDrawing::Save()
{
    assert(m_pZip != nullptr && "m_pZip != NULL");
    assert(m_pXMLDoc != nullptr && "m_pXMLDoc != NULL");
    TempFile file(true);
    // The document is serialized to a fresh temporary file first. The archive is opened only for
    // the replacement and committed and closed again, so each Save commits on its own.
    DOMImpl::WriteDomToFile(m_pXMLDoc, file.name());
    m_pZip->Open();
    m_pZip->ReplaceInArchive(file.name(), m_svstrPartPath);
    m_pZip->CommitAndClose();
}

bool VmlDrawing::FileIsInUse()
{
    assert(m_pXMLDoc != nullptr && "m_pXMLDoc != NULL");
    // Counts v:shape elements anywhere in the document, in the VML namespace only.
    return m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_V, m_svz_shape)->getLength() > 0;
}

bool VmlDrawing::ImageReferenced(const svstring& relId) const
{
    assert(m_pXMLDoc != nullptr && "m_pXMLDoc != NULL");
    adapter::DOMNodeList* pictures = m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_V, m_svz_imagedata);
    // Stops at the first v:imagedata in document order whose o:relid matches.
    for (unsigned long i = 0; i < pictures->getLength(); ++i) {
        adapter::DOMNode* picture = pictures->item(i);
        if (DOMImpl::GetAttributeStringValue(picture->getAttributes(), m_svz_relid, OOXMLUtils::svzNS_O) == relId)
            return true;
    }
    return false;
}

adapter::DOMElement* VmlDrawing::ShapeElement(const OOEmbeddedInfo& object) const
{
    assert(m_pXMLDoc != nullptr && "m_pXMLDoc != NULL");
    // An object without a shape id would otherwise take the first shape lacking an id or
    // spid: another object's preview, read, cropped or even removed in its place.
    if (object.shapeId.empty())
        return nullptr;
    adapter::DOMNodeList* shapes = m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_V, m_svz_shape);
    for (unsigned long i = 0; i < shapes->getLength(); ++i) {
        adapter::DOMNode* shape = shapes->item(i);
        // Both ids are compared on each shape in document order, so an earlier shape matched by
        // o:spid wins over a later one matched by id.
        if (ShapeId(shape) == object.shapeId || ShapeSpid(shape) == object.shapeId)
            return elementOrNull(shape);
    }
    return nullptr;
}

void VmlDrawing::RemoveFlattenedShapeElement(const OOEmbeddedInfo& object)
{
    adapter::DOMElement* shape = ShapeElement(object);
    if (shape == nullptr)
        return;
    adapter::DOMNode* parent = shape->getParentNode();
    assert(parent != nullptr);
    // removeChild detaches the node and release frees it, so no pointer to that shape or its
    // descendants may be used afterwards.
    parent->removeChild(shape)->release();
}

void VmlDrawing::ImageData(OOEmbeddedInfo& object, bool geometry)
{
    adapter::DOMElement* shape = ShapeElement(object);
    if (shape == nullptr)
        return;
    // A malformed preview shape sinks nothing: the object keeps what it had and stays an
    // embedded object.
    const OOEmbeddedInfo before = object;
    // With geometry, the shape rectangle and anchor text stay set even on failure: only the
    // picture reference and crop roll back, ShapeLook still runs and the flatten check does not.
    if (geometry) {
        object.shapeRect = Target(shape);
        object.anchorText = Anchor(shape);
        try {
            CropImage(object, shape);
        } catch (const UnexpectedStructureException&) {
            object.relId = before.relId;
            object.imagePath = before.imagePath;
            object.imageTarget = before.imageTarget;
            object.crop = before.crop;
            object.keepUnflattened = true;
        }
        if (!ShapeLook(object, shape))
            object.keepUnflattened = true;
        return;
    }
    // Without geometry the whole object is restored, including anything CheckCanFlattenShape had
    // raised, before it is marked to stay embedded.
    try {
        CropImage(object, shape);
        CheckCanFlattenShape(object, shape);
    } catch (const UnexpectedStructureException&) {
        object = before;
        object.keepUnflattened = true;
    }
}

adapter::DOMElement* VmlDrawing::imageDataOf(adapter::DOMNode* pShape)
{
    adapter::DOMElement* shape = elementOrNull(pShape);
    assert(shape != nullptr);
    // The search covers all descendants, so a v:imagedata nested inside another child counts too;
    // both zero and two matches throw.
    adapter::DOMNodeList* pIDataNodes = shape->getElementsByTagNameNS(OOXMLUtils::svzNS_V, m_svz_imagedata);
    if (pIDataNodes->getLength() != 1)
        unexpected(L"1 == pIDataNodes->getLength()");
    adapter::DOMElement* element = elementOrNull(pIDataNodes->item(0));
    assert(element != nullptr);
    return element;
}

void VmlDrawing::CropImage(OOEmbeddedInfo& object, adapter::DOMNode* pShape)
{
    adapter::DOMElement* picture = imageDataOf(pShape);
    adapter::DOMNamedNodeMap* attributes = picture->getAttributes();
    // Fields are assigned one by one, so a throw after the first assignment leaves a mix of old
    // and new values, which ImageData undoes.
    object.relId = DOMImpl::GetAttributeStringValue(attributes, m_svz_relid, OOXMLUtils::svzNS_O);
    // The relationships are those of this drawing part, and imagePath and imageTarget come from
    // two separate lookups of the same relId.
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(m_svstrPartPath), m_pZip);
    object.imagePath = relationships.GetTargetFile(object.relId);
    object.imageTarget = relationships.GetTarget(object.relId);
    object.crop = ReadCrop(picture);
}

double VmlDrawing::CropValue(const svstring& value)
{
    svstring text = value;
    // 'f' is tested before '%', and each branch drops only the last character, so the marker is
    // expected at the end. "16384f" passes 16384 on to the conversion; "25%" gives 25 / 100 =
    // 0.25.
    if (text.find(L'f') != svstring::npos) {
        // Fixed point: 1/65536 of the picture per unit, "16384f" is a quarter.
        text.erase(text.size() - 1);
        return OOXMLUtils::from65536thOfPercent(_wtof(text.c_str()));
    }
    if (text.find(L'%') != svstring::npos) {
        text.erase(text.size() - 1);
        return _wtof(text.c_str()) / 100.0;
    }
    // A plain number is the fraction itself ("0.25" is a quarter).
    return _wtof(text.c_str());
}

namespace {

double cropValue(adapter::DOMElement* pIDataElement, const wchar_t* name)
{
    // An absent attribute counts 0 without reaching CropValue.
    if (!pIDataElement->hasAttribute(name))
        return 0;
    return VmlDrawing::CropValue(pIDataElement->getAttribute(name));
}

} // namespace

SVRectangle<double> VmlDrawing::ReadCrop(adapter::DOMElement* pIDataElement)
{
    assert(pIDataElement != nullptr);
    // Left, top, right and bottom become x1, y1, x2 and y2, the order WriteCrop reads them back
    // in.
    return SVRectangle<double>(cropValue(pIDataElement, m_svz_cropleft), cropValue(pIDataElement, m_svz_croptop),
                               cropValue(pIDataElement, m_svz_cropright), cropValue(pIDataElement, m_svz_cropbottom));
}

void VmlDrawing::WriteCrop(adapter::DOMElement* pIDataElement, const SVRectangle<double>& crop)
{
    assert(pIDataElement != nullptr);
    // A quarter (0.25) is written as "16384f", the value CropValue reads back as a quarter.
    const double edges[4] = {crop.x1(), crop.y1(), crop.x2(), crop.y2()};
    const wchar_t* const names[4] = {m_svz_cropleft, m_svz_croptop, m_svz_cropright, m_svz_cropbottom};
    for (int i = 0; i < 4; ++i)
        CropAttribute(pIDataElement, names[i],
                      CommonUtilityXML::LongDoubleToLong(OOXMLUtils::to65536thOfPercent(edges[i])));
}

void VmlDrawing::CropAttribute(adapter::DOMElement* pIDataElement, const wchar_t* name, int value)
{
    // A zero edge removes the attribute instead of writing "0f"; either way it reads back as 0.
    // Removal looks the name up with no namespace.
    if (value == 0) {
        if (pIDataElement->hasAttribute(name))
            DOMImpl::RemoveAttribute(pIDataElement->getAttributes(), name, L"");
        return;
    }
    // Non-zero values, negatives included, become the integer followed by "f": -3277 is written as
    // "-3277f".
    pIDataElement->setAttribute(name, (CommonUtilityXML::LongToString(value) + L"f").c_str());
}

void VmlDrawing::CropRect(const OOEmbeddedInfo& object, SVRectangle<double> crop)
{
    adapter::DOMElement* shape = ShapeElement(object);
    // Unlike ImageData, a missing shape is an error here, since the crop has nowhere to go.
    if (shape == nullptr)
        unexpected(L"pIDataElement");
    WriteCrop(imageDataOf(shape), crop);
}

SVRectangle<double> VmlDrawing::Target(adapter::DOMNode* pShape)
{
    // The rectangle comes from the style attribute, with width and height added to left and top:
    // left 10, top 20, width 100 and height 50 give (10, 20, 110, 70).
    const svstring style = DOMImpl::GetAttributeStringValue(pShape->getAttributes(), m_svz_style, L"");
    const double left = OOXMLUtils::leftFromStyle(style);
    const double top = OOXMLUtils::topFromStyle(style);
    const double width = OOXMLUtils::widthFromStyle(style);
    const double height = OOXMLUtils::heightFromStyle(style);
    return SVRectangle<double>(left, top, left + width, top + height);
}

svstring VmlDrawing::Anchor(adapter::DOMNode* pShape)
{
    adapter::DOMElement* shape = elementOrNull(pShape);
    assert(shape != nullptr);
    // x:Anchor is looked for at any depth below the shape, in the namespace OOXMLUtils names
    // svzNS_XLS.
    adapter::DOMNodeList* pAnchorNodes = shape->getElementsByTagNameNS(OOXMLUtils::svzNS_XLS, m_svz_Anchor);
    // Without one anchor the shape gives no cells; the object may still have its own.
    if (pAnchorNodes->getLength() != 1)
        return svstring();
    // The anchor's text content is returned as written, without parsing.
    return adapter::toWide(pAnchorNodes->item(0)->getTextContent());
}

} // namespace svtrengine
