/*
 * Tests Record on its own: decoding and re-encoding the 8-byte header, and writing a whole record
 * or a piece of it from an input stream. It also covers the body sources that take over from the
 * input: a replacement buffer set with pvBits, and a temporary file, including its zlib
 * compression and deletion. OneRecord puts two bytes before each record so that an offset error
 * shows up in the written bytes. The record is read at offset 2 and written back from the same
 * stream.
 */
#include "RecordBytes.h"
#include "TestSupport.h"

#include "drawing/Record.h"
#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "foundation/TempFile.h"
#include "foundation/ZlibStreams.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace svtrengine;
using namespace drawingtest;

namespace {

bool exists(const svstring& wide)
{
    struct stat st;
    // A successful stat is taken to mean the file exists.
    return ::stat(std::string(wide.begin(), wide.end()).c_str(), &st) == 0;
}

Bytes readWide(const svstring& wide)
{
    return svtrtest::readFile(std::string(wide.begin(), wide.end()));
}

Bytes bodyOf(size_t n, unsigned char first = 0)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(first + i * 7);
    return b;
}

// A stream with two leading bytes, then the record, so that offsets are not trivially 0.
struct OneRecord {
    explicit OneRecord(const Bytes& record) : bytes(concat({{0xAA, 0xBB}, record})), in(bytes.data(), bytes.size())
    {
        // Only the header is read here; write takes the same stream again to copy the body.
        r.read(&in, 2);
    }
    Bytes write(bool withBody, uint32_t delta, uint32_t len, uint32_t* returned = nullptr)
    {
        MemoryOutputStream out;
        // n is the count of bytes the write reports, which the cases check against their
        // expectation.
        const uint32_t n = r.write(out, in, withBody, delta, len);
        if (returned)
            *returned = n;
        return out.data();
    }
    Bytes bytes;
    MemoryInputStream in;
    Record r;
};

Bytes slice(const Bytes& b, size_t from, size_t n)
{
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

} // namespace

