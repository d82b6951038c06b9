/*
 * Keeps pending releases in one mutex-guarded list and registers a single runner with both the
 * application object's post-routines and process exit; whichever fires second finds the list empty
 * and does nothing.
 */
#include "Singletons.h"

#include <QCoreApplication>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace singletons {

namespace {

std::mutex lock;
std::vector<std::function<void()>>& pending()
{
    static std::vector<std::function<void()>> list;
    return list;
}

void runAll()
{
    releaseAll();
}

} // namespace

void releaseAtExit(std::function<void()> release)
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        pending(); // built before the exit handler is registered, so it outlives the handler's run
        qAddPostRoutine(runAll);
        std::atexit(runAll);
    });
    std::lock_guard<std::mutex> guard(lock);
    pending().push_back(std::move(release));
}

void releaseAll()
{
    for (;;) {
        std::function<void()> release;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (pending().empty())
                return;
            release = std::move(pending().back());
            pending().pop_back();
        }
        // Called after the lock is dropped, so a release that registers another one does not
        // deadlock on the non-recursive mutex.
        release();
    }
}

} // namespace singletons
