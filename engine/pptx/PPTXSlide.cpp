/*
 * Reads one slide, layout or master part and records what it shows. This covers sized picture uses
 * (p:pic and the background), embedded packages, embedded objects in graphic frames with their
 * previews, and every other picture reference as an unsized use. Read binds the archive, the
 * stream and the result vectors to members that the helpers use, then loads the part's
 * relationships and document. It runs the passes in a fixed order: pictures and background mark
 * their blips as accounted, and embedded objects record their preview paths, before
 * UnaccountedBlips examines what is left. Pictures are shared across parts through
 * PackagePictureUses: a path already known reuses its image index, while a new one is extracted
 * and added to the stream.
 */
#include "pptx/PPTXSlide.h"

#include "foundation/Exception.h"
#include "foundation/TempFile.h"
#include "optimize/ICreateOptimizableImage.h"
#include "optimize/IOptimizableImage.h"
#include "optimize/IOptimizableStream.h"
#include "optimize/NestedPackages.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/xml/XercesString.h"
#include "package/zip/ZipCompression.h"
#include "parts/Relationships.h"
#include "pptx/PackagePictureUses.h"
#include "pptx/SlideLayout.h"
#include "records/NestedInfo.h"
#include "records/OOEmbeddedInfo.h"
#include "records/PPTXPicInfo.h"

