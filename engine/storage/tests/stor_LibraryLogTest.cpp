// GLib logging of the libraries under the engine: nothing on standard error by default, each
// message one line of the debug log when SVTR_DEBUG_LOG names one.
#include "TestSupport.h"

#include "storage/IStorage.h"
#include "storage/LibraryLog.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using namespace svtrengine;

namespace {

// For its lifetime, sets the environment variable named by kDebugLogVariable to the given path,
// and removes it again on destruction. Each loop iteration below therefore starts with no debug
// log named.
class DebugLog {
public:
    explicit DebugLog(const std::string& path) { ::setenv(kDebugLogVariable, path.c_str(), 1); }
    ~DebugLog() { ::unsetenv(kDebugLogVariable); }
};

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Opens the compound file and closes it again, whatever the outcome.
void openAndClose(const std::string& path)
{
    // The result of the open is ignored apart from freeing the storage. These tests only look at
    // what reaches standard error and the log file.
    IStorage* storage = nullptr;
    if (StgOpenStorage(path, nullptr, 0x20, nullptr, 0, &storage) == 0 && storage) {
        storage->Release();
        delete storage;
    }
}

} // namespace

// For each domain and level, the message first goes out with no log named and must leave both
// standard error and the file system untouched. Then two copies go out with the log named, and
// each copy must become one line of the file.
TEST(LibraryLog, MessagesGoToTheDebugLogOnlyWhenOneIsNamed)
{
    initStorageLibrary();
    svtrtest::ScopedTempDir dir;
    const std::string logPath = dir.file("debug.log");
    // A null domain is expected to appear as "(none)" in front of the level name.
    struct Row {
        const char* domain;
        GLogLevelFlags level;
        const char* line;  // as the debug log holds it
    } rows[] = {
        {"libgsf:msole", G_LOG_LEVEL_CRITICAL, "libgsf:msole CRITICAL: damaged 1\n"},
        {"GLib", G_LOG_LEVEL_WARNING, "GLib WARNING: damaged 1\n"},
        {"GLib-GObject", G_LOG_LEVEL_CRITICAL, "GLib-GObject CRITICAL: damaged 1\n"},
        {nullptr, G_LOG_LEVEL_MESSAGE, "(none) MESSAGE: damaged 1\n"},
    };
    for (const Row& row : rows) {
        // Labels any failure with the row's expected log line, so a failing row can be told apart
        // from the others.
        SCOPED_TRACE(row.line);
        ::unlink(logPath.c_str());
        ::testing::internal::CaptureStderr();
        // DebugLog is not yet constructed here, so this message must neither print nor create the
        // file that the unlink above removed.
        g_log(row.domain, row.level, "damaged %d", 1);
        EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
        EXPECT_FALSE(svtrtest::fileExists(logPath));

        // Destroyed at the end of the iteration, which unsets the variable before the next row's
        // first, unlogged message.
        DebugLog named(logPath);
        ::testing::internal::CaptureStderr();
        g_log(row.domain, row.level, "damaged %d", 1);
        // A second identical message shows that the file is appended to rather than rewritten,
        // giving two copies of row.line.
        g_log(row.domain, row.level, "damaged %d", 1);
        EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
        EXPECT_EQ(std::string(row.line) + row.line, fileText(logPath));  // appended
    }
}

TEST(LibraryLog, LibgsfWordsOnADamagedDirectoryStayOffStandardError)
{
    const std::string damaged = svtrtest::testdataDir() + "/storage/damaged_dirent.ppt";
    ASSERT_TRUE(svtrtest::fileExists(damaged));
    svtrtest::ScopedTempDir dir;
    const std::string logPath = dir.file("debug.log");

    ::testing::internal::CaptureStderr();
    // No log is named yet, so the library's complaints about the damaged entry must produce no
    // output at all.
    openAndClose(damaged);
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());

    DebugLog named(logPath);
    ::testing::internal::CaptureStderr();
    openAndClose(damaged);
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
    // The log must hold the libgsf assertion raised while reading the damaged directory entry,
    // which shows that the message was routed to the file rather than dropped.
    EXPECT_NE(std::string::npos, fileText(logPath).find("ole_dirent_new: assertion")) << fileText(logPath);
}
