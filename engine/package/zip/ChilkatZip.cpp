/*
 * Keeps a zip package open in the zip kit and stages every part read or written as a pending
 * ZipDateTimeInfo in m_pending, keyed by the part's stored spelling. Extract inflates an entry
 * once, through a limited sink into memory pieces or a temporary file, and later reads of the same
 * name copy those staged bytes; AddFileToArchive and ReplaceInArchive stage a copy of a file
 * marked as changed. Each name is first resolved by partName, which falls back on an ASCII-folded
 * index that is built on the first lookup with no exact match. Nothing reaches disk until ZipTo or
 * ZipAndClose, which opens the archive, hands changed files to the kit in applyPending, then
 * writes the kit's archive to a file that takes the destination's place only on commit.
 */
#include "package/zip/ChilkatZip.h"

#include "foundation/Exception.h"
#include "foundation/SafeOutputFile.h"
#include "foundation/Streams.h"
#include "package/zip/CkStringProxy.h"
#include "package/zip/ZipExceptions.h"
#include "zipkit/CkZip.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace svtrengine {

namespace {

// The earliest date a zip entry can hold, used as the default for entries whose date is not known.
SYSTEMTIME zipEpoch()
{
    SYSTEMTIME t;
    std::memset(&t, 0, sizeof t);
    t.wYear = 1980;
    t.wMonth = 1;
    t.wDay = 1;
    // 1980-01-01 fell on a Tuesday, and SYSTEMTIME counts Sunday as 0.
    t.wDayOfWeek = 2;
    return t;
}

// Package part names compare with ASCII letters folded; other characters must be equal.
std::wstring foldAscii(std::wstring name)
{
    // The string is taken by value, so the caller's name is untouched. Example:
    // "Word/Document.XML" becomes "word/document.xml", while non-ASCII letters keep their case.
    for (wchar_t& c : name)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return name;
}

StringErrorDetail* noDetail()
{
    // Exceptions that carry no further text get an empty detail, so callers can always pass a
    // detail object.
    return new StringErrorDetail(L"");
}

void copyTempFile(TempFile& from, TempFile& to)
{
    // Copies every byte of one temporary file into another. The output is closed explicitly, so a
    // failure to flush raises here and not in a destructor.
    TempFileInputStream in(from);
    TempFileOutputStream out(&to);
    copyBytes(in, out);
    out.close();
}

// Writes an entry's bytes into a temporary file, refusing to go past the limits.
class LimitedFileSink : public CkInflateSink {
public:
    LimitedFileSink(OutputStream& out, std::uint64_t limit) : m_out(out), m_limit(limit) {}
    // m_written never passes m_limit, so the subtraction cannot wrap around. A chunk that would
    // cross the limit is not written at all, and returning false stops the inflation.
    bool put(const unsigned char* data, std::size_t size) override
    {
        if (size > m_limit - m_written) {
            m_overLimit = true;
            return false;
        }
        m_out.write(const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
        m_written += size;
        return true;
    }
    std::uint64_t written() const { return m_written; }
    bool overLimit() const { return m_overLimit; }
private:
    OutputStream& m_out;
    std::uint64_t m_limit;
    std::uint64_t m_written = 0;
    bool m_overLimit = false;
};

// Keeps an entry's bytes in memory in pieces (no allocation grows with the entry), refusing
// to go past the extraction limit (an error) or the memory budget (a reason to use a file).
// A piece is reserved for what the entry claims to hold still, not whole: most entries of a
// package are a few kilobytes, and the memory they hold must be what the budget counts.
class LimitedMemorySink : public CkInflateSink {
public:
    static constexpr std::size_t kPiece = 1 << 20;
    LimitedMemorySink(std::vector<std::vector<unsigned char> >& pieces, std::uint64_t limit, std::uint64_t budget,
                      std::uint64_t claimed)
        : m_pieces(pieces), m_limit(limit), m_budget(budget), m_claimed(claimed) {}
    // The limit is checked before the budget, so a chunk that passes both is reported as the error
    // (overLimit) and not as a reason to fall back to a file. Both checks leave m_written at or
    // below each bound, so neither subtraction wraps.
    bool put(const unsigned char* data, std::size_t size) override
    {
        if (size > m_limit - m_written) {
            m_overLimit = true;
            return false;
        }
        if (size > m_budget - m_written) {
            m_overBudget = true;
            return false;
        }
        while (size > 0) {
            // A new piece starts only when there is none yet or the last one holds exactly kPiece
            // bytes. So a piece reserved for less keeps growing in place until it reaches kPiece.
            if (m_pieces.empty() || m_pieces.back().size() == kPiece) {
                // A claim that proves too small costs a piece that grows as it fills.
                const std::uint64_t claimedLeft = m_claimed > m_written ? m_claimed - m_written : 0;
                // Example: an entry claiming 3000 bytes, with its first chunk of 1000 bytes,
                // reserves min(1 MiB, max(3000, 1000)) = 3000 bytes rather than a whole MiB. If
                // more than 3000 bytes arrive, that piece grows past its reservation until it
                // holds 1 MiB.
                const std::uint64_t reserve = std::min<std::uint64_t>(kPiece, std::max<std::uint64_t>(claimedLeft, size));
                m_pieces.emplace_back();
                m_pieces.back().reserve(static_cast<std::size_t>(reserve));
            }
            std::vector<unsigned char>& piece = m_pieces.back();
            // A chunk may be split, with the first part finishing the current piece and the rest
            // going into fresh pieces on later turns of the loop.
            std::size_t n = std::min(size, kPiece - piece.size());
            piece.insert(piece.end(), data, data + n);
            data += n;
            size -= n;
            m_written += n;
        }
        return true;
    }
    std::uint64_t written() const { return m_written; }
    bool overLimit() const { return m_overLimit; }
    bool overBudget() const { return m_overBudget; }
private:
    std::vector<std::vector<unsigned char> >& m_pieces;
    std::uint64_t m_limit;
    std::uint64_t m_budget;
    std::uint64_t m_claimed;
    std::uint64_t m_written = 0;
    bool m_overLimit = false;
    bool m_overBudget = false;
};

} // namespace

ZipDateTimeInfo::ZipDateTimeInfo() : m_pTempFile(nullptr), m_sysDateTime(zipEpoch()), m_bChanged(false) {}

ZipDateTimeInfo::ZipDateTimeInfo(TempFile* file) : m_pTempFile(file), m_sysDateTime(zipEpoch()), m_bChanged(false) {}

ZipDateTimeInfo::ZipDateTimeInfo(TempFile* file, const SYSTEMTIME& dateTime)
    : m_pTempFile(file), m_sysDateTime(dateTime), m_bChanged(false)
{
}

ZipDateTimeInfo::~ZipDateTimeInfo()
{
    // The info owns its temporary file, so dropping a pending entry also deletes its file.
    delete m_pTempFile;
}

ChilkatZip::ChilkatZip() : ChilkatZip(std::wstring()) {}

ChilkatZip::ChilkatZip(const std::wstring& path)
    : m_spZip(new CkZip()), m_svstrZipFile(path), m_bOpen(false), m_maxEntryBytes(kDefaultMaxEntryBytes),
      m_maxTotalBytes(kDefaultMaxTotalBytes), m_inflatedBytes(0)
{
    // The kit's own temporary files go to the system temporary directory from the start.
    SetChilkatTempDir(getTempPath());
}

ChilkatZip::~ChilkatZip()
{
    // Pending entries are freed here, which also deletes their temporary files. Only ZipAndClose
    // or ZipTo hand changes to the kit.
    for (auto& item : m_pending)
        delete item.second;
    m_pending.clear();
    m_spZip->CloseZip();
}

svstring ChilkatZip::getTempPath()
{
    wchar_t buffer[2048];
    GetTempPath(2048, buffer);
    // The last slot is terminated so that a path filling the buffer still ends in a null.
    buffer[2047] = L'\0';
    return buffer;
}

void ChilkatZip::SetChilkatTempDir(const std::wstring& dir)
{
    m_spZip->put_TempDir(toUTF8Path(dir).c_str());
}

bool ChilkatZip::IsXMLFile(const std::wstring& name)
{
    // The extension runs from the last dot in the whole name. Examples: "word/document.XML" gives
    // ".xml" (true), "a.xml.bak" gives ".bak" (false), and "dir.d/file" gives ".d/file" (false).
    std::wstring::size_type dot = name.rfind(L'.');
    if (dot == std::wstring::npos)
        return false;
    std::wstring extension = name.substr(dot);
    for (wchar_t& c : extension)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return extension == L".xml" || extension == L".vml" || extension == L".rels";
}

void ChilkatZip::SetExtractionLimits(std::uint64_t maxEntryBytes, std::uint64_t maxTotalBytes)
{
    // Affects only later extractions. m_inflatedBytes is not reset, so bytes inflated before this
    // call still count against the new total.
    m_maxEntryBytes = maxEntryBytes;
    m_maxTotalBytes = maxTotalBytes;
}

CkZipEntry* ChilkatZip::entryByName(const std::wstring& name) const
{
    // The returned entry is owned by the caller (each caller wraps it in a unique_ptr); it is null
    // when no entry has exactly this name.
    assert(m_spZip.get() != NULL && "m_spZip != NULL");
    return m_spZip->GetEntryByName(toUTF8Path(name).c_str());
}

std::wstring ChilkatZip::storedName(const std::wstring& name, bool includePending)
{
    {
        // The cheap exact check comes first, so the folded index is built only when some lookup
        // needs it.
        std::unique_ptr<CkZipEntry> entry(entryByName(name));
        if (entry)
            return name;
    }
    if (includePending && m_pending.count(name) != 0)
        return name;
    // Example: the archive holds "word/Document.xml" and is asked for "word/document.xml". The
    // exact check misses, the index maps "word/document.xml" to ["word/Document.xml"], and that
    // candidate is returned because the kit still has such an entry.
    if (!m_bFoldedNamesMade) {
        m_foldedNames.clear();
        m_bFoldedNamesMade = true;
        const int count = NumberOfZipEntries();
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<CkZipEntry> entry(m_spZip->GetEntryByIndex(i));
            CkString entryName;
            if (!entry || !entry->get_FileName(entryName))
                continue;
            // A name that cannot be read as text cannot be asked for either.
            try {
                indexName(CkStringProxy(entryName).getUnicode());
            } catch (const Exception&) {
            }
        }
        for (const auto& item : m_pending)
            indexName(item.first);
    }
    const auto found = m_foldedNames.find(foldAscii(name));
    if (found == m_foldedNames.end())
        return std::wstring();
    // The index keeps names that were renamed or removed, so each candidate is checked against the
    // live entries. Entries are checked before pending files.
    for (const std::wstring& candidate : found->second) {
        std::unique_ptr<CkZipEntry> entry(entryByName(candidate));
        if (entry)
            return candidate;
    }
    if (includePending)
        for (const std::wstring& candidate : found->second)
            if (m_pending.count(candidate) != 0)
                return candidate;
    return std::wstring();
}

