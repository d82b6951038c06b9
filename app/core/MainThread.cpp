/*
 * Runs work on the application object's thread: directly when already there or when there is no
 * application, otherwise through that thread's event queue.
 */
#include "MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace mainthread {

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void runQueued(std::function<void()> work)
{
    if (isMainThread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

void runAndWait(const std::function<void()>& work)
{
    if (isMainThread()) {
        work();
        return;
    }
    // Capturing work by reference holds because the blocking connection keeps the caller here
    // until the lambda has run.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&work] { work(); }, Qt::BlockingQueuedConnection);
}

} // namespace mainthread
