#include "xlsx/XLSXSheet.h"

#include "foundation/Exception.h"
#include "optimize/ICreateOptimizableImage.h"
#include "optimize/IOptimizableImage.h"
#include "optimize/IOptimizableStream.h"
#include "optimize/PackagePaths.h"
#include "optimize/VmlDrawing.h"
#include "package/OOXMLUtils.h"
#include "package/xml/AdapterFactoryRegistry.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ZipCompression.h"
#include "parts/Relationships.h"
#include "xlsx/OODrawingXML.h"

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <cerrno>
#include <climits>
#include <cwchar>

namespace svtrengine {

namespace {
const wchar_t kDrawing[] = L"drawing";
const wchar_t kOleObject[] = L"oleObject";
const wchar_t kOleObjects[] = L"oleObjects";
const wchar_t kFallback[] = L"Fallback";
const wchar_t kId[] = L"id";
const wchar_t kShapeId[] = L"shapeId";
const wchar_t kDvAspect[] = L"dvAspect";
const wchar_t kProgId[] = L"progId";
const wchar_t kCNvPr[] = L"cNvPr";
const wchar_t kShapePrefix[] = L"_x0000_s";
const wchar_t kLegacyDrawing[] = L"legacyDrawing";
const wchar_t kAlternateContent[] = L"AlternateContent";
const wchar_t kChoice[] = L"Choice";
const wchar_t kNS_MC[] = L"http://schemas.openxmlformats.org/markup-compatibility/2006";
// The worksheet's children that must follow x:drawing, in the order the schema gives them.
const wchar_t* const kAfterDrawing[] = {L"legacyDrawing", L"legacyDrawingHF", L"drawingHF", L"picture",
                                        L"oleObjects", L"controls", L"webPublishItems", L"tableParts",
                                        L"extLst"};

bool named(const xercesc::DOMNode* node, const wchar_t* ns, const wchar_t* localName)
{
    if (node == nullptr || node->getNodeType() != xercesc::DOMNode::ELEMENT_NODE || node->getLocalName() == nullptr)
        return false;
    const XMLCh* uri = node->getNamespaceURI();
    return adapter::toWide(node->getLocalName()) == localName && uri != nullptr && adapter::toWide(uri) == ns;
}

// The first child element of that name, or null.
xercesc::DOMNode* childNamed(const xercesc::DOMNode* parent, const wchar_t* ns, const wchar_t* localName)
{
    if (parent == nullptr)
        return nullptr;
    for (xercesc::DOMNode* child = parent->getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (named(child, ns, localName))
            return child;
    return nullptr;
}

xercesc::DOMNode* firstChildElement(const xercesc::DOMNode* parent)
{
    for (xercesc::DOMNode* child = parent->getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE)
            return child;
    return nullptr;
}

// Whether a child of the worksheet root must stay after x:drawing: one of the elements the
// schema puts after it, or an alternate-content block whose first choice holds one.
bool followsDrawing(const xercesc::DOMNode* child, const svstring& ns)
{
    const xercesc::DOMNode* element = child;
    if (named(element, kNS_MC, kAlternateContent)) {
        const xercesc::DOMNode* choice = firstChildElement(element);
        element = choice != nullptr ? firstChildElement(choice) : nullptr;
    }
    for (const wchar_t* name : kAfterDrawing)
        if (named(element, ns.c_str(), name))
            return true;
    return false;
}

// A whole number of at most nine digits (cells and EMU offsets of an object's anchor).
bool wholeNumber(const svstring& text)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (wchar_t c : text)
        if (c < L'0' || c > L'9')
            return false;
    return true;
}

// "col, colOff, row, rowOff" of an x:from or x:to; false when a value is missing or not a
// whole number.
bool anchorCorner(const xercesc::DOMNode* corner, svstring* text)
{
    static const wchar_t* const kFields[] = {L"col", L"colOff", L"row", L"rowOff"};
    for (const wchar_t* field : kFields) {
        const xercesc::DOMNode* value = childNamed(corner, OOXMLUtils::svzNS_XDR, field);
        if (value == nullptr || value->getTextContent() == nullptr)
            return false;
        svstring number = adapter::toWide(value->getTextContent());
        const std::size_t first = number.find_first_not_of(L" \t\r\n");
        const std::size_t last = number.find_last_not_of(L" \t\r\n");
        number = first == svstring::npos ? svstring() : number.substr(first, last - first + 1);
        if (!wholeNumber(number))
            return false;
        if (!text->empty())
            *text += L", ";
        *text += number;
    }
    return true;
}

// The anchor of the object's x:objectPr: on the element itself or, for the bare twin of an
// alternate-content block, on the x:oleObject of its mc:Choice branch. "" when there is none
// or it is not whole numbers.
svstring objectAnchor(adapter::DOMElement* element)
{
    const xercesc::DOMNode* object = element->xercesNode();
    const xercesc::DOMNode* objectPr = childNamed(object, OOXMLUtils::svzNS_X, L"objectPr");
    const xercesc::DOMNode* parent = object->getParentNode();
    if (objectPr == nullptr && parent != nullptr && named(parent, kNS_MC, L"Fallback")) {
        const xercesc::DOMNode* block = parent->getParentNode();
        for (xercesc::DOMNode* choice = block != nullptr ? block->getFirstChild() : nullptr;
             choice != nullptr && objectPr == nullptr; choice = choice->getNextSibling())
            if (named(choice, kNS_MC, kChoice))
                objectPr = childNamed(childNamed(choice, OOXMLUtils::svzNS_X, kOleObject), OOXMLUtils::svzNS_X,
                                      L"objectPr");
    }
    const xercesc::DOMNode* anchor = childNamed(objectPr, OOXMLUtils::svzNS_X, L"anchor");
    svstring text;
    if (anchor == nullptr || !anchorCorner(childNamed(anchor, OOXMLUtils::svzNS_X, L"from"), &text) ||
        !anchorCorner(childNamed(anchor, OOXMLUtils::svzNS_X, L"to"), &text))
        return svstring();
    return text;
}

// Takes the node out of its parent and releases it through its facade, so that no facade
// outlives the node.
void removeAndRelease(xercesc::DOMNode* node)
{
    xercesc::DOMNode* parent = node->getParentNode();
    require(parent != nullptr, L"pRemovedNode");
    require(parent->removeChild(node) == node, L"pRemovedNode");
    adapter::AdapterFactoryRegistry::create(node)->release();
}

// Whether the element holds nothing but white space.
bool emptyButSpace(const xercesc::DOMNode* element)
{
    for (xercesc::DOMNode* child = element->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (child->getNodeType() != xercesc::DOMNode::TEXT_NODE)
            return false;
        const svstring text = adapter::toWide(child->getNodeValue());
        if (text.find_first_not_of(L" \t\r\n") != svstring::npos)
            return false;
    }
    return true;
}

svstring plainAttribute(adapter::DOMElement* element, const wchar_t* name)
{
    return DOMImpl::GetAttributeStringValue(element->getAttributes(), name, svstring());
}

// The VML shape id of an object: "" when the object names no shape, so that it matches none.
svstring shapeIdOf(adapter::DOMElement* element)
{
    const svstring number = plainAttribute(element, kShapeId);
    return number.empty() ? svstring() : kShapePrefix + number;
}

// A decimal attribute as the drawing application writes ids (leading white space and a sign
// allowed, reading stops at the first other character, no digits read 0), kept in 64 bits.
bool readId(const svstring& text, long long* value)
{
    errno = 0;
    wchar_t* end = nullptr;
    const long long read = std::wcstoll(text.c_str(), &end, 10);
    if (errno == ERANGE)
        return false;
    *value = read;
    return true;
}
} // namespace

XLSXSheet::XLSXSheet(const svstring& partPath, ZipCompression* pZip, Settings* pSettings, Progress* pProgress)
    : m_pXMLDoc(nullptr), m_pZip(pZip), m_tempFile(true), m_svstrPartPath(partPath), m_bLoaded(false),
      m_pICreateOptImage(nullptr), m_pIOptStream(nullptr), m_pSettings(pSettings), m_pProgress(pProgress),
      m_bVmlLooked(false)
{
}

XLSXSheet::~XLSXSheet() {}

void XLSXSheet::Read(IOptimizableStream* pIOptStream, std::vector<svstring>* pvDrawings,
                     std::vector<std::shared_ptr<NestedInfo> >& nested, std::vector<OOEmbeddedInfo>& embedded,
                     std::vector<OOEmbeddedInfo>& /*pictEmbedded*/, ICreateOptimizableImage* pICreateOptImage)
{
    require(pvDrawings != nullptr, L"pvDrawings != NULL");
    require(pIOptStream != nullptr, L"pIOptStream != NULL");
    m_pIOptStream = pIOptStream;
    m_pICreateOptImage = pICreateOptImage;
    if (!m_bLoaded) {
        load(nested, embedded);
        m_bLoaded = true;
    }
    pvDrawings->insert(pvDrawings->end(), m_vDrawings.begin(), m_vDrawings.end());
}

void XLSXSheet::load(std::vector<std::shared_ptr<NestedInfo> >& nested, std::vector<OOEmbeddedInfo>& embedded)
{
    require(m_pZip != nullptr, L"m_pZip != NULL");
    m_pXMLDoc = loadPart(m_domImpl, m_pZip, m_svstrPartPath, m_tempFile);
    require(m_pXMLDoc != nullptr, L"m_pXMLDoc != NULL");
    getRefIds();
    getDrawings();
    getNestedEmbeddedInfos(nested, embedded);
}

void XLSXSheet::getRefIds()
{
    m_vRefIds.clear();
    for (adapter::DOMElement* drawing :
         DOMImpl::ElementsOf(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_X, kDrawing)))
        m_vRefIds.push_back(DOMImpl::GetAttributeStringValue(drawing->getAttributes(), kId, OOXMLUtils::svzNS_R));
}