namespace svtrengine {

const wchar_t PPTXSlide::m_svz_graphicFrame[] = L"graphicFrame";

namespace {
const wchar_t kPic[] = L"pic";
const wchar_t kBg[] = L"bg";
const wchar_t kBlip[] = L"blip";
const wchar_t kBlipFill[] = L"blipFill";
const wchar_t kTile[] = L"tile";
const wchar_t kPh[] = L"ph";
const wchar_t kOleObj[] = L"oleObj";
const wchar_t kEmbed[] = L"embed";
const wchar_t kId[] = L"id";
const wchar_t kName[] = L"name";
const wchar_t kSpid[] = L"spid";
const wchar_t kProgId[] = L"progId";
const wchar_t kShowAsIcon[] = L"showAsIcon";
const wchar_t kCNvPr[] = L"cNvPr";
const wchar_t kOff[] = L"off";
const wchar_t kExt[] = L"ext";
const wchar_t kGraphicFrameLocks[] = L"graphicFrameLocks";
const wchar_t kNoChangeAspect[] = L"noChangeAspect";

// Copies a node list into a vector; a null list gives an empty vector.
std::vector<adapter::DOMNode*> elements(adapter::DOMNodeList* list)
{
    // The length once: the library's live list walks the document again for each length.
    std::vector<adapter::DOMNode*> result;
    const unsigned long count = list != nullptr ? list->getLength() : 0;
    result.reserve(count);
    for (unsigned long i = 0; i < count; ++i)
        result.push_back(list->item(i));
    return result;
}

std::vector<adapter::DOMNode*> below(adapter::DOMNode* element, const wchar_t* ns, const wchar_t* localName)
{
    // Returns all descendants with the namespace and local name at any depth, not only direct
    // children.
    return elements(asElement(element, L"element")->getElementsByTagNameNS(ns, localName));
}

svstring localName(adapter::DOMNode* node)
{
    // Node type 1 is the DOM element node. Anything else, null, or an element without a local name
    // gives an empty name.
    if (node == nullptr || node->getNodeType() != 1 || node->getLocalName() == nullptr)
        return svstring();
    return node->getLocalName();
}

svstring parentName(adapter::DOMNode* node)
{
    return localName(node->getParentNode());
}

svstring attribute(adapter::DOMNode* node, const svstring& name, const svstring& ns)
{
    return DOMImpl::GetAttributeStringValue(node->getAttributes(), name, ns);
}

// The first element below `root` with the name whose parent (or, with up = 2, grandparent)
// has one of the local names.
adapter::DOMNode* firstWithAncestor(adapter::DOMNode* root, const wchar_t* ns, const wchar_t* name, int up,
                                    const std::vector<svstring>& ancestors)
{
    // Example: for p:oleObj with up = 1 and {graphicData, Choice}, an object directly inside
    // a:graphicData or mc:Choice matches, while one inside mc:Fallback does not. A walk that
    // reaches a null parent compares an empty name and matches nothing.
    for (adapter::DOMNode* node : below(root, ns, name)) {
        adapter::DOMNode* ancestor = node;
        for (int i = 0; i < up && ancestor != nullptr; ++i)
            ancestor = ancestor->getParentNode();
        const svstring ancestorName = localName(ancestor);
        for (const svstring& wanted : ancestors)
            if (ancestorName == wanted)
                return node;
    }
    return nullptr;
}

// A fill that repeats the picture at its own size shows no size the reader could scale for.
bool isTiled(adapter::DOMNode* element)
{
    // Both DrawingML and presentation blip fills are checked, and an a:tile at any depth inside
    // either fill counts.
    for (adapter::DOMNode* fill : below(element, OOXMLUtils::svzNS_A, kBlipFill))
        if (!below(fill, OOXMLUtils::svzNS_A, kTile).empty())
            return true;
    for (adapter::DOMNode* fill : below(element, OOXMLUtils::svzNS_P, kBlipFill))
        if (!below(fill, OOXMLUtils::svzNS_A, kTile).empty())
            return true;
    return false;
}

// The default rectangle, passed as the crop of an unsized registration.
const SVRectangle<double> kNoCrop;
} // namespace

PPTXSlide::PPTXSlide(const svstring& archivePath, Settings* pSettings, Progress* pProgress, double slideWidth,
                     double slideHeight)
    : CommonUtilityXML(archivePath, pSettings, pProgress), m_dSlideWidth(slideWidth), m_dSlideHeight(slideHeight),
      m_pUses(nullptr), m_pvPicInfos(nullptr), m_pvEmbedded(nullptr)
{
}

PPTXSlide::~PPTXSlide() {}

void PPTXSlide::SetPictureUses(PackagePictureUses* pUses)
{
    m_pUses = pUses;
}

void PPTXSlide::Read(IOptimizableStream* pOptStream, ZipCompression* pZip, std::vector<PPTXPicInfo>* pvPicInfos,
                     std::vector<std::shared_ptr<NestedInfo> >& nested, std::vector<OOEmbeddedInfo>& embedded,
                     std::vector<OOEmbeddedInfo>& /*pictEmbedded*/, ICreateOptimizableImage* pICreateOptImage)
{
    require(pOptStream != nullptr, L"pOptStream != NULL");
    require(pZip != nullptr, L"pZip != NULL");
    require(pvPicInfos != nullptr, L"pvPicInfos != NULL");
    require(pICreateOptImage != nullptr, L"pICreateOptImage != NULL");
    m_pIOptStream = pOptStream;
    m_pZip = pZip;
    m_pICreateOptImage = pICreateOptImage;
    m_pvPicInfos = pvPicInfos;
    m_pvEmbedded = &embedded;
    // Without a shared set, the slide makes its own, which knows only this part's uses.
    if (m_pUses == nullptr) {
        m_ownUses.reset(new PackagePictureUses(pZip));
        m_pUses = m_ownUses.get();
    }
    // Cleared so that a second Read on the same object starts with no accounted blips or previews.
    m_accountedBlips.clear();
    m_previewPaths.clear();
    // A part without relationships refers to nothing: every reference of it is unresolvable.
    const svstring relsPath = OOXMLUtils::GetRelsForArchivePath(m_svstrArchivePath);
    m_relationships.reset();
    pZip->Open();
    const bool hasRelationships = pZip->ExistsInArchive(relsPath);
    pZip->Close();
    if (hasRelationships)
        m_relationships.reset(new Relationships(relsPath, pZip));

    // The passes below all read the part's document through m_pXMLDoc.
    load();
    m_bLoaded = true;

    // UnaccountedBlips must come last, because it skips the blips the earlier passes marked and
    // the previews EmbeddedObjects recorded.
    ParsePicElement(pvPicInfos);
    ParseBGElement(pvPicInfos);
    Nested(nested);
    EmbeddedObjects(embedded);
    UnaccountedBlips();
}

void PPTXSlide::ParsePicElement(std::vector<PPTXPicInfo>* pvPicInfos)
{
    const std::vector<adapter::DOMNode*> pictures =
        elements(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_P, kPic));
    // i counts every p:pic, including skipped ones, so it is the element's position among all
    // pictures of the part; the crop writer finds the element again by that position.
    const int count = static_cast<int>(pictures.size());
    for (int i = 0; i < count; ++i) {
        adapter::DOMNode* picture = pictures[static_cast<size_t>(i)];
        // An object's preview: the object record sizes it (or UnaccountedBlips does).
        if (parentName(picture) == m_svz_oleObj)
            continue;
        // A picture with no relationship id, or whose id names no existing part, is not a picture
        // use of this part.
        const svstring relId = GetImageRef(picture);
        if (relId.empty())
            continue;
        const svstring imagePath = ExistingTarget(relId);
        if (imagePath.empty())
            continue;
        if (isTiled(picture))
            continue; // left to UnaccountedBlips: shown at no size this reader knows

        SVRectangle<double> crop;
        SVRectangle<double> target;
        bool sized = false;
        try {
            crop = GetCrop(picture);
            if (HasOffElement(picture)) {
                // All zero is also what comes back when no single transform is found: the
                // picture may well be shown, at a size nobody knows.
                target = GetTarget(picture);
                // An empty target counts as unsized.
                sized = !target.empty();
            }
        } catch (const UnexpectedStructureException&) {
            continue; // a malformed crop or transform: UnaccountedBlips keeps the picture whole
        }
        // A placeholder picture without its own transform takes the size of the matching
        // placeholder on the layout that the part's relationships name.
        if (!HasOffElement(picture) && HasPlaceHolderElement(picture)) {
            const svstring layoutPath = m_relationships ? m_relationships->SlideLayoutPath() : svstring();
            bool layoutExists = false;
            if (!layoutPath.empty()) {
                m_pZip->Open();
                layoutExists = m_pZip->ExistsInArchive(layoutPath);
                m_pZip->Close();
            }
            if (layoutExists) {
                // A layout the lookup refuses (a shape with several p:ph, a transform without
                // its numbers) fails the part: its exception passes out of here.
                SlideLayout layout(layoutPath, m_pZip);
                target = layout.GetTarget(getPlaceHolderValues(picture));
                sized = !target.empty();
            }
        }
        if (!sized)
            continue; // UnaccountedBlips registers the use as unsized
        CreatePicInfo(imagePath, relId, i, count, pvPicInfos, crop, target, ipt_Pic);
        // Every blip inside this picture is marked, so UnaccountedBlips leaves the picture alone.
        Account(picture);
    }
}

