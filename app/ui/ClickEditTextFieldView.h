// The main window's output-location line: a click in it edits the location (the settings
// window on its output-file tab), as its Edit button does, while that button is enabled.
#pragma once

#include <QPointer>
#include <QWidget>

class MainWindowController;
class QAbstractButton;

class ClickEditTextFieldView : public QWidget {
    Q_OBJECT
public:
    explicit ClickEditTextFieldView(QWidget* parent = nullptr);
    ~ClickEditTextFieldView() override;
    void setEditButton(QAbstractButton* button);
    void setMainWindowController(MainWindowController* controller);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<QAbstractButton> editButton;
    QPointer<MainWindowController> mainWindowController;
};
