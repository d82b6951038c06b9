// Our zip kit over libzip: an archive read from a file, changed in memory (deletions,
// renames, dates, appended or replaced files) and written in one go by our own writer
// (zipkit/ArchiveWriter.h): back over its own file by WriteZipAndClose, or into another file
// by WriteZipTo.
//
// WriteZipAndClose builds the new archive in a temporary file beside the original and renames
// it into place, so a failed write leaves the original untouched. Entries whose data did not
// change (including renamed or re-dated ones) are copied byte for byte, never recompressed,
// unless put_RecompressCopies asked for copies to be deflated again where that makes them
// smaller. Entries with new data are deflated at level 9 (stored when that is not smaller).
// Every entry written carries Unix mode 0644 (folders 0755).
#pragma once

#include "zipkit/CkByteData.h"
#include "zipkit/CkString.h"
#include "zipkit/CkZipEntry.h"

#include <memory>
#include <string>

class CkZip {
public:
    CkZip();
    // Drops an open archive without writing it.
    ~CkZip();
    CkZip(const CkZip&) = delete;
    CkZip& operator=(const CkZip&) = delete;

    // Kept for callers that name a scratch folder; this kit makes no scratch files there
    // (the archive is always rewritten beside itself, where the rename stays atomic).
    void put_TempDir(const char* utf8Dir);
    const char* get_TempDir() const { return m_tempDir.c_str(); }
    // Paths are always UTF-8 bytes here; the flag is only recorded.
    void put_Utf8(bool on) { m_utf8 = on; }
    bool get_Utf8() const { return m_utf8; }

    // Reads the archive's directory (an archive already open is dropped first).
    bool OpenZip(const char* utf8Path);
    // Entries not deleted, directories included; 0 when no archive is open.
    int get_NumEntries() const;
    // A new entry object (the caller deletes it), or null.
    CkZipEntry* GetEntryByIndex(long index);
    CkZipEntry* GetEntryByName(const char* utf8Name);
    // Removes the entry from the archive; the caller still deletes the object.
    bool DeleteEntry(const CkZipEntry* entry);
    // Appends a regular file as the last entry, named by the file's base name. The file is
    // read when the archive is written, so it must stay until then. Only base names are
    // supported: saveExtraPath must be false. False for a directory, a missing file, or a
    // base name that an entry already has.
    bool AppendOneFileOrDir(const char* utf8Path, bool saveExtraPath);
    // Replaces the data of an entry with a regular file's bytes, keeping its place and name;
    // the file is read when the archive is written, so it must stay until then.
    bool ReplaceEntryWithFile(const CkZipEntry* entry, const char* utf8Path);
    // Whether entries copied from the archive are deflated again (at level 9) when that makes
    // them smaller; off by default: copies keep their bytes.
    void put_RecompressCopies(bool on) { m_recompressCopies = on; }
    bool get_RecompressCopies() const { return m_recompressCopies; }
    // Writes the archive with every change to its path and closes it. An archive left with
    // no entries is written as an empty zip file. On failure the file on disk is unchanged
    // and the archive stays open with its changes.
    bool WriteZipAndClose();
    // Writes the archive with every change into fd: an empty regular file the caller created,
    // open for writing, which the caller closes (and removes on failure). The archive's own
    // file is not touched and the archive stays open with its changes.
    bool WriteZipTo(int fd);
    // Drops the archive without writing.
    void CloseZip();

    // What the last failed operation reported (for diagnostics).
    const char* lastErrorText() const { return m_lastError.c_str(); }

private:
    bool fail(const std::string& text);

    std::shared_ptr<zipkit::Archive> m_archive;
    std::string m_tempDir;
    bool m_utf8;
    bool m_recompressCopies = false;
    std::string m_lastError;
};
