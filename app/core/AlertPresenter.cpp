#include "AlertPresenter.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<AlertPresenter*> current{nullptr};

void writeToStandardError(const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}
} // namespace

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
    if (!request.closingAnswersLastButton)
        return -1;
    return request.buttons.isEmpty() ? 0 : int(request.buttons.size()) - 1;
}
