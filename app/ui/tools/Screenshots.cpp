// Renders the application's windows headless into PNG files for the documentation:
// screenshots <output folder>. Run with QT_QPA_PLATFORM=offscreen (scripts/screenshots does).
// The windows show made-up figures over a temporary defaults store; nothing is optimized.
#include "AboutController.h"
#include "MainWindowController.h"
#include "OptFilesModel.h"
#include "ResourceManager.h"
#include "ResultsController.h"
#include "SettingsController.h"
#include "SettingsModel.h"
#include "Singletons.h"
#include "SveltraAppDelegate.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Set once in main; save builds every output path from it.
QString folder;
// Set by any failed write or missing window; main then exits with 1 after all the other shots have
// been tried.
bool failed = false;

void save(QWidget* widget, const QString& name)
{
    // Lets pending layout and paint events run, so the grab shows the window as laid out.
    QApplication::processEvents();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // Writes <folder>/<name>.png; a failure is reported and the run goes on.
    if (!widget->grab().save(path, "PNG")) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
        failed = true;
    }
}

// Grabs the modal window that `open` brings up, then ends it with `close`.
void grabModal(const QString& name, const std::function<void()>& open, const std::function<void(QWidget*)>& close)
{
    // A timer on the stack is enough because open() blocks in the modal loop while the timer
    // fires, and close ends that loop.
    QTimer poll;
    poll.setInterval(20);
    int waited = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Takes whatever visible modal widget is active, not one found by name.
        if (modal && modal->isVisible()) {
            poll.stop();
            save(modal, name);
            close(modal);
        } else if (++waited > 500) {
            poll.stop();
            std::fprintf(stderr, "screenshots: no window came up for %s\n", qPrintable(name));
            failed = true;
        }
    });
    poll.start();
    open();
}

void reject(QWidget* w)
{
    // Windows that are not dialogs are left as they are.
    if (auto dialog = qobject_cast<QDialog*>(w))
        dialog->reject();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshots <output folder>\n");
        return 1;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    // Set before any shared object reads the standard defaults, so every window works over this
    // temporary store.
    UserDefaults::useFileForStandard(tmp.filePath(QStringLiteral("defaults.ini")));
    // The other folder the settings show, a made-up one like the paths below.
    UserDefaults::standardUserDefaults().setObject(QString::fromLatin1(kCustomTargetPathKey),
                                                   QStringLiteral("/home/user/Presentations/Smaller"));
    // The language is installed from the store before any window is built.
    SveltraAppDelegate::installLanguage(UserDefaults::standardUserDefaults());
    {
        OptFilesModel* model = OptFilesModel::sharedOptFilesModel();
        ResourceManager& resources = ResourceManager::sharedManager();
        MainWindowController controller;
        SveltraAppDelegate delegate(&controller);
        delegate.setEngine([] {}, [] {});
        delegate.setupLanguage();
        delegate.showMainApplicationWindow();
        model->setOriginalFilePath(QStringLiteral("/home/user/Presentations/Quarterly review.pptx"));
        controller.window()->resize(560, 380);
        save(controller.window(), QStringLiteral("main-window"));
        controller.window()->hide();

        SettingsController* settings = resources.settingsController();
        const char* const tabs[] = {"settings-images", "settings-hidden-data", "settings-optimized-file"};
        // tab is captured by reference; this is sound because grabModal calls open before the loop
        // moves on.
        for (int tab = 0; tab < 3; ++tab)
            grabModal(QString::fromLatin1(tabs[tab]), [&] { settings->showMainWindowWithTab(tab); }, reject);

        ResultsController* results = resources.resultsController();
        QDialog* progress = results->progressWindow();
        // Shown without a modal loop, so plain save grabs it; save's processEvents paints the
        // figures set after show.
        progress->show();
        model->setProgress(42);
        model->setElapsedTimeString(QStringLiteral("00:12"));
        model->setRemainingTimeString(OptFilesModel::remainingTimeText(25));
        save(progress, QStringLiteral("progress"));
        progress->hide();

        grabModal(QStringLiteral("flatten-question"), [&] { results->flattenEmbeddedObjects(); },
                  [](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("noButton"))->click(); });

        model->setIsOptimizeSuccess(true);
        model->setOriginalFileSizeString(QStringLiteral("2.28 MB"));
        model->setOptimizeFileSizeString(QStringLiteral("266 KB"));
        model->setReductionString(QStringLiteral("88%"));
        model->setReductionPercent(88.4);
        model->setOptimizeFilePath(QStringLiteral("/home/user/Presentations/Quarterly review (Sveltra).pptx"));
        grabModal(QStringLiteral("summary"), [&] { results->showResultsWindow(); },
                  [](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("okButton"))->click(); });

        // reject closes the About dialog after it is grabbed.
        grabModal(QStringLiteral("about"), [&] { resources.aboutController()->showAboutWindow(false, false); }, reject);
    }
    // Called after the block ends, so the local controller and delegate are gone before the shared
    // objects are released.
    singletons::releaseAll();
    return failed ? 1 : 0;
}
