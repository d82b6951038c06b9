/*
 * Drives the main window. awakeFromNib builds and localizes the form, and refreshFromModels and
 * proposeName keep the widgets in step with the run model and the options. Input files arrive by
 * drop, by the Open command or by the drop area. optimizePresentation checks paths through
 * isValidPathWithSilentMode, may ask about an existing output or another folder, then starts the
 * run through runStarter_ or the registry's optimization window, and puts the output options back
 * afterwards. A null model, options, file system or registry given to the constructor falls back
 * to the shared instance.
 */
#include "MainWindowController.h"

#include "AlertPresenter.h"
#include "ClickEditTextFieldView.h"
#include "ClickView.h"
#include "FileSystem.h"
#include "FormLocalizer.h"
#include "HelpWindow.h"
#include "Localization.h"
#include "OptFilesModel.h"
#include "PathUtils.h"
#include "RenameModel.h"
#include "ResourceManager.h"
#include "SettingsModel.h"

#include "ui_MainWindow.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QRegularExpressionValidator>
#include <QUrl>

// Anchor names handed to openHelp, and from there to helpOpener_ or HelpWindow::openHelpAnchor.
const char* const kGettingStartedHelpAnchor = "SveltraMainDialog";
const char* const kFaqHelpAnchor = "FAQs";

namespace {

const char* const kWarningIcon = "warning_icon.png";

// The folder part of an output path as the checks name it: everything up to and with the last
// "/" ("/out/deck.pptx" gives "/out/").
QString outputFolderOf(const QString& outPath)
{
    // lastIndexOf returns qsizetype, which is narrowed to int; a path with no "/" gives an empty
    // folder.
    const int slash = int(outPath.lastIndexOf(QLatin1Char('/')));
    return slash < 0 ? QString() : outPath.left(slash + 1);
}

// Free bytes at `path` as an unsigned count; unknown counts as none.
quint64 freeBytesAt(FileSystem& fs, const QString& path)
{
    qint64 bytes = 0;
    // A failed query and a count of zero or less both give 0, so any nonzero need fails the room
    // check on a volume whose free space is unknown.
    return fs.freeBytes(path, bytes) && bytes > 0 ? quint64(bytes) : 0;
}

// Twice `needed` fits in `free`, without overflowing the doubling.
bool roomForTwice(quint64 needed, quint64 free)
{
    // Halving avoids the overflow of 2 * needed: with free 7, needed 3 passes (3 <= 3) and needed
    // 4 fails; with integer needed this matches 2 * needed <= free.
    return needed <= free / 2;
}

} // namespace

MainWindowController::MainWindowController(OptFilesModel* runModel, SettingsModel* options, FileSystem* fileSystem,
                                           ResourceManager* resources, QObject* parent)
    : QObject(parent), runModel_(runModel), options_(options), fileSystem_(fileSystem), resources_(resources),
      renameModel_(new RenameModel)
{
    // The whole form is built here, so ui_ and window_ are valid in every other method.
    awakeFromNib();
}

MainWindowController::~MainWindowController() = default;

OptFilesModel* MainWindowController::runModel() const
{
    return runModel_ ? runModel_ : OptFilesModel::sharedOptFilesModel();
}

SettingsModel* MainWindowController::options() const
{
    return options_ ? options_ : SettingsModel::sharedSettingsModel();
}

FileSystem& MainWindowController::fileSystem() const
{
    return fileSystem_ ? *fileSystem_ : FileSystem::shared();
}

ResourceManager& MainWindowController::resources() const
{
    return resources_ ? *resources_ : ResourceManager::sharedManager();
}

