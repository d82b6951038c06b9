/*
 * Checks the foundation stream classes against recording streams, in-memory buffers and real
 * files, pinning down block sizes, end-of-stream results, seek rules and the exceptions and error
 * details each failure carries. Block copies are watched through RecordingInputStream and
 * RecordingOutputStream, which log each block request and write and pass the data through to their
 * memory stream bases. The file tests work inside a ScopedTempDir and rely on Linux behaviour:
 * /dev/full accepts an open but fails writes with ENOSPC, and a directory opens for reading but
 * fails the read.
 */
#include "StreamTestUtil.h"
#include "TestSupport.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "foundation/Streams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

using namespace svtrengine;
using svtrtest::patternBytes;
using svtrtest::RecordingInputStream;
using svtrtest::RecordingOutputStream;

namespace {

// Converts a UTF-8 path into the engine's svstring form, which the file stream constructors take.
svstring wide(const std::string& s) { return fromUTF8Path(s); }

// The copy reads 8192-byte blocks and stops after the first read shorter than that: 20000 bytes go
// as 8192, 8192 and 3616, while exactly 8192 bytes needs a second read returning 0 before the copy
// knows it is done.
TEST(CopyBytes, CopiesInBlocksUntilTheFirstShortOne)
{
    // The expected read results, in order, which are also the expected sizes of the block writes.
    struct Case {
        std::size_t size;
        std::vector<unsigned long> reads;   // what each read gave
    } cases[] = {
        {0, {0}},
        {100, {100}},
        {8192, {8192, 0}},
        {8193, {8192, 1}},
        {20000, {8192, 8192, 3616}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto bytes = patternBytes(c.size);
        RecordingInputStream in(bytes);
        RecordingOutputStream out;
        EXPECT_EQ(copyBytes(in, out), c.size);
        EXPECT_EQ(in.results, c.reads);
        EXPECT_EQ(out.blocks, c.reads);  // every read is written, an empty one too
        // The output is flushed exactly once, after the last block, even when nothing was read at
        // all.
        EXPECT_EQ(out.flushes, 1);
        EXPECT_EQ(out.data(), bytes);
    }
}

// A bound past the data (1000 against 100 bytes) copies only what is there, and tell afterwards
// equals the count copied, so bytes beyond the bound stay unread in the input.
TEST(CopyBytes, BoundedCopyStopsAtTheBoundAndLeavesTheRest)
{
    auto bytes = patternBytes(100);
    struct Case {
        unsigned long bound;
        unsigned long copied;
    } cases[] = {{0, 0}, {40, 40}, {100, 100}, {1000, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        MemoryInputStream in(bytes.data(), bytes.size());
        RecordingOutputStream out;
        EXPECT_EQ(copyBytes(in, out, c.bound), c.copied);
        EXPECT_EQ(out.data(), std::vector<unsigned char>(bytes.begin(), bytes.begin() + c.copied));
        EXPECT_EQ(in.tell(), static_cast<int>(c.copied));
    }
}

// Skipped bytes count against the limit: after skipping 8 of 10, a 100-byte read yields only 2,
// and the 50-byte inner stream stops at position 10.
TEST(LimitedInputStream, NeverPassesItsLimit)
{
    auto bytes = patternBytes(50);
    RecordingInputStream inner(bytes);
    LimitedInputStream limited(inner, 10);
    EXPECT_EQ(limited.skip(8), 8u);
    unsigned char buffer[100];
    EXPECT_EQ(limited.read(buffer, 100), 2u);
    EXPECT_EQ(buffer[0], bytes[8]);
    EXPECT_EQ(buffer[1], bytes[9]);
    EXPECT_EQ(limited.read(), -1);
    EXPECT_EQ(limited.read(buffer, 100), 0u);
    EXPECT_EQ(inner.tell(), 10);

    // Exhausted: the inner stream is not touched at all.
    RecordingInputStream untouched(bytes);
    // With a limit of 0 both reads report the end without a single block request reaching the
    // inner stream.
    LimitedInputStream empty(untouched, 0);
    EXPECT_EQ(empty.read(), -1);
    EXPECT_EQ(empty.read(buffer, 5), 0u);
    EXPECT_TRUE(untouched.requests.empty());
}

TEST(LimitedInputStream, ShorterInnerStreamEndsItEarly)
{
    auto bytes = patternBytes(5);
    MemoryInputStream inner(bytes.data(), bytes.size());
    LimitedInputStream limited(inner, 10);
    unsigned char buffer[16];
    EXPECT_EQ(limited.read(buffer, 16), 5u);
    // remaining() is the limit minus the bytes delivered, 10 - 5 = 5, so it stays positive when
    // the inner stream runs out first, while read still reports the end.
    EXPECT_EQ(limited.remaining(), 5u);
    EXPECT_EQ(limited.read(), -1);
}

// A stream that provides only read(): the base block read, skip and seek apply.
class ByteOnlyStream : public InputStream {
public:
    // m_left counts the bytes still to hand out; read() returns 'x' until it reaches 0, then -1.
    explicit ByteOnlyStream(int n) : m_left(n) {}
    using InputStream::read;
    int read() override { return m_left > 0 ? (--m_left, 'x') : -1; }
    int tell() const override { return 0; }
private:
    int m_left;
};

TEST(InputStream, BaseOperations)
{
    ByteOnlyStream s(1000);
    unsigned char buffer[10];
    // The base block read and skip are built on read(): after 10 read and 700 skipped, a second
    // skip of 700 gets only the 290 left of 1000, and a further block read gets 0.
    EXPECT_EQ(s.read(buffer, 10), 10u);
    EXPECT_EQ(s.skip(700), 700u);
    EXPECT_EQ(s.skip(700), 290u);
    EXPECT_EQ(s.read(buffer, 10), 0u);
    // Without a seek override, the base seek throws SeekNotSupportedException.
    EXPECT_THROW(s.seek(0, 0), SeekNotSupportedException);

    NullOutputStream null;
    // NullOutputStream reports the whole count as written and keeps nothing.
    EXPECT_EQ(null.write(buffer, 10), 10u);
    null.write(7);
}

TEST(MemoryInputStream, SeekWithinAndAtTheEndOnly)
{
    const unsigned char bytes[4] = {1, 2, 3, 4};
    MemoryInputStream s(bytes, 4);
    // Origin 0 counts from the start, 1 from the current position and 2 from the end; offset 4 of
    // 4 bytes, the end itself, is allowed and then reads -1.
    s.seek(4, 0);
    EXPECT_EQ(s.read(), -1);
    s.seek(-1, 2);
    EXPECT_EQ(s.tell(), 3);
    EXPECT_EQ(s.read(), 4);
    // After the last byte is read the position is 4, so -2 from the current position lands on
    // index 2, whose value is 3.
    s.seek(-2, 1);
    EXPECT_EQ(s.read(), 3);

    // Each bad case leaves the range 0 to 4, or uses origin 3, which none of the three origins
    // covers.
    struct Bad {
        int offset, origin;
    } bad[] = {{5, 0}, {-1, 0}, {1, 2}, {-5, 2}, {0, 3}};
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::Message() << b.offset << "/" << b.origin);
        s.seek(1, 0);
        try {
            s.seek(b.offset, b.origin);
            ADD_FAILURE() << "seek succeeded";
        } catch (const IOException& e) {
            EXPECT_EQ(e.description(), L"I/O exception [Error setting the seek pointer]");
        }
        // A refused seek leaves the position where the preceding seek(1, 0) put it.
        EXPECT_EQ(s.tell(), 1);
    }
}

TEST(FileInputStream, MissingFileReportsErrnoAndPath)
{
    svtrtest::ScopedTempDir dir;
    const std::string path = dir.file("in.ppt");
    try {
        FileInputStream in(wide(path));
        ADD_FAILURE() << "opened a missing file";
    } catch (const FileNotFoundException& e) {
        // The detail pairs the errno of the failed open with the path, so both reach the report.
        auto* dual = dynamic_cast<const DualErrorDetail*>(e.detail());
        ASSERT_NE(dual, nullptr);
        EXPECT_EQ(dual->first()->code(), ENOENT);
        EXPECT_EQ(dual->second()->description(), wide(path));
    }
}

TEST(FileInputStream, ReadsSeeksAndRefusesUseAfterClose)
{
    svtrtest::ScopedTempDir dir;
    auto bytes = patternBytes(3000);
    svtrtest::writeFile(dir.file("f"), bytes);
    FileInputStream in(wide(dir.file("f")));
    unsigned char buffer[4096];
    EXPECT_EQ(in.read(buffer, 10), 10u);
    // From the end, -1 on a 3000-byte file places the position at 2999, the last byte.
    in.seek(-1, 2);
    EXPECT_EQ(in.tell(), 2999);
    EXPECT_EQ(in.read(), bytes[2999]);
    EXPECT_EQ(in.read(), -1);
    in.seek(0, 0);
    EXPECT_EQ(in.read(buffer, 4096), 3000u);
    EXPECT_THROW(in.seek(-1, 0), IOException);
    in.close();
    // A second close is accepted, while any read after close throws IOException.
    in.close();
    EXPECT_THROW(in.read(), IOException);
}

TEST(FileInputStream, ReadErrorIsNotMistakenForTheEnd)
{
    // Opening a directory for reading succeeds on Linux; reading it fails with EISDIR.
    svtrtest::ScopedTempDir dir;
    FileInputStream in(wide(dir.path()));
    unsigned char buffer[16];
    try {
        // A failing read must throw with its errno instead of returning a short count, which copy
        // loops like copyBytes treat as the end of the data.
        in.read(buffer, 16);
        ADD_FAILURE() << "a failed read passed for the end of the file";
    } catch (const IOException& e) {
        EXPECT_EQ(e.code(), EISDIR);
    }
}

TEST(FileOutputStream, AppendKeepsAndTruncateReplaces)
{
    svtrtest::ScopedTempDir dir;
    const svstring path = wide(dir.file("out"));
    unsigned char abc[] = {'a', 'b', 'c'};
    {
        // false truncates the file and true appends to it.
        FileOutputStream out(path, false);
        out.write(abc, 3);
        out.write('d');
        out.close();
    }
    {
        FileOutputStream out(path, true);
        // The appended byte arrives although close is never called, so leaving scope must write
        // out whatever the stream still buffers.
        out.write(abc, 1);
    }
    EXPECT_EQ(svtrtest::readFile(dir.file("out")), (std::vector<unsigned char>{'a', 'b', 'c', 'd', 'a'}));
    {
        // Reopening without append drops the earlier five bytes, leaving only 'c'.
        FileOutputStream out(path, false);
        out.write(abc + 2, 1);
    }
    EXPECT_EQ(svtrtest::readFile(dir.file("out")), (std::vector<unsigned char>{'c'}));
}

TEST(FileOutputStream, CreationFailureIsFileCreateException)
{
    svtrtest::ScopedTempDir dir;
    svtrtest::writeFile(dir.file("plain"), std::string("x"));
    try {
        // A path below a regular file fails in the system call with ENOTDIR, which becomes the
        // code of a FileCreateException.
        FileOutputStream out(wide(dir.file("plain") + "/below"), false);
        ADD_FAILURE() << "created a file below a regular file";
    } catch (const FileCreateException& e) {
        EXPECT_EQ(e.code(), ENOTDIR);
    }
}

// The cases cover both ways data reaches the device: small buffered writes failing at flush or
// close, and writes past the buffer failing inside write itself, as one large block or as 1<<20
// single bytes.
TEST(FileOutputStream, EveryWayOfLosingDataThrows)
{
    // /dev/full accepts the open and fails every write that reaches it.
    struct Case {
        const char* name;
        void (*run)(FileOutputStream&);
    } cases[] = {
        {"small write, then flush",
         [](FileOutputStream& out) {
             unsigned char b[10] = {};
             out.write(b, 10);
             out.flush();
         }},
        {"small write, then close",
         [](FileOutputStream& out) {
             out.write('x');
             out.close();
         }},
        {"write larger than the buffer",
         [](FileOutputStream& out) {
             std::vector<unsigned char> big(1 << 20);
             out.write(big.data(), big.size());
         }},
        {"byte writes past the buffer",
         [](FileOutputStream& out) {
             for (int i = 0; i < (1 << 20); ++i)
                 out.write(i);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh stream, so a failure in one cannot carry into the next.
        FileOutputStream out(L"/dev/full", false);
        try {
            c.run(out);
            ADD_FAILURE() << "no exception";
        } catch (const IOException& e) {
            EXPECT_EQ(e.code(), ENOSPC);
        }
    }
    // Destruction with data still buffered cannot report and must not throw.
    {
        FileOutputStream out(L"/dev/full", false);
        out.write('x');
    }
    // After close, writing is refused rather than silently lost.
    FileOutputStream closed(L"/dev/null", false);
    closed.close();
    EXPECT_THROW(closed.write('x'), IOException);
}

TEST(OutputStreamDecorator, PassesThroughAndFlushesInnerOnDestruction)
{
    RecordingOutputStream inner;
    {
        OutputStreamDecorator d(inner);
        unsigned char b[3] = {1, 2, 3};
        EXPECT_EQ(d.write(b, 3), 3u);
        // The int written is stored as its low byte, so 0x104 arrives as 4.
        d.write(0x104);
        // The decorator does not flush the inner stream while it lives; its destruction flushes it
        // exactly once.
        EXPECT_EQ(inner.flushes, 0);
    }
    EXPECT_EQ(inner.flushes, 1);
    EXPECT_EQ(inner.data(), (std::vector<unsigned char>{1, 2, 3, 4}));
}

} // namespace
