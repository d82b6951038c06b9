#include "api/CommandLine.h"

#include "api/Application.h"
#include "api/Engine.h"
#include "api/OutputFile.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "foundation/InterruptCleanup.h"
#include "package/FileType.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

std::string kindOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR: return "a folder";
    case S_IFIFO: return "a named pipe";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFSOCK: return "a socket";
    default: return "a special file";
    }
}

std::string systemCause(int error)
{
    return std::string(" (") + std::strerror(error) + ")";
}

// What keeps the input from being read, in words that end in ": <input>"; empty when nothing.
std::string inputProblem(const std::string& input)
{
    struct stat st;
    if (::stat(input.c_str(), &st) != 0) {
        const int error = errno;
        return error == ENOENT ? "the input file does not exist" : "the input file cannot be examined" + systemCause(error);
    }
    // Looked at before it is opened: opening a named pipe waits for a writer.
    if (!S_ISREG(st.st_mode))
        return "the input is " + kindOf(st.st_mode) + ", not a regular file";
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return "the input file cannot be read" + systemCause(error);
    }
    ::close(fd);
    return std::string();
}

// What keeps the output from being written, in words that end in ": <output>"; empty when
// nothing. Asked before the run, so that its work does not end in a failure to write. The new
// file is made in the folder of the file it replaces (a link to a file is followed, a dangling
// link is replaced itself), as the writers make it.
std::string outputProblem(const std::string& output)
{
    std::string folder = output;
    struct stat st;
    if (::stat(output.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return "the output is " + kindOf(st.st_mode) + ", not a regular file";
        if (char* resolved = ::realpath(output.c_str(), nullptr)) {
            folder = resolved;
            std::free(resolved);
        }
    } else if (errno != ENOENT) {
        const int error = errno;
        return "the output cannot be written" + systemCause(error);
    }
    const std::string::size_type slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : folder.substr(0, slash);
    if (::stat(folder.c_str(), &st) != 0) {
        const int error = errno;
        return error == ENOENT ? "the output's folder does not exist" : "the output cannot be written" + systemCause(error);
    }
    if (!S_ISDIR(st.st_mode))
        return "the output cannot be written" + systemCause(ENOTDIR);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        return "no file can be made in the output's folder" + systemCause(error);
    }
    return std::string();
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
    if (input.empty())
        return report(ExitFailed, "no input file was named");
    const std::string inputTrouble = inputProblem(input);
    if (!inputTrouble.empty())
        return report(ExitFailed, inputTrouble + ": " + input);
    if (output.empty())
        return report(ExitFailed, "no output file was named");
    if (sameFile(wideInput, wideOutput))
        return report(ExitFailed, "the output is the input file (" + output + "); nothing was written");
    const std::string outputTrouble = outputProblem(output);
    if (!outputTrouble.empty())
        return report(ExitFailed, outputTrouble + ": " + output);

    // Copies of the user's file in the private temporary folder and a half-written output
    // must not outlive a run stopped by Ctrl-C or kill.
    InterruptCleanup cleanup;
    Initialize();
    PSettings settings;
    PProgress progress;
    bool recognised = false;
    int state = RunIdle, error = ErrorNone, type = FileType::ftUnsupported;
    PictureCounts pictures;
    {
        Application run(&settings, &progress);
        recognised = run.optimizeFile(wideInput, wideOutput);
        state = run.state;
        error = run.error;
        type = run.inputType;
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
    if (type == FileType::ftDOC || type == FileType::ftDOCX)
        return report(ExitFailed, "this program optimizes presentations only (.pptx, .ppt), not Word documents: " + input);
    if (type == FileType::ftXLS || type == FileType::ftXLSX)
        return report(ExitFailed, "this program optimizes presentations only (.pptx, .ppt), not Excel workbooks: " + input);
    if (!recognised)
        return report(ExitFailed, "not a file type that can be optimized: " + input);
    return report(ExitFailed, "the optimization failed (unsupported, damaged or unwritable file): " + input);
}

} // namespace svtrengine
