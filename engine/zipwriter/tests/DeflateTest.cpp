// The compressor against zlib: every output must inflate (raw, window bits -15) to its input;
// the block structure is read by a small inspector of our own.
#include "DeflateInspector.h"

#include "zipwriter/Deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace svtrengine;
using deflatetest::inspect;
using deflatetest::StreamInfo;

namespace {

typedef std::vector<unsigned char> Bytes;

// ---- inputs (deterministic) ----

struct Rng {
    std::uint64_t s;
    // Seed 0 still yields a state of 1 here; an all-zero state would make next() return 0 forever,
    // because each step only xors in shifted copies of s.
    explicit Rng(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    // Three shift-and-xor steps on the state; the updated state is also the returned value, so
    // equal seeds give equal sequences.
    std::uint64_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // Reduces a draw modulo n; n must be nonzero.
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
};

// Same size and seed always give the same bytes, so every failing case can be rerun exactly.
Bytes randomBytes(std::size_t n, std::uint64_t seed)
{
    Rng rng(seed);
    Bytes b(n);
    // Each byte is bits 24 to 31 of one draw.
    for (auto& c : b)
        c = static_cast<unsigned char>(rng.next() >> 24);
    return b;
}

// Prose-like text: words of a made-up language with a skewed frequency, punctuation and lines.
Bytes text(std::size_t n, std::uint64_t seed)
{
    // Twenty syllables, matching the rng.below(20) that picks them.
    static const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "to", "vi", "de", "an", "er", "is",
                                      "on", "ul", "tha", "str", "qu", "en", "ar", "ol"};
    Rng rng(seed);
    std::vector<std::string> words;
    // A fixed vocabulary of 1500 words, each made of one to four syllables.
    for (int i = 0; i < 1500; i++) {
        std::string w;
        int parts = 1 + static_cast<int>(rng.below(4));
        for (int p = 0; p < parts; p++)
            w += syllables[rng.below(20)];
        words.push_back(w);
    }
    Bytes out;
    std::size_t line = 0;
    bool capital = true;
    // Whole words are appended until the size is reached or passed; the resize below trims the
    // excess, possibly mid-word.
    while (out.size() < n) {
        // Zipf-like: the square of a uniform number favours the first words.
        unsigned r = rng.below(1000);
        // r runs over 0..999, so r*r/1000 runs over 0..998 and the index over 0..1497. For
        // example, r = 500 gives 250 and index 375, so half of all draws land in the first quarter
        // of the vocabulary, while r = 999 gives 998 and index 1497.
        std::string w = words[(r * r / 1000) * words.size() / 1000];
        if (capital)
            w[0] = static_cast<char>(w[0] - 32);
        capital = false;
        // One draw in twenty ends a sentence (the next word is capitalised) and one in twenty adds
        // a comma.
        unsigned p = rng.below(20);
        if (p == 0) {
            w += ".";
            capital = true;
        } else if (p == 1) {
            w += ",";
        }
        // The separator is chosen before it is appended: a newline once the current line plus this
        // word would pass 70 characters, otherwise a space.
        w += line + w.size() > 70 ? "\n" : " ";
        // The line length restarts at zero after a newline and otherwise grows by the word and its
        // separator.
        line = w.back() == '\n' ? 0 : line + w.size();
        out.insert(out.end(), w.begin(), w.end());
    }
    out.resize(n);
    return out;
}

// Text and binary records taking turns, like a document with embedded tables and pictures.
Bytes mixed(std::size_t n, std::uint64_t seed)
{
    Rng rng(seed);
    Bytes out;
    std::uint64_t part = 0;
    while (out.size() < n) {
        // Chunk lengths run from 500 to 6499 bytes.
        std::size_t len = 500 + rng.below(6000);
        Bytes chunk;
        // part is incremented before the seed is formed, so the first text chunk uses seed + 1 and
        // no two chunks share a seed.
        switch (part++ % 3) {
        case 0: chunk = text(len, seed + part); break;
        case 1: chunk = randomBytes(len, seed + part); break;
        default:
            // Every fourth byte holds a value below 40 and the other three are zero.
            for (std::size_t i = 0; i < len; i++)  // a little-endian table of small numbers
                chunk.push_back(static_cast<unsigned char>(i % 4 == 0 ? rng.below(40) : 0));
        }
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    out.resize(n);
    return out;
}

// A copy of a 300-byte string exactly `distance` bytes after it (the first copy starts at 1:
// position 0 never heads a chain).
Bytes repeatAt(unsigned distance)
{
    // distance must be at least 300, because the filler size is distance - 300 and would wrap
    // below that.
    Bytes a = randomBytes(300, 77);
    Bytes filler = randomBytes(distance - 300, 78);
    // With the leading byte, the first copy starts at 1 and the second at 1 + 300 + (distance -
    // 300) = distance + 1. For repeatAt(32506), the second copy starts at 32507, exactly 32506
    // bytes after the first.
    Bytes out{0x55};
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), filler.begin(), filler.end());
    out.insert(out.end(), a.begin(), a.end());
    return out;
}

