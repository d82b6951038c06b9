// The main window: the seven path checks and their questions, the overwrite and save-elsewhere
// flow, drops, the busy alert, the name field and the preset list. A file system held in memory
// stands in where root cannot provoke the condition (a full disk, a folder that cannot be
// written); the real one shows that two spellings of one file are one file.
#include "AppTestSupport.h"
#include "FilenameValidator.h"
#include "HelpWindow.h"
#include "MainWindowController.h"
#include "OptFilesModel.h"
#include "RenameModel.h"
#include "ResourceManager.h"
#include "SettingsController.h"
#include "SettingsModel.h"
#include "UiTestSupport.h"
#include "UserDefaults.h"

#include "ui_MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <functional>
#include <memory>

using namespace uitest;

namespace {

// The memory file system, with the free space of each volume (by path: the temporary folder
// and the output folder) and a log of the questions asked, to show which steps were reached.
class CheckedFileSystem : public apptest::FakeFileSystem {
public:
    // Free bytes by exact path string. Paths that are not listed report the inherited `free`
    // value.
    QMap<QString, qint64> freeAt;
    // Paths listed here fail the matching check. Readable and writable also need the path to exist
    // at all.
    QSet<QString> unreadable, unwritable, unsearchable;
    // mutable because the overrides are const. Each query is logged as "kind path", for example
    // "free /out/", so a test can forbid every "free" query or only the one for /out/.
    mutable QStringList asked;

    // The comma operator logs the query first and then returns the base class's answer.
    bool exists(const QString& p) const override { return note("exists", p), FakeFileSystem::exists(p); }
    bool isFolder(const QString& p) const override { return note("folder", p), FakeFileSystem::isFolder(p); }
    // Calls this class's exists, so a readability query logs an "exists" entry as well.
    bool isReadable(const QString& p) const override { return note("readable", p), exists(p) && !unreadable.contains(p); }
    bool isWritable(const QString& p) const override { return note("writable", p), exists(p) && !unwritable.contains(p); }
    // Calls the base isFolder directly, so a searchability query adds no "folder" entry to the
    // log.
    bool isSearchable(const QString& p) const override
    {
        return note("searchable", p), FakeFileSystem::isFolder(p) && !unsearchable.contains(p);
    }
    // Always succeeds, filling in the listed or default amount.
    bool freeBytes(const QString& p, qint64& bytes) const override
    {
        note("free", p);
        bytes = freeAt.value(p, free);
        return true;
    }
    bool sameFile(const QString& a, const QString& b) const override { return note("same", a), FakeFileSystem::sameFile(a, b); }

private:
    void note(const char* what, const QString& path) const { asked << QString::fromLatin1(what) + QLatin1Char(' ') + path; }
};

// The caller owns the returned object; the tests hold it in a unique_ptr. Each path becomes one
// local file URL, and repeated paths stay repeated.
QMimeData* dragOf(const QStringList& paths)
{
    auto data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

} // namespace

// Every slot starts with fresh(), so slots share only the temporary folder, the standard store and
// the presenter.
class MainWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    WindowModels models;
    UserDefaults* store = nullptr;
    SettingsModel* options = nullptr;
    OptFilesModel* model = nullptr;
    ResourceManager* resources = nullptr;
    // The controller keeps this raw file system pointer, so fresh() destroys the controller before
    // replacing the file system.
    std::unique_ptr<CheckedFileSystem> fs;
    std::unique_ptr<MainWindowController> controller;
    ScriptedPresenter presenter;
    // Counts run starts, since fresh() replaces the real start with a counter.
    int runs = 0;

    // A fresh controller over fresh models: /in/deck.pptx of 1000 bytes, output folder /out/.
    void fresh()
    {
        // Goes first because the old controller points into the models and the file system that
        // are about to be replaced.
        controller.reset();
        static int n = 0;
        models.reset(tmp.filePath(QStringLiteral("defaults%1.ini").arg(++n)));
        store = models.store.get();
        options = models.options.get();
        model = models.model.get();
        resources = models.resources.get();
        // Save mode 1 with /out makes the default output /out/deck (Sveltra).pptx.
        options->setSaveOptimizedFilePathMode(1);
        options->setCustomTargetPath(QStringLiteral("/out"));
        fs.reset(new CheckedFileSystem);
        // The fake file system matches exact strings. "/in" exists but "/in/" does not, so output
        // into the input's folder fails until a row adds "/in/".
        fs->addFolder(QStringLiteral("/in"));
        fs->addFile(QStringLiteral("/in/deck.pptx"), 1000);
        fs->addFolder(QStringLiteral("/out/"));
        fs->addFolder(QStringLiteral("/other/"));
        // The controller gets the fake file system, so isValidPath and the run checks see the
        // entries set up above.
        controller.reset(new MainWindowController(model, options, fs.get(), resources));
        runs = 0;
        // A passing run then only bumps runs and touches no engine.
        controller->setRunStarter([this] { ++runs; });
        presenter.clear();
    }