void XLSXSheet::getDrawings()
{
    m_vDrawings.clear();
    if (m_vRefIds.empty())
        return;
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(m_svstrPartPath), m_pZip);
    std::vector<svstring> targets;
    relationships.GetTargetFiles(m_vRefIds, &targets);
    // A missing or external relationship names no drawing part of this package.
    for (const svstring& target : targets)
        if (!target.empty())
            m_vDrawings.push_back(target);
}

void XLSXSheet::getNestedEmbeddedInfos(std::vector<std::shared_ptr<NestedInfo> >& nested,
                                       std::vector<OOEmbeddedInfo>& embedded)
{
    require(m_pSettings != nullptr, L"m_pSettings != NULL");
    require(m_pIOptStream != nullptr, L"m_pIOptStream != NULL");
    const std::vector<adapter::DOMElement*> objects =
        DOMImpl::ElementsOf(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_X, kOleObject));
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(m_svstrPartPath), m_pZip);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        adapter::DOMElement* element = objects[i];
        require(i <= static_cast<std::size_t>(INT_MAX), L"oleObject position");
        const int position = static_cast<int>(i);
        // The object stands in x:oleObjects, or in the branch of an alternate-content block
        // that every reader understands; its mc:Choice twin is the same object again.
        adapter::DOMNode* parent = element->getParentNode();
        const svstring parentName = parent && parent->getLocalName() ? parent->getLocalName() : L"";
        if (parentName != kOleObjects && parentName != kFallback)
            continue;
        const svstring id = DOMImpl::GetAttributeStringValue(element->getAttributes(), kId, OOXMLUtils::svzNS_R);
        if (id.empty())
            continue;
        const svstring target = relationships.GetTargetFile(id);
        if (target.empty())
            continue;
        if (OOXMLUtils::OptimizableType(target) != 0)
            addNested(element, position, target, nested);
        else
            addEmbedded(element, position, id, embedded);
    }
}

