// The character sprm walk over hand-built CHPXs: which of the three sprms make a run a
// picture, a data run or an object, in which order; operands of every size class skipped;
// and CHPXs whose last sprm runs past their size, in streams that end right behind them, so
// that any read beyond the CHPX would fail.
#include "DocBytes.h"

#include "doc/CharSPRMs.h"
#include "storage/StreamPair.h"
#include "doc/MainStream.h"

#include <gtest/gtest.h>

using namespace svtrengine;
using namespace doctest;

namespace {

const uint16_t sprmCPicLocation = 0x6A03;
const uint16_t sprmCFData = 0x0806;
const uint16_t sprmCFOle2 = 0x080A;

Bytes code(uint16_t sprm)
{
    Bytes out;
    put16(out, sprm);
    return out;
}

Bytes location(uint32_t value) { return concat({code(sprmCPicLocation), le32s({value})}); }
Bytes flag(uint16_t sprm) { return concat({code(sprm), Bytes{1}}); }

// A CHPX (its size byte and the sprms) at offset 5 of a stream that ends with it.
Bytes chpx(std::initializer_list<Bytes> sprms, int cb = -1)
{
    const Bytes body = concat(sprms);
    Bytes out(5, 0x77);
    out.push_back(static_cast<unsigned char>(cb >= 0 ? cb : static_cast<int>(body.size())));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

struct Walked {
    bool picture, data, ole;
    uint32_t location, offset;
};

Walked walk(const Bytes& stream)
{
    MemoryStreamPair bytes(stream);
    CharSPRMs s(bytes, 5);
    return Walked{s.isPicture(), s.isData(), s.isOLE2(), s.picLocation(), s.picLocationOffset()};
}

} // namespace

TEST(CharSPRMs, RunClassesFollowTheOrderOfTheSprms)
{
    const struct {
        const char* what;
        Bytes stream;
        bool picture, data, ole;
        uint32_t location, offset;
    } cases[] = {
        {"location alone", chpx({location(0x1234)}), true, false, false, 0x1234, 8},
        {"object flag before the location", chpx({flag(sprmCFOle2), location(7)}), false, false, true, 7, 11},
        {"object flag after the location", chpx({location(7), flag(sprmCFOle2)}), false, false, true, 7, 8},
        {"data flag before the location", chpx({flag(sprmCFData), location(0x30)}), true, false, false, 0x30, 11},
        {"data flag after the location", chpx({location(0x30), flag(sprmCFData)}), false, true, false, 0x30, 8},
        {"data flag, location, object flag", chpx({flag(sprmCFData), location(9), flag(sprmCFOle2)}), false, false,
         true, 9, 11},
        {"object flag alone", chpx({flag(sprmCFOle2)}), false, false, true, 0, 0},
        {"data flag alone", chpx({flag(sprmCFData)}), false, false, false, 0, 0},
        {"no sprm (cb 0)", chpx({}), false, false, false, 0, 0},
        {"cb 0 before sprms", chpx({location(5)}, 0), false, false, false, 0, 0},
        // Operands of every size class before the location: 1 (spra 0 and 1), 2 (spra 2, 4,
        // 5), 4 (spra 3), 3 (spra 7) and a sized one (spra 6: L, then L bytes).
        {"operands of every size skipped",
         chpx({concat({code(0x0835), Bytes{0x03}}), concat({code(0x2A0C), Bytes{0x03}}),
               concat({code(0x4A43), Bytes{3, 0}}), concat({code(0x8840), Bytes{3, 0}}),
               concat({code(0xA413), Bytes{3, 0}}), concat({code(0x6A42), le32s({0x6A036A03})}),
               concat({code(0xE808), Bytes{3, 0x6A, 0}}), concat({code(0xCA47), Bytes{4, 3, 0x6A, 3, 0x6A}}),
               location(0xBEEF)}),
         true, false, false, 0xBEEF, 8 + 3 + 3 + 4 + 4 + 4 + 6 + 5 + 7},
        {"a sized operand of length 0", chpx({concat({code(0xCA47), Bytes{0}}), location(4)}), true, false, false, 4,
         11},
        // The three codes count by ispmd alone.
        {"another sgc with the location's ispmd", chpx({concat({code(0x6C03), le32s({44})})}), true, false, false, 44,
         8},
    };
    for (const auto& c : cases) {
        const Walked w = walk(c.stream);
        EXPECT_EQ(c.picture, w.picture) << c.what;
        EXPECT_EQ(c.data, w.data) << c.what;
        EXPECT_EQ(c.ole, w.ole) << c.what;
        EXPECT_EQ(c.location, w.location) << c.what;
        EXPECT_EQ(c.offset, w.offset) << c.what;
    }
}

TEST(CharSPRMs, ASprmRunningPastTheChpxEndsTheWalk)
{
    // Each stream ends with its CHPX: a read past the CHPX would throw.
    const struct {
        const char* what;
        Bytes stream;
        bool picture;
        uint32_t location;
    } cases[] = {
        {"half a code", chpx({location(3), Bytes{0x03}}), true, 3},
        {"a location cut short", chpx({location(3), Bytes{0x03, 0x6A, 1, 2, 3}}), true, 3},
        {"a location cut short, nothing before", chpx({Bytes{0x03, 0x6A, 1, 2, 3}}), false, 0},
        {"a 4-byte operand cut short", chpx({location(3), code(0x6A42), Bytes{1, 2}}), true, 3},
        {"a 3-byte operand cut short", chpx({location(3), code(0xE808), Bytes{1, 2}}), true, 3},
        {"a sized operand without its size", chpx({location(3), code(0xCA47)}), true, 3},
        {"a sized operand longer than what is left", chpx({location(3), code(0xCA47), Bytes{5, 1, 2}}), true, 3},
    };
    for (const auto& c : cases) {
        Walked w{};
        ASSERT_NO_THROW(w = walk(c.stream)) << c.what;
        EXPECT_EQ(c.picture, w.picture) << c.what;
        EXPECT_EQ(c.location, w.location) << c.what;
    }
    // A size that claims more than the stream holds is the stream's failure, not a guess.
    Bytes claims = chpx({location(3)});
    claims[5] = 40;
    MemoryStreamPair bytes(claims);
    EXPECT_ANY_THROW(CharSPRMs(bytes, 5));
}

TEST(CharSPRMs, WalksAChpxOfTheMainStream)
{
    FibSpec spec;
    Bytes stream = spec.build();
    const uint32_t at = static_cast<uint32_t>(stream.size());
    const Bytes one = chpx({flag(sprmCFData), location(0x30270)});
    stream.insert(stream.end(), one.begin() + 5, one.end());
    MemoryStreamPair bytes(stream);
    MainStream main(bytes);
    CharSPRMs s(&main, static_cast<int>(at));
    EXPECT_TRUE(s.isPicture());
    EXPECT_EQ(0x30270u, s.picLocation());
    EXPECT_EQ(at + 1 + 3 + 2, s.picLocationOffset());
}