TEST(Record, HeaderFieldsAndContainerRule)
{
    struct Case {
        Bytes bytes;
        unsigned version, instance;
        uint16_t type;
        uint32_t length;
        bool container;
    };
    // The first 16-bit word holds the version in its low 4 bits and the instance in the upper 12.
    // So 0x52 0x00 is 0x0052, version 2, instance 5, and 0xF3 0xFF gives version 3, instance
    // 0xFFF. Type 0x0428 with version 0xF is not a container, so the rule depends on more than the
    // version.
    const Case cases[] = {
        {{0x0F, 0x00, 0xE8, 0x03, 0x10, 0x00, 0x00, 0x00}, 0xF, 0, 0x03E8, 16, true},
        {{0x0F, 0x00, 0x28, 0x04, 0x00, 0x00, 0x00, 0x00}, 0xF, 0, 0x0428, 0, false},
        {{0x52, 0x00, 0x07, 0xF0, 0x24, 0x00, 0x00, 0x00}, 2, 5, 0xF007, 36, false},
        {{0xF3, 0xFF, 0x0B, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF}, 3, 0xFFF, 0xF00B, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        MemoryInputStream in(c.bytes.data(), c.bytes.size());
        Record r(&in, 0);
        EXPECT_EQ(r.version(), c.version);
        EXPECT_EQ(r.instance(), c.instance);
        EXPECT_EQ(r.type(), c.type);
        EXPECT_EQ(r.length(), c.length);
        EXPECT_EQ(r.container(), c.container);
        // The body begins 8 bytes after the position where the header was read.
        EXPECT_EQ(r.bitOffset(), 8u);
        unsigned char back[8];
        r.header().toBytes(back);
        // Encoding the header again must give back the same 8 bytes.
        EXPECT_EQ(Bytes(back, back + 8), c.bytes);
    }
}

TEST(Record, InstanceSetterKeepsVersion)
{
    Record r(RecordHeader::make(0xF, 3, 0xF004, 0), nullptr);
    // Only 12 bits fit, so 0x1234 keeps 0x234, and the version nibble is untouched.
    r.instance(0x1234);
    EXPECT_EQ(r.instance(), 0x234u);
    EXPECT_EQ(r.version(), 0xFu);
    EXPECT_TRUE(r.container());
}

TEST(Record, HeaderCutShortIsAnIOException)
{
    const Bytes bytes = {0x0F, 0x00, 0xE8, 0x03, 0x10};
    MemoryInputStream in(bytes.data(), bytes.size());
    Record r;
    // Five bytes cannot hold the 8-byte header.
    EXPECT_THROW(r.read(&in), IOException);
}

TEST(Record, WritesWholeOrInPieces)
{
    const Bytes body = bodyOf(10, 1);
    const Bytes rec = atom(0x0FBA, body);
    struct Case {
        bool withBody;
        uint32_t delta, len;
        Bytes expected;
        uint32_t returned;
    };
    // For the 18-byte record with delta 0, len counts from the header, and 0 means everything.
    // With a delta, the piece starts that many bytes into the body and leaves the header out.
    // Without the body only the header is written, and nothing at all once delta passes it.
    const Case cases[] = {
        {true, 0, 0, rec, 18},
        {true, 0, 12, slice(rec, 0, 12), 12},
        {true, 6, 4, slice(body, 6, 4), 4},
        {true, 6, 0, slice(body, 6, 4), 4},   // the rest of the body
        {true, 0, 8, slice(rec, 0, 8), 8},    // the header and no body byte
        {false, 0, 0, slice(rec, 0, 8), 8},
        {false, 6, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delta " << c.delta << " len " << c.len << " body " << c.withBody);
        OneRecord one(rec);
        uint32_t returned = 0;
        EXPECT_EQ(one.write(c.withBody, c.delta, c.len, &returned), c.expected);
        EXPECT_EQ(returned, c.returned);
    }
}

TEST(Record, ContainerWritesItsHeaderOnlyAndTheExceptionTypeItsBody)
{
    // Only the 8 header bytes come out, even though the container claims 100 bytes and the stream
    // holds none of them.
    OneRecord container(header(0xF, 0, 0x03E8, 100));
    uint32_t returned = 0;
    EXPECT_EQ(container.write(true, 0, 0, &returned), header(0xF, 0, 0x03E8, 100));
    EXPECT_EQ(returned, 8u);

    // Type 0x0428 with version 0xF is no container, so all 13 bytes are copied.
    const Bytes rec = atom(0x0428, bodyOf(5), 0, 0xF);
    OneRecord notContainer(rec);
    EXPECT_EQ(notContainer.write(true, 0, 0, &returned), rec);
    EXPECT_EQ(returned, 13u);
}

TEST(Record, PiecesOutsideTheBodyOrAnEarlyEndAreRefused)
{
    const Bytes rec = atom(0x0FBA, bodyOf(10));
    struct Case {
        uint32_t delta, len;
    };
    // Delta 11 starts past the 10-byte body, and 6 + 5 ends past it. Len 4 would cut the header in
    // two, and 1 + 0xFFFFFFFF overflows 32 bits.
    const Case outside[] = {{11, 0}, {6, 5}, {0, 4}, {1, 0xFFFFFFFF}};
    for (const Case& c : outside) {
        OneRecord one(rec);
        EXPECT_THROW(one.write(true, c.delta, c.len), IOException) << c.delta << "/" << c.len;
    }
    // The header claims 10 bytes where the stream holds 5.
    OneRecord truncated(slice(rec, 0, 13));
    // The header reads fine, but the copy then finds only 5 of the 10 body bytes.
    EXPECT_THROW(truncated.write(true, 0, 0), IOException);
}

TEST(Record, LargeBodyIsCopiedExactly)
{
    // Larger than one copy block, not a multiple of it.
    const Bytes rec = atom(0xF01E, bodyOf(200003, 9));
    OneRecord one(rec);
    uint32_t returned = 0;
    EXPECT_EQ(one.write(true, 0, 0, &returned), rec);
    EXPECT_EQ(returned, rec.size());
    // A piece that starts and ends inside the body must match the same bytes of the record.
    EXPECT_EQ(one.write(true, 70000, 65537), slice(rec, 8 + 70000, 65537));
}

TEST(Record, ReplacementBodyComesBeforeTemporaryAndInputBodies)
{
    OneRecord one(atom(0x0FBA, bodyOf(4)));
    {
        TempFileOutputStream file(one.r.tempFile());
        unsigned char t[] = {9, 9, 9, 9};
        file.write(t, 4);
        file.close();
    }
    char replacement[] = {'a', 'b', 'c', 'd'};
    // The write takes the record's 4-byte length from this buffer instead of from the file or the
    // input.
    one.r.pvBits(replacement);
    EXPECT_EQ(one.write(true, 0, 0), concat({slice(one.bytes, 2, 8), {'a', 'b', 'c', 'd'}}));
    // A piece of a replacement body comes from its start whatever the delta.
    EXPECT_EQ(one.write(true, 2, 2), (Bytes{'a', 'b'}));
    // 13 bytes is one more than the header plus the 4-byte body.
    EXPECT_THROW(one.write(true, 0, 8 + 5), IOException);

    // Clearing the replacement brings back the temporary file, which still comes before the
    // input's body.
    one.r.pvBits(nullptr);
    EXPECT_EQ(one.write(true, 0, 0), concat({slice(one.bytes, 2, 8), {9, 9, 9, 9}}));
}

TEST(Record, TemporaryBodyWithUncompressedLengthThenDeleted)
{
    OneRecord one(atom(0xF01A, bodyOf(6), 1));
    TempFile* temp = one.r.tempFile();
    // Repeated calls return the same temporary file rather than a new one.
    EXPECT_EQ(temp, one.r.tempFile());
    {
        TempFileOutputStream file(temp);
        unsigned char t[] = {1, 2, 3};
        file.write(t, 3);
        file.close();
    }
    // With an uncompressed length set, the body written is that length as 4 little-endian bytes,
    // then the file's 3 bytes; 5000 becomes 0x88 0x13 0x00 0x00. The record's length has to be set
    // to 4 + 3 = 7 to cover both.
    one.r.uncompressedLength(5000);
    one.r.length(7);
    uint32_t returned = 0;
    EXPECT_EQ(one.write(true, 0, 0, &returned),
              concat({header(0, 1, 0xF01A, 7), {0x88, 0x13, 0x00, 0x00, 1, 2, 3}}));
    // 8 header bytes plus 7 body bytes.
    EXPECT_EQ(returned, 15u);

    const svstring name = temp->name();
    ASSERT_TRUE(exists(name));
    // Deleting removes the file from disk. With length back at 6, the body comes from the input
    // again without the length prefix.
    one.r.deleteTempFile();
    EXPECT_FALSE(exists(name));
    one.r.length(6);
    EXPECT_EQ(one.write(true, 0, 0), slice(one.bytes, 2, 14));
}

TEST(Record, ZlibTemporaryBodyInflatesToTheOriginal)
{
    for (size_t size : {size_t(0), size_t(30000)}) {
        SCOPED_TRACE(size);
        Record r;
        const Bytes original = bodyOf(size, 3);
        {
            TempFileOutputStream file(r.tempFile());
            if (!original.empty())
                file.write(const_cast<unsigned char*>(original.data()), original.size());
            file.close();
        }
        const svstring before = r.tempFile()->name();
        // Compressing replaces the temporary file with a new one and removes the old file.
        ASSERT_TRUE(r.zlibTempFile());
        EXPECT_FALSE(exists(before));

        const Bytes compressed = readWide(r.tempFile()->name());
        // A zlib stream has a 2-byte header and a 4-byte checksum around its data, so even an
        // empty input yields at least 8 bytes.
        ASSERT_GE(compressed.size(), 8u);
        EXPECT_EQ(compressed[0], 0x78); // a zlib header
        MemoryInputStream in(compressed.data(), compressed.size());
        ZlibInputStream inflater(in);
        MemoryOutputStream out;
        copyBytes(inflater, out);
        EXPECT_EQ(out.data(), original);
    }
}

TEST(Record, ZlibWithoutATemporaryBodyFailsQuietly)
{
    Record r;
    EXPECT_FALSE(r.zlibTempFile());
    // A temporary body whose file was never written cannot be read: the old body stays.
    TempFile* temp = r.tempFile();
    // A temporary file that exists as an object but was never written cannot be compressed; the
    // call returns false and keeps the same object.
    EXPECT_FALSE(r.zlibTempFile());
    EXPECT_EQ(r.tempFile(), temp);
}
