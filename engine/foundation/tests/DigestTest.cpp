/*
 * Tests MD4Digest and MD5Digest against fixed message and digest pairs. It checks that splitting
 * the input across update calls never changes the digest, and that the digesting input and output
 * stream decorators feed exactly the bytes they pass through. digestOf computes the single-call
 * reference that the stream tests compare against. MD5HexDump is checked on streams, narrow
 * strings and wide strings.
 */
#include "StreamTestUtil.h"

#include "foundation/Digest.h"

#include <gtest/gtest.h>

using namespace svtrengine;
using svtrtest::patternBytes;

namespace {

typedef std::vector<unsigned char> Bytes;

// Gives the lower-case hex of n bytes, high nibble first. n defaults to the 16-byte digest size.
std::string hex(const unsigned char* d, std::size_t n = 16)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(digits[d[i] >> 4]);
        s.push_back(digits[d[i] & 15]);
    }
    return s;
}

// Views a std::string's bytes as unsigned char for update.
const unsigned char* u(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Feeds each piece in order and then whatever is left, so an empty piece list digests everything
// in one call. For example, pieces {0, 55, 56} on 1000 bytes give updates of 0, 55 and 56 bytes,
// then the remaining 889.
template <typename Digest>
std::string digestOf(const Bytes& data, const std::vector<std::size_t>& pieces)
{
    Digest d;
    std::size_t at = 0;
    for (std::size_t piece : pieces) {
        d.update(data.data() + at, piece);
        at += piece;
    }
    d.update(data.data() + at, data.size() - at);
    unsigned char out[16];
    d.finish(out);
    return hex(out);
}

TEST(Digest, RfcTestSuites)
{
    struct Case {
        std::string message;
        const char* md4;
        const char* md5;
    } cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "d9130a8164549fe818874806e1c7014b", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536", "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        unsigned char out[16];
        MD4Digest md4;
        md4.update(u(c.message), c.message.size());
        md4.finish(out);
        EXPECT_EQ(hex(out), c.md4);
        MD5Digest md5;
        md5.update(u(c.message), c.message.size());
        md5.finish(out);
        EXPECT_EQ(hex(out), c.md5);
        // reset() starts a new message after finish() cleared the context.
        md4.reset();
        md4.update(u(c.message), c.message.size());
        md4.finish(out);
        EXPECT_EQ(hex(out), c.md4);
    }
}

TEST(Digest, SplittingTheMessageChangesNothing)
{
    const Bytes data = patternBytes(1000);
    // Piece sizes around 55, 56, 63, 64 and 65, plus empty updates, put the update boundaries at
    // different offsets within the 64-byte blocks that both digests process.
    const std::vector<std::size_t> splits[] = {{}, {0, 55, 56}, {63, 0, 64, 65}, {1, 1, 1, 200, 64}, {999}};
    const std::string md4 = digestOf<MD4Digest>(data, {}), md5 = digestOf<MD5Digest>(data, {});
    for (const auto& pieces : splits) {
        EXPECT_EQ(digestOf<MD4Digest>(data, pieces), md4);
        EXPECT_EQ(digestOf<MD5Digest>(data, pieces), md5);
    }
    MD5Digest byteString;
    // update also accepts a ByteString, and finish() with no argument returns the digest as a
    // ByteString.
    byteString.update(ByteString(data.data(), data.size()));
    ByteString result = byteString.finish();
    EXPECT_EQ(hex(result.data(), result.length()), md5);
}

TEST(Digest, InputStreamsDigestExactlyWhatTheyDeliver)
{
    const Bytes data = patternBytes(777);
    const std::string md4 = digestOf<MD4Digest>(data, {}), md5 = digestOf<MD5Digest>(data, {});

    MemoryInputStream inner4(data.data(), data.size());
    MD4Digest d4;
    MD4InputStream in4(inner4, d4);
    Bytes got;
    unsigned char block[100];
    // Single-byte reads are mixed with block reads so that both read paths must feed the digest.
    // read() gives -1 at the end, so c is kept only when it is not negative.
    got.push_back(static_cast<unsigned char>(in4.read()));
    unsigned long n;
    while ((n = in4.read(block, 100)) != 0) {
        got.insert(got.end(), block, block + n);
        int c = in4.read();
        if (c >= 0)
            got.push_back(static_cast<unsigned char>(c));
    }
    // Once the data is used up, a block read returns 0.
    EXPECT_EQ(in4.read(block, 100), 0u);
    EXPECT_EQ(got, data);
    unsigned char out[16];
    d4.finish(out);
    EXPECT_EQ(hex(out), md4);

    MemoryInputStream inner5(data.data(), data.size());
    MD5Digest d5;
    MD5InputStream in5(inner5, d5);
    EXPECT_EQ(in5.skip(700), 700u);  // skipped bytes are digested too
    // Reads the remaining 77 bytes one at a time until read() gives -1.
    while (in5.read() != -1) {
    }
    d5.finish(out);
    EXPECT_EQ(hex(out), md5);
}

TEST(Digest, OutputStreamsForwardAndDigest)
{
    Bytes data = patternBytes(300);
    MemoryOutputStream sink4, sink5;
    MD4Digest d4;
    MD5Digest d5;
    {
        MD4OutputStream out4(sink4, d4);
        MD5OutputStream out5(sink5, d5);
        out4.write(data.data(), 100);
        out5.write(data.data(), 100);
        for (std::size_t i = 100; i < data.size(); ++i) {
            // write(int) keeps only the low byte, so OR-ing in 0x100 must change neither the sink
            // nor the digest.
            out4.write(data[i] | 0x100);
            out5.write(data[i]);
        }
    }
    EXPECT_EQ(sink4.data(), data);
    EXPECT_EQ(sink5.data(), data);
    unsigned char out[16];
    d4.finish(out);
    EXPECT_EQ(hex(out), digestOf<MD4Digest>(data, {}));
    d5.finish(out);
    EXPECT_EQ(hex(out), digestOf<MD5Digest>(data, {}));
}

TEST(MD5HexDump, StreamsAndStrings)
{
    Bytes none;
    MemoryInputStream empty(none.data(), 0);
    EXPECT_EQ(MD5HexDump().HexDigest(empty), L"d41d8cd98f00b204e9800998ecf8427e");

    Bytes sixtyFour(64);
    for (int i = 0; i < 64; ++i)
        sixtyFour[i] = static_cast<unsigned char>(i);
    // The recorded read results, 64 and then 0, show that HexDigest keeps reading until a read
    // returns 0.
    svtrtest::RecordingInputStream exact(sixtyFour);
    EXPECT_EQ(MD5HexDump().HexDigest(exact), L"b2d3f56bc197fd985d5965079b5e7148");
    EXPECT_EQ(exact.results, (std::vector<unsigned long>{64, 0}));

    EXPECT_EQ(MD5HexDump().HexDigest(std::string("abc")), L"900150983cd24fb0d6963f7d28e17f72");
    // Wide text is digested as UTF-32LE: 61 00 00 00 62 00 00 00.
    EXPECT_EQ(MD5HexDump().HexDigest(svstring(L"ab")), L"577577fb72210724c0d23dbcd6087733");
}

} // namespace
