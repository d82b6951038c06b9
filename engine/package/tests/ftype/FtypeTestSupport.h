// Helpers of the file-type and Office-version tests: compound files written through the
// storage layer, zips and pictures written by testdata/ftype/make_fixtures.py (Python's
// zipfile and PIL, independent of the engine), and a watch on the temporary folders.
#pragma once

#include "TestSupport.h"
#include "foundation/Compatibility.h"
#include "foundation/TempFile.h"
#include "storage/CompoundFile.h"
#include "storage/OLEStorage.h"

#include <dirent.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ftypetest {

inline svstring wide(const std::string& utf8)
{
    return fromUTF8Path(utf8);
}

// One stream of a compound file to build: its name and bytes.
struct StreamSpec {
    std::wstring name;
    std::string bytes;
};

// Writes a compound file holding the streams at the top level.
inline void buildCompoundFile(const std::string& path, const std::vector<StreamSpec>& streams)
{
    svtrengine::OLEStorage storage;
    storage.create(wide(path));
    for (const StreamSpec& spec : streams) {
        svtrengine::Stream stream(spec.name);
        stream.create(storage);
        if (!spec.bytes.empty())
            stream.write(spec.bytes.data(), static_cast<unsigned int>(spec.bytes.size()));
        stream.close();
    }
    storage.commit();
}

inline void put32(std::string& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The name of the document summary stream.
inline std::wstring documentSummaryName()
{
    return std::wstring(1, L'\x05') + L"DocumentSummaryInformation";
}

// A document summary property set holding only the document version (property 23, VT_I4).
inline std::string documentSummaryWithVersion(std::uint32_t version)
{
    static const unsigned char fmtid[16] = { 0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                             0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE };
    std::string bytes;
    bytes += "\xFE\xFF";            // byte order
    bytes += std::string(2, '\0');  // format version 0
    put32(bytes, 0x00020006);       // system identifier
    bytes += std::string(16, '\0'); // class identifier
    put32(bytes, 1);                // one section
    bytes.append(reinterpret_cast<const char*>(fmtid), 16);
    put32(bytes, 48);               // the section's offset
    put32(bytes, 24);               // section size
    put32(bytes, 1);                // one property
    put32(bytes, 23);               // identifier
    put32(bytes, 16);               // offset within the section
    put32(bytes, 3);                // VT_I4
    put32(bytes, version);
    return bytes;
}

inline std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

// A zip to write: its path and entries (name, text).
struct ZipSpec {
    std::string path;
    std::vector<std::pair<std::string, std::string>> entries;
};

inline std::string zipJson(const ZipSpec& zip)
{
    std::string json = "{\"path\": " + jsonString(zip.path) + ", \"zip\": [";
    for (std::size_t i = 0; i < zip.entries.size(); ++i)
        json += (i ? ", [" : "[") + jsonString(zip.entries[i].first) + ", " + jsonString(zip.entries[i].second) + "]";
    return json + "]}";
}

// Runs the fixture script over a JSON list of files (see the script); throws when it fails.
inline void makeFixtures(const std::string& scratch, const std::vector<std::string>& items)
{
    std::string json = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        json += (i ? ", " : "") + items[i];
    json += "]";
    const std::string list = scratch + "/fixtures.json";
    svtrtest::writeFile(list, json);
    const std::string script = svtrtest::testdataDir() + "/ftype/make_fixtures.py";
    svtrtest::CommandResult result = svtrtest::run(std::string(svtrtest::python()) + " " +
                                                   svtrtest::shellQuote(script) + " < " +
                                                   svtrtest::shellQuote(list));
    if (result.exitCode != 0)
        throw std::runtime_error("make_fixtures.py failed: " + result.output);
}

inline std::set<std::string> listFolder(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        ::closedir(dir);
    }
    return names;
}

// The engine's private temporary folder (made on first use).
inline std::string engineTempFolder()
{
    svtrengine::TempFile probe(true);
    const std::string name = toUTF8Path(probe.name());
    return name.substr(0, name.rfind('/'));
}

// Remembers what the engine's temporary folder and a fixture folder hold; leftovers() names
// every file that appeared in either since.
class TempFileWatch {
public:
    explicit TempFileWatch(const std::string& fixtureFolder)
        : m_folders{ engineTempFolder(), fixtureFolder }
    {
        for (const std::string& folder : m_folders)
            m_before.push_back(listFolder(folder));
    }
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> added;
        for (std::size_t i = 0; i < m_folders.size(); ++i)
            for (const std::string& name : listFolder(m_folders[i]))
                if (!m_before[i].count(name))
                    added.push_back(m_folders[i] + "/" + name);
        return added;
    }

private:
    std::vector<std::string> m_folders;
    std::vector<std::set<std::string>> m_before;
};

} // namespace ftypetest
