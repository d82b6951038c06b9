// What the application asks of the file system, behind one interface so that tests can put a
// fake in its place: conditions root cannot provoke with permissions (a folder that cannot be
// written, a full disk) are then testable. Paths are absolute UTF-8 paths held as QString.
#pragma once

#include <QString>

#include <ctime>

struct FileTimes {
    struct timespec accessed = {0, 0};
    struct timespec modified = {0, 0};
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Something is at the path (a link counts by what it names).
    virtual bool exists(const QString& path) const = 0;
    virtual bool isFolder(const QString& path) const = 0;
    virtual bool isReadable(const QString& path) const = 0;
    virtual bool isWritable(const QString& path) const = 0;
    // A folder that may be entered (searched).
    virtual bool isSearchable(const QString& path) const = 0;
    // The size in bytes; false when it cannot be read.
    virtual bool size(const QString& path, qint64& bytes) const = 0;
    // Bytes free for the user on the file system holding the path; false when unknown.
    virtual bool freeBytes(const QString& path, qint64& bytes) const = 0;
    // Both exist and are one file (device and inode), whatever the spelling.
    virtual bool sameFile(const QString& a, const QString& b) const = 0;
    // Removes a file or a link (not what it names), never a folder; false when nothing was
    // removed.
    virtual bool remove(const QString& path) = 0;
    virtual bool times(const QString& path, FileTimes& times) const = 0;
    // Sets access and modification times; false when they could not be set.
    virtual bool setTimes(const QString& path, const FileTimes& times) = 0;

    // The process's file system: the real one unless a test set another (not owned; pass
    // nullptr to go back to the real one).
    static FileSystem& shared();
    static void setShared(FileSystem* fileSystem);
};

// The system's file system through POSIX calls.
class PosixFileSystem : public FileSystem {
public:
    bool exists(const QString& path) const override;
    bool isFolder(const QString& path) const override;
    bool isReadable(const QString& path) const override;
    bool isWritable(const QString& path) const override;
    bool isSearchable(const QString& path) const override;
    bool size(const QString& path, qint64& bytes) const override;
    bool freeBytes(const QString& path, qint64& bytes) const override;
    bool sameFile(const QString& a, const QString& b) const override;
    bool remove(const QString& path) override;
    bool times(const QString& path, FileTimes& times) const override;
    bool setTimes(const QString& path, const FileTimes& times) override;
};
