// The document's writer over compound files the test writes: which streams come out, and
// unchanged, for documents that are parsed with either table and for those kept as they are;
// an output that cannot be written leaves nothing behind and the document freed.
#include "CompoundFiles.h"
#include "DocBytes.h"
#include "TestSupport.h"
#include "w_TestSettings.h"

#include "doc/WordDocument.h"
#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace svtrengine;
using namespace doctest;

namespace {

// Name and content pairs, kept in the order given to buildCompoundFile; the same list is the
// expected output, compared stream by stream.
typedef std::vector<std::pair<svstring, Bytes>> Streams;

// Constructs, announces, optimizes and writes, as the developer tool does.
void run(const std::string& in, const std::string& out)
{
    wtest::TestSettings settings;
    wtest::TestProgress progress(0, true);
    WordDocument doc(wide(in), wide(out));
    // blipInfo comes before optimize, and write comes last; because ASSERT_TRUE returns from this
    // void function when it fails, write is skipped whenever optimize fails.
    doc.blipInfo(&progress);
    ASSERT_TRUE(doc.optimize(&settings, &progress));
    doc.write();
}

bool hasStream(const std::string& path, const svstring& name)
{
    // Only a std::runtime_error from streamOf counts as the stream being absent; any other
    // exception passes out into the test.
    try {
        streamOf(path, name);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

} // namespace

TEST(WordDocumentWrite, EveryStreamComesOutAndTheTablesAsRead)
{
    svtrtest::ScopedTempDir dir;
    // data is 8 bytes of 1, table is 64 zero bytes, and shortTable is a single byte of 7, used as
    // a table that is not chosen or not parsed.
    const Bytes data(8, 1), table(64, 0), shortTable(1, 7);
    struct Case {
        const char* name;
        Streams streams;
        // What parsed() must report right after construction; it is false for the encrypted case
        // and for the case whose magic is not wordMagic.
        bool parsed;
    };
    const std::vector<Case> cases = {
        {"0Table named, only 1Table",
         {{L"WordDocument", emptyMainStream(0xC1, wordMagic, 0, 0)}, {L"1Table", table}, {L"Data", data}},
         true},
        // The table not chosen goes over unchanged, though it could not be parsed.
        {"1Table named, both",
         {{L"WordDocument", emptyMainStream(0xC1, wordMagic, 0, table1Flag)},
          {L"0Table", shortTable},
          {L"1Table", table}},
         true},
        {"no Data", {{L"WordDocument", emptyMainStream(0xC1, wordMagic, 0, 0)}, {L"0Table", table}}, true},
        {"encrypted: kept",
         {{L"WordDocument", emptyMainStream(0xC1, wordMagic, 0, encryptedFlag)},
          {L"0Table", shortTable},
          {L"1Table", table},
          {L"Data", data},
          {L"Other", data}},
         false},
        {"saved by another program: kept",
         {{L"WordDocument", emptyMainStream(0xC1, 0x6C6F, 0, 0)}, {L"0Table", shortTable}, {L"Data", data}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case derives its own input and output names, so no case reads another's output.
        const std::string in = dir.file(std::string(c.name) + ".doc"), out = dir.file(std::string(c.name) + "-out.doc");
        buildCompoundFile(in, c.streams);
        {
            // This document is destroyed at the end of the block, before run opens the same input
            // again.
            WordDocument doc(wide(in), wide(out));
            EXPECT_EQ(c.parsed, doc.parsed());
        }
        run(in, out);
        // Every input stream must come out byte for byte equal, whether the document was parsed or
        // kept as it is.
        for (const auto& s : c.streams)
            EXPECT_EQ(s.second, streamOf(out, s.first)) << std::string(s.first.begin(), s.first.end());
        // Optional streams the input lacks must not appear in the output; for "no Data" that means
        // 1Table and Data are checked absent.
        for (const svstring absent : {L"0Table", L"1Table", L"Data"}) {
            bool listed = false;
            for (const auto& s : c.streams)
                listed = listed || s.first == absent;
            if (!listed) {
                EXPECT_FALSE(hasStream(out, absent)) << std::string(absent.begin(), absent.end());
            }
        }
    }
}

TEST(WordDocumentWrite, AnOutputThatCannotBeWrittenLeavesNothingAndFreesTheDocument)
{
    svtrtest::ScopedTempDir dir;
    // blocker is a regular file, so a path below it cannot be created.
    const std::string in = dir.file("in.doc"), blocker = dir.file("file");
    buildCompoundFile(in, {{L"WordDocument", emptyMainStream(0xC1, wordMagic, 0, 0)}, {L"0Table", Bytes(64, 0)}});
    svtrtest::writeFile(blocker, std::string("a regular file"));
    struct Case {
        const char* name;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"below a regular file", blocker + "/out.doc"},
        {"the input itself", in},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wtest::TestSettings settings;
        wtest::TestProgress progress;
        WordDocument doc(wide(in), wide(c.output));
        ASSERT_TRUE(doc.optimize(&settings, &progress));
        // The first write fails; the second fails as well because the document was freed by the
        // first.
        EXPECT_THROW(doc.write(), Exception);
        // Freed: a second write has nothing to write.
        EXPECT_THROW(doc.write(), Exception);
        EXPECT_FALSE(doc.parsed());
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    // Sorting makes the check independent of listing order; only the two files the test made may
    // remain, so no partial or temporary output is left.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(std::vector<std::string>({"file", "in.doc"}), left);
    // Even when the input was named as the output, its main stream is unchanged.
    EXPECT_EQ(emptyMainStream(0xC1, wordMagic, 0, 0), streamOf(in, L"WordDocument"));
}
