// Byte streams: the abstract InputStream and OutputStream, pass-through decorators, file and
// memory streams, and copyBytes.
#pragma once

#include "foundation/svstring.h"

#include <cstdio>
#include <string>
#include <vector>

namespace svtrengine {

class InputStream {
public:
    virtual ~InputStream();
    virtual void close();
    virtual void open();
    // The next byte as 0..255, or -1 at the end.
    virtual int read() = 0;
    // Reads up to n bytes; a count below n means the end was reached. Base: read() per byte.
    virtual unsigned long read(unsigned char* buffer, unsigned long n);
    // origin 0 start, 1 current position, 2 end. Base: SeekNotSupportedException.
    virtual void seek(int offset, int origin);
    // Passes over up to n bytes (reading them in 512-byte chunks); returns how many.
    virtual unsigned long skip(unsigned long n);
    virtual int tell() const = 0;
};

class OutputStream {
public:
    virtual ~OutputStream();
    virtual void flush();
    // Writes n bytes, returns n. Base: write(int) per byte.
    virtual unsigned long write(unsigned char* buffer, unsigned long n);
    // Writes the low 8 bits of the value.
    virtual void write(int byte) = 0;
};

// Passes everything to the inner stream, which it never owns, opens, closes or destroys.
class InputStreamDecorator : public InputStream {
public:
    explicit InputStreamDecorator(InputStream& inner);
    using InputStream::read;
    int read() override;
    unsigned long read(unsigned char* buffer, unsigned long n) override;
    void seek(int offset, int origin) override;
    int tell() const override;
protected:
    InputStream& m_in;
};

// At most `limit` bytes of the inner stream from its current position.
class LimitedInputStream : public InputStreamDecorator {
public:
    LimitedInputStream(InputStream& inner, unsigned long limit);
    int read() override;
    unsigned long read(unsigned char* buffer, unsigned long n) override;
    unsigned long skip(unsigned long n) override;
    unsigned long remaining() const { return m_remaining; }
private:
    unsigned long m_remaining;
};

// Passes everything to the inner stream, which it never owns. The destructor flushes the
// inner stream (a failure there is swallowed: flush explicitly to observe it).
class OutputStreamDecorator : public OutputStream {
public:
    explicit OutputStreamDecorator(OutputStream& inner);
    ~OutputStreamDecorator() override;
    void flush() override;
    unsigned long write(unsigned char* buffer, unsigned long n) override;
    void write(int byte) override;
protected:
    OutputStream& m_out;
};

// Reads a file. A missing or unreadable path throws FileNotFoundException (errno and path);
// a read error (as opposed to the end) throws IOException.
class FileInputStream : public InputStream {
public:
    explicit FileInputStream(std::wstring path);
    ~FileInputStream() override;
    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;
    void close() override;
    void open() override;
    using InputStream::read;
    int read() override;
    unsigned long read(unsigned char* buffer, unsigned long n) override;
    void seek(int offset, int origin) override;
    int tell() const override;
    const svstring& path() const { return m_path; }
private:
    void requireOpen() const;
    FILE* m_file;
    svstring m_path;
};

// Writes a file ("wb", or "ab" with append). Every failed write, flush or close throws
// IOException. close() reports a failure to write out the buffer; the destructor closes
// too but cannot report, so callers that must know call close() first.
class FileOutputStream : public OutputStream {
public:
    // exactMode: -1 creates files as fopen does (0666 less the umask); otherwise the file
    // gets exactly these permission bits, whatever the umask (temporary files use 0600).
    FileOutputStream(const std::wstring& path, bool append = false, int exactMode = -1);
    ~FileOutputStream() override;
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;
    void flush() override;
    unsigned long write(unsigned char* buffer, unsigned long n) override;
    void write(int byte) override;
    // Closes the file; throws IOException when buffered data cannot be written out.
    // Later calls do nothing; later writes throw.
    void close();
    bool isOpen() const { return m_file != nullptr; }
private:
    FILE* m_file;
};

// Reads a borrowed range of bytes, which must outlive the stream.
class MemoryInputStream : public InputStream {
public:
    MemoryInputStream(const unsigned char* start, unsigned long size);
    using InputStream::read;
    int read() override;
    unsigned long read(unsigned char* buffer, unsigned long n) override;
    void seek(int offset, int origin) override;
    int tell() const override;
private:
    const unsigned char* m_start;
    unsigned long m_size;
    unsigned long m_position;
};

// Collects what is written in memory.
class MemoryOutputStream : public OutputStream {
public:
    unsigned long write(unsigned char* buffer, unsigned long n) override;
    void write(int byte) override;
    const std::vector<unsigned char>& data() const { return m_data; }
    void clear() { m_data.clear(); }
private:
    std::vector<unsigned char> m_data;
};

// Discards everything.
class NullOutputStream : public OutputStream {
public:
    NullOutputStream();
    unsigned long write(unsigned char* buffer, unsigned long n) override;
    void write(int byte) override;
};

// Copies in 8192-byte blocks until a short block, then flushes out; returns the count.
unsigned long copyBytes(InputStream& in, OutputStream& out);
// The same for at most n bytes; the input stays positioned after the bytes copied.
unsigned long copyBytes(InputStream& in, OutputStream& out, unsigned long n);

} // namespace svtrengine
