// The FIB read over hand-built streams: its arrays found behind counts of every size, the
// version gate, the fcMin rule, words beyond the arrays, the FIB correction after the drawing
// group changed size, and the DOP's first word.
#include "DocBytes.h"

#include "doc/DOP.h"
#include "storage/StreamPair.h"
#include "doc/FileInfoBlock.h"
#include "doc/MainStream.h"
#include "doc/TableStream.h"
#include "foundation/Exception.h"
#include "package/OldVersion.h"

#include <gtest/gtest.h>

#include <string>

using namespace svtrengine;
using namespace doctest;

namespace {

std::string narrow(const svstring& s) { return std::string(s.begin(), s.end()); }

} // namespace

TEST(FileInfoBlock, ArraysAreFoundBehindCountsOfAnySize)
{
    const struct {
        uint16_t csw, cslw, pairs;
    } cases[] = {{0, 0, 0}, {14, 22, 93}, {14, 22, 136}, {14, 22, 164}, {0, 22, 93}, {14, 0, 136}, {3, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.csw) + "/" + std::to_string(c.cslw) + "/" + std::to_string(c.pairs));
        FibSpec spec;
        spec.csw = c.csw;
        spec.cslw = c.cslw;
        spec.pairs = c.pairs;
        MemoryStreamPair bytes(spec.build());
        MainStream main(bytes);
        const FileInfoBlock& fib = main.fib();
        EXPECT_EQ(c.pairs, fib.NumFcLcbPairs());
        EXPECT_EQ(spec.arrayOffset(), fib.FcLcbOffset(0));
        EXPECT_EQ(spec.arrayOffset() + 4 * 7, fib.FcLcbOffset(7));
        for (int i = 0; i < c.csw; ++i)
            ASSERT_EQ(0x1000 + i, fib.ShortArray(i)) << i;
        for (int i = 0; i < c.cslw; ++i)
            ASSERT_EQ(0x20000u + i, fib.LongArray(i)) << i;
        for (int i = 0; i < 2 * c.pairs; ++i)
            ASSERT_EQ(0x30000u + i, fib.FcLcbPairs(i)) << i;
        EXPECT_EQ(c.csw > 1 ? 0x1001 : 0, main.magicRevised());
        // A word beyond its array is absent, although bytes follow it.
        EXPECT_EQ(0, fib.ShortArray(c.csw));
        EXPECT_EQ(0u, fib.LongArray(c.cslw));
        EXPECT_EQ(0u, fib.FcLcbPairs(2 * c.pairs));
        EXPECT_EQ(0u, fib.FcLcbPairs(2 * c.pairs + 1));
        EXPECT_EQ(0u, main.fclcbIndex(-1));
        EXPECT_EQ(0u, main.LongArray(-1));
        EXPECT_EQ(spec.fcMin(), main.fcMin());
        EXPECT_EQ(spec.fcMin() + 64, main.fcMac());
    }
}

TEST(FileInfoBlock, FlagsOfTheBase)
{
    const struct {
        unsigned char a, b;
        bool complex, pictures, encrypted, table1;
    } cases[] = {{0x00, 0x00, false, false, false, false},
                 {0x04, 0x00, true, false, false, false},
                 {0x08, 0x00, false, true, false, false},
                 {0x00, 0x01, false, false, true, false},
                 {0x00, 0x02, false, false, false, true},
                 {0xFF, 0xFF, true, true, true, true},
                 {0xF3, 0xFC, false, false, false, false}};
    for (const auto& c : cases) {
        FibSpec spec;
        spec.flagsA = c.a;
        spec.flagsB = c.b;
        MemoryStreamPair bytes(spec.build());
        MainStream main(bytes);
        SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b));
        EXPECT_EQ(c.complex, main.complexFile());
        EXPECT_EQ(c.pictures, main.fib().HasPictures());
        EXPECT_EQ(c.encrypted, main.encryptedFile());
        EXPECT_EQ(c.table1, main.whichTable());
    }
}