void MainWindowController::awakeFromNib()
{
    window_ = std::make_unique<QMainWindow>();
    ui_ = std::make_unique<Ui::MainWindow>();
    ui_->setupUi(window_.get());
    // Localization runs after setupUi and before any signal is connected, so the translated texts
    // are in place from the start.
    localizeForm(window_.get());

    ui_->dropArea->setMainWindowController(this);
    ui_->locationView->setMainWindowController(this);
    // The location line edits only while this button is enabled, and refreshFromModels disables it
    // during a run.
    ui_->locationView->setEditButton(ui_->editButton);
    // A name, not a path: a "/" would put the output in another folder than the one shown.
    ui_->newFileNameTextField->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^/]*")), ui_->newFileNameTextField));

    connect(ui_->optimizeButton, &QPushButton::clicked, this, &MainWindowController::optimizePresentation);
    connect(ui_->settingsButton, &QPushButton::clicked, this, &MainWindowController::showSettingsWindow);
    connect(ui_->editButton, &QPushButton::clicked, this, &MainWindowController::editLocation);
    connect(ui_->helpButton, &QPushButton::clicked, this, &MainWindowController::helpDidPress);
    connect(ui_->openAction, &QAction::triggered, this, &MainWindowController::browsePresentation);
    connect(ui_->settingsAction, &QAction::triggered, this, &MainWindowController::showSettingsWindow);
    connect(ui_->quitAction, &QAction::triggered, window_.get(), &QWidget::close);
    connect(ui_->helpAction, &QAction::triggered, this, &MainWindowController::helpDidPress);
    connect(ui_->faqAction, &QAction::triggered, this, &MainWindowController::faqDidPress);
    connect(ui_->aboutAction, &QAction::triggered, this, &MainWindowController::aboutDidPress);
    connect(ui_->modeCombobox, &QComboBox::activated, this, &MainWindowController::modeDidChange);
    connect(ui_->newFileNameTextField, &QLineEdit::textEdited, this, &MainWindowController::textDidChange);

    OptFilesModel* model = runModel();
    // Every change of the input path asks for a proposal as a new input; proposeName itself
    // decides whether the path really changed.
    connect(model, &OptFilesModel::originalFilePathChanged, this, [this] { proposeName(true); });
    connect(model, &OptFilesModel::optimizationInProgressChanged, this, &MainWindowController::refreshFromModels);
    // The end of a run clears its input while the run still counts as under way: the name
    // field follows once it is over.
    connect(model, &OptFilesModel::optimizationInProgressChanged, this, [this] {
        if (!runModel()->optimizationInProgress())
            proposeName(true);
    });
    SettingsModel* o = options();
    for (auto signal : {&SettingsModel::imageOptimizationModeChanged, &SettingsModel::saveOptimizedFilePathModeChanged,
                        &SettingsModel::customTargetPathChanged})
        connect(o, signal, this, &MainWindowController::refreshFromModels);
    // saveOptimizedFilePathModeChanged is in both lists, so a path-mode change refreshes the
    // widgets and also proposes a new name.
    for (auto signal : {&SettingsModel::saveOptimizedFileNameModeChanged, &SettingsModel::namingAddTextModeChanged,
                        &SettingsModel::namingAddTextChanged, &SettingsModel::saveOptimizedFilePathModeChanged})
        connect(o, signal, this, [this] { proposeName(false); });

    // Dragged file names come to the window.
    window_->setAcceptDrops(true);
    // Drag and drop on the window is handled in eventFilter, not by a subclass.
    window_->installEventFilter(this);
    // No real path equals "\n", so the first proposeName(true) below counts as new even with an
    // empty input and clears the name.
    lastInput_ = QStringLiteral("\n"); // no path: the first input is new
    proposeName(true);
}

