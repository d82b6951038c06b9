// The command-line program and the handler tool as processes: outputs they must not replace,
// and runs stopped by a signal.
#include "FtypeTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef SVTR_CLI_PATH
#error "SVTR_CLI_PATH must name the command-line program"
#endif
#ifndef SVTR_HANDLER_PATH
#error "SVTR_HANDLER_PATH must name the handler tool"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using svtrtest::shellQuote;

std::vector<std::string> listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string fixture(const std::string& name)
{
    return svtrtest::generatedFixtures(svtrtest::testdataDir() + "/api/make_fixtures.py") + "/" + name;
}

// Every driver's output, through the program that reaches it: a folder, a named pipe, a
// character device or a link to a pipe standing at the output is refused before any work
// (the command line checks before the engine starts; the handlers make no progress call),
// with exit status 2 and a message saying so, and stays as it was; nothing else appears
// beside it. (The kinds of node are spread over the drivers: which nodes are refused is
// one rule, tested on its own in the foundation.)
TEST(ProgramOutputs, WhatIsNotARegularFileIsRefusedAndLeftAsItIs)
{
    svtrtest::ScopedTempDir dir;
    // Type detection's view of a Word 97-2003 document: the handler refuses the output
    // before it reads anything.
    const std::string doc = dir.file("letter.doc");
    ftypetest::buildCompoundFile(doc, {{L"WordDocument", "w"}, {L"1Table", "t"}});
    const std::string cli = shellQuote(SVTR_CLI_PATH);
    // The handler tool logs every progress call: none is made before the refusal.
    const std::string log = dir.file("progress.log");
    const std::string handler = shellQuote(SVTR_HANDLER_PATH) + " --log " + shellQuote(log);
    struct Row {
        std::string command;  // up to the input path
        std::string input;
        const char* node;     // a special node's kind, or "link" to a named pipe
    } rows[] = {
        {cli + " -i", svtrtest::testdataDir() + "/stats/counted.pptx", "fifo"},
        {cli + " -i", svtrtest::testdataDir() + "/stats/counted.ppt", "device"},
        {cli + " -i", svtrtest::testdataDir() + "/stats/counted.ppt", "link"},
        {handler + " --kind docx -i", fixture("letter.docx"), "folder"},
        {handler + " --kind xlsx -i", fixture("sheet.xlsx"), "link"},
        {handler + " --kind xls -i", svtrtest::testdataDir() + "/xls/pictures.xls", "fifo"},
        {handler + " --kind doc -i", doc, "device"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command + " " + row.input + ", a " + row.node + " at the output");
        svtrtest::ScopedTempDir outputs;
        const std::string out = outputs.file("out" + row.input.substr(row.input.rfind('.')));
        if (std::string(row.node) == "link") {
            ASSERT_TRUE(svtrtest::makeSpecialNode("fifo", outputs.file("pipe")));
            ASSERT_EQ(0, ::symlink(outputs.file("pipe").c_str(), out.c_str()));
        } else if (!svtrtest::makeSpecialNode(row.node, out)) {
            std::printf("no character device can be made here: that case is left out\n");
            continue;
        }
        const std::vector<std::string> before = listing(outputs.path());
        const std::string node = svtrtest::nodeIdentity(out), pipe = svtrtest::nodeIdentity(outputs.file("pipe"));

        ::unlink(log.c_str());
        const svtrtest::CommandResult r =
            svtrtest::run(row.command + " " + shellQuote(row.input) + " -o " + shellQuote(out));
        EXPECT_EQ(2, r.exitCode) << r.output;
        EXPECT_TRUE(!svtrtest::fileExists(log) || svtrtest::fileSize(log) == 0) << "progress before the refusal";
        EXPECT_NE(std::string::npos, r.output.find("not a regular file")) << r.output;
        EXPECT_EQ(node, svtrtest::nodeIdentity(out));
        EXPECT_EQ(pipe, svtrtest::nodeIdentity(outputs.file("pipe")));
        EXPECT_EQ(before, listing(outputs.path()));
    }
}