void PPTXSlide::ParseBGElement(std::vector<PPTXPicInfo>* pvPicInfos)
{
    const std::vector<adapter::DOMNode*> backgrounds =
        elements(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_P, kBg));
    // Only a part with exactly one background is read; with none or several, their blips are left
    // to UnaccountedBlips.
    if (backgrounds.size() != 1)
        return;
    adapter::DOMNode* background = backgrounds[0];
    const std::vector<adapter::DOMNode*> blips = below(background, OOXMLUtils::svzNS_A, kBlip);
    if (blips.empty())
        return;
    // Only the background's first blip is used; any further blip stays unaccounted.
    const svstring relId = attribute(blips[0], kEmbed, OOXMLUtils::svzNS_R);
    if (relId.empty())
        return;
    const svstring imagePath = ExistingTarget(relId);
    if (imagePath.empty() || isTiled(background))
        return;
    SVRectangle<double> crop;
    try {
        crop = GetCrop(background);
    } catch (const UnexpectedStructureException&) {
        return;
    }
    // The background fills the whole slide, so a 10 by 7.5 slide gives the target (0, 0, 10, 7.5).
    // It is the single background use, index 0 of a count of 1.
    CreatePicInfo(imagePath, relId, 0, 1, pvPicInfos, crop, SVRectangle<double>(0, 0, m_dSlideWidth, m_dSlideHeight),
                  ipt_Background);
    m_accountedBlips.insert(blips[0]);
}