std::wstring ChilkatZip::partName(const std::wstring& name)
{
    const std::wstring stored = storedName(name, true);
    return stored.empty() ? name : stored;
}

void ChilkatZip::indexName(const std::wstring& name)
{
    // Before the index is built, nothing needs recording: building it reads every entry and
    // pending name at that time.
    if (!m_bFoldedNamesMade)
        return;
    std::vector<std::wstring>& names = m_foldedNames[foldAscii(name)];
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
}

ZipDateTimeInfo* ChilkatZip::pending(const std::wstring& name) const
{
    auto found = m_pending.find(name);
    return found != m_pending.end() ? found->second : nullptr;
}

void ChilkatZip::dropPending(const std::wstring& name)
{
    auto found = m_pending.find(name);
    if (found == m_pending.end())
        return;
    // Memory accounting is undone first. A file-backed entry has m_memoryBytes 0, so the total is
    // unchanged for it.
    m_pendingMemoryBytes -= found->second->m_memoryBytes;
    delete found->second;
    m_pending.erase(found);
}

void ChilkatZip::Open()
{
    // Opening an archive that is already open does nothing, so ZipTo can call Open without
    // checking.
    if (m_bOpen)
        return;
    assert(!m_svstrZipFile.empty() && "!m_svstrZipFile.empty()");
    {
        FileInputStream in(m_svstrZipFile);
        unsigned char signature[4] = { 0, 0, 0, 0 };
        // Only the first four bytes are compared with a zip local file header. A file shorter than
        // four bytes leaves zeros in the buffer, so it is refused in the same way as a wrong
        // signature.
        in.read(signature, 4);
        in.close();
        static const unsigned char kLocalHeader[4] = { 'P', 'K', 3, 4 };
        if (std::memcmp(signature, kLocalHeader, 4) != 0)
            throw ZipFileNotFoundException(new StringErrorDetail(m_svstrZipFile));
    }
    std::string path = toUTF8Path(m_svstrZipFile);
    // UTF-8 mode is on only for the open call, because the path passed is UTF-8. It is turned off
    // again whether or not the open succeeds.
    m_spZip->put_Utf8(true);
    bool opened = m_spZip->OpenZip(path.c_str());
    m_spZip->put_Utf8(false);
    if (!opened)
        throw ZipFileNotFoundException(new StringErrorDetail(m_svstrZipFile));
    m_bOpen = true;
    // Folded names from any earlier archive no longer apply; the index is rebuilt lazily on the
    // next inexact lookup.
    m_foldedNames.clear();
    m_bFoldedNamesMade = false;
}

