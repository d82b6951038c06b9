// Piece tables and bin tables read from hand-built table streams: the Clx with and without
// property modifiers, CP to FC over 8-bit and 16-bit pieces, the encoding at an offset, and
// bin tables of every small size, their pages listed once however many entries name them.
#include "DocBytes.h"

#include "doc/BinTable.h"
#include "storage/StreamPair.h"
#include "doc/PieceTable.h"
#include "doc/TableStream.h"
#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace svtrengine;
using namespace doctest;

namespace {

// A Pcdt: clxt 2, the size of the PlcPcd, the CPs, then one 8-byte PCD per piece.
Bytes pcdt(std::initializer_list<int32_t> cps, std::initializer_list<uint32_t> fcs, uint32_t lcbExtra = 0)
{
    Bytes out{2};
    put32(out, static_cast<uint32_t>(4 * cps.size() + 8 * fcs.size()) + lcbExtra);
    for (int32_t cp : cps)
        put32(out, static_cast<uint32_t>(cp));
    for (uint32_t fc : fcs) {
        put16(out, 0x0040);
        put32(out, fc);
        put16(out, 0x1234);
    }
    return out;
}

// A property modifier: clxt 1, cb, cb bytes (2 looks like a Pcdt's clxt).
Bytes prc(uint16_t cb)
{
    Bytes out{1};
    put16(out, cb);
    out.resize(out.size() + cb, 2);
    return out;
}

// The Clx at offset 8 of a table stream, with trailing bytes.
PieceTable readClx(const Bytes& clx, uint32_t lcbClx = 0)
{
    const Bytes table = concat({Bytes(8, 0x55), clx, Bytes(8, 0x66)});
    MemoryStreamPair bytes(table);
    TableStream stream(L"1Table", bytes);
    PieceTable pieces;
    pieces.read(&stream, 8, lcbClx != 0 ? lcbClx : static_cast<uint32_t>(clx.size()));
    return pieces;
}

const uint32_t eightBit = PieceTable::fCompressed;

} // namespace

TEST(PieceTable, ReadsTheCpsAndDescriptors)
{
    const PieceTable t = readClx(pcdt({0, 100, 250}, {0x800 | eightBit, 0x1000}));
    ASSERT_EQ(std::vector<int32_t>({0, 100, 250}), t.cps());
    ASSERT_EQ(2u, t.pcds().size());
    EXPECT_EQ(0x800 | eightBit, t.pcds()[0].fc);
    EXPECT_EQ(0x1000u, t.pcds()[1].fc);
    EXPECT_EQ(0x0040, t.pcds()[1].flags);
    EXPECT_EQ(0x1234, t.pcds()[1].prm);
    // A copy is a table of its own.
    PieceTable copy(t);
    EXPECT_EQ(t.cps(), copy.cps());
    EXPECT_EQ(0x405u, copy.CPtoFC(5));
}

TEST(PieceTable, PieceCountIsTheSizeOverTwelveRoundedDown)
{
    // 16 bytes: one piece (2 CPs, 1 PCD).
    EXPECT_EQ(1u, readClx(pcdt({0, 10}, {0x800})).pcds().size());
    // 20 bytes hold one piece and 4 bytes more: still one.
    const PieceTable t = readClx(pcdt({0, 10}, {0x800}, 4));
    EXPECT_EQ(1u, t.pcds().size());
    EXPECT_EQ(2u, t.cps().size());
}

TEST(PieceTable, PropertyModifiersBeforeThePieceTableArePassedOver)
{
    const Bytes plain = pcdt({0, 100, 250}, {0x800 | eightBit, 0x1000});
    const PieceTable expected = readClx(plain);
    for (const Bytes& clx : {concat({prc(5), prc(0), plain}), concat({prc(2), plain}), concat({prc(300), plain})}) {
        const PieceTable t = readClx(clx);
        EXPECT_EQ(expected.cps(), t.cps());
        ASSERT_EQ(expected.pcds().size(), t.pcds().size());
        for (size_t i = 0; i < t.pcds().size(); ++i)
            EXPECT_EQ(expected.pcds()[i].fc, t.pcds()[i].fc);
    }
}

