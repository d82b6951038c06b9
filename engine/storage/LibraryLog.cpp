/*
 * Sends every GLib log message without a handler of its own into the engine's debug log, as one
 * line per message with a level name taken from the message's flags.
 */
#include "storage/LibraryLog.h"

#include <glib.h>

#include <mutex>

#include "foundation/DebugLog.h"

namespace svtrengine {

namespace {

const char* levelName(GLogLevelFlags level)
{
    // Masking drops GLib's flag bits, so a fatal or recursive warning is still named WARNING;
    // debug and any unlisted level are named DEBUG.
    switch (level & G_LOG_LEVEL_MASK) {
    case G_LOG_LEVEL_ERROR: return "ERROR";
    case G_LOG_LEVEL_CRITICAL: return "CRITICAL";
    case G_LOG_LEVEL_WARNING: return "WARNING";
    case G_LOG_LEVEL_MESSAGE: return "MESSAGE";
    case G_LOG_LEVEL_INFO: return "INFO";
    default: return "DEBUG";
    }
}

void engineLogHandler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer)
{
    // A null domain is logged as "(none)".
    writeDebugLog(domain ? domain : "(none)", levelName(level), message);
}

} // namespace

void routeLibraryLogging()
{
    // call_once installs the handler once, even when several threads start the library at the same
    // time.
    static std::once_flag once;
    std::call_once(once, [] { g_log_set_default_handler(engineLogHandler, nullptr); });
}

} // namespace svtrengine
