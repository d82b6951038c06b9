#include "api/Application.h"

#include "api/OutputFile.h"
#include "filetag/FileTag.h"
#include "filetag/ObjectBinZipFix.h"
#include "foundation/Compatibility.h"
#include "foundation/Progress.h"
#include "foundation/SafeOutputFile.h"
#include "optimize/NestedStreamFactory.h"
#include "optimize/OptimizableStream.h"
#include "foundation/TempFile.h"
#include "package/FileType.h"
#include "package/OldVersion.h"
#include "ppt/EmbeddedPPT.h"
#include "ppt/PowerPointPresentation.h"
#include "storage/OLEStorage.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace svtrengine {

Application::Application(Settings* settings_, Progress* progress_)
    : settings(settings_), progress(progress_), state(RunIdle), error(ErrorNone)
{
}

Application::~Application() {}

bool Application::optimizeFile(const svstring& input, const svstring& output)
{
    inputPath = input;
    outputPath = output;
    error = ErrorNone;
    pictures = PictureCounts();
    inputType = FileType::ftUnsupported;

    int detected = FileType::ftUnsupported;
    std::unique_ptr<FileType> type;
    try {
        // An empty path names no file; the type detection is not asked about it.
        if (!input.empty())
            type = std::make_unique<FileType>(input);
        if (type)
            detected = type->Type();
    } catch (...) {
        detected = FileType::ftUnsupported;
    }
    inputType = detected;
    if (detected == FileType::ftUnsupported) {
        state = RunFailed;
        error = ErrorFailed;
        onComplete();
        return false;
    }
    // Recognised, but in a form the drivers cannot read: refused by name, not as damaged.
    if (type->Strict()) {
        state = RunFailed;
        error = ErrorStrict;
        onComplete();
        return true;
    }

    // Writing the output must never destroy the input, whatever the spelling of the two paths;
    // an empty output path names nothing to write to.
    const FileSnapshot inputFile = FileSnapshot::of(input);
    const FileSnapshot outputBefore = FileSnapshot::of(output);
    if (output.empty() || outputBefore.sameFileAs(inputFile)) {
        state = RunFailed;
        error = ErrorFailed;
        onComplete();
        return true;
    }

    state = RunInProgress;
    svstring currentPath = input;
    bool success = false;
    // The PowerPoint 97 copy taken out of a dual-format file; deleted when the run ends.
    std::shared_ptr<TempFile> pp97Copy;
    for (;;) {
        try {
            optimize(*type, success, currentPath, output);
        } catch (const FileEncryptedException&) {
            state = RunFailed;
            success = false;
            error = ErrorEncrypted;
        } catch (const FileSignedException&) {
            state = RunFailed;
            success = false;
            error = ErrorSigned;
        } catch (const OldVersionException&) {
            // A PowerPoint 95 file may carry a PowerPoint 97 copy of the presentation: the run
            // goes once more on that copy. The probe writes the copy out as it goes.
            if (!pp97Copy && takePowerPoint97Copy(pp97Copy)) {
                currentPath = pp97Copy->name();
                continue;
            }
            state = RunFailed;
            success = false;
        } catch (...) {
            // A file written by a newer Office, a damaged file, an I/O failure: all fail the run.
            state = RunFailed;
            success = false;
        }
        break;
    }

    if (success) {
        state = RunCompleted;
    } else {
        state = RunFailed;
        pictures = PictureCounts();
        if (error != ErrorEncrypted && error != ErrorSigned)
            error = ErrorFailed;
        // An output is complete or absent: remove whatever this run created or changed at the
        // output path; a file that was there before and is untouched stays.
        const FileSnapshot outputAfter = FileSnapshot::of(output);
        if (outputAfter.exists && !outputAfter.sameFileAs(inputFile) && !outputAfter.unchangedSince(outputBefore))
            DeleteFile(output);
    }
    onComplete();
    return true;
}

