#include "ApiTestSupport.h"
#include "TestSupport.h"

#include "api/CommandLine.h"
#include "FtypeTestSupport.h"
#include "PackageScripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <linux/capability.h>
#include <map>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace svtrengine;
using apitest::StandInPackage;
namespace fs = std::filesystem;

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// Runs the entry in the child process, which, even as root, is held to the files'
// permissions: it has lost the capabilities that override them (a user without them keeps the
// permissions). The child's exit status.
int inChildWithoutOverride(int argc, char** argv)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &header, data) != 0)
            ::_exit(101);
        const unsigned int dropped = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        data[0].effective &= ~dropped;
        data[0].permitted &= ~dropped;
        if (::syscall(SYS_capset, &header, data) != 0)
            ::_exit(102);
        const int code = commandLineMain(argc, argv);
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Outcome callEntry(const std::vector<std::string>& arguments, bool withoutOverride = false)
{
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& a : copies)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Outcome o;
    const int argc = static_cast<int>(copies.size());
    o.code = withoutOverride ? inChildWithoutOverride(argc, argv.data()) : commandLineMain(argc, argv.data());
    o.out = ::testing::internal::GetCapturedStdout();
    o.err = ::testing::internal::GetCapturedStderr();
    return o;
}

using svtrtest::ScopedEnv;

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StandInPackage::install();
        paths["IN"] = dir.file("deck.pptx");
        paths["OUT"] = dir.file("small.pptx");
        apitest::makePackage(paths["IN"]);
    }
    void TearDown() override { StandInPackage::uninstall(); }

    // Placeholders in capitals stand for the paths of the scratch folder.
    std::vector<std::string> expand(std::initializer_list<const char*> arguments)
    {
        std::vector<std::string> v{"sveltra"};
        for (const char* a : arguments)
            v.push_back(paths.count(a) ? paths[a] : std::string(a));
        return v;
    }

    svtrtest::ScopedTempDir dir;
    std::map<std::string, std::string> paths;
};

TEST_F(CommandLineTest, WrongUsePrintsTheUsageLineOnlyAndReturnsOne)
{
    std::vector<std::vector<std::string>> rows = {
        expand({}),
        expand({"-i", "IN"}),
        expand({"-i", "IN", "-o", "OUT", "extra"}),
        expand({"-i", "help", "-o", "OUT"}),  // a value is scanned too
        expand({"-i", "IN", "OUT", "-o"}),    // a flag without a value
        expand({"IN", "OUT", "-o", "-i"}),
        expand({"-i", "IN", "help", "OUT"}),
        {"help", "-i", paths["IN"], "-o", paths["OUT"]},  // the program name is scanned as well
    };
    for (const char* stats : {static_cast<const char*>(nullptr), "1"}) {
        ScopedEnv env("SVTR_STATS", stats);
        for (const std::vector<std::string>& row : rows) {
            SCOPED_TRACE(::testing::PrintToString(row) + (stats ? " SVTR_STATS=1" : ""));
            Outcome o = callEntry(row);
            EXPECT_EQ(1, o.code);
            EXPECT_EQ("Arguments: -i <path to input file> -o <path to output file>\n", o.out);
            EXPECT_EQ("", o.err);
            EXPECT_FALSE(svtrtest::fileExists(paths["OUT"]));
            EXPECT_TRUE(StandInPackage::script.calls.empty());
        }
    }
}

