// Character property pages over synthetic FKPs in 8-bit and 16-bit text: picture runs, drawn
// objects found through the paragraph end's look-back, EMBED fields with the picture character
// in the separator's run or in the next, separators that start no object, field begins
// estimated across pages of one document whatever other document is parsed in between, and
// objects flattened only when their picture lies in "Data".
#include "DocBytes.h"

#include "api/CommandLine.h"

#include "doc/CharacterPropertyExceptions.h"
#include "doc/FKPCHPX.h"
#include "doc/MainStream.h"
#include "doc/PieceTable.h"
#include "doc/PlcfFld.h"
#include "doc/TableStream.h"
#include "storage/StreamPair.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace svtrengine;
using doctest::Bytes;

namespace {

const uint32_t textStart = 0xA00;
const int firstPage = 3;

// One run: its characters and what its CHPX holds (none, a picture location, or an object).
struct TextRun {
    std::string text;
    enum Kind { None, Picture, Object, Data } kind = None;
    uint32_t location = 0;
};

TextRun plain(const std::string& text) { return TextRun{text, TextRun::None, 0}; }
TextRun picture(const std::string& text, uint32_t location) { return TextRun{text, TextRun::Picture, location}; }
TextRun object(const std::string& text, uint32_t number) { return TextRun{text, TextRun::Object, number}; }
// A run whose location points at a data block (sprmCFData after the location).
TextRun dataRun(const std::string& text, uint32_t location) { return TextRun{text, TextRun::Data, location}; }

Bytes chpxOf(const TextRun& run)
{
    Bytes sprms;
    if (run.kind == TextRun::Object)
        sprms.insert(sprms.end(), {0x0A, 0x08, 0x01});
    sprms.insert(sprms.end(), {0x03, 0x6A});
    doctest::put32(sprms, run.location);
    if (run.kind == TextRun::Data)
        sprms.insert(sprms.end(), {0x06, 0x08, 0x01});
    Bytes out = {static_cast<unsigned char>(sprms.size())};
    out.insert(out.end(), sprms.begin(), sprms.end());
    return out;
}

// A "WordDocument" stream holding pages firstPage, firstPage + 1, ... with the given runs;
// the text of all pages follows one another from textStart.
struct Pages {
    Pages(bool wideText, const std::vector<std::vector<TextRun>>& pages,
          const doctest::FibSpec& spec = doctest::FibSpec())
        : wide(wideText)
    {
        const size_t width = wide ? 2 : 1;
        Bytes main = spec.build();
        main.resize(textStart, 0);
        uint32_t fc = textStart;
        std::vector<std::vector<uint32_t>> fcs;
        for (const auto& runs : pages) {
            fcs.emplace_back();
            for (const TextRun& r : runs) {
                fcs.back().push_back(fc);
                for (char c : r.text) {
                    main.push_back(static_cast<unsigned char>(c));
                    if (wide)
                        main.push_back(0);
                }
                fc += static_cast<uint32_t>(r.text.size() * width);
            }
            fcs.back().push_back(fc);
        }
        main.resize(fc + 64, 0);
        for (size_t p = 0; p < pages.size(); ++p) {
            Bytes page(512, 0);
            const auto& runs = pages[p];
            for (size_t i = 0; i < fcs[p].size(); ++i)
                doctest::set32(page, 4 * i, fcs[p][i]);
            size_t top = 511;
            for (size_t i = 0; i < runs.size(); ++i) {
                if (runs[i].kind == TextRun::None)
                    continue;
                const Bytes chpx = chpxOf(runs[i]);
                top = (top - chpx.size()) & ~size_t(1);
                std::copy(chpx.begin(), chpx.end(), page.begin() + top);
                page[4 * (runs.size() + 1) + i] = static_cast<unsigned char>(top / 2);
            }
            page[511] = static_cast<unsigned char>(runs.size());
            std::copy(page.begin(), page.end(), main.begin() + (firstPage + p) * 512);
        }
        runFCs = fcs;
        pair.reset(new MemoryStreamPair(main));
        stream.reset(new MainStream(*pair));
        // One piece from textStart in the text's encoding.
        // (At offset 1: a Clx at 0 counts as none.)
        Bytes clx = {0, 2};
        doctest::put32(clx, 16);
        doctest::put32(clx, 0);
        doctest::put32(clx, 4000);
        doctest::put16(clx, 0);
        doctest::put32(clx, wide ? textStart : (0x40000000u | (textStart * 2)));
        doctest::put16(clx, 0);
        MemoryStreamPair table(clx);
        pieces.read(table, 1, static_cast<unsigned int>(clx.size() - 1));
        EXPECT_FALSE(pieces.empty());
    }

