// svtr-handler: runs one package handler end to end, the way the run object runs a
// presentation package, for the handlers the command line does not route (Word and
// spreadsheet packages, Excel 97-2003 workbooks).
//
//   svtr-handler [--kind docx|xlsx|xls|doc] [--flatten yes|no] [--cancel-after N] [--log FILE] -i IN -o OUT
//
// The engine starts as for the command line, with the command line's settings. The progress
// answers the flatten question as told (no by default), asks to cancel from its N-th update
// on when --cancel-after is given, and with --log appends one line per call to FILE.
// Exit status: 0 the run completed (the picture counts follow on standard error); 1 wrong
// use; 2 the run failed (with the reason on standard error) or was cancelled, and no output
// was written; 3 the package is encrypted. An Excel workbook runs as Encrypted (password
// protected: reported, nothing written), Read (construction), TotalEffort (the blips'
// sizes), Optimize, Write; the names of the storages of flattened objects follow on standard
// error ("flattened=NAME"). A Word 97-2003 document runs the same way (Encrypted: the FIB's
// flag); whether it was parsed or kept as it is ("parsed=yes|no") and whether its objects
// may be flattened ("flatten=yes|no") follow on standard error.
#include "api/Application.h"
#include "api/CommandLine.h"
#include "api/Engine.h"
#include "doc/WordDocument.h"
#include "docx/DOCX.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "xls/Excel.h"
#include "xlsx/XLSX.h"
#include "optimize/OptimizableStream.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

using namespace svtrengine;

namespace {

const char kUsage[] =
    "usage: svtr-handler [--kind docx|xlsx|xls|doc] [--flatten yes|no] [--cancel-after N] [--log FILE] -i IN -o OUT\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 1;
}

int fail(const std::string& reason)
{
    std::fprintf(stderr, "svtr-handler: %s\n", reason.c_str());
    return 2;
}

// Answers and logs every call; a log that cannot be written fails the run.
class ToolProgress : public Progress {
public:
    ToolProgress(bool flatten, long cancelAfter, std::FILE* log) : m_flatten(flatten), m_cancelAfter(cancelAfter), m_log(log)
    {
    }
    void fillBar() override { note("fillBar"); }
    bool flattenEmbeddedObjects(const std::wstring&) override
    {
        note(std::string("flattenEmbeddedObjects -> ") + (m_flatten ? "yes" : "no"));
        return m_flatten;
    }
    void size(unsigned int units, bool) override { note("size " + std::to_string(units)); }
    bool update(unsigned int units, bool) override
    {
        ++m_updates;
        const bool cancel = m_cancelAfter > 0 && m_updates >= m_cancelAfter;
        note("update " + std::to_string(units) + (cancel ? " -> cancel" : ""));
        return cancel;
    }

private:
    void note(const std::string& line)
    {
        if (m_log == nullptr)
            return;
        if (std::fprintf(m_log, "%s\n", line.c_str()) < 0 || std::fflush(m_log) != 0)
            throw IOException(new StringErrorDetail(L"cannot write the log"));
    }
    bool m_flatten;
    long m_cancelAfter;
    long m_updates = 0;
    std::FILE* m_log;
};

std::string narrow(const svstring& text)
{
    std::string result;
    for (wchar_t c : text)
        result += c < 0x80 ? static_cast<char>(c) : '?';
    return result;
}

// A compound-file driver (Excel or Word 97-2003) run the way the run object runs a handler:
// Read (construction), Encrypted (reported, nothing written), TotalEffort, Optimize, report,
// Write, then destruction.
template <class Driver, class Encrypted, class Report>
int runCompound(const svstring& input, const svstring& output, Settings& settings, Progress& progress,
                Encrypted encrypted, Report report)
{
    std::unique_ptr<Driver> driver(new Driver(input, output));
    if (encrypted(*driver)) {
        std::fprintf(stderr, "svtr-handler: the file is encrypted: %s\n", narrow(input).c_str());
        return 3;
    }
    driver->blipInfo(&progress);
    if (!driver->optimize(&settings, &progress))
        return fail("cancelled; nothing was written");
    report(*driver);
    driver->write();
    driver.reset();
    return 0;
}

int runExcel(const svstring& input, const svstring& output, Settings& settings, Progress& progress)
{
    return runCompound<Excel>(
        input, output, settings, progress, [](const Excel& excel) { return excel.passwordProtected(); },
        [](const Excel& excel) {
            for (const svstring& name : excel.flattened())
                std::fprintf(stderr, "flattened=%s\n", narrow(name).c_str());
        });
}

int runWord(const svstring& input, const svstring& output, Settings& settings, Progress& progress)
{
    return runCompound<WordDocument>(
        input, output, settings, progress, [](const WordDocument& doc) { return doc.encryptedFile(); },
        [](const WordDocument& doc) {
            std::fprintf(stderr, "parsed=%s\nflatten=%s\n", doc.parsed() ? "yes" : "no",
                         doc.flattenAllowed() ? "yes" : "no");
        });
}

} // namespace

int main(int argc, char** argv)
{
    std::string kind = "docx", flatten = "no", logPath, input, output;
    long cancelAfter = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (option == "--kind")
            kind = value;
        else if (option == "--flatten")
            flatten = value;
        else if (option == "--log")
            logPath = value;
        else if (option == "-i")
            input = value;
        else if (option == "-o")
            output = value;
        else if (option == "--cancel-after") {
            char* end = nullptr;
            errno = 0;
            cancelAfter = std::strtol(value.c_str(), &end, 10);
            if (errno != 0 || end == value.c_str() || *end != 0 || cancelAfter < 1)
                return usage();
        } else
            return usage();
    }
    if ((kind != "docx" && kind != "xlsx" && kind != "xls" && kind != "doc") || (flatten != "yes" && flatten != "no") || input.empty() || output.empty())
        return usage();

    std::FILE* log = nullptr;
    if (!logPath.empty()) {
        log = std::fopen(logPath.c_str(), "a");
        if (log == nullptr)
            return fail("cannot open the log " + logPath + ": " + std::strerror(errno));
    }

    int status = 0;
    Initialize();
    try {
        const svstring wideInput = fromUTF8Path(input);
        const svstring wideOutput = fromUTF8Path(output);
        PSettings settings;
        ToolProgress progress(flatten == "yes", cancelAfter, log);
        if (kind == "xls") {
            status = runExcel(wideInput, wideOutput, settings, progress);
        } else if (kind == "doc") {
            status = runWord(wideInput, wideOutput, settings, progress);
        } else {
            std::unique_ptr<IOptimizableStream> stream(
                kind == "xlsx" ? XLSX::Create(wideInput, wideOutput, &settings, &progress)
                               : DOCX::Create(wideInput, wideOutput, &settings, &progress));
            OptimizableStream& handler = dynamic_cast<OptimizableStream&>(*stream);
            PictureCounts counts;
            if (Application::runStream(handler, &settings, &progress, &counts)) {
                std::fprintf(stderr, "optimized=%u skipped=%u unchanged=%u\n", counts.optimized, counts.skipped,
                             counts.unchanged);
            } else {
                status = fail("cancelled; nothing was written");
            }
        }
    } catch (const FileEncryptedException&) {
        std::fprintf(stderr, "svtr-handler: the package is encrypted: %s\n", input.c_str());
        status = 3;
    } catch (const Exception& e) {
        status = fail(narrow(e.description()));
    } catch (const std::exception& e) {
        status = fail(e.what());
    }
    Terminate();
    if (log != nullptr && std::fclose(log) != 0 && status == 0)
        status = fail("cannot close the log " + logPath);
    return status;
}