// '0' and '1' at random: every entry is a match, so the early end never applies and blocks run
// to the full 32767 entries.
Bytes binaryDigits(std::size_t n)
{
    Rng rng(5);
    Bytes b(n);
    // Each digit comes from bit 40 of one draw.
    for (auto& c : b)
        c = static_cast<unsigned char>('0' + (rng.next() >> 40 & 1));
    return b;
}

// ---- zlib as the judge ----

Bytes inflateRaw(const Bytes& in, std::size_t expected)
{
    z_stream z{};
    // Window bits of -15 select raw deflate with no zlib header or trailer, the format
    // deflateBytes produces.
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    // The sixteen spare bytes let a stream that decodes to slightly too much data still finish, so
    // the excess shows up as a content mismatch.
    Bytes out(expected + 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    EXPECT_EQ(rc, Z_STREAM_END) << (z.msg ? z.msg : "");
    // Input left over after the end-of-stream marker means the stream ended early.
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the stream";
    // Trims to what was actually decoded before the caller compares.
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

std::size_t zlibLevel8Size(const Bytes& in)
{
    z_stream z{};
    // Level 8, raw stream, memory level 8 and the default strategy: the reference that the size
    // test compares against.
    EXPECT_EQ(deflateInit2(&z, 8, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives enough room for a single Z_FINISH call to complete the stream.
    Bytes out(deflateBound(&z, in.size()));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    std::size_t size = z.total_out;
    deflateEnd(&z);
    return size;
}

std::unique_ptr<TState> newState()
{
    return std::unique_ptr<TState>(new TState());
}

// Compresses, checks the round trip and the block limits every output must keep, and returns
// what the inspector saw.
StreamInfo roundTrip(TState& state, const Bytes& input, Bytes* compressed = nullptr, int level = 8)
{
    Bytes out;
    // deflateBytes returns an error text, empty on success.
    std::string err = deflateBytes(state, input.data(), input.size(), level, out);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(inflateRaw(out, input.size()) == input) << "round trip through zlib differs";
    StreamInfo info;
    try {
        // The inspector throws on a stream it cannot parse; the failure is recorded and a default
        // StreamInfo is returned, so the caller's checks still run.
        info = inspect(out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "inspector: " << e.what();
        return info;
    }
    EXPECT_TRUE(info.data == input);
    // The bit position where the final block ends, rounded up to whole bytes, must equal the
    // output size, so no bytes follow the stream.
    EXPECT_EQ((info.endBit + 7) / 8, out.size()) << "bytes after the final block";
    for (const auto& b : info.blocks) {
        // Per-block limits that every output must keep, whatever the input: at most 32767 symbols
        // and no distance beyond 32506.
        EXPECT_LE(b.symbols, 32767u);
        EXPECT_LE(b.maxDistance, 32506u);
    }
    if (compressed)
        *compressed = out;
    return info;
}

TEST(Deflate, RoundTripsThroughZlib)
{
    struct Case {
        const char* name;
        Bytes input;
        std::function<void(const Bytes& out, const StreamInfo& info)> check;
    };
    // Largest distance used anywhere in the stream.
    auto maxDistance = [](const StreamInfo& info) {
        unsigned d = 0;
        for (const auto& b : info.blocks)
            d = std::max(d, b.maxDistance);
        return d;
    };
    // Total bytes covered by matches across all blocks.
    auto matchedBytes = [](const StreamInfo& info) {
        std::size_t m = 0;
        for (const auto& b : info.blocks)
            m += b.matchedBytes;
        return m;
    };
    const Case cases[] = {
        {"empty", {}, [](const Bytes& out, const StreamInfo&) { EXPECT_EQ(out, (Bytes{0x03, 0x00})); }},
        {"one byte", {0x41}, [](const Bytes& out, const StreamInfo&) { EXPECT_LE(out.size(), 3u); }},
        {"run of 258", Bytes(258, 'x'),
         [](const Bytes& out, const StreamInfo& info) {
             EXPECT_LE(out.size(), 8u);
             EXPECT_EQ(info.blocks.at(0).matches, 1u);  // one literal, one match of 257 at distance 1
         }},
        {"run of 1 MiB", Bytes(1 << 20, 0),
         [](const Bytes& out, const StreamInfo&) { EXPECT_LT(out.size(), 3000u); }},
        {"match at distance 32506", repeatAt(32506),
         [&](const Bytes&, const StreamInfo& info) {
             // The largest allowed distance is reached exactly, and most of the 300 repeated bytes
             // are matched.
             EXPECT_EQ(maxDistance(info), 32506u);
             EXPECT_GE(matchedBytes(info), 290u);
         }},
        {"no match at distance 32507", repeatAt(32507),
         [&](const Bytes&, const StreamInfo& info) {
             EXPECT_LT(maxDistance(info), 4097u);  // only chance short matches nearby
             EXPECT_LT(matchedBytes(info), 100u);
         }},
        {"200 KiB of text", text(200 * 1024, 1),
         [](const Bytes& out, const StreamInfo&) { EXPECT_LT(out.size(), 200u * 1024 / 2); }},
        {"1 MiB of random bytes", randomBytes(1 << 20, 2),
         [](const Bytes& out, const StreamInfo& info) {
             for (const auto& b : info.blocks) {
                 EXPECT_EQ(b.type, 0) << "a random block is stored";
                 // A stored block costs at most five bytes beyond its data: the header bits padded
                 // to a byte, plus the 16-bit length and its complement.
                 EXPECT_LE(b.endBit - b.startBit, (b.storedLength + 5) * 8);
             }
             // The whole stream grows by at most five bytes per block over the 1 MiB input.
             EXPECT_LE(out.size(), (1u << 20) + 5 * info.blocks.size());
         }},
        {"blocks of 32767 symbols", binaryDigits(600 * 1024),
         [](const Bytes&, const StreamInfo& info) {
             // 600 KiB of digits needs more than one block; every block but the last must be
             // filled to the limit.
             ASSERT_GE(info.blocks.size(), 2u);
             for (std::size_t i = 0; i + 1 < info.blocks.size(); i++)
                 EXPECT_EQ(info.blocks[i].symbols, 32767u);
         }},
        {"mixed text and binary", mixed(300 * 1024, 3),
         [](const Bytes& out, const StreamInfo&) { EXPECT_LT(out.size(), 300u * 1024); }},
    };
    // A single state serves all the cases in turn, so each case also runs after the earlier ones
    // have used it.
    auto state = newState();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        StreamInfo info = roundTrip(*state, c.input, &out);
        c.check(out, info);
    }
}

TEST(Deflate, TextIsWithinThreePercentOfZlibLevel8)
{
    const std::pair<const char*, Bytes> cases[] = {
        {"200 KiB of text", text(200 * 1024, 1)},
        {"1 MiB of text", text(1 << 20, 11)},
        {"mixed text and binary", mixed(300 * 1024, 3)},
    };
    auto state = newState();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Bytes out;
        roundTrip(*state, c.second, &out);
        std::size_t reference = zlibLevel8Size(c.second);
        // Integer form of ours ≤ 1.03 × zlib: a reference of 100000 bytes allows at most 103000
        // bytes.
        EXPECT_LE(out.size() * 100, reference * 103) << "ours " << out.size() << ", zlib " << reference;
    }
}

// Ends of input near the window's end: the last strings are matched after a slide, and no
// check fires on the way.
TEST(Deflate, InputsEndingAnywhereInTheWindow)
{
    // The sizes sit around multiples of 32768 (65536 = 2 × 32768, 98304 = 3 × 32768, 131072 +
    // 32768 - 3 = 5 × 32768 - 3), including values one below and one above.
    const std::size_t sizes[] = {65535, 65536, 65537, 65536 + 32700, 65274 + 100, 98304 - 1, 98304 + 7,
                                 131072 + 32768 - 3};
    auto state = newState();
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        // The size doubles as the seed, so each size also gets its own content.
        roundTrip(*state, text(size, size));
        roundTrip(*state, mixed(size, size));
    }
}

TEST(Deflate, OneStateServesTwentyEntries)
{
    auto shared = newState();
    for (int i = 0; i < 20; i++) {
        SCOPED_TRACE(i);
        Bytes input;
        // Five kinds of input in rotation, with sizes growing with i; for example, i = 7 gives
        // 35000 bytes of the value 7, and i = 0 gives 1000 bytes of text.
        switch (i % 5) {
        case 0: input = text(1000 + 37000 * i, i); break;
        case 1: input = randomBytes(70000 + 1000 * i, i); break;
        case 2: input = Bytes(i * 5000, static_cast<unsigned char>(i)); break;
        case 3: input = mixed(90000, i); break;
        default: input = binaryDigits(3000 * i); break;
        }
        Bytes out;
        std::uint16_t flags = 0;
        EXPECT_EQ(deflateBytes(*shared, input.data(), input.size(), 8, out, &flags), "");
        // Level 8 must report SLOW each time, however many entries came before.
        EXPECT_EQ(flags, SLOW);
        EXPECT_TRUE(inflateRaw(out, input.size()) == input);
        // Nothing of an earlier entry shows: a fresh state gives the same bytes.
        Bytes fresh;
        auto state = newState();
        EXPECT_EQ(deflateBytes(*state, input.data(), input.size(), 8, fresh), "");
        // Output byte-identical to a fresh state's shows that no data from an earlier entry
        // carried over.
        EXPECT_TRUE(fresh == out);
    }
}

TEST(Deflate, LevelsSetTheirFlagsAndOutsideLevelsAreRecorded)
{
    struct Case {
        int level;
        std::uint16_t flags;
        const char* err;
    } cases[] = {
        {1, FAST, ""}, {2, FAST, ""}, {3, 0, ""}, {4, 0, ""}, {5, 0, ""}, {6, 0, ""}, {7, 0, ""},
        {8, SLOW, ""}, {9, SLOW, "bad pack level"}, {0, FAST, "bad pack level"},
        {10, SLOW, "bad pack level"}, {-3, FAST, "bad pack level"},
    };
    Bytes input = mixed(150 * 1024, 9);
    auto state = newState();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        Bytes out;
        // Reset before each call so that a stale value from the previous case cannot pass.
        std::uint16_t flags = 0;
        EXPECT_EQ(deflateBytes(*state, input.data(), input.size(), c.level, out, &flags), c.err);
        EXPECT_EQ(flags, c.flags);
        EXPECT_TRUE(inflateRaw(out, input.size()) == input);  // the level is used all the same
    }
}

TEST(Deflate, FileTypeOfTheFirstBlock)
{
    struct Case {
        const char* name;
        Bytes input;
        std::uint16_t before;
        std::uint16_t after;
    } cases[] = {
        {"text", text(20000, 4), UNKNOWN, ASCII},
        {"random bytes", randomBytes(20000, 4), UNKNOWN, BINARY},
        {"text, not asked", text(20000, 4), BINARY, BINARY},  // what the zip writer passes
    };
    auto state = newState();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        std::uint16_t attributes = c.before;
        // No flags pointer is passed; only the attributes word is read and written.
        EXPECT_EQ(deflateBytes(*state, c.input.data(), c.input.size(), 8, out, nullptr, &attributes), "");
        EXPECT_EQ(attributes, c.after);
    }
}

