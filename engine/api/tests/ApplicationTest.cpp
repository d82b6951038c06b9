#include "ApiTestSupport.h"
#include "TestSupport.h"

#include "api/Application.h"
#include "api/CommandLine.h"
#include "api/Engine.h"
#include "filetag/FileTag.h"
#include "foundation/Compatibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace svtrengine;
using apitest::RecordingProgress;
using apitest::StandInPackage;
using apitest::StandInScript;
namespace fs = std::filesystem;

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StandInPackage::install();
        Initialize();
        input = dir.file("deck.pptx");
        output = dir.file("small.pptx");
        apitest::makePackage(input);
    }
    void TearDown() override
    {
        Terminate();
        StandInPackage::uninstall();
    }

    // Builds a new run object for each call and copies its state and error into the fixture, so
    // rows never share a run. Returns what optimizeFile returned, which the rows below expect to
    // be true exactly when the input's type is recognised.
    bool runOnce(const std::string& in, const std::string& out)
    {
        Application app(&settings, &progress);
        const bool result = app.optimizeFile(fromUTF8Path(in), fromUTF8Path(out));
        state = app.state;
        error = app.error;
        return result;
    }

    svtrtest::ScopedTempDir dir;
    std::string input, output;
    PSettings settings;
    RecordingProgress progress;
    int state = -1, error = -1;
};

// Turns a braced list of names into the vector type of StandInScript::calls, so rows can compare
// call lists with EXPECT_EQ.
std::vector<std::string> calls(std::initializer_list<const char*> names)
{
    return std::vector<std::string>(names.begin(), names.end());
}

TEST_F(ApplicationTest, RefusedInputsFailWithTheirErrorAndWriteNothing)
{
    // Each row gives what optimizeFile should return and which error the failed run should carry.
    // Word and Excel files are recognised and refused. Random bytes and a missing file are not
    // recognised. Signed and encrypted presentations get their own errors.
    struct Row {
        const char* source;  // corpus file, or "random" / "missing"
        const char* name;    // name of the input in the scratch folder (the extension matters)
        bool result;
        int error;
    } rows[] = {
        {"poi/WordWithAttachments.docx", "in.docx", true, ErrorFailed},
        {"poi/bug64512_embed.xlsx", "in.xlsx", true, ErrorFailed},
        {"poi/Bug47731.doc", "in.doc", true, ErrorFailed},
        {"poi/WithEmbeddedObjects.xls", "in.xls", true, ErrorFailed},
        // Its stream is "WORKBOOK": recognised, and refused like every workbook.
        {"poi/NoGutsRecords.xls", "in.xls", true, ErrorFailed},
        {"random", "in.pptx", false, ErrorFailed},
        {"missing", "in.pptx", false, ErrorFailed},
        {"poi/hello-world-signed.pptx", "in.pptx", true, ErrorSigned},
        {"tika/testPPT_signed.pptx", "in.pptx", true, ErrorSigned},
        {"tika/testPPT_protected_passtika.pptx", "in.pptx", true, ErrorEncrypted},
    };
    // A fixed seed makes the random input the same 4096 bytes every time the test runs.
    std::srand(7);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        svtrtest::ScopedTempDir scratch;
        const std::string in = scratch.file(row.name);
        const std::string out = scratch.file("out.pptx");
        if (std::string(row.source) == "random") {
            std::vector<unsigned char> bytes(4096);
            for (unsigned char& b : bytes)
                b = static_cast<unsigned char>(std::rand());
            svtrtest::writeFile(in, bytes);
        } else if (std::string(row.source) != "missing") {
            fs::copy_file(svtrtest::corpusDir() + "/" + row.source, in);
        }
        // Cleared per row so that the check on calls below sees only this row's run.
        StandInPackage::script = StandInScript();

        // Every row fails, and none may leave a file at the output.
        EXPECT_EQ(row.result, runOnce(in, out));
        EXPECT_EQ(RunFailed, state);
        EXPECT_EQ(row.error, error);
        EXPECT_FALSE(svtrtest::fileExists(out));
        // Refused before the driver reads anything.
        for (const std::string& call : StandInPackage::script.calls)
            EXPECT_NE("Read", call);
    }
}

