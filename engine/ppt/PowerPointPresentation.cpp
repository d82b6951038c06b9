/*
 * Drives one presentation through its stages. The constructor rejects other PowerPoint versions
 * and reads the Current User, PowerPoint Document and Pictures streams; optimize and write then
 * work on those streams, and cleanUp frees them. The Current User token decides validity and
 * encryption, and only a plain token leads to the document and pictures being read. writeTo fixes
 * the output order: blip store and shape properties are updated, the Current User, Pictures and
 * Document streams written, the other elements copied, the tag saved and the storage committed,
 * and only then is the size patched into the tag. PP97DualStorage copies a dual-format file's
 * PP97_DUALSTORAGE sub-storage into one temporary compound file that every caller shares.
 */
#include "ppt/PowerPointPresentation.h"

#include "filetag/FileTag.h"
#include "filetag/FileTagOLE.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "package/NewVersion.h"
#include "package/OldVersion.h"
#include "ppt/CurrentUser.h"
#include "ppt/Document.h"
#include "ppt/EmbeddedPPT.h"
#include "ppt/Pictures.h"
#include "storage/CompoundSearch.h"
#include "storage/OLEStream.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace svtrengine {

const svstring PP97_DUALSTORAGE = L"PP97_DUALSTORAGE";

namespace {

// Finishes an output storage that is being given up (its file is removed by the caller).
void discardOutput(OLEStorage& storage)
{
    // Errors are swallowed because the storage is being abandoned, and a failure here must not
    // replace the exception the caller is about to throw.
    try {
        storage.commit();
    } catch (...) {
    }
}

} // namespace

PowerPointPresentation::PowerPointPresentation(const svstring& inputFile, const svstring& outputFile)
    : CompoundFile(inputFile, outputFile), m_bEncrypted(false), m_bValid(false), m_depth(0)
{
    {
        // Each probe throws for its version's storage; the inner block destroys both before any
        // stream is read.
        OldVersion oldVersion(m_oleStorage);
        NewVersion newVersion(m_oleStorage);
    }
    // A destructor does not run when a constructor throws, so the streams opened so far are freed
    // here before the exception passes on.
    try {
        read();
    } catch (...) {
        cleanUp();
        throw;
    }
}

PowerPointPresentation::~PowerPointPresentation()
{
    cleanUp();
}

void PowerPointPresentation::read()
{
    m_pCurrentUser.reset(new CurrentUser(m_oleStorage));
    m_pDocument.reset(new Document(m_oleStorage));
    m_pPictures.reset(new Pictures(m_oleStorage));
    const uint32_t token = m_pCurrentUser->magicNumber();
    m_bEncrypted = token == encryptedToken;
    m_bValid = token == plainToken || m_bEncrypted;
    // For an unknown or encrypted token the streams stay opened but unread.
    if (!m_bValid || m_bEncrypted)
        return;
    if (!m_pDocument->read(m_pCurrentUser->offsetToCurrentEdit())) {
        // The first persist object is not the document: an encrypted document stream.
        m_bEncrypted = true;
        return;
    }
    // Pictures come last because they need the document's blip store entries and the shapes that
    // show each picture.
    m_pPictures->read(m_pDocument.get());
}

void PowerPointPresentation::cleanUp()
{
    m_pPictures.reset();
    m_pDocument.reset();
    m_pCurrentUser.reset();
}

void PowerPointPresentation::blipInfo(Progress* progress) const
{
    if (!m_pDocument || !m_pPictures)
        throw Exception(new StringErrorDetail(L"Presentation not read"));
    m_pDocument->blipInfo(progress, m_pPictures.get());
}

void PowerPointPresentation::embeddedObject(Settings* settings, Progress* progress, EmbeddedPPTList& list)
{
    if (!m_pDocument)
        throw Exception(new StringErrorDetail(L"Presentation not read"));
    list.emplace_back(new EmbeddedPPT(settings, progress));
    // The list may grow (and move its elements) while the search runs; the object stays put.
    EmbeddedPPT* embedded = list.back().get();
    embedded->checkForEPPT(m_pDocument.get(), list, m_depth);
}

