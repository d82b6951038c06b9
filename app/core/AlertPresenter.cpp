/*
 * Routes alerts to the presenter installed with setShared or, when none is set, to a single line
 * on standard error. The base presenter turns a full request into its one-button alert with the
 * first button and answers 0, and leaves file panels empty, as if declined. The standard-error
 * presenter prints the message with the informative text and also answers 0. The free presentAlert
 * functions pick one of the two paths anew on each call.
 */
#include "AlertPresenter.h"

#include <QRegularExpression>

#include <atomic>

namespace {
// The installed presenter, not owned; atomic so setShared and shared may be called from different
// threads.
std::atomic<AlertPresenter*> current{nullptr};

// One line whatever the texts hold: a script reading the output takes a line as one message.
void writeLine(std::FILE* out, const QString& message, const QString& informativeText = QString())
{
    QString line = informativeText.isEmpty() ? message : message + QLatin1Char(' ') + informativeText;
    // Each run of CR/LF characters, with the spaces and tabs around it, becomes one space, so
    // "Disk full." + newline + "  Try again" prints as "Disk full. Try again".
    static const QRegularExpression lineBreak(QStringLiteral("[ \\t]*[\\r\\n]+[ \\t]*"));
    line.replace(lineBreak, QStringLiteral(" "));
    // Flushed per line so a reader of the stream sees each message as soon as it is written.
    std::fprintf(out, "%s\n", line.trimmed().toLocal8Bit().constData());
    std::fflush(out);
}

void writeToStandardError(const QString& message)
{
    writeLine(stderr, message);
}
} // namespace

void StandardErrorPresenter::showAlert(const QString&, const QString& message, const QString&)
{
    writeLine(out_, message);
}

int StandardErrorPresenter::runAlert(const AlertRequest& request)
{
    writeLine(out_, request.message, request.informativeText);
    return 0;
}

int AlertPresenter::runAlert(const AlertRequest& request)
{
    showAlert(request.iconName, request.message, request.buttons.value(0));
    return 0;
}

QString AlertPresenter::openFile(const QString&, const QString&, const QStringList&)
{
    return QString();
}

QString AlertPresenter::saveFile(const QString&, const QString&, const QString&)
{
    return QString();
}

QString AlertPresenter::chooseFolder(const QString&, const QString&)
{
    return QString();
}

AlertPresenter* AlertPresenter::shared()
{
    return current.load();
}

void AlertPresenter::setShared(AlertPresenter* presenter)
{
    current.store(presenter);
}

void presentAlert(const QString& iconName, const QString& message, const QString& buttonTitle)
{
    if (AlertPresenter* presenter = AlertPresenter::shared()) {
        presenter->showAlert(iconName, message, buttonTitle);
        return;
    }
    writeToStandardError(message);
}

int presentAlert(const AlertRequest& request)
{
    if (AlertPresenter* presenter = AlertPresenter::shared())
        return presenter->runAlert(request);
    writeToStandardError(request.message);
    // Without a presenter the answer comes from the request alone: -1 when closing declines
    // nothing, else the last button's index, 0 for an empty list; three buttons answer 2.
    if (!request.closingAnswersLastButton)
        return -1;
    return request.buttons.isEmpty() ? 0 : int(request.buttons.size()) - 1;
}
