/*
 * Reads and writes one presentation package. Read collects the slide, master and layout parts and
 * hands each distinct part to a PPTXSlide. The slide registers picture uses, nested packages and
 * embedded objects into the vectors this object holds, against one shared PackagePictureUses.
 * Write opens the archive and writes the optimized pictures and changed crops first. It then
 * handles the embedded objects, flattened or kept as decided once during Read, followed by the
 * content types and nested packages, and finally writes the output. PictureUseEdits gathers crop,
 * preview-crop and extension changes per part, so that Apply rewrites each affected part only
 * once.
 */
#include "pptx/PPTX.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "foundation/Progress.h"
#include "foundation/SafeOutputFile.h"
#include "foundation/Settings.h"
#include "foundation/Streams.h"
#include "foundation/TempFile.h"
#include "foundation/sv_scoped_ptr.h"
#include "optimize/ICreateOptimizableImage.h"
#include "optimize/IOptimizableImage.h"
#include "optimize/OptimizableImageFactory.h"
#include "optimize/PackagePaths.h"
#include "package/OOXMLUtils.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ChilkatZip.h"
#include "parts/Relationships.h"
#include "pptx/PPTXSlide.h"
#include "pptx/PackagePictureUses.h"
#include "pptx/Presentation.h"
#include "pptx/SlideLayoutMaster.h"
#include "records/OOEmbeddedInfo.h"
#include "records/PPTXOptimizedImageInfo.h"
#include "records/PPTXPicInfo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unordered_set>
#include <unistd.h>

