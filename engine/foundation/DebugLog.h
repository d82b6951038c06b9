// The debug log: where the messages of the C libraries under the engine (GLib and libgsf,
// libjpeg, libpng) go instead of standard error. A front end that promises one line of its
// own must not print the libraries' words beside it. By default the messages are dropped;
// with the environment variable SVTR_DEBUG_LOG naming a file, each is appended to it as one
// line "source level: message".
#pragma once

namespace svtrengine {

// The variable naming the debug log.
extern const char* const kDebugLogVariable;

// Appends one line to the debug log, if one is named. Never writes to the standard streams
// and never throws (it runs inside the libraries' callbacks); a log that cannot be written
// loses the line: logging must not change how a run goes. Null texts count as empty.
void writeDebugLog(const char* source, const char* level, const char* message) noexcept;

} // namespace svtrengine
