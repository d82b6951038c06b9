#include "xlsx/XLSXSheet.h"

#include "foundation/Exception.h"
#include "optimize/ICreateOptimizableImage.h"
#include "optimize/IOptimizableImage.h"
#include "optimize/IOptimizableStream.h"
#include "optimize/VmlDrawing.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/zip/ZipCompression.h"
#include "parts/Relationships.h"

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
            m_pVml->Load(m_pZip, m_svstrVmlPath);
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
    // No shape, or a shape that names no preview part: a picture built for it would show
    // nothing, so the object stays what it is (and, staying, keeps the objects stacked above
    // it from being flattened).
    if (vml->ShapeElement(object) == nullptr || object.imagePath.empty())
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

} // namespace svtrengine
