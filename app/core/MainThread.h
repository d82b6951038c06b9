// Work handed to the main thread (where the models and windows live). Queued: the caller goes
// on at once. Waiting: the caller waits until the work is done; the main thread must be running
// its event loop meanwhile. On the main thread itself both run the work at once (waiting for
// the main thread from the main thread would never end).
#pragma once

#include <functional>

namespace mainthread {

bool isMainThread();
// Without a QCoreApplication the work runs at once on the calling thread.
void runQueued(std::function<void()> work);
void runAndWait(const std::function<void()>& work);

} // namespace mainthread
