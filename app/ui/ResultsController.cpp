#include "ResultsController.h"

#include "AlertPresenter.h"
#include "EngineSettingsModel.h"
#include "FileSystem.h"
#include "FormLocalizer.h"
#include "Localization.h"
#include "OptFilesModel.h"
#include "OptimizeProcessor.h"
#include "QtPresenter.h"
#include "SettingsModel.h"

#include "ui_ResultsFlatten.h"
#include "ui_ResultsProgress.h"
#include "ui_ResultsSummary.h"

#include <QCoreApplication>
#include <QDialog>
#include <QThread>

#include <algorithm>

namespace {

// The progress window, whose rejection (Escape, the close box) is the given Cancel.
class ProgressWindow : public QDialog {
public:
    explicit ProgressWindow(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    void reject() override { cancel_(); }

private:
    std::function<void()> cancel_;
};

} // namespace

ResultsController::ResultsController(OptFilesModel* runModel, SettingsModel* options, FileSystem* fileSystem,
                                     QObject* parent)
    : QObject(parent), runModel_(runModel), options_(options), fileSystem_(fileSystem)
{
    awakeFromNib();
}

ResultsController::~ResultsController()
{
    stopForQuit();
}

OptFilesModel* ResultsController::runModel() const
{
    return runModel_ ? runModel_ : OptFilesModel::sharedOptFilesModel();
}

SettingsModel* ResultsController::options() const
{
    return options_ ? options_ : SettingsModel::sharedSettingsModel();
}

FileSystem& ResultsController::fileSystem() const
{
    return fileSystem_ ? *fileSystem_ : FileSystem::shared();
}

void ResultsController::awakeFromNib()
{
    // Escape and the close box reject the dialog: that is Cancel, for the dialog's own reject
    // would end the loop without telling the engine.
    progressWindow_ = std::make_unique<ProgressWindow>([this] { cancelDidPress(); });
    progressUi_ = std::make_unique<Ui::ResultsProgress>();
    progressUi_->setupUi(progressWindow_.get());
    localizeForm(progressWindow_.get());
    connect(progressUi_->cancelButton, &QPushButton::clicked, this, &ResultsController::cancelDidPress);

    flattenWindow_ = std::make_unique<QDialog>();
    flattenUi_ = std::make_unique<Ui::ResultsFlatten>();
    flattenUi_->setupUi(flattenWindow_.get());
    localizeForm(flattenWindow_.get());
    flattenUi_->iconLabel->setPixmap(QtPresenter::icon(QStringLiteral("question_icon.png")));
    connect(flattenUi_->yesButton, &QPushButton::clicked, this, &ResultsController::flattenDialogYesDidPress);
    connect(flattenUi_->noButton, &QPushButton::clicked, this, &ResultsController::flattenDialogNoDidPress);
    connect(flattenUi_->moreInfoButton, &QPushButton::clicked, this, &ResultsController::moreInfoDidPress);

    summaryWindow_ = std::make_unique<QDialog>();
    summaryUi_ = std::make_unique<Ui::ResultsSummary>();
    summaryUi_->setupUi(summaryWindow_.get());
    localizeForm(summaryWindow_.get());
    connect(summaryUi_->okButton, &QPushButton::clicked, this, &ResultsController::summaryOkDidPress);

    // The progress window follows the run model.
    OptFilesModel* model = runModel();
    for (auto signal : {&OptFilesModel::progressChanged, &OptFilesModel::elapsedTimeStringChanged,
                        &OptFilesModel::remainingTimeStringChanged, &OptFilesModel::originalFilePathChanged})
        connect(model, signal, this, &ResultsController::refreshProgressTexts);
    model->svProgress()->setFlattenDlgSelector(this, "flattenEmbeddedObjects");
}

void ResultsController::refreshProgressTexts()
{
    OptFilesModel* model = runModel();
    progressUi_->fileNameLabel->setText(model->visualOriginalFilePath());
    progressUi_->progressBar->setValue(int(std::clamp<qint64>(model->progress(), 0, 100)));
    progressUi_->elapsedTimeLabel->setText(model->elapsedTimeString());
    progressUi_->remainingTimeLabel->setText(model->remainingTimeString());
}

void ResultsController::refreshSummaryFigures()
{
    OptFilesModel* model = runModel();
    summaryUi_->originalSizeLabel->setText(model->originalFileSizeString());
    summaryUi_->optimizedSizeLabel->setText(model->optimizeFileSizeString());
    summaryUi_->reductionLabel->setText(model->reductionString());
}

void ResultsController::showOptimizeProgressWindow()
{
    // One run at a time: a run whose end has not been handled yet is still under way.
    if (workerRunning_)
        return;
    skipFlattenEmbeddedDialog_ = false;
    flattenEmbeddedAnswer_ = true;
    runModel()->setOptimizationInProgress(true);
    refreshProgressTexts();
    workerDone_ = false;
    workerRunning_ = true;
    // The worker runs its own copy of the body: a new body set meanwhile is for the next run.
    worker_ = std::thread([this, body = runBody_] { optimizationThread(body); });
    progressWindow_->exec();
}

void ResultsController::optimizationThread(const RunBody& body)
{
    if (body) {
        body();
    } else {
        OptimizeProcessor processor(runModel_, options_, fileSystem_);
        processor.optimizeWithProgress(true);
    }
    workerDone_ = true;
    // Not waiting: the main thread may be busy with a modal window.
    QMetaObject::invokeMethod(this, [this] { workerEnded(); }, Qt::QueuedConnection);
}

void ResultsController::workerEnded()
{
    if (!workerRunning_ || quitting_) // the quit step handles it
        return;
    if (worker_.joinable())
        worker_.join();
    workerRunning_ = false;
    showResultsWindow();
}

void ResultsController::cancelDidPress()
{
    runModel()->stopStopwatch();
    runModel()->svProgress()->cancel();
    flattenEmbeddedAnswer_ = false;
    skipFlattenEmbeddedDialog_ = true;
    canceled = true;
    progressWindow_->done(QDialog::Rejected);
}

void ResultsController::showResultsWindow()
{
    // Ends the progress window's own loop only, whatever other window is modal now.
    if (progressWindow_->isVisible())
        progressWindow_->done(QDialog::Accepted);

    OptFilesModel* model = runModel();
    QString detail;
    QString label = localizedString("Original file:");
    QString path = model->originalFilePath();
    if (model->isOptimizeSuccess() && model->reductionPercent() > 0) {
        detail = localizedString("File successfully optimized");
        label = localizedString("Optimized file:");
        path = model->optimizeFilePath();
    } else if (model->isOptimizeSuccess()) {
        detail = localizedString(
            "Sveltra has analyzed your file, and it cannot be reduced in size with the current compression settings.");
    } else {
        detail = model->detailString();
    }
    if (canceled) {
        removeCancelledOutput();
        detail = localizedString("Optimization process was cancelled.");
        label = localizedString("Original file:");
        path = model->originalFilePath();
        canceled = false;
    }
    summaryUi_->resultDetailsTextField->setText(detail);
    summaryUi_->fileNameLabelTextField->setText(label);
    summaryUi_->fileNameTextField->setText(path);
    refreshSummaryFigures();
    summaryWindow_->exec();

    model->reset();
    model->setOptimizationInProgress(false);
}

void ResultsController::removeCancelledOutput()
{
    // The engine may have completed before it noticed the Cancel: what the user cancelled
    // leaves no output (never the input, nor a folder).
    OptFilesModel* model = runModel();
    const QString output = model->optimizeFilePath();
    if (model->isOptimizeSuccess() && !output.isEmpty() && fileSystem().exists(output) && !fileSystem().isFolder(output) &&
        !fileSystem().sameFile(output, model->originalFilePath()))
        fileSystem().remove(output);
}

void ResultsController::summaryOkDidPress()
{
    summaryWindow_->done(QDialog::Accepted);
}

void ResultsController::showSummaryDidPress()
{
    summaryWindow_->exec();
}

bool ResultsController::flattenEmbeddedObjects()
{
    const qint64 mode = options()->flattenEmbeddedDocumentsMode();
    if (mode == 0) {
        flattenEmbeddedAnswer_ = false;
    } else if (mode == 1) {
        flattenEmbeddedAnswer_ = true;
    } else if (mode == 2 && !skipFlattenEmbeddedDialog_) {
        OptFilesModel* model = runModel();
        flattenUi_->dontAskAgainBox->setChecked(model->dontAskAgainFlattenEmbedded());
        // The question's time is not the engine's.
        model->stopStopwatch();
        bool dontAskAgain;
        AlertPresenter* presenter = AlertPresenter::shared();
        if (presenter && !presenter->showsWindows()) {
            // No window can be shown: the question goes to the presenter, the box stays as it was.
            AlertRequest request;
            request.iconName = QStringLiteral("question_icon.png");
            request.message = flattenUi_->questionLabel->text();
            request.buttons << localizedString("Yes") << localizedString("No");
            flattenEmbeddedObjects_ = presenter->runAlert(request) == 0;
            dontAskAgain = model->dontAskAgainFlattenEmbedded();
        } else {
            // Yes accepts; No, Escape and the close box decline.
            flattenEmbeddedObjects_ = flattenWindow_->exec() == QDialog::Accepted;
            dontAskAgain = flattenUi_->dontAskAgainBox->isChecked();
        }
        model->setDontAskAgainFlattenEmbedded(dontAskAgain);
        model->startStopwatch();
        if (dontAskAgain) {
            options()->setFlattenEmbeddedDocumentsMode(flattenEmbeddedObjects_ ? 1 : 0);
            options()->saveFlattenEmbeddedDocumentsMode();
        }
        flattenEmbeddedAnswer_ = flattenEmbeddedObjects_;
        EngineSettingsModel::sharedEngineSettingsModel().getSettings()->flattenEmbeddedObjects_ = flattenEmbeddedAnswer_;
        skipFlattenEmbeddedDialog_ = true;
    }
    return flattenEmbeddedAnswer_;
}

void ResultsController::flattenDialogYesDidPress()
{
    flattenWindow_->done(QDialog::Accepted);
}

void ResultsController::flattenDialogNoDidPress()
{
    flattenWindow_->done(QDialog::Rejected);
}

void ResultsController::moreInfoDidPress()
{
    AlertRequest request;
    request.iconName = QStringLiteral("information_icon.png");
    request.message = localizedString("About embedded documents");
    request.informativeText = localizedString(
        "Embedded documents\n\nIt is possible to embed documents from other applications within your Office documents.  "
        "For example, if you copy and paste a chart from Excel into PowerPoint, the Excel chart document is embedded in "
        "your presentation. Double-clicking on an embedded document will allow you to edit it with the application in "
        "which it was created.\n\n\"Flattening\" embedded documents\n\nSveltra is able to \"flatten\" embedded "
        "documents, converting them into pictures.  Doing this can reduce the size of your files considerably, but the "
        "embedded document can no longer be double-clicked and edited in the creating application.");
    request.buttons << localizedString("Close");
    presentAlert(request);
}

void ResultsController::stopForQuit()
{
    if (!workerRunning_)
        return;
    // No question and no summary any more; the engine stops at its next progress report.
    quitting_ = true;
    skipFlattenEmbeddedDialog_ = true;
    flattenEmbeddedAnswer_ = false;
    canceled = true;
    runModel()->stopStopwatch();
    runModel()->svProgress()->cancel();
    if (progressWindow_->isVisible())
        progressWindow_->done(QDialog::Rejected);
    // A plain join could deadlock: the worker may be waiting for the main thread.
    while (!workerDone_.load()) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        else
            QThread::msleep(20);
    }
    if (worker_.joinable())
        worker_.join();
    workerRunning_ = false;
    removeCancelledOutput();
    canceled = false;
    quitting_ = false;
    // As at a summary's end: a later run must not start with the cancel request still set.
    runModel()->reset();
    runModel()->setOptimizationInProgress(false);
}
