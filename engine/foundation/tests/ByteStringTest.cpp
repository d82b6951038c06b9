/*
 * Unit tests for ByteString's hex codec, substring bounds, exclusive-or, ordering and appending,
 * and for BitBuffer's most-significant-bit-first field packing. The bs helper builds every input,
 * and each check compares whole ByteStrings, so a failure prints the expected and actual bytes.
 * The BitBuffer tests read what a partial read left behind, so the order of addBits and getBits
 * calls inside each block matters.
 */
#include "foundation/BitBuffer.h"
#include "foundation/ByteString.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace svtrengine;

namespace {

// Builds the ByteString one byte at a time through append(unsigned char), so inputs can be written
// as brace lists.
ByteString bs(std::initializer_list<unsigned char> bytes)
{
    ByteString b;
    for (unsigned char c : bytes)
        b.append(c);
    return b;
}

TEST(ByteString, HexCodec)
{
    EXPECT_EQ(encodeHex(bs({0x00, 0x0A, 0xFF})), L"000AFF");
    EXPECT_EQ(encodeHex(ByteString()), L"");
    struct Case {
        const wchar_t* text;
        ByteString bytes;
    } cases[] = {
        {L"0aFf", bs({0x0A, 0xFF})},
        {L"ABC", bs({0xAB})},       // a trailing half byte is dropped
        {L"12x34", bs({0x12})},     // decoding stops at the first non-digit
        {L"1x", ByteString()},
        {L"x12", ByteString()},
        {L"", ByteString()},
        {L" 12", ByteString()},
    };
    // SCOPED_TRACE tags each failure with its input text, because all the table rows share one
    // EXPECT.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        EXPECT_EQ(decodeHex(c.text), c.bytes);
    }
    ByteString all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<unsigned char>(i));
    // Round-tripping all 256 byte values checks that every byte encodeHex writes can be read back
    // by decodeHex.
    EXPECT_EQ(decodeHex(encodeHex(all)), all);
}

TEST(ByteString, Substr)
{
    const ByteString five = bs({1, 2, 3, 4, 5});
    EXPECT_EQ(five.substr(0, 5), five);
    EXPECT_EQ(five.substr(4, 1), bs({5}));
    EXPECT_EQ(five.substr(1, 0), ByteString());
    // try/catch is used here instead of EXPECT_THROW so the exception message can also be checked.
    // ADD_FAILURE fires only if substr returns normally. A start of 5 equals the length, so it is
    // out of range even with a count of zero.
    try {
        five.substr(5, 0);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "start is out of range");
    }
    try {
        // This start is valid, but 2 + 4 = 6 runs past the length of 5. That is reported as
        // length_error, a different type from the out_of_range a bad start gives.
        five.substr(2, 4);
        ADD_FAILURE() << "no exception";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "range overruns end of ByteString");
    }
    // An empty ByteString has no valid start at all, so even substr(0, 0) throws.
    EXPECT_THROW(ByteString().substr(0, 0), std::out_of_range);
}

TEST(ByteString, ExclusiveOrKeepsTheLeftLength)
{
    ByteString four = bs({0xF0, 0x0F, 0xAA, 0x55});
    // The result keeps the left operand's four bytes. The first two are flipped by 0xFF, and the
    // last two pass through unchanged because the right side has no bytes there.
    EXPECT_EQ(four ^ bs({0xFF, 0xFF}), bs({0x0F, 0xF0, 0xAA, 0x55}));
    EXPECT_EQ(bs({0x01}) ^ four, bs({0xF1}));
    EXPECT_EQ(four ^ ByteString(), four);
    // XOR with a single byte applies it to every byte, for example 0xAA ^ 0xFF = 0x55.
    four ^= static_cast<unsigned char>(0xFF);
    EXPECT_EQ(four, bs({0x0F, 0xF0, 0x55, 0xAA}));
}

TEST(ByteString, OrderAndAppend)
{
    EXPECT_LT(ByteString(), bs({0}));
    EXPECT_LT(bs({1, 2}), bs({1, 2, 0}));
    EXPECT_LT(bs({1, 2}), bs({2}));
    EXPECT_LT(bs({0x7F}), bs({0x80}));  // bytes compare unsigned
    EXPECT_FALSE(bs({1, 2}) < bs({1, 2}));

    ByteString b = bs({1, 2, 3});
    // Appending a ByteString to itself must exactly double it, rather than also read the bytes it
    // is adding.
    b.append(b);
    EXPECT_EQ(b, bs({1, 2, 3, 1, 2, 3}));
    const unsigned char more[] = {9, 8};
    // append returns the ByteString, so calls chain: 6 + 2 + 1 = 9 bytes.
    b.append(more, 2).append(static_cast<unsigned char>(7));
    EXPECT_EQ(b.length(), 9u);
    EXPECT_EQ(b[8], 7);
    b[0] = 0x42;
    EXPECT_EQ(ByteString(b.begin(), b.begin() + 2), bs({0x42, 2}));
    b.clear();
    EXPECT_EQ(b.length(), 0u);
}

TEST(BitBuffer, FieldsMostSignificantBitFirst)
{
    BitBuffer bits;
    // addBits takes the width first and then the value: here 3 bits holding 5, which is 101.
    bits.addBits(3, 5);
    EXPECT_EQ(bits.size(), 3);
    EXPECT_EQ(bits.getBits(3), 5);
    EXPECT_EQ(bits.size(), 0);

    BitBuffer fromBytes(bs({0xA5, 0x0F}));
    // The first four bits read are the top half of 0xA5 (1010 = 10), which shows that each byte's
    // high bits come out first.
    EXPECT_EQ(fromBytes.getBits(4), 10);
    EXPECT_EQ(fromBytes.getBits(4), 5);
    EXPECT_EQ(fromBytes.getBits(8), 15);

    BitBuffer three;
    three.addBits(3, 0xFD);  // bits above the width are ignored: 1 0 1
    // Asking for 8 bits when only 101 is held gives those bits followed by five zero bits:
    // 10100000 = 160. The buffer is then empty.
    EXPECT_EQ(three.getBits(8), 160);
    EXPECT_EQ(three.size(), 0);
    // Reading from an empty buffer gives 0 rather than failing.
    EXPECT_EQ(three.getBits(5), 0);
    EXPECT_EQ(three.getBits(0), 0);

    BitBuffer wide;
    wide.addBits(31, 0x7FFFFFFF);
    wide.addBits(0, 1);
    EXPECT_EQ(wide.size(), 31);
    EXPECT_EQ(wide.getBits(31), 0x7FFFFFFF);
    // -1 as a 32-bit field sets all 32 bits, and getBits returns them as -1 again.
    wide.addBits(32, -1);
    EXPECT_EQ(wide.getBits(32), -1);
}

TEST(BitBuffer, FlipAssignAndAppend)
{
    BitBuffer bits(bs({0x0F}));
    // flipBits inverts every held bit, so 0x0F becomes 0xF0 = 240.
    bits.flipBits();
    EXPECT_EQ(bits.getBits(8), 240);

    // The read above emptied the buffer, so += adds 8 bits per byte from zero: 3 bytes give 24
    // bits.
    bits += bs({1, 2, 3});
    EXPECT_EQ(bits.size(), 24);
    bits += ByteString();
    EXPECT_EQ(bits.size(), 24);
    // Assigning a ByteString replaces the held bits instead of adding to them.
    bits = bs({0xFF});
    EXPECT_EQ(bits.size(), 8);
    bits = ByteString();
    EXPECT_EQ(bits.size(), 0);
}

} // namespace
