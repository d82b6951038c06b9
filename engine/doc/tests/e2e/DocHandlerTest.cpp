// Whole Word 97-2003 documents through the developer tool svtr-handler (--kind doc), judged by
// LibreOffice (every page renders the same) and by the independent checker doc_check.py: the
// patched LibreOffice fixture, the same with bytes behind its pictures, the document written
// with settings that forbid every change, and the files that are kept, refused or cancelled.
#include "CompoundFiles.h"
#include "DocFileCheck.h"
#include "TestSupport.h"
#include "w_TestSettings.h"

#include "doc/WordDocument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef SVTR_HANDLER_PATH
#error "SVTR_HANDLER_PATH must name the developer tool svtr-handler"
#endif

using namespace doctest;
using namespace svtrengine;

namespace {

typedef std::vector<unsigned char> Bytes;

// The root streams of the LibreOffice fixtures.
const std::vector<svstring> kStreams = {L"\001CompObj", L"\001Ole", L"\005DocumentSummaryInformation",
                                        L"\005SummaryInformation", L"1Table", L"Data", L"WordDocument"};

// What doc_check.py says of a file.
struct Check {
    int status = -1;
    std::map<std::string, std::string> streams; // path: digest and size
    std::vector<std::string> storages;
    std::vector<std::pair<uint32_t, uint32_t>> blips; // foDelay, size
    std::vector<uint32_t> pictures;                   // inline block locations
    std::string report;
};

Check check(const std::string& file)
{
    const svtrtest::CommandResult r =
        svtrtest::run(std::string(svtrtest::python()) + " " +
                      svtrtest::shellQuote(svtrtest::sourceDir() + "/engine/doc/tests/e2e/doc_check.py") + " " +
                      svtrtest::shellQuote(file) + " 2>&1");
    Check c;
    c.status = r.exitCode;
    c.report = r.output;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string kind, path, digest, size;
        in >> kind;
        if (kind == "stream") {
            in >> path >> digest >> size;
            c.streams[path] = digest + " " + size;
        } else if (kind == "storage") {
            in >> path;
            c.storages.push_back(path);
        } else if (kind == "blip") {
            uint32_t delay = 0, bytes = 0;
            in >> delay >> bytes;
            c.blips.emplace_back(delay, bytes);
        } else if (kind == "picture") {
            uint32_t location = 0;
            in >> location;
            c.pictures.push_back(location);
        }
    }
    return c;
}

svtrtest::CommandResult handler(const std::string& in, const std::string& out, const std::string& options = "")
{
    return svtrtest::run(svtrtest::shellQuote(SVTR_HANDLER_PATH) + " --kind doc " + options + " -i " +
                         svtrtest::shellQuote(in) + " -o " + svtrtest::shellQuote(out) + " 2>&1");
}

// The announced total and the sum of the reported sizes of a tool log.
std::pair<unsigned long long, unsigned long long> announcedAndReported(const std::string& log)
{
    const Bytes bytes = svtrtest::readFile(log);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::string line;
    unsigned long long announced = 0, reported = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string word;
        unsigned long long units = 0;
        in >> word >> units;
        if (word == "size")
            announced += units;
        else if (word == "update")
            reported += units;
    }
    return {announced, reported};
}

uint32_t le32(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
           static_cast<uint32_t>(b.at(at + 2)) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}

uint16_t le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }

class DocHandler : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_folder = cachedDocFixtures(); }
    static std::string fixture(const std::string& name) { return s_folder + "/" + name; }
    static std::string s_folder;
};

std::string DocHandler::s_folder;

} // namespace

TEST_F(DocHandler, DocumentsComeOutSmallerSoundAndRenderTheSame)
{
    svtrtest::ScopedTempDir tmp;
    // The patched fixture, whose only blip is the tail of "WordDocument", and the same with
    // bytes of no picture behind that blip: the stream is then copied whole and the changed
    // picture appended behind it.
    const std::string patched = fixture("pictures.doc"), tail = tmp.file("tail.doc");
    const Bytes main = streamOf(patched, L"WordDocument");
    {
        std::vector<std::pair<svstring, Bytes>> streams;
        for (const svstring& name : kStreams)
            streams.emplace_back(name, streamOf(patched, name));
        streams.back().second.insert(streams.back().second.end(), 40, 0xAB);
        buildCompoundFile(tail, streams);
    }
    struct Case {
        std::string input;
        uint32_t blipOffset; // where the blip store's picture lies in the output
    };
    const Check patchedIn = check(patched);
    ASSERT_EQ(1u, patchedIn.blips.size()) << patchedIn.report;
    const std::vector<Case> cases = {{patched, patchedIn.blips[0].first},
                                     {tail, static_cast<uint32_t>(main.size() + 40)}};

    std::vector<std::string> rendered;
    std::vector<std::pair<std::string, std::string>> compared;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string out = tmp.file("out" + std::to_string(n) + ".doc"), log = tmp.file("log" + std::to_string(n));
        ++n;
        const svtrtest::CommandResult run = handler(c.input, out, "--log " + svtrtest::shellQuote(log));
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("parsed=yes")) << run.output;
        EXPECT_LT(svtrtest::fileSize(out), svtrtest::fileSize(c.input));

        const Check before = check(c.input), after = check(out);
        EXPECT_EQ(0, before.status) << before.report;
        EXPECT_EQ(0, after.status) << after.report;
        EXPECT_EQ(before.streams.at("\\x05DocumentSummaryInformation"),
                  after.streams.at("\\x05DocumentSummaryInformation"));
        EXPECT_EQ(before.streams.at("\\x05SummaryInformation"), after.streams.at("\\x05SummaryInformation"));
        ASSERT_EQ(1u, after.blips.size()) << after.report;
        EXPECT_EQ(c.blipOffset, after.blips[0].first) << after.report;
        EXPECT_LT(after.blips[0].second, before.blips.at(0).second);
        EXPECT_EQ(2u, after.pictures.size()) << after.report;
        // What optimize reports adds up to what blipInfo announced.
        const auto totals = announcedAndReported(log);
        EXPECT_GT(totals.first, 0u);
        EXPECT_EQ(totals.first, totals.second);
        compared.emplace_back(c.input, out);
        rendered.push_back(c.input);
        rendered.push_back(out);
    }
    svtrtest::prerender(rendered); // what fails to render fails the comparison that follows
    for (const auto& c : compared) {
        SCOPED_TRACE(c.first);
        const svtrtest::RenderComparison render = svtrtest::renderCompare(c.first, c.second);
        EXPECT_EQ(0, render.status) << render.report;
        EXPECT_GE(render.worst, 30.0) << render.report;
        EXPECT_GT(render.pages, 0);
    }
}

