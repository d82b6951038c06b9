/*
 * Appends each message as one line to the file named by SVTR_DEBUG_LOG, opening and closing it on
 * every call under a process-wide mutex so lines from threads of this process do not interleave.
 */
#include "foundation/DebugLog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace svtrengine {

const char* const kDebugLogVariable = "SVTR_DEBUG_LOG";

namespace {

std::mutex g_logMutex;

} // namespace

void writeDebugLog(const char* source, const char* level, const char* message) noexcept
{
    // Read on every call, so the variable can be set or cleared mid-run.
    const char* path = std::getenv(kDebugLogVariable);
    if (path == nullptr || *path == '\0')
        return;
    try {
        std::lock_guard<std::mutex> lock(g_logMutex);
        FILE* log = std::fopen(path, "a");
        if (log == nullptr)
            return;
        const bool written = std::fprintf(log, "%s %s: %s\n", source ? source : "", level ? level : "",
                                          message ? message : "") >= 0;
        const bool closed = std::fclose(log) == 0;
        (void)written;
        (void)closed;
    } catch (...) {
        // a lock that cannot be taken loses the line
    }
}

} // namespace svtrengine