VmlDrawing* XLSXSheet::vmlDrawing()
{
    if (!m_bVmlLooked) {
        m_bVmlLooked = true;
        m_svstrVmlPath = EODrawingPath(m_svstrPartPath);
        if (!m_svstrVmlPath.empty()) {
            m_pVml.reset(new VmlDrawing());
            try {
                m_pVml->Load(m_pZip, m_svstrVmlPath);
            } catch (const svXMLException&) {
                // Legacy drawings are often not XML (an unclosed <br> in a comment's text):
                // such a part shows no preview that could stand in for an object, and the
                // worksheet's objects stay as they are.
                m_pVml.reset();
            }
        }
    }
    return m_pVml.get();
}

void XLSXSheet::addNested(adapter::DOMElement* element, int position, const svstring& target,
                          std::vector<std::shared_ptr<NestedInfo> >& nested)
{
    std::shared_ptr<NestedInfo> info(new NestedInfo());
    info->zorder.zOrder = position;
    info->zorder.sheetPath = m_svstrPartPath;
    // The package's object still counts for the stacking rule where its preview shape lies;
    // a worksheet without a VML drawing gives it no rectangle, but the package is optimized
    // all the same.
    if (VmlDrawing* vml = vmlDrawing()) {
        OOEmbeddedInfo scratch;
        scratch.shapeId = shapeIdOf(element);
        vml->ImageData(scratch, true);
        info->zorder.rect = scratch.shapeRect;
    }
    info->partName = target;
    m_pZip->Open();
    m_pZip->Extract(info->partName, *info->inputFile);
    m_pZip->Close();
    m_pIOptStream->Nested(*info, target, m_pSettings, m_pProgress);
    nested.push_back(info);
}

