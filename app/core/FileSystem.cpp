/*
 * Implements the file-system interface with POSIX calls and keeps the process-wide choice between
 * it and an installed replacement. Each query encodes the path with QFile::encodeName and answers
 * false for an empty encoding or a failing call, so callers read false as "no" and "unknown"
 * alike. stat follows links in every query; only remove uses lstat.
 */
#include "FileSystem.h"

#include <QFile>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

std::atomic<FileSystem*> current{nullptr};

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool statOf(const QString& path, struct stat& st)
{
    const QByteArray p = native(path);
    return !p.isEmpty() && ::stat(p.constData(), &st) == 0;
}

} // namespace

FileSystem& FileSystem::shared()
{
    // The real file system, built on the first call and returned whenever setShared holds null.
    static PosixFileSystem posix;
    FileSystem* fs = current.load();
    return fs ? *fs : posix;
}

void FileSystem::setShared(FileSystem* fileSystem)
{
    current.store(fileSystem);
}

bool PosixFileSystem::exists(const QString& path) const
{
    struct stat st;
    return statOf(path, st);
}

bool PosixFileSystem::isFolder(const QString& path) const
{
    struct stat st;
    return statOf(path, st) && S_ISDIR(st.st_mode);
}

bool PosixFileSystem::isReadable(const QString& path) const
{
    const QByteArray p = native(path);
    return !p.isEmpty() && ::access(p.constData(), R_OK) == 0;
}

bool PosixFileSystem::isWritable(const QString& path) const
{
    const QByteArray p = native(path);
    return !p.isEmpty() && ::access(p.constData(), W_OK) == 0;
}

bool PosixFileSystem::isSearchable(const QString& path) const
{
    const QByteArray p = native(path);
    // The path is encoded before the check but used only when isFolder succeeds, so an empty path
    // never reaches access.
    return isFolder(path) && ::access(p.constData(), X_OK) == 0;
}

bool PosixFileSystem::size(const QString& path, qint64& bytes) const
{
    struct stat st;
    if (!statOf(path, st) || S_ISDIR(st.st_mode))
        return false;
    bytes = static_cast<qint64>(st.st_size);
    return true;
}

bool PosixFileSystem::freeBytes(const QString& path, qint64& bytes) const
{
    const QByteArray p = native(path);
    struct statvfs sv;
    if (p.isEmpty() || ::statvfs(p.constData(), &sv) != 0)
        return false;
    // Blocks available to unprivileged users times the fragment size, e.g. 1,000,000 × 4096 =
    // 4,096,000,000 bytes; a product beyond qint64 is clamped to INT64_MAX.
    const unsigned long long free = static_cast<unsigned long long>(sv.f_bavail) * sv.f_frsize;
    bytes = free > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<qint64>(free);
    return true;
}

bool PosixFileSystem::sameFile(const QString& a, const QString& b) const
{
    struct stat sa, sb;
    return statOf(a, sa) && statOf(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool PosixFileSystem::remove(const QString& path)
{
    const QByteArray p = native(path);
    struct stat st;
    // lstat: a link is removed as a link, and a folder (or a link's folder) is never touched.
    if (p.isEmpty() || ::lstat(p.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(p.constData()) == 0;
}

bool PosixFileSystem::times(const QString& path, FileTimes& times) const
{
    struct stat st;
    if (!statOf(path, st))
        return false;
    // Nanosecond timespecs, so setTimes can hand them back unchanged.
    times.accessed = st.st_atim;
    times.modified = st.st_mtim;
    return true;
}

bool PosixFileSystem::setTimes(const QString& path, const FileTimes& times)
{
    const QByteArray p = native(path);
    const struct timespec both[2] = {times.accessed, times.modified};
    // Flags 0: a link is followed and the times of what it names are set.
    return !p.isEmpty() && ::utimensat(AT_FDCWD, p.constData(), both, 0) == 0;
}
