// GLib logging into the engine's debug log (foundation/DebugLog.h). libgsf and GLib report
// damaged compound files and broken assumptions through GLib logging, which by default prints
// warnings and assertion failures on standard error: a front end that promises one line of
// its own would print five. Each message becomes one line "domain level: message" of the
// debug log. A message at GLib's error level still ends the process, as GLib makes it.
#pragma once

#include "foundation/DebugLog.h"

namespace svtrengine {

// Installs the engine's handler as GLib's default log handler (every domain without a
// handler of its own: libgsf's, GLib's, GObject's). Idempotent; initStorageLibrary calls it.
void routeLibraryLogging();

} // namespace svtrengine