void MainWindowController::refreshFromModels()
{
    OptFilesModel* model = runModel();
    SettingsModel* o = options();
    const bool busy = model->optimizationInProgress();
    // The combo index is the mode value itself; modeDidChange writes the index back as the mode,
    // so both directions use the same mapping.
    ui_->modeCombobox->setCurrentIndex(int(o->imageOptimizationMode()));
    ui_->fileNameLabel->setText(threeDotsFormat(model->visualOriginalFilePath()));
    ui_->fileNameLabel->setToolTip(model->visualOriginalFilePath());
    ui_->locationLabel->setText(o->visualCustomTargetPath());
    // Optimizing and naming need a valid input and no run under way.
    ui_->optimizeButton->setEnabled(model->originalFilePathIsValid() && !busy);
    ui_->newFileNameTextField->setEnabled(model->originalFilePathIsValid() && !busy);
    // The controls that open the settings or change the mode are locked during a run.
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->settingsButton, ui_->editButton, ui_->modeCombobox})
        w->setEnabled(!busy);
}

// The name field starts from the name the options give a new input, and follows the naming
// options while the user has typed no name of their own. Not during a run: the run's paths
// are its own.
void MainWindowController::proposeName(bool newInput)
{
    OptFilesModel* model = runModel();
    // proposingName_ blocks re-entry while this method sets the run model's values, which can
    // signal back here; a run also blocks it, so restores made during a run propose nothing.
    if (proposingName_ || model->optimizationInProgress())
        return;
    // Composing paths sets the input again: the same input is no new one.
    if (newInput && model->originalFilePath() == lastInput_)
        newInput = false;
    lastInput_ = model->originalFilePath();
    proposingName_ = true;
    if (newInput)
        model->setOptimizeFileName(QString());
    // A typed, non-empty name survives option changes; only an empty one is recomputed.
    if (model->optimizeFileName().isEmpty()) {
        QString proposed;
        if (!model->originalFilePath().isEmpty()) {
            QString in, out;
            model->composeInOutPath(in, out);
            // The proposal is the last component of the output path the model composes, so it
            // follows the naming options.
            proposed = paths::lastPathComponent(out);
        }
        renameModel_->setOldFilename(proposed.isEmpty() ? QString() : proposed);
        renameModel_->setNewFilename(proposed);
        renameModel_->setValidNewFilename(false);
        ui_->newFileNameTextField->setText(proposed);
    }
    proposingName_ = false;
    // The refresh also follows a proposal that changed nothing, but not an early return above.
    refreshFromModels();
}

void MainWindowController::textDidChange()
{
    // textEdited fires only for user typing, not for setText in proposeName, so proposals never
    // count as typed names.
    renameModel_->setNewFilename(ui_->newFileNameTextField->text());
    renameModel_->setValidNewFilename(true);
    // The name typed is the next run's output name; an empty or unchanged one leaves it to
    // the options.
    runModel()->setOptimizeFileName(renameModel_->validNewFilename() ? renameModel_->newFilename() : QString());
}

bool MainWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Only the main window's events are handled; everything else goes to the base filter.
    if (watched == window_.get()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
            auto drag = static_cast<QDragMoveEvent*>(event);
            const Qt::DropAction action = draggingEntered(drag->mimeData(), drag->possibleActions());
            if (action == Qt::IgnoreAction) {
                drag->ignore();
            } else {
                drag->setDropAction(action);
                drag->accept();
            }
            // Returning true consumes the event, whether the drag was accepted or ignored.
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto drop = static_cast<QDropEvent*>(event);
            performDragOperation(drop->mimeData());
            // The drop is refused even when taken: the source must not move or delete the file.
            drop->setDropAction(Qt::IgnoreAction);
            drop->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QString MainWindowController::extractDraggedFilename(const QMimeData* data) const
{
    // The drag must carry exactly one local file that filenameValidator_ accepts and that is not a
    // folder; anything else gives a null string.
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return QString();
    const QString path = urls.first().toLocalFile();
    if (!filenameValidator_.isValidPath(path) || fileSystem().isFolder(path))
        return QString();
    return path;
}

Qt::DropAction MainWindowController::draggingEntered(const QMimeData* data, Qt::DropActions allowed) const
{
    if (extractDraggedFilename(data).isNull())
        return Qt::IgnoreAction;
    // Actions are preferred in the order copy, link, move: a source that offers only move and link
    // gets link.
    for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction, Qt::MoveAction})
        if (allowed & action)
            return action;
    return Qt::IgnoreAction;
}