TEST(FileInfoBlock, VersionsBelowWord97AreRefused)
{
    for (uint16_t nFib : {0x00, 0x65, 0x68}) {
        FibSpec spec;
        spec.nFib = nFib;
        MemoryStreamPair bytes(spec.build());
        try {
            MainStream main(bytes);
            ADD_FAILURE() << "nFib " << nFib << " accepted";
        } catch (const OldVersionException& e) {
            EXPECT_NE(std::string::npos, narrow(e.description()).find("Old version of Word")) << narrow(e.description());
        }
    }
    for (uint16_t nFib : {0x69, 0xC1, 0x101, 0x112}) {
        FibSpec spec;
        spec.nFib = nFib;
        MemoryStreamPair bytes(spec.build());
        EXPECT_NO_THROW(MainStream main(bytes)) << nFib;
    }
}

TEST(FileInfoBlock, TextStartingWithAZeroByteBegins512BytesLater)
{
    FibSpec spec;
    spec.firstTextByte = 0;
    MemoryStreamPair zero(spec.build());
    EXPECT_EQ(spec.fcMin() + 512, MainStream(zero).fcMin());
    spec.firstTextByte = 1;
    MemoryStreamPair one(spec.build());
    EXPECT_EQ(spec.fcMin(), MainStream(one).fcMin());
}

TEST(FileInfoBlock, StreamsThatEndInsideTheFibFail)
{
    FibSpec spec;
    const Bytes whole = spec.build();
    // Inside the base, inside a count, inside the fc/lcb count, and before the text's first byte.
    for (size_t cut : {size_t(0), size_t(20), size_t(0x21), size_t(spec.arrayOffset() - 1), size_t(spec.fcMin())}) {
        MemoryStreamPair bytes(Bytes(whole.begin(), whole.begin() + cut));
        EXPECT_THROW(MainStream main(bytes), IOException) << cut;
    }
    // Counts that point past the end of the stream.
    Bytes huge = whole;
    huge[0x20] = 0xFF;
    huge[0x21] = 0xFF;
    MemoryStreamPair bytes(huge);
    EXPECT_THROW(MainStream main(bytes), IOException);
}

namespace {

// The FIB correction, worked out here word by word: the lcb of the drawing group takes the
// change; an fc word (even, of any pair the FIB carries, not 100 or 174) moves when it is
// above fcDggInfo as a signed value; nothing else changes.
Bytes expectedAfterAdjust(const FibSpec& spec, const Bytes& input, int delta)
{
    Bytes out = input;
    const uint32_t at = spec.arrayOffset();
    const int32_t fcDgg = static_cast<int32_t>(at32(input, at + 4 * 100));
    set32(out, at + 4 * 101, at32(input, at + 4 * 101) + static_cast<uint32_t>(delta));
    for (int i = 0; i < 2 * spec.pairs; i += 2) {
        if (i == 100 || i == 174)
            continue;
        const uint32_t v = at32(input, at + 4 * i);
        if (static_cast<int32_t>(v) > fcDgg)
            set32(out, at + 4 * i, v + static_cast<uint32_t>(delta));
    }
    return out;
}

} // namespace

