// The run object: one input file turned into one optimized output file. Construct it with
// the caller's Settings and Progress (both must outlive it), call optimizeFile once, then
// read state and error.
#pragma once

#include "foundation/Exception.h"
#include "foundation/svstring.h"
#include "optimize/PictureCounts.h"

#include <memory>

namespace svtrengine {

class FileType;
class OptimizableStream;
class PowerPointPresentation;
class TempFile;
class Progress;
class Settings;

enum RunState { RunIdle = 0, RunInProgress = 5, RunCompleted = 1, RunFailed = 2 };
// ErrorStrict: the input is a package in the Strict form of Open XML, which the engine
// does not read; the run fails before anything is written.
enum RunError { ErrorNone = 0, ErrorFailed = 1, ErrorEncrypted = 2, ErrorSigned = 3, ErrorStrict = 4 };

SVTR_DECLARE_EXCEPTION(FileEncryptedException, Exception, L"File is encrypted")
SVTR_DECLARE_EXCEPTION(FileSignedException, Exception, L"File is signed")

class Application {
public:
    Application(Settings* settings, Progress* progress);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // One whole run on the calling thread. False when the input's type is not recognised,
    // true otherwise, whether the run completed or failed; state and error tell which.
    // Nothing it meets escapes as an exception. An output that is the input file itself
    // (by identity, whatever the spelling) is refused before anything is written, and one
    // where a folder, named pipe, device or socket stands by the drivers before they read
    // anything. A run that does not complete leaves no output that it created or changed; a
    // completed package output is tagged and zip-fixed, each step replacing the file whole.
    bool optimizeFile(const svstring& input, const svstring& output);

    Settings* settings;
    Progress* progress;
    int state;
    int error;
    svstring inputPath;
    svstring outputPath;
    // How the pictures of the last run fared, the top-level document and every embedded
    // package or presentation together. All zero unless the run completed: a run that
    // wrote no output replaced nothing.
    PictureCounts pictures;
    // The FileType code of the last run's input as detected (0 when not recognised): tells a
    // Word or Excel file, which the dispatch refuses, from a damaged presentation.
    int inputType = 0;

    // The package run on a stream made by the caller: refuses an encrypted package
    // (FileEncryptedException), reads, announces the work (a tenth more for writing),
    // optimizes and writes; false, with nothing written, when the progress cancelled. On
    // success `counts` (may be null) receives how the pictures fared. What the stream raises
    // passes out.
    static bool runStream(OptimizableStream& stream, Settings* settings, Progress* progress, PictureCounts* counts);

private:
    // The dispatch by file type; what the drivers raise passes out.
    void optimize(const FileType& type, bool& success, svstring& currentPath, const svstring& output);
    // The package run: encryption check, read, announce, optimize, write.
    bool optimize(OptimizableStream& stream);
    // The 97-2003 run: usability check, announce, embedded presentations, optimize, write.
    bool optimize(PowerPointPresentation& presentation);
    // Probes the input for a PowerPoint 97 copy (a dual-format file) and takes it out.
    bool takePowerPoint97Copy(std::shared_ptr<TempFile>& copy);
    // Tagging and the zip fix of a completed output.
    void onComplete();
};

} // namespace svtrengine
