// Where the messages of the C libraries under the engine go. libgsf and GLib report damaged
// compound files and broken assumptions through GLib logging, which by default prints
// warnings and assertion failures on standard error: a front end that promises one line of
// its own would print five. The engine takes those messages: by default they are dropped;
// with the environment variable SVTR_DEBUG_LOG naming a file, each is appended to it as one
// line "domain level: message". A message at GLib's error level still ends the process, as
// GLib makes it.
#pragma once

#include <string>

namespace svtrengine {

// Installs the engine's handler as GLib's default log handler (every domain without a
// handler of its own: libgsf's, GLib's, GObject's). Idempotent; initStorageLibrary calls it.
void routeLibraryLogging();

// The variable naming the debug log.
extern const char* const kDebugLogVariable;

} // namespace svtrengine