// ---- callbacks ----

struct Sink {
    Bytes out;
    int calls = 0;
    // Counted against calls, which runEntry resets for each entry.
    int failAt = 0;        // the flush that fails (1-based), 0 none
    bool shortWrite = false;  // fail by writing half (else by writing nothing)
    // Reads are served from this input, starting at position.
    const Bytes* input = nullptr;
    std::size_t position = 0;
    // Sizes are used in a cycle through the chunk index; a size of 0, or one not smaller than the
    // request, hands out the whole request.
    std::vector<unsigned> chunks;  // read sizes to hand out in turn (0: all that is asked)
    std::size_t chunk = 0;
    unsigned endMark = 0;  // what a read returns at the end
    // When set, every read before the end claims one byte more than it was asked for and copies
    // nothing.
    bool overrun = false;
};

unsigned sinkFlush(void* param, const char* buf, unsigned* size)
{
    Sink* sink = static_cast<Sink*>(param);
    ++sink->calls;
    // Normally appends every byte offered, sets *size to zero and returns the count.
    unsigned n = *size;
    if (sink->calls == sink->failAt) {
        // Writing nothing returns 0 and leaves *size as it was; a short write appends half,
        // returns that half, and still sets *size to zero.
        if (!sink->shortWrite)
            return 0;  // wrote nothing, count left in place
        n /= 2;
        sink->out.insert(sink->out.end(), buf, buf + n);
        *size = 0;
        return n;
    }
    sink->out.insert(sink->out.end(), buf, buf + n);
    *size = 0;
    return n;
}