void ChilkatZip::Open(const std::wstring& path)
{
    m_svstrZipFile = path;
    Open();
}

bool ChilkatZip::ExistsInArchive(const std::wstring& name)
{
    return ExistsInArchive(name, true);
}

bool ChilkatZip::ExistsInArchive(const std::wstring& name, bool includePending)
{
    return !storedName(name, includePending).empty();
}

int ChilkatZip::NumberOfZipEntries() const
{
    assert(m_spZip.get() != NULL && "m_spZip != NULL");
    return m_spZip->get_NumEntries();
}

void ChilkatZip::inflateEntry(CkZipEntry& entry, TempFile& file)
{
    // The per-entry limit is the smaller of the entry cap and what is left of the total. Example:
    // with 1 GiB per entry, 4 GiB in all and 3.5 GiB already inflated, this entry may produce at
    // most 0.5 GiB.
    std::uint64_t totalLeft = m_inflatedBytes < m_maxTotalBytes ? m_maxTotalBytes - m_inflatedBytes : 0;
    TempFileOutputStream out(&file);
    LimitedFileSink sink(out, std::min(m_maxEntryBytes, totalLeft));
    bool inflated = entry.InflateTo(sink);
    // Bytes written are counted even when inflation fails, so a partial entry still uses up the
    // total.
    m_inflatedBytes += sink.written();
    if (sink.overLimit())
        throw ZipExtractException(new StringErrorDetail(L"the entry inflates past the extraction limit"));
    if (!inflated)
        throw ZipExtractException(noDetail());
    out.close();
}