void PPTXSlide::CreatePicInfo(const svstring& imagePath, const svstring& relId, int index, int count,
                              std::vector<PPTXPicInfo>* pvPicInfos, const SVRectangle<double>& crop,
                              const SVRectangle<double>& target, InsertedPicType type)
{
    PPTXPicInfo use;
    use.imagePath = imagePath;
    use.relId = relId;
    use.partPath = m_svstrArchivePath;
    use.subLocation = GetInsertedPictureSubLocation(index, count, type);

    // A path already used by an earlier picture or object reuses its image, so one part is
    // optimized once for all of its uses across the package.
    int imageIndex = FindPicture(imagePath);
    if (imageIndex < 0) {
        // The part is extracted once: the format is read from the file the picture keeps.
        std::unique_ptr<TempFile> part(new TempFile(true));
        // The format is read from the extracted file. If that fails, the file is dropped and
        // AddPicture extracts the part again.
        if (!OOXMLUtils::GetImageFormat(m_pZip, use, *part))
            part.reset();
        const OPTImageFormat format = static_cast<OPTImageFormat>(use.format);
        // A picture that is also used as some object's preview is created with noJpeg set.
        imageIndex = AddPicture(imagePath, format, m_pUses->UsedAsPreview(imagePath), std::move(part));
    }
    use.imageIndex = imageIndex;
    IOptimizableImage* picture = m_pIOptStream->GetOptimizable(imageIndex);
    // Each use adds its crop and target to the shared picture, which returns the index this use's
    // crop is later read back with.
    use.cropIndex = picture->CropTarget(crop, target);
    RegisterUnsizedOnCreation(imagePath, imageIndex);
    pvPicInfos->push_back(use);
}

int PPTXSlide::FindPicture(const svstring& imagePath) const
{
    return m_pUses->Pictures().Find(*m_pvPicInfos, *m_pvEmbedded, imagePath);
}

int PPTXSlide::AddPicture(const svstring& imagePath, OPTImageFormat format, bool noJpeg,
                          std::unique_ptr<TempFile> extracted)
{
    std::unique_ptr<TempFile> file(std::move(extracted));
    m_pZip->Open();
    if (!file) {
        file.reset(new TempFile(true));
        m_pZip->Extract(imagePath, *file);
    }
    // The stored (compressed) size is read within the same open as the extraction.
    const long long stored = m_pZip->StoredSize(imagePath);
    m_pZip->Close();
    std::unique_ptr<IOptimizableImage> picture(m_pICreateOptImage->CreateOptimizableImage(format, file.get(), noJpeg));
    require(picture != nullptr, L"picture");
    // A part the package deflates well costs less than its size: a result must beat that.
    if (stored > 0 && stored <= 0xFFFFFFFFLL)
        picture->StoredSize(static_cast<unsigned int>(stored));
    picture->DotsPerInch(m_pIOptStream->DotsPerInch());
    // From here the stream owns the picture and its file, also when adding fails.
    file.release();
    return m_pIOptStream->AddOptimizable(picture.release());
}

void PPTXSlide::RegisterUnsizedOnCreation(const svstring& imagePath, int imageIndex)
{
    // Adds one target with no crop and the unsized target to the picture, only when the path is
    // marked unsized and ClaimUnsizedRegistration grants the claim.
    if (m_pUses->UsedUnsized(imagePath) && m_pUses->ClaimUnsizedRegistration(imagePath))
        m_pIOptStream->GetOptimizable(imageIndex)->CropTarget(kNoCrop, PackagePictureUses::UnsizedTarget());
}

void PPTXSlide::RegisterUnsized(const svstring& imagePath)
{
    // The mark is kept in the shared uses, so a part that creates the picture later still
    // registers it.
    m_pUses->MarkUnsized(imagePath);
    const int imageIndex = FindPicture(imagePath);
    // Without a picture yet, the mark makes the first sized use register it.
    if (imageIndex >= 0)
        RegisterUnsizedOnCreation(imagePath, imageIndex);
}