TEST_F(CommandLineTest, RunsExitWithTheirOutcome)
{
    const std::string corpus = svtrtest::corpusDir();
    const std::pair<const char*, const char*> copies[] = {
        {"SIGNED", "poi/hello-world-signed.pptx"},
        {"ENCRYPTED", "tika/testPPT_protected_passtika.pptx"},
        {"DOCX", "poi/WordWithAttachments.docx"},
    };
    for (const auto& c : copies) {
        paths[c.first] = dir.file(fs::path(c.second).filename().string());
        fs::copy_file(corpus + "/" + c.second, paths[c.first]);
    }
    paths["LINK"] = dir.file("link.pptx");
    ASSERT_EQ(0, ::symlink(paths["IN"].c_str(), paths["LINK"].c_str()));
    paths["WIDE_IN"] = dir.file("Präsentation-日本.pptx");
    fs::copy_file(paths["IN"], paths["WIDE_IN"]);
    paths["WIDE_OUT"] = dir.file("klein-ß.pptx");
    paths["BAD_UTF8"] = dir.file("\xff\xfe.pptx");
    const std::vector<unsigned char> original = svtrtest::readFile(paths["IN"]);

    struct Row {
        std::vector<std::string> arguments;
        int code;
        const char* created;  // the output expected afterwards, or null
    } rows[] = {
        {expand({"-i", "IN", "-o", "OUT"}), 0, "OUT"},
        {expand({"-o", "OUT", "-i", "IN"}), 0, "OUT"},
        {expand({"-i", "WIDE_IN", "-o", "WIDE_OUT"}), 0, "WIDE_OUT"},
        {expand({"-i", "elsewhere.pptx", "-i", "IN"}), 2, nullptr},  // the later input, no output path
        {expand({"IN", "OUT", "IN", "OUT"}), 2, nullptr},            // no flag: both paths empty
        {expand({"-i", "SIGNED", "-o", "OUT"}), 4, nullptr},
        {expand({"-i", "ENCRYPTED", "-o", "OUT"}), 3, nullptr},
        {expand({"-i", "DOCX", "-o", "OUT"}), 2, nullptr},
        {expand({"-i", "IN", "-o", "IN"}), 2, nullptr},
        {expand({"-i", "IN", "-o", "LINK"}), 2, nullptr},
        {expand({"-i", "IN", "-o", "BAD_UTF8"}), 2, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.arguments));
        ::unlink(paths["OUT"].c_str());
        ::unlink(paths["WIDE_OUT"].c_str());
        StandInPackage::script = apitest::StandInScript();

        Outcome o = callEntry(row.arguments);
        EXPECT_EQ(row.code, o.code);
        EXPECT_EQ("", o.out);
        // A failure says so in exactly one line; success says nothing.
        EXPECT_EQ(row.code == 0 ? 0 : 1, std::count(o.err.begin(), o.err.end(), '\n')) << o.err;
        EXPECT_EQ(row.created != nullptr && std::string(row.created) == "OUT", svtrtest::fileExists(paths["OUT"]));
        EXPECT_EQ(row.created != nullptr && std::string(row.created) == "WIDE_OUT",
                  svtrtest::fileExists(paths["WIDE_OUT"]));
        EXPECT_FALSE(svtrtest::fileExists(paths["BAD_UTF8"]));
        EXPECT_EQ(original, svtrtest::readFile(paths["IN"]));
        EXPECT_EQ(original, svtrtest::readFile(paths["LINK"]));
    }
}

