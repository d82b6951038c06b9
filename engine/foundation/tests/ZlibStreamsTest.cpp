/*
 * Checks the zlib stream classes against zlib itself: data packed by deflate must inflate through
 * ZlibInputStream, and whatever ZlibOutputStream writes must inflate through zlib's own inflate.
 * The reader tests cover block sizes at the end, truncated, corrupt and foreign-format input,
 * trailing bytes and a declared size cap; the writer tests cover flush, finish, levels and inner
 * write failures. Failures are compared through the text of the IOException's detail, which
 * ZlibErrorDetail builds from the zlib status and message.
 */
#include "StreamTestUtil.h"

#include "foundation/ZlibStreams.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace svtrengine;
using svtrtest::patternBytes;
using svtrtest::RecordingInputStream;
using svtrtest::RecordingOutputStream;

namespace {

typedef std::vector<unsigned char> Bytes;

// zlib itself, as the reference: compress with a chosen window (15 zlib, 31 gzip, -15 raw).
Bytes zlibCompress(const Bytes& data, int windowBits = 15)
{
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound is the most deflate can emit for this input, so with the added slack a single
    // Z_FINISH call has room to end the stream, which Z_STREAM_END confirms.
    Bytes out(deflateBound(&s, data.size()) + 32);
    s.next_in = const_cast<unsigned char*>(data.data());
    s.avail_in = data.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    // total_out trims the buffer to the bytes actually produced.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Inflates with zlib itself; `complete` tells whether the stream reached its end.
Bytes zlibInflate(const Bytes& data, bool* complete = nullptr)
{
    z_stream s{};
    EXPECT_EQ(inflateInit(&s), Z_OK);
    Bytes out;
    unsigned char chunk[4096];
    s.next_in = const_cast<unsigned char*>(data.data());
    s.avail_in = data.size();
    int status;
    do {
        s.next_out = chunk;
        s.avail_out = sizeof chunk;
        // The loop goes on only while a chunk fills completely, so it stops at the stream end or
        // once the input runs out.
        status = inflate(&s, Z_SYNC_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - s.avail_out));
    } while (status == Z_OK && s.avail_out == 0);
    // Z_BUF_ERROR is accepted because input that stops mid-stream, as after a flush without
    // finish, leaves inflate unable to progress.
    EXPECT_TRUE(status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR) << status;
    if (complete)
        *complete = status == Z_STREAM_END;
    inflateEnd(&s);
    return out;
}

Bytes readAllInBlocks(InputStream& in, std::vector<unsigned long>* sizes = nullptr)
{
    Bytes out;
    unsigned char block[8192];
    for (;;) {
        unsigned long got = in.read(block, sizeof block);
        if (sizes)
            sizes->push_back(got);
        out.insert(out.end(), block, block + got);
        // The first block shorter than 8192 ends the read, so data of an exact multiple of 8192
        // ends with a recorded read of 0.
        if (got < sizeof block)
            return out;
    }
}

svstring failureText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const IOException& e) {
        // Only IOException is caught; any other exception propagates to the test.
        return e.detail() ? e.detail()->description() : L"(no detail)";
    }
    return L"(nothing thrown)";
}

TEST(ZlibInputStream, InflatesWhatZlibCompressed)
{
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(8192), std::size_t(8193), std::size_t(100000)}) {
        SCOPED_TRACE(size);
        Bytes data = patternBytes(size);
        Bytes packed = zlibCompress(data);
        MemoryInputStream inner(packed.data(), packed.size());
        ZlibInputStream in(inner);
        std::vector<unsigned long> sizes;
        EXPECT_EQ(readAllInBlocks(in, &sizes), data);
        // For 100000 bytes the last block is 100000 - 12 * 8192 = 1696; for 0 and 8192 it is 0.
        EXPECT_EQ(sizes.back(), size % 8192);  // the short block, or a 0 after whole blocks
        EXPECT_EQ(in.tell(), static_cast<int>(size));
        unsigned char b[16];
        // Past the end, every block and byte read keeps reporting the end instead of failing.
        EXPECT_EQ(in.read(b, 16), 0u);
        EXPECT_EQ(in.read(), -1);
        EXPECT_EQ(in.read(b, 16), 0u);
    }
}