bool ChilkatZip::inflateEntryToMemory(CkZipEntry& entry, ZipDateTimeInfo& info, std::uint64_t budget)
{
    std::uint64_t totalLeft = m_inflatedBytes < m_maxTotalBytes ? m_maxTotalBytes - m_inflatedBytes : 0;
    const std::int64_t claimed = entry.get_UncompressedSize();
    LimitedMemorySink sink(info.m_memory, std::min(m_maxEntryBytes, totalLeft), budget,
                           claimed > 0 ? static_cast<std::uint64_t>(claimed) : 0);
    bool inflated = entry.InflateTo(sink);
    // An entry over the limit counts its written bytes and throws. Those bytes stay in info, which
    // the caller frees while unwinding.
    if (sink.overLimit()) {
        m_inflatedBytes += sink.written();
        throw ZipExtractException(new StringErrorDetail(L"the entry inflates past the extraction limit"));
    }
    if (sink.overBudget()) {
        // Bytes over the budget are dropped and not counted, because the caller inflates the entry
        // again into a file and counts them then.
        info.m_memory.clear();
        return false;
    }
    m_inflatedBytes += sink.written();
    if (!inflated)
        throw ZipExtractException(noDetail());
    info.m_memoryBytes = sink.written();
    return true;
}

void ChilkatZip::writePending(const ZipDateTimeInfo& info, TempFile& destination)
{
    if (info.m_pTempFile != nullptr) {
        copyTempFile(*info.m_pTempFile, destination);
        return;
    }
    TempFileOutputStream out(&destination);
    // Pieces are written in order, so the destination receives the inflated bytes in sequence.
    for (const std::vector<unsigned char>& piece : info.m_memory)
        if (!piece.empty())
            out.write(const_cast<unsigned char*>(piece.data()), static_cast<unsigned long>(piece.size()));
    out.close();
}

