/*
 * Exercises TempFile and its reader and writer streams against the real file system: when the file
 * appears, how its size and contents read back, when it disappears, and how private the files and
 * their directory are. A TempFile built with true gets a name at once but no file until a
 * TempFileOutputStream opens it; the file goes with the TempFile object, and the private
 * per-process directory goes at process exit. Several tests change umask, TMPDIR or the temp
 * subdirectory, so they restore state or run in a child.
 */
#include "TestSupport.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "foundation/TempFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace svtrengine;

namespace {

std::string narrow(const svstring& s) { return toUTF8Path(s); }

std::string directoryOf(const std::string& path)
{
    // With no '/' in the path, rfind gives npos and substr returns the whole string.
    return path.substr(0, path.rfind('/'));
}

bool exists(const svstring& path)
{
    struct stat st;
    // _tstat succeeds only if something exists at the path.
    return _tstat(path, &st) == 0;
}

unsigned char data[15] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e'};

TEST(TempFile, NeverWrittenFileDoesNotExist)
{
    svstring name;
    {
        TempFile file(true);
        name = file.name();
        ASSERT_FALSE(name.empty());
        // Only a name is reserved, so size and opening a reader both throw FileNotFoundException.
        EXPECT_FALSE(exists(name));
        EXPECT_THROW(file.size(), FileNotFoundException);
        EXPECT_THROW(TempFileInputStream in(file), FileNotFoundException);
    }
    EXPECT_FALSE(exists(name));
    // Passing false gives no name at all.
    TempFile unnamed(false);
    EXPECT_TRUE(unnamed.name().empty());
}

TEST(TempFile, SizeCountsWhatWritersStillHold)
{
    TempFile file(true);
    TempFileOutputStream out(&file);
    out.write(data, 10);
    // The size includes bytes written through the still-open writer, 10 and then 15, without any
    // close.
    EXPECT_EQ(file.size(), 10u);
    out.write(data + 10, 5);
    EXPECT_EQ(file.size(), 15u);
    // A second writer truncates, as its creation opens the file anew.
    TempFileOutputStream second(&file);
    EXPECT_EQ(file.size(), 0u);
}

TEST(TempFile, ReadsBackWhatWasWrittenAndDeletesWithItsObject)
{
    svstring name;
    {
        TempFile file(true);
        name = file.name();
        {
            TempFileOutputStream out(&file);
            out.write(data, 15);
        }
        // The inner scope closes the writer first, so the reader sees all 15 bytes.
        TempFileInputStream in(file);
        unsigned char back[32];
        ASSERT_EQ(in.read(back, 32), 15u);
        EXPECT_EQ(std::vector<unsigned char>(back, back + 15), std::vector<unsigned char>(data, data + 15));
        in.seek(3, 0);
        EXPECT_EQ(in.read(), '3');
        EXPECT_EQ(in.tell(), 4);
        EXPECT_TRUE(exists(name));
    }
    // The file is removed with the TempFile object, not with its streams.
    EXPECT_FALSE(exists(name));
}

TEST(TempFile, NamesAreUniqueAndPrivate)
{
    // Whatever the umask (too open or too strict), the owner alone reads and writes.
    TempFile a(true), b(true);
    for (mode_t mask : {mode_t(0), mode_t(0277)}) {
        // A umask of 0 would leave the file open to group and others, and 0277 would leave the
        // owner read-only, so both sides of the mode 0600 are checked.
        mode_t old = umask(mask);
        {
            TempFileOutputStream out(&a);
            out.write('x');
        }
        umask(old);
        struct stat st;
        ASSERT_EQ(lstat(narrow(a.name()).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "umask " << mask;
        // Deleting the file makes the next pass create it anew under the other umask.
        DeleteFile(a.name());
    }
    EXPECT_NE(a.name(), b.name());
    const std::string dir = directoryOf(narrow(a.name()));
    EXPECT_EQ(dir, directoryOf(narrow(b.name())));

    struct stat st;
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The shared directory is private too: owned by the effective user, mode 0700, and a
    // subdirectory rather than $TMPDIR or /tmp itself.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    const char* tmp = std::getenv("TMPDIR");
    EXPECT_NE(dir, tmp && *tmp ? std::string(tmp) : std::string("/tmp"));
}

TEST(TempFile, PrivateDirectoryFollowsTmpdirAndGoesAtExit)
{
    svtrtest::ScopedTempDir base;
    // A child process keeps the TMPDIR change and the exit-time removal out of the test process.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A forked child makes its own directory; it must lie under $TMPDIR.
        setenv("TMPDIR", base.path().c_str(), 1);
        int status = 0;
        {
            TempFile file(true);
            TempFileOutputStream out(&file);
            out.write('x');
            if (narrow(file.name()).rfind(base.path() + "/svtr-", 0) != 0)
                status = 3;
        }
        std::exit(status);  // runs the exit-time cleanup
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's file was not under $TMPDIR";
    // An empty listing shows exit removed both the file and the private directory.
    auto listing = svtrtest::run("ls -A " + svtrtest::shellQuote(base.path()));
    EXPECT_EQ(listing.output, "") << "the child's private directory was left behind";
}

TEST(TempFile, WritersCanBeClosedAndReopened)
{
    TempFile file(true);
    TempFileOutputStream out(&file);
    out.write(data, 4);
    out.close();
    EXPECT_THROW(out.write('x'), IOException);
    EXPECT_EQ(file.size(), 4u);  // reopens the writer to append
    out.write('x');
    // The byte written after size() reaches the file, and reopen keeps all 5 bytes instead of
    // truncating.
    out.reopen();
    EXPECT_EQ(file.size(), 5u);
}

TEST(TempFile, InputWithoutFileRefusesToRead)
{
    // A default-constructed reader has no file, so even a byte read throws IOException.
    TempFileInputStream in;
    EXPECT_THROW(in.read(), IOException);
}

TEST(TempFile, TempPathWithSubDirectory)
{
    // An empty subdirectory is refused, and refusing it keeps the one set before, as the repeated
    // getTempPath check shows.
    EXPECT_FALSE(TempFile::setTempSubDirectory(L""));
    EXPECT_TRUE(TempFile::setTempSubDirectory(L"x"));
    EXPECT_EQ(TempFile::getTempPath(), L"/tmp/x\\");
    EXPECT_FALSE(TempFile::setTempSubDirectory(L""));
    EXPECT_EQ(TempFile::getTempPath(), L"/tmp/x\\");
}

} // namespace
