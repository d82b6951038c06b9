/*
 * Manages temporary files by name. A TempFile gets a unique name when it is constructed and
 * deletes that file when destroyed, and TempFileOutputStream and TempFileInputStream open the name
 * through the file streams. Each output stream registers itself with its TempFile, so size() can
 * close and reopen every writer and push its buffered bytes to disk before the file is measured. A
 * writer unregisters in its destructor, which must run before its TempFile goes.
 */
#include "foundation/TempFile.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace svtrengine {

namespace {
// Temporary files hold the user's data: only the owner may read them.
const int kTempFileMode = 0600;
} // namespace

// One subdirectory name, shared by every TempFile and read by getTempPath.
svstring TempFile::m_svstrSubDirectory;

TempFile::TempFile(bool makeName)
{
    if (makeName)
        create();
}

TempFile::~TempFile()
{
    cleanup();
}

svstring TempFile::name() const
{
    return m_name;
}

void TempFile::create()
{
    try {
        wchar_t buffer[1024];
        // The name comes back in buffer. A zero length counts as failure and is reported with the
        // last system error.
        UINT length = GetTempFileName(L"./", L"svt", 0, buffer);
        if (length == 0)
            throw TempFileCreationException(new HRESULTErrorDetail(static_cast<int>(GetLastError()), L""));
        m_name = buffer;
    } catch (...) {
        cleanup();
        throw;
    }
}

void TempFile::cleanup()
{
    // A TempFile made without a name has nothing to delete, and the result of the delete is
    // ignored.
    if (!m_name.empty())
        DeleteFile(m_name);
}

unsigned long TempFile::size()
{
    // Closing each writer pushes its buffered bytes into the file so the size counts them.
    // Reopening in append mode lets the writer carry on at the end of the file.
    for (TempFileOutputStream* writer : m_writers)
        writer->reopen();
    struct stat status;
    if (_tstat(m_name, &status) != 0) {
        int error = errno;
        throw FileNotFoundException(new DualErrorDetail(new ErrnoErrorDetail(error), new StringErrorDetail(m_name)));
    }
    return static_cast<unsigned long>(status.st_size);
}

void TempFile::addOutputStream(TempFileOutputStream* writer)
{
    m_writers.push_back(writer);
}

void TempFile::removeOutputStream(TempFileOutputStream* writer)
{
    m_writers.erase(std::remove(m_writers.begin(), m_writers.end(), writer), m_writers.end());
}

bool TempFile::setTempSubDirectory(const std::wstring& name)
{
    // An empty name is refused and leaves the current subdirectory in place.
    if (name.empty())
        return false;
    m_svstrSubDirectory = name;
    return true;
}

svstring TempFile::getTempPath()
{
    wchar_t buffer[2048];
    GetTempPath(2048, buffer);
    svstring path = buffer;
    // When a subdirectory is set, it is added with a trailing backslash, so a file name can be
    // appended directly.
    if (!m_svstrSubDirectory.empty())
        path += m_svstrSubDirectory + L"\\";
    return path;
}

// ---- TempFileOutputStream ----

TempFileOutputStream::TempFileOutputStream(TempFile* file) : m_tempFile(file)
{
    // Creates or truncates the file with owner-only permissions, then registers this writer so
    // TempFile::size can reopen it.
    m_file.reset(new FileOutputStream(file->name(), false, kTempFileMode));
    m_tempFile->addOutputStream(this);
}

TempFileOutputStream::~TempFileOutputStream()
{
    m_tempFile->removeOutputStream(this);
    m_file.reset();  // closes; a failure cannot be reported here (call close() to see it)
}

void TempFileOutputStream::flush()
{
    if (m_file)
        m_file->flush();
}

unsigned long TempFileOutputStream::write(unsigned char* buffer, unsigned long n)
{
    if (!m_file)
        throw IOException(new StringErrorDetail(L"Writing a closed temporary file"));
    return m_file->write(buffer, n);
}

void TempFileOutputStream::write(int byte)
{
    if (!m_file)
        throw IOException(new StringErrorDetail(L"Writing a closed temporary file"));
    m_file->write(byte);
}

void TempFileOutputStream::reopen()
{
    // m_file is moved out first. If close throws, this stream holds no file and its writes throw
    // until the next reopen, and the old object is still destroyed.
    std::unique_ptr<FileOutputStream> old(std::move(m_file));
    if (old)
        old->close();
    m_file.reset(new FileOutputStream(m_tempFile->name(), true, kTempFileMode));
}

void TempFileOutputStream::close()
{
    std::unique_ptr<FileOutputStream> old(std::move(m_file));
    if (old)
        old->close();
}

// ---- TempFileInputStream ----

TempFileInputStream::TempFileInputStream() {}

TempFileInputStream::TempFileInputStream(TempFile& file)
{
    setTempFile(file);
}

TempFileInputStream::~TempFileInputStream() {}

void TempFileInputStream::setTempFile(TempFile& file)
{
    // The previous file is closed before the new one is opened. If opening throws, no file is held
    // and reads throw.
    m_file.reset();
    m_file.reset(new FileInputStream(file.name()));
}

FileInputStream& TempFileInputStream::stream() const
{
    if (!m_file)
        throw IOException(new StringErrorDetail(L"No temporary file to read"));
    return *m_file;
}

int TempFileInputStream::read() { return stream().read(); }
unsigned long TempFileInputStream::read(unsigned char* buffer, unsigned long n) { return stream().read(buffer, n); }
void TempFileInputStream::seek(int offset, int origin) { stream().seek(offset, origin); }
int TempFileInputStream::tell() const { return stream().tell(); }

} // namespace svtrengine
