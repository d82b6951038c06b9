/*
 * Builds the About and licence dialogs once for each controller, localizes them and connects their
 * buttons to this controller's slots. showAboutWindow runs the About dialog modally. OK closes it
 * and, if the caller asked for it, emits showMainApplicationWindow. The licence dialog reads its
 * Markdown text again from licencePath_ each time it opens. The site link opens through
 * urlOpener_, which setUrlOpener can replace. A counter for the whole file records how many
 * controllers have set their forms up.
 */
#include "AboutController.h"

#include "FormLocalizer.h"
#include "Localization.h"
#include "ProductInfo.h"
#include "UserDefaults.h"

#include "ui_About.h"
#include "ui_AboutLicence.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFile>

namespace {
// Grows by one in each constructor and never goes down when a controller is destroyed, so
// formSetUps gives the total for the process.
int setUps = 0;
}

AboutController::AboutController(QObject* parent) : QObject(parent)
{
    aboutWindow_ = std::make_unique<QDialog>();
    aboutUi_ = std::make_unique<Ui::About>();
    aboutUi_->setupUi(aboutWindow_.get());
    localizeForm(aboutWindow_.get());
    connect(aboutUi_->okButton, &QPushButton::clicked, this, &AboutController::okDidPress);
    connect(aboutUi_->showLicenseButton, &QPushButton::clicked, this, &AboutController::showLicenseDidPress);
    // No address is shown unless one is set.
    const QUrl site = companySite();
    // The link shows only the host part of the address, and both parts are HTML-escaped so that a
    // quote or "<" in the setting cannot break the label's rich text.
    if (!site.isEmpty())
        aboutUi_->companySiteTextField->setText(
            QStringLiteral("<a href=\"%1\">%2</a>").arg(site.toString().toHtmlEscaped(), site.host().toHtmlEscaped()));
    // With no site set, the label stays hidden, so linkActivated cannot fire from it.
    aboutUi_->companySiteTextField->setVisible(!site.isEmpty());
    connect(aboutUi_->companySiteTextField, &QLabel::linkActivated, this, &AboutController::openMoreInformation);

    eulaWindow_ = std::make_unique<QDialog>();
    eulaUi_ = std::make_unique<Ui::AboutLicence>();
    eulaUi_->setupUi(eulaWindow_.get());
    localizeForm(eulaWindow_.get());
    connect(eulaUi_->closeEulaButton, &QPushButton::clicked, this, &AboutController::closeEulaDidPress);

    // This is the default opener; setUrlOpener can replace it after construction, since
    // openMoreInformation reads the member at click time.
    urlOpener_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    ++setUps;
}

AboutController::~AboutController() = default;

int AboutController::formSetUps()
{
    return setUps;
}

QUrl AboutController::companySite()
{
    const QString key = QStringLiteral("CompanySiteAddress");
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A missing key and an empty stored value both give an empty QUrl, which callers test with
    // isEmpty.
    const QString address = defaults.hasKey(key) ? defaults.objectForKey(key).toString() : QString();
    return address.isEmpty() ? QUrl() : QUrl(address);
}

void AboutController::showAboutWindow(bool startupLaunch, bool openMainWindow)
{
    startupLounch_ = startupLaunch;
    openMainWindow_ = openMainWindow;
    aboutUi_->versionName->setText(ProductInfo::fullStringVersion());
    // At startup the form's own button text stays; the translated "OK" is set only for other
    // openings.
    if (!startupLaunch)
        aboutUi_->okButton->setText(localizedString("OK"));
    // exec blocks until okDidPress calls done, so the flags set above are in place while the
    // window is up.
    aboutWindow_->exec();
}

void AboutController::okDidPress()
{
    aboutWindow_->done(QDialog::Accepted);
    // The flag is copied before both flags are cleared, so the next opening starts from false and
    // the signal still reflects this opening.
    const bool showMain = openMainWindow_;
    startupLounch_ = false;
    openMainWindow_ = false;
    if (showMain)
        emit showMainApplicationWindow();
}

void AboutController::showLicenseDidPress()
{
    // Qt reads no rich-text format files: the licence is Markdown. A missing one leaves the
    // view empty; the window still opens.
    QFile licence(licencePath_);
    QString text;
    if (licence.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(licence.readAll());
    eulaUi_->eulaTextView->setMarkdown(text);
    eulaWindow_->exec();
}

void AboutController::closeEulaDidPress()
{
    eulaWindow_->done(QDialog::Accepted);
}

void AboutController::openMoreInformation()
{
    const QUrl site = companySite();
    // The setting is read again at click time rather than taken from the label's href, and nothing
    // happens when the opener is empty.
    if (urlOpener_ && !site.isEmpty())
        urlOpener_(site);
}
