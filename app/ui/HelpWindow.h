// The in-app help: the help pages (HTML, in the application's resources) in one window that
// stays open beside the others, opened at a named anchor.
#pragma once

#include <QString>
#include <QUrl>

class QTextBrowser;

namespace HelpWindow {

// The page and anchor of a help anchor name ("FAQs", "ImageOptimization", ...); the start
// page for a name no page holds.
QUrl urlForAnchor(const QString& anchor);
// Shows the help window at the anchor (creating it on first use).
void openHelpAnchor(const QString& anchor);
// The window's browser, once it was opened; null before.
QTextBrowser* browser();

} // namespace HelpWindow
