/*
 * Implements the entry handle that CkZip creates through the private constructor: each object
 * holds a shared pointer to the archive state plus the entry's index. Every method first checks
 * that the archive's libzip handle is still open, so a handle that outlives a closed archive only
 * returns failure values. Metadata getters read zip_stat_index and trust a field only when its
 * valid bit is set. InflateTo streams decompressed bytes through a buffer sized from the claimed
 * length into a CkInflateSink, and Inflate supplies a size-capped sink that appends to a
 * CkByteData. Dates pass between SYSTEMTIME and the packed DOS date and time that libzip keeps.
 */
#include "zipkit/CkZipEntry.h"

#include "zipkit/Archive.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// The read buffer of an inflation, in bytes.
const std::int64_t kMinReadBuffer = 4 * 1024;
// Also the buffer size used when the archive gives no uncompressed size.
const std::int64_t kMaxReadBuffer = 64 * 1024;

// Closes a libzip file on every way out (the sink may throw).
struct OpenedEntry {
    zip_file_t* file;
    ~OpenedEntry()
    {
        if (file != nullptr)
            zip_fclose(file);
    }
};

class ByteDataSink : public CkInflateSink {
public:
    // m_left starts at maxBytes and shrinks by each accepted piece, so the total appended never
    // exceeds maxBytes.
    ByteDataSink(CkByteData& out, std::uint64_t maxBytes) : m_out(out), m_left(maxBytes) {}
    bool put(const unsigned char* data, std::size_t size) override
    {
        // A piece that would overrun the budget is refused whole, with none of it appended. With
        // maxBytes 1, a one-byte entry fits and m_left ends at 0; with maxBytes 0, the same piece
        // is refused.
        if (size > m_left)
            return false;
        m_left -= size;
        m_out.append(data, static_cast<unsigned long>(size));
        return true;
    }
private:
    CkByteData& m_out;
    std::uint64_t m_left;
};

} // namespace

// The shared pointer keeps the Archive object alive as long as any handle exists, so m_archive can
// always be dereferenced; a closed archive shows as a null za instead.
CkZipEntry::CkZipEntry(std::shared_ptr<zipkit::Archive> archive, std::uint64_t index)
    : m_archive(std::move(archive)), m_index(index)
{
}

CkZipEntry::~CkZipEntry() {}

bool CkZipEntry::get_IsDirectory() const
{
    CkString name;
    // A name that cannot be read, or an empty one, is not a directory.
    if (!get_FileName(name))
        return false;
    std::size_t length = std::strlen(name.getUtf8());
    return length > 0 && name.getUtf8()[length - 1] == '/';
}

bool CkZipEntry::get_FileName(CkString& name) const
{
    // Cleared first so every failure path leaves the name empty.
    name.clear();
    if (m_archive->za == nullptr)
        return false;
    // The default (guessed) encoding gives UTF-8: names not marked as UTF-8 that are not
    // valid UTF-8 either are read as code page 437 and converted.
    const char* text = zip_get_name(m_archive->za, m_index, 0);
    if (text == nullptr)
        return false;
    name.setString(text);
    return true;
}

bool CkZipEntry::put_FileName(const char* utf8Name)
{
    if (m_archive->za == nullptr || utf8Name == nullptr)
        return false;
    // libzip returns 0 on success and refuses a name another entry already has, which the caller
    // sees as false.
    return zip_file_rename(m_archive->za, m_index, utf8Name, ZIP_FL_ENC_UTF_8) == 0;
}

int CkZipEntry::get_CompressionMethod() const
{
    zip_stat_t status;
    // A failed stat, or one without the method bit in valid, yields -1 rather than an unset field.
    if (m_archive->za == nullptr || zip_stat_index(m_archive->za, m_index, 0, &status) != 0
        || (status.valid & ZIP_STAT_COMP_METHOD) == 0)
        return -1;
    return static_cast<int>(status.comp_method);
}

std::int64_t CkZipEntry::get_CompressedSize() const
{
    zip_stat_t status;
    if (m_archive->za == nullptr || zip_stat_index(m_archive->za, m_index, 0, &status) != 0
        || (status.valid & ZIP_STAT_COMP_SIZE) == 0)
        return -1;
    return static_cast<std::int64_t>(status.comp_size);
}

std::int64_t CkZipEntry::get_UncompressedSize() const
{
    zip_stat_t status;
    // This is the size the headers claim; InflateTo uses it only to choose its buffer size.
    if (m_archive->za == nullptr || zip_stat_index(m_archive->za, m_index, 0, &status) != 0
        || (status.valid & ZIP_STAT_SIZE) == 0)
        return -1;
    return static_cast<std::int64_t>(status.size);
}

