// The command-line program over every plain PowerPoint 97-2003 deck of the shared corpus and
// the LibreOffice-made decks of testdata/ppt: each comes out a valid compound file whose
// document stream is one full save, tagged with its own size, looking the same and no larger
// than its tag allows; the version and protection cases exit with their codes; embedded
// presentations come out smaller and still readable.
#include "CorpusRun.h"
#include "TestSupport.h"

#include "api/Application.h"
#include "api/CommandLine.h"
#include "api/Engine.h"
#include "drawing/FileBlipStoreEntry.h"
#include "filetag/FileTagOLE.h"
#include "foundation/Compatibility.h"
#include "foundation/Progress.h"
#include "foundation/TempFile.h"
#include "ppt/Document.h"
#include "ppt/EmbeddedPPT.h"
#include "ppt/PowerPointPresentation.h"
#include "storage/OLEStorage.h"
#include "storage/OLEStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>

#ifndef SVTR_CLI_PATH
#error "SVTR_CLI_PATH must name the command-line program"
#endif

namespace {

namespace fs = std::filesystem;
using namespace svtrengine;
using svtrtest::shellQuote;

// Growth a deck with nothing to gain may show: its tag, and the sector the tag may need.
const std::uint64_t kTagAllowance = 1024;

// Corpus .ppt files that are not plain: each has a test of its own below or is a damaged case.
const std::set<std::string> kNotPlain = {
    "poi/PPT95.ppt", "poi/pp40only.ppt", "format-corpus/ecdl_paris_pp4mac.ppt",
    "format-corpus/unc_oxford_pp4mac.ppt", "poi/bug56240.ppt", "poi/Password_Protected-hello.ppt",
    "poi/ppt_with_png_encrypted.ppt", "poi/57272_corrupted_usereditatom.ppt",
    "poi/clusterfuzz-testcase-minimized-POIHSLFFuzzer-6416153805979648.ppt",
};

std::vector<std::string> decks()
{
    std::vector<std::string> names = corpusrun::corpusFiles(".ppt", kNotPlain);
    for (const char* f : {"testdata/ppt/w/photo.ppt", "testdata/ppt/shared_pictures.ppt", "testdata/ppt/text.ppt",
                          "generated/embedded.ppt"})
        names.push_back(f);
    return names;
}

// The deck embedding a presentation, made by LibreOffice once per test run.
std::string embeddedDeck()
{
    return svtrtest::generatedFixtures(svtrtest::testdataDir() + "/ppt/w/make_fixtures.py") + "/embedded.ppt";
}

std::string inputPath(const std::string& name)
{
    if (name == "generated/embedded.ppt")
        return embeddedDeck();
    if (name.rfind("testdata/", 0) == 0)
        return svtrtest::sourceDir() + "/" + name;
    return svtrtest::corpusDir() + "/" + name;
}

svtrtest::CommandResult optimize(const std::string& in, const std::string& out, const std::string& env = "")
{
    return svtrtest::run(env + shellQuote(SVTR_CLI_PATH) + " -i " + shellQuote(in) + " -o " + shellQuote(out));
}

svtrtest::CommandResult structure(const std::string& in, const std::string& out)
{
    return svtrtest::run(std::string(svtrtest::python()) + " "
                         + shellQuote(svtrtest::sourceDir() + "/engine/ppt/tests/e2e/ppt_check.py") + " structure "
                         + shellQuote(in) + " " + shellQuote(out));
}

// The file size the tag records; 0 without a tag.
std::uint64_t taggedSize(const std::string& path)
{
    OLEStorage storage;
    storage.open(fromUTF8Path(path));
    FileTagOLE tag(storage.pRStorage(), nullptr);
    IFileTag::LastOptimizedSize size;
    return tag.lastOptimizedSize(&size) ? size.value() : 0;
}

// The record size of the blip of every blip store entry, in order (0 for an empty entry).
std::vector<std::uint32_t> blipSizes(const std::string& path)
{
    PowerPointPresentation ppt(fromUTF8Path(path), L"unused");
    std::vector<std::uint32_t> sizes;
    if (!ppt.usable())
        return sizes;
    for (const FileBlipStoreEntry* e : ppt.document()->fbsePointers())
        sizes.push_back(e->valid() ? e->blipSize() : 0);
    return sizes;
}

// The size of the Pictures stream of each presentation embedded in the deck, in order; the
// deck's embedded presentations must all inflate and read.
std::vector<std::uint64_t> embeddedPictures(const std::string& path)
{
    PowerPointPresentation ppt(fromUTF8Path(path), L"unused");
    struct Quiet : Progress {
        void fillBar() override {}
        bool flattenEmbeddedObjects(const std::wstring&) override { return false; }
        void size(unsigned int, bool) override {}
        bool update(unsigned int, bool) override { return false; }
    } quiet;
    EmbeddedPPTList list;
    ppt.embeddedObject(nullptr, &quiet, list);
    std::vector<std::uint64_t> sizes;
    for (const auto& e : list) {
        for (const auto& data : e->presentations()) {
            OLEStorage storage;
            storage.open(data->extracted.name());
            OLEStream pictures;
            sizes.push_back(pictures.open(storage, L"Pictures") ? pictures.size() : 0);
        }
    }
    return sizes;
}

class PlainPpt : public ::testing::TestWithParam<std::string> {};

TEST_P(PlainPpt, ComesOutOneFullSaveTaggedTheSameAndNoLarger)
{
    ASSERT_NE("missing-corpus", GetParam()) << "the shared corpus is required (SVTR_CORPUS)";
    corpusrun::sweep(".ppt", decks(), GetParam(), inputPath,
                     [](const std::string& in, const std::string& out) { return optimize(in, out); });
    const std::string in = inputPath(GetParam());
    ASSERT_TRUE(svtrtest::fileExists(in)) << in;
    svtrtest::ScopedTempDir dir;
    const std::string out = dir.file("out.ppt");

    const svtrtest::CommandResult run = optimize(in, out);
    ASSERT_EQ(0, run.exitCode) << run.output;
    const svtrtest::CommandResult check = structure(in, out);
    EXPECT_EQ(0, check.exitCode) << check.output;
    const std::uint64_t inSize = svtrtest::fileSize(in), outSize = svtrtest::fileSize(out);
    EXPECT_EQ(outSize, taggedSize(out));
    EXPECT_LE(outSize, inSize + kTagAllowance);

    corpusrun::expectLooksTheSame(GetParam(), in, out);

    // A second run makes no picture larger and grows the file by its tag's rewrite at most.
    const std::string again = dir.file("again.ppt");
    const svtrtest::CommandResult second = optimize(out, again);
    ASSERT_EQ(0, second.exitCode) << second.output;
    EXPECT_LE(svtrtest::fileSize(again), outSize + kTagAllowance);
    const std::vector<std::uint32_t> once = blipSizes(out), twice = blipSizes(again);
    ASSERT_EQ(once.size(), twice.size());
    for (size_t i = 0; i < once.size(); ++i)
        EXPECT_LE(twice[i], once[i]) << "blip " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Corpus, PlainPpt, ::testing::ValuesIn(decks()),
                         corpusrun::testName);

TEST(PptCorpus, PicturesWithMuchToLoseShrink)
{
    svtrtest::ScopedTempDir dir;
    const std::string in = svtrtest::testdataDir() + "/ppt/w/photo.ppt";
    ASSERT_EQ(0, optimize(in, dir.file("out.ppt")).exitCode);
    EXPECT_LT(svtrtest::fileSize(dir.file("out.ppt")) * 2, svtrtest::fileSize(in));
}

TEST(PptCorpus, OlderVersionsAndProtectedFilesExitWithTheirCodesAndWriteNothing)
{
    const struct {
        const char* file;
        int exitCode;
    } cases[] = {
        {"poi/PPT95.ppt", 2},
        {"poi/pp40only.ppt", 2},
        {"format-corpus/ecdl_paris_pp4mac.ppt", 2},
        {"format-corpus/unc_oxford_pp4mac.ppt", 2},
        {"poi/Password_Protected-hello.ppt", 3},
        {"poi/ppt_with_png_encrypted.ppt", 3},
    };
    for (const auto& c : cases) {
        svtrtest::ScopedTempDir dir;
        const svtrtest::CommandResult r = optimize(svtrtest::corpusDir() + "/" + c.file, dir.file("out.ppt"));
        EXPECT_EQ(c.exitCode, r.exitCode) << c.file << ": " << r.output;
        EXPECT_TRUE(fs::is_empty(dir.path())) << c.file;
    }
}

TEST(PptCorpus, DualFormatFileCompletesFromItsPowerPoint97CopyAndLeavesNoCopyBehind)
{
    svtrtest::ScopedTempDir dir, temporaries;
    const std::string in = svtrtest::corpusDir() + "/poi/bug56240.ppt";
    const std::string out = dir.file("out.ppt");
    const svtrtest::CommandResult r = optimize(in, out, "TMPDIR=" + shellQuote(temporaries.path()) + " ");
    ASSERT_EQ(0, r.exitCode) << r.output;
    for (const auto& entry : fs::recursive_directory_iterator(temporaries.path()))
        EXPECT_FALSE(entry.is_regular_file()) << entry.path() << " left behind";

    // In the engine's own process: the run object deletes the copy when its run ends.
    {
        const fs::path privateDir = fs::path(toUTF8Path(TempFile(true).name())).parent_path();
        auto files = [&privateDir]() {
            std::set<std::string> names;
            for (const auto& entry : fs::directory_iterator(privateDir))
                if (entry.is_regular_file())
                    names.insert(entry.path().string());
            return names;
        };
        const std::set<std::string> before = files();
        Initialize();
        PSettings settings;
        PProgress progress;
        Application application(&settings, &progress);
        EXPECT_TRUE(application.optimizeFile(fromUTF8Path(in), fromUTF8Path(dir.file("inprocess.ppt"))));
        EXPECT_EQ(RunCompleted, application.state);
        EXPECT_EQ(ErrorNone, application.error);
        Terminate();
        EXPECT_EQ(before, files());
    }

    // The output is the PowerPoint 97 copy, optimized.
    std::shared_ptr<TempFile> copy;
    {
        PP97DualStorage probe(fromUTF8Path(in));
        ASSERT_TRUE(probe.Exists());
        copy = probe.TF();
    }
    const std::string copyPath = toUTF8Path(copy->name());
    const svtrtest::CommandResult check = structure(copyPath, out);
    EXPECT_EQ(0, check.exitCode) << check.output;
    EXPECT_EQ(svtrtest::fileSize(out), taggedSize(out));
    const svtrtest::RenderComparison looks = svtrtest::renderCompare(copyPath, out);
    EXPECT_EQ(0, looks.status) << looks.report;
}

TEST(PptCorpus, EmbeddedPresentationsShrinkAndStillRead)
{
    // The corpus's embedded presentations hold no pictures: they must come back no larger
    // and readable; the LibreOffice-made one shows a photo that must shrink.
    const struct {
        std::string path;
        bool mustShrink;
    } decks[] = {
        {svtrtest::corpusDir() + "/poi/41246-1.ppt", false},
        {svtrtest::corpusDir() + "/poi/45543.ppt", false},
        {embeddedDeck(), true},
    };
    for (const auto& deck : decks) {
        svtrtest::ScopedTempDir dir;
        const std::string out = dir.file("out.ppt");
        ASSERT_EQ(0, optimize(deck.path, out).exitCode) << deck.path;
        // Searching the output inflates every embedded presentation within its declared size
        // and reads it again.
        const std::vector<std::uint64_t> before = embeddedPictures(deck.path), after = embeddedPictures(out);
        ASSERT_FALSE(before.empty()) << deck.path;
        ASSERT_EQ(before.size(), after.size()) << deck.path;
        std::uint64_t sumBefore = 0, sumAfter = 0;
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_LE(after[i], before[i]) << deck.path << ": presentation " << i + 1;
            sumBefore += before[i];
            sumAfter += after[i];
        }
        if (deck.mustShrink) {
            EXPECT_LT(sumAfter * 2, sumBefore) << deck.path;
        }
    }
}

} // namespace

namespace {

// Answers the first update with a cancel and every later one with "go on".
class CancelOnce : public svtrengine::Progress {
public:
    void fillBar() override {}
    bool flattenEmbeddedObjects(const std::wstring&) override { return false; }
    void size(unsigned int, bool) override {}
    bool update(unsigned int, bool) override { return ++updates == 1; }
    int updates = 0;
};

} // namespace

TEST(PptCorpus, CancelInsideAnEmbeddedPresentationEndsTheRunWithoutOutput)
{
    svtrtest::ScopedTempDir dir;
    const std::string in = embeddedDeck();
    const std::vector<unsigned char> before = svtrtest::readFile(in);
    svtrengine::Initialize();
    svtrengine::PSettings settings;
    CancelOnce progress;
    svtrengine::Application application(&settings, &progress);
    EXPECT_TRUE(application.optimizeFile(fromUTF8Path(in), fromUTF8Path(dir.file("out.ppt"))));
    svtrengine::Terminate();
    EXPECT_EQ(1, progress.updates);  // nothing was optimized after the cancel
    EXPECT_EQ(svtrengine::RunFailed, application.state);
    EXPECT_EQ(svtrengine::ErrorFailed, application.error);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_EQ(before, svtrtest::readFile(in));
}
