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

// Input decorators: every byte delivered is digested (skipped bytes too); seek is not seen.
class MD4InputStream : public InputStreamDecorator {
public:
    MD4InputStream(InputStream& inner, MD4Digest& digest);
    int read() override;
    unsigned long read(unsigned char* buffer, unsigned long n) override;
private:
    MD4Digest& m_digest;
};

class MD5InputStream : public InputStreamDecorator {
public:
    MD5InputStream(InputStream& inner, MD5Digest& digest);
    int read() override;
    unsigned long read(unsigned char* buffer, unsigned long n) override;
private:
    MD5Digest& m_digest;
};

// Output decorators: digest every byte, then forward it.
class MD4OutputStream : public OutputStreamDecorator {
public:
    MD4OutputStream(OutputStream& inner, MD4Digest& digest);
    unsigned long write(unsigned char* buffer, unsigned long n) override;
    void write(int byte) override;
private:
    MD4Digest& m_digest;
};

class MD5OutputStream : public OutputStreamDecorator {
public:
    MD5OutputStream(OutputStream& inner, MD5Digest& digest);
    unsigned long write(unsigned char* buffer, unsigned long n) override;
    void write(int byte) override;
private:
    MD5Digest& m_digest;
};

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
