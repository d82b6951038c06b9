/*
 * Drives a spreadsheet package through reading and writing. Read opens the input archive, takes
 * the worksheet paths from the workbook, lets each worksheet register its embedded objects and
 * packages and name its drawing parts, then reads the pictures of each distinct drawing part, asks
 * once about flattening and applies the stacking rule. Write replaces optimized picture parts,
 * writes changed crops, flattens or keeps each embedded object, points relationships at new
 * extensions, updates content types, puts nested packages back and writes the output once. The
 * Records vector is the shared state: Write seeds it, ChangedFormat adds to it, and later passes
 * read it.
 */
#include "xlsx/XLSX.h"

#include "foundation/Exception.h"
#include "foundation/Progress.h"
#include "foundation/sv_scoped_ptr.h"
#include "optimize/ICreateOptimizableImage.h"
#include "optimize/IOptimizableImage.h"
#include "optimize/OptimizableImageFactory.h"
#include "optimize/PackagePaths.h"
#include "package/OOXMLUtils.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ChilkatZip.h"
#include "parts/Relationships.h"
#include "xlsx/XLSXDrawing.h"
#include "xlsx/XLSXSheet.h"
#include "xlsx/XLSXWorkBook.h"
#include "xlsx/XLSX_ZOrderCheck.h"

#include <algorithm>
#include <unordered_set>

