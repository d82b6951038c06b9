/*
 * Wraps a pair of storage-layer streams, one opened for reading from the input storage and one
 * created for writing in the output, and turns each failed storage call into an IOException. open
 * and create fill the two sides independently, and open also caches the read side's size, which
 * sizeValid, copy(offset) and the input adapter use to stay within the stream. Seeks and tells for
 * either side go through two shared helpers. The adapters hold a reference to an OLEStream. The
 * input adapter exposes its read side as an InputStream that returns short counts instead of
 * throwing at the end, and the output adapter exposes its write side as an OutputStream that
 * splits large writes.
 */
#include "storage/OLEStream.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "storage/OLEStorage.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <vector>

namespace svtrengine {

OLEStream::OLEStream() : m_pRStream(nullptr), m_pWStream(nullptr), m_nSize(0) {}

OLEStream::~OLEStream()
{
    releaseStream(m_pRStream);
    releaseStream(m_pWStream);
}

bool OLEStream::open(const OLEStorage& storage, const svstring& name)
{
    IStorage* read = storage.pRStorage();
    // Any stream from an earlier open is released first, and the size is reset so that a failed
    // open leaves size() at 0.
    releaseStream(m_pRStream);
    m_nSize = 0;
    // A nonzero result and a null stream both count as absence; the pointer is nulled so that
    // valid() reports false.
    if (read->OpenStream(name.c_str(), nullptr, STGM_SHARE_EXCLUSIVE, 0, &m_pRStream) != 0 || !m_pRStream) {
        m_pRStream = nullptr;
        return false;
    }
    STATSTG stat;
    // cbSize is zeroed before Stat, whose result is not checked, so a failed Stat records a size
    // of 0.
    stat.cbSize.QuadPart = 0;
    m_pRStream->Stat(&stat, STATFLAG_NONAME);
    m_nSize = stat.cbSize.QuadPart;
    return true;
}

bool OLEStream::create(const OLEStorage& storage, const svstring& name)
{
    IStorage* write = storage.pWStorage();
    // Only the write side is replaced; the read side and the recorded size are left as they were.
    releaseStream(m_pWStream);
    if (write->CreateStream(name.c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE, 0, 0, &m_pWStream) != 0 ||
        !m_pWStream) {
        m_pWStream = nullptr;
        return false;
    }
    return true;
}

bool OLEStream::valid() const
{
    return m_pRStream != nullptr;
}

bool OLEStream::sizeValid(int n) const
{
    // Example: with a 10-byte stream, sizeValid(10) is true and sizeValid(11) false; any negative
    // n passes without the size being consulted.
    return n < 0 || m_nSize >= static_cast<std::uint64_t>(n);
}

void OLEStream::read(void* buffer, unsigned int n, unsigned int* count) const
{
    assert(m_pRStream && "m_pRStream");
    // A zero-byte request returns before touching the stream, because a read below that yields no
    // bytes is treated as an error.
    if (n == 0) {
        if (count)
            *count = 0;
        return;
    }
    ULONG got = 0;
    int r = m_pRStream->Read(buffer, n, &got);
    if (r != 0)
        throw IOException(new HRESULTErrorDetail(r, L"reading stream"));
    // Reading at or past the end gives got 0, which throws; a short nonzero read is accepted and
    // reported through count, so callers that need exactly n bytes must check count.
    if (got == 0)
        throw IOException(new HRESULTErrorDetail(0, L"reading 0 bytes from stream"));
    if (count)
        *count = got;
}

void OLEStream::write(const void* buffer, unsigned int n) const
{
    assert(m_pWStream && "m_pWStream");
    int r = m_pWStream->Write(buffer, n, nullptr);
    if (r != 0)
        throw IOException(new HRESULTErrorDetail(r, L"writing stream"));
}

void OLEStream::write(const void* buffer, unsigned int n, unsigned int offset) const
{
    assert(m_pWStream && "m_pWStream");
    // Positions the write side at an absolute offset; later plain writes continue from the end of
    // this block.
    int r = m_pWStream->Seek(offset, STREAM_SEEK_SET, nullptr);
    if (r != 0)
        throw IOException(new HRESULTErrorDetail(r, L"setting seek pointer"));
    write(buffer, n);
}

void OLEStream::seekStream(IStream* stream, unsigned int offset, unsigned int origin) const
{
    assert(stream && "stream");
    // The unsigned offset is widened to a non-negative 64-bit value, so with the current or end
    // origin this helper can only move forward.
    int r = stream->Seek(static_cast<std::int64_t>(offset), origin, nullptr);
    if (r != 0)
        throw IOException(new HRESULTErrorDetail(r, L"setting seek pointer"));
}

unsigned int OLEStream::tellStream(IStream* stream) const
{
    assert(stream && "stream");
    std::uint64_t position = 0;
    // A zero move from the current position returns the position without changing it; the 64-bit
    // result is narrowed to unsigned int.
    int r = stream->Seek(0, STREAM_SEEK_CUR, &position);
    if (r != 0)
        throw IOException(new HRESULTErrorDetail(r, L"getting seek pointer"));
    return static_cast<unsigned int>(position);
}

void OLEStream::seek(unsigned int offset, unsigned int origin) const
{
    seekStream(m_pRStream, offset, origin);
}

void OLEStream::seekWrite(unsigned int offset, unsigned int origin) const
{
    seekStream(m_pWStream, offset, origin);
}

unsigned int OLEStream::tell() const
{
    return tellStream(m_pRStream);
}

unsigned int OLEStream::tellWrite() const
{
    return tellStream(m_pWStream);
}

unsigned int OLEStream::copy(unsigned int offset, unsigned int length) const
{
    // An empty copy returns before the asserts, so it is allowed on an OLEStream with neither side
    // open.
    if (length == 0)
        return 0;
    assert(m_pRStream && "m_pRStream");
    assert(m_pWStream && "m_pWStream");
    seek(offset, STREAM_SEEK_SET);
    // The buffer is sized for the first read only, at most 0xFFFFFF bytes; later reads ask for at
    // most 0x10000, never more than the buffer holds. Example: a length of 16777221 reads 16777215
    // bytes, then 6.
    std::vector<unsigned char> buffer(::min(0xFFFFFFu, length));
    unsigned int chunk = static_cast<unsigned int>(buffer.size());
    unsigned int total = 0;
    while (length != 0) {
        ULONG got = 0;
        int r = m_pRStream->Read(buffer.data(), chunk, &got);
        if (r != 0)
            throw IOException(new HRESULTErrorDetail(r, L"reading stream"));
        // A zero-byte read means the input ended before length bytes were copied; it throws rather
        // than looping forever.
        if (got == 0)
            throw IOException(new HRESULTErrorDetail(0, L"read 0 bytes"));
        ULONG written = 0;
        r = m_pWStream->Write(buffer.data(), got, &written);
        if (r != 0)
            throw IOException(new HRESULTErrorDetail(r, L"writing stream"));
        // Progress counts the bytes the write side accepted, not the bytes read.
        total += written;
        length -= written;
        chunk = ::min(0x10000u, length);
    }
    return total;
}

void OLEStream::copy(unsigned int offset) const
{
    assert(m_pRStream && "m_pRStream");
    assert(m_pWStream && "m_pWStream");
    seek(offset, STREAM_SEEK_SET);
    const std::uint64_t chunkSize = 0x10000;
    std::vector<unsigned char> buffer(chunkSize);
    for (;;) {
        // What is left is recomputed from the cached size on each pass, so no read asks for more
        // than the stream still holds; a position at or past the end gives 0.
        std::int64_t position = m_pRStream->Tell();
        std::uint64_t left = position >= 0 && static_cast<std::uint64_t>(position) < m_nSize
                                 ? m_nSize - static_cast<std::uint64_t>(position)
                                 : 0;
        ULONG chunk = static_cast<ULONG>(std::min(chunkSize, left));
        ULONG got = 0;
        int r = m_pRStream->Read(buffer.data(), chunk, &got);
        if (r != 0)
            throw IOException(new HRESULTErrorDetail(r, L"reading stream"));
        // Because the request never exceeds what is left, anything short of the full chunk is
        // treated as a storage failure.
        if (got != chunk)
            throw IOException(new HRESULTErrorDetail(0, L"reading stream"));
        r = m_pWStream->Write(buffer.data(), got, nullptr);
        if (r != 0)
            throw IOException(new HRESULTErrorDetail(r, L"writing stream"));
        // A chunk below 64 KiB is the last. Example: copying a 131072-byte stream from 0 reads
        // 65536, 65536, then 0 bytes, and that empty pass ends the loop.
        if (chunk < chunkSize)
            break;
    }
}

void OLEStream::close()
{
    if (!m_pWStream)
        return;
    // A zero result from the write stream's Close is treated as failure.
    if (m_pWStream->Close() == 0)
        throw IOException(new HRESULTErrorDetail(1, L"closing stream"));
}

// ---- adapters -----------------------------------------------------------------------------

OLEStreamInputStream::OLEStreamInputStream(OLEStream& stream) : m_stream(stream) {}

int OLEStreamInputStream::read()
{
    unsigned char byte = 0;
    // A count other than 1 can only be 0 here, which means the end of the stream and maps to -1.
    return read(&byte, 1) == 1 ? byte : -1;
}

unsigned long OLEStreamInputStream::read(unsigned char* buffer, unsigned long n)
{
    IStream* stream = m_stream.readStream();
    assert(stream && "m_pRStream");
    // The storage layer reads all or nothing: ask only for what is left, so that the end of
    // the stream gives a short count (0 at the end) as every byte stream does.
    std::int64_t position = stream->Tell();
    std::uint64_t size = m_stream.size();
    // Example: a 100-byte stream at position 90 asked for 50 bytes gives left 10, one read of 10
    // and a return of 10; the next call finds left 0 and returns 0 without reading.
    std::uint64_t left = position >= 0 && static_cast<std::uint64_t>(position) < size
                             ? size - static_cast<std::uint64_t>(position)
                             : 0;
    unsigned long total = 0;
    while (total < n && left > 0) {
        // Each piece is capped to what is asked, what is left and 0x7FFFFFFF, so that it fits
        // OLEStream::read's unsigned int count.
        unsigned int chunk = static_cast<unsigned int>(
            std::min<std::uint64_t>({static_cast<std::uint64_t>(n - total), left, 0x7FFFFFFFu}));
        unsigned int got = 0;
        m_stream.read(buffer + total, chunk, &got);
        total += got;
        left -= got;
    }
    return total;
}

void OLEStreamInputStream::seek(int offset, int origin)
{
    // Byte streams take negative offsets from the current position or the end.
    IStream* stream = m_stream.readStream();
    assert(stream && "m_pRStream");
    // Origins other than start, current and end are refused before they reach the storage.
    if (origin < 0 || origin > STREAM_SEEK_END)
        throw IOException(new HRESULTErrorDetail(1, L"setting seek pointer"));
    int r = stream->Seek(offset, static_cast<DWORD>(origin), nullptr);
    if (r != 0)
        throw IOException(new HRESULTErrorDetail(r, L"setting seek pointer"));
}

int OLEStreamInputStream::tell() const
{
    // The read position is narrowed again, this time to int, for the InputStream interface.
    return static_cast<int>(m_stream.tell());
}

OLEStreamOutputStream::OLEStreamOutputStream(OLEStream& stream) : m_stream(stream) {}

unsigned long OLEStreamOutputStream::write(unsigned char* buffer, unsigned long n)
{
    unsigned long done = 0;
    while (done < n) {
        // Pieces of at most 0x7FFFFFFF keep each count within OLEStream::write's unsigned int; any
        // failure throws, so reaching the end means all n bytes went out.
        unsigned int chunk = static_cast<unsigned int>(std::min<unsigned long>(n - done, 0x7FFFFFFFu));
        m_stream.write(buffer + done, chunk);
        done += chunk;
    }
    return n;
}

void OLEStreamOutputStream::write(int byte)
{
    // Only the low 8 bits of byte are written.
    unsigned char b = static_cast<unsigned char>(byte);
    write(&b, 1);
}

} // namespace svtrengine
