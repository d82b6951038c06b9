// One optimization from the user's side: the progress window while a worker runs the engine,
// Cancel, at most one flatten question a run, and the summary when the run has ended. Its three
// windows (the "Results" forms) are set up once, with the controller, and reused for every run.
//
// Threads: the windows, the fields and the models' changes belong to the main thread; the
// worker hands its end to the main thread without waiting, and asks the flatten question there
// through the progress object, waiting for the answer.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class FileSystem;
class OptFilesModel;
class QDialog;
class SettingsModel;
namespace Ui {
class ResultsProgress;
class ResultsFlatten;
class ResultsSummary;
} // namespace Ui

class ResultsController : public QObject {
    Q_OBJECT

public:
    // The worker's body; by default an OptimizeProcessor run with the run model's progress.
    using RunBody = std::function<void()>;

    // Over the given models and file system (the shared ones when null).
    explicit ResultsController(OptFilesModel* runModel = nullptr, SettingsModel* options = nullptr,
                               FileSystem* fileSystem = nullptr, QObject* parent = nullptr);
    // Waits for a run still under way (see stopForQuit).
    ~ResultsController() override;

    // Starts a run and returns when the progress window's modal loop has ended: at the summary's
    // end, or at once on Cancel while the worker runs on.
    void showOptimizeProgressWindow();
    // The summary of the run that has ended, modally; then the run model is reset and the run
    // is over. On the main thread.
    void showResultsWindow();
    // The flatten answer the engine asks for (through the progress object, on the main thread).
    Q_INVOKABLE bool flattenEmbeddedObjects();

    // The quit step: a run under way is cancelled and waited for while the main loop keeps
    // serving it (the worker may be waiting on the main thread); no summary is shown.
    void stopForQuit();
    bool workerRunning() const { return workerRunning_; }

    // Tests put a stand-in engine here.
    void setRunBody(RunBody body) { runBody_ = std::move(body); }

    QDialog* progressWindow() const { return progressWindow_.get(); }
    QDialog* flattenWindow() const { return flattenWindow_.get(); }
    QDialog* summaryWindow() const { return summaryWindow_.get(); }

public slots:
    void cancelDidPress();
    void flattenDialogYesDidPress();
    void flattenDialogNoDidPress();
    void moreInfoDidPress();
    void summaryOkDidPress();
    void showSummaryDidPress();

private:
    void awakeFromNib();
    void optimizationThread(const RunBody& body);
    void workerEnded();
    void removeCancelledOutput();
    void refreshProgressTexts();
    void refreshSummaryFigures();
    OptFilesModel* runModel() const;
    SettingsModel* options() const;
    FileSystem& fileSystem() const;

    OptFilesModel* runModel_;
    SettingsModel* options_;
    FileSystem* fileSystem_;
    RunBody runBody_;

    std::unique_ptr<QDialog> progressWindow_;
    std::unique_ptr<QDialog> flattenWindow_;
    std::unique_ptr<QDialog> summaryWindow_;
    std::unique_ptr<Ui::ResultsProgress> progressUi_;
    std::unique_ptr<Ui::ResultsFlatten> flattenUi_;
    std::unique_ptr<Ui::ResultsSummary> summaryUi_;

    bool flattenEmbeddedObjects_ = true;
    bool flattenEmbeddedAnswer_ = true;
    bool skipFlattenEmbeddedDialog_ = false;
    bool canceled = false;
    bool quitting_ = false;

    std::thread worker_;
    bool workerRunning_ = false;
    std::atomic<bool> workerDone_{false};
};