void XLSXSheet::addEmbedded(adapter::DOMElement* element, int position, const svstring& relId,
                            std::vector<OOEmbeddedInfo>& embedded)
{
    OOEmbeddedInfo object;
    object.elementIndex = position;
    object.containerPartPath = m_svstrPartPath;
    object.objectRelId = relId;
    VmlDrawing* vml = vmlDrawing();
    // Without a VML drawing the object has no preview that could stand in for it.
    if (vml == nullptr)
        return;
    object.partPath = m_svstrVmlPath;
    EOBinTarget(object, m_svstrPartPath);
    object.shapeId = shapeIdOf(element);
    vml->ImageData(object, true);
    object.objectAnchorText = objectAnchor(element);
    // No shape, or a shape that names no preview part: a picture built for it would show
    // nothing, so the object stays what it is (and, staying, keeps the objects stacked above
    // it from being flattened).
    if (vml->ShapeElement(object) == nullptr || object.imagePath.empty())
        object.keepUnflattened = true;
    // Cells or a rectangle no picture anchor can hold: the object stays, its preview is
    // still optimized.
    if (!OODrawingXML::CanBuild(object))
        object.keepUnflattened = true;
    registerPreview(object, embedded);

    if (plainAttribute(element, kDvAspect) == L"DVASPECT_ICON") {
        object.showAsIcon = true;
    } else {
        const svstring progId = plainAttribute(element, kProgId);
        if (progId == L"Package2")
            object.showAsIcon = true;
        else if (progId == L"Acrobat Document" || progId.find(L"AcroExch.Document") != svstring::npos)
            object.isAcrobat = true;
    }
    embedded.push_back(object);
}

void XLSXSheet::registerPreview(OOEmbeddedInfo& object, const std::vector<OOEmbeddedInfo>& embedded)
{
    // Earlier objects showing the same preview part share its picture (and its part was
    // sniffed already): only the format is read for this record then.
    int imageIndex = -1;
    for (const OOEmbeddedInfo& other : embedded)
        if (other.imagePath == object.imagePath && other.format != 0 && other.format != optfmt_Unknown) {
            imageIndex = other.imageIndex;
            break;
        }
    std::unique_ptr<TempFile> part;
    if (imageIndex >= 0 || object.imagePath.empty()) {
        OOXMLUtils::GetImageFormat(m_pZip, object);
    } else {
        part.reset(new TempFile(true));
        if (!OOXMLUtils::GetImageFormat(m_pZip, object, *part))
            part.reset();
    }
    const OPTImageFormat format = static_cast<OPTImageFormat>(object.format);
    if (format == optfmt_Unknown)
        return;

    if (imageIndex < 0) {
        require(m_pICreateOptImage != nullptr, L"m_pICreateOptImage != NULL");
        m_pZip->Open();
        if (!part) {
            part.reset(new TempFile(true));
            m_pZip->Extract(object.imagePath, *part);
        }
        const long long stored = m_pZip->StoredSize(object.imagePath);
        m_pZip->Close();
        std::unique_ptr<IOptimizableImage> picture(
            m_pICreateOptImage->CreateOptimizableImage(format, part.get(), false));
        require(picture != nullptr, L"pIOtpImage != NULL");
        // A part the package deflates well costs less than its size: a result must beat that.
        if (stored > 0 && stored <= 0xFFFFFFFFLL)
            picture->StoredSize(static_cast<unsigned int>(stored));
        // From here the picture owns its file, and the stream the picture.
        part.release();
        imageIndex = m_pIOptStream->AddOptimizable(picture.release());
    }
    object.imageIndex = imageIndex;
    IOptimizableImage* picture = m_pIOptStream->GetOptimizable(imageIndex);
    require(picture != nullptr, L"pIOtpImage != NULL");
    object.cropIndex = picture->CropTarget(object.crop, object.shapeRect);
}