void ChilkatZip::spillToFile(ZipDateTimeInfo& info)
{
    // The new file is attached only after every byte is written. A failure while writing leaves
    // info holding its memory, and the memory count unchanged.
    std::unique_ptr<TempFile> file(new TempFile());
    writePending(info, *file);
    info.m_pTempFile = file.release();
    m_pendingMemoryBytes -= info.m_memoryBytes;
    info.m_memory.clear();
    info.m_memoryBytes = 0;
}

void ChilkatZip::Extract(const std::wstring& requested, TempFile& destination)
{
    const std::wstring name = partName(requested);
    // A name already pending (read before or added) is served from its staged bytes without
    // inflating it again.
    if (ZipDateTimeInfo* info = pending(name)) {
        writePending(*info, destination);
        return;
    }
    std::unique_ptr<CkZipEntry> entry(entryByName(name));
    if (!entry)
        throw EntryInZipNotFoundException(noDetail());
    // Only stored (0) and deflated (8) entries are extracted. Any other method is refused before
    // anything is inflated.
    int method = entry->get_CompressionMethod();
    if (method != 0 && method != 8)
        throw ZipExtractException(noDetail());

    // The bytes are kept in memory when the size the archive claims fits what is left of the
    // budget (a claim that proves false falls back to a file), else in a temporary file.
    std::unique_ptr<ZipDateTimeInfo> info(new ZipDateTimeInfo());
    const std::uint64_t budget =
        m_pendingMemoryBytes < m_pendingMemoryBudget ? m_pendingMemoryBudget - m_pendingMemoryBytes : 0;
    const std::int64_t claimed = entry->get_UncompressedSize();
    // A negative claim, or one above what is left of the budget, goes straight to a file. Example:
    // with a 64 MiB budget of which 60 MiB is held, an entry claiming 5 MiB goes to a file. An
    // entry claiming 3 MiB that inflates past 4 MiB falls back to a file too.
    bool inMemory = claimed >= 0 && static_cast<std::uint64_t>(claimed) <= budget
                    && inflateEntryToMemory(*entry, *info, budget);
    if (!inMemory) {
        info->m_pTempFile = new TempFile();
        inflateEntry(*entry, *info->m_pTempFile);
    }
    const bool empty = inMemory ? info->m_memoryBytes == 0 : info->m_pTempFile->size() == 0;
    // An empty XML part is refused. info is then freed, so nothing becomes pending under this
    // name.
    if (empty && IsXMLFile(name))
        throw ZeroSizeXMLException(noDetail());
    SYSTEMTIME date = zipEpoch();
    entry->get_FileDateTime(date);
    info->m_sysDateTime = date;
    writePending(*info, destination);

    // The memory total grows only after the copy to the destination succeeds. If that copy throws,
    // info is freed and nothing is counted.
    m_pendingMemoryBytes += info->m_memoryBytes;
    ZipDateTimeInfo*& slot = m_pending[name];
    slot = info.release();
}

long long ChilkatZip::StoredSize(const std::wstring& requested)
{
    const std::wstring name = partName(requested);
    auto found = m_pending.find(name);
    // An entry that a pending file will replace reports -1, because the compressed size in the
    // archive belongs to bytes that are about to be replaced. A missing entry also reports -1.
    if (found != m_pending.end() && found->second != nullptr && found->second->m_bChanged)
        return -1;
    std::unique_ptr<CkZipEntry> entry(entryByName(name));
    return entry ? entry->get_CompressedSize() : -1;
}

