/*
 * Implements CkZip over libzip, keeping the state in one Archive object that entry objects share.
 * OpenZip opens the file with zip_open and lists every entry index in live. Deletions, appends and
 * replacements go through libzip and are mirrored in live (entries in output order) and files
 * (libzip index to the path of new data). Writing hands the Archive to zipkit::writeArchive,
 * either into the caller's fd or into a temporary file renamed over the archive's path. CloseZip
 * discards the libzip handle without saving and empties both lists.
 */
#include "zipkit/CkZip.h"

#include "zipkit/Archive.h"
#include "zipkit/ArchiveWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The returned std::string copies libzip's text before zip_error_fini releases the error, so the
// text stays valid after the call.
std::string libzipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Writes the archive through the writer into a new file beside path (created with the mode
// of the file at path) and renames it over path.
bool writeBeside(const zipkit::Archive& archive, const std::string& path, const zipkit::WriteOptions& options,
                 std::string& error)
{
    const std::string::size_type slash = path.rfind('/');
    // The temporary sits in the archive's own directory so the rename stays on one filesystem. For
    // example, "a/b.zip" gives "a/.svtr-zip-XXXXXX", while a path without a slash uses the current
    // directory.
    std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".svtr-zip-XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        error = std::string("cannot create a temporary file beside the archive: ") + std::strerror(errno);
        return false;
    }
    bool ok = true;
    struct stat original;
    // When path cannot be stat'ed, the new file keeps the mode mkstemp gave it.
    if (stat(path.c_str(), &original) == 0 && fchmod(fd, original.st_mode & 07777) != 0) {
        error = std::string("cannot set the mode of the new archive: ") + std::strerror(errno);
        ok = false;
    }
    // Once fchmod has failed, nothing is written, but fd is still closed below.
    ok = ok && zipkit::writeArchive(archive, fd, options, error);
    // A close failure is reported only when nothing failed before it, so the first error is the
    // one kept.
    if (close(fd) != 0 && ok) {
        error = std::string("cannot write the archive: ") + std::strerror(errno);
        ok = false;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        error = std::string("cannot replace the archive: ") + std::strerror(errno);
        ok = false;
    }
    // Any failure removes the partial temporary, leaving the file at path as it was.
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

} // namespace

CkZip::CkZip() : m_archive(std::make_shared<zipkit::Archive>()), m_tempDir("/tmp/"), m_utf8(false) {}

CkZip::~CkZip()
{
    CloseZip();
}

bool CkZip::fail(const std::string& text)
{
    m_lastError = text;
    return false;
}

void CkZip::put_TempDir(const char* utf8Dir)
{
    m_tempDir = utf8Dir != nullptr ? utf8Dir : "";
}

bool CkZip::OpenZip(const char* utf8Path)
{
    // Any archive already open is dropped unsaved before the new one is read.
    CloseZip();
    if (utf8Path == nullptr)
        return fail("no path");
    int code = 0;
    zip_t* za = zip_open(utf8Path, 0, &code);
    if (za == nullptr)
        return fail(std::string("cannot open ") + utf8Path + ": " + libzipErrorText(code));
    zip_int64_t count = zip_get_num_entries(za, 0);
    // Entry objects of the previous archive keep the old state (and fail from now on).
    m_archive = std::make_shared<zipkit::Archive>();
    m_archive->za = za;
    m_archive->path = utf8Path;
    // live holds libzip indexes, which stay fixed when entries are deleted. After deleting index 1
    // of three entries, live is {0, 2}, so position 1 maps to libzip index 2.
    for (zip_int64_t i = 0; i < count; ++i)
        m_archive->live.push_back(static_cast<zip_uint64_t>(i));
    return true;
}

int CkZip::get_NumEntries() const
{
    return static_cast<int>(m_archive->live.size());
}

CkZipEntry* CkZip::GetEntryByIndex(long index)
{
    if (m_archive->za == nullptr || index < 0 || static_cast<unsigned long>(index) >= m_archive->live.size())
        return nullptr;
    // index is a position in live, not a libzip index.
    return new CkZipEntry(m_archive, m_archive->live[static_cast<std::size_t>(index)]);
}

CkZipEntry* CkZip::GetEntryByName(const char* utf8Name)
{
    if (m_archive->za == nullptr || utf8Name == nullptr)
        return nullptr;
    zip_int64_t index = zip_name_locate(m_archive->za, utf8Name, 0);
    if (index < 0)
        return nullptr;
    // The libzip index is used directly, with no lookup in live.
    return new CkZipEntry(m_archive, static_cast<std::uint64_t>(index));
}

