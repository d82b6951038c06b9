#include "ApiTestSupport.h"
#include "TestSupport.h"

#include "api/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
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

Outcome callEntry(const std::vector<std::string>& arguments)
{
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& a : copies)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Outcome o;
    o.code = commandLineMain(static_cast<int>(copies.size()), argv.data());
    o.out = ::testing::internal::GetCapturedStdout();
    o.err = ::testing::internal::GetCapturedStderr();
    return o;
}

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
    for (const std::vector<std::string>& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row));
        Outcome o = callEntry(row);
        EXPECT_EQ(1, o.code);
        EXPECT_EQ("Arguments: -i <path to input file> -o <path to output file>\n", o.out);
        EXPECT_EQ("", o.err);
        EXPECT_FALSE(svtrtest::fileExists(paths["OUT"]));
        EXPECT_TRUE(StandInPackage::script.calls.empty());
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

} // namespace
