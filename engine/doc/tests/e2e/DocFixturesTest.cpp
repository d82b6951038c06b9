// The LibreOffice-made .doc fixtures (testdata/doc/make_fixtures.py, made once per run and
// kept by the script's content) read through the engine's document streams and compared with
// the independent walker, with the facts the fixtures are made to show.
#include "DocFileCheck.h"
#include "TestSupport.h"
#include "WordDocumentAccess.h"

#include "api/CommandLine.h"
#include "doc/CharacterPropertyExceptions.h"
#include "drawing/Blip.h"
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/Properties.h"

#include "doc/TableStream.h"
#include "storage/OLEStorage.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace doctest;
using namespace svtrengine;

namespace {

class DocFixtures : public ::testing::Test {
protected:
    // Runs once per suite, before any test, so every test shares one fixture folder.
    static void SetUpTestSuite() { s_folder = cachedDocFixtures(); }
    static std::string fixture(const std::string& name) { return s_folder + "/" + name; }
    static std::string s_folder;
};

// Stays empty until SetUpTestSuite fills it.
std::string DocFixtures::s_folder;

} // namespace

TEST_F(DocFixtures, PatchedDocumentReadsAsTheWalkerReadsIt)
{
    const std::string path = fixture("pictures.doc");
    // The walker reads the file on its own; the engine read is given that walk and must agree with
    // it before the fixture's own facts are checked.
    const Walk walk = walkFile(path);
    const EngineRead read = readWithEngine(path, walk);
    expectSameAsWalker(walk, read);

    EXPECT_EQ(0x101, read.nFib);
    EXPECT_EQ(0x6A62, read.magic);
    EXPECT_TRUE(read.table1);
    EXPECT_FALSE(read.encrypted);
    EXPECT_FALSE(read.complex);
    EXPECT_EQ(136, read.pairs);
    EXPECT_TRUE(read.dataValid);
    // One 16-bit piece at 0x800.
    ASSERT_EQ(1u, read.pieces.size());
    // The first field of the piece is 0 and the third is 0x800; the middle field is not checked.
    EXPECT_EQ(0, std::get<0>(read.pieces[0]));
    EXPECT_EQ(0x800u, std::get<2>(read.pieces[0]));
    // The floating picture's anchor.
    ASSERT_EQ(1u, read.fspas.size());
    // The shape id 1026 followed by the rectangle that the third test expects as the floating
    // picture's anchor.
    EXPECT_EQ((std::vector<int32_t>{1026, 2835, 315, 6434, 2886}), read.fspas[0]);

    // The inline pictures: picture runs at two places of "Data", the first at 0, each a PICF
    // block with a 68-byte header.
    std::set<uint32_t> locations;
    // Only picture runs are collected; the set merges runs that share a block, so two entries mean
    // two distinct blocks.
    for (const Walk::Run& run : read.runs) {
        EXPECT_NE("ole", run.kind);
        EXPECT_NE("data", run.kind);
        if (run.kind == "picture")
            locations.insert(run.location);
    }
    ASSERT_EQ(2u, locations.size());
    EXPECT_EQ(0u, *locations.begin());
    // Data is opened straight from the storage, apart from the document, to check the blocks
    // themselves.
    OLEStorage storage;
    storage.open(svstring(path.begin(), path.end()));
    DataStream data(storage);
    ASSERT_TRUE(data.valid());
    uint64_t end = 0;
    // The set iterates in ascending order; end is the previous block's end, so for example a block
    // at 0 with lcb 500 requires the next block to start at 500 or later.
    for (uint32_t at : locations) {
        EXPECT_LE(end, at) << "blocks do not overlap";
        data.bytes().seek(at, 0);
        const uint32_t lcb = data.bytes().read32();
        EXPECT_EQ(68, data.bytes().read16()) << "cbHeader of the block at " << at;
        // The sum is widened to 64 bits so at plus lcb cannot wrap.
        end = static_cast<uint64_t>(at) + lcb;
        EXPECT_LE(end, data.bytes().size()) << "the block at " << at << " lies inside Data";
    }
}

TEST_F(DocFixtures, LibreOfficeMagicAndPasswordCopies)
{
    {
        const std::string path = fixture("pictures_lo.doc");
        const Walk walk = walkFile(path);
        const EngineRead read = readWithEngine(path, walk);
        expectSameAsWalker(walk, read);
        // This copy differs in magic but must still share nFib and its single FSPA with the
        // walker.
        EXPECT_EQ(0x6C6F, read.magic);
        EXPECT_EQ(0x101, read.nFib);
        ASSERT_EQ(1u, read.fspas.size());
    }
    {
        const std::string path = fixture("pictures_password.doc");
        const Walk walk = walkFile(path);
        const EngineRead read = readWithEngine(path, walk);
        expectSameAsWalker(walk, read);
        // For the password copy, only walker agreement and the encrypted flag are checked.
        EXPECT_TRUE(read.encrypted);
    }
}

