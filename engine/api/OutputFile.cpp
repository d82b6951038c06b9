#include "api/OutputFile.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <fcntl.h>

namespace svtrengine {

namespace {

// Closes the descriptor and removes the named file unless released.
class PendingCopy {
public:
    explicit PendingCopy(std::string name) : m_name(std::move(name)) {}
    ~PendingCopy()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.empty())
            ::unlink(m_name.c_str());
    }
    PendingCopy(const PendingCopy&) = delete;
    PendingCopy& operator=(const PendingCopy&) = delete;
    void release() { m_name.clear(); }

    std::string m_name;
    int m_fd = -1;
};

void writeAll(int fd, const char* data, size_t n)
{
    while (n > 0) {
        ssize_t done = ::write(fd, data, n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            failErrno(L"writing the copy of the output", errno);
        }
        data += done;
        n -= static_cast<size_t>(done);
    }
}

void copyInto(const std::string& from, int toFd)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        failErrno(L"opening the output", errno);
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int e = errno;
            ::close(in);
            failErrno(L"reading the output", e);
        }
        try {
            writeAll(toFd, buffer, static_cast<size_t>(n));
        } catch (...) {
            ::close(in);
            throw;
        }
    }
    ::close(in);
}

} // namespace

FileSnapshot FileSnapshot::of(const svstring& path)
{
    FileSnapshot s;
    std::string p;
    try {
        p = toUTF8Path(path);
    } catch (const Exception&) {
        return s;
    }
    struct stat st;
    if (p.empty() || ::stat(p.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = st.st_mtim;
    return s;
}

bool FileSnapshot::sameFileAs(const FileSnapshot& other) const
{
    return exists && other.exists && device == other.device && inode == other.inode;
}

bool FileSnapshot::unchangedSince(const FileSnapshot& earlier) const
{
    return sameFileAs(earlier) && size == earlier.size && modified.tv_sec == earlier.modified.tv_sec &&
           modified.tv_nsec == earlier.modified.tv_nsec;
}

bool sameFile(const svstring& a, const svstring& b)
{
    return FileSnapshot::of(a).sameFileAs(FileSnapshot::of(b));
}

void replaceThroughCopy(const svstring& path, const std::function<void(const svstring& copy)>& change)
{
    const std::string target = toUTF8Path(path);
    struct stat st;
    if (::stat(target.c_str(), &st) != 0)
        failErrno(L"examining the output", errno);

    const std::string::size_type slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    std::string pattern = (slash == std::string::npos ? std::string("./") : folder) + ".sveltra-XXXXXX";
    PendingCopy copy("");
    copy.m_fd = ::mkstemp(&pattern[0]);
    if (copy.m_fd < 0)
        failErrno(L"creating a file beside the output", errno);
    copy.m_name = pattern;

    copyInto(target, copy.m_fd);
    if (::close(copy.m_fd) != 0) {
        copy.m_fd = -1;
        failErrno(L"closing the copy of the output", errno);
    }
    copy.m_fd = -1;

    change(fromUTF8Path(copy.m_name));

    if (::chmod(copy.m_name.c_str(), st.st_mode & 07777) != 0)
        failErrno(L"setting the permissions of the copy", errno);
    if (::rename(copy.m_name.c_str(), target.c_str()) != 0)
        failErrno(L"renaming the copy over the output", errno);
    copy.release();
}

} // namespace svtrengine
