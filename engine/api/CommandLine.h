// The command-line entry of the engine library: one optimization with fixed settings.
//   <program> -i <input> -o <output>     (exactly these four arguments, either order)
// Wrong use prints the usage line to standard output and returns 1. Before a run, 2 with one
// line on standard error naming the path concerned and the cause: an input that is not named,
// does not exist, is not a regular file or cannot be read; an output that is not named, is the
// input, or where a folder, named pipe or device stands (left as it is), or whose folder is
// missing or takes no new files; a path that is not UTF-8. After a run: 0 when it completed;
// 2 when it failed (a Word or Excel file, which this program does not optimize; another
// unsupported type, a damaged file, a package in the Strict form of Open XML, ...); 3 for an
// encrypted file; 4 for a signed one; each failure with one line on standard error. A run
// stopped by SIGINT or SIGTERM leaves neither its temporary files nor a half-written output
// and ends by that signal. Paths are taken as UTF-8. With the environment variable
// SVTR_STATS=1, every run (not the refusals before one) prints one more line to standard
// error, before the failure line if any:
//   optimized=N skipped=N unchanged=N
// (Application::pictures; all zero for a run that did not complete).
#pragma once

#include "foundation/Progress.h"
#include "foundation/Settings.h"

namespace svtrengine {

// The fixed settings of the command line.
class PSettings : public Settings {
public:
    bool allowCropping() const override { return true; }
    bool allowResizing() const override { return true; }
    int dotsPerInch() const override { return 128; }
    bool flattenEmbeddedObjects(std::wstring) const override { return false; }
    bool allowJpeg() const override { return true; }
    int jpegFileMinPixelSize() const override { return 5; }
    int jpegQualityJPEG() const override { return 6; }
    int jpegQuality() const override { return 6; }
    double jpegThreshold() const override { return 0.1; }
    bool preserveJPEGMetadata() const override { return false; }
    int targetHeight() const override { return 768; }
    int targetWidth() const override { return 1024; }
};

// Shows nothing, never cancels, never flattens.
class PProgress : public Progress {
public:
    void fillBar() override {}
    bool flattenEmbeddedObjects(const std::wstring&) override { return false; }
    void size(unsigned int, bool) override {}
    bool update(unsigned int, bool) override { return false; }
};

enum CommandLineStatus {
    ExitCompleted = 0,
    ExitUsage = 1,
    ExitFailed = 2,
    ExitEncrypted = 3,
    ExitSigned = 4,
};

extern const char* const usageLine;

int commandLineMain(int argc, char** argv);

} // namespace svtrengine
