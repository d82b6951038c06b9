// The main window's drop area: a click in it browses for a presentation, as the Open command
// does.
#pragma once

#include <QPointer>
#include <QWidget>

class MainWindowController;

class ClickView : public QWidget {
    Q_OBJECT
public:
    explicit ClickView(QWidget* parent = nullptr);
    ~ClickView() override;
    void setMainWindowController(MainWindowController* controller);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<MainWindowController> mainWindowController;
};