svstring PPTXSlide::ExistingTarget(const svstring& relId)
{
    if (relId.empty())
        return svstring();
    const svstring path = m_relationships ? m_relationships->GetTargetFile(relId) : svstring();
    if (path.empty())
        return svstring();
    m_pZip->Open();
    const bool exists = m_pZip->ExistsInArchive(path);
    m_pZip->Close();
    return exists ? path : svstring();
}

void PPTXSlide::Account(adapter::DOMNode* pElement)
{
    for (adapter::DOMNode* blip : below(pElement, OOXMLUtils::svzNS_A, kBlip))
        m_accountedBlips.insert(blip);
}

void PPTXSlide::UnaccountedBlips()
{
    for (adapter::DOMNode* blip : elements(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_A, kBlip))) {
        if (m_accountedBlips.count(blip) != 0)
            continue;
        const svstring imagePath = ExistingTarget(attribute(blip, kEmbed, OOXMLUtils::svzNS_R));
        if (imagePath.empty())
            continue;
        // The picture element of an object whose preview was registered shows that preview
        // in the frame the object record sized.
        adapter::DOMNode* fill = blip->getParentNode();
        adapter::DOMNode* picture = fill ? fill->getParentNode() : nullptr;
        if (picture && localName(picture) == kPic && parentName(picture) == m_svz_oleObj &&
            m_previewPaths.count(imagePath) != 0)
            continue;
        RegisterUnsized(imagePath);
    }
}

void PPTXSlide::Nested(std::vector<std::shared_ptr<NestedInfo> >& nested)
{
    for (adapter::DOMNode* object : elements(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_P, kOleObj))) {
        // The object's r:id must name an existing part whose package type is optimizable; a zero
        // type skips the object.
        const svstring path = ExistingTarget(attribute(object, kId, OOXMLUtils::svzNS_R));
        if (path.empty() || OOXMLUtils::OptimizableType(path) == 0)
            continue;
        // Both branches of an alternate-content block, or two objects showing one package,
        // name the same part: it is optimized and put back once.
        AddNestedPackage(nested, path, m_pZip, m_pIOptStream, m_pSettings, m_pProgress);
    }
}

void PPTXSlide::EmbeddedObjects(std::vector<OOEmbeddedInfo>& embedded)
{
    const std::vector<adapter::DOMNode*> frames =
        elements(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_P, m_svz_graphicFrame));
    if (frames.empty())
        return;
    // Object previews live in the part's legacy drawing. A part without one, or whose drawing is
    // missing, yields no embedded objects.
    const svstring drawingPath = GFDrawingPath(m_svstrArchivePath);
    if (drawingPath.empty())
        return;
    m_pZip->Open();
    const bool drawingExists = m_pZip->ExistsInArchive(drawingPath);
    m_pZip->Close();
    if (!drawingExists)
        return;
    // The drawing is loaded once for all frames of the part.
    m_vmlDrawing.Load(m_pZip, drawingPath);

    for (size_t i = 0; i < frames.size(); ++i) {
        adapter::DOMNode* frame = frames[i];
        OOEmbeddedInfo object;
        object.containerPartPath = m_svstrArchivePath;
        object.partPath = drawingPath;
        // The index is the frame's position among all graphic frames. It is set before frames
        // without an object are skipped, so it matches the part's own order, which FlattenObjects
        // relies on to replace frames last to first.
        object.elementIndex = static_cast<int>(i);
        if (!HasoleObjElement(frame))
            continue;
        GFAttributes(object, frame);
        GFBinTarget(object, m_svstrArchivePath);
        // An object whose payload is absent or unresolved is left alone.
        if (object.objectPartPath.empty())
            continue;

        SVRectangle<double> target;
        try {
            // ImageData fills the object's preview from its drawing shape. A malformed shape or
            // frame throws and skips the object.
            m_vmlDrawing.ImageData(object, false);
            target = GetTarget(frame);
        } catch (const UnexpectedStructureException&) {
            continue; // a shape or frame this reader cannot make sense of: the object stays
        }
        if (object.imagePath.empty())
            continue;
        m_pZip->Open();
        const bool previewExists = m_pZip->ExistsInArchive(object.imagePath);
        m_pZip->Close();
        if (!previewExists)
            continue;

        std::unique_ptr<TempFile> part(new TempFile(true));
        if (!OOXMLUtils::GetImageFormat(m_pZip, object, *part))
            part.reset();
        const OPTImageFormat format = static_cast<OPTImageFormat>(object.format);
        // An object with an unknown preview format is still listed, without an image index.
        // Flattening then uses the crop read from the drawing.
        if (format != optfmt_Unknown) {
            int imageIndex = FindPicture(object.imagePath);
            const bool created = imageIndex < 0;
            // Previews are always created with noJpeg set.
            if (created)
                imageIndex = AddPicture(object.imagePath, format, true, std::move(part));
            object.imageIndex = imageIndex;
            object.cropIndex = m_pIOptStream->GetOptimizable(imageIndex)->CropTarget(object.crop, target);
            // Only a newly created picture is checked for an unsized registration here.
            if (created)
                RegisterUnsizedOnCreation(object.imagePath, imageIndex);
            // Recorded so that UnaccountedBlips does not register the preview's p:pic as unsized.
            m_previewPaths.insert(object.imagePath);
        }
        embedded.push_back(object);
    }
}

