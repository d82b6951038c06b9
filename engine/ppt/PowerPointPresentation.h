// The driver of one PowerPoint 97-2003 presentation (a compound file): it refuses older and
// newer PowerPoint versions, reads the three streams it rewrites (Current User, PowerPoint
// Document, Pictures), tells whether the presentation can be optimized (a known header token,
// not encrypted), and then announces the work, collects the presentations embedded in it,
// optimizes and writes the output compound file: the three streams anew, every other element
// copied, the file tag with the file's final size.
//
// Also PP97DualStorage, the probe of a dual-format file: a PowerPoint 95 file carrying a
// PowerPoint 97 copy of the presentation in its sub-storage "PP97_DUALSTORAGE".
#pragma once

#include "foundation/TempFile.h"
#include "foundation/svstring.h"
#include "optimize/PictureCounts.h"
#include "storage/CompoundFile.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace svtrengine {

class CurrentUser;
class Document;
class EmbeddedPPT;
typedef std::vector<std::unique_ptr<EmbeddedPPT>> EmbeddedPPTList;
class Pictures;
class Progress;
class Settings;

class PowerPointPresentation : public CompoundFile {
public:
    // Header tokens of the Current User atom.
    static constexpr uint32_t plainToken = 0xE391C05F;
    static constexpr uint32_t encryptedToken = 0xF3D1C4DF;
    // Presentations embedded in presentations are searched this many levels deep at most.
    static constexpr int maxEmbeddingDepth = 8;

    // Opens the input and reads it. OldVersionException for a PowerPoint 4 or 95 storage,
    // NewVersionException for a newer Office's file, the storage's and the streams' failures
    // otherwise; nothing is written. The output path is only kept.
    PowerPointPresentation(const svstring& inputFile, const svstring& outputFile);
    ~PowerPointPresentation() override;

    bool validFile() const { return m_bValid; }
    void validFile(bool valid) { m_bValid = valid; }
    bool encryptedFile() const { return m_bEncrypted; }
    void encryptedFile(bool encrypted) { m_bEncrypted = encrypted; }
    // Usable for optimization: valid and not encrypted.
    bool usable() const { return m_bValid && !m_bEncrypted; }

    // Announces the summed size of the blips of every valid blip store entry.
    void blipInfo(Progress* progress) const;
    // Appends an EmbeddedPPT for this presentation's embedded presentations to list and
    // searches them, recursively.
    void embeddedObject(Settings* settings, Progress* progress, EmbeddedPPTList& list);
    // False when the user cancelled; the streams are then gone.
    bool optimize(Settings* settings, Progress* progress);
    // How this presentation's own pictures fared in the last optimize that completed (the
    // presentations embedded in it count on their own, see EmbeddedPPT). Kept after the
    // streams are gone.
    PictureCounts pictureCounts() const { return m_pictureCounts; }
    // Writes the output compound file; with settings it is tagged and the tag's recorded size
    // patched to the file's final size. The file is built beside the output and renamed into
    // place, so the output path holds either the complete file or what it held before. The
    // output must not be the input itself. Without settings (the presentations embedded in
    // a presentation) the input's "\005DocumentSummaryInformation" is copied unchanged.
    void write(Settings* settings);
    // Deletes the three streams.
    void cleanUp();

    // How deeply this presentation is embedded (0: the file the run was given).
    int depth() const { return m_depth; }
    void depth(int depth) { m_depth = depth; }
    Document* document() const { return m_pDocument.get(); }
    Pictures* pictures() const { return m_pPictures.get(); }

private:
    void read();
    // Writes the streams and the rest into the storage's output side, tags it, commits it and
    // patches the size: the file at target is then complete.
    void writeTo(const svstring& target, Settings* settings);
    // Saves the tag into the output storage; the offset of its size, 0 when none was written.
    uint32_t writeTag(Settings* settings);

    std::unique_ptr<CurrentUser> m_pCurrentUser;
    std::unique_ptr<Document> m_pDocument;
    std::unique_ptr<Pictures> m_pPictures;
    bool m_bEncrypted;
    bool m_bValid;
    int m_depth;
    PictureCounts m_pictureCounts;
};

// "PP97_DUALSTORAGE".
extern const svstring PP97_DUALSTORAGE;

class PP97DualStorage {
public:
    // Opens the file for reading (the storage's failures pass out).
    explicit PP97DualStorage(const svstring& path);
    virtual ~PP97DualStorage();
    PP97DualStorage(const PP97DualStorage&) = delete;
    PP97DualStorage& operator=(const PP97DualStorage&) = delete;

    // The file has a "PP97_DUALSTORAGE" sub-storage.
    bool Exists() const { return m_bExists; }
    // The PowerPoint 97 copy as a compound file of its own, made and written out on the first
    // call; later calls return the same file, which is deleted when its last holder (this
    // probe or a caller) lets it go. Throws when the copy cannot be made or written (no
    // half-made copy is handed out).
    std::shared_ptr<TempFile> TF();

private:
    bool m_bExists;
    OLEStorage m_oleStorage;
    std::shared_ptr<TempFile> m_pTempFile;
};

} // namespace svtrengine