TEST_F(DocFixtures, DrawingLayerAndInlinePicturesOptimizedAndRebuilt)
{
    svtrtest::ScopedTempDir dir;
    const std::string output = dir.file("out.doc");
    PSettings settings;
    PProgress progress;
    {
        // The scope closes the document before the script reads the output.
        WordDocumentTestAccess doc(fixture("pictures.doc"), output);
        ASSERT_TRUE(doc.openStreams());
        doc.readDrawing();
        // Anchors are resolved against the blip store entries, so readDrawing comes first, and
        // chpx pages are parsed before their anchors are set.
        doc.shapeAddresses()->setAnchors(doc.fbse());
        doc.parseChpx();
        for (FKPCHPX* page : doc.pages())
            page->setAnchor(doc.fbse());

        // The floating picture: the only blip store entry, its shape at its FSPA.
        ASSERT_EQ(1u, doc.fbse().size());
        FileBlipStoreEntry* entry = doc.fbse()[0];
        EXPECT_EQ(msoblipJPEG, entry->type());
        ASSERT_NE(nullptr, entry->blip());
        ASSERT_EQ(1u, entry->blip()->propertiesPointers().size());
        EXPECT_EQ((MSORECT{2835, 315, 6434, 2886}), entry->blip()->propertiesPointers()[0]->anchor());

        // The inline pictures at their displayed sizes: dxaGoal and dyaGoal scaled by mx and my
        // (2400 x 1800 at 1800/1000; 1350 x 1050 at 2133/1000, truncated).
        std::vector<CharacterPropertyExceptions*> inlines;
        for (FKPCHPX* page : doc.pages())
            for (CharacterPropertyExceptions* p : page->pictures())
                if (p->isPicture() && !p->drawnObject())
                    inlines.push_back(p);
        ASSERT_EQ(2u, inlines.size());
        // For example, 2400 * 1800 / 1000 = 4320 and 1800 * 1800 / 1000 = 3240; 1350 * 2133 / 1000
        // = 2879.55 truncates to 2879 and 1050 * 2133 / 1000 = 2239.65 to 2239.
        const MSORECT anchors[] = {{0, 0, 4320, 3240}, {0, 0, 2879, 2239}};
        for (size_t i = 0; i < inlines.size(); ++i) {
            ASSERT_EQ(1u, inlines[i]->shapes().size());
            EXPECT_EQ(anchors[i], inlines[i]->shapes()[0]->anchor()) << "picture " << i;
        }

        // The size is taken before optimizing so a real reduction can be required.
        const unsigned before = entry->blip()->size();
        entry->blip()->optimize(entry, settings.dotsPerInch(), settings.dotsPerInch(), WordDocument::m_slideSize,
                                &settings, false);
        EXPECT_TRUE(entry->blip()->optimized());
        EXPECT_LT(entry->blip()->size(), before);
        // The inline sizes are recorded before the pages optimize them in place.
        std::vector<unsigned> inlineBefore;
        for (CharacterPropertyExceptions* p : inlines)
            inlineBefore.push_back(p->pBlip()->size());
        for (FKPCHPX* page : doc.pages())
            ASSERT_TRUE(page->optimize(settings.dotsPerInch(), settings.dotsPerInch(), WordDocument::m_slideSize,
                                       &settings, &progress));
        for (size_t i = 0; i < inlines.size(); ++i) {
            EXPECT_TRUE(inlines[i]->pBlip()->optimized()) << "picture " << i;
            EXPECT_LT(inlines[i]->pBlip()->size(), inlineBefore[i]) << "picture " << i;
        }

        // The inline blocks written to a fresh "Data" stream, the runs pointed at them.
        doc.doc().create();
        doc.main()->write(doc.doc().oleStorage(), static_cast<unsigned int>(doc.main()->bytes().size()));
        doc.table()->write(doc.doc().oleStorage());
        doc.data()->create(doc.doc().oleStorage());
        for (FKPCHPX* page : doc.pages())
            page->write(doc.data()->bytes());
        doc.doc().commit();
    }

    // stderr is merged into the captured output so a failing script shows its message.
    const auto r = svtrtest::run(std::string(svtrtest::python()) + " " +
                                 svtrtest::shellQuote(svtrtest::sourceDir() + "/engine/doc/tests/inline_blocks.py") +
                                 " " + svtrtest::shellQuote(output) + " 2>&1");
    ASSERT_EQ(0, r.exitCode) << r.output;
    std::istringstream lines(r.output);
    std::string line;
    std::vector<std::string> verdicts;
    std::vector<std::pair<int, int>> sizes;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string kind, verdict;
        uint32_t loc, lcb, cb, container, bse, blip;
        int w, h;
        in >> kind >> loc >> lcb >> cb >> container >> bse >> blip >> w >> h;
        std::getline(in, verdict);
        verdicts.push_back(verdict);
        sizes.emplace_back(w, h);
    }
    EXPECT_EQ(std::vector<std::string>({" ok", " ok"}), verdicts) << r.output;
    // Both pictures are smaller than their displayed size at 128 dpi: re-encoded, not scaled.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{160, 120}, {90, 70}}), sizes);
}
