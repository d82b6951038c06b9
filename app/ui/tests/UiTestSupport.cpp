/*
 * Implements the window-test helpers. The scripted presenter takes canned answers from the front
 * of its lists and appends each request to its logs. The model bundle builds its four owned
 * objects in dependency order and tears them down in reverse. The free functions poll for a modal
 * window, press buttons, spin the event loop and save screenshots. whenModal must be called before
 * the code that enters the modal loop, because its timer only fires once that loop is running.
 */
#include "UiTestSupport.h"

#include "OptFilesModel.h"
#include "ResourceManager.h"
#include "SettingsModel.h"
#include "UserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>

#include <memory>

namespace uitest {

void ScriptedPresenter::showAlert(const QString& iconName, const QString& message, const QString& buttonTitle)
{
    // The single-button alert is wrapped as a request, so it is logged in `alerts` and uses up a
    // scripted answer like any other; the chosen index is dropped.
    AlertRequest request;
    request.iconName = iconName;
    request.message = message;
    request.buttons << buttonTitle;
    runAlert(request);
}

int ScriptedPresenter::runAlert(const AlertRequest& request)
{
    alerts << request;
    // Scripted answers are used front first, one per alert, whatever buttons the request has.
    if (!alertAnswers.isEmpty())
        return alertAnswers.takeFirst();
    // With the script used up, the answer is -1 unless the request asks that closing mean its last
    // button; then three buttons give index 2, and none gives 0.
    if (!request.closingAnswersLastButton)
        return -1;
    return request.buttons.isEmpty() ? 0 : int(request.buttons.size()) - 1;
}

void ScriptedPresenter::clear()
{
    alerts.clear();
    alertAnswers.clear();
    panels.clear();
    panelAnswers.clear();
}

WindowModels::WindowModels() = default;

WindowModels::~WindowModels()
{
    release();
}

void WindowModels::release()
{
    // Released in reverse order of creation, so each object goes before the objects whose pointers
    // reset handed to it.
    resources.reset();
    model.reset();
    options.reset();
    store.reset();
}

void WindowModels::reset(const QString& storeFile)
{
    // Old objects go first; then each new one is built after the objects whose pointers it takes.
    release();
    store.reset(new UserDefaults(storeFile));
    options.reset(new SettingsModel(store.get()));
    model.reset(new OptFilesModel(options.get()));
    resources.reset(new ResourceManager(model.get(), options.get()));
}

QString ScriptedPresenter::nextPanelAnswer()
{
    // Returns an empty QString once the panel script has run out.
    return panelAnswers.isEmpty() ? QString() : panelAnswers.takeFirst();
}

QString ScriptedPresenter::openFile(const QString& title, const QString& folder, const QStringList& extensions)
{
    // Each panel call is logged as one string before its answer is taken, so a test can check both
    // the order and the arguments.
    panels << QStringLiteral("open %1 %2 %3").arg(title, folder, extensions.join(QLatin1Char(',')));
    return nextPanelAnswer();
}

QString ScriptedPresenter::saveFile(const QString& title, const QString& folder, const QString& name)
{
    panels << QStringLiteral("save %1 %2 %3").arg(title, folder, name);
    return nextPanelAnswer();
}

QString ScriptedPresenter::chooseFolder(const QString& title, const QString& folder)
{
    panels << QStringLiteral("folder %1 %2").arg(title, folder);
    return nextPanelAnswer();
}

void whenModal(const QString& objectName, std::function<void(QWidget*)> action, int timeoutMs)
{
    // The timer is parented to the application so it outlives this call, and it removes itself
    // with deleteLater on success or timeout. The clock is shared so that every copy of the lambda
    // measures from the same start.
    auto timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    // Fires every 5 ms from whichever event loop is running, including a dialog's nested exec
    // loop, so the action runs while the code under test is blocked there.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, objectName, action, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        // Stopped before the action runs, so an action that opens another modal window cannot make
        // this timer fire again.
        if (modal && modal->objectName() == objectName && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            qWarning("no modal window named %s came up", qPrintable(objectName));
        }
    });
    timer->start();
}

bool clickButton(QWidget* window, const QString& buttonName)
{
    if (!window)
        return false;
    // Matches by object name first and then by visible text; the first match is clicked.
    if (auto button = window->findChild<QAbstractButton*>(buttonName)) {
        button->click();
        return true;
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->text() == buttonName) {
            button->click();
            return true;
        }
    }
    return false;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // Handles pending events for at most 20 ms per pass, then checks done again; the timeout
        // is only checked between passes.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void screenshot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("SVTR_SCREENSHOTS");
    // Without the variable or a widget nothing is written; a failed save is ignored.
    if (folder.isEmpty() || !widget)
        return;
    widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace uitest