    std::unique_ptr<FKPCHPX> page(size_t p, FKPCHPX::ParseState& state, DataStream* data = nullptr)
    {
        return std::unique_ptr<FKPCHPX>(
            new FKPCHPX(nullptr, stream.get(), data, pieces, firstPage + static_cast<int>(p), nullptr, state));
    }
    int fc(size_t p, size_t run) const { return static_cast<int>(runFCs[p][run]); }

    bool wide;
    std::vector<std::vector<uint32_t>> runFCs;
    std::unique_ptr<MemoryStreamPair> pair;
    std::unique_ptr<MainStream> stream;
    PieceTable pieces;
};

std::vector<uint32_t> pictureLocations(const FKPCHPX& page)
{
    std::vector<uint32_t> out;
    for (const CharacterPropertyExceptions* p : page.pictures())
        out.push_back(p->picLocation());
    return out;
}

const std::string embedWord = "\x13 EMBED Word.Document.8 \\s ";

} // namespace

TEST(CharacterPages, PictureAndDrawnObjectRuns)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16-bit" : "8-bit");
        // A picture run; a drawn object (anchor, picture character, then the paragraph end);
        // an anchor whose paragraph end follows another character.
        Pages doc(wide, {{plain("Ab"), picture("\x01", 10), picture("\x08\x01", 11), picture("\x0D", 12),
                          picture("\x08x", 13), picture("\x0D", 14), picture("\x01", 15)}});
        FKPCHPX::ParseState state;
        auto page = doc.page(0, state);
        EXPECT_EQ(7, page->crun());
        EXPECT_EQ(std::vector<uint32_t>({10, 11, 15}), pictureLocations(*page));
        EXPECT_FALSE(page->pictures()[0]->drawnObject());
        EXPECT_TRUE(page->pictures()[1]->drawnObject());
        EXPECT_FALSE(page->pictures()[2]->drawnObject());
        EXPECT_TRUE(page->objects().empty());
        EXPECT_EQ(0, page->offset(0)) << "a run without CHPX";
        EXPECT_THROW(page->offset(7), std::out_of_range);
    }
}

TEST(CharacterPages, EmbeddedObjectFields)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16-bit" : "8-bit");
        const int w = wide ? 2 : 1;
        Pages doc(wide, {{// The picture character in the separator's run.
                          plain(embedWord), object("\x14\x01\x15", 41), plain("z"),
                          // In the run after the separator: that run is the picture's and is
                          // not classified again.
                          plain("\x13 EMBED Package "), object("\x14", 42), picture("\x01", 77), plain("\x15z"),
                          // Separators that start no object clear the field begin...
                          plain(embedWord), picture("\x14x\x15", 50), plain(embedWord), picture("\x14\x01y\x15", 51),
                          // ...so the next object's begin is estimated from the run before it.
                          plain("q"), object("\x14\x01\x15", 43)}});
        FKPCHPX::ParseState state;
        auto page = doc.page(0, state);
        EXPECT_EQ(std::vector<uint32_t>({41, 77, 43}), pictureLocations(*page));
        ASSERT_EQ(3u, page->objects().size());
        const FKPCHPX::EOStreams& first = page->objects()[0];
        EXPECT_EQ(41, first.object->eostreamID());
        EXPECT_EQ(doc.fc(0, 0), first.fc);
        EXPECT_FALSE(first.icon);
        EXPECT_FALSE(first.package);
        const FKPCHPX::EOStreams& second = page->objects()[1];
        EXPECT_EQ(42, second.object->eostreamID());
        EXPECT_EQ(doc.fc(0, 3), second.fc);
        EXPECT_TRUE(second.package);
        const FKPCHPX::EOStreams& third = page->objects()[2];
        EXPECT_EQ(43, third.object->eostreamID());
        EXPECT_EQ(doc.fc(0, 11) - w, third.fc);
        EXPECT_TRUE(page->IsIconOrPackage(doc.fc(0, 3)));
        EXPECT_FALSE(page->IsIconOrPackage(doc.fc(0, 0)));
        EXPECT_FALSE(page->IsIconOrPackage(12345));
    }
}