TEST(ZlibInputStream, ByteReadsAndZeroReads)
{
    Bytes data = patternBytes(300);
    Bytes packed = zlibCompress(data);
    MemoryInputStream inner(packed.data(), packed.size());
    ZlibInputStream in(inner);
    unsigned char b[4];
    // A zero-length read consumes nothing, so the next byte read still gets data[0].
    EXPECT_EQ(in.read(b, 0), 0u);
    EXPECT_EQ(in.read(), data[0]);
    EXPECT_EQ(in.skip(298), 298u);
    // Skip goes through inflation too: 1 + 298 bytes consumed puts the next byte at index 299.
    EXPECT_EQ(in.read(), data[299]);
    EXPECT_EQ(in.read(), -1);
    EXPECT_EQ(in.tell(), 300);
}

TEST(ZlibInputStream, EndsOfInputAndFailures)
{
    const Bytes data = patternBytes(20000);
    const Bytes packed = zlibCompress(data);

    {   // Empty from the start: 0 first, then a failure with no zlib message.
        Bytes none;
        MemoryInputStream inner(none.data(), 0);
        ZlibInputStream in(inner);
        unsigned char b[8192];
        // The first read on empty input reports 0; only a repeated read raises Z_BUF_ERROR, with
        // no zlib message attached.
        EXPECT_EQ(in.read(b, 8192), 0u);
        EXPECT_EQ(failureText([&] { in.read(b, 8192); }), L"zlib(Z_BUF_ERROR)");
    }
    {   // Cut short: what was produced comes first, then the failure.
        Bytes cut(packed.begin(), packed.begin() + packed.size() / 2);
        MemoryInputStream inner(cut.data(), cut.size());
        ZlibInputStream in(inner);
        Bytes got = readAllInBlocks(in);
        EXPECT_GT(got.size(), 0u);
        // Everything delivered before the failure is a correct prefix of the original data.
        EXPECT_EQ(Bytes(data.begin(), data.begin() + got.size()), got);
        unsigned char b[8192];
        EXPECT_EQ(failureText([&] { in.read(b, 8192); }), L"zlib(Z_BUF_ERROR)");
    }
    {   // Corrupt: the failure sticks without reading the inner stream again.
        Bytes bad = packed;
        bad[0] ^= 0xFF;  // a wrong header
        RecordingInputStream inner(bad);
        ZlibInputStream in(inner);
        unsigned char b[100];
        svstring first = failureText([&] { in.read(b, 100); });
        EXPECT_EQ(first.rfind(L"zlib(Z_DATA_ERROR) - ", 0), 0u) << first.c_str();
        std::size_t reads = inner.requests.size();
        EXPECT_EQ(failureText([&] { in.read(); }), first);
        // The failure is rethrown with the same text and without any further block request to the
        // inner stream.
        EXPECT_EQ(inner.requests.size(), reads);
    }
    {   // Corrupt trailer (Adler-32).
        Bytes bad = packed;
        // Flipping a bit of the last byte damages the Adler-32 check, which zlib verifies only
        // after all data has inflated, so the failure comes from inside readAllInBlocks.
        bad.back() ^= 0x01;
        MemoryInputStream inner(bad.data(), bad.size());
        ZlibInputStream in(inner);
        EXPECT_EQ(failureText([&] { readAllInBlocks(in); }).rfind(L"zlib(Z_DATA_ERROR)", 0), 0u);
    }
    for (int windowBits : {31, -15}) {  // gzip and raw deflate are not the zlib format
        SCOPED_TRACE(windowBits);
        Bytes other = zlibCompress(data, windowBits);
        MemoryInputStream inner(other.data(), other.size());
        ZlibInputStream in(inner);
        unsigned char b[10];
        EXPECT_EQ(failureText([&] { in.read(b, 10); }).rfind(L"zlib(Z_DATA_ERROR)", 0), 0u);
    }
}