unsigned sinkRead(TState& state, char* buf, unsigned size)
{
    Sink* sink = static_cast<Sink*>(state.param);
    std::size_t left = sink->input->size() - sink->position;
    // At the end of the input, the chosen end mark is returned; the cases try both 0 and
    // 0xFFFFFFFF.
    if (left == 0)
        return sink->endMark;
    // Checked only before the end, so an overrunning sink still returns its end mark once all
    // input is consumed.
    if (sink->overrun)
        return size + 1;
    unsigned want = size;
    if (!sink->chunks.empty()) {
        unsigned p = sink->chunks[sink->chunk++ % sink->chunks.size()];
        if (p != 0 && p < want)
            want = p;
    }
    // Never more than the input left, so the last read may be shorter than both the request and
    // the chunk size.
    unsigned n = static_cast<unsigned>(std::min<std::size_t>(want, left));
    std::memcpy(buf, sink->input->data() + sink->position, n);
    sink->position += n;
    return n;
}

// One entry as the zip writer runs it, on its own 16384-byte buffer (so AddressSanitizer sees
// any byte stored past it). Returns the error text.
std::string runEntry(TState& state, Sink& sink, const Bytes& input)
{
    // Heap-allocated with exactly OUTPUT_BUFSIZE bytes, so a write past the end falls outside the
    // allocation.
    std::unique_ptr<char[]> buffer(new char[OUTPUT_BUFSIZE]);
    sink.input = &input;
    sink.position = 0;
    sink.out.clear();
    sink.calls = 0;
    std::uint16_t flags = 0, attributes = 0;
    // Per-entry fields are set again on a state that earlier entries may have used; a cleared err
    // means that any error text seen afterwards comes from this entry alone.
    state.err = nullptr;
    state.param = &sink;
    state.readfunc = sinkRead;
    state.flush_outbuf = sinkFlush;
    state.level = 8;
    state.ts.static_dtree[0].dl = 0;
    state.ds.window_size = 0;
    // The three init calls run in this order before deflate, as for each zip entry.
    bi_init(state, buffer.get(), OUTPUT_BUFSIZE, 1);
    ct_init(state, &attributes);
    lm_init(state, 8, &flags);
    std::uint64_t length = deflate(state);
    if (!state.err) {
        // The returned length must match what reached the sink, but only for an entry that ended
        // without error.
        EXPECT_EQ(length, sink.out.size());
    }
    return state.err ? state.err : "";
}

