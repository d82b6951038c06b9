// Alerts and file panels go through one presenter, so that the windows can show them and tests
// can script them. Without a presenter (a program without windows), an alert's message is
// written to standard error and a panel answers nothing.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

class QObject;

// A modal alert: an icon from the application's resources ("warning_icon.png",
// "question_icon.png", "information_icon.png"), a message, an optional informative text and the
// buttons, first one the default, in the order they are given.
struct AlertRequest {
    QString iconName;
    QString message;
    QString informativeText;
    QStringList buttons;
    // A window (a QWidget) the alert is shown on as a window-modal sheet; null: application-modal.
    QObject* sheetParent = nullptr;
    // Closing the alert (Escape, the close box) answers the last button; when false it answers
    // -1: for questions whose last button is not the one that declines.
    bool closingAnswersLastButton = true;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // A modal alert with one button: returns when it was pressed.
    virtual void showAlert(const QString& iconName, const QString& message, const QString& buttonTitle) = 0;
    // A modal alert: the index in `buttons` of the button pressed (an alert closed otherwise
    // counts as its last button, the one that declines, unless the request says -1). By
    // default the one-button alert.
    virtual int runAlert(const AlertRequest& request);

    // An existing file to open, from `folder` and with one of `extensions` (without dots; all
    // files when empty). Empty when the user declined.
    virtual QString openFile(const QString& title, const QString& folder, const QStringList& extensions);
    // A path to save to, starting in `folder` with `name` proposed. Empty when declined.
    virtual QString saveFile(const QString& title, const QString& folder, const QString& name);
    // An existing folder. Empty when declined.
    virtual QString chooseFolder(const QString& title, const QString& folder);
    // Whether alerts and questions appear as windows; a question that has a window of its own
    // (the flatten question) goes through the presenter when they do not.
    virtual bool showsWindows() const { return true; }

    // The process's presenter (not owned), or null.
    static AlertPresenter* shared();
    static void setShared(AlertPresenter* presenter);
};

// The presenter of a run that can show no window (silent mode without a display): each alert
// is one line on `out` (its message and informative text, line breaks made spaces), and each
// alert answers its first button, the default one; panels answer nothing, as if declined.
class StandardErrorPresenter : public AlertPresenter {
public:
    explicit StandardErrorPresenter(std::FILE* out = stderr) : out_(out) {}
    void showAlert(const QString& iconName, const QString& message, const QString& buttonTitle) override;
    int runAlert(const AlertRequest& request) override;
    bool showsWindows() const override { return false; }

private:
    std::FILE* out_;
};

// Shows the alert through the shared presenter, or writes the message to standard error.
void presentAlert(const QString& iconName, const QString& message, const QString& buttonTitle);
// Runs the alert through the shared presenter; without one, writes the message to standard
// error and answers the last button.
int presentAlert(const AlertRequest& request);