bool MainWindowController::performDragOperation(const QMimeData* data)
{
    const QString path = extractDraggedFilename(data);
    if (!path.isNull())
        setOptimizeFile(path);
    // Always false; whether the file was taken shows only in the run model.
    return false;
}

bool MainWindowController::setOptimizeFile(const QString& path)
{
    // A file delivered while the window is minimized restores it, so the new input or the alert
    // below can be seen.
    if (window_->isMinimized())
        window_->showNormal();
    if (runModel()->optimizationInProgress()) {
        AlertRequest request;
        request.iconName = QString::fromLatin1(kWarningIcon);
        request.message = formatString(localizedString("Can't handle file: %@\n Optimization process already running."),
                                       {threeDotsFormat(path)});
        request.buttons << localizedString("OK");
        // The alert is attached to the window only when it is shown; with the window hidden the
        // alert stands alone.
        if (window_->isVisible())
            request.sheetParent = window_.get();
        presentAlert(request);
        return false;
    }
    // This emits originalFilePathChanged, which proposes a new output name.
    runModel()->setOriginalFilePath(path);
    return true;
}

void MainWindowController::browsePresentation()
{
    // The Open command does nothing during a run, and a missing presenter or a cancelled dialog
    // leaves the input unchanged.
    if (runModel()->optimizationInProgress())
        return;
    AlertPresenter* presenter = AlertPresenter::shared();
    if (!presenter)
        return;
    const QString path =
        presenter->openFile(localizedString("Choose a presentation"), paths::homeDirectory(), filenameValidator_.validExtensions());
    if (!path.isEmpty())
        runModel()->setOriginalFilePath(path);
}

void MainWindowController::optimizePresentation()
{
    SettingsModel* o = options();
    OptFilesModel* model = runModel();
    // The three output values are saved before the checks, because the save-elsewhere path may
    // rewrite them.
    const qint64 pathMode = o->saveOptimizedFilePathMode();
    const QString targetPath = o->customTargetPath();
    const QString fileName = model->optimizeFileName();
    // The run counts as under way before the checks, so widgets stay locked and proposeName stays
    // quiet while alerts are up and the values are restored.
    model->setOptimizationInProgress(true);
    const bool started = doOptimize();
    // The save-elsewhere dialog may have changed them for this one run.
    o->setSaveOptimizedFilePathMode(pathMode);
    o->setCustomTargetPath(targetPath);
    model->setOptimizeFileName(fileName);
    // When the run started, the flag stays set; clearing it is left to whatever ends the run.
    if (!started)
        model->setOptimizationInProgress(false);
}

bool MainWindowController::doOptimize()
{
    QString in, out;
    runModel()->composeInOutPath(in, out);
    if (!isValidPath(in, out, fileSystem()))
        return false;
    // An existing output triggers the overwrite question; Rename leads to the save dialog, which
    // can change the output values for this run.
    if (fileSystem().exists(out) && !fileExistWindowSilentMode(true))
        return false;
    // When runStarter_ is set, it replaces the registry's optimization window as the way the run
    // begins.
    if (runStarter_)
        runStarter_();
    else
        resources().showOptimizationWindow();
    // True means the run was started, not that it finished.
    return true;
}

// silentMode is only passed on, to saveInAnotherDirectoryWindowSilentMode.
bool MainWindowController::fileExistWindowSilentMode(bool silentMode)
{
    AlertRequest request;
    request.iconName = QString::fromLatin1(kWarningIcon);
    request.message = localizedString("File already exists, do you want to overwrite it?");
    request.buttons << localizedString("Rename") << localizedString("Overwrite");
    // Closing the alert must not overwrite.
    request.closingAnswersLastButton = false;
    // Answer 1 is Overwrite and 0 is Rename; any other answer declines.
    const int answer = presentAlert(request);
    if (answer == 1)
        return true;
    if (answer == 0)
        return saveInAnotherDirectoryWindowSilentMode(silentMode);
    return false;
}

