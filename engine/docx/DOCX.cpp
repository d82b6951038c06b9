/*
 * Reads a Word package's main part to collect picture uses, nested parts and embedded objects,
 * then writes the optimized pictures into the output package. Write keeps a fixed order: plain
 * picture parts and their crops first, then w:object and w:pict objects, either rewritten with
 * their own pictures or turned into drawings when flattening was allowed, then relationship
 * extensions, content types and nested parts, and last the output itself. Flattening hands out
 * drawing ids from each list's base, last object first. KeepWhereNoIdIsLeft therefore runs before
 * Flatten, so that objects which would get an id past the largest one stay objects.
 */
#include "docx/DOCX.h"

#include "docx/DOCXDocument.h"
#include "docx/OODrawingElement.h"
#include "foundation/Exception.h"
#include "foundation/Progress.h"
#include "foundation/SafeOutputFile.h"
#include "foundation/sv_scoped_ptr.h"
#include "optimize/ICreateOptimizableImage.h"
#include "optimize/IOptimizableImage.h"
#include "optimize/OptimizableImageFactory.h"
#include "package/OOXMLUtils.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ChilkatZip.h"
#include "parts/Relationships.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

namespace svtrengine {

namespace {
// An object stays an embedded object when it is marked keepUnflattened (KeepWhereNoIdIsLeft sets
// this) or is shown as an icon; Flatten writes such objects as objects and keeps the payload parts
// and relationship ids they name.
bool kept(const OOEmbeddedInfo& object)
{
    return object.keepUnflattened || object.showAsIcon;
}
} // namespace

DOCX::DOCX(const svstring& input, const svstring& output, Settings* pSettings, Progress* pProgress)
    : OptimizableStreamImpl(input, output, pSettings, pProgress)
{
}

DOCX::~DOCX() {}

IOptimizableStream* DOCX::Create(const svstring& input, const svstring& output, Settings* pSettings,
                                 Progress* pProgress)
{
    return new DOCX(input, output, pSettings, pProgress);
}

void DOCX::Read()
{
    // Only read from: the input package is never changed.
    sv_scoped_ptr<ZipCompression> zip(new ChilkatZip(m_svstrInputPath));
    const svstring mainPart = MainPart(zip.get(), L"package without a main part");

    sv_scoped_ptr<ICreateOptimizableImage> factory(new OptimizableImageFactory());
    {
        // The document lives only for this block; through ReadMainPart it fills the picture,
        // nested, object and w:pict lists that Write later walks.
        DOCXDocument document(mainPart, m_pSettings, m_pProgress);
        ReadMainPart(document, zip.get(), factory.get());
    }

    // Asked once, also when every object will stay an object.
    if ((!m_vEmbeddedInfos.empty() || !m_vEmbeddedPicInfos.empty()) && m_pProgress != nullptr)
        FlattenEO(m_pProgress->flattenEmbeddedObjects(svstring()));
}

void DOCX::ReadMainPart(DOCXDocument& document, ZipCompression* pZip, ICreateOptimizableImage* pFactory)
{
    document.Read(this, pZip, &m_vPicInfos, m_vNestedInfos, m_vEmbeddedInfos, m_vEmbeddedPicInfos, pFactory);
}

void DOCX::Write()
{
    std::unique_ptr<ZipCompression> archive = OpenInputForWrite();
    std::vector<PPTXOptimizedImageInfo> list;
    // Every picture part written lands in list, which UpdateContentTypes later reads so that the
    // content types cover each new extension.
    WrittenPictures written(list);
    FormatChanges changes;

    // Crops first: flattening adds w:drawing elements, which would shift the positions the
    // crop writer finds its drawings by.
    std::vector<std::pair<PPTXPicInfo, SVRectangle<double> > > crops;
    for (const PPTXPicInfo& use : m_vPicInfos) {
        IOptimizableImage* picture = GetOptimizable(use.imageIndex);
        // A picture that was not optimized keeps its part as read, and its crop is neither checked
        // nor written.
        if (!picture->Optimized())
            continue;
        Write(picture, use, changes, written, archive.get());
        if (picture->CropChanged(use.cropIndex))
            crops.push_back(std::make_pair(use, picture->Crop(use.cropIndex)));
    }
    if (!crops.empty()) {
        // A single document, opened on the part of the first crop, gets every collected crop.
        DOCXDocument document(crops.front().first.partPath, m_pSettings, m_pProgress);
        document.Write(archive.get(), crops);
    }

    // This has to run before Flatten: it marks the objects that would run out of drawing ids, and
    // Flatten then writes those as kept objects.
    if (FlattenEO())
        KeepWhereNoIdIsLeft();
    if (!m_vEmbeddedInfos.empty()) {
        if (FlattenEO())
            FlattenObjects(archive.get(), written, changes);
        else
            EmbeddedObjects(archive.get(), written, changes);
    }
    if (!m_vEmbeddedPicInfos.empty()) {
        if (FlattenEO())
            FlattenPics(archive.get(), written, changes);
        else
            EmbeddedPics(archive.get(), written, changes);
    }

    if (!changes.empty()) {
        // The relationship part edited is the one belonging to the first entry of the first
        // non-empty list, taken in the order pictures, objects, w:pict objects.
        const svstring& part = !m_vPicInfos.empty()       ? m_vPicInfos.front().partPath
                               : !m_vEmbeddedInfos.empty() ? m_vEmbeddedInfos.front().partPath
                                                           : m_vEmbeddedPicInfos.front().partPath;
        Relationships relationships(OOXMLUtils::GetRelsForArchivePath(part), archive.get());
        relationships.ModifyTargetExtensions(changes);
    }
    UpdateContentTypes(archive.get(), list, nullptr);

    // Nested parts are written last, each through a document that has no main part path.
    for (const std::shared_ptr<NestedInfo>& nested : m_vNestedInfos) {
        DOCXDocument document(svstring(), m_pSettings, m_pProgress);
        document.WriteNested(archive.get(), nested.get());
    }

    // The rename pass reaches the relationship parts of headers and footers too.
    WriteOutput(archive.get());
}

void DOCX::Write(IOptimizableImage* pImage, const PPTXPicInfo& use, FormatChanges& changes, WrittenPictures& written,
                 ZipCompression* pZip)
{
    // Writing the part comes first, because the rename there decides the name that ChangedFormat
    // checks.
    WritePicturePart(pZip, pImage, use, written);
    // After the rename: only then is it known which name the part took.
    if (pImage->FormatChanged())
        ChangedFormat(pImage, use, &changes);
}

void DOCX::ChangedFormat(IOptimizableImage* pImage, const PPTXPicInfo& use, FormatChanges* pChanges)
{
    require(pChanges != nullptr, L"pChanges != NULL");
    const svstring extension = OOXMLUtils::GetImageExtension(pImage->OptimizedFormat());
    // A part that took a free name "stem_k.ext" is reached through UpdateRels only: setting
    // the plain extension here would point the relationship at another part.
    if (!RenamedToPlainName(use.imagePath, extension))
        return;
    const std::pair<svstring, svstring> change(use.relId, extension);
    // Repeated uses of one relationship add a single change: two uses of "rId5" that both become
    // "png" leave one pair in the list.
    if (std::find(pChanges->begin(), pChanges->end(), change) == pChanges->end())
        pChanges->push_back(change);
}

void DOCX::WriteEmbedded(ZipCompression* pZip, const OOEmbeddedInfo& object, const svstring& kind,
                         WrittenPictures& written, FormatChanges& changes)
{
    OOEmbeddedInfo use = object;
    // An object whose image format is unknown, or whose picture was not optimized, is left exactly
    // as read; only a changed crop is written back into the object's part, for the given kind.
    if (OOXMLUtils::GetImageFormat(pZip, use) == optfmt_Unknown)
        return;
    IOptimizableImage* picture = GetOptimizable(use.imageIndex);
    if (!picture->Optimized())
        return;
    Write(picture, use, changes, written, pZip);
    if (picture->CropChanged(use.cropIndex)) {
        DOCXDocument document(use.partPath, m_pSettings, m_pProgress);
        document.WriteEmbedded(pZip, use, picture->Crop(use.cropIndex), kind);
    }
}

void DOCX::EmbeddedObjects(ZipCompression* pZip, WrittenPictures& written, FormatChanges& changes)
{
    for (const OOEmbeddedInfo& object : m_vEmbeddedInfos)
        WriteEmbedded(pZip, object, DOCXDocument::m_svz_object, written, changes);
}

void DOCX::EmbeddedPics(ZipCompression* pZip, WrittenPictures& written, FormatChanges& changes)
{
    for (const OOEmbeddedInfo& object : m_vEmbeddedPicInfos)
        WriteEmbedded(pZip, object, DOCXDocument::m_svz_pict, written, changes);
}

void DOCX::FlattenObjects(ZipCompression* pZip, WrittenPictures& written, FormatChanges& changes)
{
    Flatten(pZip, m_vEmbeddedInfos, DOCXDocument::m_svz_object, written, changes);
}

void DOCX::FlattenPics(ZipCompression* pZip, WrittenPictures& written, FormatChanges& changes)
{
    Flatten(pZip, m_vEmbeddedPicInfos, DOCXDocument::m_svz_pict, written, changes);
}

void DOCX::Flatten(ZipCompression* pZip, std::vector<OOEmbeddedInfo>& objects, const svstring& kind,
                   WrittenPictures& written, FormatChanges& changes)
{
    if (objects.empty())
        return;
    const bool pict = kind == DOCXDocument::m_svz_pict;
    // nextId begins at the list's base and is handed to each flattened object in turn, from the
    // last object to the first.
    long long nextId = objects.front().idBase;
    // Floating w:object objects stack like w:pict objects, in one order with them (inline
    // ones have no z-index): a minimum of one list alone would move its pictures against the
    // other's.
    const int minZ = std::min(MinZOrder(m_vEmbeddedInfos), MinZOrder(m_vEmbeddedPicInfos));
    // A payload or relationship that a kept object of either kind also names stays.
    std::unordered_set<svstring> keptPayloads, keptRelIds;
    for (const std::vector<OOEmbeddedInfo>* list : {&m_vEmbeddedInfos, &m_vEmbeddedPicInfos})
        for (const OOEmbeddedInfo& object : *list)
            if (kept(object)) {
                keptPayloads.insert(object.objectPartPath);
                keptRelIds.insert(object.objectRelId);
            }

    // Last to first: each flattening replaces one element, and those before it keep their
    // positions.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        // The loop works on a copy, so the entry stored in the list stays as read.
        OOEmbeddedInfo object = *it;
        if (kept(object)) {
            WriteEmbedded(pZip, object, kind, written, changes);
            continue;
        }
        const OPTImageFormat format = OOXMLUtils::GetImageFormat(pZip, object);
        // When the format is unknown there is no optimizable picture, and the crop falls back to
        // the one recorded in the object.
        IOptimizableImage* picture = format == optfmt_Unknown ? nullptr : GetOptimizable(object.imageIndex);
        const SVRectangle<double> crop = picture != nullptr ? picture->Crop(object.cropIndex) : object.crop;
        {
            DOCXDocument document(object.partPath, m_pSettings, m_pProgress);
            if (pict)
                document.WriteFlattenedPict(pZip, object, crop, minZ, nextId);
            else
                document.WriteFlattened(pZip, object, crop, nextId, minZ);
        }
        // The drawing element is written before the picture part, and only an optimized picture is
        // written at all.
        if (picture != nullptr && picture->Optimized())
            Write(picture, object, changes, written, pZip);

        // The relationship is deleted, and the payload part removed, only when no kept object of
        // either list names them; a payload path that is empty is never removed.
        if (keptRelIds.count(object.objectRelId) == 0) {
            Relationships relationships(OOXMLUtils::GetRelsForArchivePath(object.partPath), pZip);
            relationships.DeleteRelationship(object.objectRelId);
        }
        if (!object.objectPartPath.empty() && keptPayloads.count(object.objectPartPath) == 0)
            RemovePart(pZip, object.objectPartPath);
    }
}

