// sveltra-app: the desktop application.
//   sveltra-app                 the main window
//   sveltra-app FILE            the main window with FILE as the next run's input; when the
//                               application runs already, FILE is handed to it
//   sveltra-app -s FILE         silent mode: FILE optimized without windows, then the end;
//                               exit status 0 completed, 1 stopped by a check or the user,
//                               2 failed, 3 encrypted, 4 signed
#include "AlertPresenter.h"
#include "MainWindowController.h"
#include "QtPresenter.h"
#include "Singletons.h"
#include "SveltraAppDelegate.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: sveltra-app [FILE | -s FILE]\n", stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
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
    const QString serverName = SveltraAppDelegate::serverName();
    if (silentPath.isEmpty() && SveltraAppDelegate::handOver(serverName, openPath))
        return 0;

    QtPresenter presenter;
    AlertPresenter::setShared(&presenter);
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
