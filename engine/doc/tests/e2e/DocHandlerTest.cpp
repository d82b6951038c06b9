// Whole Word 97-2003 documents through the developer tool svtr-handler (--kind doc), judged by
// LibreOffice (every page renders the same) and by the independent checker doc_check.py: the
// patched LibreOffice fixture, the same with bytes behind its pictures, the document written
// with settings that forbid every change, the files that are kept, refused or cancelled, an
// embedded object whose picture lives in its own storage (kept when flattening is allowed),
// streams crafted to cost far more than their size, and a picture block holding its shape
// alone at the very end of "Data" (a sound file the checker must read without running past
// the stream).
#include "CompoundFiles.h"
#include "DocBytes.h"
#include "DocFileCheck.h"
#include "TestSupport.h"
#include "WordDocumentAccess.h"
#include "w_TestSettings.h"

#include "doc/WordDocument.h"
#include "drawing/Properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <iostream>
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
    std::vector<std::pair<uint32_t, int>> fields;     // table offset of the flt byte, flt
    std::vector<std::string> bad;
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
        } else if (kind == "field") {
            uint32_t at = 0;
            int flt = 0;
            in >> at >> flt;
            c.fields.emplace_back(at, flt);
        } else if (kind == "bad") {
            c.bad.push_back(line);
        }
    }
    return c;
}

svtrtest::CommandResult handler(const std::string& in, const std::string& out, const std::string& options = "")
{
    return svtrtest::run(svtrtest::shellQuote(SVTR_HANDLER_PATH) + " --kind doc " + options + " -i " +
                         svtrtest::shellQuote(in) + " -o " + svtrtest::shellQuote(out) + " 2>&1");
}

// What a tool log says: the announced total, the sum of the reported sizes, the reports.
struct Totals {
    unsigned long long announced = 0, reported = 0;
    int updates = 0;
};

Totals totalsOf(const std::string& log)
{
    const Bytes bytes = svtrtest::readFile(log);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::string line;
    Totals t;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string word;
        unsigned long long units = 0;
        in >> word >> units;
        if (word == "size") {
            t.announced += units;
        } else if (word == "update") {
            t.reported += units;
            ++t.updates;
        }
    }
    return t;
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
    // picture appended behind it. A floating picture shown cropped is cut to what it shows,
    // its crop properties rewritten in its shape's table.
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
        size_t inlines;      // inline pictures
    };
    const Check patchedIn = check(patched), croppedIn = check(fixture("cropped.doc"));
    ASSERT_EQ(1u, patchedIn.blips.size()) << patchedIn.report;
    ASSERT_EQ(1u, croppedIn.blips.size()) << croppedIn.report;
    const std::vector<Case> cases = {{patched, patchedIn.blips[0].first, 2},
                                     {tail, static_cast<uint32_t>(main.size() + 40), 2},
                                     {fixture("cropped.doc"), croppedIn.blips[0].first, 0}};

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
        EXPECT_EQ(c.inlines, after.pictures.size()) << after.report;
        // What optimize reports adds up to what blipInfo announced.
        const Totals totals = totalsOf(log);
        EXPECT_GT(totals.announced, 0u);
        EXPECT_EQ(totals.announced, totals.reported);
        EXPECT_EQ(static_cast<int>(c.inlines) + 1, totals.updates); // the floating picture and the inline ones

        // A second run over the output makes nothing larger.
        const std::string again = tmp.file("again" + std::to_string(n) + ".doc");
        const svtrtest::CommandResult second = handler(out, again);
        ASSERT_EQ(0, second.exitCode) << second.output;
        EXPECT_LE(svtrtest::fileSize(again), svtrtest::fileSize(out));
        const Check twice = check(again);
        EXPECT_EQ(0, twice.status) << twice.report;
        ASSERT_EQ(1u, twice.blips.size()) << twice.report;
        EXPECT_LE(twice.blips[0].second, after.blips[0].second);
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