bool CkZip::DeleteEntry(const CkZipEntry* entry)
{
    // The entry must share this exact Archive object, so entries obtained before the last OpenZip
    // are refused.
    if (entry == nullptr || m_archive->za == nullptr || entry->m_archive != m_archive)
        return fail("the entry is not of this open archive");
    if (zip_delete(m_archive->za, entry->m_index) != 0)
        return fail(zip_strerror(m_archive->za));
    std::vector<zip_uint64_t>& live = m_archive->live;
    // Removing the index from live and files keeps the writer from listing the entry or reading a
    // pending file for it.
    live.erase(std::remove(live.begin(), live.end(), entry->m_index), live.end());
    m_archive->files.erase(entry->m_index);
    return true;
}

bool CkZip::AppendOneFileOrDir(const char* utf8Path, bool saveExtraPath)
{
    if (m_archive->za == nullptr)
        return fail("no archive is open");
    if (utf8Path == nullptr || saveExtraPath)
        return fail("only a file under its base name can be appended");
    struct stat status;
    if (stat(utf8Path, &status) != 0 || !S_ISREG(status.st_mode))
        return fail(std::string("not a regular file: ") + utf8Path);
    const char* slash = std::strrchr(utf8Path, '/');
    const char* baseName = slash != nullptr ? slash + 1 : utf8Path;
    zip_source_t* source = zip_source_file(m_archive->za, utf8Path, 0, -1);
    if (source == nullptr)
        return fail(zip_strerror(m_archive->za));
    // Without an overwrite flag, libzip refuses a name already present. The source is freed here
    // because libzip takes it only when the add succeeds.
    zip_int64_t index = zip_file_add(m_archive->za, baseName, source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return fail(zip_strerror(m_archive->za));
    }
    m_archive->live.push_back(static_cast<zip_uint64_t>(index));
    // The path recorded in files makes the writer read this entry's data from the file rather than
    // copy it from the archive.
    m_archive->files[static_cast<zip_uint64_t>(index)] = utf8Path;
    return true;
}

bool CkZip::ReplaceEntryWithFile(const CkZipEntry* entry, const char* utf8Path)
{
    if (entry == nullptr || m_archive->za == nullptr || entry->m_archive != m_archive)
        return fail("the entry is not of this open archive");
    struct stat status;
    if (utf8Path == nullptr || stat(utf8Path, &status) != 0 || !S_ISREG(status.st_mode))
        return fail(std::string("not a regular file: ") + (utf8Path != nullptr ? utf8Path : ""));
    // libzip learns of the new data too, so that sizes and dates read back follow the file.
    zip_source_t* source = zip_source_file(m_archive->za, utf8Path, 0, -1);
    if (source == nullptr)
        return fail(zip_strerror(m_archive->za));
    if (zip_file_replace(m_archive->za, entry->m_index, source, 0) != 0) {
        zip_source_free(source);
        return fail(zip_strerror(m_archive->za));
    }
    // A later replacement of the same entry overwrites the path recorded here.
    m_archive->files[entry->m_index] = utf8Path;
    return true;
}

bool CkZip::WriteZipAndClose()
{
    if (m_archive->za == nullptr)
        return fail("no archive is open");
    zipkit::WriteOptions options;
    // The level stays at WriteOptions' default of 9.
    options.recompressCopies = m_recompressCopies;
    std::string error;
    if (!writeBeside(*m_archive, m_archive->path, options, error))
        return fail(error);
    // The archive is closed only after a successful write, so a failed one stays open with its
    // changes.
    CloseZip();
    return true;
}

bool CkZip::WriteZipTo(int fd)
{
    if (m_archive->za == nullptr)
        return fail("no archive is open");
    zipkit::WriteOptions options;
    options.recompressCopies = m_recompressCopies;
    std::string error;
    if (!zipkit::writeArchive(*m_archive, fd, options, error))
        return fail(error);
    return true;
}

void CkZip::CloseZip()
{
    if (m_archive->za != nullptr)
        zip_discard(m_archive->za);
    // The Archive object itself is kept, so entry objects sharing it see za as null.
    m_archive->za = nullptr;
    m_archive->live.clear();
    m_archive->files.clear();
}
