// Field tables and flattening over hand-built streams in memory: EMBED fields in the main text
// and the footnotes, a too-short instruction and a field of another type left alone, the type
// byte of a table behind the drawing group written where the grown group moved it, an
// instruction spanning an 8-bit and a 16-bit piece written in each piece's width, and character
// counts of the subdocuments that the main stream cannot hold, which keep every object.
#include "DocBytes.h"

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
using namespace doctest;

namespace {

// A Clx (at offset 1 of its own stream) of pieces {first cp, end cp, fc field}.
PieceTable piecesOf(const std::vector<std::tuple<int32_t, int32_t, uint32_t>>& pieces)
{
    Bytes clx = {0, 2};
    put32(clx, static_cast<uint32_t>(pieces.size() * 12 + 4));
    for (const auto& p : pieces)
        put32(clx, static_cast<uint32_t>(std::get<0>(p)));
    put32(clx, static_cast<uint32_t>(std::get<1>(pieces.back())));
    for (const auto& p : pieces) {
        put16(clx, 0);
        put32(clx, std::get<2>(p));
        put16(clx, 0);
    }
    MemoryStreamPair stream(clx);
    PieceTable table;
    table.read(stream, 1, static_cast<unsigned int>(clx.size() - 1));
    return table;
}

// Streams in memory whose outputs start as copies of their inputs.
struct Streams {
    Streams(const Bytes& mainBytes, const Bytes& tableBytes)
        : mainPair(mainBytes), tablePair(tableBytes), main(mainPair), table(L"1Table", tablePair)
    {
        mainPair.write(mainBytes.data(), static_cast<unsigned int>(mainBytes.size()), 0);
        tablePair.write(tableBytes.data(), static_cast<unsigned int>(tableBytes.size()), 0);
    }
    MemoryStreamPair mainPair;
    MemoryStreamPair tablePair;
    MainStream main;
    TableStream table;
};

// A FIB without structures but the field tables given, and the character counts of the text
// and the footnotes.
FibSpec fieldSpec(uint32_t ccpText, uint32_t ccpFtn, std::initializer_list<std::pair<int, uint32_t>> words)
{
    FibSpec spec;
    spec.fcLcb.assign(2u * spec.pairs, 0);
    spec.longs.assign(spec.cslw, 0);
    spec.longs[3] = ccpText;
    spec.longs[4] = ccpFtn;
    for (const auto& w : words)
        spec.fcLcb[static_cast<size_t>(w.first)] = w.second;
    return spec;
}

// A table stream whose main text's field table lies at 16 (word 32 of fieldSpec's callers).
Bytes tableWith(const Bytes& mom)
{
    return concat({Bytes(16, 0), mom});
}

void putText(Bytes& main, uint32_t at, const std::string& text)
{
    std::copy(text.begin(), text.end(), main.begin() + at);
}

} // namespace

