// What every fuzz target shares: the engine started once per process, the input written to a
// private temporary file for the parsers that read files, and the size cap of a target.
#pragma once

#include "api/Engine.h"
#include "foundation/Compatibility.h"
#include "foundation/Progress.h"
#include "foundation/TempFile.h"
#include "foundation/svstring.h"
#include "package/zip/ChilkatZip.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace svtrfuzz {

// Starts the engine (libgsf, Xerces-C, the package drivers) on the first call; the process
// keeps it until it ends, as a front end does between runs.
inline void startEngine()
{
    static const bool started = [] {
        svtrengine::Initialize();
        return true;
    }();
    (void)started;
}

// The input as a file in the private temporary folder, removed with this object.
class InputFile {
public:
    InputFile(const uint8_t* data, size_t size) : m_file(true)
    {
        svtrengine::TempFileOutputStream out(&m_file);
        if (size != 0)
            out.write(const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
        out.close();
    }
    svstring path() const { return m_file.name(); }
    svtrengine::TempFile& file() { return m_file; }

private:
    svtrengine::TempFile m_file;
};

// A package on disk opens again in our own archive reader and lists at least one entry.
inline bool packageReopens(const svstring& path)
{
    try {
        svtrengine::ChilkatZip zip(path);
        zip.Open();
        std::vector<std::wstring> names;
        zip.GetFileNamesInZip(names);
        zip.Close();
        return !names.empty();
    } catch (...) {
        return false;
    }
}

inline void removePath(const svstring& path)
{
    try {
        std::remove(::toUTF8Path(path).c_str());
    } catch (...) {
    }
}

inline bool pathExists(const svstring& path)
{
    struct stat st;
    try {
        return ::stat(::toUTF8Path(path).c_str(), &st) == 0;
    } catch (...) {
        return false;
    }
}

// The progress of a driver run: allows flattening, never cancels.
class FlatteningProgress : public svtrengine::Progress {
public:
    void fillBar() override {}
    bool flattenEmbeddedObjects(const std::wstring&) override { return true; }
    void size(unsigned int, bool) override {}
    bool update(unsigned int, bool) override { return false; }
};

} // namespace svtrfuzz

// Inputs beyond a target's cap are passed over: a slow input must be slow for its content,
// not for its size.
#define SVTR_FUZZ_CAP(size, cap) \
    do {                         \
        if ((size) > (cap))      \
            return 0;            \
    } while (0)
