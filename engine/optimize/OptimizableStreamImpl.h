// The common base of the package document streams (presentation, word-processing and
// spreadsheet drivers): input and output paths, the run's settings and progress, the
// records the part readers collect, and the archive operations the drivers' Write uses to
// replace picture parts, rename them, declare their content types and find out whether a
// legacy VML drawing is still needed.
#pragma once

#include "foundation/svstring.h"
#include "optimize/OptimizableStream.h"
#include "optimize/WrittenPictures.h"
#include "records/NestedInfo.h"
#include "records/OOEmbeddedInfo.h"
#include "records/PPTXOptimizedImageInfo.h"
#include "records/PPTXPicInfo.h"

#include <memory>
#include <unordered_set>
#include <vector>

namespace svtrengine {

class ZipCompression;

class OptimizableStreamImpl : public OptimizableStream {
public:
    // Refuses an output path where something other than a regular file stands
    // (FileCreateException, foundation/SafeOutputFile.h); unless the input is an encrypted
    // package, refuses a package written by an Office newer than the engine knows
    // (NewVersionException).
    OptimizableStreamImpl(const svstring& input, const svstring& output, Settings* settings, Progress* progress);
    ~OptimizableStreamImpl() override;

    // True when the input is a compound file holding an encrypted package.
    bool Encrypted() override;

    // The archive a Write keeps its changes in: the input package, only ever read (its
    // copied entries are deflated again when that makes them smaller). Refuses an output
    // that is the input file itself, however spelled.
    std::unique_ptr<ZipCompression> OpenInputForWrite();
    // Applies every picture rename to every relationship part of the archive (also those of
    // parts no reader walked) and writes the package to the output path: into a new file
    // beside it, renamed into place once complete.
    void WriteOutput(ZipCompression* zip);
    // Queues the picture's optimized file under partPath.
    void ReplaceImageWithOptImage(ZipCompression* zip, IOptimizableImage* image, const svstring& partPath);
    // Gives the part of `use` the extension of the picture's optimized format and records
    // old -> new in the name map, which UpdateRels applies to every relationship. When the
    // plain new name is already taken in the package (compared ignoring ASCII case, as part
    // names are), the first free name "stem_k.ext" (k = 1, 2, ...) is used instead: a rename
    // never lands on an existing part. Returns the name actually given; a part renamed
    // before keeps its first new name, and a part whose name needs no change stays as it is.
    svstring RenameImageFileInArchive(ZipCompression* zip, IOptimizableImage* image, const PPTXPicInfo& use);
    // Puts the optimized picture into the use's part, once however many uses the part has
    // (the written list knows), renamed when its format changed; the part is recorded in the
    // written list with its extension.
    void WritePicturePart(ZipCompression* zip, IOptimizableImage* image, const PPTXPicInfo& use,
                          WrittenPictures& written);
    // Whether the part was renamed to its plain new name (the same name with `extension`).
    // Only then may a driver set the extension on a relationship's target itself; a part
    // that took a free name "stem_k.ext" instead is reached through UpdateRels alone.
    bool RenamedToPlainName(const svstring& imagePath, const svstring& extension) const;
    // Declares the content types of the written pictures whose format changed and of the
    // created drawing parts (may be null), and drops the Override of every renamed picture
    // part; writes the content-types part only when something changed.
    void UpdateContentTypes(ZipCompression* zip, const std::vector<PPTXOptimizedImageInfo>& written,
                            std::vector<svstring>* createdDrawingParts);
    // The part the package's officeDocument relationship names; a package without one is
    // refused with UnexpectedStructureException(refusal), or, when it is in the Strict form
    // of Open XML, with one saying "Strict Open XML is not supported".
    static svstring MainPart(ZipCompression* zip, const wchar_t* refusal);
    // Removes the part, when the package holds it, and the content-type Override naming it:
    // a package must not declare a part it no longer has.
    void RemovePart(ZipCompression* zip, const svstring& partPath);
    // Whether the legacy VML drawing part still holds a shape; a missing part throws.
    bool VmlFileInUse(ZipCompression* zip, const svstring& vmlPartPath);
    // Whether the relationship part still holds a relationship; a missing part throws.
    bool VmlRelsFileInUse(ZipCompression* zip, const svstring& relsPartPath);

protected:
    svstring m_svstrInputPath;
    svstring m_svstrOutputPath;
    Settings* m_pSettings;
    Progress* m_pProgress;
    std::vector<PPTXPicInfo> m_vPicInfos;
    std::vector<std::shared_ptr<NestedInfo> > m_vNestedInfos;
    std::vector<OOEmbeddedInfo> m_vEmbeddedInfos;
    std::vector<OOEmbeddedInfo> m_vEmbeddedPicInfos;

private:
    bool nameTaken(ZipCompression* zip, const svstring& name) const;

    // The lower-cased names of the archive's entries, with the renames made since, so that
    // each rename looks a name up instead of listing the archive again. Read again when
    // another archive is renamed in or its entry count changed.
    std::unordered_multiset<svstring> m_takenNames;
    const ZipCompression* m_takenNamesZip = nullptr;
    int m_takenNamesCount = -1;
};

} // namespace svtrengine