TEST(MainStream, AdjustTablefcsMovesOnlyTheFcsBehindTheDrawingGroup)
{
    // 164 and 183 pairs: the FIBs of Word 2002 to 2007.
    for (uint16_t pairs : {93, 136, 164, 183}) {
        for (int delta : {24, -24, 1000, -1000}) {
            SCOPED_TRACE(std::to_string(pairs) + " pairs, delta " + std::to_string(delta));
            FibSpec spec;
            spec.pairs = pairs;
            spec.fcLcb.resize(2 * pairs);
            for (int i = 0; i < 2 * pairs; ++i) {
                if (i % 2 == 1)
                    spec.fcLcb[i] = 50000u + i; // every lcb is above fcDggInfo too
                else if (i % 6 == 0)
                    spec.fcLcb[i] = 3000u + i; // before the drawing group
                else if (i % 6 == 2)
                    spec.fcLcb[i] = 20000; // equal to it
                else
                    spec.fcLcb[i] = 30000u + i; // behind it
            }
            spec.fcLcb[100] = 20000;
            spec.fcLcb[101] = 4000;
            spec.fcLcb[174] = 0x7FFFFFF0; // a save time that looks like a large offset
            spec.fcLcb[4] = 0;            // an absent structure
            spec.fcLcb[8] = 0xFFFFFF00;   // negative as a signed value: before the drawing group
            spec.fcLcb[184] = 40000;      // the last fc of a Word 97 FIB
            if (pairs > 135)
                spec.fcLcb[270] = 40000; // the last fc of the Word 2000 pairs
            if (pairs > 136)
                spec.fcLcb[2 * (pairs - 1)] = 40000; // the last fc of a later FIB
            const Bytes input = spec.build();
            MemoryStreamPair bytes(input);
            MainStream main(bytes);
            main.write(0u);
            main.adjustTablefcs(delta);

            const Bytes expected = expectedAfterAdjust(spec, input, delta);
            ASSERT_EQ(expected.size(), bytes.output().size());
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(expected[i], bytes.output()[i]) << "byte " << i;
            // The facts the rule stands for, read back from the output.
            const uint32_t at = spec.arrayOffset();
            EXPECT_EQ(4000u + delta, at32(bytes.output(), at + 4 * 101));
            EXPECT_EQ(20000u, at32(bytes.output(), at + 4 * 100));
            EXPECT_EQ(0x7FFFFFF0u, at32(bytes.output(), at + 4 * 174));
            EXPECT_EQ(30000u + 10 + delta, at32(bytes.output(), at + 4 * 10));
            EXPECT_EQ(20000u, at32(bytes.output(), at + 4 * 2));
            EXPECT_EQ(50000u + 11, at32(bytes.output(), at + 4 * 11));
            EXPECT_EQ(40000u + delta, at32(bytes.output(), at + 4 * 184));
            if (pairs > 135) {
                EXPECT_EQ(40000u + delta, at32(bytes.output(), at + 4 * 270));
            }
            if (pairs > 136) {
                EXPECT_EQ(40000u + delta, at32(bytes.output(), at + 4 * 2 * (pairs - 1)));
                EXPECT_EQ(3000u + 276, at32(bytes.output(), at + 4 * 276)); // in front: stays
            }
        }
    }
}

TEST(MainStream, AdjustTablefcsWritesNoLcbBeyondAShortFib)
{
    // 50 pairs end before lcbDggInfo: its place belongs to whatever follows the FIB, and
    // stays as it is.
    FibSpec spec;
    spec.pairs = 50;
    const Bytes input = spec.build();
    MemoryStreamPair bytes(input);
    MainStream main(bytes);
    main.write(0u);
    main.adjustTablefcs(-8);
    Bytes expected = input;
    // fcDggInfo reads as 0 (absent): every fc of the array lies behind it and moves.
    for (int i = 0; i < 100; i += 2)
        set32(expected, spec.arrayOffset() + 4 * i, 0x30000u + i - 8);
    EXPECT_EQ(expected, bytes.output());
}

TEST(DOP, FirstWordAndItsSize)
{
    const Bytes table = concat({Bytes(10, 0xAA), {0x04, 0x00, 0x07}, Bytes(4, 0)});
    MemoryStreamPair bytes(table);
    TableStream stream(L"1Table", bytes);
    for (unsigned lcb : {0u, 1u}) {
        DOP dop;
        try {
            dop.read(&stream, 10, lcb);
            ADD_FAILURE() << "lcb " << lcb;
        } catch (const IOException& e) {
            EXPECT_NE(std::string::npos, narrow(e.description()).find("DOP too small"));
        }
        EXPECT_FALSE(dop.isMailMergeDocument());
        EXPECT_EQ(0, dop.word());
    }
    DOP dop;
    dop.read(&stream, 10, 2);
    EXPECT_TRUE(dop.isMailMergeDocument());
    EXPECT_EQ(0x0004, dop.word());
    DOP other;
    other.read(&stream, 11, 500);
    EXPECT_EQ(0x0700, other.word());
    EXPECT_FALSE(other.isMailMergeDocument());
    DOP past;
    EXPECT_THROW(past.read(&stream, 16, 2), IOException);
}