TEST(ZlibInputStream, BytesAfterTheStreamAreNotDelivered)
{
    Bytes data = patternBytes(1000);
    Bytes packed = zlibCompress(data);
    // 50 extra bytes of 0xAB follow the finished stream.
    packed.insert(packed.end(), 50, 0xAB);
    MemoryInputStream inner(packed.data(), packed.size());
    ZlibInputStream in(inner);
    EXPECT_EQ(readAllInBlocks(in), data);
    // After the stream end the reader reports -1 instead of handing out the extra bytes.
    EXPECT_EQ(in.read(), -1);
}

TEST(ZlibInputStream, DeclaredSizeBoundsInflation)
{
    // A small input that inflates to much more: a declared size stops it.
    const Bytes data(1 << 20, 0);
    const Bytes packed = zlibCompress(data);
    struct Case {
        unsigned long declared;
        bool fits;
    } cases[] = {{data.size(), true}, {data.size() + 1, true}, {data.size() - 1, false}, {8192, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declared);
        MemoryInputStream inner(packed.data(), packed.size());
        ZlibInputStream in(inner, c.declared);
        if (c.fits) {
            EXPECT_EQ(readAllInBlocks(in).size(), data.size());
        } else {
            EXPECT_THROW(readAllInBlocks(in), IOException);
            unsigned char b;
            EXPECT_THROW(in.read(&b, 1), IOException);  // and it stays refused
        }
    }
    Bytes none;
    Bytes emptyPacked = zlibCompress(none);
    MemoryInputStream inner(emptyPacked.data(), emptyPacked.size());
    // A declared size of 0 still accepts a stream that inflates to nothing.
    ZlibInputStream in(inner, 0);
    EXPECT_EQ(in.read(), -1);
}

TEST(ZlibOutputStream, NothingWrittenIsAnEmptyZlibStream)
{
    RecordingOutputStream out;
    { ZlibOutputStream z(out, -1); }
    bool complete = false;
    EXPECT_TRUE(zlibInflate(out.data(), &complete).empty());
    EXPECT_TRUE(complete);
}

TEST(ZlibOutputStream, WritesFlushesAndFinishesOneStream)
{
    const Bytes a = patternBytes(50000, 7), b = patternBytes(3000, 9);
    RecordingOutputStream out;
    {
        ZlibOutputStream z(out, -1);
        z.write(const_cast<unsigned char*>(a.data()), a.size());
        for (unsigned long block : out.blocks)
            EXPECT_EQ(block, 8192u);  // before a flush, only whole buffers reach the inner stream
        z.flush();
        EXPECT_EQ(out.flushes, 1);
        bool complete = true;
        // The flush pushes everything written so far through zlib and flushes the inner stream, so
        // the output decodes to a but is not yet a finished stream.
        EXPECT_EQ(zlibInflate(out.data(), &complete), a);  // decodable up to here
        EXPECT_FALSE(complete);
        std::size_t afterFirst = out.data().size();
        z.flush();
        EXPECT_EQ(out.data().size(), afterFirst);  // a second flush has nothing to write
        z.write(const_cast<unsigned char*>(b.data()), b.size());
        // The int is written as its low byte, so 0x1FF contributes 0xFF.
        z.write(0x1FF);
        // finish writes the stream's end, which is why the output afterwards decodes as complete.
        z.finish();
    }
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    all.push_back(0xFF);
    bool complete = false;
    EXPECT_EQ(zlibInflate(out.data(), &complete), all);
    EXPECT_TRUE(complete);

    // And our reader reads it to the end without complaint.
    MemoryInputStream inner(out.data().data(), out.data().size());
    ZlibInputStream in(inner);
    EXPECT_EQ(readAllInBlocks(in), all);
}

