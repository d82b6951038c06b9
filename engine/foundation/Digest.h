// MD4 (RFC 1320) and MD5 (RFC 1321) digests, digesting stream decorators, and MD5HexDump.
#pragma once

#include "foundation/ByteString.h"
#include "foundation/Streams.h"
#include "foundation/svstring.h"

#include <cstdint>
#include <string>

namespace svtrengine {

// The context of both algorithms.
struct DigestContext {
    std::uint32_t state[4];
    std::uint32_t count[2];  // message length in bits, low word first
    unsigned char buffer[64];
};

class MD4Digest {
public:
    MD4Digest();
    virtual ~MD4Digest();
    void update(const unsigned char* bytes, unsigned long n);
    // Writes the 16-byte digest, then clears the context (reset() before the next message).
    void finish(unsigned char* digest);
    void reset();
private:
    DigestContext m_context;
};

class MD5Digest {
public:
    MD5Digest();
    virtual ~MD5Digest();
    void update(const unsigned char* bytes, unsigned long n);
    void update(const ByteString& bytes);
    void finish(unsigned char* digest);
    ByteString finish();
    void reset();
private:
    DigestContext m_context;
};

// A digesting input decorator over either digest: every byte delivered is digested
// (skipped bytes too); seek is not seen. Digest needs update(const unsigned char*, unsigned long).
template <class Digest>
class DigestInputStream : public InputStreamDecorator {
public:
    DigestInputStream(InputStream& inner, Digest& digest) : InputStreamDecorator(inner), m_digest(digest) {}
    unsigned long read(unsigned char* buffer, unsigned long n) override {
        unsigned long got = m_in.read(buffer, n);
        m_digest.update(buffer, got);
        return got;
    }
    int read() override {
        unsigned char c;
        return read(&c, 1) == 1 ? c : -1;
    }
private:
    Digest& m_digest;
};

// A digesting output decorator: digests every byte, then forwards it.
template <class Digest>
class DigestOutputStream : public OutputStreamDecorator {
public:
    DigestOutputStream(OutputStream& inner, Digest& digest) : OutputStreamDecorator(inner), m_digest(digest) {}
    unsigned long write(unsigned char* buffer, unsigned long n) override {
        m_digest.update(buffer, n);
        return m_out.write(buffer, n);
    }
    void write(int byte) override {
        unsigned char c = static_cast<unsigned char>(byte & 0xFF);
        write(&c, 1);
    }
private:
    Digest& m_digest;
};

using MD4InputStream = DigestInputStream<MD4Digest>;
using MD5InputStream = DigestInputStream<MD5Digest>;
using MD4OutputStream = DigestOutputStream<MD4Digest>;
using MD5OutputStream = DigestOutputStream<MD5Digest>;

// One MD5 digest as 32 lower-case hexadecimal digits; use a new object for each digest.
class MD5HexDump {
public:
    MD5HexDump();
    svstring HexDigest(InputStream& in);
    // The string's bytes, no terminator.
    svstring HexDigest(const std::string& text);
    // The characters as UTF-32LE, no terminator.
    svstring HexDigest(const svstring& text);
    svstring DigestToString(unsigned char* digest);
private:
    MD5Digest m_digest;
    svstring m_text;
    unsigned char m_result[16];
};

} // namespace svtrengine
