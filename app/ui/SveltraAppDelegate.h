// The application's spine: the interface language, the engine's start and stop, silent mode or
// the main window, open requests from outside (a file given at launch, or handed over by a
// second launch through a per-user local socket), the language menu, and the quit that follows
// the last window. Main thread only.
#pragma once

#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class MainWindowController;
class QAction;
class QActionGroup;
class QLocalServer;
class QTranslator;
class UserDefaults;

// The user-defaults key of the chosen interface language: a list whose first entry counts.
extern const char* const kAppleLanguagesKey;

class SveltraAppDelegate : public QObject {
    Q_OBJECT
public:
    // The four languages with their menu tags, in order of preference: en 100 (the default),
    // de 101, fr 102, es 103.
    static QString codeForTag(int tag);
    static int tagForCode(const QString& code);
    // The first of the four that the stored list names, else the first the system's interface
    // languages name (LANGUAGE, a ":"-separated list, then LANG), else "en".
    static QString preferredLanguage(const QVariant& stored, const QString& languageVariable, const QString& langVariable);
    // The language for this user (their defaults and environment), its catalogue installed
    // into the application; before any window is made, since forms are translated as they are
    // set up.
    static QString installLanguage(UserDefaults& defaults);

    // Whether a window can be shown on the platform the program will use: the one named by
    // `platformArgument` (a -platform argument) or else `platformVariable` (QT_QPA_PLATFORM),
    // any but the window-less "offscreen" and "minimal" taken at its word; with none named, the
    // display the session names (DISPLAY or WAYLAND_DISPLAY). Decided before the application
    // object exists, which fails without a display.
    static bool canShowWindows(const QString& platformArgument, const QString& platformVariable,
                               const QString& display, const QString& waylandDisplay);
    // Whether `platform` (a QT_QPA_PLATFORM value, options after ":") shows no windows.
    static bool isWindowlessPlatform(const QString& platform);

    // The per-user name of the local socket that a running application listens on.
    static QString serverName();
    // A second launch: hands `path` (empty: just bring the window forward) to the application
    // listening at `name`. True when one took the request.
    static bool handOver(const QString& name, const QString& path, int timeoutMs = 30000);

    // Over the main window's controller and a defaults store (the standard one when null).
    explicit SveltraAppDelegate(MainWindowController* controller, UserDefaults* defaults = nullptr,
                                QObject* parent = nullptr);
    ~SveltraAppDelegate() override;

    // The launch: language marks, engine start, then silent mode with `silentPath` (its exit
    // status is returned and the application is to end) or the main window (-1: run the event
    // loop). A non-empty `openPath` is an open request taken once the window shows.
    int applicationDidFinishLaunching(const QString& silentPath, const QString& openPath);
    void setupLanguage();
    void selectLanguage(int tag);
    // The exit status of one silent run.
    int silentFastOptimize(const QString& path);
    void openMainWindowAtLaunch();
    void showMainApplicationWindow();
    // An open request from outside: "ppt" and "pptx" only (letter case counts), refused
    // silently otherwise; during a run the busy alert is shown and the answer is false.
    bool openFile(const QString& path);
    bool setOptimizeFile(const QString& path);
    // The engine's stop (and a run under way cancelled first); once.
    void applicationWillTerminate();
    bool flattenEmbeddedObjectsWindow();
    // Listens at `name` for open requests of later launches; false when it cannot.
    bool listenForOpenRequests(const QString& name);

    QActionGroup* languageGroup() const { return languageGroup_; }
    int selectedLanguageTag() const;

    // Tests put stand-ins here: what "Yes" to the restart does (by default: start this program
    // again, detached, and quit), and the engine's start and stop.
    void setRestarter(std::function<void()> restarter) { restarter_ = std::move(restarter); }
    void setEngine(std::function<void()> start, std::function<void()> stop);

public slots:
    void switchLanguageDidPress(QAction* sender);

private:
    void takeOpenRequest();
    void answerOpenRequest(QPointer<QLocalSocket> socket);
    UserDefaults& defaults() const;

    MainWindowController* controller_;
    UserDefaults* defaults_;
    QActionGroup* languageGroup_;
    QLocalServer* server_ = nullptr;
    std::function<void()> restarter_;
    std::function<void()> engineStart_;
    std::function<void()> engineStop_;
    bool engineStarted_ = false;
};