TEST(CharacterPages, FieldBeginEstimateBelongsToItsDocument)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16-bit" : "8-bit");
        const int w = wide ? 2 : 1;
        // Document A: its second page starts with a separator whose begin started no run.
        const std::vector<std::vector<TextRun>> a = {{plain("one"), plain("two")}, {object("\x14\x01\x15", 7)}};
        // Document B ends its page elsewhere.
        const std::vector<std::vector<TextRun>> b = {{plain("a"), plain("longer text here")}};
        auto objectFc = [](const FKPCHPX& page) { return page.objects().at(0).fc; };

        Pages alone(wide, a);
        FKPCHPX::ParseState s;
        alone.page(0, s);
        const int expected = objectFc(*alone.page(1, s));
        EXPECT_EQ(alone.fc(0, 1) - w, expected) << "the first page's last position, one character back";

        Pages docA(wide, a), docB(wide, b);
        FKPCHPX::ParseState stateA, stateB;
        docA.page(0, stateA);
        docB.page(0, stateB);
        EXPECT_NE(stateA.prevRgfc, stateB.prevRgfc);
        EXPECT_EQ(expected, objectFc(*docA.page(1, stateA))) << "B parsed in between";

        FKPCHPX::ParseState stateB2, stateA2;
        docB.page(0, stateB2);
        docA.page(0, stateA2);
        EXPECT_EQ(expected, objectFc(*docA.page(1, stateA2))) << "B parsed first";
        EXPECT_EQ(stateB.prevRgfc, stateB2.prevRgfc);
    }
}