TEST(ZlibOutputStream, LevelsAllRoundTrip)
{
    const Bytes data = patternBytes(10000);
    // -1 is zlib's default level, 0 stores without compressing, and 1 and 9 are the fastest and
    // strongest.
    for (int level : {-1, 0, 1, 9}) {
        SCOPED_TRACE(level);
        RecordingOutputStream out;
        { ZlibOutputStream z(out, level); z.write(const_cast<unsigned char*>(data.data()), data.size()); }
        EXPECT_EQ(zlibInflate(out.data()), data);
    }
    NullOutputStream sink;
    // A level outside zlib's range makes construction throw IOException.
    EXPECT_THROW(ZlibOutputStream(sink, 42), IOException);
}

TEST(ZlibOutputStream, InnerWriteFailureIsReported)
{
    const Bytes data = patternBytes(100000);
    FileOutputStream full(L"/dev/full", false);
    {
        // Level 0 keeps the output about as large as the input, so 100000 bytes cannot stay
        // buffered.
        ZlibOutputStream z(full, 0);
        // Stored blocks: the first whole buffer goes out while writing.
        EXPECT_THROW(z.write(const_cast<unsigned char*>(data.data()), data.size()), IOException);
    }
    // A single byte stays inside the file stream's buffer, so finish succeeds and the loss shows
    // only at close.
    FileOutputStream full2(L"/dev/full", false);
    ZlibOutputStream z(full2, -1);
    z.write('x');
    EXPECT_NO_THROW(z.finish());  // the bytes wait in the file's buffer...
    EXPECT_THROW(full2.close(), IOException);  // ...and closing reports that they were lost
    EXPECT_THROW(z.write('y'), IOException);  // finished
}

TEST(CRCOutputStream, MatchesCrc32HoweverSplit)
{
    const std::string check = "123456789";
    for (std::size_t split : {0u, 1u, 4u, 9u}) {
        SCOPED_TRACE(split);
        RecordingOutputStream out;
        CRCOutputStream crc(out);
        // The checksum is 0 before any byte.
        EXPECT_EQ(crc.crc(), 0u);
        Bytes bytes(check.begin(), check.end());
        // Split 0 writes an empty block first and split 9 writes everything in one block; the
        // others mix block and byte writes.
        crc.write(bytes.data(), split);
        if (split < bytes.size()) {
            crc.write(bytes[split]);
            crc.write(bytes.data() + split + 1, bytes.size() - split - 1);
        }
        // 0xCBF43926 is the standard CRC-32 check value for the ASCII string "123456789".
        EXPECT_EQ(crc.crc(), 0xCBF43926u);
        // The bytes pass to the inner stream unchanged.
        EXPECT_EQ(out.data(), bytes);
    }
}

TEST(ZlibErrorDetail, NamesKnownStatusesAndNumbersOthers)
{
    struct Case {
        int status;
        const wchar_t* message;
        svstring expected;
    } cases[] = {
        {Z_STREAM_ERROR, nullptr, L"zlib(Z_STREAM_ERROR)"},
        {Z_DATA_ERROR, L"incorrect header check", L"zlib(Z_DATA_ERROR) - incorrect header check"},
        {Z_MEM_ERROR, L"", L"zlib(Z_MEM_ERROR)"},
        {Z_BUF_ERROR, nullptr, L"zlib(Z_BUF_ERROR)"},
        {Z_VERSION_ERROR, nullptr, L"zlib(Z_VERSION_ERROR)"},
        {Z_ERRNO, nullptr, L"zlib(-1)"},
        {Z_NEED_DICT, L"m", L"zlib(2) - m"},
    };
    for (const auto& c : cases) {
        // Known statuses print by name and others by number; a message follows after " - " unless
        // it is null or empty, and code() returns the status unchanged.
        ZlibErrorDetail d(c.status, c.message);
        EXPECT_EQ(d.description(), c.expected);
        EXPECT_EQ(d.code(), c.status);
    }
    // IOException wraps the detail's text in "I/O exception [...]".
    EXPECT_EQ(IOException(new ZlibErrorDetail(Z_BUF_ERROR, nullptr)).description(), L"I/O exception [zlib(Z_BUF_ERROR)]");
}

} // namespace
