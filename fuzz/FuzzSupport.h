// What every fuzz target shares: the engine started once per process, the input written to a
// private temporary file for the parsers that read files, and the size cap of a target.
#pragma once

#include "api/Application.h"
#include "api/CommandLine.h"
#include "api/Engine.h"
#include "foundation/Compatibility.h"
#include "foundation/Progress.h"
#include "foundation/TempFile.h"
#include "foundation/svstring.h"
#include "package/zip/ChilkatZip.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// What a package handler's run may leave: nothing unless it completed, and then a package
// that opens again (the target aborts otherwise). The output is removed afterwards.
inline void checkPackageOutput(bool completed, const svstring& output)
{
    if (!pathExists(output))
        return;
    if (!completed) {
        std::fprintf(stderr, "a run that did not complete left an output behind\n");
        std::abort();
    }
    if (!packageReopens(output)) {
        std::fprintf(stderr, "the output of a completed run does not open again\n");
        std::abort();
    }
    removePath(output);
}

// Answers the flatten question as told; shows nothing, never cancels.
class AnsweringProgress : public svtrengine::PProgress {
public:
    explicit AnsweringProgress(bool flatten) : m_flatten(flatten) {}
    bool flattenEmbeddedObjects(const std::wstring&) override { return m_flatten; }

private:
    bool m_flatten;
};

// A package handler run over the input as svtr-handler runs it, with the command line's
// settings and the progress given; then checkPackageOutput.
template <class Stream>
void runPackageHandler(const uint8_t* data, size_t size, const wchar_t* outputSuffix, svtrengine::Progress& progress)
{
    InputFile input(data, size);
    const svstring output = input.path() + outputSuffix;
    svtrengine::PSettings settings;
    bool completed = false;
    try {
        Stream stream(input.path(), output, &settings, &progress);
        completed = svtrengine::Application::runStream(stream, &settings, &progress, nullptr);
    } catch (...) {
        completed = false;
    }
    checkPackageOutput(completed, output);
}

} // namespace svtrfuzz

// Inputs beyond a target's cap are passed over: a slow input must be slow for its content,
// not for its size.
#define SVTR_FUZZ_CAP(size, cap) \
    do {                         \
        if ((size) > (cap))      \
            return 0;            \
    } while (0)