// The program with TMPDIR set to a folder of its own, its output written to a file in
// `outputs`; SIGINT and SIGTERM have their default actions in it, whatever this process has.
pid_t startRun(const std::string& input, const std::string& outputs, const std::string& tmp, const std::string& log)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "TMPDIR=", 7) != 0)
            environment.push_back(*e);
    environment.push_back("TMPDIR=" + tmp);
    std::vector<std::string> arguments = {SVTR_CLI_PATH, "-i", input, "-o", outputs + "/small.pptx"};
    std::vector<char*> argv, envp;
    for (std::string& a : arguments)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    for (std::string& e : environment)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// Files in the run's private temporary folder (TMPDIR/svtr-XXXXXX).
bool workingCopies(const std::string& tmp)
{
    for (const std::string& name : listing(tmp))
        if (fs::is_directory(tmp + "/" + name) && !listing(tmp + "/" + name).empty())
            return true;
    return false;
}

// A run of the long deck stopped by a signal while it works on copies of the deck, and while
// it writes its output: its temporary folder and the pending output go with it, the folders
// are as they were before the run, and the program ends by that signal (a shell says 128 +
// the signal).
TEST(ProgramInterrupted, LeavesNothingInTmpdirOrBesideTheOutput)
{
    const std::string deck = fixture("long.pptx");
    struct Row {
        const char* what;
        int signal;
        bool writing;  // sent once the output's pending file is there, else before it is
        bool throughShell;
    } rows[] = {
        {"SIGINT while optimizing", SIGINT, false, false},
        {"SIGTERM while writing", SIGTERM, true, false},
        {"SIGTERM while writing, started by a shell", SIGTERM, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        svtrtest::ScopedTempDir dir;
        const std::string tmp = dir.file("tmp"), outputs = dir.file("outputs");
        fs::create_directory(tmp);
        fs::create_directory(outputs);

        if (row.throughShell) {
            // The shell waits for the state the row asks for, then signals, then reports the
            // status it sees; 99 when the run ended before.
            const std::string script =
                "\"$0\" -i \"$1\" -o \"$2/small.pptx\" & run=$!\n"
                "until [ -n \"$(ls -A \"$2\")\" ] && [ -n \"$(ls -A \"$TMPDIR\"/svtr-*/ 2>/dev/null)\" ]; do\n"
                "  kill -0 $run 2>/dev/null || exit 99\n"
                "  sleep 0.005\n"
                "done\n"
                "kill -" + std::to_string(row.signal) + " $run\n"
                "wait $run\n"
                "echo \"status $?\"\n";
            const svtrtest::CommandResult r =
                svtrtest::run("TMPDIR=" + shellQuote(tmp) + " sh -c " + shellQuote(script) + " " +
                              shellQuote(SVTR_CLI_PATH) + " " + shellQuote(deck) + " " + shellQuote(outputs));
            EXPECT_EQ(0, r.exitCode) << r.output;
            // Before it, the shell may say how the job ended ("Terminated").
            const std::string status = "status " + std::to_string(128 + row.signal) + "\n";
            EXPECT_TRUE(r.output.size() >= status.size() &&
                        r.output.compare(r.output.size() - status.size(), status.size(), status) == 0)
                << r.output;
        } else {
            const pid_t pid = startRun(deck, outputs, tmp, dir.file("log"));
            ASSERT_GT(pid, 0);
            int status = 0;
            bool ended = false, signalled = false;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!ended && std::chrono::steady_clock::now() < give_up) {
                if (::waitpid(pid, &status, WNOHANG) == pid) {
                    ended = true;
                    break;
                }
                const bool pending = !listing(outputs).empty();
                if (workingCopies(tmp) && pending == row.writing) {
                    ASSERT_EQ(0, ::kill(pid, row.signal));
                    signalled = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!ended && !signalled)
                ::kill(pid, SIGKILL);
            if (!ended)
                ::waitpid(pid, &status, 0);
            ASSERT_TRUE(signalled) << "the run ended before it could be stopped";
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signal)
                << (WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status))
                                      : "killed by signal " + std::to_string(WTERMSIG(status)));
            const std::vector<unsigned char> log = svtrtest::readFile(dir.file("log"));
            EXPECT_EQ("", std::string(log.begin(), log.end()));
        }
        EXPECT_EQ(std::vector<std::string>{}, listing(tmp));
        EXPECT_EQ(std::vector<std::string>{}, listing(outputs));
    }
}

} // namespace
