// The command-line program over every plain presentation of the shared corpus and the
// LibreOffice-made decks of testdata/pptx: each comes out valid, tagged, looking the same
// and no larger than its tag allows; the refusals exit with their codes.
#include "CorpusRun.h"
#include "TestSupport.h"

#include "api/CommandLine.h"
#include "api/Engine.h"
#include "filetag/FileTag.h"
#include "foundation/Compatibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#ifndef SVTR_CLI_PATH
#error "SVTR_CLI_PATH must name the command-line program"
#endif

namespace {

namespace fs = std::filesystem;
using svtrtest::shellQuote;

// Corpus presentations that are not plain: each has a test of its own below.
const std::set<std::string> kNotPlain = {
    "poi/hello-world-signed.pptx",          // signed
    "tika/testPPT_signed.pptx",             // signed
    "tika/testPPT_protected_passtika.pptx", // encrypted
    "poi/EmbeddedVideo.pptx",               // media that must stay untouched
};

// LibreOffice-made decks, written by the generators of testdata/pptx.
const std::pair<const char*, const char*> kFixtures[] = {
    {"make_fixtures.py", "deck.pptx"},  {"make_fixtures.py", "placeholder.pptx"},
    {"make_fixtures.py", "objects.pptx"}, {"make_fixtures.py", "notes.pptx"},
    {"w_make_decks.py", "pictures.pptx"}, {"w_make_decks.py", "nested.pptx"},
};

// Corpus decks come first, sorted, and the six fixtures follow under a "fixture/" prefix. Each
// test's sweep calls this again and looks up its own position, so the list must come out the same
// on every call for the chunk numbers to agree. A corpus that cannot be read gives
// "missing-corpus" followed by the fixtures.
std::vector<std::string> decks()
{
    std::vector<std::string> names = corpusrun::corpusFiles(".pptx", kNotPlain);
    for (const auto& f : kFixtures)
        names.push_back(std::string("fixture/") + f.second);
    return names;
}

// The generated decks, made once per test run (and shared with the other test programs).
std::string fixturePath(const std::string& name)
{
    // The match is on the bare file name from kFixtures. The generator named with it is run
    // through generatedFixtures, and the deck is taken from that script's output folder.
    for (const auto& f : kFixtures) {
        if (name == f.second)
            return svtrtest::generatedFixtures(svtrtest::testdataDir() + "/pptx/" + f.first) + "/" + name;
    }
    // A name that is in no table row comes back unchanged.
    return name;
}

std::string inputPath(const std::string& name)
{
    // "fixture/" is 8 characters, so "fixture/deck.pptx" becomes "deck.pptx", found in the output
    // of make_fixtures.py; every other name is a path relative to the corpus.
    if (name.rfind("fixture/", 0) == 0)
        return fixturePath(name.substr(8));
    return svtrtest::corpusDir() + "/" + name;
}

svtrtest::CommandResult optimize(const std::string& in, const std::string& out)
{
    // Every path is shell-quoted so that spaces and non-ASCII names reach the program intact;
    // tests compare its exit code and captured output.
    return svtrtest::run(shellQuote(SVTR_CLI_PATH) + " -i " + shellQuote(in) + " -o " + shellQuote(out));
}

svtrtest::CommandResult check(const std::string& arguments)
{
    // The first word of arguments picks the package_check.py command ("sizes", "structure" or
    // "digest"), and the caller quotes any paths in it.
    return svtrtest::run(std::string(svtrtest::python()) + " " +
                         shellQuote(svtrtest::sourceDir() + "/engine/api/tests/e2e/package_check.py") + " " +
                         arguments);
}

// Entry name -> uncompressed size.
std::map<std::string, std::uint64_t> entrySizes(const std::string& package)
{
    std::map<std::string, std::uint64_t> sizes;
    // A failing script is reported, but its output is still parsed, which may leave the map empty.
    const svtrtest::CommandResult r = check("sizes " + shellQuote(package));
    EXPECT_EQ(0, r.exitCode) << r.output;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        // The split is at the last tab, so "ppt/media/image1.png\t20480" gives the entry
        // "ppt/media/image1.png" a size of 20480; lines without a tab are skipped.
        const auto tab = line.rfind('\t');
        if (tab != std::string::npos)
            sizes[line.substr(0, tab)] = std::stoull(line.substr(tab + 1));
    }
    return sizes;
}

bool isPicture(const std::string& entry)
{
    static const std::set<std::string> kinds = {".png", ".jpeg", ".jpg", ".gif", ".tif", ".tiff",
                                                ".bmp", ".emf", ".wmf"};
    // The extension is lowercased so that "IMAGE1.PNG" counts as well; only entries under
    // ppt/media/ qualify.
    std::string ext = fs::path(entry).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    return entry.rfind("ppt/media/", 0) == 0 && kinds.count(ext);
}

// The size the input would have with nothing changed but the tag written into it.
std::uint64_t taggedSize(const std::string& input, const std::string& copy)
{
    // Overwriting lets repeated calls reuse the same copy path; the tag is written in this
    // process, between its own Initialize and Terminate.
    fs::copy_file(input, copy, fs::copy_options::overwrite_existing);
    svtrengine::Initialize();
    svtrengine::PSettings settings;
    svtrengine::FileTag::tagFile(fromUTF8Path(copy), &settings, false);
    svtrengine::Terminate();
    return svtrtest::fileSize(copy);
}

std::string entryText(const std::string& package, const std::string& entry)
{
    // unzip -p prints the entry to standard output; an absent entry gives output without the tag
    // text, so the search below fails.
    return svtrtest::run("unzip -p " + shellQuote(package) + " " + shellQuote(entry)).output;
}

