#include "TestSupport.h"

#include "foundation/Compatibility.h"
#include "foundation/InterruptCleanup.h"
#include "foundation/SafeOutputFile.h"
#include "foundation/TempFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace svtrengine;

namespace {

// Runs body in a child process whose SIGINT and SIGTERM have their default actions; the
// child ends with status 0 unless a signal ends it first. Returns the wait status.
int inChild(const std::function<void()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

std::string describe(int status)
{
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exited with " + std::to_string(WEXITSTATUS(status));
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Files with the user's data: "noted", the folder "temp" with two files (one hidden), and
// "bystander", which nothing notes.
struct Scratch {
    svtrtest::ScopedTempDir dir;
    std::string noted = dir.file("noted");
    std::string temp = dir.file("temp");
    std::string bystander = dir.file("bystander");
    Scratch()
    {
        for (const std::string& path : {noted, bystander})
            svtrtest::writeFile(path, std::string("data"));
        ::mkdir(temp.c_str(), 0700);
        svtrtest::writeFile(temp + "/copy.tmp", std::string("copy of the deck"));
        svtrtest::writeFile(temp + "/.sveltra-pending", std::string("half an output"));
    }
    // "noted" as a file and "temp" as a folder to remove on a signal.
    void noteBoth() const
    {
        noteFileForInterrupt(noted);
        noteFolderForInterrupt(temp);
    }
};

TEST(InterruptCleanup, RemovesWhatIsNotedThenEndsByTheSignal)
{
    const auto notedThenRaised = [](int signal) {
        return [signal](const Scratch& s) {
            InterruptCleanup cleanup;
            s.noteBoth();
            std::raise(signal);
        };
    };
    struct Row {
        const char* what;
        std::function<void(const Scratch&)> child;
        int endedBy;          // the signal that ends the child; 0: it exits with 0
        bool notedGone;       // "noted" and "temp" removed
    } rows[] = {
        {"SIGTERM", notedThenRaised(SIGTERM), SIGTERM, true},
        {"SIGINT", notedThenRaised(SIGINT), SIGINT, true},
        {"forgotten paths stay",
         [](const Scratch& s) {
             InterruptCleanup cleanup;
             forgetInterruptCleanup(noteFileForInterrupt(s.noted));
             forgetInterruptCleanup(noteFolderForInterrupt(s.temp));
             std::raise(SIGTERM);
         },
         SIGTERM, false},
        {"an ignored signal stays ignored",
         [](const Scratch& s) {
             std::signal(SIGINT, SIG_IGN);
             InterruptCleanup cleanup;
             s.noteBoth();
             std::raise(SIGINT);
         },
         0, false},
        {"the handlers before are put back",
         [](const Scratch& s) {
             s.noteBoth();
             { InterruptCleanup cleanup; }
             std::raise(SIGTERM);
         },
         SIGTERM, false},
        // A child between fork and exec inherits the handler and the notes: its parent's
        // files are not its to remove. The parent ends with 0 when they are all still there.
        {"a forked child leaves its parent's paths",
         [](const Scratch& s) {
             InterruptCleanup cleanup;
             s.noteBoth();
             const pid_t pid = ::fork();
             if (pid == 0) {
                 std::raise(SIGTERM);  // the handler it inherited runs
                 ::_exit(0);
             }
             int status = 0;
             ::waitpid(pid, &status, 0);
             ::_exit(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM && exists(s.noted) && exists(s.temp) ? 0
                                                                                                        : 1);
         },
         0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Scratch scratch;
        const int status = inChild([&] { row.child(scratch); });
        if (row.endedBy != 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.endedBy) << describe(status);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
        }
        EXPECT_EQ(!row.notedGone, exists(scratch.noted));
        EXPECT_EQ(!row.notedGone, exists(scratch.temp));
        EXPECT_TRUE(exists(scratch.bystander));
    }
}

// What the engine leaves while it works is noted as it comes: the private temporary folder
// with the files in it, and the pending file of an output. A signal takes them; the output's
// folder keeps only what was there before, as it was.
TEST(InterruptCleanup, TakesTheTemporaryFolderAndPendingOutputsOfARun)
{
    svtrtest::ScopedTempDir dir;
    const std::string tmp = dir.file("tmp");
    const std::string outputs = dir.file("outputs");
    ::mkdir(tmp.c_str(), 0700);
    ::mkdir(outputs.c_str(), 0700);
    svtrtest::writeFile(outputs + "/earlier.pptx", std::string("an earlier output"));
    const std::string earlier = svtrtest::nodeIdentity(outputs + "/earlier.pptx");

    const int status = inChild([&] {
        // A forked process makes a private folder of its own, under the TMPDIR it sees.
        ::setenv("TMPDIR", tmp.c_str(), 1);
        InterruptCleanup cleanup;
        TempFile copy;
        TempFileOutputStream stream(&copy);
        unsigned char bytes[] = {1, 2, 3};
        stream.write(bytes, sizeof bytes);
        stream.flush();
        SafeOutputFile replacing(fromUTF8Path(outputs + "/earlier.pptx"));
        SafeOutputFile fresh(fromUTF8Path(outputs + "/new.pptx"));
        // Status 3: the run's files were not where the test looks for them.
        if (!exists(toUTF8Path(copy.name())) || toUTF8Path(copy.name()).rfind(tmp + "/", 0) != 0 ||
            !exists(toUTF8Path(replacing.path())) || !exists(toUTF8Path(fresh.path())))
            ::_exit(3);
        std::raise(SIGTERM);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << describe(status);
    EXPECT_EQ(std::vector<std::string>{}, listing(tmp));
    EXPECT_EQ(std::vector<std::string>{"earlier.pptx"}, listing(outputs));
    EXPECT_EQ(earlier, svtrtest::nodeIdentity(outputs + "/earlier.pptx"));
}

} // namespace
