// The main window: the user brings in one presentation (drop, open panel, or an open request
// from outside), picks the preset and the new file's name, and starts the run. Every run is
// guarded by the seven path checks here, then by the questions that follow them (the output
// file exists; save in another folder). Silent mode uses the same controller, its window
// hidden, for the checks and questions: their silent flag turns two failed checks into a
// question whether to save elsewhere. Main thread only.
#pragma once

#include "FilenameValidator.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class FileSystem;
class OptFilesModel;
class QMainWindow;
class QMimeData;
class RenameModel;
class ResourceManager;
class SettingsModel;
namespace Ui {
class MainWindow;
}

extern const char* const kGettingStartedHelpAnchor;
extern const char* const kFaqHelpAnchor;

class MainWindowController : public QObject {
    Q_OBJECT
public:
    // Over the given models, file system and window registry (the shared ones when null).
    explicit MainWindowController(OptFilesModel* runModel = nullptr, SettingsModel* options = nullptr,
                                  FileSystem* fileSystem = nullptr, ResourceManager* resources = nullptr,
                                  QObject* parent = nullptr);
    ~MainWindowController() override;

    QMainWindow* window() const { return window_.get(); }
    Ui::MainWindow* ui() const { return ui_.get(); }
    RenameModel* renameModel() const { return renameModel_.get(); }
    const FilenameValidator& filenameValidator() const { return filenameValidator_; }
    OptFilesModel* runModel() const;
    SettingsModel* options() const;
    FileSystem& fileSystem() const;
    ResourceManager& resources() const;

    // The entry of drops and open requests: the path becomes the next run's input (true), or,
    // while a run is under way, the busy alert is shown (false).
    bool setOptimizeFile(const QString& path);
    // Compose, check, confirm, run. False when no run was started.
    bool doOptimize();
    // The output file exists: "Rename" (save elsewhere) or "Overwrite". True: go ahead.
    bool fileExistWindowSilentMode(bool silentMode);
    // A save panel for another folder and name; true when they pass the checks, which are then
    // in force (the caller puts the user's values back after the run).
    bool saveInAnotherDirectoryWindowSilentMode(bool silentMode);
    bool isValidPath(const QString& inPath, const QString& outPath, FileSystem& fileSystem);
    bool isValidPathSilentMode(const QString& inPath, const QString& outPath, FileSystem& fileSystem);
    bool isValidPathWithSilentMode(const QString& inPath, const QString& outPath, FileSystem& fileSystem,
                                   bool silentMode);
    void showModalAlert(const QString& message);

    // A text shorter than 41 UTF-16 units as it is; a longer one as its first 15 units, an
    // ellipsis and its last 15, never splitting a character written as a surrogate pair.
    static QString threeDotsFormat(const QString& text);

    // Drops: the one presentation a drag carries, else a null string; the operation to show;
    // the drop itself (always false: the drag source must not act on it).
    QString extractDraggedFilename(const QMimeData* data) const;
    Qt::DropAction draggingEntered(const QMimeData* data, Qt::DropActions allowed) const;
    bool performDragOperation(const QMimeData* data);

    // What starts the run window (tests put a stand-in here); by default the registry's
    // progress window.
    void setRunStarter(std::function<void()> starter) { runStarter_ = std::move(starter); }
    // How a help anchor is opened; by default in the help window.
    void setHelpOpener(std::function<void(const QString&)> opener) { helpOpener_ = std::move(opener); }

public slots:
    void browsePresentation();
    void optimizePresentation();
    void showSettingsWindow();
    void editLocation();
    void aboutDidPress();
    void helpDidPress();
    void faqDidPress();
    void modeDidChange();
    void textDidChange();
    // The controls from the models.
    void refreshFromModels();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void awakeFromNib();
    void proposeName(bool newInput);
    bool askQuestion(const QString& message);
    void openHelp(const char* anchor);

    OptFilesModel* runModel_;
    SettingsModel* options_;
    FileSystem* fileSystem_;
    ResourceManager* resources_;
    FilenameValidator filenameValidator_;
    std::unique_ptr<RenameModel> renameModel_;
    std::unique_ptr<QMainWindow> window_;
    std::unique_ptr<Ui::MainWindow> ui_;
    std::function<void()> runStarter_;
    std::function<void(const QString&)> helpOpener_;
    bool proposingName_ = false;
    QString lastInput_;
};
