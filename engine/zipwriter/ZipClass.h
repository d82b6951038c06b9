// The package rewriter: a zip package with some of its entries replaced. Construction extracts
// every entry and keeps those of a kind the engine supports that the caller's decider accepts;
// the caller optimizes each kept entry's file elsewhere and hands back a replacement for the
// ones it changed; Write produces a copy of the package in which those entries carry the new
// content under their old names, every other entry untouched.
//
// The output is complete or absent: it is written beside its place and renamed there only when
// whole, so a failure leaves an existing file as it was. It is never the input.
#pragma once

#include "foundation/TempFile.h"
#include "foundation/svstring.h"

#include <memory>
#include <vector>

namespace svtrengine {

class ChilkatZip;
class FileType;

// Options of the caller; the rewriter asks only whether replaced entries keep their dates.
class IOptimizeSubSettings {
public:
    virtual ~IOptimizeSubSettings() {}
    virtual bool keepEntryDates() const = 0;
};

// Decides, for each extracted entry of a supported kind, whether it is to be optimized.
class IShouldOptimizeFile {
public:
    virtual ~IShouldOptimizeFile() {}
    virtual bool shouldOptimize(const FileType& type, const svstring& path, unsigned long size,
                                IOptimizeSubSettings* settings) = 0;
};

// One kept entry: its name, the file holding its content as found, and the replacement (empty
// until the caller sets one). Copies share the files.
struct ZipInfo {
    svstring m_svstrName;
    std::shared_ptr<TempFile> m_spExtracted;
    std::shared_ptr<TempFile> m_spOptimized;
};

class ZipClass {
public:
    // Opens the package, extracts every entry that is not a folder and keeps the ones the
    // decider accepts. Exceptions of the archive, the files and the decider pass out.
    ZipClass(const svstring& input, const svstring& output, IOptimizeSubSettings* settings,
             IShouldOptimizeFile* decider);
    ~ZipClass();
    ZipClass(const ZipClass&) = delete;
    ZipClass& operator=(const ZipClass&) = delete;

    int CountOfOptimizableFiles() const;
    // The kept entry's extracted file. An index out of range throws Exception.
    std::shared_ptr<TempFile> FileToOptimize(int index);
    // Sets (or replaces) the kept entry's replacement.
    void OptimizedFile(int index, std::shared_ptr<TempFile> file);
    // Writes the output package once. The input as output (by identity, whatever the
    // spelling) is refused with an Exception before anything is written.
    void Write();

private:
    ZipInfo& kept(int index);

    svstring m_svstrInput;
    svstring m_svstrOutput;
    IOptimizeSubSettings* m_pSettings;
    std::shared_ptr<ChilkatZip> m_spZip;
    std::vector<svstring> m_vNames;
    std::vector<ZipInfo> m_vKept;
    IShouldOptimizeFile* m_pDecider;
};

} // namespace svtrengine
