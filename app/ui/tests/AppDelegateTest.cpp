// The application's spine: the language chosen at launch and in the menu, open requests from
// outside and from a second launch, silent mode in process (on the real engine), and the quit
// that follows the main window's close.
#include "AppTestSupport.h"
#include "Localization.h"
#include "MainWindowController.h"
#include "OptFilesModel.h"
#include "ResourceManager.h"
#include "SettingsModel.h"
#include "SveltraAppDelegate.h"
#include "UiTestSupport.h"
#include "UserDefaults.h"

#include "ui_MainWindow.h"

#include "api/Engine.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <thread>

using namespace uitest;

namespace {

// Returns true only if the file opens, every byte is written and the flush succeeds. Truncate
// means a rewrite leaves only the new bytes, so an empty array yields an empty file, which is how
// the "stale" socket path is planted below.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// A file that cannot be opened reads as an empty array, so a comparison against expected contents
// fails cleanly instead of aborting the test.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Looks at every top-level widget, not only the main window, so silent-mode checks also catch a
// stray dialog or panel left visible. Hidden widgets, the main window included, count as not
// shown.
bool anyWindowShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return true;
    return false;
}

} // namespace

// Slots run in declaration order and each one rebuilds its objects through fresh().
// closingTheMainWindowQuits therefore has to stay last, because it runs the application's event
// loop and ends it.
class AppDelegateTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // The folder of sample presentations found by apptest::corpusDir. silentModeInProcess copies
    // decks out of its poi and tika subfolders.
    QString corpus;
    // Owns the store, options, file model and resources. The raw pointers below are borrowed from
    // it and go stale on every models.reset, so fresh() reloads them right after.
    WindowModels models;
    UserDefaults* store = nullptr;
    SettingsModel* options = nullptr;
    OptFilesModel* model = nullptr;
    // The delegate is built over this controller's raw pointer, so every teardown here destroys
    // the delegate before the controller.
    std::unique_ptr<MainWindowController> controller;
    std::unique_ptr<SveltraAppDelegate> delegate;
    // Installed as the shared alert presenter in initTestCase. It records each alert and panel the
    // code asks for and answers them from the queued alertAnswers and panelAnswers.
    ScriptedPresenter presenter;
    int restarts = 0;
    int engineStarts = 0;
    int engineStops = 0;

    // Fresh models and windows; the engine stands in unless `realEngine`.
    void fresh(bool realEngine = false)
    {
        // The delegate goes first because it holds the controller's pointer. The reverse order
        // would let the delegate's destructor run against a deleted controller.
        delegate.reset();
        controller.reset();
        // The static counter gives each fresh() call its own defaults file (defaults1.ini,
        // defaults2.ini, …), so settings written by one test never reach the next.
        static int n = 0;
        models.reset(tmp.filePath(QStringLiteral("defaults%1.ini").arg(++n)));
        store = models.store.get();
        options = models.options.get();
        model = models.model.get();
        controller.reset(new MainWindowController(model, options, nullptr, models.resources.get()));
        delegate.reset(new SveltraAppDelegate(controller.get(), store));
        // Zeroed before the hooks are installed, so the counts reflect only what happens after
        // this setup.
        restarts = engineStarts = engineStops = 0;
        // A "Yes" to the restart question then only bumps restarts instead of relaunching the test
        // process.
        delegate->setRestarter([this] { ++restarts; });
        // With realEngine the delegate keeps its own engine. silentModeInProcess needs that to
        // optimize real files and get real exit statuses.
        if (!realEngine)
            delegate->setEngine([this] { ++engineStarts; }, [this] { ++engineStops; });
        presenter.clear();
    }

    // preferredLanguage reads both values: LANGUAGE as a colon-separated list such as
    // "ja:es_MX:de", LANG as a single locale such as "de_DE.UTF-8". Tests that change them set
    // both back to "C" before they end.
    void setLanguageEnvironment(const char* language, const char* lang)
    {
        qputenv("LANGUAGE", language);
        qputenv("LANG", lang);
    }

