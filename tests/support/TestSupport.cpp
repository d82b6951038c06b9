#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace svtrtest {

std::string sourceDir() { return SVTR_SOURCE_DIR; }

std::string testdataDir() { return sourceDir() + "/testdata"; }

std::string corpusDir()
{
    const char* env = std::getenv("SVTR_CORPUS");
    std::string dir = (env && *env) ? std::string(env) : sourceDir() + "/../shared/corpus";
    if (!fs::is_directory(dir))
        throw std::runtime_error("corpus folder missing: " + dir + " (set SVTR_CORPUS)");
    return fs::canonical(dir).string();
}

ScopedTempDir::ScopedTempDir()
{
    std::string tmpl = (fs::temp_directory_path() / "svtrtest-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = buf.data();
}

ScopedTempDir::~ScopedTempDir()
{
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    writeFile(path, std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::uint64_t fileSize(const std::string& path) { return fs::file_size(path); }

CommandResult run(const std::string& commandLine)
{
    CommandResult r;
    std::string cmd = "( " + commandLine + " ) 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    int status = ::pclose(p);
    if (status != -1 && WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    return r;
}

std::string shellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string hexOf(const std::vector<unsigned char>& bytes)
{
    std::string s;
    char buf[3];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        s += buf;
    }
    return s;
}

CommandResult officeConvert(const std::string& input, const std::string& format, const std::string& outDir,
                            const std::string& profileDir)
{
    return run("soffice " + shellQuote("-env:UserInstallation=file://" + profileDir) + " --headless --convert-to " +
               format + " --outdir " + shellQuote(outDir) + " " + shellQuote(input) + " 2>&1");
}

RenderComparison renderCompare(const std::string& input, const std::string& output, double minPsnr)
{
    RenderComparison rc;
    CommandResult r = run(std::string(python()) + " " + shellQuote(sourceDir() + "/tests/support/render_compare.py") +
                          " " + shellQuote(input) + " " + shellQuote(output) + " --min-psnr " + std::to_string(minPsnr));
    rc.status = r.exitCode;
    rc.report = r.output;
    auto pos = r.output.rfind("pages=");
    if (pos != std::string::npos) {
        std::sscanf(r.output.c_str() + pos, "pages=%d worst=%lf", &rc.pages, &rc.worst);
    }
    return rc;
}

} // namespace svtrtest