    // The alert texts, in the order they were shown.
    QStringList messages() const
    {
        QStringList m;
        for (const AlertRequest& a : presenter.alerts)
            m << a.message;
        return m;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        UserDefaults::useFileForStandard(tmp.filePath(QStringLiteral("standard.ini")));
        AlertPresenter::setShared(&presenter);
    }

    void cleanupTestCase()
    {
        controller.reset();
        AlertPresenter::setShared(nullptr);
    }

    // Text of 40 units or fewer comes back unchanged. Longer text keeps 15 units from each end
    // around a single ellipsis. Traced: 41 units become 15 + 1 + 15 = 31.
    void threeDotsKeepsShortTextsAndWholeCharacters()
    {
        const QString forty(40, QLatin1Char('a'));
        QCOMPARE(MainWindowController::threeDotsFormat(forty), forty);
        // Separate letters for head, middle and tail show exactly which units survive the cut.
        const QString fortyOne = QString(15, QLatin1Char('h')) + QString(11, QLatin1Char('m')) + QString(15, QLatin1Char('t'));
        QCOMPARE(fortyOne.size(), 41);
        const QString shown = MainWindowController::threeDotsFormat(fortyOne);
        QCOMPARE(shown, QString(15, QLatin1Char('h')) + QChar(0x2026) + QString(15, QLatin1Char('t')));
        QCOMPARE(shown.size(), 31);

        // A character outside the basic plane (two units) across either cut is left out whole.
        const QString pair = QString::fromUcs4(U"\U0001F600");
        // The pair sits at units 15 and 16, so a 15-unit head would split it. The head keeps 14
        // units and the ellipsis comes right after.
        const QString headCut = QString(14, QLatin1Char('h')) + pair + QString(30, QLatin1Char('x'));
        const QString a = MainWindowController::threeDotsFormat(headCut);
        QCOMPARE(a.left(15), QString(14, QLatin1Char('h')) + QChar(0x2026));
        // Mirror case: the pair's second unit falls inside a 15-unit tail, so the tail keeps only
        // 14 units.
        const QString tailCut = QString(30, QLatin1Char('x')) + pair + QString(14, QLatin1Char('t'));
        const QString b = MainWindowController::threeDotsFormat(tailCut);
        QCOMPARE(b.right(15), QChar(0x2026) + QString(14, QLatin1Char('t')));
        // Every surrogate in either result has its partner next to it.
        for (const QString& s : {a, b})
            for (qsizetype i = 0; i < s.size(); ++i)
                QVERIFY2(!s.at(i).isSurrogate() || (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) ||
                             (s.at(i).isLowSurrogate() && i > 0 && s.at(i - 1).isHighSurrogate()),
                         "a lone surrogate");
    }

    void validatorAndRenameModel()
    {
        FilenameValidator v;
        // Lowercase only, and in this order.
        QCOMPARE(v.validExtensions(), (QStringList{QStringLiteral("ppt"), QStringLiteral("pptx")}));
        const struct {
            const char* path;
            bool valid;
        } files[] = {{"/a/b.ppt", true}, {"/a/b.pptx", true}, {"/a/P.PPT", false}, {"/a/X.PPTX", false}, {"/a/b", false},
                     {"/a/b.pptx.bak", false}, {"/a/.pptx", false}, {"/a.pptx/b", false}};
        for (const auto& f : files)
            QVERIFY2(v.isValidPath(QString::fromUtf8(f.path)) == f.valid, f.path);

        const struct {
            QString oldName, newName;
            bool valid;
        } names[] = {{QString(), QStringLiteral("a"), false},
                     {QStringLiteral("a"), QStringLiteral("a"), false},
                     {QStringLiteral("a"), QString(), false},
                     {QStringLiteral("a"), QStringLiteral(""), false},
                     {QStringLiteral(""), QStringLiteral("b"), true},
                     {QStringLiteral("a"), QStringLiteral("b"), true}};
        for (const auto& c : names) {
            RenameModel r;
            r.setOldFilename(c.oldName);
            r.setNewFilename(c.newName);
            QCOMPARE(r.validNewFilename(), c.valid);
        }
        RenameModel r;
        int announced = 0;
        // Counts change signals, to show that the setter announces a change even though it keeps
        // no value.
        connect(&r, &RenameModel::validNewFilenameChanged, this, [&] { ++announced; });
        r.setValidNewFilename(true);
        QCOMPARE(announced, 1);
        QCOMPARE(r.validNewFilename(), false); // stores nothing
    }