bool PowerPointPresentation::optimize(Settings* settings, Progress* progress)
{
    if (!m_pDocument || !m_pPictures)
        throw Exception(new StringErrorDetail(L"Presentation not read"));
    try {
        if (m_pDocument->optimize(m_pPictures.get(), settings, progress)) {
            // The counts are copied out so they outlive the cleanUp that follows writing.
            m_pictureCounts = m_pDocument->pictureCounts();
            return true;
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    // Cancelled: with the streams gone, a later write throws its not-read exception.
    cleanUp();
    return false;
}

void PowerPointPresentation::write(Settings* settings)
{
    if (!m_pDocument || !m_pPictures || !m_pCurrentUser)
        throw Exception(new StringErrorDetail(L"Presentation not read or already written"));
    writeOutputOrFree([this, settings](const svstring& target) { writeTo(target, settings); },
                      [this] { cleanUp(); });
}

void PowerPointPresentation::writeTo(const svstring& target, Settings* settings)
{
    m_oleStorage.create(target);
    // An input without a Pictures stream gets no blip store or property update and no Pictures
    // stream in the output.
    if (m_pPictures->valid()) {
        m_pDocument->updateFBSE();
        m_pDocument->updateProperties();
    }
    // The Current User stream must point at the current edit in the new Document stream, so it
    // takes that offset from the document before either is written.
    const uint32_t offset = m_pDocument->offsetToCurrentEdit();
    m_pCurrentUser->offsetToCurrentEdit(offset);
    m_pCurrentUser->write(m_oleStorage);
    m_pCurrentUser->close();
    if (m_pPictures->valid()) {
        m_pPictures->write(m_oleStorage, m_pDocument.get());
        m_pPictures->close();
    }
    m_pDocument->write(m_oleStorage);
    m_pDocument->close();
    m_oleStorage.copyInterfaces(false, false, nullptr);

    // The tag is saved before commit, but its size can only be patched after commit, once the file
    // has its final length on disk.
    const uint32_t tagOffset = writeTag(settings);
    m_oleStorage.commit();
    cleanUp();
    // Zero means no tag was written, so there is no size to patch.
    if (tagOffset == 0)
        return;
    const std::string path = toUTF8Path(target);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        failErrno(L"examining the written file", errno);
    CompoundSearch search(path);
    const CompoundSearch::Result result =
        search.ReplaceFilesizeProperty(tagOffset, static_cast<std::uint64_t>(st.st_size));
    // The file is closed before the patch result is checked, so it is closed even when patching
    // failed; a failed patch is reported ahead of a failed close.
    const bool closed = search.Close();
    if (result != CompoundSearch::Patched)
        throw IOException(new StringErrorDetail(L"recording the file size in the tag: "
                                                + fromUTF8Path(CompoundSearch::ResultText(result))));
    if (!closed)
        throw IOException(new StringErrorDetail(L"recording the file size in the tag: closing the file"));
}

uint32_t PowerPointPresentation::writeTag(Settings* settings)
{
    if (!settings) {
        // Untagged copies (embedded presentations) keep the input's document summary. (The
        // tag writer copies it itself when it cannot write into it.)
        copyDocumentSummary();
        return 0;
    }
    OLEFileTagStorage pair(m_oleStorage.pRStorage(), m_oleStorage.pWStorage());
    std::shared_ptr<FileTagOLE> tag = FileTag::createFileTagOLE(pair, settings, false);
    tag->save();
    return tag->propertyOffset();
}

PP97DualStorage::PP97DualStorage(const svstring& path) : m_bExists(false)
{
    m_oleStorage.open(path);
    // Only records whether the sub-storage is there; the copy is made by TF.
    m_bExists = m_oleStorage.subStorage(PP97_DUALSTORAGE);
}

PP97DualStorage::~PP97DualStorage() {}

std::shared_ptr<TempFile> PP97DualStorage::TF()
{
    if (m_pTempFile)
        return m_pTempFile;
    std::shared_ptr<TempFile> copy = std::make_shared<TempFile>(true);
    m_oleStorage.create(copy->name());
    // On a failed copy the output storage is finished and the exception thrown before m_pTempFile
    // is set, so a later call tries again.
    if (!m_oleStorage.copySubStorage(PP97_DUALSTORAGE)) {
        discardOutput(m_oleStorage);
        throw IOException(new StringErrorDetail(L"copying the PowerPoint 97 copy of a dual-format file"));
    }
    m_oleStorage.commit();
    // Kept only after commit succeeded, so a throw from commit leaves no copy to hand out.
    m_pTempFile = std::move(copy);
    return m_pTempFile;
}

} // namespace svtrengine