// Every failure says in one line which path it is about and why, in the system's words where
// it gave a cause, and exits with 2. Nothing is written: whatever stands in the scratch
// folder (a named pipe, a device, a folder at the output) is left exactly as it was.
TEST_F(CommandLineTest, EachFailureNamesItsPathAndCause)
{
    // The real presentation driver, which fails on a package that only looks like one.
    StandInPackage::uninstall();
    const std::string d = dir.path() + "/";
    // What type detection takes for Word and Excel files and for a presentation: packages
    // with their main parts, compound files with their main streams.
    const std::pair<std::string, std::string> types = {"[Content_Types].xml", "<Types/>"};
    ftypetest::makeFixtures(dir.path(), {
        ftypetest::zipJson({d + "letter.docx", {types, {"word/document.xml", "<w/>"}}}),
        ftypetest::zipJson({d + "sheet.xlsx", {types, {"xl/workbook.xml", "<x/>"}}}),
        ftypetest::zipJson({d + "hollow.pptx", {types, {"ppt/presentation.xml", "<p/>"}}}),
    });
    ::unlink((d + "fixtures.json").c_str());
    ftypetest::buildCompoundFile(d + "letter.doc", {{L"WordDocument", "w"}, {L"1Table", "t"}});
    ftypetest::buildCompoundFile(d + "sheet.xls", {{L"Workbook", "b"}});
    std::string random(4096, '\0');
    for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 2654435761u) >> 13);
    svtrtest::writeFile(d + "noise.pptx", random);
    svtrtest::writeFile(d + "plain.txt", std::string("not a folder"));
    ASSERT_TRUE(svtrtest::makeSpecialNode("folder", d + "folder"));
    ASSERT_TRUE(svtrtest::makeSpecialNode("fifo", d + "pipe"));
    const bool device = svtrtest::makeSpecialNode("device", d + "null");
    ASSERT_EQ(0, ::symlink((d + "pipe").c_str(), (d + "pipe-link").c_str()));
    ASSERT_TRUE(svtrtest::makeSpecialNode("folder", d + "shut"));
    ASSERT_EQ(0, ::chmod((d + "shut").c_str(), 0555));
    svtrtest::writeFile(d + "locked.pptx", svtrtest::readFile(paths["IN"]));
    ASSERT_EQ(0, ::chmod((d + "locked.pptx").c_str(), 0));
    const std::string in = paths["IN"], out = paths["OUT"];
    const std::string denied = std::string(" (") + std::strerror(EACCES) + ")";
    const std::string notFolder = std::string(" (") + std::strerror(ENOTDIR) + ")";
    const std::string presentationsOnly = "this program optimizes presentations only (.pptx, .ppt), not ";

    struct Row {
        std::string input, output, message;
        bool withoutOverride;  // held to the files' permissions, even as root
    } rows[] = {
        {d + "absent.pptx", out, "the input file does not exist: " + d + "absent.pptx", false},
        {d + "folder", out, "the input is a folder, not a regular file: " + d + "folder", false},
        {d + "pipe", out, "the input is a named pipe, not a regular file: " + d + "pipe", false},
        {d + "plain.txt/deck.pptx", out,
         "the input file cannot be examined" + notFolder + ": " + d + "plain.txt/deck.pptx", false},
        {d + "locked.pptx", out, "the input file cannot be read" + denied + ": " + d + "locked.pptx", true},
        {"", out, "no input file was named", false},
        {in, "", "no output file was named", false},
        {in, d + "absent/small.pptx", "the output's folder does not exist: " + d + "absent/small.pptx", false},
        {in, d + "plain.txt/small.pptx",
         "the output cannot be written" + notFolder + ": " + d + "plain.txt/small.pptx", false},
        {in, d + "shut/small.pptx",
         "no file can be made in the output's folder" + denied + ": " + d + "shut/small.pptx", true},
        {in, d + "folder", "the output is a folder, not a regular file: " + d + "folder", false},
        {in, d + "pipe", "the output is a named pipe, not a regular file: " + d + "pipe", false},
        {in, d + "pipe-link", "the output is a named pipe, not a regular file: " + d + "pipe-link", false},
        {in, d + "null", "the output is a character device, not a regular file: " + d + "null", false},
        {in, in, "the output is the input file (" + in + "); nothing was written", false},
        {d + "letter.docx", out, presentationsOnly + "Word documents: " + d + "letter.docx", false},
        {d + "letter.doc", out, presentationsOnly + "Word documents: " + d + "letter.doc", false},
        {d + "sheet.xlsx", out, presentationsOnly + "Excel workbooks: " + d + "sheet.xlsx", false},
        {d + "sheet.xls", out, presentationsOnly + "Excel workbooks: " + d + "sheet.xls", false},
        {d + "noise.pptx", out, "not a file type that can be optimized: " + d + "noise.pptx", false},
        {d + "hollow.pptx", out,
         "the optimization failed (unsupported, damaged or unwritable file): " + d + "hollow.pptx", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input + " -> " + row.output);
        if (row.output == d + "null" && !device) {
            std::printf("no character device can be made here: that row is left out\n");
            continue;
        }
        std::map<std::string, std::string> before;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            before[entry.path().string()] = svtrtest::nodeIdentity(entry.path().string());
        const std::vector<std::string> arguments = {"sveltra", "-i", row.input, "-o", row.output};

        const Outcome o = callEntry(arguments, row.withoutOverride);
        EXPECT_EQ(2, o.code);
        EXPECT_EQ("", o.out);
        EXPECT_EQ("sveltra: " + row.message + "\n", o.err);
        std::map<std::string, std::string> after;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            after[entry.path().string()] = svtrtest::nodeIdentity(entry.path().string());
        EXPECT_EQ(before, after);
    }
}

