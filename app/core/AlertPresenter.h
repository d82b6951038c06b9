// Alerts go through one presenter, so that a run's failure alert can be shown by the windows
// and scripted by tests. Without a presenter (a program without windows), an alert's message
// is written to standard error.
#pragma once

#include <QString>

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // A modal alert: returns when its one button was pressed.
    virtual void showAlert(const QString& iconName, const QString& message, const QString& buttonTitle) = 0;

    // The process's presenter (not owned), or null.
    static AlertPresenter* shared();
    static void setShared(AlertPresenter* presenter);
};

// Shows the alert through the shared presenter, or writes the message to standard error.
void presentAlert(const QString& iconName, const QString& message, const QString& buttonTitle);
