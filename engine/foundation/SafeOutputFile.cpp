#include "foundation/SafeOutputFile.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "foundation/InterruptCleanup.h"
#include "foundation/Streams.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace svtrengine {

namespace {

// Where the output really goes: a link is followed, so that the file it names is replaced
// and the link stays a link. A dangling link is replaced itself.
std::string resolvedTarget(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved != nullptr) {
            std::string target(resolved);
            std::free(resolved);
            return target;
        }
    }
    return path;
}

// A name no one can predict, so that another user of the folder cannot prepare it.
std::string randomSuffix()
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned char bytes[10];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failErrno(L"drawing a name for the output's new file", errno);
        }
        got += static_cast<std::size_t>(n);
    }
    std::string suffix;
    for (unsigned char b : bytes)
        suffix += digits[b % 36];
    return suffix;
}

} // namespace

bool sameFile(const svstring& a, const svstring& b)
{
    std::string pa, pb;
    try {
        pa = toUTF8Path(a);
        pb = toUTF8Path(b);
    } catch (const Exception&) {
        return false;
    }
    struct stat sa, sb;
    if (pa.empty() || pb.empty() || ::stat(pa.c_str(), &sa) != 0 || ::stat(pb.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

mode_t nodeInTheWay(const svstring& target)
{
    std::string path;
    try {
        path = toUTF8Path(target);
    } catch (const Exception&) {
        return 0;
    }
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return 0;
    return st.st_mode & S_IFMT;
}

void refuseNodeInTheWay(const svstring& target)
{
    if (nodeInTheWay(target) != 0)
        throw FileCreateException(
            new DualErrorDetail(new StringErrorDetail(L"not a regular file"), new StringErrorDetail(target)));
}

SafeOutputFile::SafeOutputFile(const svstring& target) : m_mode(0), m_committed(false), m_interruptHandle(-1)
{
    m_targetName = resolvedTarget(toUTF8Path(target));
    m_target = fromUTF8Path(m_targetName);
    if (m_targetName.empty())
        throw FileCreateException(new StringErrorDetail(L"no output path"));
    refuseNodeInTheWay(target);

    // A short name in the target's folder: the rename stays within one file system, and a
    // long output name cannot make the new name too long. The leading dot keeps it out of
    // ordinary listings while it is being written.
    const std::string::size_type slash = m_targetName.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_targetName.substr(0, slash + 1);
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        m_pendingName = folder + ".sveltra-" + randomSuffix();
        // 0666 lets the kernel apply the umask: the mode a new file gets, without ever
        // changing the process-wide mask (other threads may be creating files meanwhile).
        fd = ::open(m_pendingName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        m_pendingName.clear();
        throw FileCreateException(new DualErrorDetail(new ErrnoErrorDetail(error), new StringErrorDetail(target)));
    }
    m_interruptHandle = noteFileForInterrupt(m_pendingName);
    struct stat created;
    const bool examined = ::fstat(fd, &created) == 0;
    const int error = errno;
    ::close(fd);
    if (!examined) {
        ::unlink(m_pendingName.c_str());
        forgetInterruptCleanup(m_interruptHandle);
        m_interruptHandle = -1;
        m_pendingName.clear();
        throw FileCreateException(new DualErrorDetail(new ErrnoErrorDetail(error), new StringErrorDetail(target)));
    }
    struct stat existing;
    m_mode = ::stat(m_targetName.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) ? existing.st_mode & 07777
                                                                                        : created.st_mode & 07777;
    m_path = fromUTF8Path(m_pendingName);
}

SafeOutputFile::~SafeOutputFile()
{
    if (!m_committed && !m_pendingName.empty())
        ::unlink(m_pendingName.c_str());
    forgetInterruptCleanup(m_interruptHandle);
}

void SafeOutputFile::commit()
{
    if (m_committed)
        return;
    // A run takes a while: what stands at the target is looked at again just before it goes.
    refuseNodeInTheWay(m_target);
    // Writers may have put a file of their own in place of the one made here.
    if (::chmod(m_pendingName.c_str(), m_mode) != 0)
        failErrno(L"setting the permissions of the output", errno);
    if (::rename(m_pendingName.c_str(), m_targetName.c_str()) != 0)
        throw IOException(new DualErrorDetail(new ErrnoErrorDetail(errno), new StringErrorDetail(m_target)));
    m_committed = true;
    forgetInterruptCleanup(m_interruptHandle);
    m_interruptHandle = -1;
}

void writeFileSafely(const svstring& target, const std::function<void(OutputStream&)>& write)
{
    SafeOutputFile output(target);
    {
        FileOutputStream out(output.path());
        write(out);
        out.close();
    }
    output.commit();
}

void copyFileSafely(const svstring& from, const svstring& target)
{
    FileInputStream in(from);
    writeFileSafely(target, [&in](OutputStream& out) { copyBytes(in, out); });
}

} // namespace svtrengine