TEST(Deflate, ReadCallbacksInChunksAndTheirEndMarks)
{
    Bytes input = mixed(200 * 1024, 21);
    struct Case {
        const char* name;
        std::vector<unsigned> chunks;
        unsigned endMark;
    } cases[] = {
        {"whole requests, end 0", {}, 0},
        {"chunks like a pipe, end 0xFFFFFFFF", {4096, 1, 300, 65536, 7, 16384}, 0xFFFFFFFFu},
        {"one byte at a time at the start", {1, 1, 1, 1, 1, 0}, 0},
    };
    auto state = newState();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sink sink;
        sink.chunks = c.chunks;
        sink.endMark = c.endMark;
        EXPECT_EQ(runEntry(*state, sink, input), "");
        EXPECT_TRUE(inflateRaw(sink.out, input.size()) == input);
    }
    // A callback claiming more than it was asked for ends the input with an error text.
    Sink broken;
    broken.overrun = true;
    EXPECT_EQ(runEntry(*state, broken, input), "read callback overran its buffer");
    Sink good;
    EXPECT_EQ(runEntry(*state, good, input), "");
    EXPECT_TRUE(inflateRaw(good.out, input.size()) == input);
}

TEST(Deflate, FailedFlushStopsTheEntryAndTheStateGoesOn)
{
    const std::pair<const char*, Bytes> inputs[] = {
        {"text (buffered output)", text(300 * 1024, 31)},
        {"random bytes (stored blocks)", randomBytes(300 * 1024, 32)},
    };
    auto state = newState();
    for (const auto& in : inputs) {
        SCOPED_TRACE(in.first);
        Sink counting;
        // A clean run first counts the flushes this input needs.
        ASSERT_EQ(runEntry(*state, counting, in.second), "");
        int flushes = counting.calls;
        // At least four flushes keep the three failure points distinct: 10 flushes gives failAt 1,
        // 5 and 10.
        ASSERT_GE(flushes, 4);
        for (bool shortWrite : {false, true}) {
            for (int failAt : {1, flushes / 2, flushes}) {
                SCOPED_TRACE(std::to_string(failAt) + (shortWrite ? " short" : " nothing"));
                Sink failing;
                failing.failAt = failAt;
                failing.shortWrite = shortWrite;
                EXPECT_EQ(runEntry(*state, failing, in.second), "flush failed: output not written");
                // Stopping at the failed flush means calls equals failAt.
                EXPECT_EQ(failing.calls, failAt) << "no flush after the failed one";
                Sink next;
                // The same state then compresses the whole input correctly again.
                EXPECT_EQ(runEntry(*state, next, in.second), "");
                EXPECT_TRUE(inflateRaw(next.out, in.second.size()) == in.second);
            }
        }
    }
}

