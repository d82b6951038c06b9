// The zip archive over our zip kit. Every extracted entry and every added or replaced file
// waits as a temporary file ("pending"); removals and renames change the kit's archive in
// memory; only ZipAndClose writes the file on disk, and ZipTo writes another file.
//
// Pending files remember whether they hold a change: a file added or replaced under a name
// replaces that entry when the archive is written, while an entry only extracted for
// reading keeps its original bytes (copied raw, never recompressed).
//
// Names are package part names, which compare ASCII case-insensitively: an operation given a
// name that no entry or pending file has exactly acts on the one whose name differs from it
// only in the case of ASCII letters (an entry before a pending file), and keeps that spelling.
//
// An entry only extracted keeps its bytes in memory while they fit a budget shared by all
// such entries (64 MiB, held in pieces of at most 1 MiB sized by what the entry claims), and
// in a temporary file beyond it: it is then inflated once and written once to each
// destination.
#pragma once

#include "foundation/Compatibility.h"
#include "foundation/TempFile.h"
#include "foundation/sv_scoped_ptr.h"
#include "foundation/svstring.h"
#include "package/zip/ZipCompression.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class CkZip;
class CkZipEntry;

namespace svtrengine {

// A pending file: its temporary copy (owned) or, for an entry only read, its bytes in memory,
// and the date the entry gets.
class ZipDateTimeInfo {
public:
    // The date 1980-01-01 00:00:00.000.
    ZipDateTimeInfo();
    explicit ZipDateTimeInfo(TempFile* file);
    ZipDateTimeInfo(TempFile* file, const SYSTEMTIME& dateTime);
    ~ZipDateTimeInfo();
    ZipDateTimeInfo(const ZipDateTimeInfo&) = delete;
    ZipDateTimeInfo& operator=(const ZipDateTimeInfo&) = delete;

    // Null while the bytes are held in memory.
    TempFile* m_pTempFile;
    std::vector<std::vector<unsigned char> > m_memory;
    std::uint64_t m_memoryBytes = 0;
    SYSTEMTIME m_sysDateTime;
    // True for a file added or replaced (it must reach the archive), false for an entry
    // that was only extracted.
    bool m_bChanged;
};

class ChilkatZip : public ZipCompression {
public:
    static const std::uint64_t kDefaultMaxEntryBytes = 1ULL << 30;
    static const std::uint64_t kDefaultMaxTotalBytes = 4ULL << 30;
    static const std::uint64_t kPendingMemoryBytes = 64ULL << 20;

    ChilkatZip();
    explicit ChilkatZip(const std::wstring& path);
    ~ChilkatZip() override;
    ChilkatZip(const ChilkatZip&) = delete;
    ChilkatZip& operator=(const ChilkatZip&) = delete;

    void Open() override;
    void Open(const std::wstring& path) override;
    bool ExistsInArchive(const std::wstring& name) override;
    // True when the archive has the entry; otherwise, with includePending, when a pending
    // file has the name.
    bool ExistsInArchive(const std::wstring& name, bool includePending);
    int NumberOfZipEntries() const override;
    void Extract(const std::wstring& name, TempFile& destination) override;
    // Renaming onto a name that an entry or a pending file already has is refused
    // (ZipException), so no entry is ever overwritten by a rename.
    void RenameArchive(const std::wstring& oldName, const std::wstring& newName) override;
    void RemoveFromArchive(const std::wstring& name) override;
    // Removes every folder entry (a name ending in "/"): a package names parts only.
    void RemoveFolderEntries() override;
    void AddFileToArchive(const std::wstring& file, const std::wstring& name) override;
    void ReplaceInArchive(const std::wstring& file, const std::wstring& name) override;
    void GetFileNamesInZip(std::vector<std::wstring>& names) override;
    // With includePending, followed by the names of pending files that no entry has yet (in
    // name order), so that a pass over every part also reaches the parts added so far.
    void GetFileNamesInZip(std::vector<std::wstring>& names, bool includePending) override;
    void Commit() override;
    void Close() override;
    void CommitAndClose() override;
    void ZipAndClose(bool keepDates) override;
    // Writes the archive with every pending change to destination (through a new file beside
    // it, renamed into place when complete: an existing destination keeps its mode and stays
    // as it was on failure). The archive's own file is not touched, and this object stays
    // open and usable: later changes and another ZipTo build on this one. keepDates gives
    // added and replaced entries their recorded dates.
    void ZipTo(const svstring& destination, bool keepDates = true) override;
    // Whether entries copied from the archive are deflated again when that makes them
    // smaller (off by default; see zipkit/ArchiveWriter.h).
    void SetRecompressCopies(bool on);

