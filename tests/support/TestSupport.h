// Helpers shared by the test programs: where fixtures live, scratch folders, files, commands.
#pragma once

#include <cstdint>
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

std::vector<unsigned char> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<unsigned char>& bytes);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
std::uint64_t fileSize(const std::string& path);

struct CommandResult {
    int exitCode = -1;   // the exit status, or -1 when the command did not exit normally
    std::string output;  // standard output and standard error together
};
// Runs a shell command line and captures what it prints.
CommandResult run(const std::string& commandLine);
// Quotes a string for the shell.
std::string shellQuote(const std::string& s);
// The bytes as lower-case hexadecimal digits, two a byte.
std::string hexOf(const std::vector<unsigned char>& bytes);
// Converts a file with LibreOffice (headless) to the format, into outDir, with its own user
// profile in profileDir so that conversions can run side by side.
CommandResult officeConvert(const std::string& input, const std::string& format, const std::string& outDir,
                            const std::string& profileDir);
// Renders both presentations with LibreOffice (cached by content) and compares every page.
struct RenderComparison {
    int status = 2;      // 0 same within minPsnr, 1 differ, 2 could not render
    double worst = 0;    // worst page PSNR in dB
    int pages = 0;
    std::string report;  // what the comparison printed
};
RenderComparison renderCompare(const std::string& input, const std::string& output, double minPsnr = 30.0);

// Debian's Python, which sees python3-olefile, python3-pil and python3-numpy.
inline const char* python() { return "/usr/bin/python3"; }

} // namespace svtrtest