// A block's choice between stored and coded, fed straight with far matches that code to more
// bytes than the block covers: stored while its length fits the 16-bit length field, coded
// with trees beyond that (a stored block of 70000 bytes would write a wrong length).
TEST(Deflate, StoredBlocksNeverExceedTheirLengthField)
{
    Bytes window = randomBytes(70000, 41);
    // One covered length on each side of 0xFFFF, the largest value the stored length field can
    // hold.
    for (std::size_t covered : {60000u, 70000u}) {
        SCOPED_TRACE(covered);
        // A fresh state for each length, set up with only the fields the block writer needs.
        auto state = newState();
        Sink sink;
        std::unique_ptr<char[]> buffer(new char[OUTPUT_BUFSIZE]);
        std::uint16_t attributes = 0;
        state->param = &sink;
        state->flush_outbuf = sinkFlush;
        state->level = 8;
        bi_init(*state, buffer.get(), OUTPUT_BUFSIZE, 1);
        ct_init(*state, &attributes);
        Rng rng(42);
        // Tallies 30000 matches at random distances from 1 to MAX_DIST, with a second argument
        // below 256; far, unrelated matches make the coded form larger than the raw bytes.
        for (int i = 0; i < 30000; i++)
            ct_tally(*state, 1 + static_cast<int>(rng.below(MAX_DIST)), static_cast<int>(rng.below(256)));
        // The last argument marks the block as final.
        flush_block(*state, reinterpret_cast<const char*>(window.data()), covered, 1);
        EXPECT_EQ(state->err, nullptr);
        ASSERT_FALSE(sink.out.empty());
        // Bit 0 of the first byte is the final flag and bits 1 and 2 hold the block type, where 0
        // means stored.
        int type = sink.out[0] >> 1 & 3;
        if (covered <= 0xFFFF) {
            EXPECT_EQ(type, 0);
            // One byte for the header padded to a byte, plus four for the length and its
            // complement.
            EXPECT_EQ(sink.out.size(), covered + 5);
        } else {
            EXPECT_NE(type, 0);
        }
    }
}

} // namespace