TEST(FieldFlatten, MainTextAndFootnoteFields)
{
    // One 8-bit piece at fcMin (0x400): CP c lies at 0x400 + c.
    const uint32_t fcDggInfo = 100, ftnTable = 16, momTable = 200;
    const Bytes mom = fieldTable({{10, 0x13, 58}, {37, 0x14, 0}, {39, 0x15, 0},   // 26-character EMBED
                                  {50, 0x13, 58}, {63, 0x14, 0}, {65, 0x15, 0},   // 12 characters
                                  {70, 0x13, 88}, {90, 0x14, 0}, {92, 0x15, 0}},  // not an EMBED
                                 100);
    const Bytes ftn = fieldTable({{5, 0x13, 58}, {20, 0x14, 0}, {22, 0x15, 0}}, 50); // 14 characters
    const FibSpec spec = fieldSpec(100, 50,
                                   {{100, fcDggInfo},
                                    {32, momTable},
                                    {33, static_cast<uint32_t>(mom.size())},
                                    {36, ftnTable},
                                    {37, static_cast<uint32_t>(ftn.size())}});
    Bytes main = spec.build();
    main.resize(0x400 + 256, 'a');
    std::fill(main.begin() + 0x400, main.end(), 'a');
    putText(main, 0x400 + 10, "\x13 EMBED Word.Document.8 \\s \x14\x01\x15");
    putText(main, 0x400 + 50, "\x13 EMBED Pkg12\x14\x01\x15");
    putText(main, 0x400 + 70, "\x13 HYPERLINK \"x\" abcd\x14z\x15");
    putText(main, 0x400 + 105, "\x13 EMBED Paint.1\x14\x01\x15");
    Bytes table(momTable, 0x77);
    std::copy(ftn.begin(), ftn.end(), table.begin() + ftnTable);
    table.insert(table.end(), mom.begin(), mom.end());

    Streams s(main, table);
    const PieceTable pieces = piecesOf({std::make_tuple(0, 200, 0x40000000u | 0x800u)});
    PlcfFld fields(&s.main, &s.table, pieces);
    ASSERT_EQ(4u, fields.fields().size()) << "one per begin character";
    EXPECT_EQ(5, fields.fields()[3].cp);
    EXPECT_EQ(100, fields.fields()[3].base) << "the footnotes begin behind the main text";

    std::vector<FKPCHPX*> pages;
    const int dggDelta = 16;
    ASSERT_TRUE(fields.FlattenEO(pages, dggDelta));

    Bytes expected = main;
    putText(expected, 0x400 + 11, " SKIPIF 1 < 0             ");
    putText(expected, 0x400 + 106, " SKIPIF 1 < 0 ");
    EXPECT_EQ(expected, s.mainPair.output());
    EXPECT_TRUE(fields.Flattened(0x400 + 10));
    EXPECT_TRUE(fields.Flattened(0x400 + 105));
    EXPECT_FALSE(fields.Flattened(0x400 + 50));
    EXPECT_FALSE(fields.Flattened(0x400 + 70));

    // The main text's table lies behind the drawing group: its type byte moved with the group.
    Bytes expectedTable = table;
    expectedTable[momTable + 4 * 10 + 1 + dggDelta] = 43;
    expectedTable[ftnTable + 4 * 4 + 1] = 43;
    EXPECT_EQ(expectedTable, s.tablePair.output());
}

TEST(FieldFlatten, InstructionAcrossEncodingsAndNoTables)
{
    const Bytes mom = fieldTable({{30, 0x13, 58}, {51, 0x14, 0}, {53, 0x15, 0}}, 100);
    Bytes main = fieldSpec(100, 0, {{32, 16}, {33, static_cast<uint32_t>(mom.size())}}).build();
    main.resize(0x600, 0);
    // CP 0-39 8-bit at 0x400, CP 40-99 16-bit at 0x500.
    const std::string text = "\x13 EMBED Excel.Sheet.8\x14\x01\x15";
    std::fill(main.begin() + 0x400, main.begin() + 0x428, 'a');
    for (int cp = 0; cp < static_cast<int>(text.size()); ++cp) {
        const int c = 30 + cp;
        if (c < 40)
            main[0x400 + c] = static_cast<unsigned char>(text[cp]);
        else
            main[0x500 + 2 * (c - 40)] = static_cast<unsigned char>(text[cp]);
    }
    const Bytes table = tableWith(mom);
    Streams s(main, table);
    const PieceTable pieces =
        piecesOf({std::make_tuple(0, 40, 0x40000000u | 0x800u), std::make_tuple(40, 100, 0x500u)});
    PlcfFld fields(&s.main, &s.table, pieces);
    std::vector<FKPCHPX*> pages;
    ASSERT_TRUE(fields.FlattenEO(pages, 0));
    Bytes expected = main;
    const std::string skipIf = " SKIPIF 1 < 0       ";
    for (int k = 0; k < 20; ++k) {
        const int c = 31 + k;
        if (c < 40)
            expected[0x400 + c] = static_cast<unsigned char>(skipIf[k]);
        else
            expected[0x500 + 2 * (c - 40)] = static_cast<unsigned char>(skipIf[k]);
    }
    EXPECT_EQ(expected, s.mainPair.output());
    EXPECT_TRUE(fields.Flattened(0x400 + 30));

    // Without field tables there is nothing to flatten.
    FibSpec none;
    none.fcLcb.assign(2u * none.pairs, 0);
    Streams empty(none.build(), table);
    PlcfFld noFields(&empty.main, &empty.table, pieces);
    EXPECT_TRUE(noFields.fields().empty());
    EXPECT_TRUE(noFields.FlattenEO(pages, 0));
    EXPECT_EQ(none.build(), empty.mainPair.output());
}

