// The whole run of the command line over a private temporary file named with the given
// extension (the type detection reads names as well as bytes), with the command line's
// settings. An output, when the run leaves one, must open again in our own reader: a run that
// completes with an output it cannot read back is a finding (the target aborts).
#pragma once

#include "FuzzSupport.h"

#include "api/Application.h"
#include "api/CommandLine.h"
#include "foundation/Compatibility.h"
#include "foundation/Streams.h"
#include "package/FileType.h"
#include "package/zip/ChilkatZip.h"
#include "ppt/PowerPointPresentation.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace svtrfuzz {

inline bool reopens(const svstring& path, bool package)
{
    try {
        svtrengine::FileType type(path);
        if (package)
            return type.Type() == svtrengine::FileType::ftPPTX && packageReopens(path);
        if (type.Type() != svtrengine::FileType::ftPPT)
            return false;
        svtrengine::PowerPointPresentation presentation(path, path + L".again");
        return presentation.validFile();
    } catch (...) {
        return false;
    }
}

inline int runWhole(const uint8_t* data, size_t size, const wchar_t* extension, bool package)
{
    startEngine();
    // A temporary file gives the private name; the input and output sit beside it.
    svtrengine::TempFile base(true);
    const svstring input = base.name() + extension;
    const svstring output = base.name() + L"-out" + extension;
    try {
        svtrengine::FileOutputStream out(input);
        if (size != 0)
            out.write(const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
        out.close();
    } catch (...) {
        removePath(input);
        return 0;
    }
    svtrengine::PSettings settings;
    svtrengine::PProgress progress;
    int state = 0;
    {
        svtrengine::Application run(&settings, &progress);
        run.optimizeFile(input, output);
        state = run.state;
    }
    struct stat st;
    std::string narrow;
    try {
        narrow = ::toUTF8Path(output);
    } catch (...) {
    }
    const bool hasOutput = !narrow.empty() && ::stat(narrow.c_str(), &st) == 0;
    if (hasOutput && state != svtrengine::RunCompleted) {
        std::fprintf(stderr, "a run that did not complete left an output behind\n");
        std::abort();
    }
    if (hasOutput && !reopens(output, package)) {
        std::fprintf(stderr, "the output of a completed run does not open again\n");
        std::abort();
    }
    removePath(input);
    removePath(output);
    return 0;
}

} // namespace svtrfuzz
