#include "HelpWindow.h"

#include "Localization.h"
#include "Singletons.h"

#include <QFile>
#include <QTextBrowser>

namespace {

QTextBrowser* window = nullptr;

// The pages of the help, the start page first.
const char* const kPages[] = {"qrc:/help/index.html", "qrc:/help/settings.html", "qrc:/help/faq.html"};

bool pageHoldsAnchor(const QString& page, const QString& anchor)
{
    QFile file(QUrl(page).path().prepend(QLatin1Char(':')));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    return text.contains(QStringLiteral("id=\"%1\"").arg(anchor).toUtf8());
}

} // namespace

namespace HelpWindow {

QUrl urlForAnchor(const QString& anchor)
{
    for (const char* page : kPages) {
        const QString p = QString::fromLatin1(page);
        if (!anchor.isEmpty() && pageHoldsAnchor(p, anchor)) {
            QUrl url(p);
            url.setFragment(anchor);
            return url;
        }
    }
    return QUrl(QString::fromLatin1(kPages[0]));
}

void openHelpAnchor(const QString& anchor)
{
    if (!window) {
        window = new QTextBrowser;
        window->setObjectName(QStringLiteral("helpWindow"));
        window->setWindowTitle(localizedString("Sveltra Help"));
        window->setOpenExternalLinks(true);
        window->resize(640, 520);
        // A help window left open must not keep the application from quitting.
        window->setAttribute(Qt::WA_QuitOnClose, false);
        singletons::releaseAtExit([] {
            delete window;
            window = nullptr;
        });
    }
    // A fragment in the source scrolls the browser to that anchor.
    window->setSource(urlForAnchor(anchor));
    window->show();
    window->raise();
}

QTextBrowser* browser()
{
    return window;
}

} // namespace HelpWindow