TEST(CharacterPages, DataRunsCarriedWhateverTheirCharacter)
{
    // Data: 3 filler bytes, a block of 9 bytes (its length counts itself), then 2 more bytes.
    Bytes block = {9, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'};
    const Bytes dataBytes = doctest::concat({Bytes(3, 0xEE), block, Bytes(2, 0xDD)});
    struct Case {
        const char* name;
        uint32_t location;
        bool carriable;
    };
    for (const Case& c : {Case{"inside", 3, true}, Case{"length past the end", 5, false},
                          Case{"location past the end", 100, false}}) {
        SCOPED_TRACE(c.name);
        // Form-field data on a field begin, then on an ordinary character; the picture
        // character's data run is read once.
        Pages doc(false, {{plain("Ab"), dataRun("\x13", c.location), plain(" FORMTEXT \x14x\x15"),
                           dataRun("q", c.location), dataRun("\x01", 3)}});
        MemoryStreamPair dataPair(dataBytes);
        DataStream data(dataPair);
        FKPCHPX::ParseState state;
        auto page = doc.page(0, state, &data);
        EXPECT_EQ(std::vector<uint32_t>({3}), pictureLocations(*page));
        ASSERT_EQ(2u, page->dataRuns().size());
        EXPECT_EQ(c.location, page->dataRuns()[0]->picLocation());
        EXPECT_EQ(c.carriable, page->carriable());
        if (!c.carriable)
            continue;
        page->write(dataPair);
        // The picture character's block, then the two data runs' blocks, each run pointed at
        // its copy.
        EXPECT_EQ(doctest::concat({block, block, block}), dataPair.output());
        const Bytes& mainOut = doc.pair->output();
        EXPECT_EQ(9u, doctest::at32(mainOut, page->offset(1) + 3));
        EXPECT_EQ(18u, doctest::at32(mainOut, page->offset(3) + 3));
        EXPECT_EQ(0u, doctest::at32(mainOut, page->offset(4) + 3));
    }
}

TEST(CharacterPages, RunFcsAndCrun)
{
    // 0x600 stands for 0x800; a crun byte of 0x80 or more is a page without runs.
    Bytes main = doctest::FibSpec().build();
    main.resize(0xC00, 0);
    main[0x800] = 0x01;
    const uint32_t page = 0xA00;
    doctest::set32(main, page, 0x600);
    doctest::set32(main, page + 4, 0x801);
    main[page + 511] = 1;
    MemoryStreamPair pair(main);
    MainStream stream(pair);
    PieceTable pieces;
    FKPCHPX::ParseState state;
    FKPCHPX fkp(nullptr, &stream, nullptr, pieces, 5, nullptr, state);
    EXPECT_EQ(std::vector<int>({0x800, 0x801}), fkp.runFCs());
    EXPECT_EQ(1, fkp.size()) << "the picture character read at 0x800";

    main[page + 511] = 0x80;
    MemoryStreamPair none(main);
    MainStream noRuns(none);
    FKPCHPX empty(nullptr, &noRuns, nullptr, pieces, 5, nullptr, state);
    EXPECT_EQ(0, empty.crun());
    EXPECT_EQ(0, empty.size());
}

TEST(CharacterPages, OptimizeStopsWhenProgressCancels)
{
    // Three picture runs and a drawn object; the pictures hold no blip, so each optimization
    // leaves its picture alone and only the reports count.
    struct Cancelling : Progress {
        int calls = 0;
        unsigned reported = 0;
        int cancelAt;
        explicit Cancelling(int at) : cancelAt(at) {}
        void fillBar() override {}
        bool flattenEmbeddedObjects(const std::wstring&) override { return false; }
        void size(unsigned int, bool) override {}
        bool update(unsigned int units, bool) override
        {
            reported += units;
            return ++calls == cancelAt;
        }
    };
    Pages doc(false, {{picture("\x01", 1), picture("\x08\x01", 2), picture("\x0D", 3), picture("\x01", 4),
                       picture("\x01", 5)}});
    FKPCHPX::ParseState state;
    auto page = doc.page(0, state);
    ASSERT_EQ(4, page->size());
    unsigned total = 0;
    page->blipInfo(total);
    PSettings settings;
    Cancelling all(0);
    EXPECT_TRUE(page->optimize(128, 128, MSOPOINT{1440, 1440}, &settings, &all));
    EXPECT_EQ(3, all.calls) << "the drawn object is not optimized";
    EXPECT_EQ(total, all.reported) << "the reports add up to what blipInfo announced";
    Cancelling second(2);
    EXPECT_FALSE(page->optimize(128, 128, MSOPOINT{1440, 1440}, &settings, &second));
    EXPECT_EQ(2, second.calls);
}

TEST(CharacterPages, ObjectsFlattenedOnlyWhenTheirPictureIsABlockOfData)
{
    // "Data": a picture header (68 bytes) that is no shape container, carried as its block,
    // then one that claims 20 bytes, less than itself.
    Bytes head(68, 0);
    doctest::set32(head, 0, 68);
    head[4] = 68;
    Bytes shortHead = head;
    doctest::set32(shortHead, 0, 20);
    const Bytes dataBytes = doctest::concat({head, shortHead, Bytes(8, 0)});
    struct Case {
        const char* name;
        std::vector<TextRun> result; // behind the instruction: separator, picture, end
        bool preview;
    };
    const std::vector<Case> cases = {
        {"a picture block of Data", {object("\x14", 40), picture("\x01", 0), plain("\x15")}, true},
        {"an object run, its picture in its own storage",
         {object("\x14", 41), object("\x01", 41), plain("\x15")}, false},
        {"separator and picture in one object run", {object("\x14\x01\x15", 42)}, false},
        {"a location past the end of Data", {object("\x14", 43), picture("\x01", 500), plain("\x15")}, false},
        {"a data run", {object("\x14", 44), dataRun("\x01", 0), plain("\x15")}, false},
        {"a header longer than its block", {object("\x14", 45), picture("\x01", 68), plain("\x15")}, false},
    };
    std::vector<TextRun> runs;
    std::vector<size_t> begins; // run index of each field's begin
    for (const Case& c : cases) {
        begins.push_back(runs.size());
        runs.push_back(plain(embedWord));
        runs.insert(runs.end(), c.result.begin(), c.result.end());
        // Each field and its filler take 32 characters.
        runs.push_back(plain(std::string(32 - embedWord.size() - 3, 'q')));
    }
    // The main text's field table (one 8-bit piece: CP c lies at textStart + c), behind the
    // table stream's first 16 bytes.
    std::vector<doctest::Fld> flds;
    for (size_t k = 0; k < cases.size(); ++k) {
        const int32_t begin = static_cast<int32_t>(32 * k);
        flds.push_back({begin, 0x13, PlcfFld::fltEmbed});
        flds.push_back({begin + static_cast<int32_t>(embedWord.size()), 0x14, 0});
        flds.push_back({begin + static_cast<int32_t>(embedWord.size()) + 2, 0x15, 0});
    }
    const Bytes mom = doctest::fieldTable(flds, static_cast<int32_t>(32 * cases.size()));
    doctest::FibSpec spec;
    spec.fcLcb.assign(2u * spec.pairs, 0);
    spec.fcLcb[32] = 16;
    spec.fcLcb[33] = static_cast<uint32_t>(mom.size());
    spec.longs.assign(spec.cslw, 0);
    spec.longs[3] = static_cast<uint32_t>(32 * cases.size());
    Pages doc(false, {runs}, spec);
    for (size_t k = 0; k < cases.size(); ++k)
        ASSERT_EQ(static_cast<int>(textStart + 32 * k), doc.fc(0, begins[k])) << "field " << k << " at its CP";

    MemoryStreamPair dataPair(dataBytes);
    DataStream data(dataPair);
    FKPCHPX::ParseState state;
    auto page = doc.page(0, state, &data);
    ASSERT_EQ(cases.size(), page->objects().size());
    const Bytes tableBytes = doctest::concat({Bytes(16, 0), mom});
    MemoryStreamPair tablePair(tableBytes);
    TableStream table(L"1Table", tablePair);
    PlcfFld fields(doc.stream.get(), &table, doc.pieces);
    std::vector<FKPCHPX*> pages = {page.get()};
    ASSERT_TRUE(fields.FlattenEO(pages, 0));
    std::vector<int> dropped;
    page->eostreamID(dropped, fields);
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        const FKPCHPX::EOStreams& object = page->objects()[k];
        EXPECT_EQ(doc.fc(0, begins[k]), object.fc);
        EXPECT_EQ(cases[k].preview, object.preview);
        EXPECT_EQ(!cases[k].preview, page->ObjectKept(object.fc));
        EXPECT_EQ(cases[k].preview, fields.Flattened(object.fc));
        const Bytes& tableOut = tablePair.output();
        const uint32_t flt = fields.fields().at(k).fltPosition;
        EXPECT_EQ(cases[k].preview, flt < tableOut.size() && tableOut[flt] == PlcfFld::fltSkipIf) << "the type byte";
    }
    EXPECT_EQ(std::vector<int>({40}), dropped) << "only the flattened object's storage is dropped";
}