void ChilkatZip::RenameArchive(const std::wstring& requested, const std::wstring& newName)
{
    const std::wstring oldName = partName(requested);
    std::unique_ptr<CkZipEntry> entry(entryByName(oldName));
    auto found = m_pending.find(oldName);
    // The part must exist, as an entry, as a pending file, or as both.
    if (!entry && found == m_pending.end())
        throw EntryInZipNotFoundException(noDetail());
    if (oldName == newName)
        return;
    // A new spelling of the same name renames the part; another part's name is refused.
    const std::wstring taken = storedName(newName, true);
    if (!taken.empty() && taken != oldName)
        throw ZipException(new StringErrorDetail(L"cannot rename " + oldName + L": an entry named " + newName
                                                 + L" already exists"));
    std::string newUtf8 = toUTF8Path(newName);
    if (entry && !entry->put_FileName(newUtf8.c_str()))
        throw ZipException(new StringErrorDetail(L"cannot rename " + oldName + L" to " + newName));
    if (found != m_pending.end()) {
        ZipDateTimeInfo* info = found->second;
        m_pending.erase(found);
        // The pending bytes follow the part to its new name. The old name stays in the folded
        // index and is skipped there because nothing holds it any more.
        m_pending[newName] = info;
    }
    indexName(newName);
}

void ChilkatZip::RemoveFromArchive(const std::wstring& requested)
{
    const std::wstring name = partName(requested);
    std::unique_ptr<CkZipEntry> entry(entryByName(name));
    // A name held by neither an entry nor a pending file is ignored without an error.
    if (entry && !m_spZip->DeleteEntry(entry.get()))
        throw EntryInZipNotDeletedException(noDetail());
    dropPending(name);
}

void ChilkatZip::RemoveFolderEntries()
{
    // All folder names are gathered before any removal, so the walk over indices runs over the
    // archive as it was at the start.
    std::vector<std::wstring> folders;
    const int count = NumberOfZipEntries();
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CkZipEntry> entry(m_spZip->GetEntryByIndex(i));
        if (!entry || !entry->get_IsDirectory())
            continue;
        CkString name;
        entry->get_FileName(name);
        folders.push_back(CkStringProxy(name).getUnicode());
    }
    for (const std::wstring& name : folders)
        RemoveFromArchive(name);
}

void ChilkatZip::AddFileToArchive(const std::wstring& file, const std::wstring& requested)
{
    // A name the archive could not store is refused before anything changes.
    toUTF8Path(requested);
    // A part the archive holds under another spelling keeps its spelling.
    const std::wstring name = partName(requested);
    // Any earlier pending copy under this name is freed first, together with the memory it
    // counted.
    dropPending(name);
    std::unique_ptr<TempFile> copy(new TempFile());
    {
        FileInputStream in(file);
        TempFileOutputStream out(copy.get());
        copyBytes(in, out);
        out.close();
    }
    std::unique_ptr<ZipDateTimeInfo> info(new ZipDateTimeInfo(copy.get()));
    // The copy is released only after info owns it, so a throw in between still deletes the
    // temporary file.
    copy.release();
    // Marked as changed, so applyPending hands it to the kit and does not keep the archive's
    // original bytes.
    info->m_bChanged = true;
    ZipDateTimeInfo*& slot = m_pending[name];
    slot = info.release();
    indexName(name);
}

void ChilkatZip::ReplaceInArchive(const std::wstring& file, const std::wstring& name)
{
    // The entry stays where it is in the archive and takes the file's bytes when written.
    AddFileToArchive(file, name);
}

void ChilkatZip::GetFileNamesInZip(std::vector<std::wstring>& names)
{
    GetFileNamesInZip(names, false);
}

void ChilkatZip::GetFileNamesInZip(std::vector<std::wstring>& names, bool includePending)
{
    names.clear();
    int count = NumberOfZipEntries();
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CkZipEntry> entry(m_spZip->GetEntryByIndex(i));
        if (!entry || entry->get_IsDirectory())
            continue;
        CkString name;
        entry->get_FileName(name);
        names.push_back(CkStringProxy(name).getUnicode());
    }
    if (!includePending)
        return;
    for (const auto& item : m_pending) {
        std::unique_ptr<CkZipEntry> entry(entryByName(item.first));
        // Pending names that an entry already has were listed above. Empty names and folder-like
        // names ending in "/" are left out. m_pending is a std::map, so these names come in sorted
        // order.
        if (!entry && !item.first.empty() && item.first.back() != L'/')
            names.push_back(item.first);
    }
}