PlaceHolderInfo PPTXSlide::getPlaceHolderValues(adapter::DOMNode* pElement)
{
    PlaceHolderInfo info;
    const std::vector<adapter::DOMNode*> placeholders = below(pElement, OOXMLUtils::svzNS_P, kPh);
    // A picture holds one p:ph; should it hold more, the first one counts.
    if (!placeholders.empty()) {
        // type and idx are read without a namespace; a picture without p:ph gives an empty info.
        info.type = attribute(placeholders[0], SlideLayout::m_svz_type, svstring());
        info.idx = attribute(placeholders[0], SlideLayout::m_svz_idx, svstring());
    }
    return info;
}

bool PPTXSlide::HasPlaceHolderElement(adapter::DOMNode* pElement)
{
    return HasElement(pElement, OOXMLUtils::svzNS_P, kPh);
}

bool PPTXSlide::HasoleObjElement(adapter::DOMNode* pElement)
{
    return HasElement(pElement, OOXMLUtils::svzNS_P, kOleObj);
}

void PPTXSlide::GFAttributes(OOEmbeddedInfo& object, adapter::DOMNode* pFrame)
{
    object.shapeId = OleObjAttrStringValue(pFrame, kSpid, svstring());
    object.objectRelId = OleObjAttrStringValue(pFrame, kId, OOXMLUtils::svzNS_R);
    object.cNvPrId = cNvPrAttrStringValue(pFrame, kId, svstring());
    object.cNvPrName = cNvPrAttrStringValue(pFrame, kName, svstring());
    object.offX = offAttrStringValue(pFrame, L"x", svstring());
    object.offY = offAttrStringValue(pFrame, L"y", svstring());
    object.extCx = extAttrStringVaule(pFrame, L"cx", svstring());
    object.extCy = extAttrStringVaule(pFrame, L"cy", svstring());

    // An object shows as an icon when showAsIcon is 1 or true, or when its progId is Package.
    const svstring showAsIcon = OleObjAttrStringValue(pFrame, kShowAsIcon, svstring());
    if (showAsIcon == L"1" || showAsIcon == L"true")
        object.showAsIcon = true;
    const svstring progId = OleObjAttrStringValue(pFrame, kProgId, svstring());
    if (!object.showAsIcon && progId == L"Package")
        object.showAsIcon = true;
    // Acrobat objects are those whose progId is Acrobat Document or contains AcroExch.Document;
    // PPTX rewrites their previews only while flattening.
    if (progId == L"Acrobat Document" || progId.find(L"AcroExch.Document") != svstring::npos)
        object.isAcrobat = true;

    // noChangeAspect defaults to 1 when the frame's first lock element lacks the attribute or
    // there is no lock element. The value goes into the flattened picture's picLocks.
    object.noChangeAspect = HasGraphicsFrameLocksAttribute(pFrame, kNoChangeAspect, svstring())
                                ? graphicsFrameLocksStringValue(pFrame, kNoChangeAspect, svstring())
                                : svstring(L"1");

    // This is the same test Nested applies: such a payload is optimized as a nested package, and
    // the object is never flattened.
    const svstring payload = ExistingTarget(object.objectRelId);
    if (!payload.empty() && OOXMLUtils::OptimizableType(payload) != 0)
        object.keepUnflattened = true;
}