TEST_F(DocHandler, AReferenceIntoDataThatCannotBeCarriedKeepsDataAndItsPicturesAsRead)
{
    svtrtest::ScopedTempDir tmp;
    const std::string in = tmp.file("huge.doc"), out = tmp.file("out.doc"), log = tmp.file("log");
    copyFile(fixture("pictures.doc"), in);
    // The fixture's one paragraph with properties starts with a sprm of a 4-byte operand
    // (0x6412 at 3544): made a huge-paragraph reference past the end of "Data".
    const Bytes main = streamOf(in, L"WordDocument");
    ASSERT_EQ(0x6412, le16(main, 3544));
    patchCopy(in, "WordDocument", "b[3544:3550]=bytes([0x46,0x66,0,0,0,0x7F])");

    const svtrtest::CommandResult run = handler(in, out, "--log " + svtrtest::shellQuote(log));
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(streamOf(in, L"Data"), streamOf(out, L"Data"));
    // Only the floating picture is announced and re-encoded; the picture runs keep their
    // blocks.
    const Totals totals = totalsOf(log);
    EXPECT_EQ(1, totals.updates);
    EXPECT_EQ(totals.announced, totals.reported);
    const Walk before = walkFile(in), after = walkFile(out);
    ASSERT_EQ(before.runs.size(), after.runs.size());
    for (size_t i = 0; i < before.runs.size(); ++i)
        EXPECT_EQ(before.runs[i].location, after.runs[i].location) << i;
    // The broken reference stays what it was, and is the only fault.
    const Check checked = check(out), input = check(in);
    ASSERT_EQ(1u, input.bad.size()) << input.report;
    EXPECT_EQ(input.bad, checked.bad);
    ASSERT_EQ(1u, checked.blips.size());
    EXPECT_LT(checked.blips[0].second, input.blips.at(0).second);
}

