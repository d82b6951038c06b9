#include "AlertPresenter.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<AlertPresenter*> current{nullptr};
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
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}
