// Helpers of the application's tests: a defaults store in a temporary file, a file system
// whose answers a test sets, one that logs what the real one was asked to change, an alert
// presenter that records, and the shared corpus.
#pragma once

#include "AlertPresenter.h"
#include "FileSystem.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace apptest {

// A file system held in memory: paths are files with a size, or folders. Every change is
// logged ("remove <path>", "setTimes <path>").
class FakeFileSystem : public FileSystem {
public:
    struct Entry {
        bool folder = false;
        qint64 size = 0;
        bool sizeReadable = true;
        FileTimes times;
    };
    QMap<QString, Entry> entries;
    QStringList log;
    qint64 free = 1 << 30;

    void addFile(const QString& path, qint64 size, time_t modified = 0)
    {
        Entry e;
        e.size = size;
        e.times.modified.tv_sec = modified;
        e.times.accessed.tv_sec = modified;
        entries[path] = e;
    }
    void addFolder(const QString& path)
    {
        Entry e;
        e.folder = true;
        entries[path] = e;
    }

    bool exists(const QString& path) const override { return entries.contains(path); }
    bool isFolder(const QString& path) const override { return entries.contains(path) && entries[path].folder; }
    bool isReadable(const QString& path) const override { return exists(path); }
    bool isWritable(const QString& path) const override { return exists(path); }
    bool isSearchable(const QString& path) const override { return isFolder(path); }
    bool size(const QString& path, qint64& bytes) const override
    {
        if (!entries.contains(path) || entries[path].folder || !entries[path].sizeReadable)
            return false;
        bytes = entries[path].size;
        return true;
    }
    bool freeBytes(const QString&, qint64& bytes) const override
    {
        bytes = free;
        return true;
    }
    bool sameFile(const QString& a, const QString& b) const override { return exists(a) && a == b; }
    bool remove(const QString& path) override
    {
        log << QStringLiteral("remove ") + path;
        if (!entries.contains(path) || entries[path].folder)
            return false;
        entries.remove(path);
        return true;
    }
    bool times(const QString& path, FileTimes& t) const override
    {
        if (!entries.contains(path))
            return false;
        t = entries[path].times;
        return true;
    }
    bool setTimes(const QString& path, const FileTimes& t) override
    {
        log << QStringLiteral("setTimes ") + path;
        if (!entries.contains(path))
            return false;
        entries[path].times = t;
        return true;
    }
};

// The real file system, with a log of what it was asked to change.
class LoggingFileSystem : public PosixFileSystem {
public:
    QStringList log;
    bool remove(const QString& path) override
    {
        const bool done = PosixFileSystem::remove(path);
        log << QStringLiteral("remove%1 ").arg(done ? QString() : QStringLiteral("(nothing)")) + path;
        return done;
    }
    bool setTimes(const QString& path, const FileTimes& t) override
    {
        log << QStringLiteral("setTimes ") + path;
        return PosixFileSystem::setTimes(path, t);
    }
};

class RecordingAlerts : public AlertPresenter {
public:
    QStringList messages;
    QStringList icons;
    void showAlert(const QString& icon, const QString& message, const QString&) override
    {
        icons << icon;
        messages << message;
    }
};

// $SVTR_CORPUS, else ../shared/corpus beside the project; empty when it is not a folder.
QString corpusDir();

// Writes an INI file of key=value lines (values as QSettings keeps them after a restart).
void writeIni(const QString& path, const QStringList& lines);

} // namespace apptest
