/*
 * Implements the byte streams. The abstract bases give slow fallbacks: bulk read goes through
 * read(), bulk write through write(int), and skip through bulk read, so a subclass needs only
 * single-byte access. The decorators forward to a borrowed inner stream, and LimitedInputStream
 * counts a byte budget down as bytes pass through it. The file streams wrap a C FILE and turn
 * C-library failures into IOException carrying errno. The memory streams work on a borrowed range
 * or a growing vector, and copyBytes pumps blocks from any InputStream to any OutputStream.
 */
#include "foundation/Streams.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace svtrengine {

namespace {

// Shared by both seek implementations, for an unsupported origin or a target out of range.
[[noreturn]] void throwSeekError()
{
    throw IOException(new StringErrorDetail(L"Error setting the seek pointer"));
}

[[noreturn]] void throwErrno(int error)
{
    throw IOException(new ErrnoErrorDetail(error));
}

} // namespace

// ---- InputStream ----

InputStream::~InputStream() {}
void InputStream::close() {}
void InputStream::open() {}

unsigned long InputStream::read(unsigned char* buffer, unsigned long n)
{
    unsigned long done = 0;
    // Stops at the first -1 from read(), so the count comes back short only at the end of the
    // stream.
    while (done < n) {
        int c = read();
        if (c == -1)
            break;
        buffer[done++] = static_cast<unsigned char>(c);
    }
    return done;
}

void InputStream::seek(int, int)
{
    throw SeekNotSupportedException(nullptr);
}

unsigned long InputStream::skip(unsigned long n)
{
    unsigned char scratch[512];
    unsigned long remaining = n;
    while (remaining != 0) {
        // Example: n = 1300 reads 512, 512 and then 276. A short read in any chunk means the end,
        // so the loop stops and returns 1300 less what was left.
        unsigned long chunk = remaining < sizeof scratch ? remaining : sizeof scratch;
        unsigned long got = read(scratch, chunk);
        remaining -= got;
        if (got < chunk)
            break;
    }
    return n - remaining;
}

// ---- OutputStream ----

OutputStream::~OutputStream() {}
void OutputStream::flush() {}

unsigned long OutputStream::write(unsigned char* buffer, unsigned long n)
{
    for (unsigned long i = 0; i < n; ++i)
        write(static_cast<int>(buffer[i]));
    return n;
}

// ---- Decorators ----

InputStreamDecorator::InputStreamDecorator(InputStream& inner) : m_in(inner) {}
int InputStreamDecorator::read() { return m_in.read(); }
unsigned long InputStreamDecorator::read(unsigned char* buffer, unsigned long n) { return m_in.read(buffer, n); }
void InputStreamDecorator::seek(int offset, int origin) { m_in.seek(offset, origin); }
int InputStreamDecorator::tell() const { return m_in.tell(); }

LimitedInputStream::LimitedInputStream(InputStream& inner, unsigned long limit)
    : InputStreamDecorator(inner), m_remaining(limit)
{
}

int LimitedInputStream::read()
{
    if (m_remaining == 0)
        return -1;
    int c = m_in.read();
    if (c != -1)
        --m_remaining;
    return c;
}

unsigned long LimitedInputStream::read(unsigned char* buffer, unsigned long n)
{
    // Never asks the inner stream for more than the budget, and asks nothing once the budget is
    // spent, so the inner position stops exactly at the limit. The budget falls by what was
    // actually read, not by what was asked.
    unsigned long want = n < m_remaining ? n : m_remaining;
    if (want == 0)
        return 0;
    unsigned long got = m_in.read(buffer, want);
    m_remaining -= got;
    return got;
}

unsigned long LimitedInputStream::skip(unsigned long n)
{
    // The base skip reads through read(buffer, n) above, which already counts down.
    return InputStream::skip(n < m_remaining ? n : m_remaining);
}

OutputStreamDecorator::OutputStreamDecorator(OutputStream& inner) : m_out(inner) {}

OutputStreamDecorator::~OutputStreamDecorator()
{
    try {
        m_out.flush();
    } catch (...) {
        // A destructor cannot report; callers that must know flush explicitly.
    }
}

void OutputStreamDecorator::flush() { m_out.flush(); }
unsigned long OutputStreamDecorator::write(unsigned char* buffer, unsigned long n) { return m_out.write(buffer, n); }
void OutputStreamDecorator::write(int byte) { m_out.write(byte); }