TEST_F(DocHandler, CorpusDocumentsCompleteSoundAndRenderTheSame)
{
    svtrtest::ScopedTempDir tmp;
    std::vector<std::pair<std::string, std::string>> compared;
    int n = 0;
    for (const std::string& in : svtrtest::corpusFiles(".doc")) {
        SCOPED_TRACE(in);
        const std::string out = tmp.file("out" + std::to_string(n++) + ".doc");
        const svtrtest::CommandResult run = handler(in, out);
        if (run.exitCode != 0) {
            std::cout << "refused: " << in << ": " << run.output << "\n";
            EXPECT_TRUE(run.exitCode == 3 || run.exitCode == 2) << run.output;
            EXPECT_FALSE(svtrtest::fileExists(out));
            continue;
        }
        EXPECT_LE(svtrtest::fileSize(out), svtrtest::fileSize(in));
        const Check before = check(in), after = check(out);
        // Faults of the input's own may stay; none is added.
        for (const std::string& fault : after.bad)
            EXPECT_NE(before.bad.end(), std::find(before.bad.begin(), before.bad.end(), fault)) << fault;
        EXPECT_EQ(before.streams.at("\\x05DocumentSummaryInformation"),
                  after.streams.at("\\x05DocumentSummaryInformation"));
        EXPECT_EQ(before.storages, after.storages);
        compared.emplace_back(in, out);
    }
    ASSERT_FALSE(compared.empty());

    // Four embedded Word documents whose EMF previews the picture layer leaves alone: declined,
    // the file comes out as it was; allowed, the four fields show their results only and
    // "ObjectPool" goes. LibreOffice draws the live objects, not their previews: the reference
    // is the input with the same field rewrite, made here with python3-olefile.
    const std::string bug = svtrtest::corpusDir() + "/poi/Bug47731.doc";
    const std::string flat = tmp.file("flat.doc"), reference = tmp.file("reference.doc");
    const Check input = check(bug);
    {
        const std::string kept = tmp.file("kept.doc");
        const svtrtest::CommandResult run = handler(bug, kept);
        ASSERT_EQ(0, run.exitCode) << run.output;
        const Check after = check(kept);
        EXPECT_EQ(input.streams, after.streams);
        EXPECT_EQ(input.storages, after.storages);
    }
    const svtrtest::CommandResult run = handler(bug, flat, "--flatten yes");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("flatten=yes")) << run.output;
    EXPECT_LT(svtrtest::fileSize(flat), svtrtest::fileSize(bug));
    const Check flattened = check(flat);
    EXPECT_EQ(0, flattened.status) << flattened.report;
    ASSERT_EQ(4u, input.fields.size()) << input.report;
    ASSERT_EQ(input.fields.size(), flattened.fields.size());
    std::string table = "", text = "";
    const int begins[] = {0x800, 0x81E, 0x83C, 0x85A};
    for (size_t i = 0; i < input.fields.size(); ++i) {
        EXPECT_EQ(58, input.fields[i].second);
        EXPECT_EQ(43, flattened.fields[i].second);
        table += "b[" + std::to_string(input.fields[i].first) + "]=43\n";
        // The instruction " EMBED Word.Document.8 \s " behind each begin character (8-bit
        // text), overwritten by the plain field's, padded to the same length.
        text += "b[" + std::to_string(begins[i] + 1) + ":" + std::to_string(begins[i] + 27) +
                "]=b' SKIPIF 1 < 0'.ljust(26)\n";
    }
    for (const std::string& storage : flattened.storages)
        EXPECT_NE(0u, storage.rfind("ObjectPool", 0)) << storage;
    copyFile(bug, reference);
    patchCopy(reference, "1Table", table);
    patchCopy(reference, "WordDocument",
              "assert bytes(b[0x801:0x81B]) == b' EMBED Word.Document.8 \\\\s '\n" + text);
    compared.emplace_back(reference, flat);

    std::vector<std::string> files;
    for (const auto& c : compared) {
        files.push_back(c.first);
        files.push_back(c.second);
    }
    files.push_back(bug);
    svtrtest::prerender(files); // what fails to render fails the comparison that follows
    for (const auto& c : compared) {
        SCOPED_TRACE(c.first + " against " + c.second);
        const svtrtest::RenderComparison render = svtrtest::renderCompare(c.first, c.second);
        EXPECT_EQ(0, render.status) << render.report;
        EXPECT_GE(render.worst, 30.0) << render.report;
        EXPECT_GT(render.pages, 0);
    }
    // Against the input itself only the page count holds.
    const svtrtest::RenderComparison pages = svtrtest::renderCompare(bug, flat, 0.0);
    EXPECT_EQ(0, pages.status) << pages.report;
    EXPECT_GT(pages.pages, 0);
}

TEST_F(DocHandler, AShapeTableThatShrinksMovesEveryOffsetBehindTheDrawings)
{
    svtrtest::ScopedTempDir tmp;
    const std::string in = fixture("cropped.doc"), out = tmp.file("out.doc");
    {
        WordDocumentTestAccess doc(in, out);
        doc.parse();
        // The floating picture's table loses its wrap distance at the top (6 bytes; 0 is the
        // default, so nothing shows it).
        int shrunk = 0;
        for (Properties* shape : doc.properties())
            for (const FOPTE& entry : std::vector<FOPTE>(shape->entries()))
                if (entry.pid() == 0x385) {
                    shape->removeProperty(0x385);
                    ++shrunk;
                }
        ASSERT_EQ(1, shrunk);
        wtest::TestSettings settings;
        wtest::TestProgress progress;
        doc.doc().blipInfo(&progress);
        ASSERT_TRUE(doc.doc().optimize(&settings, &progress));
        doc.doc().write();
    }
    const Check after = check(out);
    EXPECT_EQ(0, after.status) << after.report;
    const Walk before = walkFile(in), written = walkFile(out);
    ASSERT_EQ(before.fcLcb.size(), written.fcLcb.size());
    const uint32_t fcDggInfo = before.fcLcb.at(100);
    int moved = 0;
    for (size_t i = 0; i < before.fcLcb.size(); ++i) {
        SCOPED_TRACE(i);
        uint32_t expected = before.fcLcb[i];
        if (i == 101)
            expected -= 6;
        else if (i % 2 == 0 && i != 100 && i != 174 && static_cast<int32_t>(before.fcLcb[i]) > static_cast<int32_t>(fcDggInfo))
            expected -= 6;
        moved += expected != before.fcLcb[i];
        EXPECT_EQ(expected, written.fcLcb[i]);
    }
    EXPECT_GT(moved, 1); // lcbDggInfo and at least one structure behind the drawings
    const svtrtest::RenderComparison render = svtrtest::renderCompare(in, out);
    EXPECT_EQ(0, render.status) << render.report;
    EXPECT_GE(render.worst, 30.0) << render.report;
}

