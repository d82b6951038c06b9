/*
 * Holds what the package drivers share between reading and writing a package, and the archive
 * steps of their Write. A Write opens the input as the archive (OpenInputForWrite) and calls
 * WritePicturePart for each picture use; when a format changed, that call renames the part and
 * records old and new path in m_mapNewImageNames. UpdateContentTypes and WriteOutput read that
 * map, so they must come after every rename.
 */
#include "optimize/OptimizableStreamImpl.h"

#include "foundation/Exception.h"
#include "foundation/SafeOutputFile.h"
#include "foundation/TempFile.h"
#include "optimize/IOptimizableImage.h"
#include "optimize/VmlDrawing.h"
#include "package/FileType.h"
#include "package/NewVersion.h"
#include "package/OOXMLUtils.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ChilkatZip.h"
#include "package/zip/ZipCompression.h"
#include "parts/ContentTypes.h"
#include "parts/Relationships.h"

#include <cassert>
#include <string>

namespace svtrengine {

namespace {

// Folds only A to Z: 'Q' becomes 'Q' - 'A' + 'a' = 'q', while digits, punctuation and non-ASCII
// letters are returned unchanged.
wchar_t asciiLower(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// Works on its own copy of the text; the result keys m_takenNames, so "Media/Image1.PNG" and
// "media/image1.png" count as the same name.
svstring lowerAscii(svstring text)
{
    for (wchar_t& c : text)
        c = asciiLower(c);
    return text;
}

} // namespace

OptimizableStreamImpl::OptimizableStreamImpl(const svstring& input, const svstring& output, Settings* settings,
                                             Progress* progress)
    : m_svstrInputPath(input), m_svstrOutputPath(output), m_pSettings(settings), m_pProgress(progress)
{
    // The output path is checked before the input is looked at; the NewVersion object exists only
    // for the check its construction makes.
    refuseNodeInTheWay(m_svstrOutputPath);
    if (!Encrypted())
        NewVersion check(m_svstrInputPath);
}

OptimizableStreamImpl::~OptimizableStreamImpl()
{
    m_vEmbeddedPicInfos.clear();
    m_vEmbeddedInfos.clear();
    m_vNestedInfos.clear();
    m_vPicInfos.clear();
}

bool OptimizableStreamImpl::Encrypted()
{
    return FileType::IsEncryptedOXML(m_svstrInputPath);
}

std::unique_ptr<ZipCompression> OptimizableStreamImpl::OpenInputForWrite()
{
    if (sameFile(m_svstrInputPath, m_svstrOutputPath))
        throw Exception(new StringErrorDetail(L"the output is the input file: " + m_svstrOutputPath));
    // Made as ChilkatZip so SetRecompressCopies can be set, then handed out as the base type; the
    // caller owns it.
    std::unique_ptr<ChilkatZip> input(new ChilkatZip(m_svstrInputPath));
    input->SetRecompressCopies(true);
    return std::unique_ptr<ZipCompression>(input.release());
}

void OptimizableStreamImpl::WriteOutput(ZipCompression* zip)
{
    zip->Open();
    // Renamed relationships must be in the archive before it is written, so UpdateRels comes
    // before ZipTo; with no rename it reads nothing.
    UpdateRels(zip);
    // A folder entry names no part and no reader of a package looks for one; each costs a
    // local and a central header (over 100 bytes in a typical package).
    zip->RemoveFolderEntries();
    // Written beside the output and renamed into place once complete.
    zip->ZipTo(m_svstrOutputPath, true);
}

void OptimizableStreamImpl::ReplaceImageWithOptImage(ZipCompression* zip, IOptimizableImage* image,
                                                     const svstring& partPath)
{
    assert(zip != nullptr && image != nullptr);
    // Committed per picture; PictureWritten runs only after the commit returns, so a replace that
    // throws leaves the picture uncounted as optimized in CountPictures.
    zip->Open();
    zip->ReplaceInArchive(image->OptimizedImage()->name(), partPath);
    zip->CommitAndClose();
    PictureWritten(image);
}

bool OptimizableStreamImpl::nameTaken(ZipCompression* zip, const svstring& name) const
{
    return zip->ExistsInArchive(name) || m_takenNames.count(lowerAscii(name)) != 0;
}

svstring OptimizableStreamImpl::RenameImageFileInArchive(ZipCompression* zip, IOptimizableImage* image,
                                                         const PPTXPicInfo& use)
{
    assert(zip != nullptr && image != nullptr);
    // A part shared by several uses is renamed once; later calls get the first new name.
    const auto earlier = m_mapNewImageNames.find(use.imagePath);
    if (earlier != m_mapNewImageNames.end())
        return earlier->second;

    const svstring extension = OOXMLUtils::GetImageExtension(image->OptimizedFormat());
    const svstring plain = OOXMLUtils::ReplaceExtension(use.imagePath, extension);
    // Same extension already, e.g. a PNG kept as PNG: nothing is renamed or recorded.
    if (plain == use.imagePath)
        return use.imagePath;

    zip->Open();
    const int count = zip->NumberOfZipEntries();
    // Rebuilt when the archive differs or its entry count moved; a rename keeps the count, so
    // below the cache is patched by hand instead.
    if (zip != m_takenNamesZip || count != m_takenNamesCount) {
        std::vector<svstring> entries;
        zip->GetFileNamesInZip(entries);
        m_takenNames.clear();
        for (const svstring& entry : entries)
            m_takenNames.insert(lowerAscii(entry));
        for (const auto& renamed : m_mapNewImageNames)
            m_takenNames.insert(lowerAscii(renamed.second));
        m_takenNamesZip = zip;
        m_takenNamesCount = count;
    }
    svstring newPath = plain;
    // E.g. "ppt/media/image3.png" turned to ".jpeg" gives plain "ppt/media/image3.jpeg" and stem
    // "ppt/media/image3"; a clash then tries "image3_1.jpeg", "image3_2.jpeg" and so on.
    const svstring stem = plain.substr(0, plain.size() - extension.size());
    for (unsigned int k = 1; nameTaken(zip, newPath); ++k)
        newPath = stem + L"_" + std::to_wstring(k) + extension;

    zip->RenameArchive(use.imagePath, newPath);
    zip->CommitAndClose();
    // Erasing through the iterator removes only one occurrence of the old name, as the multiset
    // may hold it more than once.
    const auto old = m_takenNames.find(lowerAscii(use.imagePath));
    if (old != m_takenNames.end())
        m_takenNames.erase(old);
    m_takenNames.insert(lowerAscii(newPath));
    // Keyed by the old path, which UpdateRels, UpdateContentTypes and RenamedToPlainName look up.
    m_mapNewImageNames.insert(std::make_pair(use.imagePath, newPath));
    return newPath;
}

void OptimizableStreamImpl::WritePicturePart(ZipCompression* zip, IOptimizableImage* image, const PPTXPicInfo& use,
                                             WrittenPictures& written)
{
    // The written list decides: a part already written for another use is neither replaced nor
    // renamed again.
    if (written.Contains(use.imagePath))
        return;
    PPTXOptimizedImageInfo record;
    record.imagePath = use.imagePath;
    // Replaced before it is renamed, so the renamed part already holds the new picture.
    ReplaceImageWithOptImage(zip, image, use.imagePath);
    if (image->FormatChanged()) {
        RenameImageFileInArchive(zip, image, use);
        record.formatChanged = true;
        record.newExtension = OOXMLUtils::GetImageExtension(image->OptimizedFormat());
    } else {
        record.newExtension = OOXMLUtils::GetExtension(use.imagePath);
    }
    written.Add(record);
}

bool OptimizableStreamImpl::RenamedToPlainName(const svstring& imagePath, const svstring& extension) const
{
    const auto renamed = m_mapNewImageNames.find(imagePath);
    // E.g. "media/image1.png" renamed to "media/image1.jpeg" answers true for ".jpeg"; renamed to
    // "media/image1_1.jpeg", or not renamed, it answers false.
    return renamed != m_mapNewImageNames.end() && renamed->second == OOXMLUtils::ReplaceExtension(imagePath, extension);
}

void OptimizableStreamImpl::UpdateContentTypes(ZipCompression* zip, const std::vector<PPTXOptimizedImageInfo>& written,
                                               std::vector<svstring>* createdDrawingParts)
{
    ContentTypes types(zip);
    bool changed = false;
    for (const PPTXOptimizedImageInfo& info : written) {
        if (!info.formatChanged)
            continue;
        const svstring& extension = info.newExtension;
        // Each of the five known extensions gets its entry once, checked with has_ first; any
        // other extension adds nothing.
        if (extension == L".jpeg") {
            if (!types.has_jpeg()) {
                types.add_jpeg();
                changed = true;
            }
        } else if (extension == L".png") {
            if (!types.has_png()) {
                types.add_png();
                changed = true;
            }
        } else if (extension == L".tiff") {
            if (!types.has_tiff()) {
                types.add_tiff();
                changed = true;
            }
        } else if (extension == L".gif") {
            if (!types.has_gif()) {
                types.add_gif();
                changed = true;
            }
        } else if (extension == L".emf") {
            if (!types.has_emf()) {
                types.add_emf();
                changed = true;
            }
        }
    }
    // A renamed picture part must not keep an Override naming a part that no longer exists.
    for (const auto& renamed : m_mapNewImageNames)
        if (types.remove_override(L"/" + renamed.first))
            changed = true;
    if (createdDrawingParts != nullptr && !createdDrawingParts->empty()) {
        types.add_drawingFiles(createdDrawingParts);
        changed = true;
    }
    if (changed)
        types.Write();
}

svstring OptimizableStreamImpl::MainPart(ZipCompression* zip, const wchar_t* refusal)
{
    svstring part;
    {
        Relationships relationships(OOXMLUtils::GetRelsForArchivePath(svstring()), zip);
        part = relationships.GetOfficeDocumentFile();
    }
    // The Strict test runs only for a package that named no main part, giving the more telling
    // refusal.
    if (part.empty()) {
        // The presentation road refuses this form by name before reading; so do the others.
        if (FileType::StrictPackage(zip))
            throw UnexpectedStructureException(new StringErrorDetail(L"Strict Open XML is not supported"));
        throw UnexpectedStructureException(new StringErrorDetail(refusal));
    }
    return part;
}

void OptimizableStreamImpl::RemovePart(ZipCompression* zip, const svstring& partPath)
{
    assert(zip != nullptr);
    zip->Open();
    const bool exists = zip->ExistsInArchive(partPath);
    if (exists)
        zip->RemoveFromArchive(partPath);
    // The archive is committed whether or not the part existed; the content types are read only
    // for a part that was removed.
    zip->CommitAndClose();
    if (!exists)
        return;
    ContentTypes types(zip);
    if (types.remove_override(L"/" + partPath))
        types.Write();
}

bool OptimizableStreamImpl::VmlFileInUse(ZipCompression* zip, const svstring& vmlPartPath)
{
    VmlDrawing drawing;
    drawing.Load(zip, vmlPartPath);
    return drawing.FileIsInUse();
}

bool OptimizableStreamImpl::VmlRelsFileInUse(ZipCompression* zip, const svstring& relsPartPath)
{
    Relationships relationships(relsPartPath, zip);
    return relationships.FileIsInUse();
}

} // namespace svtrengine
