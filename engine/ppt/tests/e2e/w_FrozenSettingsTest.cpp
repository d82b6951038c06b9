// The driver on whole presentations with settings that allow no change of any picture: every
// blip comes out byte for byte as it went in (a PNG at most re-encoded without loss), and
// the deck renders the same.
#include "../w_TestSettings.h"
#include "TestSupport.h"

#include "drawing/FileBlipStoreEntry.h"
#include "foundation/Compatibility.h"
#include "ppt/Document.h"
#include "ppt/EmbeddedPPT.h"
#include "ppt/PowerPointPresentation.h"
#include "storage/OLEStorage.h"
#include "storage/OLEStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace svtrengine;

namespace {

// Empty when the stream cannot be opened; a zero-size stream is not read at all.
std::vector<unsigned char> streamBytes(OLEStorage& storage, const wchar_t* name)
{
    OLEStream stream;
    std::vector<unsigned char> bytes;
    if (!stream.open(storage, name))
        return bytes;
    bytes.resize(stream.size());
    if (!bytes.empty())
        stream.read(bytes.data(), static_cast<unsigned int>(bytes.size()));
    return bytes;
}

// The BLIP record of every valid blip store entry, in blip store order.
std::vector<std::vector<unsigned char>> blips(const std::string& path)
{
    // The presentation is only read here; nothing in this function writes to the second path.
    PowerPointPresentation ppt(fromUTF8Path(path), L"unused");
    EXPECT_TRUE(ppt.usable()) << path;
    const std::vector<unsigned char> pictures = streamBytes(ppt.oleStorage(), L"Pictures");
    std::vector<std::vector<unsigned char>> out;
    for (const FileBlipStoreEntry* e : ppt.document()->fbsePointers()) {
        // The 64-bit sum cannot wrap; entries that are invalid or run past the stream become empty
        // records, so both lists keep one element per entry and indices line up between input and
        // output.
        if (!e->valid() || static_cast<uint64_t>(e->offset()) + e->blipSize() > pictures.size()) {
            out.emplace_back();
            continue;
        }
        out.emplace_back(pictures.begin() + e->offset(), pictures.begin() + e->offset() + e->blipSize());
    }
    return out;
}

// PNG data of a PNG BLIP record (one or two identifiers, then a tag byte); empty otherwise.
std::vector<unsigned char> pngData(const std::vector<unsigned char>& record)
{
    // The record type is the little-endian word at bytes 2 and 3; shorter records or other types
    // give no PNG data.
    if (record.size() < 8 || (record[2] | record[3] << 8) != 0xF01E)
        return {};
    // The instance is the upper 12 bits of the first little-endian word.
    const unsigned instance = (record[0] | record[1] << 8) >> 4;
    // Instance 0x6E1 carries two 16-byte identifiers, others one: the data starts after 8 + 32 + 1
    // = 41 bytes or 8 + 16 + 1 = 25.
    const size_t header = 8 + (instance == 0x6E1 ? 32 : 16) + 1;
    return record.size() > header ? std::vector<unsigned char>(record.begin() + header, record.end())
                                  : std::vector<unsigned char>();
}

// The same record, or for PNG (which the optimizer re-encodes losslessly when that is
// smaller, whatever the settings) the same pixels.
bool sameBlip(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
              const svtrtest::ScopedTempDir& tmp)
{
    // Identical records need no decoding; the script runs only for PNG pairs that differ.
    if (a == b)
        return true;
    const std::vector<unsigned char> pa = pngData(a), pb = pngData(b);
    if (pa.empty() || pb.empty())
        return false;
    // The same two file names are overwritten on each call.
    svtrtest::writeFile(tmp.file("a.png"), pa);
    svtrtest::writeFile(tmp.file("b.png"), pb);
    // The pixels count as the same only when the script exits with status 0.
    return svtrtest::run(std::string(svtrtest::python()) + " "
                         + svtrtest::shellQuote(svtrtest::sourceDir() + "/engine/ppt/tests/e2e/ppt_check.py")
                         + " samepixels " + svtrtest::shellQuote(tmp.file("a.png")) + " "
                         + svtrtest::shellQuote(tmp.file("b.png")))
               .exitCode
        == 0;
}

void runFrozen(const std::string& in, const std::string& out, bool flatten = false)
{
    wtest::TestSettings settings(true, flatten);
    wtest::TestProgress progress(0, flatten);
    PowerPointPresentation ppt(fromUTF8Path(in), fromUTF8Path(out));
    ASSERT_TRUE(ppt.usable());
    EmbeddedPPTList list;
    // The sequence used here: blip information first, then embedded presentations, each optimized
    // from the last one found back to the first, then the list is emptied before the presentation
    // itself is optimized and written.
    ppt.blipInfo(&progress);
    ppt.embeddedObject(&settings, &progress, list);
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        ASSERT_TRUE((*it)->optimize());
    list.clear();
    ASSERT_TRUE(ppt.optimize(&settings, &progress));
    // The result of write is not checked; its effect shows in the blip and render comparisons.
    ppt.write(&settings);
}

} // namespace

