/*
 * Writes the DOM writer's bytes to a file opened through a UTF-8 path. The first errno met is kept
 * in m_errno and thrown. After that, every later write and close throws that same first error,
 * while flush stays silent.
 */
#include "package/xml/LocalFileFormatTargetAdapter.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"

#include <cerrno>

namespace adapter {

using svtrengine::DualErrorDetail;
using svtrengine::ErrnoErrorDetail;
using svtrengine::StringErrorDetail;

LocalFileFormatTarget::LocalFileFormatTarget(const wchar_t* path) : m_file(nullptr), m_errno(0)
{
    const svstring widePath(path ? path : L"");
    m_file = std::fopen(toUTF8Path(widePath).c_str(), "wb");
    if (!m_file)
        throw svtrengine::FileCreateException(
            new DualErrorDetail(new ErrnoErrorDetail(errno), new StringErrorDetail(widePath)));
}

LocalFileFormatTarget::~LocalFileFormatTarget()
{
    if (m_file)
        std::fclose(m_file);
}

void LocalFileFormatTarget::fail(int errorNumber)
{
    // Only the first failure is kept. A zero errno becomes EIO, so a failure never records as 0,
    // which would read as no failure.
    if (!m_errno)
        m_errno = errorNumber ? errorNumber : EIO;
    throw svtrengine::IOException(new ErrnoErrorDetail(m_errno));
}

void LocalFileFormatTarget::writeChars(const XMLByte* toWrite, XMLSize_t count, xercesc::XMLFormatter*)
{
    if (m_errno || !m_file)
        fail(m_errno);
    if (count && std::fwrite(toWrite, 1, count, m_file) != count)
        fail(errno);
}

void LocalFileFormatTarget::flush()
{
    // Called by the writer also while it unwinds from a failure: stay quiet then, the first
    // failure is already on its way.
    if (m_errno || !m_file)
        return;
    if (std::fflush(m_file) != 0)
        fail(errno);
}

void LocalFileFormatTarget::close()
{
    if (!m_file)
        fail(m_errno ? m_errno : EBADF);
    std::FILE* file = m_file;
    // m_file is cleared before anything can throw, so the destructor never closes this file a
    // second time.
    m_file = nullptr;
    // The flush is skipped after an earlier failure, and its errno is saved before fclose can
    // overwrite it. An earlier failure is reported first, then a flush failure, then a close
    // failure.
    const bool flushed = m_errno == 0 && std::fflush(file) == 0;
    const int flushErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (m_errno)
        fail(m_errno);
    if (!flushed)
        fail(flushErrno);
    if (!closed)
        fail(errno);
}

} // namespace adapter