// ---- FileInputStream ----

FileInputStream::FileInputStream(std::wstring path) : m_file(nullptr), m_path(std::move(path))
{
    open();
}

FileInputStream::~FileInputStream()
{
    if (m_file)
        std::fclose(m_file);
}

void FileInputStream::close()
{
    if (m_file) {
        // Nothing buffered for writing, so a failing fclose loses nothing.
        std::fclose(m_file);
        m_file = nullptr;
    }
}

void FileInputStream::open()
{
    // Calling open() on an open stream keeps the current handle and position.
    if (m_file)
        return;
    m_file = _wfopen(m_path, L"rb");
    if (!m_file) {
        // errno is saved before the detail objects are built, since allocating them may change it.
        int error = errno;
        throw FileNotFoundException(new DualErrorDetail(new ErrnoErrorDetail(error), new StringErrorDetail(m_path)));
    }
}

void FileInputStream::requireOpen() const
{
    if (!m_file)
        throw IOException(new StringErrorDetail(L"Reading a closed file [" + m_path + L"]"));
}

int FileInputStream::read()
{
    requireOpen();
    int c = std::fgetc(m_file);
    if (c == EOF) {
        // fgetc returns EOF both at the end and on an error, and ferror tells the two apart.
        if (std::ferror(m_file))
            throwErrno(errno);
        return -1;
    }
    return c;
}

unsigned long FileInputStream::read(unsigned char* buffer, unsigned long n)
{
    requireOpen();
    std::size_t got = std::fread(buffer, 1, n, m_file);
    // A short count is the end of the file, unless the C library saw a read error:
    // that must not pass for a shorter file.
    if (got < n && std::ferror(m_file))
        throwErrno(errno);
    return got;
}

void FileInputStream::seek(int offset, int origin)
{
    requireOpen();
    // Only origins 0 to 2 reach fseek. Any other value, or an fseek failure, throws the seek
    // error.
    if (origin < 0 || origin > 2 || std::fseek(m_file, offset, origin) != 0)
        throwSeekError();
}

int FileInputStream::tell() const
{
    requireOpen();
    long position = std::ftell(m_file);
    // tell() returns int, so a position past INT_MAX is an error rather than a truncated value, as
    // is the negative value ftell gives on failure.
    if (position < 0 || position > INT_MAX)
        throw IOException(new StringErrorDetail(L"Error getting the seek pointer"));
    return static_cast<int>(position);
}

// ---- FileOutputStream ----

FileOutputStream::FileOutputStream(const std::wstring& path, bool append, int exactMode)
    : m_file(nullptr)
{
    std::string narrow;
    try {
        // open() needs a narrow path. A failure to convert to UTF-8 is reported as EILSEQ, the
        // errno for an invalid character sequence.
        narrow = toUTF8Path(path);
    } catch (const IOException&) {
        throw FileCreateException(new ErrnoErrorDetail(EILSEQ));
    }
    // O_CLOEXEC keeps the descriptor out of programs started by exec. The append flag chooses
    // between appending and truncating.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    // Only the permission, setuid/setgid and sticky bits of exactMode are kept.
    const mode_t createMode = exactMode < 0 ? 0666 : static_cast<mode_t>(exactMode & 07777);
    int fd = ::open(narrow.c_str(), flags, createMode);
    if (fd < 0)
        throw FileCreateException(new ErrnoErrorDetail(errno));
    // open() applies the mode only when it creates the file, and then less the umask, while fchmod
    // sets the exact bits in every case. Example: exactMode 0660 under umask 027 gets 0640 from
    // open, and fchmod restores 0660.
    if (exactMode >= 0 && ::fchmod(fd, createMode) != 0) {
        int error = errno;
        ::close(fd);
        throw FileCreateException(new ErrnoErrorDetail(error));
    }
    // The FILE mode matches the open flags. On failure the descriptor is closed here, because no
    // FILE owns it yet.
    m_file = ::fdopen(fd, append ? "ab" : "wb");
    if (!m_file) {
        int error = errno;
        ::close(fd);
        throw FileCreateException(new ErrnoErrorDetail(error));
    }
}

