// The settings window: three tabs whose controls change the option model at once; OK saves the
// model to the user defaults, Cancel reloads it from them, so the window is a transaction over
// the model. Its form is set up once, with the controller.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class MaxLengthFormatter;
class QDialog;
class SettingsModel;
namespace Ui {
class Settings;
}

// The help anchors of the three tabs, by index.
extern const char* const kOptionsImageHelpAnchor;
extern const char* const kOptionsHiddenHelpAnchor;
extern const char* const kOptionsFileHelpAnchor;

class SettingsController : public QObject {
    Q_OBJECT
public:
    explicit SettingsController(SettingsModel* options = nullptr, QObject* parent = nullptr);
    ~SettingsController() override;

    // Opens the window modally on tab 0, 1 or 2; 3 keeps the tab shown last.
    void showMainWindowWithTab(int tab);

    // How a help anchor is opened; by default in the help window.
    void setHelpOpener(std::function<void(const QString&)> opener) { helpOpener_ = std::move(opener); }

    QDialog* window() const { return window_.get(); }
    MaxLengthFormatter* maxLengthFormatter() const { return maxLengthFormatter_; }

public slots:
    void okDidPress();
    void cancelDidPress();
    void browseDidPress();
    void helpDidPress();
    void textDidChange(const QString& text);
    // Every control from the model.
    void refreshFromModel();

private:
    SettingsModel* options() const;

    SettingsModel* options_;
    std::unique_ptr<QDialog> window_;
    std::unique_ptr<Ui::Settings> ui_;
    MaxLengthFormatter* maxLengthFormatter_ = nullptr;
    std::function<void(const QString&)> helpOpener_;
};
