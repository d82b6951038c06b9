/*
 * Runs one optimisation end to end: optimizeWithProgress gets the paths from composeInOutPath,
 * builds the engine settings in createSVSettings and runs svtrengine::Application on the calling
 * thread. It then hands a completed run to processResultFiles, and any other outcome, or a
 * completed run whose figures cannot be read, to processErrorResult, both on the main thread. The
 * run model, options and file system fall back to the shared instances whenever the stored pointer
 * is null, checked at each use. The only state kept between calls is errorCode_; every displayed
 * figure and text goes into the run model.
 */
#include "OptimizeProcessor.h"

#include "AlertPresenter.h"
#include "EngineSettingsModel.h"
#include "FileSystem.h"
#include "Localization.h"
#include "MainThread.h"
#include "OptFilesModel.h"
#include "STLStringConverter.h"
#include "SVProgress.h"
#include "SettingsModel.h"

#include "api/Application.h"

#include <algorithm>
#include <cmath>
#include <memory>

OptimizeProcessor::OptimizeProcessor(OptFilesModel* runModel, SettingsModel* options, FileSystem* fileSystem)
    : runModel_(runModel), options_(options), fileSystem_(fileSystem)
{
}

OptFilesModel* OptimizeProcessor::runModel() const
{
    // Checked on each call, so a null pointer from the constructor reaches whatever shared model
    // exists at that moment; options() and fileSystem() work the same way.
    return runModel_ ? runModel_ : OptFilesModel::sharedOptFilesModel();
}

SettingsModel* OptimizeProcessor::options() const
{
    return options_ ? options_ : SettingsModel::sharedSettingsModel();
}

FileSystem& OptimizeProcessor::fileSystem() const
{
    return fileSystem_ ? *fileSystem_ : FileSystem::shared();
}

bool OptimizeProcessor::optimizeWithProgress(bool useRunModelProgress)
{
    return optimizeWithProgress(useRunModelProgress, false);
}

bool OptimizeProcessor::optimizeWithProgress(bool useRunModelProgress, bool alertWindow)
{
    OptFilesModel* model = runModel();
    model->startStopwatch();
    std::shared_ptr<SVSettings> settings = createSVSettings();
    std::unique_ptr<SVProgress> ownProgress;
    SVProgress* progress = model->svProgress();
    if (!useRunModelProgress) {
        // This progress object has no target and no method, so notify returns at once. Having no
        // flatten target either, it answers every flatten question with true. It is freed when the
        // function returns.
        ownProgress.reset(new SVProgress(nullptr, nullptr));
        progress = ownProgress.get();
    }

    QString inPath, outPath;
    composeInOutPath(inPath, outPath);

    int state = svtrengine::RunFailed;
    int error = svtrengine::ErrorFailed;
    // A folder at the output path, or the input itself, was not removed: the run fails
    // without the engine.
    if (!fileSystem().isFolder(outPath) && !fileSystem().sameFile(inPath, outPath)) {
        const std::wstring in = STLStringConverter::getWstr(inPath);
        const std::wstring out = STLStringConverter::getWstr(outPath);
        // The engine gets a raw pointer to the settings; the local shared_ptr keeps that object
        // alive for the whole run.
        auto run = std::make_shared<svtrengine::Application>(settings.get(), progress);
        run->optimizeFile(in, out);
        state = run->state;
        error = run->error;
    }

    // The lambda captures state and error by reference, which holds because runAndWait blocks
    // until the lambda has run.
    mainthread::runAndWait([&] {
        if (state == svtrengine::RunCompleted) {
            if (processResultFiles(inPath, outPath)) {
                errorCode_ = svtrengine::ErrorNone;
                return;
            }
            // Nothing sound can be said of this output: the run failed and leaves none.
            fileSystem().remove(outPath);
            error = svtrengine::ErrorFailed;
        }
        // A failed run that carries ErrorNone is stored as ErrorFailed, yet processErrorResult
        // still receives ErrorNone and so shows the unknown-error text.
        errorCode_ = error == svtrengine::ErrorNone ? svtrengine::ErrorFailed : error;
        processErrorResult(error, alertWindow);
    });
    model->stopStopwatch();
    return true;
}

void OptimizeProcessor::composeInOutPath(QString& inPath, QString& outPath)
{
    // optimizeWithProgress calls this before the engine starts; calling it only to learn the paths
    // also deletes what sits at the output path.
    runModel()->composeInOutPath(inPath, outPath);
    // A file or a link is removed; a folder never, nor the input itself (the run then fails).
    // No file is fine.
    if (!fileSystem().sameFile(inPath, outPath))
        fileSystem().remove(outPath);
}

