// An archive that hands every call to the engine's own archive over a file: tests derive
// from it and override only the calls they watch.
#pragma once

#include "package/zip/ChilkatZip.h"

#include <string>
#include <vector>

namespace svtrtest {

// Each override passes its arguments unchanged to m_zip and returns what m_zip returns. A test
// subclass can override one call, record it, and still call the ForwardingZip version to keep the
// real archive's behaviour.
class ForwardingZip : public svtrengine::ZipCompression {
public:
    // The path goes only to m_zip's constructor; this class keeps no copy of its own.
    explicit ForwardingZip(const std::wstring& path) : m_zip(path) {}
    // The two Open overloads forward separately, so overriding one leaves the other going straight
    // to m_zip.
    void Open() override { m_zip.Open(); }
    void Open(const std::wstring& path) override { m_zip.Open(path); }
    bool ExistsInArchive(const std::wstring& name) override { return m_zip.ExistsInArchive(name); }
    int NumberOfZipEntries() const override { return m_zip.NumberOfZipEntries(); }
    void Extract(const std::wstring& name, svtrengine::TempFile& file) override { m_zip.Extract(name, file); }
    long long StoredSize(const std::wstring& name) override { return m_zip.StoredSize(name); }
    void RenameArchive(const std::wstring& from, const std::wstring& to) override { m_zip.RenameArchive(from, to); }
    void RemoveFromArchive(const std::wstring& name) override { m_zip.RemoveFromArchive(name); }
    void AddFileToArchive(const std::wstring& file, const std::wstring& name) override
    {
        m_zip.AddFileToArchive(file, name);
    }
    void ReplaceInArchive(const std::wstring& file, const std::wstring& name) override
    {
        m_zip.ReplaceInArchive(file, name);
    }
    void GetFileNamesInZip(std::vector<std::wstring>& names) override { m_zip.GetFileNamesInZip(names); }
    void Commit() override { m_zip.Commit(); }
    void Close() override { m_zip.Close(); }
    void CommitAndClose() override { m_zip.CommitAndClose(); }
    void ZipAndClose(bool keepDates) override { m_zip.ZipAndClose(keepDates); }

private:
    // Held by value: it is created and destroyed with this object, and every forwarded call
    // reaches this one archive.
    svtrengine::ChilkatZip m_zip;
};

} // namespace svtrtest