// The real drivers on the counter fixture: the counters come as one line before the failure
// line, only when SVTR_STATS is exactly 1; a failed run replaced nothing. A refusal before
// the run (here: the output's folder is missing) has no counters to give.
TEST(CommandLineCounters, OneLineBeforeTheOutcomeOnlyWithStatsSetToOne)
{
    svtrtest::ScopedTempDir dir;
    const std::string deck = svtrtest::testdataDir() + "/stats/counted.pptx";
    // A package that type detection takes for a presentation, and the driver cannot read.
    const std::string damaged = dir.file("hollow.pptx");
    ftypetest::makeFixtures(dir.path(), {ftypetest::zipJson({damaged, {{"[Content_Types].xml", "<Types/>"},
                                                                       {"ppt/presentation.xml", "<p/>"}}})});
    const std::string failed = "sveltra: the optimization failed (unsupported, damaged or unwritable file): " + damaged + "\n";
    const std::string refused = "sveltra: the output's folder does not exist: " + dir.file("missing/small.pptx") + "\n";
    const std::string counted = "optimized=1 skipped=1 unchanged=1\n";
    const std::string none = "optimized=0 skipped=0 unchanged=0\n";
    enum Case { Completes, Fails, Refused };
    struct Row {
        const char* stats;  // null: not set
        Case outcome;
        int code;
        std::string err;
    } rows[] = {
        {nullptr, Completes, 0, ""},
        {"0", Completes, 0, ""},
        {"yes", Completes, 0, ""},
        {"1", Completes, 0, counted},
        {nullptr, Fails, 2, failed},
        {"1", Fails, 2, none + failed},
        {nullptr, Refused, 2, refused},
        {"1", Refused, 2, refused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.stats ? row.stats : "unset") + " case " + std::to_string(row.outcome));
        ScopedEnv env("SVTR_STATS", row.stats);
        const std::string out = dir.file(row.outcome == Refused ? "missing/small.pptx" : "small.pptx");
        ::unlink(out.c_str());
        Outcome o = callEntry({"sveltra", "-i", row.outcome == Fails ? damaged : deck, "-o", out});
        EXPECT_EQ(row.code, o.code);
        EXPECT_EQ("", o.out);
        EXPECT_EQ(row.err, o.err);
    }
}

// A package in the Strict form of Open XML (the counter fixture rewritten to the Strict
// names) is refused by name before anything is written: no output appears, and an output
// that was there before stays as it was. The same deck in the transitional form completes.
TEST(CommandLineStrict, RefusedByNameAndNothingWritten)
{
    svtrtest::ScopedTempDir dir;
    ScopedEnv env("SVTR_STATS", nullptr);
    const std::string transitional = svtrtest::testdataDir() + "/stats/counted.pptx";
    const std::string strict = dir.file("strict.pptx");
    const svtrtest::CommandResult made = svtrtest::run(
        std::string(svtrtest::python()) + " " +
        svtrtest::shellQuote(svtrtest::testdataDir() + "/ftype/make_strict_package.py") + " " +
        svtrtest::shellQuote(transitional) + " " + svtrtest::shellQuote(strict));
    ASSERT_EQ(0, made.exitCode) << made.output;
    const std::vector<unsigned char> original = svtrtest::readFile(strict);

    const std::string fresh = dir.file("fresh.pptx");
    Outcome o = callEntry({"sveltra", "-i", strict, "-o", fresh});
    EXPECT_EQ(2, o.code);
    EXPECT_EQ("", o.out);
    EXPECT_EQ("sveltra: Strict Open XML is not supported: " + strict + "\n", o.err);
    EXPECT_FALSE(svtrtest::fileExists(fresh));

    const std::string existing = dir.file("existing.pptx");
    svtrtest::writeFile(existing, std::string("an earlier output"));
    o = callEntry({"sveltra", "-o", existing, "-i", strict});
    EXPECT_EQ(2, o.code);
    EXPECT_EQ("sveltra: Strict Open XML is not supported: " + strict + "\n", o.err);
    const std::string earlier = "an earlier output";
    EXPECT_EQ(std::vector<unsigned char>(earlier.begin(), earlier.end()), svtrtest::readFile(existing));
    EXPECT_EQ(original, svtrtest::readFile(strict));

    // The control: the same deck in the transitional form is optimized.
    o = callEntry({"sveltra", "-i", transitional, "-o", fresh});
    EXPECT_EQ(0, o.code) << o.err;
    EXPECT_TRUE(svtrtest::fileExists(fresh));
}