    // The steps run in order: input exists, input readable, output folder exists, temporary volume
    // has room, output volume has room, output folder writable and searchable, and finally output
    // is not the input. Each failure shows a warning and stops.
    void pathChecksStopAtTheFirstFailure()
    {
        const QString in = QStringLiteral("/in/deck.pptx");
        const QString out = QStringLiteral("/out/deck (Sveltra).pptx");
        // The temporary volume is looked up under QDir::tempPath, so breaking step 4 means keying
        // freeAt by that path.
        const QString temp = QDir::tempPath();
        // Each row breaks one step; the questions of the later steps are never asked.
        const struct {
            const char* name;
            std::function<void(CheckedFileSystem&)> breakIt;
            QString outPath;
            QString message;
            QStringList notAsked;
        } rows[] = {
            {"1 input missing", [](CheckedFileSystem& f) { f.entries.remove(QStringLiteral("/in/deck.pptx")); }, out,
             QStringLiteral("Input file doesn't exist at path: \n/in/deck.pptx."), {"readable", "folder", "free", "same"}},
            {"2 input unreadable", [](CheckedFileSystem& f) { f.unreadable << QStringLiteral("/in/deck.pptx"); }, out,
             QStringLiteral("Insufficient permissions for input file: \n/in/deck.pptx."), {"folder", "free", "writable", "same"}},
            {"3 no output folder", [](CheckedFileSystem& f) { f.entries.remove(QStringLiteral("/out/")); }, out,
             QStringLiteral("Output directory doesn't exist at path: \n/out/."), {"free", "writable", "same"}},
            {"4 temporary volume full", [temp](CheckedFileSystem& f) { f.freeAt[temp] = 1999; }, out,
             QStringLiteral("No space left on system volume."), {"free /out/", "writable", "same"}},
            {"5 output volume full", [](CheckedFileSystem& f) { f.freeAt[QStringLiteral("/out/")] = 1999; }, out,
             QStringLiteral("No space left in output folder: \n/out/"), {"writable", "searchable", "same"}},
            {"6 output folder not writable", [](CheckedFileSystem& f) { f.unwritable << QStringLiteral("/out/"); }, out,
             QStringLiteral("Insufficient permissions for output folder: \n /out/. \n Access denied."), {"same"}},
            {"6 output folder not searchable", [](CheckedFileSystem& f) { f.unsearchable << QStringLiteral("/out/"); }, out,
             QStringLiteral("Insufficient permissions for output folder: \n /out/. \n Access denied."), {"same"}},
            {"7 output is the input", [](CheckedFileSystem& f) { f.addFolder(QStringLiteral("/in/")); }, in,
             QStringLiteral("The settings you have chosen would result in one or more of your original files being overwritten.\n"
                            "Please choose a different location to save optimized files."),
             {}},
            {"7 output is the input spelt with //", [](CheckedFileSystem& f) { f.addFolder(QStringLiteral("/in//")); },
             QStringLiteral("/in//deck.pptx"),
             QStringLiteral("The settings you have chosen would result in one or more of your original files being overwritten.\n"
                            "Please choose a different location to save optimized files."),
             {}},
            {"all pass", [](CheckedFileSystem&) {}, out, QString(), {}},
        };
        for (const auto& row : rows) {
            fresh();
            row.breakIt(*fs);
            const bool passed = controller->isValidPath(in, row.outPath, *fs);
            QVERIFY2(passed == row.message.isEmpty(), row.name);
            QCOMPARE(messages(), row.message.isEmpty() ? QStringList() : QStringList{row.message});
            if (!row.message.isEmpty())
                QCOMPARE(presenter.alerts.first().iconName, QStringLiteral("warning_icon.png"));
            // Prefix matching: "free" forbids both volume queries, while "free /out/" allows the
            // temporary volume's query and forbids only the output volume's.
            for (const QString& later : row.notAsked)
                for (const QString& q : fs->asked)
                    QVERIFY2(!q.startsWith(later), qPrintable(QStringLiteral("%1: asked %2").arg(QString::fromUtf8(row.name), q)));
        }

        // Twice the input's size is enough, on both volumes; an empty input passes a full disk.
        fresh();
        fs->freeAt[temp] = 2000;
        fs->freeAt[QStringLiteral("/out/")] = 2000;
        QVERIFY(controller->isValidPath(in, out, *fs));
        // An empty input needs 0 free bytes, so zero free space on both volumes still passes.
        fs->entries[in].size = 0;
        fs->freeAt[temp] = 0;
        fs->freeAt[QStringLiteral("/out/")] = 0;
        QVERIFY(controller->isValidPath(in, out, *fs));
        // The silent variant agrees when every check passes.
        QVERIFY(controller->isValidPathSilentMode(in, out, *fs));
        // A size that cannot be read counts as none.
        fs->entries[in].size = 5000;
        fs->entries[in].sizeReadable = false;
        QVERIFY(controller->isValidPath(in, out, *fs));
        QVERIFY(presenter.alerts.isEmpty());

        // Paths of 40 units are shown whole, of 41 shortened.
        fresh();
        // 4 units for "/in/", plus 31 for the name, plus 5 for ".pptx", makes 40. The next path is
        // 41.
        const QString p40 = QStringLiteral("/in/") + QString(31, QLatin1Char('d')) + QStringLiteral(".pptx");
        const QString p41 = QStringLiteral("/in/") + QString(32, QLatin1Char('d')) + QStringLiteral(".pptx");
        QCOMPARE(p40.size(), 40);
        QVERIFY(!controller->isValidPath(p40, out, *fs));
        QVERIFY(!controller->isValidPath(p41, out, *fs));
        QCOMPARE(messages(), (QStringList{QStringLiteral("Input file doesn't exist at path: \n%1.").arg(p40),
                                          QStringLiteral("Input file doesn't exist at path: \n%1%2%3.")
                                              .arg(p41.left(15), QChar(0x2026), p41.right(15))}));
    }

