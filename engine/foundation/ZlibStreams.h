// zlib-format (RFC 1950) stream filters and a CRC-32 counting decorator.
#pragma once

#include "foundation/Exception.h"
#include "foundation/Streams.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace svtrengine {

// A zlib status with zlib's message: "zlib(Z_DATA_ERROR) - message".
class ZlibErrorDetail : public ErrorDetail {
public:
    ZlibErrorDetail(int status, const wchar_t* message);
    int code() const override;
    svstring description() const override;
private:
    int m_code;
    svstring m_message;
};

// Inflates zlib data read from the inner stream. Failures throw IOException with a
// ZlibErrorDetail. With maxOutput given, producing more than that many bytes throws
// IOException (a declared size that the data overruns); exactly maxOutput bytes is fine.
class ZlibInputStream : public InputStreamDecorator {
public:
    explicit ZlibInputStream(InputStream& inner,
                             unsigned long maxOutput = std::numeric_limits<unsigned long>::max());
    ~ZlibInputStream() override;
    ZlibInputStream(const ZlibInputStream&) = delete;
    ZlibInputStream& operator=(const ZlibInputStream&) = delete;
    int read() override;
    unsigned long read(unsigned char* buffer, unsigned long n) override;
    // Decompressed bytes delivered so far.
    int tell() const override;
    void cleanup();
private:
    struct State;
    unsigned long inflateInto(unsigned char* buffer, unsigned long n, int& status);
    [[noreturn]] void fail(int status);
    std::unique_ptr<State> m_state;
    int m_status;
    bool m_endOfInput;
    std::uint32_t m_position;
    unsigned long m_maxOutput;
    unsigned long m_delivered;
};

// Deflates what is written onto the inner stream. finish() ends the zlib stream and reports
// any failure; the destructor finishes a stream not yet finished, but cannot report a failure
// there, so writers that must know call finish() first. Neither flushes the inner stream.
class ZlibOutputStream : public OutputStreamDecorator {
public:
    // level -1 is zlib's default, else 0..9.
    ZlibOutputStream(OutputStream& inner, int level);
    ~ZlibOutputStream() override;
    ZlibOutputStream(const ZlibOutputStream&) = delete;
    ZlibOutputStream& operator=(const ZlibOutputStream&) = delete;
    // Makes everything written so far decodable (Z_SYNC_FLUSH), then flushes the inner stream.
    void flush() override;
    unsigned long write(unsigned char* buffer, unsigned long n) override;
    void write(int byte) override;
    // Runs deflate with the flush mode until it has nothing more to give.
    void zlib_flush(int mode);
    // Writes the end of the zlib stream (Z_FINISH); later writes throw IOException.
    void finish();
    void cleanup();
private:
    struct State;
    [[noreturn]] void fail(int status);
    std::unique_ptr<State> m_state;
    int m_status;
    bool m_finished;
};

// Forwards every byte unchanged and keeps the CRC-32 of all bytes written.
class CRCOutputStream : public OutputStreamDecorator {
public:
    explicit CRCOutputStream(OutputStream& inner);
    unsigned long write(unsigned char* buffer, unsigned long n) override;
    void write(int byte) override;
    std::uint32_t crc() const { return m_crc; }
private:
    std::uint32_t m_crc;
};

} // namespace svtrengine