TEST(FrozenSettings, EveryBlipIsKeptByteForByteAndTheDeckRendersTheSame)
{
    const std::string corpus = svtrtest::corpusDir();
    const std::vector<std::string> decks = {
        svtrtest::testdataDir() + "/ppt/w/photo.ppt", corpus + "/poi/pictures.ppt",
        corpus + "/poi/54541_cropped_bitmap.ppt", corpus + "/tika/testPPT_2imgs.ppt",
        corpus + "/debian/at_1_phase_example.ppt", corpus + "/poi/41246-1.ppt", corpus + "/poi/customGeo.ppt",
    };
    svtrtest::ScopedTempDir tmp;
    std::vector<std::string> outputs, rendered;
    for (const std::string& in : decks) {
        // Outputs are named out0.ppt, out1.ppt, ... after the number of decks already done.
        const std::string out = tmp.file("out" + std::to_string(outputs.size()) + ".ppt");
        runFrozen(in, out);
        const auto before = blips(in), after = blips(out);
        // Both lists hold one element per blip store entry, so equal sizes mean the blip store
        // kept its length.
        ASSERT_EQ(before.size(), after.size()) << in;
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE(sameBlip(before[i], after[i], tmp)) << in << ": blip " << i + 1;
        outputs.push_back(out);
        // Inputs and outputs go in pairs so the single prerender call covers both sides of every
        // comparison.
        rendered.push_back(in);
        rendered.push_back(out);
    }
    svtrtest::prerender(rendered);  // one LibreOffice start; failures show in the comparisons
    for (size_t n = 0; n < decks.size(); ++n) {
        const std::string& in = decks[n];
        const std::string& out = outputs[n];
        const svtrtest::RenderComparison r = svtrtest::renderCompare(in, out);
        // Comparing the input with itself tells an input LibreOffice cannot render from an output
        // it cannot; only the former is skipped.
        if (r.status == 2 && svtrtest::renderCompare(in, in).status == 2)
            continue;  // LibreOffice cannot render the input
        EXPECT_EQ(0, r.status) << in << "\n" << r.report;
        // Beyond a status of 0, the worst score of the comparison must exceed 60.
        EXPECT_GT(r.worst, 60.0) << in << "\n" << r.report;
    }
}

TEST(FrozenSettings, FlattenedObjectsLeaveAFullSaveThatRendersTheSame)
{
    const std::string corpus = svtrtest::corpusDir();
    const std::vector<std::string> decks = {corpus + "/poi/ole2-embedding-2003.ppt", corpus + "/tika/testPPT_embeded.ppt"};
    svtrtest::ScopedTempDir tmp;
    std::vector<std::string> rendered;
    for (size_t n = 0; n < decks.size(); ++n) {
        const std::string& in = decks[n];
        const std::string out = tmp.file("out" + std::to_string(n) + ".ppt");
        // The same frozen settings, but with flattening on.
        runFrozen(in, out, true);
        const svtrtest::CommandResult check = svtrtest::run(
            std::string(svtrtest::python()) + " "
            + svtrtest::shellQuote(svtrtest::sourceDir() + "/engine/ppt/tests/e2e/ppt_check.py") + " structure "
            + svtrtest::shellQuote(in) + " " + svtrtest::shellQuote(out) + " --flattened");
        // The script's structure check, given --flattened, must exit with status 0; its output is
        // shown otherwise.
        EXPECT_EQ(0, check.exitCode) << in << "\n" << check.output;
        rendered.push_back(in);
        rendered.push_back(out);
    }
    svtrtest::prerender(rendered);  // one LibreOffice start; failures show in the comparisons
    for (size_t n = 0; n < decks.size(); ++n) {
        const std::string& in = decks[n];
        // Rebuilds the name the first loop gave this deck's output.
        const std::string out = tmp.file("out" + std::to_string(n) + ".ppt");
        const svtrtest::RenderComparison r = svtrtest::renderCompare(in, out);
        // Only the status is checked here, with no threshold on the score.
        EXPECT_EQ(0, r.status) << in << "\n" << r.report;
    }
}