class PlainDeck : public ::testing::TestWithParam<std::string> {};

TEST_P(PlainDeck, ComesOutValidTaggedTheSameAndNoLarger)
{
    ASSERT_NE("missing-corpus", GetParam()) << "the shared corpus is required (SVTR_CORPUS)";
    // Sweeping first lets the deck's own comparison find both renders already cached when the
    // program writes the same bytes again.
    corpusrun::sweep(".pptx", decks(), GetParam(), inputPath,
                     [](const std::string& in, const std::string& out) { return optimize(in, out); });
    const std::string in = inputPath(GetParam());
    ASSERT_TRUE(svtrtest::fileExists(in)) << in;
    svtrtest::ScopedTempDir dir;
    const std::string out = dir.file("out.pptx");

    const svtrtest::CommandResult first = optimize(in, out);
    ASSERT_EQ(0, first.exitCode) << first.output;
    const svtrtest::CommandResult test = svtrtest::run("unzip -tq " + shellQuote(out));
    EXPECT_EQ(0, test.exitCode) << test.output;
    // The tag is looked for as the text SveltraVersion in the custom properties part.
    EXPECT_NE(std::string::npos, entryText(out, "docProps/custom.xml").find("SveltraVersion"));
    const svtrtest::CommandResult structure = check("structure " + shellQuote(out));
    EXPECT_EQ(0, structure.exitCode) << structure.output;

    corpusrun::expectLooksTheSame(GetParam(), in, out);

    const std::uint64_t inSize = svtrtest::fileSize(in), outSize = svtrtest::fileSize(out);
    // Growth is allowed only up to the size the input reaches from the tag alone.
    if (outSize > inSize) {
        EXPECT_LE(outSize, taggedSize(in, dir.file("tagged.pptx"))) << "grew by more than its tag";
    }

    // A second run makes no picture larger.
    const std::string again = dir.file("again.pptx");
    // The second run starts from the first output, and picture entries are compared by name on
    // their uncompressed sizes; pictures found only in the second output are skipped.
    const svtrtest::CommandResult second = optimize(out, again);
    ASSERT_EQ(0, second.exitCode) << second.output;
    const std::map<std::string, std::uint64_t> once = entrySizes(out), twice = entrySizes(again);
    for (const auto& entry : twice) {
        if (!isPicture(entry.first))
            continue;
        const auto before = once.find(entry.first);
        if (before != once.end()) {
            EXPECT_LE(entry.second, before->second) << entry.first;
        }
    }
}

// The list is built when the suite is instantiated, and testName turns "poi/x.pptx" into
// "poi_x_pptx".
INSTANTIATE_TEST_SUITE_P(Corpus, PlainDeck, ::testing::ValuesIn(decks()),
                         corpusrun::testName);

TEST(CorpusRefusals, SignedAndEncryptedDecksExitWithTheirCodesAndWriteNothing)
{
    // Signed decks are expected to exit with 4 and the encrypted one with 3.
    const struct {
        const char* deck;
        int code;
    } rows[] = {
        {"poi/hello-world-signed.pptx", 4},
        {"tika/testPPT_signed.pptx", 4},
        {"tika/testPPT_protected_passtika.pptx", 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.deck);
        svtrtest::ScopedTempDir dir;
        const std::string out = dir.file("out.pptx");
        const svtrtest::CommandResult r = optimize(svtrtest::corpusDir() + "/" + row.deck, out);
        EXPECT_EQ(row.code, r.exitCode) << r.output;
        // Exactly one newline means the refusal prints a single line.
        EXPECT_EQ(1, std::count(r.output.begin(), r.output.end(), '\n')) << r.output;
        // A refused deck must leave no output file behind.
        EXPECT_FALSE(svtrtest::fileExists(out));
    }
}

TEST(CorpusMedia, VideoIsKeptByteForByte)
{
    const std::string in = svtrtest::corpusDir() + "/poi/EmbeddedVideo.pptx";
    svtrtest::ScopedTempDir dir;
    const std::string out = dir.file("out.pptx");
    const svtrtest::CommandResult r = optimize(in, out);
    ASSERT_EQ(0, r.exitCode) << r.output;
    EXPECT_EQ(0, svtrtest::run("unzip -tq " + shellQuote(out)).exitCode);
    // Only the video entry is compared, through the digests the check script prints for input and
    // output.
    const std::string digest = "digest " + shellQuote(in) + " ppt/media/media1.mp4";
    const svtrtest::CommandResult original = check(digest);
    ASSERT_EQ(0, original.exitCode) << original.output;
    EXPECT_EQ(original.output, check("digest " + shellQuote(out) + " ppt/media/media1.mp4").output);
}

TEST(CommandLineProgram, TakesNonAsciiPaths)
{
    svtrtest::ScopedTempDir dir;
    // The names mix Latin-1 and CJK characters and contain spaces, so the command line and the
    // program must carry UTF-8 paths through unchanged.
    const std::string in = dir.file("Präsentation ü 日本.pptx");
    const std::string out = dir.file("kleiner ß.pptx");
    fs::copy_file(svtrtest::corpusDir() + "/tika/testPPT_2imgs.pptx", in);
    const svtrtest::CommandResult r = optimize(in, out);
    EXPECT_EQ(0, r.exitCode) << r.output;
    EXPECT_EQ(0, svtrtest::run("unzip -tq " + shellQuote(out)).exitCode);
}

} // namespace
