// The presenter of the windowed application: alerts as QMessageBox, panels as QFileDialog,
// each run modally on the main thread (a caller on another thread waits for it there).
#pragma once

#include "AlertPresenter.h"

#include <QPixmap>

class QtPresenter : public AlertPresenter {
public:
    void showAlert(const QString& iconName, const QString& message, const QString& buttonTitle) override;
    int runAlert(const AlertRequest& request) override;
    QString openFile(const QString& title, const QString& folder, const QStringList& extensions) override;
    QString saveFile(const QString& title, const QString& folder, const QString& name) override;
    QString chooseFolder(const QString& title, const QString& folder) override;

    // One of the application's alert icons by its file name; null when there is none such.
    static QPixmap icon(const QString& iconName);
};
