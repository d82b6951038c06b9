// The target-folder area of the settings window: a click in it browses for a folder, as the
// Browse button does, while that button is enabled.
#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class SettingsController;

class ClickSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit ClickSettingsView(QWidget* parent = nullptr);
    ~ClickSettingsView() override;
    void setBrowseButton(QAbstractButton* button);
    void setSettingsController(SettingsController* controller);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<QAbstractButton> browseButton;
    QPointer<SettingsController> settingsController;
};
