/*
 * Implements the alert presenter with Qt widgets. Each request builds a QMessageBox or QFileDialog
 * inside a lambda handed to mainthread::runAndWait, which runs it modally on the main thread while
 * the caller waits. The result is copied out through a captured local. Alerts report the pressed
 * button's index, and panels report the chosen path, or an empty string when dismissed.
 */
#include "QtPresenter.h"

#include "MainThread.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

// A one-button alert whose pressed index is thrown away.
void QtPresenter::showAlert(const QString& iconName, const QString& message, const QString& buttonTitle)
{
    AlertRequest request;
    request.iconName = iconName;
    request.message = message;
    request.buttons << buttonTitle;
    runAlert(request);
}

int QtPresenter::runAlert(const AlertRequest& request)
{
    // This is the answer when the box closes without a recognised click. With buttons {Yes, No} it
    // is 1, the declining one. An empty list gives 0, which matches the lone OK added below. With
    // no closing answer it is -1.
    int pressed = request.buttons.isEmpty() ? 0 : int(request.buttons.size()) - 1;
    if (!request.closingAnswersLastButton)
        pressed = -1;
    mainthread::runAndWait([&] {
        // A null or non-widget sheet parent leaves the box parentless, so exec makes it
        // application modal.
        QWidget* sheetParent = qobject_cast<QWidget*>(request.sheetParent);
        QMessageBox box(sheetParent);
        if (sheetParent)
            box.setWindowModality(Qt::WindowModal);
        box.setObjectName(QStringLiteral("alert"));
        box.setWindowTitle(QGuiApplication::applicationDisplayName());
        box.setText(request.message);
        box.setInformativeText(request.informativeText);
        const QPixmap pixmap = icon(request.iconName);
        if (!pixmap.isNull())
            box.setIconPixmap(pixmap);
        QList<QAbstractButton*> buttons;
        // An empty list still shows one OK button, so buttons.first() below exists.
        const QStringList titles = request.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : request.buttons;
        for (const QString& title : titles)
            buttons << box.addButton(title, QMessageBox::AcceptRole);
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
        // Escape and the window's close button choose the last button, the one that declines,
        // unless no button declines: then they answer none.
        if (request.closingAnswersLastButton)
            box.setEscapeButton(buttons.last());
        box.exec();
        // indexOf gives -1 when there was no click, which keeps the preset answer.
        const int index = int(buttons.indexOf(box.clickedButton()));
        if (index >= 0)
            pressed = index;
    });
    return pressed;
}

QString QtPresenter::openFile(const QString& title, const QString& folder, const QStringList& extensions)
{
    QString path;
    mainthread::runAndWait([&] {
        QStringList patterns;
        // Extensions {pptx, ppt} become the filter "*.pptx *.ppt".
        for (const QString& extension : extensions)
            patterns << QStringLiteral("*.") + extension;
        QFileDialog dialog(nullptr, title, folder, patterns.join(QLatin1Char(' ')));
        dialog.setObjectName(QStringLiteral("openPanel"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Only an existing file can be picked; a cancelled panel leaves path empty.
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first();
    });
    return path;
}

QString QtPresenter::saveFile(const QString& title, const QString& folder, const QString& name)
{
    QString path;
    mainthread::runAndWait([&] {
        QFileDialog dialog(nullptr, title, folder);
        dialog.setObjectName(QStringLiteral("savePanel"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // AnyFile accepts a name that does not exist yet, and selectFile below pre-fills the
        // proposed one.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.selectFile(name);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first();
    });
    return path;
}

QString QtPresenter::chooseFolder(const QString& title, const QString& folder)
{
    QString path;
    mainthread::runAndWait([&] {
        QFileDialog dialog(nullptr, title, folder);
        dialog.setObjectName(QStringLiteral("folderPanel"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        // Only folders are listed and selectable.
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first();
    });
    return path;
}

QPixmap QtPresenter::icon(const QString& iconName)
{
    // An empty name yields a null pixmap without a resource lookup; an unknown name yields null
    // too, because the load fails.
    if (iconName.isEmpty())
        return QPixmap();
    return QPixmap(QStringLiteral(":/icons/") + iconName);
}