private slots:
    void initTestCase()
    {
        // Every defaults file and the socket live in tmp, so an invalid folder would break every
        // later test.
        QVERIFY(tmp.isValid());
        corpus = apptest::corpusDir();
        QVERIFY2(!corpus.isEmpty(), "corpus missing: set SVTR_CORPUS");
        // Points the standard defaults store at a file inside tmp, so nothing the tests write
        // reaches a store outside the temporary folder.
        UserDefaults::useFileForStandard(tmp.filePath(QStringLiteral("standard.ini")));
        // From here on, every alert and panel is recorded and answered by the scripted presenter.
        // cleanupTestCase unhooks it.
        AlertPresenter::setShared(&presenter);
    }

    void cleanupTestCase()
    {
        // Same order as in fresh(): delegate, then controller. Only after both are gone is the
        // shared presenter cleared.
        delegate.reset();
        controller.reset();
        AlertPresenter::setShared(nullptr);
    }

    // The order of precedence: stored choice, then LANGUAGE entries, then LANG, then "en".
    // Unsupported entries such as ja and pt are skipped, and a region after "_" or "-" is ignored.
    // Traced: stored {"ja","de-AT"} skips ja and yields de. "pt_BR:en_GB" yields en from the list
    // before LANG de_DE is consulted. Stored {"ja"} alone falls through to LANGUAGE "fr".
    void preferredLanguageOrder()
    {
        const struct {
            QVariant stored;
            const char* language;
            const char* lang;
            const char* expected;
        } rows[] = {
            {QVariant(), "de", "", "de"},
            {QVariant(), "ja", "ja_JP.UTF-8", "en"},
            {QVariant(), "", "fr_FR.UTF-8", "fr"},
            {QVariant(), "ja:es_MX:de", "", "es"},
            {QVariant(), "", "C", "en"},
            {QVariant(), "", "", "en"},
            {QVariant(QStringList{QStringLiteral("fr")}), "de", "de_DE.UTF-8", "fr"},
            {QVariant(QStringLiteral("es")), "de", "", "es"}, // a one-entry list as the store hands it back
            {QVariant(QStringList{QStringLiteral("ja"), QStringLiteral("de-AT")}), "fr", "", "de"},
            {QVariant(QStringList{QStringLiteral("ja")}), "fr", "", "fr"},
            {QVariant(), "pt_BR:en_GB", "de_DE", "en"},
        };
        for (const auto& r : rows)
            QCOMPARE(SveltraAppDelegate::preferredLanguage(r.stored, QString::fromLatin1(r.language), QString::fromLatin1(r.lang)),
                     QString::fromLatin1(r.expected));
        // Each menu tag survives a trip through its language code and back.
        for (int tag : {100, 101, 102, 103})
            QCOMPARE(SveltraAppDelegate::tagForCode(SveltraAppDelegate::codeForTag(tag)), tag);
        // The unsupported "ja" gets tag 100. The launch table below shows that tag carrying
        // English text.
        QCOMPARE(SveltraAppDelegate::tagForCode(QStringLiteral("ja")), 100);
    }

    // For each environment language, the test installs the language from an empty store and then
    // checks three things. The delegate's menu mark, the window's own translated button, and the
    // label inside Qt's own file dialog, which shows that Qt's translations were installed too.
    void languageAtLaunch()
    {
        const struct {
            const char* language;
            int tag;
            const char* optimize;
            const char* lookIn; // Qt's own file panel
        } rows[] = {{"de", 101, "Optimieren", "Suchen in:"},
                    {"fr", 102, "Optimiser", "Voir dans :"},
                    {"es", 103, "Optimizar", "Ver en:"},
                    {"ja", 100, "Optimize", "Look in:"}};
        for (const auto& r : rows) {
            setLanguageEnvironment(r.language, "");
            delegate.reset();
            controller.reset();
            // One store file per row, so nothing stored by an earlier row can steer a later one.
            UserDefaults launchStore(tmp.filePath(QStringLiteral("launch-%1.ini").arg(QString::fromLatin1(r.language))));
            // The language is installed before fresh() creates the window, so the button text
            // checked below is built under this language.
            SveltraAppDelegate::installLanguage(launchStore);
            fresh();
            delegate->setupLanguage();
            QCOMPARE(delegate->selectedLanguageTag(), r.tag);
            // Exactly one mark: the menu is an exclusive group.
            int marked = 0;
            for (QAction* a : delegate->languageGroup()->actions())
                marked += a->isChecked() ? 1 : 0;
            QCOMPARE(marked, 1);
            QVERIFY(delegate->languageGroup()->isExclusive());
            QCOMPARE(controller->ui()->optimizeButton->text(), QString::fromUtf8(r.optimize));
            {
                // A non-native dialog is forced because only Qt's own widget dialog has the child
                // named lookInLabel. With a native one, findChild would come back null.
                QFileDialog panel;
                panel.setOption(QFileDialog::DontUseNativeDialog);
                auto lookIn = panel.findChild<QLabel*>(QStringLiteral("lookInLabel"));
                QVERIFY(lookIn);
                QCOMPARE(lookIn->text(), QString::fromUtf8(r.lookIn));
            }
            // Installing reads the stored language key but never writes it, neither into the
            // launch store nor into the window's store.
            QVERIFY(!launchStore.hasKey(QStringLiteral("AppleLanguages")));
            QVERIFY(!store->hasKey(QStringLiteral("AppleLanguages")));
        }
        // The stored choice wins over the environment.
        setLanguageEnvironment("de", "de_DE.UTF-8");
        UserDefaults chosen(tmp.filePath(QStringLiteral("chosen.ini")));
        chosen.setObject(QStringLiteral("AppleLanguages"), QStringList{QStringLiteral("es")});
        // The write is synchronized and then read back through a second object on the same file.
        // This shows the choice survives on disk as a one-entry list.
        QVERIFY(chosen.synchronize());
        UserDefaults reread(chosen.filePath());
        QCOMPARE(SveltraAppDelegate::installLanguage(reread), QStringLiteral("es"));
        // localizedString reflects the translator that installLanguage just put in place.
        QCOMPARE(localizedString("Optimize"), QStringLiteral("Optimizar"));
        setLanguageEnvironment("C", "C");
        // Under "C" and with no stored key, the fallback is "en", and the English source text
        // comes back untranslated.
        QCOMPARE(SveltraAppDelegate::installLanguage(*store), QStringLiteral("en"));
        QCOMPARE(localizedString("Optimize"), QStringLiteral("Optimize"));
    }

    // The precedence is the argument, then the variable, then a display. An offscreen or minimal
    // platform, even with options after ":", means no windows. When no platform is named, a
    // DISPLAY or WAYLAND value is needed. Traced: argument xcb over variable offscreen gives
    // windows, and argument offscreen over xcb gives none.
    void windowsCanBeShown()
    {
        // The -platform argument, else QT_QPA_PLATFORM, else a display the session names.
        const struct {
            const char* argument;
            const char* variable;
            const char* display;
            const char* wayland;
            bool windows;
        } rows[] = {
            {"", "", ":0", "", true},
            {"", "", "", "wayland-0", true},
            {"", "", "", "", false},
            {"", "offscreen", ":0", "", false},
            {"", "minimal", ":0", "", false},
            {"", "offscreen:fontengine=freetype", ":0", "", false},
            {"", "xcb", "", "", true}, // a platform named is taken at its word
            {"", "eglfs", "", "", true},
            {"offscreen", "xcb", ":0", "", false},
            {"xcb", "offscreen", "", "", true},
        };
        for (const auto& r : rows)
            QVERIFY2(SveltraAppDelegate::canShowWindows(QString::fromLatin1(r.argument), QString::fromLatin1(r.variable),
                                                        QString::fromLatin1(r.display), QString::fromLatin1(r.wayland)) == r.windows,
                     qPrintable(QStringLiteral("%1|%2|%3|%4").arg(QString::fromLatin1(r.argument), QString::fromLatin1(r.variable),
                                                                 QString::fromLatin1(r.display), QString::fromLatin1(r.wayland))));
    }

    // Picking a language in the menu stores it and marks it right away, then asks whether to
    // restart. The restart happens only on "Yes".
    void switchingTheLanguageAsksToRestart()
    {
        setLanguageEnvironment("de", "");
        SveltraAppDelegate::installLanguage(*store);
        fresh();
        delegate->setupLanguage();
        QCOMPARE(delegate->selectedLanguageTag(), 101);
        // Menu entries are found by object name: "language" followed by the tag.
        QAction* french = controller->window()->findChild<QAction*>(QStringLiteral("language102"));
        QVERIFY(french);

        // "No": the mark and the stored choice stay, nothing restarts.
        presenter.alertAnswers << 1;
        french->trigger();
        QCOMPARE(delegate->selectedLanguageTag(), 102);
        // The choice is reread from the file, which shows it was stored even though the answer was
        // "No".
        UserDefaults reread(store->filePath());
        QCOMPARE(SveltraAppDelegate::preferredLanguage(reread.objectForKey(QStringLiteral("AppleLanguages")), QString(), QString()),
                 QStringLiteral("fr"));
        QCOMPARE(restarts, 0);
        QCOMPARE(presenter.alerts.size(), 1);
        const AlertRequest& asked = presenter.alerts.first();
        QCOMPARE(asked.iconName, QStringLiteral("question_icon.png"));
        QCOMPARE(asked.buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")})); // never translated
        // The question comes in German because German was installed at the start of this test.
        QCOMPARE(asked.message, QStringLiteral("Die Spracheinstellungen werden nach einem Neustart wirksam. Möchten Sie die "
                                               "Anwendung jetzt neu starten?"));

        // "Yes" restarts; choosing the marked language again asks again.
        presenter.alertAnswers << 0 << 0;
        controller->window()->findChild<QAction*>(QStringLiteral("language100"))->trigger();
        QCOMPARE(restarts, 1);
        // Triggering the entry that is already marked still asks, and "Yes" restarts a second
        // time.
        controller->window()->findChild<QAction*>(QStringLiteral("language100"))->trigger();
        QCOMPARE(restarts, 2);
        QCOMPARE(delegate->selectedLanguageTag(), 100);
        // Restores the environment and removes the stored choice, so the tests that follow start
        // in English.
        setLanguageEnvironment("C", "C");
        store->removeObjectForKey(QStringLiteral("AppleLanguages"));
        SveltraAppDelegate::installLanguage(*store);
    }

    void openRequests()
    {
        fresh();
        // Capital extensions are refused without any alert, in line with FilenameValidator
        // accepting only lowercase ppt and pptx.
        QVERIFY(!delegate->openFile(QStringLiteral("/x/X.PPTX")));
        QVERIFY(presenter.alerts.isEmpty()); // refused silently
        QVERIFY(delegate->openFile(QStringLiteral("/x/deck.pptx")));
        QCOMPARE(model->originalFilePath(), QStringLiteral("/x/deck.pptx"));
        // While a run is in progress, a new file is refused with the busy alert and the current
        // input stays. This path is short enough to appear without an ellipsis.
        model->setOptimizationInProgress(true);
        QVERIFY(!delegate->openFile(QStringLiteral("/x/other.ppt")));
        QCOMPARE(presenter.alerts.size(), 1);
        QCOMPARE(presenter.alerts.first().message,
                 QStringLiteral("Can't handle file: /x/other.ppt\n Optimization process already running."));
        QCOMPARE(model->originalFilePath(), QStringLiteral("/x/deck.pptx"));
        model->setOptimizationInProgress(false);

        // A second launch hands its file over the local socket; an empty request only brings
        // the window forward.
        const QString name = tmp.filePath(QStringLiteral("socket"));
        // The socket name lies inside tmp, so each run of the test gets its own.
        QVERIFY(delegate->listenForOpenRequests(name));
        const QString handed = QStringLiteral("/x/handed over.pptx");
        bool taken = false;
        // handOver blocks for up to 20000 ms waiting for the listener. It therefore runs on its
        // own thread, while waitUntil keeps the main event loop turning so the listener can accept
        // and set the input.
        std::thread second([&] { taken = SveltraAppDelegate::handOver(name, handed, 20000); });
        QVERIFY(waitUntil([&] { return model->originalFilePath() == handed; }, 20000));
        QVERIFY(waitUntil([&] { return taken; }, 20000));
        second.join();
        // A file handed over becomes the input without showing the window.
        QVERIFY(!controller->window()->isVisible());
        std::thread third([&] { taken = SveltraAppDelegate::handOver(name, QString(), 20000); });
        // An empty request is the case that shows the window.
        QVERIFY(waitUntil([&] { return controller->window()->isVisible(); }, 20000));
        third.join();
        // Hidden again so later checks start from an unshown window.
        controller->window()->hide();
        // Nobody listening: the launch goes on by itself; a second application does not take
        // the place of one that listens, but does that of one that ended without closing.
        QVERIFY(!SveltraAppDelegate::handOver(tmp.filePath(QStringLiteral("nobody")), handed, 2000));
        {
            // The rival window shares the same models. It lives only inside this block, so its
            // delegate and controller are gone before the first listener is used again.
            MainWindowController otherWindow(model, options, nullptr, models.resources.get());
            SveltraAppDelegate other(&otherWindow, store);
            // No-op engine hooks, so the rival delegate starts no engine and the counters stay
            // untouched.
            other.setEngine([] {}, [] {});
            // The name is held by a live listener, so the rival cannot listen on it.
            QVERIFY(!other.listenForOpenRequests(name));
            QVERIFY(writeFile(tmp.filePath(QStringLiteral("stale")), QByteArray()));
            // An empty leftover file at the path is taken over. This is the "ended without
            // closing" case from the comment above.
            QVERIFY(other.listenForOpenRequests(tmp.filePath(QStringLiteral("stale"))));
        }
        // The first still takes requests.
        const QString again = QStringLiteral("/x/again.ppt");
        // Once the rival is destroyed, the original listener still accepts requests on the same
        // name.
        std::thread fourth([&] { taken = SveltraAppDelegate::handOver(name, again, 20000); });
        QVERIFY(waitUntil([&] { return model->originalFilePath() == again; }, 20000));
        fourth.join();
    }

    // When applicationDidFinishLaunching is given a file, it runs without the window and returns
    // an exit status. As traced below: 3 for an encrypted deck, 1 when the user stops, 2 for an
    // unknown error, 0 for success.
    void silentModeInProcess()
    {
        QDir work(tmp.filePath(QStringLiteral("silent")));
        QVERIFY(work.mkpath(QStringLiteral("custom")));
        // An encrypted deck: one alert, the encrypted text; the exit status says so.
        fresh(true);
        // Save mode 1 sends output into the custom folder, here work/custom.
        options->setSaveOptimizedFilePathMode(1);
        options->setCustomTargetPath(work.filePath(QStringLiteral("custom")));
        const QString encrypted = work.filePath(QStringLiteral("locked.ppt"));
        QVERIFY(QFile::copy(corpus + QStringLiteral("/poi/Password_Protected-hello.ppt"), encrypted));
        QCOMPARE(delegate->applicationDidFinishLaunching(encrypted, QString()), 3);
        QCOMPARE(presenter.alerts.size(), 1);
        QCOMPARE(presenter.alerts.first().message,
                 QStringLiteral("Sveltra could not optimize the file. Encrypted or password protected document."));
        QVERIFY(!anyWindowShown());
        // work's own folder holds only the copied deck afterwards: no output and no leftover
        // beside it.
        QVERIFY(!QFile::exists(work.filePath(QStringLiteral("locked (Sveltra).ppt"))));
        QVERIFY(work.entryList({QStringLiteral("*")}, QDir::Files | QDir::NoDotAndDotDot).size() == 1);
        // The stored folder is the user's still.
        QCOMPARE(options->saveOptimizedFilePathMode(), qint64(1));
        QCOMPARE(options->customTargetPath(), work.filePath(QStringLiteral("custom")));
        QVERIFY(!model->optimizationInProgress());
        // Ends this launch before the next fresh() replaces the delegate.
        delegate->applicationWillTerminate();

        // An existing output, "Rename", then Cancel in the panel: nothing runs, nothing more is
        // said, the old output stays as it was.
        fresh(true);
        const QString deck = work.filePath(QStringLiteral("deck.pptx"));
        const QString old = work.filePath(QStringLiteral("deck (Sveltra).pptx"));
        QVERIFY(writeFile(deck, "not even a presentation"));
        QVERIFY(writeFile(old, "old output"));
        // Answer 0 is "Rename". The empty panel answer stands for Cancel in the save panel that
        // follows.
        presenter.alertAnswers << 0;
        presenter.panelAnswers << QString();
        // Status 1: the user stopped the run, so nothing was optimized and only the question and
        // the panel were shown.
        QCOMPARE(delegate->applicationDidFinishLaunching(deck, QString()), 1);
        QCOMPARE(presenter.alerts.size(), 1);
        QCOMPARE(presenter.alerts.first().message, QStringLiteral("File already exists, do you want to overwrite it?"));
        QCOMPARE(presenter.panels.size(), 1);
        QCOMPARE(readFile(old), QByteArray("old output"));
        QVERIFY(!anyWindowShown());

        // "Overwrite" runs: a damaged deck fails with the unknown-error alert and status 2.
        fresh(true);
        // Answer 1 is "Overwrite", so the run goes ahead on the text file posing as a deck.
        presenter.alertAnswers << 1;
        QCOMPARE(delegate->applicationDidFinishLaunching(deck, QString()), 2);
        // Two alerts: the overwrite question, then the failure.
        QCOMPARE(presenter.alerts.size(), 2);
        QCOMPARE(presenter.alerts.last().message, QStringLiteral("Sveltra could not optimize the file. Unknown error."));
        QVERIFY(!QFile::exists(old)); // the run removed it before it began
        delegate->applicationWillTerminate();

        // Embedded documents in ask mode: the flatten question once, on the main thread while
        // the engine waits; "Yes" flattens.
        fresh(true);
        // Mode 2 is the ask mode that the comment above refers to.
        options->setFlattenEmbeddedDocumentsMode(2);
        const QString ole = work.filePath(QStringLiteral("ole.pptx"));
        QVERIFY(QFile::copy(corpus + QStringLiteral("/tika/testPPT_oleWorkbook.pptx"), ole));
        int questions = 0;
        // whenModal waits up to 120000 ms for a modal widget named flattenWindow and presses its
        // yes button. The questions counter shows it appeared exactly once.
        whenModal(QStringLiteral("flattenWindow"), [&](QWidget* w) {
            ++questions;
            clickButton(w, QStringLiteral("yesButton"));
        }, 120000);
        // Status 0: the optimized copy exists beside the input.
        QCOMPARE(delegate->applicationDidFinishLaunching(ole, QString()), 0);
        QCOMPARE(questions, 1);
        QVERIFY(QFile::exists(work.filePath(QStringLiteral("ole (Sveltra).pptx"))));
        QVERIFY(!anyWindowShown());
        delegate.reset();
    }

    // Last: it runs the application's event loop to its end.
    void closingTheMainWindowQuits()
    {
        fresh();
        QCOMPARE(delegate->applicationDidFinishLaunching(QString(), QStringLiteral("/x/at launch.pptx")), -1);
        QCOMPARE(engineStarts, 1);
        QVERIFY(controller->window()->isVisible());
        QCOMPARE(controller->window()->windowTitle(), QStringLiteral("Sveltra for PowerPoint® v1.0.0"));
        QCOMPARE(model->originalFilePath(), QStringLiteral("/x/at launch.pptx"));
        bool gaveUp = false;
        // The close fires 50 ms into exec(), so it happens inside the running loop.
        QTimer::singleShot(50, controller->window(), &QWidget::close);
        // A safety net: if closing the window does not quit within 20 s, this quits the loop
        // itself and sets gaveUp, which fails the check below.
        QTimer fallback;
        fallback.setSingleShot(true);
        connect(&fallback, &QTimer::timeout, qApp, [&] {
            gaveUp = true;
            QApplication::quit();
        });
        fallback.start(20000);
        QApplication::exec();
        QVERIFY(!gaveUp);
        // Closing the window stopped the engine exactly once on the way out.
        QCOMPARE(engineStops, 1);
        delegate.reset();
        QCOMPARE(engineStops, 1); // once
    }
};

QTEST_MAIN(AppDelegateTest)
#include "AppDelegateTest.moc"