FileOutputStream::~FileOutputStream()
{
    if (m_file)
        std::fclose(m_file);
}

void FileOutputStream::close()
{
    if (!m_file)
        return;
    // m_file is cleared before fclose, so a throwing close still leaves the stream closed and the
    // destructor does not close the FILE a second time.
    FILE* file = m_file;
    m_file = nullptr;
    // errno is cleared so that a failure which sets no errno is not reported with a stale value.
    errno = 0;
    if (std::fclose(file) != 0)
        throwErrno(errno);
}

void FileOutputStream::flush()
{
    if (!m_file)
        return;
    if (std::fflush(m_file) != 0)
        throwErrno(errno);
}

unsigned long FileOutputStream::write(unsigned char* buffer, unsigned long n)
{
    if (!m_file)
        throw IOException(new StringErrorDetail(L"Writing a closed file"));
    // A zero-byte write, like the last one copyBytes makes, touches nothing.
    if (n == 0)
        return 0;
    if (std::fwrite(buffer, 1, n, m_file) != n)
        throwErrno(errno);
    return n;
}

void FileOutputStream::write(int byte)
{
    if (!m_file)
        throw IOException(new StringErrorDetail(L"Writing a closed file"));
    if (std::fputc(byte & 0xFF, m_file) == EOF)
        throwErrno(errno);
}

// ---- MemoryInputStream ----

MemoryInputStream::MemoryInputStream(const unsigned char* start, unsigned long size)
    : m_start(start), m_size(size), m_position(0)
{
}

int MemoryInputStream::read()
{
    unsigned char c;
    return read(&c, 1) == 1 ? c : -1;
}

unsigned long MemoryInputStream::read(unsigned char* buffer, unsigned long n)
{
    // seek keeps m_position at or below m_size, so left cannot wrap.
    unsigned long left = m_size - m_position;
    unsigned long k = n < left ? n : left;
    if (k == 0)
        return 0;
    std::memcpy(buffer, m_start + m_position, k);
    m_position += k;
    return k;
}

void MemoryInputStream::seek(int offset, int origin)
{
    long long base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = static_cast<long long>(m_position); break;
    case 2: base = static_cast<long long>(m_size); break;
    // throwSeekError never returns, so base is always set past the switch.
    default: throwSeekError();
    }
    // The sum is computed in long long so a negative offset cannot wrap the unsigned position.
    // Example: size 100, position 30, seek(-40, 1) gives -10 and throws. seek(0, 2) lands exactly
    // at the end, which is allowed, and the next read then returns 0.
    long long target = base + offset;
    if (target < 0 || static_cast<unsigned long long>(target) > m_size)
        throwSeekError();
    m_position = static_cast<unsigned long>(target);
}

int MemoryInputStream::tell() const
{
    return static_cast<int>(m_position);
}

// ---- Memory and null output ----

unsigned long MemoryOutputStream::write(unsigned char* buffer, unsigned long n)
{
    m_data.insert(m_data.end(), buffer, buffer + n);
    return n;
}

void MemoryOutputStream::write(int byte)
{
    m_data.push_back(static_cast<unsigned char>(byte & 0xFF));
}

NullOutputStream::NullOutputStream() {}
unsigned long NullOutputStream::write(unsigned char*, unsigned long n) { return n; }
void NullOutputStream::write(int) {}

// ---- copyBytes ----

unsigned long copyBytes(InputStream& in, OutputStream& out)
{
    const unsigned long blockSize = 8192;
    unsigned char buffer[blockSize];
    unsigned long total = 0;
    for (;;) {
        // Relies on the read contract that a short count means the end. An input whose length is a
        // multiple of 8192 costs one extra read of 0 bytes: 16384 bytes reads 8192, 8192 and then
        // 0.
        unsigned long got = in.read(buffer, blockSize);
        out.write(buffer, got);
        total += got;
        if (got < blockSize)
            break;
    }
    // out is flushed once, after the last block, so buffers downstream write out everything before
    // the count is returned.
    out.flush();
    return total;
}

unsigned long copyBytes(InputStream& in, OutputStream& out, unsigned long n)
{
    // Only the limited wrapper reads from in, and it never asks past n bytes, so in is left right
    // after the copied bytes.
    LimitedInputStream limited(in, n);
    return copyBytes(limited, out);
}

} // namespace svtrengine