TEST(PieceTable, AClxWithoutAPieceTableGivesTheEmptyTable)
{
    const Bytes plain = pcdt({0, 100}, {0x800});
    const struct {
        const char* what;
        Bytes clx;
        uint32_t lcb;
    } cases[] = {
        {"modifiers only", concat({prc(3), prc(4)}), 0},
        {"an unknown clxt", concat({Bytes{3}, plain}), 0},
        {"a modifier reaching past the Clx", concat({prc(4), plain}), 7},
    };
    for (const auto& c : cases) {
        const PieceTable t = readClx(c.clx, c.lcb);
        EXPECT_TRUE(t.empty()) << c.what;
        EXPECT_TRUE(t.cps().empty()) << c.what;
    }
    // No Clx at all.
    MemoryStreamPair bytes(plain);
    TableStream stream(L"0Table", bytes);
    PieceTable none;
    none.read(&stream, 0, 16);
    none.read(&stream, 8, 0);
    EXPECT_TRUE(none.empty());
}

TEST(PieceTable, FindIndexAndCPtoFC)
{
    const PieceTable t = readClx(pcdt({0, 100, 250}, {0x800 | eightBit, 0x800}));
    const struct {
        int cp;
        int index;
    } indexes[] = {{-1, -1}, {0, 0}, {99, 0}, {100, 1}, {249, 1}, {250, 1}, {1000, 1}};
    for (const auto& c : indexes)
        EXPECT_EQ(c.index, t.FindIndex(c.cp)) << c.cp;

    // 8-bit piece: byte (0x800 without the bit) / 2 + cp; 16-bit piece: 0x800 + 2 (cp - 100).
    EXPECT_EQ(0x400u, t.CPtoFC(0));
    EXPECT_EQ(0x405u, t.CPtoFC(5));
    EXPECT_EQ(0x463u, t.CPtoFC(99));
    EXPECT_EQ(0x800u, t.CPtoFC(100));
    EXPECT_EQ(0x80Au, t.CPtoFC(105));
    // Past the end: extrapolated within the last piece.
    EXPECT_EQ(0x800u + 2 * 150, t.CPtoFC(250));
    EXPECT_EQ(0x800u + 2 * 900, t.CPtoFC(1000));
    EXPECT_EQ(0x405u, t.CCPtoFC(5));
    EXPECT_EQ(0u, t.CCPtoFC(0));
    EXPECT_THROW(t.CPtoFC(-1), std::out_of_range);
    EXPECT_THROW(t.CCPtoFC(-5), std::out_of_range);

    const PieceTable sixteen = readClx(pcdt({0, 50}, {0x800}));
    EXPECT_EQ(0x80Au, sixteen.CPtoFC(5));
}

TEST(PieceTable, EmptyTableAnswers)
{
    const PieceTable t;
    EXPECT_EQ(-2, t.FindIndex(0));
    EXPECT_EQ(-2, t.FindIndex(5));
    EXPECT_THROW(t.CPtoFC(0), std::out_of_range);
    EXPECT_THROW(t.CPtoFC(7), std::out_of_range);
    EXPECT_THROW(t.CCPtoFC(7), std::out_of_range);
    EXPECT_EQ(0u, t.CCPtoFC(0));
    EXPECT_TRUE(t.IsUnicode(0));
    EXPECT_TRUE(t.IsUnicode(0x400));
}

TEST(PieceTable, IsUnicodeAcrossAnEightBitAndASixteenBitPiece)
{
    const PieceTable t = readClx(pcdt({0, 0x800, 0x900}, {0x800 | eightBit, 0x1000}));
    const struct {
        int fc;
        bool unicode;
    } cases[] = {{0, true}, {0x3FF, true}, {0x400, false}, {0xFFF, false}, {0x1000, true}, {0x1001, true},
                 {0x50000, true}, {-1, true}};
    for (const auto& c : cases)
        EXPECT_EQ(c.unicode, t.IsUnicode(c.fc)) << std::hex << c.fc;
    // The other way round: the last piece's encoding holds past its end.
    const PieceTable r = readClx(pcdt({0, 0x10, 0x20}, {0x400, 0x2000 | eightBit}));
    EXPECT_TRUE(r.IsUnicode(0x400));
    EXPECT_TRUE(r.IsUnicode(0xFFF));
    EXPECT_FALSE(r.IsUnicode(0x1000));
    EXPECT_FALSE(r.IsUnicode(0x7FFFFFFF));
}