bool CkZipEntry::InflateTo(CkInflateSink& sink)
{
    if (m_archive->za == nullptr)
        return false;
    // Flags 0 open the entry for decompressed reading, so zip_fread returns the uncompressed
    // bytes.
    OpenedEntry entry = { zip_fopen_index(m_archive->za, m_index, 0) };
    if (entry.file == nullptr)
        return false;
    // Sized by what the entry claims (most parts of a package are a few kilobytes), between
    // 4 KiB and 64 KiB, and left uninitialised: every byte handed on is one zip_fread wrote.
    const std::int64_t claimed = get_UncompressedSize();
    // Examples: a claimed 1 byte gives max(4096, min(65536, 2)) = 4096; a claimed 10000 gives
    // 10001; a claimed 1 MiB, or -1 for an unknown size, gives 65536.
    const std::size_t size = claimed < 0 ? kMaxReadBuffer
                                         : static_cast<std::size_t>(std::max<std::int64_t>(
                                               kMinReadBuffer, std::min<std::int64_t>(kMaxReadBuffer, claimed + 1)));
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    for (;;) {
        // Each read returns at most size bytes; the loop ends only on 0, the end of the data, or
        // on a negative value, a read error.
        zip_int64_t got = zip_fread(entry.file, buffer.get(), size);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        // On a refused piece the function returns at once, and the guard closes the file without
        // looking at the result.
        if (!sink.put(buffer.get(), static_cast<std::size_t>(got)))
            return false;
    }
    // libzip checks the CRC once the end is read; closing reports a mismatch too.
    zip_file_t* file = entry.file;
    // Detaching the file first keeps the guard's destructor from closing it a second time and lets
    // zip_fclose's result become the return value.
    entry.file = nullptr;
    return zip_fclose(file) == 0;
}

bool CkZipEntry::Inflate(CkByteData& out, std::uint64_t maxBytes)
{
    // Cleared on entry so out holds only this entry's bytes, and cleared again on failure so a
    // refused or damaged entry leaves no partial data.
    out.clear();
    ByteDataSink sink(out, maxBytes);
    if (InflateTo(sink))
        return true;
    out.clear();
    return false;
}

bool CkZipEntry::get_FileDateTime(SYSTEMTIME& dateTime) const
{
    zip_stat_t status;
    if (m_archive->za == nullptr || zip_stat_index(m_archive->za, m_index, 0, &status) != 0
        || (status.valid & ZIP_STAT_MTIME) == 0)
        return false;
    // libzip turned the stored local date into a time_t with mktime; localtime undoes it.
    struct tm local;
    // localtime_r fills the caller's struct rather than a shared static one.
    if (localtime_r(&status.mtime, &local) == nullptr)
        return false;
    // tm counts years from 1900 and months from 0, while SYSTEMTIME uses the calendar year and
    // months 1 to 12; no milliseconds are kept.
    dateTime.wYear = static_cast<WORD>(local.tm_year + 1900);
    dateTime.wMonth = static_cast<WORD>(local.tm_mon + 1);
    dateTime.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    dateTime.wDay = static_cast<WORD>(local.tm_mday);
    dateTime.wHour = static_cast<WORD>(local.tm_hour);
    dateTime.wMinute = static_cast<WORD>(local.tm_min);
    dateTime.wSecond = static_cast<WORD>(local.tm_sec);
    dateTime.wMilliseconds = 0;
    return true;
}

bool CkZipEntry::put_FileDateTime(const SYSTEMTIME& t)
{
    if (m_archive->za == nullptr)
        return false;
    // The year range is what the seven DOS year bits hold (0 to 127 above 1980), and the day is
    // checked only against 1 to 31.
    if (t.wYear < 1980 || t.wYear > 2107 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wDay > 31
        || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59)
        return false;
    // Example: 2021-07-04 gives (41 << 9) | (7 << 5) | 4 = 21220.
    zip_uint16_t dosDate = static_cast<zip_uint16_t>(((t.wYear - 1980) << 9) | (t.wMonth << 5) | t.wDay);
    // Seconds are stored halved: 12:30:44 gives (12 << 11) | (30 << 5) | 22 = 25558, and 12:30:45
    // packs to the same value.
    zip_uint16_t dosTime = static_cast<zip_uint16_t>((t.wHour << 11) | (t.wMinute << 5) | (t.wSecond / 2));
    // zip_file_set_dostime takes the time before the date and returns 0 on success.
    return zip_file_set_dostime(m_archive->za, m_index, dosTime, dosDate, 0) == 0;
}