TEST_F(ApplicationTest, PackageRunOutcomes)
{
    // One row per way a package run can end: success, cancellation when Optimize asks update, a
    // throwing Read, and a Write that leaves half a file and throws. Only the completed run fills
    // the bar once and leaves an output, so the half-written file must be gone afterwards.
    struct Row {
        const char* what;
        bool cancel;
        bool readThrows;
        StandInScript::WriteMode writeMode;
        int state;
        int error;
        bool output;
        int fills;
        std::vector<std::string> calls;
    } rows[] = {
        {"completes", false, false, StandInScript::CopyInput, RunCompleted, ErrorNone, true, 1,
         calls({"construct", "Read", "Optimize", "Write"})},
        {"cancelled from update", true, false, StandInScript::CopyInput, RunFailed, ErrorFailed, false, 0,
         calls({"construct", "Read", "Optimize"})},
        {"damaged package", false, true, StandInScript::CopyInput, RunFailed, ErrorFailed, false, 0,
         calls({"construct", "Read"})},
        {"write fails part-way", false, false, StandInScript::PartialThenThrow, RunFailed, ErrorFailed, false, 0,
         calls({"construct", "Read", "Optimize", "Write"})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ::unlink(output.c_str());
        StandInPackage::script = StandInScript();
        StandInPackage::script.readThrows = row.readThrows;
        StandInPackage::script.writeMode = row.writeMode;
        progress = RecordingProgress();
        progress.cancel = row.cancel;

        // True in every row because the input is a recognised package, even when the run fails.
        EXPECT_TRUE(runOnce(input, output));
        EXPECT_EQ(row.state, state);
        EXPECT_EQ(row.error, error);
        EXPECT_EQ(row.output, svtrtest::fileExists(output));
        EXPECT_EQ(row.fills, progress.fills);
        EXPECT_EQ(row.calls, StandInPackage::script.calls);
    }
}

TEST_F(ApplicationTest, AnnouncesTheEffortAndATenthMoreInThirtyTwoBits)
{
    // The announced size is effort plus a tenth of it, in 32-bit unsigned arithmetic. For example,
    // 25 gives 25 + 2 = 27 and 9 gives 9 + 0 = 9. The largest value, 4294967295, gives 4294967295
    // + 429496729 = 4724464024, which wraps to 4724464024 − 4294967296 = 429496728.
    struct Row {
        unsigned int effort;
        unsigned int announced;
    } rows[] = {{0, 0}, {9, 9}, {10, 11}, {25, 27}, {4294967295u, 429496728u}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.effort);
        StandInPackage::script = StandInScript();
        StandInPackage::script.effort = row.effort;
        progress = RecordingProgress();
        ASSERT_TRUE(runOnce(input, output));
        EXPECT_EQ(RunCompleted, state);
        // Exactly one size call is expected per run.
        EXPECT_EQ(std::vector<unsigned int>{row.announced}, progress.sizes);
    }
}

TEST_F(ApplicationTest, CompletedPackageIsTaggedAndZipFixedInOneReplacement)
{
    // The generated package starts with bits 1 and 2 (mask 6) of the part's flag clear, so finding
    // them set afterwards shows the run rewrote that entry.
    ASSERT_EQ(0, apitest::oleObjectFlag(input) & 6);
    ASSERT_TRUE(runOnce(input, output));
    ASSERT_EQ(RunCompleted, state);
    EXPECT_EQ(ErrorNone, error);

    // The tag written into the output must record the target size from PSettings, 1024 by 768.
    std::shared_ptr<IFileTag> tag = FileTagFactory::getFileTag(fromUTF8Path(output));
    IFileTag::VersionInfo version;
    IFileTag::SettingsInfo recorded;
    EXPECT_TRUE(tag->versionInfo(&version));
    ASSERT_TRUE(tag->settingsInfo(&recorded));
    EXPECT_EQ(1024u, recorded.targetWidth);
    EXPECT_EQ(768u, recorded.targetHeight);
    EXPECT_EQ(6, apitest::oleObjectFlag(output) & 6);

    // The replacement keeps the permissions the driver gave and leaves nothing beside it.
    struct stat st;
    ASSERT_EQ(0, ::stat(output.c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"deck.pptx", "small.pptx"}), names);
}

TEST_F(ApplicationTest, OutputThatIsTheInputIsRefusedBeforeAnythingIsWritten)
{
    // Four spellings of the same file: the plain path, a path through sub/.., a symbolic link and
    // a hard link. Each must be caught as the input before the driver is constructed, leaving both
    // the name and the input's bytes untouched.
    fs::create_directory(dir.file("sub"));
    ASSERT_EQ(0, ::symlink(input.c_str(), dir.file("link.pptx").c_str()));
    ASSERT_EQ(0, ::link(input.c_str(), dir.file("hard.pptx").c_str()));
    const std::vector<unsigned char> before = svtrtest::readFile(input);
    const std::string spellings[] = {input, dir.path() + "/sub/../deck.pptx", dir.file("link.pptx"),
                                     dir.file("hard.pptx")};
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        StandInPackage::script = StandInScript();
        EXPECT_TRUE(runOnce(input, spelling));
        EXPECT_EQ(RunFailed, state);
        EXPECT_EQ(ErrorFailed, error);
        EXPECT_TRUE(StandInPackage::script.calls.empty());
        EXPECT_TRUE(svtrtest::fileExists(spelling));
        EXPECT_EQ(before, svtrtest::readFile(input));
    }
}