namespace svtrengine {

namespace {
// FlattenObjects asks this in both passes and when it collects the payloads that must stay, so an
// object marked by the stacking rule and an object shown as an icon are handled alike.
bool kept(const OOEmbeddedInfo& object)
{
    return object.keepUnflattened || object.showAsIcon;
}

// Linear search by part path. The pointer is into the vector, so it is valid only until the next
// push_back on that vector (ChangedFormat pushes new records).
PicsCropsFmt* recordOf(XLSX::Records* pRecords, const svstring& path)
{
    for (PicsCropsFmt& record : *pRecords)
        if (record.m_svstrPath == path)
            return &record;
    return nullptr;
}
} // namespace

XLSX::XLSX(const svstring& input, const svstring& output, Settings* pSettings, Progress* pProgress)
    : OptimizableStreamImpl(input, output, pSettings, pProgress)
{
}

XLSX::~XLSX() {}

IOptimizableStream* XLSX::Create(const svstring& input, const svstring& output, Settings* pSettings,
                                 Progress* pProgress)
{
    return new XLSX(input, output, pSettings, pProgress);
}

void XLSX::Read()
{
    // Only read from: the input package is never changed.
    sv_scoped_ptr<ZipCompression> zip(new ChilkatZip(m_svstrInputPath));
    const svstring workbookPart = MainPart(zip.get(), L"package without a workbook part");

    std::vector<svstring> sheets;
    {
        // The workbook reader lives only for this block; only the worksheet paths are kept.
        XLSXWorkBook workbook(workbookPart, zip.get());
        workbook.get_sheets(&sheets);
    }
    sv_scoped_ptr<ICreateOptimizableImage> factory(new OptimizableImageFactory());
    std::vector<svstring> drawings;
    // Worksheets are read before drawing parts: each fills the object and package vectors that the
    // drawing readers below search for previews already registered.
    for (const svstring& sheet : sheets) {
        XLSXSheet reader(sheet, zip.get(), m_pSettings, m_pProgress);
        reader.Read(this, &drawings, m_vNestedInfos, m_vEmbeddedInfos, m_vEmbeddedPicInfos, factory.get());
    }
    // A drawing part that two worksheets show is read once: its pictures are used once.
    m_vDrawings.clear();
    // Keeps the first appearance of each path: worksheets naming drawing1, drawing2, drawing1 give
    // m_vDrawings = drawing1, drawing2.
    for (const svstring& drawing : drawings)
        if (std::find(m_vDrawings.begin(), m_vDrawings.end(), drawing) == m_vDrawings.end())
            m_vDrawings.push_back(drawing);
    for (const svstring& drawing : m_vDrawings) {
        XLSXDrawing reader(drawing, m_pSettings, m_pProgress);
        reader.Read(this, zip.get(), &m_vPicInfos, m_vNestedInfos, m_vEmbeddedInfos, m_vEmbeddedPicInfos,
                    factory.get());
    }

    // Asked once, also when every object will stay an object; packages alone do not ask.
    if (!m_vEmbeddedInfos.empty() && m_pProgress != nullptr)
        FlattenEO(m_pProgress->flattenEmbeddedObjects(svstring()));
    // After the flattening answer: ZOrderCheck sets keepUnflattened on the objects that must stay,
    // using the package rectangles gathered while the worksheets were read.
    ZOrderFlattening(sheets, m_vNestedInfos, &m_vEmbeddedInfos);
}

void XLSX::ZOrderFlattening(const std::vector<svstring>& sheets, const std::vector<std::shared_ptr<NestedInfo> >& nested,
                            std::vector<OOEmbeddedInfo>* pObjects)
{
    // Each package's z-order record is copied in, so that the check sees packages as objects that
    // always stay.
    std::vector<NestedZorderInfo> packages;
    for (const std::shared_ptr<NestedInfo>& info : nested)
        packages.push_back(info->zorder);
    XLSX_ZOrderCheck::ZOrderCheck(sheets, packages, pObjects);
}

void XLSX::Write()
{
    std::unique_ptr<ZipCompression> archive = OpenInputForWrite();
    std::vector<PPTXOptimizedImageInfo> list;
    WrittenPictures written(list);
    // One record per drawing part read, so that each crop change below finds its record; a use
    // whose part has none stops Write with an exception.
    Records records;
    for (const svstring& drawing : m_vDrawings) {
        PicsCropsFmt record;
        record.m_svstrPath = drawing;
        records.push_back(record);
    }

    // Uses of pictures that were not optimized are skipped: their parts, relationships and crops
    // stay as read.
    for (const PPTXPicInfo& use : m_vPicInfos) {
        IOptimizableImage* picture = GetOptimizable(use.imageIndex);
        require(picture != nullptr, L"pIOptImage != NULL");
        if (!picture->Optimized())
            continue;
        Write(picture, use, &records, written, archive.get());
        if (picture->CropChanged(use.cropIndex)) {
            PicsCropsFmt* record = recordOf(&records, use.partPath);
            if (record == nullptr)
                throw Exception(new StringErrorDetail(L"XLSX: unexpected end of vector found"));
            record->m_vPicInfoCrops.push_back(std::make_pair(use, picture->Crop(use.cropIndex)));
        }
    }
    // Crops before objects: the crop writer finds its pictures by the positions its reader
    // recorded, and flattening adds pictures to drawing parts.
    for (const PicsCropsFmt& record : records) {
        if (record.m_vPicInfoCrops.empty())
            continue;
        XLSXDrawing drawing(record.m_svstrPath, m_pSettings, m_pProgress);
        drawing.Write(archive.get(), record.m_vPicInfoCrops);
    }

    // Filled by flattening with the drawing parts it had to create; UpdateContentTypes needs them
    // to declare their content type.
    std::vector<svstring> createdDrawings;
    if (!m_vEmbeddedInfos.empty()) {
        if (FlattenEO())
            FlattenObjects(archive.get(), written, &records, createdDrawings);
        else
            EmbeddedObjects(archive.get(), written, &records);
    }

    // Runs after the objects are handled: kept previews and flattened pictures add records for VML
    // and drawing parts that may not be among the drawing parts read.
    for (const PicsCropsFmt& record : records) {
        if (record.m_vRelIdExtensions.empty())
            continue;
        Relationships relationships(OOXMLUtils::GetRelsForArchivePath(record.m_svstrPath), archive.get());
        relationships.ModifyTargetExtensions(record.m_vRelIdExtensions);
    }
    UpdateContentTypes(archive.get(), list, &createdDrawings);

    // The reader gets an empty path: it serves only to write each optimized nested package back.
    for (const std::shared_ptr<NestedInfo>& nested : m_vNestedInfos) {
        XLSXDrawing drawing(svstring(), m_pSettings, m_pProgress);
        drawing.WriteNested(archive.get(), nested.get());
    }

    // The rename pass reaches every relationship part, those of removed-and-replaced parts too.
    WriteOutput(archive.get());
}

void XLSX::Write(IOptimizableImage* pImage, const PPTXPicInfo& use, Records* pRecords, WrittenPictures& written,
                 ZipCompression* pZip)
{
    WritePicturePart(pZip, pImage, use, written);
    // After the rename: only then is it known which name the part took.
    if (pImage->FormatChanged())
        ChangedFormat(pImage, use, pRecords);
}

// For example a preview that became PNG and took the plain name gives ("rId3", ".png"); a second
// use of the same relationship in the same part adds nothing. A part without a record (a VML part,
// a drawing part made by flattening) gets a new one.
void XLSX::ChangedFormat(IOptimizableImage* pImage, const PPTXPicInfo& use, Records* pRecords)
{
    require(pImage != nullptr, L"pIOptImage");
    require(pRecords != nullptr, L"pvPicsCropsFmt");
    const svstring extension = OOXMLUtils::GetImageExtension(pImage->OptimizedFormat());
    // A part that took a free name "stem_k.ext" is reached through the rename pass only:
    // the plain extension here would point the relationship at another part.
    if (!RenamedToPlainName(use.imagePath, extension))
        return;
    const std::pair<svstring, svstring> change(use.relId, extension);
    PicsCropsFmt* record = recordOf(pRecords, use.partPath);
    if (record == nullptr) {
        PicsCropsFmt fresh;
        fresh.m_svstrPath = use.partPath;
        fresh.m_vRelIdExtensions.push_back(change);
        pRecords->push_back(fresh);
        return;
    }
    std::vector<std::pair<svstring, svstring> >& changes = record->m_vRelIdExtensions;
    if (std::find(changes.begin(), changes.end(), change) == changes.end())
        changes.push_back(change);
}

void XLSX::WriteEmbedded(ZipCompression* pZip, const OOEmbeddedInfo& object, WrittenPictures& written,
                         Records* pRecords)
{
    // A copy, because GetImageFormat fills the record's format fields.
    OOEmbeddedInfo use = object;
    // An unknown format registered no picture for the preview, so there is nothing to write.
    if (OOXMLUtils::GetImageFormat(pZip, use) == optfmt_Unknown)
        return;
    // The preview of an Acrobat document is what the viewer shows until it runs: it stays
    // as it is while the object stays.
    if (use.isAcrobat && !FlattenEO())
        return;
    IOptimizableImage* picture = GetOptimizable(use.imageIndex);
    require(picture != nullptr, L"pIOptImage != NULL");
    if (!picture->Optimized())
        return;
    Write(picture, use, pRecords, written, pZip);
    // The crop is written into the object's VML shape: use.partPath is the VML part the shape was
    // read from.
    if (picture->CropChanged(use.cropIndex)) {
        XLSXSheet vml(use.partPath, pZip, m_pSettings, m_pProgress);
        vml.WriteEmbedded(pZip, use, picture->Crop(use.cropIndex));
    }
}

void XLSX::EmbeddedObjects(ZipCompression* pZip, WrittenPictures& written, Records* pRecords)
{
    for (const OOEmbeddedInfo& object : m_vEmbeddedInfos)
        WriteEmbedded(pZip, object, written, pRecords);
}

void XLSX::FlattenObjects(ZipCompression* pZip, WrittenPictures& written, Records* pRecords,
                          std::vector<svstring>& createdDrawings)
{
    // A payload that an object that stays also names stays in the package.
    std::unordered_set<svstring> keptPayloads;
    // Collected before any payload is removed, so that the order of objects does not matter.
    for (const OOEmbeddedInfo& object : m_vEmbeddedInfos)
        if (kept(object))
            keptPayloads.insert(object.objectPartPath);

    for (const OOEmbeddedInfo& record : m_vEmbeddedInfos) {
        // A copy: WriteFlattened sets drawingPartPath and idBase and may give objectRelId a new id
        // in the drawing part's relationships; m_vEmbeddedInfos keeps the values as read.
        OOEmbeddedInfo object = record;
        if (kept(object)) {
            WriteEmbedded(pZip, object, written, pRecords);
            continue;
        }
        const OPTImageFormat format = OOXMLUtils::GetImageFormat(pZip, object);
        IOptimizableImage* picture = nullptr;
        // Without a recognised preview the crop read from the VML shape is used; otherwise the
        // crop the optimizer settled on for this use.
        SVRectangle<double> crop = object.crop;
        if (format != optfmt_Unknown) {
            picture = GetOptimizable(object.imageIndex);
            require(picture != nullptr, L"pIOptImage != NULL");
            crop = picture->Crop(object.cropIndex);
        }
        {
            // The worksheet reader is destroyed before the preview is written; WriteFlattened
            // saves the worksheet and writes the picture into the drawing part.
            XLSXSheet sheet(object.containerPartPath, pZip, m_pSettings, m_pProgress);
            sheet.WriteFlattened(pZip, object, crop, createdDrawings);
        }
        if (picture != nullptr && picture->Optimized()) {
            // The use points at the drawing part and at the relationship id the picture's r:embed
            // holds there, so a format change is noted on the drawing part's record and applied
            // with the others after all objects are done.
            PPTXPicInfo use = object;
            use.relId = object.objectRelId;
            use.partPath = object.drawingPartPath;
            Write(picture, use, pRecords, written, pZip);
        }
        {
            // The target from the resolved paths: the drawing part need not lie beside the
            // VML part whose raw target named the preview.
            Relationships relationships(OOXMLUtils::GetRelsForArchivePath(object.drawingPartPath), pZip);
            // The relationship is added here, before the pending extension changes are applied to
            // this part's relationships further on in Write.
            relationships.AddTypeTarget(object.objectRelId, Relationships::svzTYPE_I,
                                        relativeTarget(object.drawingPartPath, object.imagePath));
        }
        // An empty path means the worksheet's relationship named no payload part, and there is
        // nothing to remove.
        if (!object.objectPartPath.empty() && keptPayloads.count(object.objectPartPath) == 0)
            RemovePart(pZip, object.objectPartPath);
    }

    // Last to first: each removal shifts the positions of the elements after it.
    for (auto it = m_vEmbeddedInfos.rbegin(); it != m_vEmbeddedInfos.rend(); ++it) {
        if (kept(*it))
            continue;
        // A copy: DeleteOleObject sets removedVmlPartPath when the worksheet no longer needs its
        // VML part.
        OOEmbeddedInfo object = *it;
        {
            XLSXSheet sheet(object.containerPartPath, pZip, m_pSettings, m_pProgress);
            sheet.DeleteOleObject(pZip, object);
        }
        if (!object.removedVmlPartPath.empty()) {
            RemovePart(pZip, object.removedVmlPartPath);
            RemovePart(pZip, OOXMLUtils::GetRelsForArchivePath(object.removedVmlPartPath));
        }
    }
}

} // namespace svtrengine
