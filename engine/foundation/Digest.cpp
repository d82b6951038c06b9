/*
 * Computes MD4 and MD5 digests over one shared context of four state words, a 64-bit bit count and
 * a 64-byte buffer; the two differ only in the block transform, passed as a function pointer to
 * the common update and finish steps. Callers feed bytes with update any number of times, then
 * finish writes 16 bytes and wipes the context, so reset must run before the object digests again.
 * MD5HexDump drives an MD5Digest from a stream or text and renders the result as 32 lowercase hex
 * digits.
 */
#include "foundation/Digest.h"

#include <cstdio>
#include <cstring>

namespace svtrengine {

namespace {

typedef std::uint32_t u32;

// n must lie in 1..31: 0 would shift by 32, which C++ leaves undefined; every shift table here
// stays within 3..23.
inline u32 rotl(u32 x, int n) { return (x << n) | (x >> (32 - n)); }

// Reads 16 little-endian words from a 64-byte block: bytes 01 02 03 04 give 0x04030201.
void decodeWords(u32* words, const unsigned char* block)
{
    for (int i = 0; i < 16; ++i)
        words[i] = static_cast<u32>(block[4 * i]) | (static_cast<u32>(block[4 * i + 1]) << 8) |
                   (static_cast<u32>(block[4 * i + 2]) << 16) | (static_cast<u32>(block[4 * i + 3]) << 24);
}

void encodeWords(unsigned char* out, const u32* words, int count)
{
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b)
            out[4 * i + b] = static_cast<unsigned char>((words[i] >> (8 * b)) & 0xFF);
}

// Both digests start from the same four state words; count is the message length in bits, low word
// first.
void initContext(DigestContext& c)
{
    c.state[0] = 0x67452301;
    c.state[1] = 0xefcdab89;
    c.state[2] = 0x98badcfe;
    c.state[3] = 0x10325476;
    c.count[0] = c.count[1] = 0;
    std::memset(c.buffer, 0, sizeof c.buffer);
}

void md4Transform(u32 state[4], const unsigned char block[64])
{
    u32 x[16];
    decodeWords(x, block);
    u32 a = state[0], b = state[1], c = state[2], d = state[3];
    // F picks z's bits where x is clear, G takes the majority of each bit, H their parity.
    auto F = [](u32 x, u32 y, u32 z) { return (x & y) | (~x & z); };
    auto G = [](u32 x, u32 y, u32 z) { return (x & y) | (x & z) | (y & z); };
    auto H = [](u32 x, u32 y, u32 z) { return x ^ y ^ z; };
    static const int r1[4] = {3, 7, 11, 19}, r2[4] = {3, 5, 9, 13}, r3[4] = {3, 9, 11, 15};
    // After each step the registers rotate roles (a takes d, d takes c, c takes b, b the new
    // value), so one formula serves all 16 steps.
    for (int i = 0; i < 16; ++i) {
        u32 t = rotl(a + F(b, c, d) + x[i], r1[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    static const int order2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int i = 0; i < 16; ++i) {
        u32 t = rotl(a + G(b, c, d) + x[order2[i]] + 0x5a827999, r2[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    static const int order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i) {
        u32 t = rotl(a + H(b, c, d) + x[order3[i]] + 0x6ed9eba1, r3[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    state[0] += a; state[1] += b; state[2] += c; state[3] += d;
}

void md5Transform(u32 state[4], const unsigned char block[64])
{
    static const u32 K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                              5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                              4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                              6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    u32 x[16];
    decodeWords(x, block);
    u32 a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        u32 f;
        int g;
        // Each quarter of the 64 steps picks its word by its own formula: step 17, in the second
        // quarter, reads word (5*17+1) % 16 = 6.
        if (i < 16) { f = (b & c) | (~b & d); g = i; }
        else if (i < 32) { f = (d & b) | (~d & c); g = (5 * i + 1) % 16; }
        else if (i < 48) { f = b ^ c ^ d; g = (3 * i + 5) % 16; }
        else { f = c ^ (b | ~d); g = (7 * i) % 16; }
        u32 t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + K[i] + x[g], S[i]);
        a = t;
    }
    state[0] += a; state[1] += b; state[2] += c; state[3] += d;
}

typedef void (*Transform)(u32*, const unsigned char*);

// Whole blocks are transformed straight from the caller's data; only partial blocks are
// copied into the context's buffer.
void updateContext(DigestContext& c, const unsigned char* input, unsigned long n, Transform transform)
{
    // Bytes already waiting in the buffer: after 100 bytes the count is 800 bits and the index 100
    // mod 64 = 36.
    unsigned int index = (c.count[0] >> 3) & 0x3F;
    // The bit count is kept as 64 bits split over two words and wraps past 2^64 bits.
    std::uint64_t bits = (static_cast<std::uint64_t>(c.count[1]) << 32 | c.count[0]) + (static_cast<std::uint64_t>(n) << 3);
    c.count[0] = static_cast<u32>(bits);
    c.count[1] = static_cast<u32>(bits >> 32);
    unsigned long i = 0;
    const unsigned int partLen = 64 - index;
    // With index 36 and n 100: 28 bytes complete the buffer, bytes 28..91 go straight through as
    // one block, and the 8 left over are buffered from position 0.
    if (n >= partLen) {
        std::memcpy(c.buffer + index, input, partLen);
        transform(c.state, c.buffer);
        for (i = partLen; i + 63 < n; i += 64)
            transform(c.state, input + i);
        index = 0;
    }
    if (n > i)
        std::memcpy(c.buffer + index, input + i, n - i);
}

void finishContext(DigestContext& c, unsigned char* digest, Transform transform)
{
    static const unsigned char padding[64] = {0x80};
    unsigned char bits[8];
    // The length is captured before padding, since the padding updates change the count.
    encodeWords(bits, c.count, 2);
    unsigned int index = (c.count[0] >> 3) & 0x3F;
    // Pads so that 8 bytes remain in the block for the length: index 36 needs 20 bytes, index 60
    // needs 60 to reach position 56 of the next block.
    unsigned int padLen = index < 56 ? 56 - index : 120 - index;
    updateContext(c, padding, padLen, transform);
    updateContext(c, bits, 8, transform);
    encodeWords(digest, c.state, 4);
    std::memset(&c, 0, sizeof c);
}

} // namespace

// ---- MD4 ----

MD4Digest::MD4Digest() { initContext(m_context); }
MD4Digest::~MD4Digest() {}
void MD4Digest::update(const unsigned char* bytes, unsigned long n) { updateContext(m_context, bytes, n, md4Transform); }
void MD4Digest::finish(unsigned char* digest) { finishContext(m_context, digest, md4Transform); }
void MD4Digest::reset() { initContext(m_context); }

// ---- MD5 ----

MD5Digest::MD5Digest() { initContext(m_context); }
MD5Digest::~MD5Digest() {}
void MD5Digest::update(const unsigned char* bytes, unsigned long n) { updateContext(m_context, bytes, n, md5Transform); }
// Byte-by-byte updates give the same digest as one update over the whole string.
void MD5Digest::update(const ByteString& bytes)
{
    for (unsigned char b : bytes)
        update(&b, 1);
}
void MD5Digest::finish(unsigned char* digest) { finishContext(m_context, digest, md5Transform); }
ByteString MD5Digest::finish()
{
    unsigned char digest[16];
    finish(digest);
    return ByteString(digest, sizeof digest);
}
void MD5Digest::reset() { initContext(m_context); }

// ---- MD5HexDump ----

MD5HexDump::MD5HexDump() : m_result() {}

svstring MD5HexDump::HexDigest(InputStream& in)
{
    MD5InputStream digesting(in, m_digest);
    unsigned char block[64];
    // Reads 64-byte blocks until one comes back short, which is taken as the end of the input; the
    // bytes read are not kept here.
    while (digesting.read(block, sizeof block) == sizeof block) {
    }
    m_digest.finish(m_result);
    return DigestToString(m_result);
}

svstring MD5HexDump::HexDigest(const std::string& text)
{
    m_digest.update(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    m_digest.finish(m_result);
    return DigestToString(m_result);
}

svstring MD5HexDump::HexDigest(const svstring& text)
{
    // Each character is hashed as four little-endian bytes, whatever the byte order of wchar_t:
    // 'A' feeds 41 00 00 00.
    for (wchar_t c : text) {
        std::uint32_t u = static_cast<std::uint32_t>(c);
        unsigned char bytes[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                  static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
        m_digest.update(bytes, 4);
    }
    m_digest.finish(m_result);
    return DigestToString(m_result);
}

svstring MD5HexDump::DigestToString(unsigned char* digest)
{
    static const wchar_t digits[] = L"0123456789abcdef";
    svstring text;
    for (int i = 0; i < 16; ++i) {
        // High nibble first: a byte 0xa5 gives "a5".
        text.push_back(digits[digest[i] >> 4]);
        text.push_back(digits[digest[i] & 0x0F]);
    }
    m_text = text;
    return m_text;
}

} // namespace svtrengine