void PPTXSlide::GFBinTarget(OOEmbeddedInfo& object, const svstring& partPath)
{
    object.objectPartPath.clear();
    // Without a relationship id the payload path stays empty, so EmbeddedObjects skips the object.
    if (object.objectRelId.empty())
        return;
    // A payload missing from the package cannot be removed when flattening: such an object
    // is left alone like a linked one.
    object.objectPartPath = partPath == m_svstrArchivePath ? ExistingTarget(object.objectRelId)
                                                           : GetImagePath(partPath, object.objectRelId);
}

svstring PPTXSlide::GFDrawingPath(const svstring& partPath)
{
    // For this part, the relationships loaded by Read are reused; with none loaded, there is no
    // drawing.
    if (partPath == m_svstrArchivePath)
        return m_relationships ? m_relationships->DrawingPath() : svstring();
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(partPath), m_pZip);
    return relationships.DrawingPath();
}

svstring PPTXSlide::OleObjAttrStringValue(adapter::DOMNode* pFrame, const svstring& name, const svstring& ns)
{
    // The plain form, or the first branch of an alternate-content block; never a fallback.
    adapter::DOMNode* object =
        firstWithAncestor(pFrame, OOXMLUtils::svzNS_P, kOleObj, 1, {L"graphicData", L"Choice"});
    return object ? attribute(object, name, ns) : svstring();
}

svstring PPTXSlide::offAttrStringValue(adapter::DOMNode* pFrame, const svstring& name, const svstring& ns)
{
    // Only an a:off whose grandparent is a graphic frame counts, which is the frame's own
    // transform, not an offset inside the graphic it holds.
    adapter::DOMNode* off = firstWithAncestor(pFrame, OOXMLUtils::svzNS_A, kOff, 2, {m_svz_graphicFrame});
    return off ? attribute(off, name, ns) : svstring();
}

svstring PPTXSlide::extAttrStringVaule(adapter::DOMNode* pFrame, const svstring& name, const svstring& ns)
{
    adapter::DOMNode* ext = firstWithAncestor(pFrame, OOXMLUtils::svzNS_A, kExt, 2, {m_svz_graphicFrame});
    return ext ? attribute(ext, name, ns) : svstring();
}

svstring PPTXSlide::cNvPrAttrStringValue(adapter::DOMNode* pFrame, const svstring& name, const svstring& ns)
{
    adapter::DOMNode* properties = firstWithAncestor(pFrame, OOXMLUtils::svzNS_P, kCNvPr, 1, {L"nvGraphicFramePr"});
    return properties ? attribute(properties, name, ns) : svstring();
}

svstring PPTXSlide::graphicsFrameLocksStringValue(adapter::DOMNode* pFrame, const svstring& name, const svstring& ns)
{
    // A frame holds one lock element; should it hold more, the first one counts.
    const std::vector<adapter::DOMNode*> locks = below(pFrame, OOXMLUtils::svzNS_A, kGraphicFrameLocks);
    return locks.empty() ? svstring() : attribute(locks[0], name, ns);
}

bool PPTXSlide::HasGraphicsFrameLocksAttribute(adapter::DOMNode* pFrame, const svstring& name, const svstring& ns)
{
    const std::vector<adapter::DOMNode*> locks = below(pFrame, OOXMLUtils::svzNS_A, kGraphicFrameLocks);
    return !locks.empty() && DOMImpl::HasAttribute(locks[0]->getAttributes(), name, ns);
}

} // namespace svtrengine