    void SetModifiedDateTime(const std::wstring& name, const SYSTEMTIME& dateTime);
    // The date as stored (the same value SetModifiedDateTime was given).
    void GetModifiedDateTime(const std::wstring& name, SYSTEMTIME* pt_sysModified);
    static bool ConvertUTCToLocalTime(const SYSTEMTIME& utc, SYSTEMTIME* pt_sysLocalTime);

    // Extraction refuses an entry that inflates past maxEntryBytes, and any extraction once
    // this object has inflated maxTotalBytes in all (ZipExtractException): a small archive
    // cannot fill memory or disk. The defaults are 1 GiB and 4 GiB.
    void SetExtractionLimits(std::uint64_t maxEntryBytes, std::uint64_t maxTotalBytes);
    // The memory that entries only extracted may hold (kPendingMemoryBytes by default), and
    // what they hold now.
    void SetPendingMemoryBudget(std::uint64_t bytes) { m_pendingMemoryBudget = bytes; }
    std::uint64_t PendingMemoryBytes() const { return m_pendingMemoryBytes; }

    static svstring getTempPath();
    void SetChilkatTempDir(const std::wstring& dir);
    // True for names ending (case-insensitively) in ".xml", ".vml" or ".rels".
    static bool IsXMLFile(const std::wstring& name);

private:
    CkZipEntry* entryByName(const std::wstring& name) const;
    // The spelling under which an entry (or, with includePending, a pending file) holds the
    // part the name designates: the name itself when one holds it exactly, else one that
    // differs only in ASCII case (entries first); "" when there is none.
    std::wstring storedName(const std::wstring& name, bool includePending);
    // storedName, or the name as given when nothing holds the part.
    std::wstring partName(const std::wstring& name);
    // Remembers a name an entry or a pending file now has, for case-insensitive lookups.
    void indexName(const std::wstring& name);
public:
    long long StoredSize(const std::wstring& name) override;
private:
    ZipDateTimeInfo* pending(const std::wstring& name) const;
    void dropPending(const std::wstring& name);
    void inflateEntry(CkZipEntry& entry, TempFile& file);
    // Inflates into memory unless the entry grows past `budget`; false (and nothing kept)
    // then, so that the caller inflates into a file instead.
    bool inflateEntryToMemory(CkZipEntry& entry, ZipDateTimeInfo& info, std::uint64_t budget);
    void writePending(const ZipDateTimeInfo& info, TempFile& destination);
    // Moves a pending entry's bytes from memory into a temporary file of its own.
    void spillToFile(ZipDateTimeInfo& info);
    // Hands every added or replaced file to the kit (replacing entries in place, appending
    // new names); they then count as the kit's entries.
    void applyPending(bool keepDates);

    sv_scoped_ptr<CkZip> m_spZip;
    svstring m_svstrZipFile;
    bool m_bOpen;
    std::map<svstring, ZipDateTimeInfo*> m_pending;
    // Every name an entry or a pending file has had since the archive was opened, by its
    // ASCII-lowered form, so that a lookup costs the same in a package of any size; made on
    // the first lookup that misses an exact name. Names gone since are skipped on lookup.
    std::unordered_map<std::wstring, std::vector<std::wstring> > m_foldedNames;
    bool m_bFoldedNamesMade = false;
    std::uint64_t m_maxEntryBytes;
    std::uint64_t m_maxTotalBytes;
    std::uint64_t m_inflatedBytes;
    std::uint64_t m_pendingMemoryBudget = kPendingMemoryBytes;
    std::uint64_t m_pendingMemoryBytes = 0;  // held by pending entries in memory
};

} // namespace svtrengine
