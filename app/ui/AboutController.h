// The About window (name and version, the maker's web site, the licence agreement) over its
// gradient background. Its forms are set up once, with the controller.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QDialog;
namespace Ui {
class About;
class AboutLicence;
} // namespace Ui

class AboutController : public QObject {
    Q_OBJECT
public:
    explicit AboutController(QObject* parent = nullptr);
    ~AboutController() override;

    // Runs the About window modally; `openMainWindow`: OK then asks for the main window.
    void showAboutWindow(bool startupLaunch, bool openMainWindow);

    // The licence text's resource (Markdown); tests point it elsewhere.
    void setLicencePath(const QString& path) { licencePath_ = path; }
    // How an address is opened; by default in the user's browser.
    void setUrlOpener(std::function<void(const QUrl&)> opener) { urlOpener_ = std::move(opener); }
    // The maker's web site: the setting "CompanySiteAddress"; empty when it is not set.
    static QUrl companySite();

    QDialog* aboutWindow() const { return aboutWindow_.get(); }
    QDialog* eulaWindow() const { return eulaWindow_.get(); }
    // How many times the forms were set up in this process.
    static int formSetUps();

public slots:
    void okDidPress();
    void showLicenseDidPress();
    void closeEulaDidPress();
    void openMoreInformation();

signals:
    // OK of an About window opened with openMainWindow.
    void showMainApplicationWindow();

private:
    std::unique_ptr<QDialog> aboutWindow_;
    std::unique_ptr<QDialog> eulaWindow_;
    std::unique_ptr<Ui::About> aboutUi_;
    std::unique_ptr<Ui::AboutLicence> eulaUi_;
    QString licencePath_ = QStringLiteral(":/about/licence.md");
    std::function<void(const QUrl&)> urlOpener_;
    bool startupLounch_ = false;
    bool openMainWindow_ = false;
};
