// Process-wide start and stop of the libraries the engine rests on (libgsf with GLib's type
// system, and Xerces-C). A front end calls Initialize once before its first run and
// Terminate once when it is done, both from one thread.
#pragma once

namespace svtrengine {

// Starts libgsf once until a Terminate stops it; starts Xerces-C on the first of the calls
// not yet matched by Terminate. Also registers the package drivers with the factory of
// embedded packages (a constructor registered earlier, e.g. by a test, is kept).
void Initialize();
// Undoes one Initialize: Xerces-C stops with the last one, libgsf with any; the DOM facade
// registry is cleared every time. A Terminate without a pending Initialize stops nothing
// more.
void Terminate();

// The number of Initialize calls not yet matched by Terminate.
int initializeCount();

} // namespace svtrengine
