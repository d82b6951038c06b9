// sveltra-app: the desktop application.
//   sveltra-app                 the main window
//   sveltra-app FILE            the main window with FILE as the next run's input; when the
//                               application runs already, FILE is handed to it
//   sveltra-app -s FILE         silent mode: FILE optimized without windows, then the end;
//                               exit status 0 completed, 1 stopped by a check or the user,
//                               2 failed, 3 encrypted, 4 signed. Where no window can be
//                               shown (no display, or the offscreen platform) it needs none:
//                               each alert is a line on standard error, answered by its
//                               default button
#include "AlertPresenter.h"
#include "MainWindowController.h"
#include "QtPresenter.h"
#include "Singletons.h"
#include "SveltraAppDelegate.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

int usage()
{
    std::fputs("usage: sveltra-app [FILE | -s FILE]\n", stderr);
    return 1;
}

// Silent mode where no window can be shown runs on the window-less platform, chosen before the
// application object exists: that object ends the program when its platform has no display.
bool chooseWindowlessPlatform(int argc, char** argv)
{
    bool silent = false;
    QString platformArgument;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-s") == 0)
            silent = true;
        else if (std::strcmp(argv[i], "-platform") == 0 && i + 1 < argc)
            platformArgument = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (!silent || SveltraAppDelegate::canShowWindows(platformArgument, qEnvironmentVariable("QT_QPA_PLATFORM"),
                                                      qEnvironmentVariable("DISPLAY"),
                                                      qEnvironmentVariable("WAYLAND_DISPLAY")))
        return false;
    if (platformArgument.isEmpty() && !SveltraAppDelegate::isWindowlessPlatform(qEnvironmentVariable("QT_QPA_PLATFORM")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

// Without windows standard error carries the alerts, a line each: Qt's own notices (such as the
// runtime folder a session without one falls back to) would read as alerts there.
QtMessageHandler qtHandler = nullptr;
void keepSeriousMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtCriticalMsg && type != QtFatalMsg)
        return;
    if (qtHandler)
        qtHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char** argv)
{
    const bool windowless = chooseWindowlessPlatform(argc, argv);
    if (windowless)
        qtHandler = qInstallMessageHandler(keepSeriousMessages);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sveltra"));
    QApplication::setOrganizationName(QStringLiteral("Sveltra"));

    // Qt has taken its own options (-platform, ...); what is left is ours.
    const QStringList args = QApplication::arguments().mid(1);
    QString silentPath, openPath;
    if (args.size() == 2 && args[0] == QLatin1String("-s"))
        silentPath = args[1];
    else if (args.size() == 1 && args[0] != QLatin1String("-s"))
        // Absolute: a running application taking it over has a current folder of its own.
        openPath = QFileInfo(args[0]).absoluteFilePath();
    else if (!args.isEmpty())
        return usage();

    // A second launch hands its file to the running application and ends.
    QString serverName;
    if (silentPath.isEmpty()) {
        serverName = SveltraAppDelegate::serverName();
        if (SveltraAppDelegate::handOver(serverName, openPath))
            return 0;
    }

    QtPresenter windowPresenter;
    StandardErrorPresenter linePresenter;
    AlertPresenter::setShared(windowless ? static_cast<AlertPresenter*>(&linePresenter) : &windowPresenter);
    SveltraAppDelegate::installLanguage(UserDefaults::standardUserDefaults());

    int status;
    {
        MainWindowController controller;
        SveltraAppDelegate delegate(&controller);
        if (silentPath.isEmpty())
            delegate.listenForOpenRequests(serverName);
        status = delegate.applicationDidFinishLaunching(silentPath, openPath);
        if (status < 0)
            status = QApplication::exec();
        delegate.applicationWillTerminate();
    }
    singletons::releaseAll();
    AlertPresenter::setShared(nullptr);
    return status;
}
