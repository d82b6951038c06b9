/*
 * Wraps zlib in stream decorators. ZlibInputStream pulls compressed bytes from its inner stream in
 * 8192-byte blocks and inflates them into the caller's buffer, refusing output beyond a declared
 * size. ZlibOutputStream deflates what is written into its own 8192-byte buffer and passes each
 * full buffer to its inner stream. Both keep the last zlib status in m_status, so a data error
 * stays fatal on every later call, and both hold the z_stream in a State object that cleanup()
 * ends and frees. ZlibErrorDetail turns a status and zlib's message into text, and CRCOutputStream
 * keeps a running CRC-32 of the bytes passing through.
 */
#include "foundation/ZlibStreams.h"

#include <cstring>
#include <sstream>
#include <vector>
#include <zlib.h>

// zlib calls none of our code (default allocators, no callbacks), so an exception can only
// start in our own frames between zlib calls; the z_stream is always ended by cleanup().

namespace svtrengine {

namespace {

const unsigned int kBufferSize = 8192;
// zlib counts in 32 bits: larger requests are handed over in pieces.
const unsigned long kMaxChunk = 1UL << 30;

svstring zlibMessage(const z_stream& strm)
{
    // zlib leaves msg null when it has no message, and the detail then shows only the status.
    return strm.msg ? makesvstring(strm.msg) : svstring();
}

} // namespace

// ---- ZlibErrorDetail ----

ZlibErrorDetail::ZlibErrorDetail(int status, const wchar_t* message)
    : m_code(status), m_message(message ? message : L"")
{
}

int ZlibErrorDetail::code() const
{
    return m_code;
}

svstring ZlibErrorDetail::description() const
{
    std::wostringstream out;
    out << L"zlib(";
    // Example: Z_MEM_ERROR with no message gives zlib(Z_MEM_ERROR). A status not listed prints as
    // its number, and any message is appended after a dash.
    switch (m_code) {
    case Z_STREAM_ERROR: out << L"Z_STREAM_ERROR"; break;
    case Z_DATA_ERROR: out << L"Z_DATA_ERROR"; break;
    case Z_MEM_ERROR: out << L"Z_MEM_ERROR"; break;
    case Z_BUF_ERROR: out << L"Z_BUF_ERROR"; break;
    case Z_VERSION_ERROR: out << L"Z_VERSION_ERROR"; break;
    default: out << m_code; break;
    }
    out << L")";
    if (!m_message.empty())
        out << L" - " << m_message;
    return out.str();
}

// ---- ZlibInputStream ----

struct ZlibInputStream::State {
    z_stream strm;
    std::vector<unsigned char> buffer;
    // Once this is set, every later read throws, even when the caller caught the first exception.
    bool overrun = false;  // more data than the declared size was found
};

ZlibInputStream::ZlibInputStream(InputStream& inner, unsigned long maxOutput)
    : InputStreamDecorator(inner), m_state(new State), m_status(Z_OK), m_endOfInput(false), m_position(0),
      m_maxOutput(maxOutput), m_delivered(0)
{
    m_state->buffer.resize(kBufferSize);
    // Zeroing leaves zalloc, zfree and opaque null, which makes zlib use its default allocators.
    std::memset(&m_state->strm, 0, sizeof m_state->strm);
    int status = inflateInit(&m_state->strm);
    if (status != Z_OK) {
        svstring message = zlibMessage(m_state->strm);
        // inflateInit failed, so there is nothing to end, and the state is freed without
        // inflateEnd.
        m_state.reset();
        throw IOException(new ZlibErrorDetail(status, message.c_str()));
    }
}

ZlibInputStream::~ZlibInputStream()
{
    cleanup();
}

void ZlibInputStream::cleanup()
{
    if (m_state) {
        inflateEnd(&m_state->strm);
        m_state.reset();
    }
}

void ZlibInputStream::fail(int status)
{
    svstring message = m_state ? zlibMessage(m_state->strm) : svstring();
    throw IOException(new ZlibErrorDetail(status, message.c_str()));
}

unsigned long ZlibInputStream::inflateInto(unsigned char* buffer, unsigned long n, int& status)
{
    z_stream& strm = m_state->strm;
    unsigned long produced = 0;
    // Starts from the stored status, so a call that inflates nothing reports the last status.
    status = m_status;
    do {
        const unsigned long chunk = n - produced < kMaxChunk ? n - produced : kMaxChunk;
        strm.next_out = buffer + produced;
        strm.avail_out = static_cast<uInt>(chunk);
        while (strm.avail_out > 0) {
            // The inner stream is read only when zlib has used up the previous block.
            if (strm.avail_in == 0 && !m_endOfInput) {
                unsigned long got = m_in.read(m_state->buffer.data(), kBufferSize);
                // An empty read marks the end of the compressed input. Later calls no longer read
                // the inner stream, and each runs inflate once to drain what zlib still holds.
                if (got == 0) {
                    m_endOfInput = true;
                    break;
                }
                strm.next_in = m_state->buffer.data();
                strm.avail_in = static_cast<uInt>(got);
            }
            status = inflate(&strm, Z_NO_FLUSH);
            m_status = status;
            if (status != Z_OK || m_endOfInput)
                break;
        }
        // Another chunk is started only when this one was filled completely. Otherwise zlib ran
        // out of input or stopped.
        produced += chunk - strm.avail_out;
        if (strm.avail_out != 0)
            break;
    } while (produced < n);
    return produced;
}

unsigned long ZlibInputStream::read(unsigned char* buffer, unsigned long n)
{
    if (!m_state)
        throw IOException(new StringErrorDetail(L"Reading a closed zlib stream"));
    if (m_status == Z_DATA_ERROR || m_status == Z_ERRNO)
        fail(m_status);
    if (m_state->overrun)
        throw IOException(new StringErrorDetail(L"Decompressed data is larger than its declared size"));
    if (m_status == Z_STREAM_END)
        return 0;

    unsigned long want = n;
    // Example: maxOutput 1000, 900 delivered and n 500, so only 100 bytes are asked of zlib.
    const bool capped = m_maxOutput - m_delivered < n;
    if (capped)
        want = m_maxOutput - m_delivered;

    int status;
    unsigned long produced = inflateInto(buffer, want, status);
    if (status != Z_OK && status != Z_STREAM_END)
        fail(status);

    // Producing exactly the declared size does not show whether the data stops there, so one more
    // byte is probed. A probe that yields nothing with Z_STREAM_END stores that status, and the
    // next read returns 0.
    if (capped && status != Z_STREAM_END && produced == want) {
        // The declared size is reached: any further byte means the data overruns it.
        unsigned char extra;
        int probe;
        unsigned long more = inflateInto(&extra, 1, probe);
        if (more != 0) {
            m_state->overrun = true;
            throw IOException(new StringErrorDetail(L"Decompressed data is larger than its declared size"));
        }
        if (probe != Z_OK && probe != Z_STREAM_END)
            fail(probe);
    }

    m_position += static_cast<std::uint32_t>(produced);
    m_delivered += produced;
    return produced;
}

int ZlibInputStream::read()
{
    unsigned char c;
    return read(&c, 1) == 1 ? c : -1;
}

int ZlibInputStream::tell() const
{
    return static_cast<int>(m_position);
}

// ---- ZlibOutputStream ----

struct ZlibOutputStream::State {
    z_stream strm;
    std::vector<unsigned char> buffer;
};

ZlibOutputStream::ZlibOutputStream(OutputStream& inner, int level)
    : OutputStreamDecorator(inner), m_state(new State), m_status(Z_OK), m_finished(false)
{
    m_state->buffer.resize(kBufferSize);
    std::memset(&m_state->strm, 0, sizeof m_state->strm);
    int status = deflateInit(&m_state->strm, level);
    if (status != Z_OK) {
        svstring message = zlibMessage(m_state->strm);
        m_state.reset();
        throw IOException(new ZlibErrorDetail(status, message.c_str()));
    }
    // The output buffer starts empty. From here on, its first kBufferSize - avail_out bytes are
    // compressed data not yet passed to the inner stream.
    m_state->strm.next_out = m_state->buffer.data();
    m_state->strm.avail_out = kBufferSize;
}

ZlibOutputStream::~ZlibOutputStream()
{
    // Finishes an unfinished stream before zlib is ended, and the base destructor then flushes the
    // inner stream.
    if (!m_finished && m_state) {
        try {
            finish();
        } catch (...) {
            // A destructor cannot report; writers that must know call finish() first.
        }
    }
    cleanup();
}

void ZlibOutputStream::cleanup()
{
    if (m_state) {
        deflateEnd(&m_state->strm);
        m_state.reset();
    }
}

void ZlibOutputStream::fail(int status)
{
    svstring message = m_state ? zlibMessage(m_state->strm) : svstring();
    throw IOException(new ZlibErrorDetail(status, message.c_str()));
}

unsigned long ZlibOutputStream::write(unsigned char* buffer, unsigned long n)
{
    if (!m_state || m_finished)
        throw IOException(new StringErrorDetail(L"Writing a finished zlib stream"));
    z_stream& strm = m_state->strm;
    unsigned long consumed = 0;
    int status = m_status;
    do {
        const unsigned long chunk = n - consumed < kMaxChunk ? n - consumed : kMaxChunk;
        strm.next_in = buffer + consumed;
        strm.avail_in = static_cast<uInt>(chunk);
        while (strm.avail_in > 0) {
            // The buffer goes to the inner stream only when it is full. A partly filled buffer
            // waits for flush() or finish().
            if (strm.avail_out == 0) {
                m_out.write(m_state->buffer.data(), kBufferSize);
                strm.next_out = m_state->buffer.data();
                strm.avail_out = kBufferSize;
            }
            status = deflate(&strm, Z_NO_FLUSH);
            m_status = status;
            if (status != Z_OK)
                break;
        }
        consumed += chunk - strm.avail_in;
        // avail_in is cleared so the z_stream keeps no count of the caller's buffer after this
        // call.
        strm.avail_in = 0;
        if (status != Z_OK)
            break;
    } while (consumed < n);
    if (status != Z_OK)
        fail(status);
    return n;
}

void ZlibOutputStream::write(int byte)
{
    unsigned char c = static_cast<unsigned char>(byte & 0xFF);
    write(&c, 1);
}

void ZlibOutputStream::zlib_flush(int mode)
{
    if (!m_state)
        throw IOException(new StringErrorDetail(L"Writing a finished zlib stream"));
    z_stream& strm = m_state->strm;
    // A flush takes no new input.
    strm.next_in = nullptr;
    strm.avail_in = 0;
    bool done = false;
    int status = Z_OK;
    for (;;) {
        // Each pass first writes out what the previous deflate produced. Example: starting with an
        // empty buffer, 20000 bytes of final output go out as 8192, 8192 and 3616.
        const unsigned int pending = kBufferSize - strm.avail_out;
        if (pending > 0) {
            m_out.write(m_state->buffer.data(), pending);
            strm.next_out = m_state->buffer.data();
            strm.avail_out = kBufferSize;
        }
        if (done)
            break;
        status = deflate(&strm, mode);
        // No input and room for output: zlib had nothing to do (e.g. a flush right after
        // another one). That is not a failure.
        if (status == Z_BUF_ERROR && strm.avail_out != 0)
            status = Z_OK;
        m_status = status;
        // deflate has produced everything once it leaves room in the buffer or ends the stream,
        // and one more pass then writes out the rest.
        done = strm.avail_out != 0 || status == Z_STREAM_END;
        if (status != Z_OK && status != Z_STREAM_END)
            break;
    }
    if (status != Z_OK && status != Z_STREAM_END)
        fail(status);
}

void ZlibOutputStream::flush()
{
    // After finish the zlib state is complete, so only the inner stream is flushed.
    if (!m_finished)
        zlib_flush(Z_SYNC_FLUSH);
    m_out.flush();
}

void ZlibOutputStream::finish()
{
    if (m_finished)
        return;
    // Marked first: a failed finish is not retried by the destructor.
    m_finished = true;
    // Writes the final compressed bytes to the inner stream but does not flush it. flush() or the
    // base destructor does that.
    zlib_flush(Z_FINISH);
}

// ---- CRCOutputStream ----

CRCOutputStream::CRCOutputStream(OutputStream& inner)
    : OutputStreamDecorator(inner), m_crc(static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0)))
{
}

unsigned long CRCOutputStream::write(unsigned char* buffer, unsigned long n)
{
    // crc32 takes a uInt length, so a large buffer is folded in chunks of kMaxChunk. The result is
    // the same as one call over all n bytes.
    uLong crc = m_crc;
    for (unsigned long done = 0; done < n;) {
        const unsigned long chunk = n - done < kMaxChunk ? n - done : kMaxChunk;
        crc = crc32(crc, buffer + done, static_cast<uInt>(chunk));
        done += chunk;
    }
    m_crc = static_cast<std::uint32_t>(crc);
    // The checksum covers the bytes before they are passed on, and the inner stream's count is
    // returned.
    return m_out.write(buffer, n);
}

void CRCOutputStream::write(int byte)
{
    unsigned char c = static_cast<unsigned char>(byte & 0xFF);
    write(&c, 1);
}

} // namespace svtrengine
