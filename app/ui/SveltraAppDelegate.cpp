/*
 * Runs the application's life. At launch it takes the interface language from the stored defaults
 * and the environment, then starts the engine. It then either runs one silent optimization and
 * returns its status, or shows the main window. Later launches send open requests over a
 * QLocalServer, one newline-ended path per connection, which pass the same openFile check as a
 * path given at launch and are answered "1" or "0". applicationWillTerminate runs both from
 * aboutToQuit and from the destructor, and a flag makes it stop the engine once, after a run under
 * way is stopped.
 */
#include "SveltraAppDelegate.h"

#include "AlertPresenter.h"
#include "FastSilentOptimize.h"
#include "Localization.h"
#include "MainWindowController.h"
#include "OptFilesModel.h"
#include "ProductInfo.h"
#include "ResourceManager.h"
#include "ResultsController.h"
#include "UserDefaults.h"

#include "api/Engine.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTranslator>

#include "ui_MainWindow.h"

#include <unistd.h>

const char* const kAppleLanguagesKey = "AppleLanguages";

namespace {

struct Language {
    const char* code;
    const char* name; // as the menu shows it: in its own language, never translated
    int tag;
};
// The menu lists the languages in this order, and tag and code lookups search this table.
const Language kLanguages[] = {
    {"en", "English", 100},
    {"de", "Deutsch", 101},
    {"fr", "Français", 102},
    {"es", "Español", 103},
};
// Returned for a code the table lacks; it equals the English entry's tag.
constexpr int kDefaultLanguageTag = 100;

// An open request is a path: more than this is no request.
constexpr qint64 kMaxRequestBytes = 64 * 1024;

// "de", "de_DE.UTF-8", "de-AT", "de@euro": the language part, when it is one of ours.
QString ourLanguage(const QString& entry)
{
    // Each separator cuts the string at its first occurrence, in turn: "de_DE.UTF-8" becomes "de"
    // at "_", while "pt-BR" becomes "pt", which is not ours and yields an empty string.
    QString code = entry.trimmed();
    for (QChar stop : {QLatin1Char('_'), QLatin1Char('-'), QLatin1Char('.'), QLatin1Char('@')}) {
        const int at = int(code.indexOf(stop));
        if (at >= 0)
            code.truncate(at);
    }
    // Lowered so that "DE" or "De" still match.
    code = code.toLower();
    for (const Language& l : kLanguages)
        if (code == QLatin1String(l.code))
            return code;
    return QString();
}

QStringList storedLanguages(const QVariant& stored)
{
    if (!stored.isValid())
        return {};
    if (stored.typeId() == QMetaType::QStringList || stored.typeId() == QMetaType::QVariantList)
        return stored.toStringList();
    // A stored string counts as comma-separated, so "fr,de" yields both entries in that order; an
    // invalid value gives no candidates.
    return stored.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

QString SveltraAppDelegate::codeForTag(int tag)
{
    for (const Language& l : kLanguages)
        if (l.tag == tag)
            return QString::fromLatin1(l.code);
    // An unknown tag falls back to English.
    return QStringLiteral("en");
}

int SveltraAppDelegate::tagForCode(const QString& code)
{
    for (const Language& l : kLanguages)
        if (code == QLatin1String(l.code))
            return l.tag;
    return kDefaultLanguageTag;
}

QString SveltraAppDelegate::preferredLanguage(const QVariant& stored, const QString& languageVariable,
                                              const QString& langVariable)
{
    QStringList candidates = storedLanguages(stored);
    candidates += languageVariable.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // LANG is the last candidate, after the stored list and every LANGUAGE entry. For example,
    // nothing stored, LANGUAGE "pt:fr" and LANG "de_DE" give "fr".
    candidates += langVariable;
    for (const QString& entry : candidates) {
        const QString code = ourLanguage(entry);
        if (!code.isEmpty())
            return code;
    }
    return QStringLiteral("en");
}

QString SveltraAppDelegate::installLanguage(UserDefaults& defaults)
{
    const QString code = preferredLanguage(defaults.objectForKey(QString::fromLatin1(kAppleLanguagesKey)),
                                           qEnvironmentVariable("LANGUAGE"), qEnvironmentVariable("LANG"));
    // Ours, and Qt's own for its dialogs (file panels, standard buttons); Qt's are optional:
    // without them those dialogs stay English.
    static QTranslator* installed = nullptr;
    // Kept across calls, so a second call removes and deletes the earlier pair before it installs
    // new ones.
    static QTranslator* installedQt = nullptr;
    for (QTranslator** slot : {&installed, &installedQt}) {
        if (*slot) {
            QCoreApplication::removeTranslator(*slot);
            delete *slot;
            *slot = nullptr;
        }
    }
    // English installs no catalogue, so choosing it leaves the strings untranslated once the
    // earlier translators are removed.
    if (code != QLatin1String("en")) {
        const auto install = [](QTranslator** slot, const QString& file, const QString& folder) {
            auto translator = new QTranslator;
            // A translator that fails to load or install is deleted and its slot stays null, so
            // the next call has nothing to remove.
            if (translator->load(file, folder) && QCoreApplication::installTranslator(translator))
                *slot = translator;
            else
                delete translator;
        };
        install(&installedQt, QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        // Installed last, so it is asked first.
        install(&installed, QStringLiteral(":/i18n/sveltra_%1.qm").arg(code), QString());
    }
    return code;
}

bool SveltraAppDelegate::isWindowlessPlatform(const QString& platform)
{
    // Only the part before ":" counts, so "minimal:" or " offscreen" is window-less too.
    const QString name = platform.section(QLatin1Char(':'), 0, 0).trimmed();
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

bool SveltraAppDelegate::canShowWindows(const QString& platformArgument, const QString& platformVariable,
                                        const QString& display, const QString& waylandDisplay)
{
    // A -platform argument wins over the variable even when they differ: argument "xcb" with
    // variable "offscreen" gives true.
    const QString platform = !platformArgument.isEmpty() ? platformArgument : platformVariable;
    if (!platform.isEmpty())
        return !isWindowlessPlatform(platform);
    return !display.isEmpty() || !waylandDisplay.isEmpty();
}

QString SveltraAppDelegate::serverName()
{
    // The user's runtime folder is private to them (Qt makes one, mode 0700, when the session
    // has none), so no other user can listen in the application's place.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    // The uid suffix keeps users apart where the fallback temporary folder is shared by all of
    // them.
    return dir + QStringLiteral("/sveltra-app-%1").arg(::getuid());
}

bool SveltraAppDelegate::handOver(const QString& name, const QString& path, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    // No listener within a second: no application took the request.
    if (!socket.waitForConnected(1000))
        return false;
    const QByteArray request = path.toUtf8() + '\n';
    // write only queues the bytes; anything short of the whole request counts as a failure.
    if (socket.write(request) != request.size())
        return false;
    // (waitForBytesWritten answers false when nothing was left to write.)
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    // The answer comes once the running application has taken the path (a busy alert may be
    // up meanwhile); the request counts as taken either way.
    socket.waitForReadyRead(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

SveltraAppDelegate::SveltraAppDelegate(MainWindowController* controller, UserDefaults* defaults, QObject* parent)
    : QObject(parent), controller_(controller), defaults_(defaults), languageGroup_(new QActionGroup(this))
{
    // Exclusive, so checking one action unchecks the others.
    languageGroup_->setExclusive(true);
    QMenu* menu = controller_->ui()->languageMenu;
    for (const Language& l : kLanguages) {
        QAction* action = menu->addAction(QString::fromUtf8(l.name));
        action->setCheckable(true);
        action->setData(l.tag);
        // Gives each action a name that can be looked up, such as "language101" for Deutsch.
        action->setObjectName(QStringLiteral("language%1").arg(l.tag));
        languageGroup_->addAction(action);
    }
    connect(languageGroup_, &QActionGroup::triggered, this, &SveltraAppDelegate::switchLanguageDidPress);
    // The new process is started before this one is told to quit; quit only ends the event loop,
    // so both may run briefly.
    restarter_ = [] {
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
        QCoreApplication::quit();
    };
    engineStart_ = [] { svtrengine::Initialize(); };
    engineStop_ = [] { svtrengine::Terminate(); };
    // Stops the engine when the event loop ends; the destructor calls the same method for the case
    // where it never ran.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SveltraAppDelegate::applicationWillTerminate);
}

SveltraAppDelegate::~SveltraAppDelegate()
{
    applicationWillTerminate();
}

UserDefaults& SveltraAppDelegate::defaults() const
{
    return defaults_ ? *defaults_ : UserDefaults::standardUserDefaults();
}

void SveltraAppDelegate::setEngine(std::function<void()> start, std::function<void()> stop)
{
    engineStart_ = std::move(start);
    engineStop_ = std::move(stop);
}

int SveltraAppDelegate::applicationDidFinishLaunching(const QString& silentPath, const QString& openPath)
{
    setupLanguage();
    engineStart_();
    // Set only once the start has returned, so a quit before this point stops no engine.
    engineStarted_ = true;
    // A silent path takes precedence: no window is shown and the open path is ignored.
    if (!silentPath.isEmpty())
        return silentFastOptimize(silentPath);
    openMainWindowAtLaunch();
    if (!openPath.isEmpty())
        openFile(openPath);
    return -1;
}

void SveltraAppDelegate::setupLanguage()
{
    const QString code = preferredLanguage(defaults().objectForKey(QString::fromLatin1(kAppleLanguagesKey)),
                                           qEnvironmentVariable("LANGUAGE"), qEnvironmentVariable("LANG"));
    // This only marks the menu. installLanguage put the translators in place from the same
    // defaults key and environment, so both reach the same language.
    selectLanguage(tagForCode(code));
}

void SveltraAppDelegate::selectLanguage(int tag)
{
    for (QAction* action : languageGroup_->actions())
        action->setChecked(action->data().toInt() == tag);
}

int SveltraAppDelegate::selectedLanguageTag() const
{
    QAction* checked = languageGroup_->checkedAction();
    // 0 when nothing is checked, a tag no language has.
    return checked ? checked->data().toInt() : 0;
}

void SveltraAppDelegate::switchLanguageDidPress(QAction* sender)
{
    const int tag = sender->data().toInt();
    selectLanguage(tag);
    // Stored as a one-entry list, whose first entry storedLanguages reads first at the next
    // launch.
    defaults().setObject(QString::fromLatin1(kAppleLanguagesKey), QStringList{codeForTag(tag)});
    defaults().synchronize();
    AlertRequest request;
    request.iconName = QStringLiteral("question_icon.png");
    request.message = localizedString(
        "Language settings will be applied after restarting. Do you want to restart application now?");
    // As they stand: whoever cannot read the current language can still answer.
    request.buttons << QStringLiteral("Yes") << QStringLiteral("No");
    // Index 0 is the first button, "Yes". Any other answer, or no restarter, leaves the choice to
    // take effect at the next launch.
    if (presentAlert(request) == 0 && restarter_)
        restarter_();
}

int SveltraAppDelegate::silentFastOptimize(const QString& path)
{
    OptFilesModel* model = controller_->runModel();
    // The model reports a run in progress for the whole silent run.
    model->setOptimizationInProgress(true);
    const int outcome = FastSilentOptimize::silentFastOptimize(path, controller_);
    model->setOptimizationInProgress(false);
    return outcome;
}

void SveltraAppDelegate::openMainWindowAtLaunch()
{
    showMainApplicationWindow();
    controller_->window()->raise();
    controller_->window()->activateWindow();
}

void SveltraAppDelegate::showMainApplicationWindow()
{
    controller_->window()->setWindowTitle(ProductInfo::fullStringVersion());
    controller_->window()->show();
}

bool SveltraAppDelegate::openFile(const QString& path)
{
    // A path the validator refuses sets nothing and is answered false.
    if (!controller_->filenameValidator().isValidPath(path))
        return false;
    return setOptimizeFile(path);
}

bool SveltraAppDelegate::setOptimizeFile(const QString& path)
{
    return controller_->setOptimizeFile(path);
}

void SveltraAppDelegate::applicationWillTerminate()
{
    if (!engineStarted_)
        return;
    // Cleared before anything else, so the second call, from the destructor after aboutToQuit,
    // returns at once.
    engineStarted_ = false;
    // A run under way is cancelled and waited for before the engine goes.
    ResourceManager& resources = controller_->resources();
    // Checked first, so that a results controller is only reached when one exists.
    if (resources.hasResultsController())
        resources.resultsController()->stopForQuit();
    engineStop_();
}

bool SveltraAppDelegate::flattenEmbeddedObjectsWindow()
{
    return controller_->resources().flattenEmbeddedObjects();
}

bool SveltraAppDelegate::listenForOpenRequests(const QString& name)
{
    if (!server_) {
        server_ = new QLocalServer(this);
        // UserAccessOption limits the socket to the user running the application.
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &SveltraAppDelegate::takeOpenRequest);
    }
    // Closed first, so that calling again listens anew rather than failing on the open server.
    server_->close();
    // One that answers there belongs to a running application, whose place is not taken (a
    // server with access options would replace its socket); one that nobody answers at was
    // left by an application that ended without closing it.
    QLocalSocket probe;
    probe.connectToServer(name);
    // An answer within a second means another instance holds the name, and this one does not
    // listen.
    if (probe.waitForConnected(1000))
        return false;
    if (server_->listen(name))
        return true;
    // A socket file left by an application that ended makes listen fail; removeServer deletes it,
    // and the second listen is the last try.
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

void SveltraAppDelegate::takeOpenRequest()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // The socket deletes itself later on disconnect, which can happen while a busy alert's
        // loop runs; the guard then reads as null.
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Both readyRead and the direct call below can reach answerOpenRequest; the "answered"
        // property makes any later call return at once.
        connect(socket, &QLocalSocket::readyRead, this, [this, guard] { answerOpenRequest(guard); });
        // The request may have come with the connection.
        answerOpenRequest(guard);
    }
}

void SveltraAppDelegate::answerOpenRequest(QPointer<QLocalSocket> socket)
{
    if (!socket || socket->property("answered").toBool())
        return;
    // A partial line waits for more data, unless more than kMaxRequestBytes have gathered without
    // a newline; then the connection is dropped.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequestBytes)
            socket->abort();
        return;
    }
    QByteArray line = socket->readLine(kMaxRequestBytes);
    // A line cut short by the limit lacks its newline and is refused.
    if (!line.endsWith('\n')) {
        socket->abort();
        return;
    }
    // Marked before openFile, so a readyRead delivered while a busy alert runs its own loop is
    // ignored.
    socket->setProperty("answered", true);
    line.chop(1);
    bool taken = true;
    // An empty line only brings the window forward and counts as taken.
    if (line.isEmpty()) {
        openMainWindowAtLaunch();
    } else {
        controller_->window()->raise();
        controller_->window()->activateWindow();
        // A busy alert may be up meanwhile; the socket may be gone when it ends.
        taken = openFile(QString::fromUtf8(line));
    }
    if (socket) {
        // The one-line answer that handOver waits for.
        socket->write(taken ? "1\n" : "0\n");
        socket->flush();
        socket->disconnectFromServer();
    }
}