TEST(PieceTable, APieceTableLongerThanTheStreamIsRefusedBeforeReading)
{
    Bytes clx = pcdt({0, 100}, {0x800});
    set32(clx, 1, 0xFFFFFFF0); // n = 0x15555554 pieces
    EXPECT_THROW(readClx(clx), IOException);
    Bytes shortBy = pcdt({0, 100, 200}, {0x800, 0x900});
    const Bytes table = concat({Bytes(8, 0x55), Bytes(shortBy.begin(), shortBy.end() - 1)});
    MemoryStreamPair bytes(table);
    PieceTable t;
    EXPECT_THROW(t.read(bytes, 8, static_cast<uint32_t>(shortBy.size())), IOException);
    EXPECT_TRUE(t.empty());
    // A Clx past the end, and a modifier whose bytes run past the end of the stream.
    EXPECT_THROW(t.read(bytes, 1000, 16), IOException);
    const Bytes cut = concat({Bytes(8, 0x55), prc(40)});
    MemoryStreamPair cutBytes(Bytes(cut.begin(), cut.end() - 20));
    EXPECT_THROW(t.read(cutBytes, 8, 200), IOException);
    EXPECT_TRUE(t.empty());
}

TEST(BinTable, EntriesOfEverySmallSize)
{
    // At fc 4: three FCs 0xF000000k, then the entries 0xAB000100 and 0xAB000101.
    Bytes table(4, 0x11);
    for (int i = 0; i < 3; ++i)
        put32(table, 0xF0000000u + i);
    for (int i = 0; i < 2; ++i)
        put32(table, 0xAB000100u + i);
    table.resize(64, 0x22);
    MemoryStreamPair bytes(table);
    TableStream stream(L"0Table", bytes);
    const struct {
        unsigned lcb;
        std::vector<int> pages;
    } cases[] = {
        {0, {}}, {4, {}}, {8, {}}, {11, {}},
        // One entry, read at fc + 8 (here the third FC's place).
        {12, {0xF0000002 & 0x3FFFFF}},
        // Two entries, read at fc + 12.
        {20, {0x100, 0x101}},
    };
    for (const auto& c : cases) {
        BinTable bin(&stream, 4, c.lcb);
        std::vector<int> pages;
        for (int i = 0; i < bin.size(); ++i)
            pages.push_back(bin.pageNumber(i));
        EXPECT_EQ(c.pages, pages) << c.lcb;
        EXPECT_THROW(bin.pageNumber(bin.size()), std::out_of_range);
        EXPECT_THROW(bin.pageNumber(-1), std::out_of_range);
    }
}

TEST(BinTable, HighBitsOfAnEntryAreIgnored)
{
    const Bytes table = le32s({0, 512, 0xFFC00123});
    MemoryStreamPair bytes(table);
    BinTable bin(bytes, 0, 12);
    ASSERT_EQ(1, bin.size());
    EXPECT_EQ(0x123, bin.pageNumber(0));
}

TEST(BinTable, ATableLongerThanTheStreamIsRefused)
{
    const Bytes table = le32s({0, 512, 1024, 7, 8});
    MemoryStreamPair bytes(table);
    EXPECT_NO_THROW(BinTable(bytes, 0, 20));
    EXPECT_THROW(BinTable(bytes, 0, 28), IOException);
    EXPECT_THROW(BinTable(bytes, 0, 0xFFFFFFF4), IOException);
    EXPECT_THROW(BinTable(bytes, 0xFFFFFFF0, 20), IOException);
}

TEST(BinTable, PagesNamedByManyEntriesAreListedOnce)
{
    const struct {
        const char* name;
        std::vector<uint32_t> entries;
        std::vector<int> pages;
    } cases[] = {
        {"distinct, in table order", {7, 3, 9}, {7, 3, 9}},
        {"repeated, first place kept", {5, 5, 2, 5, 2, 8}, {5, 2, 8}},
        // The high bits are no part of the number: two entries that differ there name one page.
        {"equal in the low 22 bits", {0x00400004, 4, 0xFFC00004}, {4}},
        {"one page a thousand times", std::vector<uint32_t>(1000, 6), {6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes table;
        for (size_t i = 0; i <= c.entries.size(); ++i)
            put32(table, static_cast<uint32_t>(512 * i));
        for (uint32_t e : c.entries)
            put32(table, e);
        MemoryStreamPair bytes(table);
        const BinTable bin(bytes, 0, static_cast<unsigned int>(table.size()));
        EXPECT_EQ(static_cast<int>(c.entries.size()), bin.size());
        EXPECT_EQ(c.pages, bin.pages());
    }
}