TEST(FieldFlatten, InstructionPastTheStreamIsLeftAlone)
{
    // The separator's CP puts the instruction's end past "WordDocument": overwriting it would
    // extend the stream, so the field stays.
    const Bytes mom = fieldTable({{10, 0x13, 58}, {200, 0x14, 0}, {202, 0x15, 0}}, 210);
    Bytes main = fieldSpec(40, 0, {{32, 16}, {33, static_cast<uint32_t>(mom.size())}}).build();
    main.resize(0x400 + 40, 'a');
    std::fill(main.begin() + 0x400, main.end(), 'a');
    putText(main, 0x400 + 10, "\x13 EMBED Word.Document.8 \\s ");
    const Bytes table = tableWith(mom);
    Streams s(main, table);
    PlcfFld fields(&s.main, &s.table, piecesOf({std::make_tuple(0, 210, 0x40000000u | 0x800u)}));
    std::vector<FKPCHPX*> pages;
    EXPECT_TRUE(fields.FlattenEO(pages, 0));
    EXPECT_FALSE(fields.Flattened(0x400 + 10));
    EXPECT_EQ(main, s.mainPair.output());
    EXPECT_EQ(table, s.tablePair.output());
}

TEST(FieldFlatten, CharacterCountsBeyondTheMainStreamKeepEveryObject)
{
    // One EMBED field in the main text; the subdocuments' counts (ccpText, ccpFtn, ccpHdd,
    // ccpAtn, ccpEdn, ccpTxbx) as the FIB gives them. The main stream has 0x500 bytes.
    const Bytes mom = fieldTable({{10, 0x13, 58}, {37, 0x14, 0}, {39, 0x15, 0}}, 100);
    const uint32_t mainSize = 0x500;
    struct Case {
        const char* name;
        std::vector<uint32_t> counts;
        bool flattened;
    };
    const std::vector<Case> cases = {
        {"counts that fit", {100, 10, 20, 0, 0, 5}, true},
        {"as many characters as the stream has bytes", {mainSize - 5, 0, 0, 0, 0, 5}, true},
        {"one character more", {mainSize - 5, 0, 0, 0, 0, 6}, false},
        {"a sum past the largest signed word", {0x7FFFFFF0, 0x20, 0, 0, 0, 0}, false},
        {"a count negative as a signed word", {100, 0xFFFFFFF0, 0, 0, 0, 0}, false},
        {"every count at its largest", std::vector<uint32_t>(6, 0xFFFFFFFF), false},
    };
    const int words[] = {3, 4, 5, 7, 8, 9};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FibSpec spec = fieldSpec(0, 0, {{32, 16}, {33, static_cast<uint32_t>(mom.size())}});
        for (size_t k = 0; k < 6; ++k)
            spec.longs[static_cast<size_t>(words[k])] = c.counts[k];
        Bytes main = spec.build();
        main.resize(mainSize, 'a');
        putText(main, 0x400 + 10, "\x13 EMBED Word.Document.8 \\s \x14\x01\x15");
        const Bytes table = tableWith(mom);
        Streams s(main, table);
        PlcfFld fields(&s.main, &s.table, piecesOf({std::make_tuple(0, 200, 0x40000000u | 0x800u)}));
        std::vector<FKPCHPX*> pages;
        EXPECT_EQ(c.flattened, fields.FlattenEO(pages, 0));
        EXPECT_EQ(c.flattened, fields.Flattened(0x400 + 10));
        if (!c.flattened) {
            EXPECT_EQ(main, s.mainPair.output());
            EXPECT_EQ(table, s.tablePair.output());
        }
    }
}