// The real drivers write the package once from the input, which is only read: afterwards it
// is byte for byte and date for date as it was; the output is a valid, tagged package whose
// entries are all made on Unix with mode 0644, and nothing else is left in the folder.
TEST(CommandLineRealPackage, TheInputIsOnlyReadAndTheOutputIsOnePackage)
{
    svtrtest::ScopedTempDir dir;
    const std::string input = dir.file("deck.pptx");
    const std::string output = dir.file("small.pptx");
    fs::copy_file(svtrtest::testdataDir() + "/stats/counted.pptx", input);
    const std::vector<unsigned char> before = svtrtest::readFile(input);
    struct stat was;
    ASSERT_EQ(0, ::stat(input.c_str(), &was));

    Outcome o = callEntry({"sveltra", "-i", input, "-o", output});
    ASSERT_EQ(0, o.code) << o.err;
    EXPECT_EQ(before, svtrtest::readFile(input));
    struct stat is;
    ASSERT_EQ(0, ::stat(input.c_str(), &is));
    EXPECT_EQ(was.st_mtim.tv_sec, is.st_mtim.tv_sec);
    EXPECT_EQ(was.st_mtim.tv_nsec, is.st_mtim.tv_nsec);
    EXPECT_EQ(was.st_ino, is.st_ino);

    svtrtest::CommandResult test = svtrtest::run("unzip -tq " + svtrtest::shellQuote(output) + " 2>&1");
    EXPECT_EQ(0, test.exitCode) << test.output;
    svtrtest::CommandResult read = svtrtest::run(
        std::string(svtrtest::python())
        + " -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); [z.read(n) for n in z.namelist()];"
          " print(z.testzip())' "
        + svtrtest::shellQuote(output) + " 2>&1");
    EXPECT_EQ("None\n", read.output);
    svtrtest::CommandResult info = svtrtest::run("zipinfo -1 " + svtrtest::shellQuote(output) + " | wc -l; zipinfo "
                                                 + svtrtest::shellQuote(output) + " | grep -c '^-rw-r--r--  3.0 unx'");
    std::vector<std::string> counts = svtrtest::linesOf(info.output);
    ASSERT_EQ(2u, counts.size()) << info.output;
    EXPECT_EQ(counts[0], counts[1]) << info.output;
    const std::vector<std::string> custom = svtrtest::inspectPackage(output, "custom");
    EXPECT_EQ(1, std::count_if(custom.begin(), custom.end(),
                               [](const std::string& line) { return line.rfind("SveltraVersion|", 0) == 0; }))
        << ::testing::PrintToString(custom);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"deck.pptx", "small.pptx"}), names);
}

} // namespace

// A compound file whose directory makes libgsf report failed assertions: the command line
// still prints its one line; the library's words reach the debug log only when it is named.
TEST(CommandLineLibraryLog, ADamagedCompoundFileGivesOneLine)
{
    svtrtest::ScopedTempDir dir;
    const std::string damaged = svtrtest::testdataDir() + "/storage/damaged_dirent.ppt";
    const std::string logPath = dir.file("debug.log");
    for (const char* log : {static_cast<const char*>(nullptr), logPath.c_str()}) {
        SCOPED_TRACE(log ? "debug log named" : "no debug log");
        ScopedEnv env("SVTR_DEBUG_LOG", log);
        Outcome o = callEntry({"sveltra", "-i", damaged, "-o", dir.file("out.ppt")});
        EXPECT_EQ(2, o.code);
        EXPECT_EQ(1, std::count(o.err.begin(), o.err.end(), '\n')) << o.err;
        EXPECT_EQ(0u, o.err.rfind("sveltra: ", 0)) << o.err;
        EXPECT_FALSE(svtrtest::fileExists(dir.file("out.ppt")));
        EXPECT_EQ(log != nullptr, svtrtest::fileExists(logPath));
    }
    std::ifstream in(logPath);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("libgsf")) << text;
}
