// Helpers of the window tests: a presenter answering from a script and recording what it was
// asked, and ways to act on the modal window that is up while the code under test waits in its
// modal loop.
#pragma once

#include "AlertPresenter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class OptFilesModel;
class ResourceManager;
class SettingsModel;
class UserDefaults;

namespace uitest {

class ScriptedPresenter : public AlertPresenter {
public:
    // Answers in order; an alert with no scripted answer left answers its last button.
    QList<int> alertAnswers;
    QStringList panelAnswers;
    QList<AlertRequest> alerts;
    QStringList panels; // "open <title> <folder> <extensions>", "save <title> <folder> <name>", "folder <title> <folder>"

    void showAlert(const QString& iconName, const QString& message, const QString& buttonTitle) override;
    int runAlert(const AlertRequest& request) override;
    QString openFile(const QString& title, const QString& folder, const QStringList& extensions) override;
    QString saveFile(const QString& title, const QString& folder, const QString& name) override;
    QString chooseFolder(const QString& title, const QString& folder) override;
    // Forgets what was asked and what is left of the script.
    void clear();

private:
    QString nextPanelAnswer();
};

// The models a window works on, new for each case: a defaults store in a file of its own, the
// option and run models over it, and a window registry over them.
struct WindowModels {
    std::unique_ptr<UserDefaults> store;
    std::unique_ptr<SettingsModel> options;
    std::unique_ptr<OptFilesModel> model;
    std::unique_ptr<ResourceManager> resources;

    WindowModels();
    ~WindowModels();
    // Releases the old ones (newest first) and makes new ones over `storeFile`.
    void reset(const QString& storeFile);
    void release();
};

// Runs `action` on the main loop as soon as the active modal widget is one named `objectName`
// (polling every few milliseconds, for at most `timeoutMs`). Returns at once.
void whenModal(const QString& objectName, std::function<void(QWidget*)> action, int timeoutMs = 20000);
// Clicks the button named `buttonName` (or, failing that, whose text is `buttonName`) in
// `window`; false when there is none.
bool clickButton(QWidget* window, const QString& buttonName);
// Spins the main loop until `done` holds or `timeoutMs` passed; false on timeout.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000);
// Grabs `widget` into $SVTR_SCREENSHOTS/<name>.png when that variable names a folder.
void screenshot(QWidget* widget, const QString& name);

} // namespace uitest
