// Presentations embedded in a PowerPoint 97-2003 presentation. Each embedded OLE object keeps
// its storage, usually zlib-compressed, in an ExOleObjStg record of the document stream; the
// objects whose storage is itself a PowerPoint 97-2003 presentation are extracted, opened as
// presentations of their own (and searched for embedded presentations in turn), later
// optimized and written untagged into the storage record's body, compressed again.
//
// The run keeps one list of EmbeddedPPT objects: each holder's object comes before the
// objects of the presentations it holds, so optimizing the list from its end to its start
// writes every embedded presentation before its holder is optimized.
#pragma once

#include "foundation/TempFile.h"
#include "foundation/svstring.h"
#include "optimize/PictureCounts.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace svtrengine {

class Document;
class OLEStream;
class PowerPointPresentation;
class Progress;
class Record;
class Settings;

class EmbeddedPPT;

// The run's list of embedded-presentation objects, each holder's object before those of the
// presentations it holds.
typedef std::vector<std::unique_ptr<EmbeddedPPT>> EmbeddedPPTList;

class EmbeddedPPT {
public:
    // Record types of the embedded objects.
    enum : uint16_t {
        ExObjList = 0x0409,
        ExOleObjAtom = 0x0FC3,
        ExOleEmbed = 0x0FCC,
        ExOleObjStg = 0x1011,
    };
    // No embedded storage is inflated beyond this, whatever size it declares.
    static constexpr uint64_t maxStorageSize = 1ull << 30;

    // One embedded presentation found.
    struct PPTDATA {
        PPTDATA();
        ~PPTDATA();
        PPTDATA(const PPTDATA&) = delete;
        PPTDATA& operator=(const PPTDATA&) = delete;

        Record* embed;                                // the object's ExOleEmbed container, in the holder's list
        std::unique_ptr<PowerPointPresentation> ppt;  // null once written
        Record* storage;                              // the object's ExOleObjStg record, in the holder's list
        TempFile extracted;                           // the storage as a compound file
    };

    // Neither is owned.
    EmbeddedPPT(Settings* settings, Progress* progress);
    virtual ~EmbeddedPPT();
    EmbeddedPPT(const EmbeddedPPT&) = delete;
    EmbeddedPPT& operator=(const EmbeddedPPT&) = delete;

    // Finds the embedded presentations of holder (which must outlive this object), a
    // presentation embedded depth levels deep, and appends the objects of their own embedded
    // presentations to all. Objects that cannot be extracted
    // or opened as a usable presentation, or whose storage inflates beyond the size it
    // declares, are left as they are. Failures reading the holder's records pass out.
    void checkForEPPT(Document* holder, EmbeddedPPTList& all, int depth = 0);
    // Optimizes and writes every found presentation, the last first, each into its storage
    // record, compressed. False as soon as the user cancels: that object and the ones not yet
    // reached stay as they were in the holder. Failures of an optimization or a write pass out.
    bool optimize();
    // How the pictures of the presentations optimize wrote fared, summed (not those of the
    // presentations embedded in them: they have objects of their own in the run's list).
    PictureCounts pictureCounts() const { return m_pictureCounts; }

    // Copies length bytes from the stream's read position into the file at path (replaced).
    // IOException when the stream holds fewer.
    static void createZlib(OLEStream& stream, const svstring& path, uint64_t length);
    // Inflates length bytes of zlib data from the stream's read position into the file at
    // path (replaced); more than maxOutput inflated bytes throw IOException.
    static void createPPT(OLEStream& stream, const svstring& path, uint64_t length,
                          uint64_t maxOutput = maxStorageSize);
    const std::vector<std::unique_ptr<PPTDATA>>& presentations() const { return m_vPPT; }

private:
    void examine(Document* holder, const std::vector<Record*>& records, Record* embed, Record* atom,
                 EmbeddedPPTList& all, int depth);

    Progress* m_pProgress;
    Settings* m_pSettings;
    std::vector<std::unique_ptr<PPTDATA>> m_vPPT;
    PictureCounts m_pictureCounts;
};

} // namespace svtrengine