namespace {

// The streams of an object storage ("ObjectPool/...") of a check, with their digests.
std::map<std::string, std::string> objectStreams(const Check& c)
{
    std::map<std::string, std::string> out;
    for (const auto& s : c.streams)
        if (s.first.rfind("ObjectPool/", 0) == 0)
            out.insert(s);
    return out;
}

} // namespace

TEST_F(DocHandler, AnObjectShownFromItsOwnStorageKeepsItsFieldAndStorage)
{
    svtrtest::ScopedTempDir tmp;
    // Flattening allowed. In object_own_picture.doc the picture character after the separator
    // is an object run: what the object shows lives in its storage alone, so the object stays
    // whole and the page shows it. In object.doc the picture character shows a picture block
    // of "Data": that object is flattened.
    struct Case {
        const char* input;
        bool kept;
    };
    std::string kept;
    for (const Case& c : {Case{"object_own_picture.doc", true}, Case{"object.doc", false}}) {
        SCOPED_TRACE(c.input);
        const std::string in = fixture(c.input), out = tmp.file(c.input);
        const svtrtest::CommandResult run = handler(in, out, "--flatten yes");
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("flatten=yes")) << run.output;
        const Check before = check(in), after = check(out);
        EXPECT_EQ(0, before.status) << before.report;
        EXPECT_EQ(0, after.status) << after.report;
        ASSERT_EQ(1u, before.fields.size()) << before.report;
        ASSERT_EQ(58, before.fields[0].second);
        ASSERT_FALSE(objectStreams(before).empty()) << before.report;
        ASSERT_EQ(before.fields.size(), after.fields.size()) << after.report;
        if (c.kept) {
            EXPECT_EQ(58, after.fields[0].second) << "the field stays an embedded object";
            EXPECT_EQ(before.storages, after.storages);
            EXPECT_EQ(objectStreams(before), objectStreams(after));
            kept = out;
        } else {
            EXPECT_EQ(43, after.fields[0].second);
            EXPECT_TRUE(objectStreams(after).empty()) << after.report;
            EXPECT_EQ(1u, after.pictures.size()) << "its picture block stays" << after.report;
        }
    }
    ASSERT_FALSE(kept.empty());
    svtrtest::prerender({fixture("object_own_picture.doc"), kept});
    const svtrtest::RenderComparison render = svtrtest::renderCompare(fixture("object_own_picture.doc"), kept);
    EXPECT_EQ(0, render.status) << render.report;
    EXPECT_GE(render.worst, 30.0) << render.report;
    EXPECT_GT(render.pages, 0);
}