TEST_F(DocHandler, SettingsThatForbidEveryChangeMoveOnlyTheInlineBlocks)
{
    svtrtest::ScopedTempDir tmp;
    const std::string in = fixture("pictures.doc"), out = tmp.file("frozen.doc");
    {
        wtest::TestSettings frozen(true);
        wtest::TestProgress progress;
        WordDocument doc(wide(in), wide(out));
        doc.blipInfo(&progress);
        ASSERT_TRUE(doc.optimize(&frozen, &progress));
        doc.write();
    }
    for (const svstring& name : kStreams) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        if (name != L"Data" && name != L"WordDocument") {
            EXPECT_EQ(streamOf(in, name), streamOf(out, name));
        }
    }
    const Check after = check(out);
    EXPECT_EQ(0, after.status) << after.report;

    // The rebuilt "Data" holds the inline blocks back to back, where LibreOffice leaves them
    // on 4-byte boundaries: in "WordDocument" only the picture runs' locations change.
    const Walk walkIn = walkFile(in), walkOut = walkFile(out);
    ASSERT_EQ(walkIn.runs.size(), walkOut.runs.size());
    Bytes mainIn = streamOf(in, L"WordDocument");
    std::map<uint32_t, uint32_t> blocks; // input location: output location
    for (size_t i = 0; i < walkIn.runs.size(); ++i) {
        const Walk::Run &from = walkIn.runs[i], &to = walkOut.runs[i];
        EXPECT_EQ(from.chpx, to.chpx);
        EXPECT_EQ(from.kind, to.kind);
        if (from.kind != "picture")
            continue;
        EXPECT_EQ(from.offset, to.offset);
        blocks[from.location] = to.location;
        for (int k = 0; k < 4; ++k)
            mainIn.at(from.offset + k) = static_cast<unsigned char>(to.location >> (8 * k));
    }
    EXPECT_EQ(mainIn, streamOf(out, L"WordDocument"));

    // Each block as read, but the delay offset of its entry: LibreOffice leaves it 0, the
    // rebuilt block holds where its BLIP lies (the block's offset plus its header).
    ASSERT_EQ(2u, blocks.size());
    const Bytes dataIn = streamOf(in, L"Data"), dataOut = streamOf(out, L"Data");
    for (const auto& block : blocks) {
        SCOPED_TRACE(block.first);
        const uint32_t lcb = le32(dataIn, block.first), cbHeader = le16(dataIn, block.first + 4);
        const uint32_t container = 8 + le32(dataIn, block.first + cbHeader + 4);
        const size_t delay = cbHeader + container + 8 + 28;
        ASSERT_LE(block.second + lcb, dataOut.size());
        Bytes expected(dataIn.begin() + block.first, dataIn.begin() + block.first + lcb);
        EXPECT_EQ(0u, le32(expected, delay));
        expected.at(delay) = static_cast<unsigned char>(block.second + cbHeader);
        expected.at(delay + 1) = static_cast<unsigned char>((block.second + cbHeader) >> 8);
        expected.at(delay + 2) = static_cast<unsigned char>((block.second + cbHeader) >> 16);
        expected.at(delay + 3) = static_cast<unsigned char>((block.second + cbHeader) >> 24);
        EXPECT_EQ(expected, Bytes(dataOut.begin() + block.second, dataOut.begin() + block.second + lcb));
    }
}

TEST_F(DocHandler, KeptRefusedAndCancelledDocuments)
{
    svtrtest::ScopedTempDir tmp;
    struct Case {
        const char* name;
        std::string input;
        std::string options;
        int exitCode;
        const char* says; // in the tool's output
    };
    const std::vector<Case> cases = {
        {"saved by LibreOffice: kept", fixture("pictures_lo.doc"), "", 0, "parsed=no"},
        {"password protected", fixture("pictures_password.doc"), "", 3, "encrypted"},
        {"cancelled after the first picture", fixture("pictures.doc"), "--cancel-after 1", 2, "cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = tmp.file(std::string(c.name) + ".doc");
        const svtrtest::CommandResult run = handler(c.input, out, c.options);
        EXPECT_EQ(c.exitCode, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.says)) << run.output;
        EXPECT_EQ(c.exitCode == 0, svtrtest::fileExists(out));
        if (c.exitCode != 0)
            continue;
        // Every stream and storage as it was.
        const Check before = check(c.input), after = check(out);
        EXPECT_EQ(before.streams, after.streams) << after.report;
        EXPECT_EQ(before.storages, after.storages) << after.report;
    }
}