svstring XLSXSheet::EODrawingPath(const svstring& partPath)
{
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(partPath), m_pZip);
    return relationships.DrawingPath();
}

void XLSXSheet::EOBinTarget(OOEmbeddedInfo& object, const svstring& partPath)
{
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(partPath), m_pZip);
    object.objectPartPath = relationships.GetTargetFile(object.objectRelId);
}

svstring XLSXSheet::GetImagePath(const svstring& partPath, const svstring& relId)
{
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(partPath), m_pZip);
    return relationships.GetTargetFile(relId);
}

int XLSXSheet::CNvPrId(const svstring& drawingPath)
{
    require(m_pZip != nullptr, L"m_pZip != NULL");
    TempFile file(true);
    DOMImpl dom;
    adapter::DOMDocument* pXMLDoc = loadPart(dom, m_pZip, drawingPath, file);
    require(pXMLDoc != nullptr, L"pXMLDoc != NULL");
    long long largest = 1;
    for (adapter::DOMElement* cNvPr :
         DOMImpl::ElementsOf(pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_XDR, kCNvPr))) {
        structure(cNvPr->hasAttribute(kId), L"xdr:cNvPr without id in " + drawingPath);
        long long id = 0;
        structure(readId(plainAttribute(cNvPr, kId), &id), L"xdr:cNvPr id out of range in " + drawingPath);
        if (id > largest)
            largest = id;
    }
    // The ids are unsigned 32-bit numbers in the part, the next one is an int here.
    structure(largest < INT_MAX, L"no drawing-object id left after the largest in " + drawingPath);
    return static_cast<int>(largest + 1);
}

void XLSXSheet::loadForEdit(ZipCompression* pZip)
{
    require(pZip != nullptr, L"pZip");
    m_pZip = pZip;
    m_pXMLDoc = loadPart(m_domImpl, m_pZip, m_svstrPartPath, m_tempFile);
    require(m_pXMLDoc != nullptr, L"m_pXMLDoc != NULL");
}

void XLSXSheet::WriteFlattened(ZipCompression* pZip, OOEmbeddedInfo& object, SVRectangle<double> crop,
                               std::vector<svstring>& createdDrawings)
{
    loadForEdit(pZip);
    adapter::DOMElement* root = m_pXMLDoc->getDocumentElement();
    require(root != nullptr, L"pRootElement");
    DrawingFile(object, root, createdDrawings);
    OODrawingXML picture(m_pZip, object, crop);
    savePart(m_pZip, m_pXMLDoc, m_svstrPartPath);
}

