#include "api/CommandLine.h"

#include "api/Application.h"
#include "api/Engine.h"
#include "api/OutputFile.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace svtrengine {

const char* const usageLine = "Arguments: -i <path to input file> -o <path to output file>\n";

namespace {

int usage()
{
    std::fputs(usageLine, stdout);
    std::fflush(stdout);
    return ExitUsage;
}

int report(int status, const std::string& line)
{
    std::fprintf(stderr, "sveltra: %s\n", line.c_str());
    std::fflush(stderr);
    return status;
}

// The picture counters go out only when asked for: the program's normal output stays as it is.
void printCounters(const PictureCounts& counts)
{
    const char* wanted = std::getenv("SVTR_STATS");
    if (wanted == nullptr || std::strcmp(wanted, "1") != 0)
        return;
    std::fprintf(stderr, "optimized=%u skipped=%u unchanged=%u\n", counts.optimized, counts.skipped,
                 counts.unchanged);
    std::fflush(stderr);
}

} // namespace

int commandLineMain(int argc, char** argv)
{
    if (argc != 5)
        return usage();
    std::string input, output;
    for (int i = 0; i < argc; ++i) {
        const char* entry = argv[i] ? argv[i] : "";
        if (std::strcmp(entry, "help") == 0)
            return usage();
        const bool isInput = std::strcmp(entry, "-i") == 0;
        if (isInput || std::strcmp(entry, "-o") == 0) {
            if (i == argc - 1)
                return usage();
            // The value is scanned in its own turn too, so "-i help" is wrong use.
            (isInput ? input : output) = argv[i + 1] ? argv[i + 1] : "";
        }
    }

    svstring wideInput, wideOutput;
    try {
        wideInput = fromUTF8Path(input);
        wideOutput = fromUTF8Path(output);
    } catch (const Exception&) {
        return report(ExitFailed, "a path is not valid UTF-8; nothing was done");
    }
    if (sameFile(wideInput, wideOutput))
        return report(ExitFailed, "the output is the input file (" + output + "); nothing was written");

    Initialize();
    PSettings settings;
    PProgress progress;
    bool recognised = false;
    int state = RunIdle, error = ErrorNone;
    PictureCounts pictures;
    {
        Application run(&settings, &progress);
        recognised = run.optimizeFile(wideInput, wideOutput);
        state = run.state;
        error = run.error;
        pictures = run.pictures;
    }
    Terminate();
    printCounters(pictures);

    if (state == RunCompleted)
        return ExitCompleted;
    if (error == ErrorEncrypted)
        return report(ExitEncrypted, "the file is encrypted or password protected: " + input);
    if (error == ErrorSigned)
        return report(ExitSigned, "the file is digitally signed and cannot be changed: " + input);
    if (error == ErrorStrict)
        return report(ExitFailed, "Strict Open XML is not supported: " + input);
    if (input.empty())
        return report(ExitFailed, "no input file was named");
    if (!recognised)
        return report(ExitFailed, "not a file type that can be optimized: " + input);
    return report(ExitFailed, "the optimization failed (unsupported, damaged or unwritable file): " + input);
}

} // namespace svtrengine
