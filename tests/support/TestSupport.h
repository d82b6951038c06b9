// Helpers shared by the test programs: where fixtures live, scratch folders, files, commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace svtrtest {

// The project's root folder.
std::string sourceDir();
// testdata/ of the project.
std::string testdataDir();
// The shared corpus: $SVTR_CORPUS, else ../shared/corpus beside the project. Fails the
// calling test (fatally, through an exception) when it is missing: the corpus is required.
std::string corpusDir();
// Every regular file of the corpus whose name ends in extension (".doc"), sorted by path.
std::vector<std::string> corpusFiles(const std::string& extension);

// A private scratch folder, removed with everything in it when the object goes.
class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
private:
    std::string m_path;
};

// The bytes the heap holds now (the sanitizer's own count in sanitizer builds).
std::size_t heapBytes();

std::vector<unsigned char> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<unsigned char>& bytes);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
std::uint64_t fileSize(const std::string& path);

// Makes at path a node that is not a regular file: kind "folder", "fifo", "socket" or
// "device" (a character device like /dev/null, made with mknod; false where the system does
// not allow that, as for a user without CAP_MKNOD). Throws when anything else fails.
bool makeSpecialNode(const std::string& kind, const std::string& path);
// What lstat tells of a path (type, mode, inode, device numbers, modification time) and, for a
// folder, the names in it: equal before and after, the node was left as it was. "absent" when
// nothing is there.
std::string nodeIdentity(const std::string& path);

struct CommandResult {
    int exitCode = -1;   // the exit status, or -1 when the command did not exit normally
    std::string output;  // standard output and standard error together
};
// Runs a shell command line and captures what it prints.
CommandResult run(const std::string& commandLine);
// The address space the process maps now (VmSize), in bytes; 0 when unknown. Tests that cap
// allocations without AddressSanitizer set an address-space limit above it.
std::uint64_t mappedBytes();
// Quotes a string for the shell.
// Sets (or, with null, removes) an environment variable for one scope, then puts the old
// value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
private:
    std::string m_name, m_was;
    bool m_had = false;
};

// TZ for one scope, with the C library told of each change (local-time conversions follow it).
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
private:
    std::unique_ptr<ScopedEnv> m_env;
};

std::string shellQuote(const std::string& s);
// The bytes as lower-case hexadecimal digits, two a byte.
std::string hexOf(const std::vector<unsigned char>& bytes);
// Converts a file with LibreOffice (headless) to the format, into outDir, with its own user
// profile in profileDir so that conversions can run side by side.
CommandResult officeConvert(const std::string& input, const std::string& format, const std::string& outDir,
                            const std::string& profileDir);
// The cache of one test run: renders and generated fixtures, shared by the test programs
// (several may run at once). $SVTR_TEST_CACHE, else test-cache in the build folder; CTest
// empties it when a run starts.
std::string runCacheDir();
// The folder area/key of the run cache, made by fill(a private folder) unless it is there; the
// private folder is renamed into place, so that readers see it whole or not at all, and a lock
// keeps other processes waiting while one makes it. When fill throws, nothing is cached and the
// exception goes on.
std::string cachedFolder(const std::string& area, const std::string& key,
                         const std::function<void(const std::string&)>& fill);
// A short key for text (64-bit FNV-1a in hexadecimal).
std::string keyOf(const std::string& text);
// What a generator script writes into the folder given as its last argument, made once per run:
// the folder in the run cache (keyed by the script's bytes and the arguments) where the first
// caller made it. Callers read the files and never change them (copy them to edit them).
// Throws when the script fails.
std::string generatedFixtures(const std::string& script, const std::string& arguments = "");
// The input converted by LibreOffice to the format, made once per run for the same bytes and
// format, copied into outDir under the input's base name with the format's extension; the
// copy's path, or "" when LibreOffice wrote nothing (output holds what soffice printed).
std::string convertedCopy(const std::string& input, const std::string& format, const std::string& outDir,
                          std::string* output = nullptr);
// Renders the files with LibreOffice into the run cache, all with one LibreOffice start, so that
// the comparisons that follow find them there. Returns the files LibreOffice could not render
// (it wrote no PDF, or no page came of it).
std::vector<std::string> prerender(const std::vector<std::string>& files);
// Renders both presentations with LibreOffice (cached by content) and compares every page.
struct RenderComparison {
    int status = 2;      // 0 same within minPsnr, 1 differ, 2 could not render
    double worst = 0;    // worst page PSNR in dB
    int pages = 0;
    std::string report;  // what the comparison printed
};
RenderComparison renderCompare(const std::string& input, const std::string& output, double minPsnr = 30.0);
// Renders every (input, output) pair with one LibreOffice start and expects each output to
// render like its input: the same pages, every page at 30 dB or better.
void expectRendersAlike(const std::vector<std::pair<std::string, std::string> >& pairs);

// Debian's Python, which sees python3-olefile, python3-pil and python3-numpy.
inline const char* python() { return "/usr/bin/python3"; }

} // namespace svtrtest
