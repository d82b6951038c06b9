#include "storage/LibraryLog.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace svtrengine {

const char* const kDebugLogVariable = "SVTR_DEBUG_LOG";

namespace {

std::mutex g_logMutex;

const char* levelName(GLogLevelFlags level)
{
    switch (level & G_LOG_LEVEL_MASK) {
    case G_LOG_LEVEL_ERROR: return "ERROR";
    case G_LOG_LEVEL_CRITICAL: return "CRITICAL";
    case G_LOG_LEVEL_WARNING: return "WARNING";
    case G_LOG_LEVEL_MESSAGE: return "MESSAGE";
    case G_LOG_LEVEL_INFO: return "INFO";
    default: return "DEBUG";
    }
}

// Never writes to the standard streams. A debug log that cannot be written loses the message:
// logging must not change how a run goes.
void engineLogHandler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer)
{
    const char* path = std::getenv(kDebugLogVariable);
    if (path == nullptr || *path == '\0')
        return;
    std::lock_guard<std::mutex> lock(g_logMutex);
    FILE* log = std::fopen(path, "a");
    if (log == nullptr)
        return;
    const bool written =
        std::fprintf(log, "%s %s: %s\n", domain ? domain : "(none)", levelName(level), message ? message : "") >= 0;
    const bool closed = std::fclose(log) == 0;
    (void)written;
    (void)closed;
}

} // namespace

void routeLibraryLogging()
{
    static std::once_flag once;
    std::call_once(once, [] { g_log_set_default_handler(engineLogHandler, nullptr); });
}

} // namespace svtrengine