namespace svtrengine {

PPTX::PPTX(const svstring& input, const svstring& output, Settings* pSettings, Progress* pProgress)
    : OptimizableStreamImpl(input, output, pSettings, pProgress), m_dSlideWidth(0), m_dSlideHeight(0)
{
}

PPTX::~PPTX() {}

IOptimizableStream* PPTX::Create(const svstring& input, const svstring& output, Settings* pSettings,
                                 Progress* pProgress)
{
    return new PPTX(input, output, pSettings, pProgress);
}

void PPTX::Read()
{
    // The archive lives until Read returns; every Presentation, SlideLayoutMaster and PPTXSlide
    // below reads through it.
    sv_scoped_ptr<ZipCompression> zip(new ChilkatZip(m_svstrInputPath));
    const svstring mainPart = MainPart(zip.get(), L"package without a main part");

    std::vector<svstring> parts;
    {
        // The presentation reader sits in its own block, so it is gone before any slide is read.
        // The part list ends up as the slides in order, then the masters, then each master's
        // layouts.
        Presentation presentation(mainPart, zip.get());
        m_dSlideWidth = presentation.getTargetSize_cx();
        m_dSlideHeight = presentation.getTargetSize_cy();
        presentation.getvSlides(&parts);
        std::vector<svstring> masters;
        presentation.getSlideMasters(&masters);
        parts.insert(parts.end(), masters.begin(), masters.end());
        std::unordered_set<svstring> mastersRead;
        for (const svstring& master : masters) {
            // A master named twice contributes its layouts only once.
            if (!mastersRead.insert(master).second)
                continue;
            SlideLayoutMaster layouts(master, zip.get());
            layouts.getvSlideLayouts(&parts);
        }
    }

    sv_scoped_ptr<ICreateOptimizableImage> factory(new OptimizableImageFactory());
    // One set of picture uses serves the whole package, so each part sees what the earlier parts
    // recorded, such as previews and unsized uses.
    PackagePictureUses uses(zip.get());
    // The lists may name a part any number of times (a slide list can repeat one id over and
    // over): a part is read once, where it is first named, since reading it again would only
    // repeat its picture uses.
    std::unordered_set<svstring> partsRead;
    for (const svstring& part : parts) {
        if (!partsRead.insert(part).second)
            continue;
        // Every part receives the slide size, so a background on a layout or a master is also
        // targeted at the full slide.
        PPTXSlide slide(part, m_pSettings, m_pProgress, m_dSlideWidth, m_dSlideHeight);
        slide.SetPictureUses(&uses);
        slide.Read(this, zip.get(), &m_vPicInfos, m_vNestedInfos, m_vEmbeddedInfos, m_vEmbeddedPicInfos,
                   factory.get());
    }

    // The flattening choice is asked for only when some part held an embedded object and a
    // Progress exists; otherwise FlattenEO is not set here.
    if (!m_vEmbeddedInfos.empty() && m_pProgress != nullptr)
        FlattenEO(m_pProgress->flattenEmbeddedObjects(svstring()));
}

int PPTX::DotsPerInch()
{
    const double targetWidth = m_pSettings->targetWidth();
    const double targetHeight = m_pSettings->targetHeight();
    // A zero or negative slide or target size would give no meaningful ratio, so 0 is returned
    // instead.
    if (m_dSlideWidth <= 0 || m_dSlideHeight <= 0 || targetWidth <= 0 || targetHeight <= 0)
        return 0;
    // The slide is fitted by its limiting side. Example: a slide of 10 by 7.5 (aspect 1.33) and a
    // target of 1920 by 1080 (aspect 1.78). The slide aspect is not greater, so height decides:
    // 1080 / 7.5 = 144.
    const double slideAspect = m_dSlideWidth / m_dSlideHeight;
    const double screenAspect = targetWidth / targetHeight;
    const double value = slideAspect > screenAspect ? targetWidth / m_dSlideWidth : targetHeight / m_dSlideHeight;
    const double rounded = value < 0 ? value - 0.5 : value + 0.5;
    // Values at or above INT_MAX are clamped, because converting an out-of-range double to int is
    // undefined.
    if (rounded >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(rounded);
}

void PPTX::Write()
{
    {
        std::unique_ptr<ZipCompression> archive = OpenInputForWrite();
        std::vector<PPTXOptimizedImageInfo> written;

        // Pictures come first, because UpdateContentTypes is given the list of written picture
        // parts that WritePictures fills.
        WritePictures(archive.get(), written);

        UpdateContentTypes(archive.get(), written, nullptr);
        Nested(archive.get());
        // The rename pass reaches the relationship parts of notes slides and charts too.
        WriteOutput(archive.get());
    }
}

void PictureUseEdits::Crop(const PPTXPicInfo& use, const SVRectangle<double>& crop)
{
    // Changes are keyed by the part path; ByPart keeps the order in which each part first
    // appeared.
    m_crops.add(use.partPath, std::make_pair(use, crop));
}

void PictureUseEdits::PreviewCrop(const OOEmbeddedInfo& object, const SVRectangle<double>& crop)
{
    m_previewCrops.add(object.partPath, std::make_pair(object, crop));
}

void PictureUseEdits::Extension(const svstring& partPath, const svstring& relId, const svstring& extension)
{
    m_extensions.add(partPath, std::make_pair(relId, extension));
}

void PictureUseEdits::Apply(ZipCompression* pZip, Settings* pSettings, Progress* pProgress)
{
    // Each slide, layout or master part with changed crops is parsed once and receives all of its
    // crops together.
    for (const svstring& part : m_crops.order) {
        PPTXSlide slide(part, pSettings, pProgress, 0, 0);
        slide.WriteCrops(pZip, m_crops.items[part]);
    }
    for (const svstring& drawing : m_previewCrops.order) {
        // The slide is built with an empty archive path. The preview crops are keyed by the
        // objects' drawing path (partPath) and handed over together.
        PPTXSlide slide(svstring(), pSettings, pProgress, 0, 0);
        slide.WriteEmbedded(pZip, m_previewCrops.items[drawing]);
    }
    for (const svstring& part : m_extensions.order) {
        // Extension changes rewrite the relationship part of the part that refers to the renamed
        // picture.
        Relationships relationships(OOXMLUtils::GetRelsForArchivePath(part), pZip);
        relationships.ModifyTargetExtensions(m_extensions.items[part]);
    }
    // The collections are reset to empty, so that a second Apply does not write the same changes
    // again.
    m_crops = decltype(m_crops)();
    m_previewCrops = decltype(m_previewCrops)();
    m_extensions = decltype(m_extensions)();
}

void PPTX::WritePictures(ZipCompression* pZip, std::vector<PPTXOptimizedImageInfo>& list)
{
    WrittenPictures written(list);
    {
        // Crops first: flattening adds picture elements, which would shift the indexes the
        // crop writer finds its elements by.
        PictureUseEdits edits;
        for (const PPTXPicInfo& use : m_vPicInfos) {
            // A picture the optimizer did not change keeps its part, its crop and its reference.
            IOptimizableImage* picture = GetOptimizable(use.imageIndex);
            if (!picture->Optimized())
                continue;
            Write(pZip, written, picture, use, edits);
            // The crop is gathered only when this use's crop changed. cropIndex is the index
            // CropTarget returned for this use at read time.
            if (picture->CropChanged(use.cropIndex))
                edits.Crop(use, picture->Crop(use.cropIndex));
        }
        edits.Apply(pZip, m_pSettings, m_pProgress);
    }

    // FlattenEO was decided during Read, so either every flattenable object is flattened or none
    // is.
    if (!m_vEmbeddedInfos.empty()) {
        if (FlattenEO())
            FlattenObjects(pZip, written);
        else
            EmbeddedObjects(pZip, written);
    }
}

void PPTX::Write(ZipCompression* pZip, WrittenPictures& written, IOptimizableImage* pImage, const PPTXPicInfo& use,
                 PictureUseEdits& edits)
{
    WritePicturePart(pZip, pImage, use, written);
    // Only a format change renames the picture part, so only then does the referring relationship
    // need a new extension.
    if (pImage->FormatChanged())
        UpdateReferenceToImageFile(pImage, use, edits);
}

void PPTX::UpdateReferenceToImageFile(IOptimizableImage* pImage, const PPTXPicInfo& use, PictureUseEdits& edits)
{
    const svstring extension = OOXMLUtils::GetImageExtension(pImage->OptimizedFormat());
    // The relationship is edited only when RenamedToPlainName reports the rename. The edit targets
    // this use's part and relationship id.
    if (RenamedToPlainName(use.imagePath, extension))
        edits.Extension(use.partPath, use.relId, extension);
}

void PPTX::EmbeddedObjects(ZipCompression* pZip, WrittenPictures& written)
{
    PictureUseEdits edits;
    for (const OOEmbeddedInfo& object : m_vEmbeddedInfos)
        WriteEmbedded(pZip, object, written, edits);
    edits.Apply(pZip, m_pSettings, m_pProgress);
}

void PPTX::WriteEmbedded(ZipCompression* pZip, const OOEmbeddedInfo& object, WrittenPictures& written,
                         PictureUseEdits& edits)
{
    OOEmbeddedInfo use = object;
    const OPTImageFormat format = OOXMLUtils::GetImageFormat(pZip, use);
    // A preview whose format is not recognised is left untouched.
    if (format == optfmt_Unknown)
        return;
    // An Acrobat object's preview is rewritten only while flattening.
    if (use.isAcrobat && !FlattenEO())
        return;
    IOptimizableImage* picture = GetOptimizable(use.imageIndex);
    if (!picture->Optimized())
        return;
    Write(pZip, written, picture, use, edits);
    if (picture->CropChanged(use.cropIndex))
        edits.PreviewCrop(use, picture->Crop(use.cropIndex));
}

void PPTX::FlattenObjects(ZipCompression* pZip, WrittenPictures& written)
{
    const int count = static_cast<int>(m_vEmbeddedInfos.size());
    // Kept objects stay embedded. These are the objects whose payload is an optimizable package
    // (keepUnflattened) and those shown as icons.
    auto kept = [](const OOEmbeddedInfo& object) { return object.keepUnflattened || object.showAsIcon; };
    // The payloads that kept objects show: those stay when another object is flattened.
    std::unordered_set<svstring> keptPayloads;
    for (const OOEmbeddedInfo& object : m_vEmbeddedInfos)
        if (kept(object))
            keptPayloads.insert(object.objectPartPath);
    // The kept objects' preview crops and the relationship extensions, written once per part
    // after the loop: they touch other shapes and relationships than the flattening does.
    PictureUseEdits edits;

    // Last to first: each flattening replaces one frame, and the frames before it keep
    // their positions. The frames of one part are replaced together, the part written once.
    std::vector<std::pair<OOEmbeddedInfo, SVRectangle<double> > > frames;
    svstring framesPart;
    // Replaces the gathered frames of framesPart in one write and empties the list; nothing
    // happens when the list is empty.
    auto flattenFrames = [&]() {
        if (frames.empty())
            return;
        PPTXSlide slide(framesPart, m_pSettings, m_pProgress, 0, 0);
        slide.WriteFlattened(pZip, frames);
        frames.clear();
    };
    for (int i = count - 1; i >= 0; --i) {
        OOEmbeddedInfo object = m_vEmbeddedInfos[i];
        // Example: slide A has frames 0 and 3, and slide B has frame 1 listed after them. The walk
        // takes B#1, which starts a batch for B. A#3 changes the part, so B is written and a batch
        // for A begins. A#0 joins it, since 3 > 0, and the final call after the loop writes A.
        const bool descending = frames.empty() || frames.back().first.elementIndex > object.elementIndex;
        if (object.containerPartPath != framesPart || !descending) {
            flattenFrames();
            framesPart = object.containerPartPath;
        }
        if (kept(object)) {
            WriteEmbedded(pZip, object, written, edits);
            continue;
        }

        // The object's relationship becomes the picture's; its target is made relative to
        // the host part (the preview's recorded target is relative to the VML drawing).
        {
            OOEmbeddedInfo retarget = object;
            // Without a preview path, the recorded target is kept as it is.
            if (!object.imagePath.empty())
                retarget.imageTarget = relativeTarget(object.containerPartPath, object.imagePath);
            Relationships relationships(OOXMLUtils::GetRelsForArchivePath(object.containerPartPath), pZip);
            relationships.ModifyTypeTarget(retarget);
        }

        const OPTImageFormat format = OOXMLUtils::GetImageFormat(pZip, object);
        if (format != optfmt_Unknown) {
            IOptimizableImage* picture = GetOptimizable(object.imageIndex);
            // The optimizer's crop for this use is the crop that the new picture element will
            // carry.
            const SVRectangle<double> crop = picture->Crop(object.cropIndex);
            frames.emplace_back(object, crop);
            if (picture->Optimized()) {
                // The use is recast onto the host part and onto the object's relationship, which
                // now points at the preview. A renamed picture therefore changes that
                // relationship's extension.
                PPTXPicInfo use = object;
                use.relId = object.objectRelId;
                use.partPath = object.containerPartPath;
                Write(pZip, written, picture, use, edits);
            }
        } else {
            // With an unknown preview format, the crop read from the drawing is used.
            frames.emplace_back(object, object.crop);
        }

        // The payload goes unless a kept object shows it too.
        if (keptPayloads.count(object.objectPartPath) == 0 && !object.objectPartPath.empty())
            RemovePart(pZip, object.objectPartPath);
    }
    // Writes the batch of the last part reached.
    flattenFrames();

    // Applied only after every frame has been replaced.
    edits.Apply(pZip, m_pSettings, m_pProgress);

    // Drawings left without shapes, and relationship parts left without relationships, go.
    std::set<svstring> drawings;
    for (const OOEmbeddedInfo& object : m_vEmbeddedInfos) {
        // Each drawing is handled once; objects without a drawing path are skipped.
        if (object.partPath.empty() || !drawings.insert(object.partPath).second)
            continue;
        // Each query and each removal is its own Open / CommitAndClose pair, so a removal is
        // committed before the next existence check runs.
        pZip->Open();
        const bool drawingExists = pZip->ExistsInArchive(object.partPath);
        pZip->CommitAndClose();
        // The drawing is removed only when VmlFileInUse reports it unused.
        if (drawingExists && !VmlFileInUse(pZip, object.partPath)) {
            pZip->Open();
            pZip->RemoveFromArchive(object.partPath);
            pZip->CommitAndClose();
        }
        const svstring drawingRels = OOXMLUtils::GetRelsForArchivePath(object.partPath);
        pZip->Open();
        const bool relsExist = pZip->ExistsInArchive(drawingRels);
        pZip->CommitAndClose();
        if (relsExist && !VmlRelsFileInUse(pZip, drawingRels)) {
            pZip->Open();
            pZip->RemoveFromArchive(drawingRels);
            pZip->CommitAndClose();
        }
    }

    // Host parts drop their relationship to a drawing that is gone.
    for (const OOEmbeddedInfo& object : m_vEmbeddedInfos) {
        // A host's drawing relationship whose target part no longer exists is removed, so that no
        // relationship points at a missing part.
        Relationships relationships(OOXMLUtils::GetRelsForArchivePath(object.containerPartPath), pZip);
        const svstring drawing = relationships.DrawingPath();
        if (drawing.empty())
            continue;
        pZip->Open();
        const bool exists = pZip->ExistsInArchive(drawing);
        pZip->CommitAndClose();
        if (!exists)
            relationships.RemoveDrawingPath(drawing);
    }
}

void PPTX::Nested(ZipCompression* pZip)
{
    // Each nested package is written through a slide helper that has no part of its own.
    for (const std::shared_ptr<NestedInfo>& info : m_vNestedInfos) {
        PPTXSlide slide(svstring(), m_pSettings, m_pProgress, 0, 0);
        slide.WriteNested(pZip, info.get());
    }
}

} // namespace svtrengine