// A folder, a named pipe, a socket or a device at the output: the run fails before the
// driver reads anything (the stand-in is never made; the PowerPoint 97-2003 driver refuses as
// it is made: no work is announced) and the node stays as it was, with nothing beside it.
// The progress would cancel any run that got as far as optimizing, so that a driver that
// went on could not block on the named pipe.
TEST_F(ApplicationTest, OutputWhereSomethingOtherThanAFileStandsIsRefusedBeforeTheDriverReads)
{
    for (const std::string& in : {input, svtrtest::testdataDir() + "/stats/counted.ppt"}) {
        for (const char* kind : {"folder", "fifo", "socket", "device"}) {
            SCOPED_TRACE(in + ", a " + kind + " at the output");
            svtrtest::ScopedTempDir outputs;
            // The node takes the input's extension, from the last dot on, so it is named like a
            // valid output for that input.
            const std::string node = outputs.file("small" + in.substr(in.rfind('.')));
            // makeSpecialNode can fail, as for a character device the test may not create. That
            // case is then skipped with a message rather than failed.
            if (!svtrtest::makeSpecialNode(kind, node)) {
                std::printf("no character device can be made here: that case is left out\n");
                continue;
            }
            const std::string before = svtrtest::nodeIdentity(node);
            StandInPackage::script = StandInScript();
            progress = RecordingProgress();
            // Cancel is set so that any run reaching Optimize stops there instead of writing into
            // the node.
            progress.cancel = true;
            EXPECT_TRUE(runOnce(in, node));
            EXPECT_EQ(RunFailed, state);
            EXPECT_EQ(ErrorFailed, error);
            EXPECT_TRUE(StandInPackage::script.calls.empty());
            EXPECT_TRUE(progress.sizes.empty());
            EXPECT_EQ(before, svtrtest::nodeIdentity(node));
            // Exactly one entry in the scratch folder: the node itself, with nothing left beside
            // it.
            EXPECT_EQ(1, std::distance(fs::directory_iterator(outputs.path()), fs::directory_iterator()));
        }
    }
}

TEST_F(ApplicationTest, FailedRunKeepsAnOlderOutputItDidNotTouch)
{
    // An existing output with known text, which the cancelled run must leave as it was.
    svtrtest::writeFile(output, std::string("an earlier result"));
    progress.cancel = true;
    EXPECT_TRUE(runOnce(input, output));
    EXPECT_EQ(RunFailed, state);
    const std::vector<unsigned char> kept = svtrtest::readFile(output);
    EXPECT_EQ("an earlier result", std::string(kept.begin(), kept.end()));
}

} // namespace

namespace {

// The real drivers on the counter fixture (one picture optimized, one skipped, one
// unchanged, in both formats, and the package once more embedded in itself), one run
// object for every run: a run's counts are its own, and a run that wrote no output
// replaced nothing.
TEST(ApplicationPictureCounts, EachRunReportsItsOwnCountsAndAFailedRunNone)
{
    svtrtest::ScopedTempDir dir;
    const std::string fixtures = svtrtest::testdataDir() + "/stats/";
    // The pptx fixture embedded in a copy of itself: every picture twice.
    const std::string nested = dir.file("nested.pptx");
    // The nested deck is built by a fixture script at test time; a failing script stops the test
    // and shows its output.
    const svtrtest::CommandResult made =
        svtrtest::run(std::string(svtrtest::python()) + " " + svtrtest::shellQuote(fixtures + "make_nested_deck.py") + " " +
                      svtrtest::shellQuote(fixtures + "counted.pptx") + " " + svtrtest::shellQuote(nested));
    ASSERT_EQ(0, made.exitCode) << made.output;
    Initialize();
    PSettings settings;
    RecordingProgress progress;
    // One run object serves every row, so matching counts per row show that each run starts its
    // counters afresh.
    Application app(&settings, &progress);
    // A run into a missing folder reads and optimizes everything, then cannot write.
    struct Row {
        // A failed run reports zero for all three counts even though it optimized pictures before
        // failing to write. The nested deck counts each picture twice.
        const char* input;
        const char* output;
        int state;
        PictureCounts expected;
    } rows[] = {
        {"counted.pptx", "small.pptx", RunCompleted, {1, 1, 1}},
        {"counted.pptx", "missing/small.pptx", RunFailed, {0, 0, 0}},
        {"nested.pptx", "small-nested.pptx", RunCompleted, {2, 2, 2}},
        {"counted.ppt", "small.ppt", RunCompleted, {1, 1, 1}},
        {"counted.ppt", "missing/small.ppt", RunFailed, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.input) + " -> " + row.output);
        const std::string input = row.input == std::string("nested.pptx") ? nested : fixtures + row.input;
        // Every input is recognised, so optimizeFile returns true even for the failing rows.
        EXPECT_TRUE(app.optimizeFile(fromUTF8Path(input), fromUTF8Path(dir.file(row.output))));
        EXPECT_EQ(row.state, app.state);
        EXPECT_EQ(row.expected.optimized, app.pictures.optimized);
        EXPECT_EQ(row.expected.skipped, app.pictures.skipped);
        EXPECT_EQ(row.expected.unchanged, app.pictures.unchanged);
    }
    // Balances the Initialize above, since this test has no fixture to do it.
    Terminate();
}

} // namespace