void XLSXSheet::DrawingFile(OOEmbeddedInfo& object, adapter::DOMElement* root, std::vector<svstring>& createdDrawings)
{
    require(root != nullptr, L"pRootElement");
    const svstring sheetRels = OOXMLUtils::GetRelsForArchivePath(m_svstrPartPath);
    const std::vector<adapter::DOMElement*> drawings =
        DOMImpl::ElementsOf(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_X, kDrawing));
    if (!drawings.empty()) {
        const svstring id = DOMImpl::GetAttributeStringValue(drawings.front()->getAttributes(), kId, OOXMLUtils::svzNS_R);
        {
            Relationships relationships(sheetRels, m_pZip);
            object.drawingPartPath = relationships.GetTargetFile(id);
            structure(!object.drawingPartPath.empty(), L"x:drawing without a drawing part in " + m_svstrPartPath);
            // The object's relationship names its payload, which leaves the package with the
            // flattening: the worksheet must not keep a relationship to a missing part.
            relationships.DeleteRelationship(object.objectRelId);
        }
        object.idBase = CNvPrId(object.drawingPartPath);
        const svstring drawingRels = OOXMLUtils::GetRelsForArchivePath(object.drawingPartPath);
        m_pZip->Open();
        const bool relsExist = m_pZip->ExistsInArchive(drawingRels);
        m_pZip->Close();
        if (!relsExist) {
            // A new, empty relationship part: the object's id cannot collide there.
            CreateDrawingRelsFile(drawingRels);
        } else {
            Relationships relationships(drawingRels, m_pZip);
            object.objectRelId = relationships.NextRelId();
        }
        return;
    }

    // Checked before anything is added: a malformed worksheet is left as it was.
    const std::vector<adapter::DOMElement*> legacy =
        DOMImpl::ElementsOf(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_X, kLegacyDrawing));
    structure(legacy.size() <= 1, L"more than one x:legacyDrawing in " + m_svstrPartPath);

    object.drawingPartPath = CreateDrawingFile();
    createdDrawings.push_back(object.drawingPartPath);
    object.idBase = 1;

    // The new element in the worksheet's own namespace and prefix; r:id under the prefix the
    // root binds to the relationships namespace, declared on the element when none is.
    xercesc::DOMElement* xroot = root->xercesElement();
    const XMLCh* rootNs = xroot->getNamespaceURI();
    const svstring ns = rootNs != nullptr ? adapter::toWide(rootNs) : svstring();
    const XMLCh* rootPrefix = xroot->getPrefix();
    const svstring prefix = rootPrefix != nullptr ? adapter::toWide(rootPrefix) : svstring();
    const XMLCh* rBound = xroot->lookupPrefix(adapter::XMLChString(OOXMLUtils::svzNS_R).c_str());
    const bool declareR = rBound == nullptr || *rBound == 0;
    const svstring r = declareR ? svstring(L"r") : adapter::toWide(rBound);
    try {
        xercesc::DOMElement* drawing = xroot->getOwnerDocument()->createElementNS(
            rootNs, adapter::XMLChString(prefix.empty() ? svstring(kDrawing) : prefix + L":" + kDrawing).c_str());
        if (declareR)
            drawing->setAttributeNS(xercesc::XMLUni::fgXMLNSURIName, adapter::XMLChString(L"xmlns:" + r).c_str(),
                                    adapter::XMLChString(OOXMLUtils::svzNS_R).c_str());
        drawing->setAttributeNS(adapter::XMLChString(OOXMLUtils::svzNS_R).c_str(),
                                adapter::XMLChString(r + L":id").c_str(),
                                adapter::XMLChString(object.objectRelId).c_str());
        xercesc::DOMNode* before = nullptr;
        for (xercesc::DOMNode* child = xroot->getFirstChild(); child != nullptr && before == nullptr;
             child = child->getNextSibling())
            if (followsDrawing(child, ns))
                before = child;
        xroot->insertBefore(drawing, before);
    } catch (const xercesc::DOMException& e) {
        throw svDOMException(new StringErrorDetail(L"DOMException: " + adapter::toWide(e.getMessage())));
    }

    // The object's relationship gives its id to the drawing relationship.
    Relationships relationships(sheetRels, m_pZip);
    relationships.DeleteRelationship(object.objectRelId);
    relationships.AddTypeTarget(object.objectRelId, Relationships::svzTYPE_D,
                                relativeTarget(m_svstrPartPath, object.drawingPartPath));
}

svstring XLSXSheet::CreateDrawingFile()
{
    require(m_pZip != nullptr, L"m_pZip != NULL");
    TempFile drawingFile(true);
    TempFile relsFile(true);
    OODrawingXML empty(drawingFile.name(), relsFile.name());
    svstring drawingName;
    svstring relsName;
    m_pZip->Open();
    // The lowest number whose part and relationship part are both free, however large.
    for (unsigned long long n = 1;; ++n) {
        drawingName = L"xl/drawings/drawing" + std::to_wstring(n) + L".xml";
        relsName = OOXMLUtils::GetRelsForArchivePath(drawingName);
        if (!m_pZip->ExistsInArchive(drawingName) && !m_pZip->ExistsInArchive(relsName))
            break;
    }
    m_pZip->AddFileToArchive(drawingFile.name(), drawingName);
    m_pZip->AddFileToArchive(relsFile.name(), relsName);
    m_pZip->CommitAndClose();
    return drawingName;
}

