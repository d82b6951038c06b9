// One optimisation for the application: the current options written into the engine's
// settings object, the input and output paths composed, the engine's run object run, and its
// outcome turned into the run model's sizes, reduction and texts. An output that is not
// smaller than its input is removed; on request it first gets the input's times.
//
// The run goes on the calling thread (a worker, or the main thread in silent mode); what
// touches the run model's displayed properties or shows an alert is done on the main thread,
// the caller waiting.
#pragma once

#include "SVSettings.h"

#include <QString>

#include <memory>

class FileSystem;
class OptFilesModel;
class SettingsModel;

class OptimizeProcessor {
public:
    // By default the shared run model, option model and file system.
    explicit OptimizeProcessor(OptFilesModel* runModel = nullptr, SettingsModel* options = nullptr,
                               FileSystem* fileSystem = nullptr);

    // The run; true, since every run ends completed or failed. `useRunModelProgress`: report to
    // the run model's progress object (else to a fresh one without targets); `alertWindow`:
    // show a failure in an alert as well.
    bool optimizeWithProgress(bool useRunModelProgress, bool alertWindow);
    bool optimizeWithProgress(bool useRunModelProgress);

    // The run model's paths; whatever file or link is at the output path is removed (never a
    // folder, nor the input file when the output path names it).
    void composeInOutPath(QString& inPath, QString& outPath);
    // The shared settings object with the current options written into it.
    std::shared_ptr<SVSettings> createSVSettings();
    // The figures of a completed run. False, with nothing shown, when a size cannot be read or
    // the input is empty: such a run is reported as failed.
    bool processResultFiles(const QString& inPath, const QString& outPath);
    void processErrorResult(int errorCode, bool alertWindow);
    void processErrorResult(int errorCode);
    void showErrorAlert(const QString& message);

    // The engine's error code of the last run (0 when it completed; a completed run whose
    // figures could not be read counts as failed, 1).
    int errorCode() const { return errorCode_; }

    static QString formatFileSize(qint64 bytes);
    // "--" for no reduction, "< 1%" up to 1 percent, else the rounded percent.
    static QString reductionText(double reduction);

private:
    OptFilesModel* runModel() const;
    SettingsModel* options() const;
    FileSystem& fileSystem() const;

    OptFilesModel* runModel_;
    SettingsModel* options_;
    FileSystem* fileSystem_;
    int errorCode_ = 0;
};
