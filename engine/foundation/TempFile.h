// Temporary files: a TempFile names a file inside the process's private temporary directory
// (made with mkdtemp, mode 0700) and deletes it when it goes. The file does not exist until
// its first TempFileOutputStream creates it (mode 0600).
#pragma once

#include "foundation/Streams.h"
#include "foundation/svstring.h"

#include <memory>
#include <string>
#include <vector>

namespace svtrengine {

class TempFileOutputStream;

class TempFile {
public:
    // With true (every caller), a name is made at once.
    explicit TempFile(bool create = true);
    virtual ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    svstring name() const;
    // The file's size once every registered writer has written out what it holds
    // (each writer is reopened in append mode). FileNotFoundException when no file exists.
    unsigned long size();
    void create();
    // Deletes the file (when named); failures are ignored.
    void cleanup();
    void addOutputStream(TempFileOutputStream* writer);
    void removeOutputStream(TempFileOutputStream* writer);

    static bool setTempSubDirectory(const std::wstring& name);
    static svstring getTempPath();
    static svstring m_svstrSubDirectory;

private:
    svstring m_name;
    std::vector<TempFileOutputStream*> m_writers;
};

// Writes a TempFile (which must outlive it): created or truncated at construction.
class TempFileOutputStream : public OutputStream {
public:
    explicit TempFileOutputStream(TempFile* file);
    ~TempFileOutputStream() override;
    TempFileOutputStream(const TempFileOutputStream&) = delete;
    TempFileOutputStream& operator=(const TempFileOutputStream&) = delete;
    void flush() override;
    unsigned long write(unsigned char* buffer, unsigned long n) override;
    void write(int byte) override;
    // Closes the file (reporting a failure to write it out) and opens it again to append.
    void reopen();
    // Closes the file; throws IOException when buffered data cannot be written out.
    // Writes after close() throw; a later reopen() (e.g. by TempFile::size) appends again.
    void close();
private:
    std::unique_ptr<FileOutputStream> m_file;
    TempFile* m_tempFile;
};

// Reads a TempFile: sees what reached the file when it was opened.
class TempFileInputStream : public InputStream {
public:
    TempFileInputStream();
    explicit TempFileInputStream(TempFile& file);
    ~TempFileInputStream() override;
    void setTempFile(TempFile& file);
    using InputStream::read;
    int read() override;
    unsigned long read(unsigned char* buffer, unsigned long n) override;
    void seek(int offset, int origin) override;
    int tell() const override;
private:
    FileInputStream& stream() const;
    std::unique_ptr<FileInputStream> m_file;
};

} // namespace svtrengine