void XLSXSheet::CreateDrawingRelsFile(const svstring& path)
{
    require(m_pZip != nullptr, L"m_pZip != NULL");
    TempFile file(true);
    {
        DOMImpl dom;
        adapter::DOMDocument* rels = dom.CreateDrawingRelsDocument();
        require(rels != nullptr, L"pRelsDoc != NULL");
        try {
            DOMImpl::WriteDomToFile(rels, file.name());
        } catch (...) {
            rels->release();
            throw;
        }
        rels->release();
    }
    m_pZip->Open();
    m_pZip->AddFileToArchive(file.name(), path);
    m_pZip->CommitAndClose();
}

void XLSXSheet::DeleteOleObject(ZipCompression* pZip, OOEmbeddedInfo& object)
{
    loadForEdit(pZip);
    const std::vector<adapter::DOMElement*> objects =
        DOMImpl::ElementsOf(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_X, kOleObject));
    structure(object.elementIndex >= 0 && static_cast<std::size_t>(object.elementIndex) < objects.size(),
              L"no x:oleObject at the object's position in " + m_svstrPartPath);
    // The unit to remove: the element itself in x:oleObjects, else the block around it there.
    xercesc::DOMNode* unit = objects[object.elementIndex]->xercesNode();
    xercesc::DOMNode* oleObjects = unit->getParentNode();
    while (oleObjects != nullptr && !named(oleObjects, OOXMLUtils::svzNS_X, kOleObjects)) {
        unit = oleObjects;
        oleObjects = oleObjects->getParentNode();
    }
    structure(oleObjects != nullptr, L"x:oleObject outside x:oleObjects in " + m_svstrPartPath);
    removeAndRelease(unit);

    bool vmlExists = false;
    if (!object.partPath.empty()) {
        m_pZip->Open();
        vmlExists = m_pZip->ExistsInArchive(object.partPath);
        m_pZip->CommitAndClose();
    }
    if (vmlExists)
        RemoveFlattenedShapeElement(object);

    if (emptyButSpace(oleObjects)) {
        removeAndRelease(oleObjects);
        bool vmlInUse = false;
        if (vmlExists) {
            VmlDrawing vml;
            vml.Load(m_pZip, object.partPath);
            vmlInUse = vml.FileIsInUse();
        }
        if (!vmlInUse)
            DeleteLegacyDrawing(object);
    }
    savePart(m_pZip, m_pXMLDoc, m_svstrPartPath);
}

void XLSXSheet::RemoveFlattenedShapeElement(const OOEmbeddedInfo& object)
{
    require(m_pZip != nullptr, L"m_pZip != NULL");
    VmlDrawing vml;
    vml.Load(m_pZip, object.partPath);
    vml.RemoveFlattenedShapeElement(object);
    vml.Save();
    // The preview part stays: the flattened picture shows it through the drawing part.
    if (!object.relId.empty() && !vml.ImageReferenced(object.relId)) {
        Relationships relationships(OOXMLUtils::GetRelsForArchivePath(object.partPath), m_pZip);
        relationships.DeleteRelationship(object.relId);
    }
}

void XLSXSheet::DeleteLegacyDrawing(OOEmbeddedInfo& object)
{
    require(m_pXMLDoc != nullptr, L"m_pXMLDoc != NULL");
    const std::vector<adapter::DOMElement*> legacy =
        DOMImpl::ElementsOf(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_X, kLegacyDrawing));
    // An emptied x:oleObjects of a worksheet without a legacy drawing simply goes.
    if (legacy.empty())
        return;
    adapter::DOMElement* element = legacy.front();
    require(element->getAttributes() != nullptr, L"pAttributes != NULL");
    const svstring id = DOMImpl::GetAttributeStringValue(element->getAttributes(), kId, OOXMLUtils::svzNS_R);
    {
        Relationships relationships(OOXMLUtils::GetRelsForArchivePath(m_svstrPartPath), m_pZip);
        object.removedVmlPartPath = relationships.GetTargetFile(id);
        relationships.DeleteRelationship(id);
    }
    removeAndRelease(element->xercesNode());
}

void XLSXSheet::WriteEmbedded(ZipCompression* pZip, const OOEmbeddedInfo& object, SVRectangle<double> crop)
{
    require(pZip != nullptr, L"pZip");
    m_pZip = pZip;
    VmlDrawing vml;
    vml.Load(m_pZip, object.partPath);
    // The object's own shape, the one its crop was read from.
    vml.CropRect(object, crop);
    vml.Save();
}

} // namespace svtrengine