void Application::optimize(const FileType& type, bool& success, svstring& currentPath, const svstring& output)
{
    switch (type.Type()) {
    case FileType::ftSignedOXML:
        // Rewriting a signed package would break its signature.
        throw FileSignedException();
    case FileType::ftPPTX: {
        // The presentation driver is reached through the factory that also serves embedded
        // packages, so that one registration (at Initialize) provides it to both.
        std::unique_ptr<IOptimizableStream> stream(NestedStreamFactory::Create(
            NestedStreamFactory::kind_PPTX, currentPath, output, settings, progress));
        OptimizableStream* package = dynamic_cast<OptimizableStream*>(stream.get());
        if (package == nullptr)
            throw Exception(new StringErrorDetail(L"no presentation package driver"));
        success = optimize(*package);
        break;
    }
    case FileType::ftPPT: {
        PowerPointPresentation presentation(currentPath, output);
        success = optimize(presentation);
        break;
    }
    default:
        // Word and Excel files and packages, JPEG, zip, PDF, an encrypted package of unknown
        // kind: the run fails without touching anything.
        success = false;
        break;
    }
}

bool Application::optimize(PowerPointPresentation& presentation)
{
    if (!presentation.usable()) {
        if (presentation.encryptedFile())
            throw FileEncryptedException();
        return false;
    }
    // The presentations embedded in this one, each list element before those of the
    // presentations it holds; they refer to their holders' records, so they go before the
    // presentation is optimized (and, should anything throw, before it goes).
    EmbeddedPPTList embedded;
    presentation.blipInfo(progress);
    presentation.embeddedObject(settings, progress, embedded);
    bool cancelled = false;
    for (auto it = embedded.rbegin(); it != embedded.rend() && !cancelled; ++it)
        cancelled = !(*it)->optimize();
    PictureCounts counts;
    for (const auto& e : embedded)
        counts += e->pictureCounts();
    embedded.clear();
    // A cancel inside an embedded presentation stops the whole run: nothing is written.
    if (cancelled)
        return false;
    if (!presentation.optimize(settings, progress))
        return false;
    try {
        presentation.write(settings);
    } catch (const OLEStorageSharingException&) {
        return false;
    }
    counts += presentation.pictureCounts();
    pictures = counts;
    return true;
}

bool Application::takePowerPoint97Copy(std::shared_ptr<TempFile>& copy)
{
    try {
        PP97DualStorage probe(inputPath);
        if (!probe.Exists())
            return false;
        copy = probe.TF();
    } catch (...) {
        copy.reset();
        return false;
    }
    return copy != nullptr;
}

bool Application::optimize(OptimizableStream& stream)
{
    return runStream(stream, settings, progress, &pictures);
}

bool Application::runStream(OptimizableStream& stream, Settings* settings, Progress* progress, PictureCounts* counts)
{
    if (stream.Encrypted())
        throw FileEncryptedException();
    stream.Read();
    const unsigned int n = stream.TotalEffort();
    // A tenth more for writing, formed in 64 bits; the progress counter takes the low 32.
    const std::uint64_t units = static_cast<std::uint64_t>(n) + static_cast<std::uint64_t>(n * 0.1);
    progress->size(static_cast<unsigned int>(units), false);
    if (!stream.Optimize(settings, progress))
        return false;
    stream.Write();
    if (counts != nullptr)
        *counts = stream.CountPictures();
    progress->fillBar();
    return true;
}

void Application::onComplete()
{
    if (state != RunCompleted)
        return;
    int type = FileType::ftUnsupported;
    try {
        type = FileType(outputPath).Type();
    } catch (...) {
        return;
    }
    // A PowerPoint 97-2003 driver writes its own tag while writing.
    if (type == FileType::ftUnsupported || type == FileType::ftPPT)
        return;
    try {
        // The tag's save writes the tagged package into a new file beside the output (the
        // output is only read); the central-directory fix then works on that file, which
        // replaces the output whole. A failed tagging leaves the output as the driver wrote
        // it; a failed fix is skipped (the tagged package is still a good one without it).
        SafeOutputFile tagged(outputPath);
        FileTag::tagFile(outputPath, tagged.path(), settings, false);
        if (type == FileType::ftPPTX) {
            try {
                ObjectBinZipFix(tagged.path()).fixFormat();
            } catch (...) {
            }
        }
        tagged.commit();
    } catch (...) {
        // The output stays as the driver wrote it.
    }
}

} // namespace svtrengine