std::shared_ptr<SVSettings> OptimizeProcessor::createSVSettings()
{
    std::shared_ptr<SVSettings> s = EngineSettingsModel::sharedEngineSettingsModel().getSettings();
    SettingsModel* o = options();
    s->allowCropping_ = o->allowImageCropping();
    s->allowResizing_ = o->resizeImagesForDisplay();
    s->targetWidth_ = o->displayWidth();
    s->targetHeight_ = o->displayHeight();
    s->jpegQuality_ = static_cast<int>(o->jpegQuality());
    // Ask mode (2) keeps the last answer to the flatten question (true before any).
    if (o->flattenEmbeddedDocumentsMode() == 1)
        s->flattenEmbeddedObjects_ = true;
    else if (o->flattenEmbeddedDocumentsMode() == 0)
        s->flattenEmbeddedObjects_ = false;
    // Mode 1 fixes the JPEG-file quality at 8 whatever jpegQuality holds now; every other mode
    // uses jpegQuality for both fields.
    s->jpegQualityJPEG_ = o->imageOptimizationMode() == 1 ? 8 : static_cast<int>(o->jpegQuality());
    s->jpegThreshold_ = 0.1;
    s->allowJpeg_ = true;
    // Integer division of the larger side: 1024 by 768 gives 128, 1600 by 1200 gives 200, and 320
    // by 240 gives 40.
    s->dotsPerInch_ = std::max(s->targetHeight(), s->targetWidth()) / 8;
    return s;
}

bool OptimizeProcessor::processResultFiles(const QString& inPath, const QString& outPath)
{
    FileSystem& fs = fileSystem();
    qint64 inSize = 0, outSize = 0;
    // A missing output makes size fail; a zero input size is turned away here because it is the
    // divisor below.
    if (!fs.size(inPath, inSize) || !fs.size(outPath, outSize) || inSize <= 0)
        return false;
    OptFilesModel* model = runModel();
    model->setIsOptimizeSuccess(true);
    model->setOriginalFileSizeString(formatFileSize(inSize));
    // Percent saved: 2,000,000 bytes in and 1,500,000 out give 25; 2,500,000 out gives -25, which
    // takes the else branch.
    const double reduction = (1.0 - static_cast<double>(outSize) / static_cast<double>(inSize)) * 100.0;
    model->setReductionPercent(reduction);
    if (options()->preserveOriginalFileTimestamp()) {
        // Linux keeps no creation date that could be set: access and modification times go.
        FileTimes times;
        if (fs.times(inPath, times))
            fs.setTimes(outPath, times);
    }
    if (reduction > 0) {
        model->setOptimizeFileSizeString(formatFileSize(outSize));
        model->setReductionString(reductionText(reduction));
    } else {
        model->setOptimizeFileSizeString(QStringLiteral("--"));
        model->setReductionString(QStringLiteral("--"));
        // An equal or larger output is deleted, yet the run still counts as a success and returns
        // true; only the texts show "--".
        fs.remove(outPath);
    }
    return true;
}

void OptimizeProcessor::processErrorResult(int errorCode)
{
    processErrorResult(errorCode, false);
}

void OptimizeProcessor::processErrorResult(int errorCode, bool alertWindow)
{
    OptFilesModel* model = runModel();
    model->setIsOptimizeSuccess(false);
    model->setOriginalFileSizeString(QStringLiteral("--"));
    model->setOptimizeFileSizeString(QStringLiteral("--"));
    model->setReductionString(QStringLiteral("--"));
    QString detail;
    if (errorCode == svtrengine::ErrorSigned)
        detail = localizedString("Sveltra could not optimize the file. Document is digitally signed.");
    else if (errorCode == svtrengine::ErrorEncrypted)
        detail = localizedString("Sveltra could not optimize the file. Encrypted or password protected document.");
    else
        detail = localizedString("Sveltra could not optimize the file. Unknown error.");
    model->setDetailString(detail);
    if (alertWindow)
        showErrorAlert(detail);
}

void OptimizeProcessor::showErrorAlert(const QString& message)
{
    presentAlert(QStringLiteral("warning_icon.png"), message, localizedString("OK"));
}

QString OptimizeProcessor::formatFileSize(qint64 bytes)
{
    // Decimal units, 1000 rather than 1024: 999,400 bytes give 999 KB, and 999,600 bytes give 1000
    // KB because the MB test uses the unrounded value. 1,234,567 bytes give 1.23 MB.
    const double kilobytes = static_cast<double>(bytes) / 1000.0;
    const double megabytes = kilobytes / 1000.0;
    if (megabytes < 1.0)
        return formatString(QStringLiteral("%d KB"), {qint64(kilobytes + 0.5)});
    return formatString(QStringLiteral("%1.2f MB"), {megabytes});
}

QString OptimizeProcessor::reductionText(double reduction)
{
    if (!(reduction > 0))
        return QStringLiteral("--");
    // lround rounds halves away from zero, so 24.5 gives "25%"; a reduction of exactly 1 falls
    // through to "< 1%".
    if (reduction > 1)
        return formatString(QStringLiteral("%d%%"), {qint64(std::lround(reduction))});
    return QStringLiteral("< 1%");
}