// These do nothing: changes reach disk only through ZipAndClose or ZipTo.
void ChilkatZip::Commit() {}

void ChilkatZip::Close() {}

void ChilkatZip::CommitAndClose() {}

void ChilkatZip::applyPending(bool keepDates)
{
    for (auto& item : m_pending) {
        ZipDateTimeInfo* info = item.second;
        std::unique_ptr<CkZipEntry> existing(entryByName(item.first));
        // An entry only read keeps its original bytes.
        if (existing && !info->m_bChanged)
            continue;
        // The kit takes a file path, so bytes held in memory are first moved to a temporary file
        // of their own.
        if (info->m_pTempFile == nullptr)
            spillToFile(*info);  // an entry read from another archive: its bytes are added
        std::string tempPath = toUTF8Path(info->m_pTempFile->name());
        if (existing) {
            // The file's bytes replace the entry's where it stands.
            if (!m_spZip->ReplaceEntryWithFile(existing.get(), tempPath.c_str()))
                throw ZipAppendException(new StringErrorDetail(toUTF32(m_spZip->lastErrorText())));
            if (keepDates && !existing->put_FileDateTime(info->m_sysDateTime))
                throw ZipAppendException(noDetail());
            // Clearing the flag means a later ZipTo finds this entry and an unchanged info, and
            // skips it.
            info->m_bChanged = false;
            continue;
        }
        std::string entryName = toUTF8Path(item.first);
        // The kit appends the new entry at the current count. Example: with 12 entries, the new
        // file lands at index 12.
        int index = m_spZip->get_NumEntries();
        if (!m_spZip->AppendOneFileOrDir(tempPath.c_str(), false))
            throw ZipAppendException(new StringErrorDetail(toUTF32(m_spZip->lastErrorText())));
        std::unique_ptr<CkZipEntry> added(m_spZip->GetEntryByIndex(index));
        if (!added)
            throw EntryInZipNotFoundException(noDetail());
        // The appended entry is named after the temporary file, such as "abc123" for
        // "/tmp/abc123". That name is checked to be sure the right entry was found, and only then
        // is it renamed to the part's name.
        std::string::size_type cut = tempPath.rfind('/');
        std::string baseName = cut == std::string::npos ? tempPath : tempPath.substr(cut + 1);
        CkString addedName;
        if (!added->get_FileName(addedName) || baseName != addedName.getUtf8())
            throw EntryInZipNotFoundException(noDetail());
        if (!added->put_FileName(entryName.c_str()))
            throw ZipAppendException(noDetail());
        if (keepDates && !added->put_FileDateTime(info->m_sysDateTime))
            throw ZipAppendException(noDetail());
        // From now on the archive's entry holds the file; the pending file stays as its data.
        info->m_bChanged = false;
    }
}

void ChilkatZip::ZipAndClose(bool keepDates)
{
    // An archive never opened has nothing to write into.
    if (!m_bOpen)
        return;
    // Written beside the archive's file and renamed over it, like any output.
    ZipTo(m_svstrZipFile, keepDates);
    // After writing, the kit's archive is closed and the object counts as not open, so any later
    // use goes through Open again. Pending entries are kept.
    m_spZip->CloseZip();
    m_bOpen = false;
}

