// A zip package as the engine sees it: entries are read into temporary files, and changes
// wait until ZipAndClose writes the archive. Entry names are package paths without a
// leading slash, such as ppt/media/image1.png.
#pragma once

#include "foundation/Exception.h"
#include "foundation/TempFile.h"
#include "foundation/svstring.h"

#include <string>
#include <vector>

namespace svtrengine {

class ZipCompression {
public:
    virtual ~ZipCompression() {}
    virtual void Open() = 0;
    virtual void Open(const std::wstring& path) = 0;
    virtual bool ExistsInArchive(const std::wstring& name) = 0;
    virtual int NumberOfZipEntries() const = 0;
    virtual void Extract(const std::wstring& name, TempFile& destination) = 0;
    // The bytes an entry of the opened archive occupies there (its compressed size), or -1
    // when that is not known (no such entry, or the entry has been replaced).
    virtual long long StoredSize(const std::wstring& name) { (void)name; return -1; }
    virtual void RenameArchive(const std::wstring& oldName, const std::wstring& newName) = 0;
    virtual void RemoveFromArchive(const std::wstring& name) = 0;
    // Removes every folder entry (a name ending in "/"); an archive without any does nothing.
    virtual void RemoveFolderEntries() {}
    virtual void AddFileToArchive(const std::wstring& file, const std::wstring& name) = 0;
    virtual void ReplaceInArchive(const std::wstring& file, const std::wstring& name) = 0;
    virtual void GetFileNamesInZip(std::vector<std::wstring>& names) = 0;
    // With includePending, also the names of files added that are not entries yet.
    virtual void GetFileNamesInZip(std::vector<std::wstring>& names, bool includePending)
    {
        (void)includePending;
        GetFileNamesInZip(names);
    }
    virtual void Commit() = 0;
    virtual void Close() = 0;
    virtual void CommitAndClose() = 0;
    // Writes the archive; keepDates gives added and replaced entries their recorded dates.
    virtual void ZipAndClose(bool keepDates) = 0;
    // Writes the archive with its changes to another file, leaving its own file untouched.
    // An archive that cannot do this refuses.
    virtual void ZipTo(const svstring& destination, bool keepDates = true)
    {
        (void)keepDates;
        throw Exception(new StringErrorDetail(L"this archive cannot be written to " + destination));
    }
};

} // namespace svtrengine
