// The application's singletons are released before the application object goes (a timer
// must not outlive it): each registers its release here when it is created, and the releases
// run, newest first, when the QCoreApplication is destroyed, or at process exit without one.
#pragma once

#include <functional>

namespace singletons {

void releaseAtExit(std::function<void()> release);
// Runs the pending releases now (also what the application object's end does).
void releaseAll();

} // namespace singletons