// The mode argument is not used.
bool MainWindowController::saveInAnotherDirectoryWindowSilentMode(bool)
{
    AlertPresenter* presenter = AlertPresenter::shared();
    if (!presenter)
        return false;
    OptFilesModel* model = runModel();
    SettingsModel* o = options();
    const QString current = model->optimizeFilePath();
    // The dialog opens in the current output's folder with its current name.
    const QString chosen = presenter->saveFile(localizedString("Save the optimized file"),
                                               paths::stringByDeletingLastPathComponent(current),
                                               paths::lastPathComponent(current));
    if (chosen.isEmpty())
        return false;

    const qint64 pathMode = o->saveOptimizedFilePathMode();
    const QString targetPath = o->customTargetPath();
    const QString fileName = model->optimizeFileName();
    // The chosen file is applied as a custom folder plus a name: "/out/deck.pptx" gives folder
    // "/out" and name "deck.pptx". On success the values stay for the caller to restore after the
    // run.
    o->setSaveOptimizedFilePathMode(SettingsModel::customSaveOptimizedFilePathMode());
    o->setCustomTargetPath(paths::stringByDeletingLastPathComponent(chosen));
    model->setOptimizeFileName(paths::lastPathComponent(chosen));
    QString in, out;
    model->composeInOutPath(in, out);
    // This runs the non-silent check, so a second failure only alerts and does not ask for yet
    // another folder.
    if (isValidPath(in, out, fileSystem()))
        return true;
    // A failed check puts all three values back, so the caller sees the settings as they were.
    o->setSaveOptimizedFilePathMode(pathMode);
    o->setCustomTargetPath(targetPath);
    model->setOptimizeFileName(fileName);
    return false;
}

bool MainWindowController::isValidPath(const QString& inPath, const QString& outPath, FileSystem& fs)
{
    return isValidPathWithSilentMode(inPath, outPath, fs, false);
}

bool MainWindowController::isValidPathSilentMode(const QString& inPath, const QString& outPath, FileSystem& fs)
{
    return isValidPathWithSilentMode(inPath, outPath, fs, true);
}

bool MainWindowController::askQuestion(const QString& message)
{
    AlertRequest request;
    request.iconName = QString::fromLatin1(kWarningIcon);
    request.message = message;
    request.buttons << localizedString("Yes") << localizedString("No");
    // Answer 0 is Yes, which opens the save dialog; No or closing the alert declines.
    if (presentAlert(request) == 0)
        return saveInAnotherDirectoryWindowSilentMode(true);
    return false;
}

