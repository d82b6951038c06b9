#include "FastSilentOptimize.h"

#include "FileSystem.h"
#include "Localization.h"
#include "MainWindowController.h"
#include "OptFilesModel.h"
#include "OptimizeProcessor.h"
#include "ResourceManager.h"
#include "SettingsModel.h"
#include "Singletons.h"

#include "api/Application.h"

namespace {

// The registry whose flatten question the run under way puts (the controller's).
ResourceManager* silentResources = nullptr;

FastSilentOptimize::Outcome outcomeOfError(int errorCode)
{
    switch (errorCode) {
    case svtrengine::ErrorNone:
        return FastSilentOptimize::Completed;
    case svtrengine::ErrorEncrypted:
        return FastSilentOptimize::Encrypted;
    case svtrengine::ErrorSigned:
        return FastSilentOptimize::Signed;
    default:
        return FastSilentOptimize::Failed;
    }
}

} // namespace

FastSilentOptimize* FastSilentOptimize::flattenTarget()
{
    static FastSilentOptimize* target = nullptr;
    if (!target) {
        target = new FastSilentOptimize;
        singletons::releaseAtExit([] {
            delete target;
            target = nullptr;
        });
    }
    return target;
}

bool FastSilentOptimize::flattenEmbeddedObjectsWindow()
{
    ResourceManager& resources = silentResources ? *silentResources : ResourceManager::sharedManager();
    return resources.flattenEmbeddedObjects();
}

FastSilentOptimize::Outcome FastSilentOptimize::silentFastOptimize(const QString& path, MainWindowController* controller)
{
    OptFilesModel* model = controller->runModel();
    SettingsModel* options = controller->options();
    FileSystem& fs = controller->fileSystem();
    model->setOriginalFilePath(path);

    const qint64 pathMode = options->saveOptimizedFilePathMode();
    const QString targetPath = options->customTargetPath();
    const QString fileName = model->optimizeFileName();
    // The output goes beside the input whatever folder is stored; the stored one comes back.
    options->setSaveOptimizedFilePathMode(SettingsModel::defaultSaveOptimizedFilePathMode());
    // A window registry on first use points the progress at its own flatten question: create
    // it before taking the question over for this mode.
    silentResources = &controller->resources();
    silentResources->resultsController();
    model->svProgress()->setFlattenDlgSelector(flattenTarget(), "flattenEmbeddedObjects");

    Outcome outcome = Stopped;
    QString in, out;
    model->composeInOutPath(in, out);
    bool checked;
    if (fs.exists(out)) {
        checked = controller->fileExistWindowSilentMode(true);
        if (checked) {
            model->composeInOutPath(in, out);
            checked = controller->isValidPath(in, out, fs);
        }
    } else {
        model->composeInOutPath(in, out);
        checked = controller->isValidPathSilentMode(in, out, fs);
    }
    if (checked) {
        model->composeInOutPath(in, out);
        if (controller->isValidPath(in, out, fs)) {
            OptimizeProcessor processor(model, options, &fs);
            processor.optimizeWithProgress(true, true);
            outcome = outcomeOfError(processor.errorCode());
            if (model->isOptimizeSuccess()) {
                if (model->reductionPercent() <= 0)
                    processor.showErrorAlert(localizedString(
                        "Sveltra has analyzed your file, and it cannot be reduced in size with the current compression settings."));
                else if (model->reductionPercent() < 1)
                    processor.showErrorAlert(localizedString("File reduction < 1%"));
            }
        }
    }
    // The user's own values again, also after a stop (the application quits after this mode,
    // but what it stores must stay the user's).
    options->setSaveOptimizedFilePathMode(pathMode);
    options->setCustomTargetPath(targetPath);
    model->setOptimizeFileName(fileName);
    silentResources = nullptr;
    return outcome;
}