TEST_F(DocHandler, CraftedStreamsFinishInBoundedWorkAndMemory)
{
    svtrtest::ScopedTempDir tmp;
    // Under an allocation cap of 1 MiB (the largest single allocation; reading these the way
    // the engine once did grows "Data" to megabytes or fails the run) with flattening allowed:
    // a paragraph reference fanning out a hundred times over three levels of blocks, the page
    // of the picture runs named a thousand times more by the character bin table, and a
    // footnote count that makes the subdocuments' starts overflow (the objects stay).
    struct Case {
        const char* input;
        bool objectsKept;
    };
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options =
        std::string(asan != nullptr ? asan : "") + ":max_allocation_size_mb=1:allocator_may_return_null=1";
    for (const Case& c : {Case{"fanout.doc", false}, Case{"repeated_pages.doc", false}, Case{"counts.doc", true}}) {
        SCOPED_TRACE(c.input);
        const std::string in = fixture(c.input), out = tmp.file(c.input);
        const svtrtest::CommandResult run =
            svtrtest::run("ASAN_OPTIONS=" + svtrtest::shellQuote(options) + " " + svtrtest::shellQuote(SVTR_HANDLER_PATH) +
                          " --kind doc --flatten yes -i " + svtrtest::shellQuote(in) + " -o " + svtrtest::shellQuote(out) +
                          " 2>&1");
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_LE(svtrtest::fileSize(out), svtrtest::fileSize(in));
        const Check before = check(in), after = check(out);
        EXPECT_EQ(0, after.status) << after.report;
        EXPECT_EQ(before.pictures.size(), after.pictures.size()) << after.report;
        const std::string dataIn = before.streams.at("Data"), dataOut = after.streams.at("Data");
        EXPECT_LE(std::stoull(dataOut.substr(dataOut.find(' ') + 1)), std::stoull(dataIn.substr(dataIn.find(' ') + 1)));
        if (c.objectsKept) {
            EXPECT_EQ(before.fields, after.fields);
            EXPECT_EQ(before.storages, after.storages);
            EXPECT_EQ(objectStreams(before), objectStreams(after));
        }
    }
}

TEST(DocCheck, AShapeOnlyBlockEndingDataIsReadWithinTheStream)
{
    svtrtest::ScopedTempDir tmp;
    // One picture run (character 0x01 at fcMin) on character page 3, pointing at the only
    // block of "Data": a picture header (mm 0x64) and a shape container, no blip store entry.
    FibSpec spec;
    spec.fcLcb.assign(2u * spec.pairs, 0);
    spec.fcLcb[63] = 2;  // the DOP at the table's start
    spec.fcLcb[24] = 16; // the character bin table: one entry
    spec.fcLcb[25] = 12;
    spec.firstTextByte = 0x01;
    Bytes main = spec.build();
    main[0x24] = 0x62;
    main[0x25] = 0x6A;
    main.resize(4 * 512, 0);
    const uint32_t page = 3 * 512;
    set32(main, page, spec.fcMin());
    set32(main, page + 4, spec.fcMin() + 1);
    main[page + 8] = 200; // the CHPX at word 200 of the page
    const Bytes chpx = {6, 0x03, 0x6A, 0, 0, 0, 0};
    std::copy(chpx.begin(), chpx.end(), main.begin() + page + 400);
    main[page + 511] = 1;
    Bytes table(16, 0);
    put32(table, spec.fcMin());
    put32(table, spec.fcMin() + 1);
    put32(table, 3);
    table.resize(64, 0);
    Bytes shape = {0x0F, 0x00, 0x04, 0xF0};
    put32(shape, 16);
    const Bytes fsp = {0x02, 0x0A, 0x0A, 0xF0, 8, 0, 0, 0, 0x01, 0x04, 0, 0, 0x00, 0x0A, 0, 0};
    shape.insert(shape.end(), fsp.begin(), fsp.end());
    Bytes data(68, 0);
    set32(data, 0, static_cast<uint32_t>(68 + shape.size()));
    data[4] = 68;
    data[6] = 0x64;
    data.insert(data.end(), shape.begin(), shape.end());
    const std::string in = tmp.file("shape-only.doc"), out = tmp.file("out.doc");
    buildCompoundFile(in, {{L"WordDocument", main}, {L"0Table", table}, {L"Data", data}});
    {
        wtest::TestSettings settings;
        wtest::TestProgress progress;
        WordDocument doc(wide(in), wide(out));
        ASSERT_TRUE(doc.parsed());
        doc.blipInfo(&progress);
        ASSERT_TRUE(doc.optimize(&settings, &progress));
        doc.write();
    }
    ASSERT_EQ(data, streamOf(out, L"Data")) << "the block is carried as it is and still ends the stream";
    for (const std::string& file : {in, out}) {
        SCOPED_TRACE(file);
        const Check c = check(file);
        EXPECT_EQ(0, c.status) << c.report;
        EXPECT_EQ(std::vector<uint32_t>({0}), c.pictures) << c.report;
        EXPECT_TRUE(c.bad.empty()) << c.report;
    }
}