void ChilkatZip::ZipTo(const svstring& destination, bool keepDates)
{
    Open();
    // Changes are applied to the kit before the output file is created, so a failure here leaves
    // the destination untouched.
    applyPending(keepDates);
    std::unique_ptr<SafeOutputFile> pending;
    try {
        pending.reset(new SafeOutputFile(destination));
    } catch (const Exception& e) {
        // Any failure to prepare the output is reported as a write failure, carrying the original
        // description.
        throw ZipWriteException(new StringErrorDetail(e.description()));
    }
    SafeOutputFile& output = *pending;
    const std::string path = toUTF8Path(output.path());
    // The file opened is the one SafeOutputFile prepared beside the destination, not the
    // destination itself. O_CLOEXEC keeps the descriptor from being inherited across exec.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        throw ZipWriteException(new DualErrorDetail(new ErrnoErrorDetail(errno), new StringErrorDetail(destination)));
    const bool written = m_spZip->WriteZipTo(fd);
    // The descriptor is always closed, and its errno is saved, before either result is checked. A
    // write failure is reported before a close failure.
    const int closeError = ::close(fd) != 0 ? errno : 0;
    if (!written)
        throw ZipWriteException(new StringErrorDetail(toUTF32(m_spZip->lastErrorText())));
    if (closeError != 0)
        throw ZipWriteException(new DualErrorDetail(new ErrnoErrorDetail(closeError), new StringErrorDetail(destination)));
    // The destination is replaced only here, after both the write and the close succeed.
    output.commit();
}

void ChilkatZip::SetRecompressCopies(bool on)
{
    m_spZip->put_RecompressCopies(on);
}

void ChilkatZip::SetModifiedDateTime(const std::wstring& requested, const SYSTEMTIME& dateTime)
{
    const std::wstring name = partName(requested);
    ZipDateTimeInfo* info = pending(name);
    // A file that will replace the entry keeps the date itself; applyPending applies it when
    // keepDates is set.
    if (info != nullptr && info->m_bChanged) {
        // This file replaces the entry when the archive is written: the date is its.
        info->m_sysDateTime = dateTime;
        return;
    }
    std::unique_ptr<CkZipEntry> entry(entryByName(name));
    if (entry) {
        if (!entry->put_FileDateTime(dateTime))
            throw ZipException(new StringErrorDetail(L"a zip entry cannot hold the date given for " + name));
        return;
    }
    // An entry only read that the kit no longer holds keeps the date on its pending info.
    if (info == nullptr)
        throw EntryInZipNotFoundException(noDetail());
    info->m_sysDateTime = dateTime;
}

void ChilkatZip::GetModifiedDateTime(const std::wstring& requested, SYSTEMTIME* pt_sysModified)
{
    assert(pt_sysModified != NULL && "pt_sysModified != NULL");
    const std::wstring name = partName(requested);
    ZipDateTimeInfo* info = pending(name);
    // Reads follow the same order as SetModifiedDateTime: a changed pending file first, then the
    // kit's entry, then any remaining pending info.
    if (info != nullptr && info->m_bChanged) {
        *pt_sysModified = info->m_sysDateTime;
        return;
    }
    // The kit gives the date as stored, in the same terms SetModifiedDateTime takes: no
    // time-zone conversion, so what is read back is what was set.
    std::unique_ptr<CkZipEntry> entry(entryByName(name));
    if (entry) {
        if (!entry->get_FileDateTime(*pt_sysModified))
            throw EntryInZipNotFoundException(noDetail());
        return;
    }
    if (info == nullptr)
        throw EntryInZipNotFoundException(noDetail());
    *pt_sysModified = info->m_sysDateTime;
}

bool ChilkatZip::ConvertUTCToLocalTime(const SYSTEMTIME& utc, SYSTEMTIME* pt_sysLocalTime)
{
    assert(pt_sysLocalTime != NULL && "pt_sysLocalTime != NULL");
    // The output is zeroed first, so a failed conversion leaves it all zeros instead of partly
    // filled.
    std::memset(pt_sysLocalTime, 0, sizeof *pt_sysLocalTime);
    FILETIME utcFileTime;
    FILETIME localFileTime;
    SYSTEMTIME local;
    // Converts through FILETIME: UTC to file time, then to local file time, then back to
    // SYSTEMTIME. Any step that fails makes the result false.
    if (!SystemTimeToFileTime(&utc, &utcFileTime) || !FileTimeToLocalFileTime(&utcFileTime, &localFileTime)
        || !FileTimeToSystemTime(&localFileTime, &local))
        return false;
    *pt_sysLocalTime = local;
    return true;
}

} // namespace svtrengine