// Example: with a base one below kLargestId and three objects to flatten, the last object gets
// kLargestId-1 and the middle one kLargestId. For the first, nextId is then past the limit, so it
// is marked keepUnflattened. Objects that are already kept use no id at all.
void DOCX::KeepWhereNoIdIsLeft()
{
    // Each list hands out its ids from its base, from its last object to its first, one for
    // every object that becomes a picture: those past the last id stay objects.
    for (std::vector<OOEmbeddedInfo>* list : {&m_vEmbeddedInfos, &m_vEmbeddedPicInfos}) {
        if (list->empty())
            continue;
        long long nextId = list->front().idBase;
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            if (kept(*it))
                continue;
            if (nextId > OODrawingElement::kLargestId)
                it->keepUnflattened = true;
            else
                ++nextId;
        }
    }
}

// Only zIndex strings that begin with a minus sign and parse as 32-bit integers take part, so the
// result is never above 0. For example, "-5", "-2" and "3" give -5, and an empty list gives 0.
int DOCX::MinZOrder(const std::vector<OOEmbeddedInfo>& objects)
{
    int minimum = 0;
    for (const OOEmbeddedInfo& object : objects) {
        int value = 0;
        if (!object.zIndex.empty() && object.zIndex[0] == L'-' && OODrawingElement::Int32Value(object.zIndex, value))
            minimum = std::min(minimum, value);
    }
    return minimum;
}

} // namespace svtrengine
