/*
 * Exercises three stream wrappers over MemoryInputStream. NoEOFInputStream throws
 * UnexpectedEOFException on a short read or skip, SequenceInputStream reads its first stream and
 * then its second as one, and TeeInputStream copies every byte it reads or skips into an output
 * stream. counting fills n bytes with start, start+1 and so on.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Streams.h"
#include "picture/NoEOFInputStream.h"
#include "picture/SequenceInputStream.h"
#include "picture/TeeInputStream.h"

using namespace svtrengine;

namespace {

std::vector<unsigned char> counting(size_t n, unsigned char start = 0) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(start + i);
    return v;
}

TEST(NoEOFInputStream, ShortReadsAndSkipsThrow) {
    const auto data = counting(7);
    MemoryInputStream inner(data.data(), data.size());
    NoEOFInputStream in(inner);
    unsigned char buf[8] = {};
    // A zero-length read returns 0 without throwing, even though nothing was asked for.
    EXPECT_EQ(in.read(buf, 0), 0u);
    EXPECT_EQ(in.read(), 0);
    EXPECT_EQ(in.read(buf, 2), 2u);
    EXPECT_EQ(buf[1], 2);
    // Only bytes 3 to 6 remain, so asking for 5 throws, but the four bytes it did get are already
    // in buf[0] to buf[3].
    EXPECT_THROW(in.read(buf, 5), UnexpectedEOFException);
    EXPECT_EQ(buf[3], 6);  // the delivered bytes stay
    EXPECT_THROW(in.read(), UnexpectedEOFException);

    const auto big = counting(600);
    MemoryInputStream inner2(big.data(), big.size());
    NoEOFInputStream skipper(inner2);
    EXPECT_EQ(skipper.skip(100), 100u);
    // The failed skip still consumes the rest of the inner stream, leaving it at its end, 600.
    EXPECT_THROW(skipper.skip(1000), UnexpectedEOFException);
    EXPECT_EQ(inner2.tell(), 600);

    try {
        NoEOFInputStream again(inner2);
        again.read();
        FAIL() << "no exception";
    } catch (const IOException& e) {
        EXPECT_EQ(e.description(), L"Unexpected end of stream");
    }
}

TEST(SequenceInputStream, ReadsAcrossBothStreams) {
    const auto a = counting(14), b = counting(100, 100);
    MemoryInputStream first(a.data(), a.size()), second(b.data(), b.size());
    SequenceInputStream in(first, second);
    std::vector<unsigned char> buf(200);
    // The 20 bytes span both streams: 14 from the first (0 to 13) and 6 from the second (100 to
    // 105), and tell counts across both.
    EXPECT_EQ(in.read(buf.data(), 20), 20u);
    EXPECT_EQ(buf[13], 13);
    EXPECT_EQ(buf[14], 100);
    EXPECT_EQ(buf[19], 105);
    EXPECT_EQ(in.tell(), 20);
    EXPECT_EQ(in.skip(4), 4u);
    EXPECT_EQ(in.read(), 110);
    // After skipping 106 to 109 and reading 110, bytes 111 to 199 remain, which is 89.
    EXPECT_EQ(in.read(buf.data(), 200), 89u);
    EXPECT_EQ(buf[88], 199);
    EXPECT_EQ(in.read(), -1);
    EXPECT_THROW(in.seek(0, 0), SeekNotSupportedException);
}

TEST(SequenceInputStream, ExactAndEmptyFirstStreams) {
    const auto a = counting(4), b = counting(3, 50);
    {
        MemoryInputStream first(a.data(), a.size()), second(b.data(), b.size());
        SequenceInputStream in(first, second);
        unsigned char buf[8];
        EXPECT_EQ(in.read(buf, 4), 4u);  // served by the first alone
        EXPECT_EQ(in.tell(), 4);
        EXPECT_EQ(in.read(buf, 8), 3u);
        EXPECT_EQ(buf[0], 50);
    }
    {
        MemoryInputStream first(a.data(), 0), second(b.data(), b.size());
        SequenceInputStream in(first, second);
        EXPECT_EQ(in.read(), 50);
        EXPECT_EQ(in.skip(10), 2u);
        EXPECT_EQ(in.read(), -1);
    }
}

TEST(TeeInputStream, CopiesWhatIsReadAndSkipped) {
    const auto data = counting(20);
    MemoryInputStream inner(data.data(), data.size());
    MemoryOutputStream target;
    TeeInputStream in(inner, target);
    unsigned char buf[10];
    EXPECT_EQ(in.read(buf, 10), 10u);
    EXPECT_EQ(target.data(), counting(10));
    EXPECT_EQ(in.read(), 10);
    // Skipped bytes 11 to 14 are copied too, so the target holds 0 to 14.
    EXPECT_EQ(in.skip(4), 4u);
    EXPECT_EQ(target.data(), counting(15));
    EXPECT_EQ(in.read(buf, 10), 5u);
    EXPECT_EQ(in.read(buf, 10), 0u);
    EXPECT_EQ(in.read(), -1);
    EXPECT_EQ(target.data(), counting(20));
}

} // namespace
