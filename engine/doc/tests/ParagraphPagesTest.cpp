// Paragraph property pages over synthetic FKPs: every sprm of a PAPX walked for the three codes
// whose operand points into "Data" (operand sizes by spra, sprmTDefTable and sprmPChgTabs by
// their own size fields), PAPXs with one or two size bytes, malformed PAPXs that end the walk;
// and the rebuild of "Data" from the blocks the pages reference, nested references included,
// each block walked and copied once however many references lead to it, with the whole stream
// copied when a reference cannot be carried.
#include "CompoundFiles.h"
#include "DocBytes.h"
#include "TestSupport.h"

#include "doc/FKPPAPX.h"
#include "doc/MainStream.h"
#include "doc/TableStream.h"
#include "storage/OLEStorage.h"
#include "storage/StreamPair.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace svtrengine;
using namespace doctest;

namespace {

const int pageNumber = 2;
const uint32_t pageStart = pageNumber * 512;

Bytes sprm(uint16_t code, const Bytes& operand)
{
    Bytes out;
    put16(out, code);
    out.insert(out.end(), operand.begin(), operand.end());
    return out;
}

Bytes ref(uint16_t code, uint32_t offset)
{
    return sprm(code, le32s({offset}));
}

// A PAPX: its size byte(s), the style index 0x0011, then the sprms (padded with a zero byte
// where the size needs it). twoBytes: cb 0, then the size in words.
Bytes papx(const Bytes& sprms, bool twoBytes = false)
{
    Bytes content = {0x11, 0x00};
    content.insert(content.end(), sprms.begin(), sprms.end());
    Bytes out;
    if (twoBytes) {
        if (content.size() % 2 != 0)
            content.push_back(0);
        out = {0, static_cast<unsigned char>(content.size() / 2)};
    } else {
        if (content.size() % 2 == 0)
            content.push_back(0);
        out = {static_cast<unsigned char>((content.size() + 1) / 2)};
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// A "WordDocument" stream whose page pageNumber holds the PAPXs (one paragraph each), laid
// from the end of the page down; an empty PAPX stands for a paragraph without one. where[i]
// is the stream offset of PAPX i's first size byte (0: none).
struct Page {
    explicit Page(const std::vector<Bytes>& papxs)
    {
        main = FibSpec().build();
        main.resize(pageStart + 512 + 64, 0);
        const size_t n = papxs.size();
        for (size_t i = 0; i <= n; ++i)
            set32(main, pageStart + 4 * i, 0x2000 + 0x10 * static_cast<uint32_t>(i));
        size_t top = 511;
        for (size_t i = 0; i < n; ++i) {
            uint32_t at = 0;
            if (!papxs[i].empty()) {
                top = (top - papxs[i].size()) & ~size_t(1);
                std::copy(papxs[i].begin(), papxs[i].end(), main.begin() + pageStart + top);
                at = pageStart + static_cast<uint32_t>(top);
                main[pageStart + 4 * (n + 1) + 13 * i] = static_cast<unsigned char>(top / 2);
            }
            where.push_back(at);
        }
        main[pageStart + 511] = static_cast<unsigned char>(n);
    }
    Bytes main;
    std::vector<uint32_t> where;
};

// A found reference: the list it went to, the operand, and where the operand lies from the
// PAPX's first size byte.
struct Found {
    bool undocumented;
    uint32_t offset;
    uint32_t papx;
    uint32_t at;
    bool operator==(const Found& o) const
    {
        return undocumented == o.undocumented && offset == o.offset && papx == o.papx && at == o.at;
    }
};

std::ostream& operator<<(std::ostream& os, const Found& f)
{
    return os << (f.undocumented ? "undocumented" : "table") << " offset " << f.offset << " papx " << f.papx
              << " at " << f.at;
}

std::vector<Found> found(const FKPPAPX& page, const Page& built)
{
    std::vector<Found> out;
    auto add = [&](const std::vector<FKPPAPX::OFFSETS*>& list, bool undocumented) {
        for (const FKPPAPX::OFFSETS* o : list) {
            uint32_t papx = 0;
            for (size_t i = 0; i < built.where.size(); ++i)
                if (built.where[i] != 0 && built.where[i] <= o->position &&
                    (papx == 0 || built.where[i] > built.where[papx - 1]))
                    papx = static_cast<uint32_t>(i) + 1;
            out.push_back(Found{undocumented, o->offset, papx - 1, o->position - built.where[papx - 1]});
        }
    };
    add(page.tableProps(), false);
    add(page.undocumented(), true);
    return out;
}

} // namespace

TEST(ParagraphPages, EverySprmWalked)
{
    struct Case {
        const char* name;
        std::vector<Bytes> papxs;
        std::vector<Found> expected;
    };
    const Bytes tdefTable = sprm(0xD608, {0x05, 0x00, 1, 2, 3, 4});
    // Deleted tabs: 1 (4 bytes), added tabs: 2 (3 bytes each).
    const Bytes chgTabsLong = sprm(0xC615, {255, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0});
    const Bytes chgTabsShort = sprm(0xC615, {3, 9, 9, 9});
    const Bytes everySpra = concat({sprm(0x2403, {1}), sprm(0x0001, {1}), sprm(0x4600, {1, 2}),
                                    sprm(0x8001, {1, 2}), sprm(0xA001, {1, 2}), sprm(0x6412, le32s({7})),
                                    sprm(0xE001, {1, 2, 3}), sprm(0xC601, {2, 1, 2})});
    const std::vector<Case> cases = {
        {"first sprm, each code",
         {papx(ref(0x646B, 100)), papx(ref(0x6645, 200)), papx(ref(0x6646, 300))},
         {{false, 100, 0, 5}, {false, 200, 1, 5}, {true, 300, 2, 5}}},
        {"behind a sprm of every spra", {papx(concat({everySpra, ref(0x6646, 40)}))}, {{true, 40, 0, 5 + 34}}},
        {"several in one PAPX, in order",
         {papx(concat({ref(0x6646, 1), sprm(0x2403, {0}), ref(0x646B, 2), ref(0x6645, 3)}))},
         {{false, 2, 0, 5 + 6 + 3}, {false, 3, 0, 5 + 6 + 3 + 6}, {true, 1, 0, 5}}},
        {"behind sprmTDefTable", {papx(concat({tdefTable, ref(0x646B, 9)}))}, {{false, 9, 0, 5 + 8}}},
        {"behind sprmPChgTabs, both forms",
         {papx(concat({chgTabsLong, ref(0x646B, 9)})), papx(concat({chgTabsShort, ref(0x6645, 8)}))},
         {{false, 9, 0, 5 + 15}, {false, 8, 1, 5 + 6}}},
        {"two size bytes", {papx(ref(0x6646, 77), true)}, {{true, 77, 0, 6}}},
        {"style index only, zero length, no PAPX",
         {papx({}), Bytes{0, 0}, Bytes{}, papx(ref(0x646B, 5))},
         {{false, 5, 3, 5}}},
        {"operand running past its PAPX", {Bytes{3, 0x11, 0x00, 0x6B, 0x64, 1}, papx(ref(0x6645, 6))},
         {{false, 6, 1, 5}}},
        {"sprm running past its PAPX ends the walk",
         {papx(concat({sprm(0xC601, {200}), ref(0x646B, 4)})), papx(concat({sprm(0x6412, {1}), ref(0x646B, 5)}))},
         {}},
        {"sprmTDefTable counting zero ends the walk", {papx(concat({sprm(0xD608, {0, 0}), ref(0x646B, 4)}))}, {}},
        {"sprmPChgTabs past its PAPX ends the walk",
         {papx(concat({sprm(0xC615, {255, 40}), ref(0x646B, 4)}))},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Page built(c.papxs);
        MemoryStreamPair mainBytes(built.main);
        MainStream main(mainBytes);
        const FKPPAPX page(&main, nullptr, pageNumber);
        EXPECT_EQ(static_cast<int>(c.papxs.size()), page.crun());
        EXPECT_EQ(c.expected, found(page, built));
        EXPECT_EQ(c.expected.empty(), page.carriable());
    }
}

TEST(ParagraphPages, PageLimits)
{
    // A negative crun is a page without entries; one too large for the page is cut to what
    // fits before the crun byte.
    Page built({papx(ref(0x646B, 1))});
    built.main[pageStart + 511] = 0x90;
    {
        MemoryStreamPair bytes(built.main);
        MainStream main(bytes);
        EXPECT_EQ(0, FKPPAPX(&main, nullptr, pageNumber).crun());
    }
    built.main[pageStart + 511] = 0x7F;
    {
        MemoryStreamPair bytes(built.main);
        MainStream main(bytes);
        EXPECT_EQ(29, FKPPAPX(&main, nullptr, pageNumber).crun());
    }
    // A PAPX at the page's last word is cut at the crun byte.
    Page last({papx(ref(0x646B, 1))});
    last.main[pageStart + 4 * 2] = 255;
    last.main[pageStart + 510] = 4;
    MemoryStreamPair bytes(last.main);
    MainStream main(bytes);
    const FKPPAPX page(&main, nullptr, pageNumber);
    EXPECT_TRUE(page.tableProps().empty());
    // A page the stream does not hold fails.
    EXPECT_ANY_THROW(FKPPAPX(&main, nullptr, 40));
}

namespace {

// A block of "Data": its size, then its sprms.
Bytes block(const Bytes& sprms)
{
    Bytes out;
    put16(out, static_cast<uint16_t>(sprms.size()));
    out.insert(out.end(), sprms.begin(), sprms.end());
    return out;
}

struct Rebuild {
    Rebuild(const std::vector<Bytes>& papxs, const Bytes& dataBytes)
        : built(papxs), mainBytes(built.main), dataPair(dataBytes), main(mainBytes), data(dataPair),
          page(new FKPPAPX(&main, &data, pageNumber))
    {
    }
    void write(bool withPage)
    {
        OLEStorage unused;
        std::vector<FKPPAPX*> pages;
        if (withPage)
            pages.push_back(page.get());
        data.write(unused, {}, pages);
    }
    uint32_t patched(size_t papx, uint32_t at) const { return at32(mainBytes.output(), built.where[papx] + at); }

    Page built;
    MemoryStreamPair mainBytes;
    MemoryStreamPair dataPair;
    MainStream main;
    DataStream data;
    std::unique_ptr<FKPPAPX> page;
};

} // namespace

TEST(ParagraphPages, DataRebuiltFromReferencedBlocks)
{
    // 0: filler; a: table properties; c: nested, referenced by b's second sprm; b: behind
    // paragraph 1's first sprm, referenced twice.
    const Bytes filler(10, 0xEE);
    const Bytes a = block(concat({sprm(0x2403, {1}), sprm(0x6412, le32s({0xABCD}))}));
    const Bytes c = block(sprm(0x2403, {7}));
    const uint32_t at = static_cast<uint32_t>(filler.size()), ct = at + static_cast<uint32_t>(a.size());
    const uint32_t bt = ct + static_cast<uint32_t>(c.size());
    const Bytes b = block(concat({sprm(0x2403, {2}), ref(0x646B, ct)}));
    const Bytes dataBytes = concat({filler, a, c, b, Bytes(5, 0xDD)});

    Rebuild r({papx(concat({ref(0x6646, bt), ref(0x646B, at)})), papx(ref(0x6646, bt))}, dataBytes);
    ASSERT_TRUE(r.page->carriable());
    r.write(true);
    // Table-properties blocks first, then each other block followed by the one it refers to;
    // b, referenced twice, is copied once and both references point at its copy.
    Bytes bPatched = b;
    set32(bPatched, 2 + 3 + 2, static_cast<uint32_t>(a.size() + b.size()));
    EXPECT_EQ(concat({a, bPatched, c}), r.dataPair.output());
    EXPECT_EQ(0u, r.patched(0, 5 + 6));
    EXPECT_EQ(a.size(), r.patched(0, 5));
    EXPECT_EQ(a.size(), r.patched(1, 5));
}

namespace {

// Blocks of "Data" that name one another: references[i] lists, by index, the blocks block i
// references (each through sprmPHugePapx), laid out back to back behind 3 filler bytes.
struct Graph {
    explicit Graph(const std::vector<std::vector<size_t>>& refs) : references(refs)
    {
        uint32_t at = 3;
        for (const auto& r : refs) {
            offsets.push_back(at);
            at += 2 + 6 * static_cast<uint32_t>(r.size());
        }
        data.assign(3, 0xEE);
        for (const auto& r : refs) {
            Bytes sprms;
            for (size_t j : r) {
                const Bytes one = ref(0x6646, offsets.at(j));
                sprms.insert(sprms.end(), one.begin(), one.end());
            }
            const Bytes b = block(sprms);
            data.insert(data.end(), b.begin(), b.end());
        }
    }
    uint32_t size(size_t i) const { return 2 + 6 * static_cast<uint32_t>(references[i].size()); }

    std::vector<std::vector<size_t>> references;
    std::vector<uint32_t> offsets;
    Bytes data;
};

// Walks the copies in the rebuilt stream from block i's copy at `at`: each copy holds its
// block's sprms, its references pointing at the copies of the blocks it names, and each block
// has one copy (copies: block index to where its copy lies).
void expectCopies(const Graph& g, const Bytes& out, size_t i, uint32_t at, std::map<size_t, uint32_t>& copies)
{
    const auto known = copies.find(i);
    if (known != copies.end()) {
        EXPECT_EQ(known->second, at) << "a second copy of block " << i;
        return;
    }
    copies[i] = at;
    ASSERT_LE(at + g.size(i), out.size()) << "block " << i;
    ASSERT_EQ(g.size(i) - 2, out[at] | out[at + 1] << 8) << "block " << i;
    for (size_t k = 0; k < g.references[i].size(); ++k) {
        ASSERT_EQ(0x6646, out[at + 2 + 6 * k] | out[at + 3 + 6 * k] << 8) << "block " << i;
        expectCopies(g, out, g.references[i][k], at32(out, at + 2 + 6 * k + 2), copies);
    }
}

} // namespace

TEST(ParagraphPages, EveryBlockWalkedAndCopiedOnceAsDeepAsBefore)
{
    const std::vector<size_t> hundred1(100, 1), hundred2(100, 2), hundred3(100, 3);
    struct Case {
        const char* name;
        std::vector<std::vector<size_t>> references;
        std::vector<size_t> roots; // named by the page's one PAPX, in order
        bool carriable;
    };
    const std::vector<Case> cases = {
        // Three levels of a hundred references each: a million paths, four blocks.
        {"fan-out three levels deep", {hundred1, hundred2, hundred3, {}}, {0}, true},
        {"one block under two roots", {{2}, {2}, {}}, {0, 1}, true},
        {"diamond", {{1, 2}, {3}, {3}, {}}, {0}, true},
        {"chain of four", {{1}, {2}, {3}, {}}, {0}, true},
        {"chain of five", {{1}, {2}, {3}, {4}, {}}, {0}, false},
        {"a block naming itself", {{0}}, {0}, false},
        {"two blocks naming each other", {{1}, {0}}, {0}, false},
        // Block 0 heads two levels; the second root reaches it three levels down.
        {"a block walked shallow, then reached too deep", {{1}, {}, {3}, {4}, {0}}, {0, 2}, false},
        {"a block walked deep, then reached shallow", {{1}, {2}, {3}, {}}, {0, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Graph g(c.references);
        Bytes sprms;
        for (size_t root : c.roots) {
            const Bytes one = ref(0x6646, g.offsets[root]);
            sprms.insert(sprms.end(), one.begin(), one.end());
        }
        Rebuild r({papx(sprms)}, g.data);
        EXPECT_EQ(c.carriable, r.page->carriable());
        r.write(true);
        const Bytes& out = r.dataPair.output();
        if (!c.carriable) {
            EXPECT_EQ(g.data, out);
            continue;
        }
        std::map<size_t, uint32_t> copies;
        for (size_t k = 0; k < c.roots.size(); ++k)
            expectCopies(g, out, c.roots[k], r.patched(0, 5 + 6 * static_cast<uint32_t>(k)), copies);
        uint32_t copied = 0;
        for (const auto& copy : copies)
            copied += g.size(copy.first);
        EXPECT_EQ(copied, out.size()) << "each block reached is copied once, and nothing else";
    }
}

TEST(ParagraphPages, PagesSharingTheirBlocksCopyEachOnce)
{
    // One page twice (as a bin table naming it twice would give): the second adds nothing to
    // "Data" and points its references at the copies the first made.
    const Graph g({{1, 1}, {}});
    const Page built({papx(ref(0x6646, g.offsets[0])), papx(ref(0x646B, g.offsets[1]))});
    MemoryStreamPair mainBytes(built.main), dataPair(g.data);
    MainStream main(mainBytes);
    DataStream data(dataPair);
    FKPPAPX::Blocks blocks;
    FKPPAPX first(&main, &data, pageNumber, &blocks), second(&main, &data, pageNumber, &blocks);
    ASSERT_TRUE(first.carriable());
    ASSERT_TRUE(second.carriable());
    OLEStorage unused;
    data.write(unused, {}, {&first, &second});
    const Bytes& out = dataPair.output();
    // The table-properties block first, then block 0, whose references point at block 1's copy.
    EXPECT_EQ(g.size(0) + g.size(1), out.size());
    EXPECT_EQ(0u, at32(mainBytes.output(), built.where[1] + 5));
    EXPECT_EQ(g.size(1), at32(mainBytes.output(), built.where[0] + 5));
    EXPECT_EQ(0u, at32(out, g.size(1) + 4));
    EXPECT_EQ(0u, at32(out, g.size(1) + 10));
}

TEST(ParagraphPages, DataCopiedWholeWhenAReferenceCannotBeCarried)
{
    const Bytes good = block(sprm(0x2403, {1}));
    struct Case {
        const char* name;
        Bytes data;
        std::vector<Bytes> papxs;
        bool withPage;
    };
    const uint32_t end = static_cast<uint32_t>(good.size());
    std::vector<Bytes> loop = {block(ref(0x6646, 0))};
    const std::vector<Case> cases = {
        {"no pages", good, {papx(ref(0x646B, 0))}, false},
        {"block past the end", good, {papx(concat({ref(0x646B, 0), ref(0x6645, end)}))}, true},
        {"size past the end", concat({good, Bytes{9, 0, 1}}), {papx(ref(0x6646, end))}, true},
        {"nested block past the end", concat({good, block(ref(0x646B, 1000))}), {papx(ref(0x6646, end))}, true},
        {"references nested too deep", loop[0], {papx(ref(0x6646, 0))}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rebuild r(c.papxs, c.data);
        EXPECT_EQ(!c.withPage, r.page->carriable());
        r.write(c.withPage);
        EXPECT_EQ(c.data, r.dataPair.output());
        // The references stay as they were: "WordDocument" was not written.
        EXPECT_TRUE(r.mainBytes.output().empty());
    }
}

TEST(ParagraphPages, RebuildThroughCompoundFiles)
{
    svtrtest::ScopedTempDir dir;
    const Bytes filler(7, 0xEE);
    const Bytes a = block(sprm(0x2403, {1}));
    const Bytes b = block(concat({ref(0x646B, 7), sprm(0x2403, {2})}));
    const Bytes data = concat({filler, a, b});
    const Page built({papx(ref(0x6646, static_cast<uint32_t>(filler.size() + a.size())))});
    struct Case {
        const char* name;
        bool withData;
    };
    for (const Case& c : {Case{"with Data", true}, Case{"without Data", false}}) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.file(std::string(c.name) + ".doc"), out = dir.file(std::string(c.name) + "-out.doc");
        std::vector<std::pair<svstring, Bytes>> streams = {{L"WordDocument", built.main}};
        if (c.withData)
            streams.push_back({L"Data", data});
        buildCompoundFile(in, streams);
        {
            OLEStorage storage;
            storage.open(wide(in));
            storage.create(wide(out));
            MainStream main(storage);
            main.write(storage, static_cast<unsigned int>(built.main.size()));
            DataStream dataStream(storage);
            FKPPAPX page(&main, &dataStream, pageNumber);
            EXPECT_EQ(c.withData, page.carriable());
            dataStream.write(storage, {}, {&page});
            storage.commit();
        }
        const Bytes outMain = streamOf(out, L"WordDocument");
        if (!c.withData) {
            EXPECT_THROW(streamOf(out, L"Data"), std::runtime_error);
            EXPECT_EQ(built.main, outMain);
            continue;
        }
        Bytes bCopy = b;
        set32(bCopy, 4, static_cast<uint32_t>(b.size()));
        EXPECT_EQ(concat({bCopy, a}), streamOf(out, L"Data"));
        EXPECT_EQ(0u, at32(outMain, built.where[0] + 5));
    }
}