bool MainWindowController::isValidPathWithSilentMode(const QString& inPath, const QString& outPath, FileSystem& fs,
                                                     bool silentMode)
{
    // The checks run in order and the first failure wins, with one alert each; only the two
    // output-folder checks ask a question in silent mode.
    const QString shownIn = threeDotsFormat(inPath);
    const QString outFolder = outputFolderOf(outPath);
    const QString shownFolder = threeDotsFormat(outFolder);

    if (!fs.exists(inPath)) {
        showModalAlert(formatString(localizedString("Input file doesn't exist at path: \n%@."), {shownIn}));
        return false;
    }
    if (!fs.isReadable(inPath)) {
        showModalAlert(formatString(localizedString("Insufficient permissions for input file: \n%@."), {shownIn}));
        return false;
    }
    if (!fs.isFolder(outFolder)) {
        showModalAlert(formatString(localizedString("Output directory doesn't exist at path: \n%@."), {shownFolder}));
        return false;
    }
    qint64 inSize = 0;
    // An unknown or empty input size makes needed 0, and then both room checks pass for any free
    // count, since 0 <= free / 2.
    const quint64 needed = fs.size(inPath, inSize) && inSize > 0 ? quint64(inSize) : 0;
    // The engine works in the temporary folder: that is the volume the run fills first.
    if (!roomForTwice(needed, freeBytesAt(fs, QDir::tempPath()))) {
        showModalAlert(localizedString("No space left on system volume."));
        return false;
    }
    // With a 10-byte input, the output folder needs at least 20 free bytes.
    if (!roomForTwice(needed, freeBytesAt(fs, outFolder))) {
        if (silentMode)
            return askQuestion(formatString(
                localizedString("No space left in folder: \n%@. \nDo you want to save file in another folder?"), {shownFolder}));
        showModalAlert(formatString(localizedString("No space left in output folder: \n%@"), {shownFolder}));
        return false;
    }
    if (!fs.isWritable(outFolder) || !fs.isSearchable(outFolder)) {
        if (silentMode)
            return askQuestion(formatString(
                localizedString("Insufficient permissions for output folder: \n%@. \nAccess denied. Do you want to save file in another folder?"),
                {shownFolder}));
        showModalAlert(formatString(localizedString("Insufficient permissions for output folder: \n %@. \n Access denied."),
                                    {shownFolder}));
        return false;
    }
    // One file by identity, whatever the spelling ("//", a link in the folder's path), or by
    // the same clean spelling when nothing is there yet.
    if (fs.sameFile(inPath, outPath) || QDir::cleanPath(inPath) == QDir::cleanPath(outPath)) {
        showModalAlert(localizedString("The settings you have chosen would result in one or more of your original files being overwritten.\nPlease choose a different location to save optimized files."));
        return false;
    }
    return true;
}

void MainWindowController::showModalAlert(const QString& message)
{
    presentAlert(QString::fromLatin1(kWarningIcon), message, localizedString("OK"));
}

QString MainWindowController::threeDotsFormat(const QString& text)
{
    // Texts of up to 40 characters stay whole; a 50-character text becomes 15 + 1 + 15 = 31
    // characters.
    if (text.size() < 41)
        return text;
    qsizetype headLength = 15;
    qsizetype tailStart = text.size() - 15;
    // Half a character is no character: a pair cut at either edge is left out whole.
    if (text.at(headLength - 1).isHighSurrogate())
        --headLength;
    if (text.at(tailStart).isLowSurrogate())
        ++tailStart;
    return formatString(QStringLiteral("%@%C%@"), {text.left(headLength), uint(0x2026), text.mid(tailStart)});
}

void MainWindowController::showSettingsWindow()
{
    if (!runModel()->optimizationInProgress())
        resources().showSettingsWindowWithTab(0);
}

void MainWindowController::editLocation()
{
    if (!runModel()->optimizationInProgress())
        resources().showSettingsWindowWithTab(2);
}

void MainWindowController::aboutDidPress()
{
    // From the menu, About is not a startup launch and OK does not ask for the main window.
    resources().showAboutWindow(false, false);
}

void MainWindowController::openHelp(const char* anchor)
{
    const QString name = QString::fromLatin1(anchor);
    // When helpOpener_ is set, it replaces the help window entirely.
    if (helpOpener_)
        helpOpener_(name);
    else
        HelpWindow::openHelpAnchor(name);
}

void MainWindowController::helpDidPress()
{
    openHelp(kGettingStartedHelpAnchor);
}

void MainWindowController::faqDidPress()
{
    openHelp(kFaqHelpAnchor);
}

void MainWindowController::modeDidChange()
{
    SettingsModel* o = options();
    const int index = ui_->modeCombobox->currentIndex();
    // activated fires even when the same item is picked again; an unchanged index returns before
    // the defaults are written.
    if (index == o->imageOptimizationMode())
        return;
    o->setImageOptimizationMode(index);
    o->saveUserDefaults();
    o->setImageOptimizationModeIsCustom(true);
}