    // In silent mode, steps 5 and 6 ask whether to save elsewhere instead of only warning.
    void silentChecksAskToSaveElsewhere()
    {
        const QString in = QStringLiteral("/in/deck.pptx");
        const QString out = QStringLiteral("/out/deck (Sveltra).pptx");
        const struct {
            const char* name;
            std::function<void(CheckedFileSystem&)> breakIt;
            QString question;
        } rows[] = {
            {"5", [](CheckedFileSystem& f) { f.freeAt[QStringLiteral("/out/")] = 10; },
             QStringLiteral("No space left in folder: \n/out/. \nDo you want to save file in another folder?")},
            {"6", [](CheckedFileSystem& f) { f.unwritable << QStringLiteral("/out/"); },
             QStringLiteral("Insufficient permissions for output folder: \n/out/. \nAccess denied. Do you want to save file in another folder?")},
        };
        for (const auto& row : rows) {
            // "No": the run stops, no panel.
            fresh();
            row.breakIt(*fs);
            model->setOriginalFilePath(in);
            QString i, o;
            // Confirms that the model's composed output is the path handed to the check.
            model->composeInOutPath(i, o);
            QCOMPARE(o, out);
            // Answer 1 is "No": the check fails and no panel opens.
            presenter.alertAnswers << 1;
            QVERIFY(!controller->isValidPathSilentMode(in, out, *fs));
            QCOMPARE(messages(), QStringList{row.question});
            QCOMPARE(presenter.alerts.first().buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
            QVERIFY(presenter.panels.isEmpty());

            // "Yes" opens the save panel in the output folder, without its trailing "/", with
            // the output's name; the place chosen there passes and is in force.
            presenter.alerts.clear();
            // Answer 0 is "Yes". The panel's answer becomes the new output.
            presenter.alertAnswers << 0;
            presenter.panelAnswers << QStringLiteral("/other/mine.pptx");
            QVERIFY2(controller->isValidPathSilentMode(in, out, *fs), row.name);
            // Panels are recorded as "save title folder name". The folder here is "/out" with its
            // trailing slash removed.
            QCOMPARE(presenter.panels,
                     QStringList{QStringLiteral("save Save the optimized file /out deck (Sveltra).pptx")});
            QCOMPARE(options->saveOptimizedFilePathMode(), qint64(1));
            // The chosen folder becomes the custom target without a trailing slash, and the chosen
            // file name becomes the output name.
            QCOMPARE(options->customTargetPath(), QStringLiteral("/other"));
            QCOMPARE(model->optimizeFileName(), QStringLiteral("mine.pptx"));
            QCOMPARE(model->optimizeFilePath(), QStringLiteral("/other/mine.pptx"));
        }
        // The panel's place failing a check: plain alert, values back.
        fresh();
        fs->unwritable << QStringLiteral("/out/");
        model->setOriginalFilePath(in);
        QString i, o;
        model->composeInOutPath(i, o);
        presenter.alertAnswers << 0;
        presenter.panelAnswers << QStringLiteral("/nowhere/mine.pptx");
        QVERIFY(!controller->isValidPathSilentMode(in, out, *fs));
        // "/nowhere/" is not in the file system, so the chosen place fails step 3 with the plain
        // warning.
        QCOMPARE(messages().last(), QStringLiteral("Output directory doesn't exist at path: \n/nowhere/."));
        // After that failure, the earlier folder and the empty name are restored.
        QCOMPARE(options->customTargetPath(), QStringLiteral("/out"));
        QCOMPARE(model->optimizeFileName(), QString());
    }

    // On the real file system, four spellings of the input all count as the same file and are
    // refused: a doubled slash in two places, a symlinked folder, and a "./" step.
    void twoSpellingsOfTheInputAreTheInput()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("real")));
        const QString input = dir.filePath(QStringLiteral("real/deck.pptx"));
        QFile f(input);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("x", 1) == 1);
        f.close();
        // link is a symbolic link to real, so link/deck.pptx names the same file as the input.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("link"))));
        fresh();
        PosixFileSystem posix;
        const QString refused = QStringLiteral("The settings you have chosen would result in one or more of your original "
                                               "files being overwritten.\nPlease choose a different location to save optimized files.");
        for (const QString& out : {dir.path() + QStringLiteral("//real/deck.pptx"), dir.path() + QStringLiteral("/real//deck.pptx"),
                                   dir.path() + QStringLiteral("/link/deck.pptx"), dir.path() + QStringLiteral("/real/./deck.pptx")}) {
            presenter.alerts.clear();
            QVERIFY2(!controller->isValidPath(input, out, posix), qPrintable(out));
            QCOMPARE(messages(), QStringList{refused});
        }
        presenter.alerts.clear();
        // A different name inside the linked folder is a different file and passes.
        QVERIFY(controller->isValidPath(input, dir.path() + QStringLiteral("/link/deck (Sveltra).pptx"), posix));
        QVERIFY(presenter.alerts.isEmpty());
    }

    // Answer 1 is "Overwrite" and runs. Answer 0 is "Rename", which opens the panel: Cancel stops,
    // a new place runs. -1 is the question being closed, which stops.
    void existingOutputOverwriteOrRename()
    {
        const QString in = QStringLiteral("/in/deck.pptx");
        const QString existing = QStringLiteral("/out/deck (Sveltra).pptx");
        const struct {
            const char* name;
            QList<int> answers;
            QStringList panelAnswers;
            bool runs;
            int alerts;
        } rows[] = {
            {"Overwrite runs", {1}, {}, true, 1},
            {"Rename, Cancel stops silently", {0}, {QString()}, false, 1},
            {"closing the question stops", {-1}, {}, false, 1},
            {"Rename to a new place runs", {0}, {QStringLiteral("/other/new.pptx")}, true, 1},
        };
        for (const auto& row : rows) {
            fresh();
            // Plants a 5-byte file at the default output, which triggers the question.
            fs->addFile(existing, 5);
            model->setOriginalFilePath(in);
            presenter.alertAnswers = row.answers;
            presenter.panelAnswers = row.panelAnswers;
            QCOMPARE(controller->doOptimize(), row.runs);
            // The run starter is called exactly when doOptimize reports success.
            QVERIFY2(runs == (row.runs ? 1 : 0), row.name);
            QCOMPARE(presenter.alerts.size(), row.alerts);
            QCOMPARE(presenter.alerts.first().message, QStringLiteral("File already exists, do you want to overwrite it?"));
            QCOMPARE(presenter.alerts.first().buttons, (QStringList{QStringLiteral("Rename"), QStringLiteral("Overwrite")}));
            QVERIFY(fs->log.isEmpty()); // the run, not the question, removes the old file
        }
    }

    void theUsersValuesComeBackAfterTheRun()
    {
        fresh();
        const QString in = QStringLiteral("/in/deck.pptx");
        fs->addFile(QStringLiteral("/out/mine.pptx"), 5);
        model->setOriginalFilePath(in);
        // The user's own name typed in the field.
        controller->ui()->newFileNameTextField->setText(QStringLiteral("mine.pptx"));
        controller->textDidChange();
        QCOMPARE(model->optimizeFileName(), QStringLiteral("mine.pptx"));
        // Answer 0 is "Rename". The panel then chooses another folder and name for this run only.
        presenter.alertAnswers << 0;
        presenter.panelAnswers << QStringLiteral("/other/elsewhere.pptx");
        QStringList during;
        // Records what is in force while the run starts: save mode, target folder, output name,
        // and whether a run is in progress ("1" means in progress).
        controller->setRunStarter([&] {
            during << QString::number(options->saveOptimizedFilePathMode()) << options->customTargetPath()
                   << model->optimizeFileName() << QString::number(model->optimizationInProgress());
        });
        // Once the start returns, the folder and name go back to /out and mine.pptx, as checked
        // below.
        controller->optimizePresentation();
        QCOMPARE(during, (QStringList{QStringLiteral("1"), QStringLiteral("/other"), QStringLiteral("elsewhere.pptx"),
                                      QStringLiteral("1")}));
        QCOMPARE(options->saveOptimizedFilePathMode(), qint64(1));
        QCOMPARE(options->customTargetPath(), QStringLiteral("/out"));
        QCOMPARE(model->optimizeFileName(), QStringLiteral("mine.pptx"));

        // Same with the folder of the input as the user's choice; a run that does not start
        // leaves no run in progress.
        fresh();
        // Mode 0 writes beside the input. "/in/" is added because the fake matches exact strings
        // and the output folder is looked up with its trailing slash.
        options->setSaveOptimizedFilePathMode(0);
        fs->addFolder(QStringLiteral("/in/"));
        fs->addFile(QStringLiteral("/in/deck (Sveltra).pptx"), 5);
        model->setOriginalFilePath(in);
        presenter.alertAnswers << 0;
        presenter.panelAnswers << QString();
        controller->optimizePresentation();
        QCOMPARE(runs, 0);
        // Cancelling the panel leaves no run in progress and the user's mode as it was.
        QCOMPARE(model->optimizationInProgress(), false);
        QCOMPARE(options->saveOptimizedFilePathMode(), qint64(0));
        QCOMPARE(model->optimizeFileName(), QString());
    }

    void dropsTakeOnePresentation()
    {
        fresh();
        QTemporaryDir dir;
        // A folder named folder.pptx shows that the extension alone does not make a drop
        // acceptable.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder.pptx")));
        PosixFileSystem posix;
        // A second controller on the real file system, sharing the same models. No one.pptx or
        // two.ppt is ever created, so acceptance depends on the count, the extension and not being
        // a folder, not on existence.
        MainWindowController real(model, options, &posix, resources);
        const QString one = dir.filePath(QStringLiteral("one.pptx"));
        const struct {
            const char* name;
            QStringList paths;
            bool taken;
        } rows[] = {
            {"one pptx", {one}, true},
            {"one ppt", {dir.filePath(QStringLiteral("two.ppt"))}, true},
            {"two files", {one, dir.filePath(QStringLiteral("b.pptx"))}, false},
            {"a folder", {dir.filePath(QStringLiteral("folder.pptx"))}, false},
            {"capital letters", {dir.filePath(QStringLiteral("P.PPT"))}, false},
            {"another type", {dir.filePath(QStringLiteral("notes.txt"))}, false},
        };
        for (const auto& row : rows) {
            // Cleared before each row, so the last check shows whether this row's drag set the
            // input.
            model->setOriginalFilePath(QString());
            std::unique_ptr<QMimeData> data(dragOf(row.paths));
            // A null string means the drag was refused.
            QCOMPARE(real.extractDraggedFilename(data.get()).isNull(), !row.taken);
            QCOMPARE(real.draggingEntered(data.get(), Qt::CopyAction | Qt::MoveAction),
                     row.taken ? Qt::CopyAction : Qt::IgnoreAction);
            // Even a taken file makes the drop itself report false, yet the input is set, as
            // checked on the next line.
            QVERIFY2(!real.performDragOperation(data.get()), row.name); // the drop answers no
            QCOMPARE(model->originalFilePath(), row.taken ? row.paths.first() : QString());
        }
        // Through the window's own events: entered, taken, and the drop still refused; a drag
        // of two files is not even entered.
        model->setOriginalFilePath(QString());
        // Two copies of one path still count as two files.
        std::unique_ptr<QMimeData> two(dragOf({one, one}));
        QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, two.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(real.window(), &refused);
        QVERIFY(!refused.isAccepted());
        std::unique_ptr<QMimeData> data(dragOf({one}));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(real.window(), &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        // The drop event is refused, but the file taken on entry remains the input.
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(real.window(), &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(model->originalFilePath(), one);
    }

    void busyRunRefusesNewFiles()
    {
        fresh();
        model->setOptimizationInProgress(true);
        const QString path = QStringLiteral("/in/a rather long folder name/deck.pptx");
        QVERIFY(!controller->setOptimizeFile(path));
        // The message runs the path through threeDotsFormat. At 39 units, this path appears in
        // full.
        QCOMPARE(messages(), QStringList{QStringLiteral("Can't handle file: %1\n Optimization process already running.")
                                             .arg(MainWindowController::threeDotsFormat(path))});
        QVERIFY(!presenter.alerts.last().sheetParent); // hidden window: a modal alert
        controller->window()->show();
        QVERIFY(!controller->setOptimizeFile(path));
        QCOMPARE(presenter.alerts.last().sheetParent, static_cast<QObject*>(controller->window())); // on the window
        QCOMPARE(model->originalFilePath(), QString());
        // Browsing and the settings do nothing meanwhile.
        controller->browsePresentation();
        QVERIFY(presenter.panels.isEmpty());
        controller->window()->hide();

        model->setOptimizationInProgress(false);
        QVERIFY(controller->setOptimizeFile(path));
        QCOMPARE(model->originalFilePath(), path);
        // A click in the drop area browses.
        presenter.panelAnswers << QStringLiteral("/in/chosen.ppt");
        // A click on the drop area opens the same panel that browsePresentation does.
        QTest::mouseClick(controller->ui()->dropArea, Qt::LeftButton);
        QCOMPARE(presenter.panels.size(), 1);
        QCOMPARE(presenter.panels.first().left(5), QStringLiteral("open "));
        QVERIFY(presenter.panels.first().endsWith(QStringLiteral(" ppt,pptx")));
        QCOMPARE(model->originalFilePath(), QStringLiteral("/in/chosen.ppt"));
        // Declined: the input stays.
        controller->browsePresentation();
        QCOMPARE(presenter.panels.size(), 2);
        QCOMPARE(model->originalFilePath(), QStringLiteral("/in/chosen.ppt"));
    }

    void nameFieldAndPresetList()
    {
        fresh();
        QLineEdit* field = controller->ui()->newFileNameTextField;
        // Optimize stays disabled until there is an input.
        QVERIFY(!controller->ui()->optimizeButton->isEnabled());
        model->setOriginalFilePath(QStringLiteral("/in/deck.pptx"));
        // Setting an input proposes the default output name in the field.
        QCOMPARE(field->text(), QStringLiteral("deck (Sveltra).pptx"));
        QVERIFY(controller->ui()->optimizeButton->isEnabled());
        RenameModel* rename = controller->renameModel();
        QCOMPARE(rename->oldFilename(), QStringLiteral("deck (Sveltra).pptx"));
        // Right after the proposal the new name equals the old one, so it is not a valid rename.
        QVERIFY(!rename->validNewFilename());
        field->setText(QStringLiteral("small.pptx"));
        controller->textDidChange();
        QCOMPARE(rename->newFilename(), QStringLiteral("small.pptx"));
        QVERIFY(rename->validNewFilename());
        QString in, out;
        model->composeInOutPath(in, out);
        QCOMPARE(out, QStringLiteral("/out/small.pptx"));
        // Emptied: the options name it again.
        field->clear();
        controller->textDidChange();
        model->composeInOutPath(in, out);
        QCOMPARE(out, QStringLiteral("/out/deck (Sveltra).pptx"));

        // The preset: a different choice is stored and announced; the same one does nothing.
        int announced = 0;
        connect(options, &SettingsModel::imageOptimizationModeIsCustomChanged, this, [&] { ++announced; });
        QComboBox* mode = controller->ui()->modeCombobox;
        // Four presets in the combobox.
        QCOMPARE(mode->count(), 4);
        mode->setCurrentIndex(2);
        controller->modeDidChange();
        QCOMPARE(options->imageOptimizationMode(), qint64(2));
        // At least once, since the test does not pin the exact number of emissions.
        QVERIFY(announced >= 1);
        // Reread from the file, which shows the preset was stored and not only held in memory.
        UserDefaults reread(store->filePath());
        QCOMPARE(reread.integerForKey(QStringLiteral("imageOptimizationMode")), qint64(2));
        announced = 0;
        // The same index again changes nothing and announces nothing.
        controller->modeDidChange();
        QCOMPARE(announced, 0);
    }

    void namingControlsNameTheOutput()
    {
        // The settings window's naming controls change the example and the name the main
        // window proposes (another folder: /out).
        fresh();
        model->setOriginalFilePath(QStringLiteral("/in/deck.pptx"));
        // The settings window that resources hands out, whose controls are found by object name.
        QWidget* settings = resources->settingsController()->window();
        auto find = [settings](const char* name) { return settings->findChild<QWidget*>(QString::fromLatin1(name)); };
        auto folderMode = qobject_cast<QComboBox*>(find("saveOptimizedFilePathMode"));
        auto nameMode = qobject_cast<QComboBox*>(find("saveOptimizedFileNameMode"));
        auto place = qobject_cast<QComboBox*>(find("namingAddTextMode"));
        auto text = qobject_cast<QLineEdit*>(find("namingTextField"));
        QVERIFY(folderMode && nameMode && place && text);
        QLineEdit* field = controller->ui()->newFileNameTextField;

        const struct {
            const char* what;
            std::function<void()> act;
            const char* sample;
            const char* proposed;
            bool nameModeEnabled;
        } steps[] = {
            {"the defaults", [] {}, "File (Sveltra).ppt", "deck (Sveltra).pptx", true},
            {"the text typed", [&] { text->clear(); QTest::keyClicks(text, QStringLiteral("-small")); },
             "File-small.ppt", "deck-small.pptx", true},
            {"before the name", [&] { place->setCurrentIndex(0); }, "-smallFile.ppt", "-smalldeck.pptx", true},
            {"after the name", [&] { place->setCurrentIndex(1); }, "File-small.ppt", "deck-small.pptx", true},
            {"the name kept", [&] { nameMode->setCurrentIndex(0); }, "File-small.ppt", "deck.pptx", true},
            {"the text added again", [&] { nameMode->setCurrentIndex(1); }, "File-small.ppt", "deck-small.pptx", true},
            {"the name kept, then the input's folder", [&] {
                 // Choosing the input's folder brings the added text back ("deck-small.pptx"
                 // rather than "deck.pptx") and disables the name-mode choice, so the proposed
                 // output never takes the input's own name.
                 nameMode->setCurrentIndex(0);
                 folderMode->setCurrentIndex(0);
             }, "File-small.ppt", "deck-small.pptx", false},
        };
        for (const auto& step : steps) {
            step.act();
            QVERIFY2(options->sampleName() == QString::fromLatin1(step.sample), step.what);
            QCOMPARE(settings->findChild<QLabel*>(QStringLiteral("sampleName"))->text(), options->sampleName());
            QVERIFY2(field->text() == QString::fromLatin1(step.proposed), qPrintable(QStringLiteral("%1: %2")
                                                                                          .arg(QString::fromLatin1(step.what), field->text())));
            QVERIFY2(nameMode->isEnabled() == step.nameModeEnabled, step.what);
            // The name-mode control and the options always agree, whatever path led there.
            QCOMPARE(nameMode->currentIndex(), int(options->saveOptimizedFileNameMode()));
            // The text and its place count only when the text is added.
            QCOMPARE(text->isEnabled(), options->saveOptimizedFileNameMode() == 1);
            QCOMPARE(place->isEnabled(), options->saveOptimizedFileNameMode() == 1);
        }
        // Both say the input's folder one way.
        QCOMPARE(folderMode->currentText(), QStringLiteral("Same folder as original"));
        QCOMPARE(controller->ui()->locationLabel->text(), QStringLiteral("Same folder as original"));
    }

    void nameFieldFollowsTheEndOfARun()
    {
        // The summary's end clears the input while the run still counts: once the run is over
        // the field names no output. A run ends before the run window returns, or, cancelled,
        // after it (the worker runs on until the engine notices).
        for (const bool cancelled : {false, true}) {
            fresh();
            model->setOriginalFilePath(QStringLiteral("/in/deck.pptx"));
            QLineEdit* field = controller->ui()->newFileNameTextField;
            QCOMPARE(field->text(), QStringLiteral("deck (Sveltra).pptx"));
            // Mirrors the end of a run: the model is reset first, then the run is marked over.
            const auto runEnds = [this] {
                model->reset();
                model->setOptimizationInProgress(false);
            };
            // Not cancelled: the run ends inside the starter, before optimizePresentation returns.
            // Cancelled: it ends after, so the run is still in progress when checked.
            controller->setRunStarter([&] {
                ++runs;
                if (!cancelled)
                    runEnds();
            });
            controller->optimizePresentation();
            QCOMPARE(runs, 1);
            QCOMPARE(model->optimizationInProgress(), cancelled);
            if (cancelled)
                runEnds();
            QCOMPARE(model->originalFilePath(), QString());
            QVERIFY2(field->text().isEmpty(), qPrintable(field->text()));
            QVERIFY(!field->isEnabled());
        }

        // A run that does not start leaves the user's name.
        QLineEdit* field = controller->ui()->newFileNameTextField;
        model->setOriginalFilePath(QStringLiteral("/in/deck.pptx"));
        field->setText(QStringLiteral("mine.pptx"));
        controller->textDidChange();
        // Removing the output folder makes step 3 fail, so no run starts and runs stays 1.
        fs->entries.remove(QStringLiteral("/out/")); // the check fails
        controller->optimizePresentation();
        QCOMPARE(runs, 1);
        QCOMPARE(field->text(), QStringLiteral("mine.pptx"));
        QCOMPARE(model->optimizeFileName(), QStringLiteral("mine.pptx"));
    }

    void settingsAndHelpEntries()
    {
        fresh();
        QStringList help;
        // Replaced so the anchors are recorded instead of a help window opening.
        controller->setHelpOpener([&](const QString& a) { help << a; });
        controller->helpDidPress();
        controller->faqDidPress();
        // Help and the FAQ each pass their own anchor.
        QCOMPARE(help, (QStringList{QStringLiteral("SveltraMainDialog"), QStringLiteral("FAQs")}));
        // The location line edits the location only while its button is enabled; during a run
        // nothing opens the settings window (it would be modal: an open one fails the test by
        // its timeout, so a run is in progress here).
        controller->window()->show();
        model->setOptimizationInProgress(true);
        QVERIFY(!controller->ui()->editButton->isEnabled());
        // During a run, neither a click on the location line, nor the settings entry, nor the edit
        // entry opens the settings window.
        QTest::mouseClick(controller->ui()->locationView, Qt::LeftButton);
        controller->showSettingsWindow();
        controller->editLocation();
        QVERIFY(!resources->settingsController()->window()->isVisible());
        model->setOptimizationInProgress(false);
        QVERIFY(controller->ui()->editButton->isEnabled());
        // Once the run is over, a click on the location line opens the settings window modally.
        // whenModal checks that tab 2 is selected and cancels it.
        whenModal(QStringLiteral("settingsWindow"), [](QWidget* w) {
            auto tabs = w->findChild<QTabWidget*>();
            QVERIFY(tabs);
            QCOMPARE(tabs->currentIndex(), 2);
            clickButton(w, QStringLiteral("cancelButton"));
        });
        QTest::mouseClick(controller->ui()->locationView, Qt::LeftButton);
        QVERIFY(!resources->settingsController()->window()->isVisible());
        controller->window()->hide();
    }

    void helpPagesHoldTheAnchors()
    {
        // Each anchor maps to a help page URL whose fragment is the anchor, and that page contains
        // an element with that id.
        for (const char* anchor : {"SveltraMainDialog", "FAQs", "ImageOptimization", "HiddenData", "Optimizedfile"}) {
            const QUrl url = HelpWindow::urlForAnchor(QString::fromLatin1(anchor));
            QCOMPARE(url.fragment(), QString::fromLatin1(anchor));
            // A ':' prefix on the URL path gives the resource path, so the page is read straight
            // from the compiled resources.
            QFile page(QLatin1Char(':') + url.path());
            QVERIFY2(page.open(QIODevice::ReadOnly), anchor);
            QVERIFY(page.readAll().contains(QByteArray("id=\"") + anchor + '"'));
        }
        // An unknown anchor falls back to the index page with no fragment.
        QCOMPARE(HelpWindow::urlForAnchor(QStringLiteral("NoSuchAnchor")), QUrl(QStringLiteral("qrc:/help/index.html")));
        // No browser exists until the first request opens one.
        QVERIFY(!HelpWindow::browser());
        HelpWindow::openHelpAnchor(QStringLiteral("FAQs"));
        QTextBrowser* browser = HelpWindow::browser();
        QVERIFY(browser && browser->isVisible());
        QCOMPARE(browser->source().fileName(), QStringLiteral("faq.html"));
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Frequently asked questions")));
        // It never blocks: a window beside the others, not a modal one.
        QVERIFY(!browser->isModal());
        browser->hide();
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
