/*
 * Gives the test programs shared helpers: fixture locations, scratch folders that delete
 * themselves, whole-file reads and writes, and shell commands run through popen with their output
 * merged. A run cache under runCacheDir holds shared entries. cachedFolder builds each entry in a
 * private mkdtemp folder, under an flock on a .lock file beside it, then renames it into place.
 * generatedFixtures and convertedCopy key their entries by keyOf over the input bytes and
 * parameters. render_compare.py does the rendering: prerender starts LibreOffice once for many
 * files, and renderCompare then reads each comparison's page count and worst PSNR.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <filesystem>
#include <stdexcept>
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer's own count of the heap (its header is not installed with g++).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace svtrtest {

std::size_t heapBytes()
{
#ifdef __SANITIZE_ADDRESS__
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    // malloc serves large requests from separately mapped blocks counted in hblkhd, not uordblks,
    // so both are added to cover every live allocation.
    return info.uordblks + info.hblkhd;
#endif
}

std::string sourceDir() { return SVTR_SOURCE_DIR; }

std::string testdataDir() { return sourceDir() + "/testdata"; }

std::string corpusDir()
{
    const char* env = std::getenv("SVTR_CORPUS");
    // An empty SVTR_CORPUS counts as unset.
    std::string dir = (env && *env) ? std::string(env) : sourceDir() + "/../shared/corpus";
    if (!fs::is_directory(dir))
        throw std::runtime_error("corpus folder missing: " + dir + " (set SVTR_CORPUS)");
    // canonical resolves ".." and links, so the folder and every path built from it are absolute.
    return fs::canonical(dir).string();
}

std::vector<std::string> corpusFiles(const std::string& extension)
{
    std::vector<std::string> out;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(corpusDir())) {
        const std::string path = entry.path().string();
        // The suffix is compared on the whole path and is case-sensitive: ".doc" does not match
        // "x.docx" or "X.DOC".
        if (entry.is_regular_file() && path.size() > extension.size() &&
            path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
            out.push_back(path);
    }
    // Directory iteration has no set order; sorting gives tests the same file order on every run.
    std::sort(out.begin(), out.end());
    return out;
}

ScopedTempDir::ScopedTempDir()
{
    std::string tmpl = (fs::temp_directory_path() / "svtrtest-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = buf.data();
}

ScopedTempDir::~ScopedTempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing, even when the folder is already
    // gone.
    fs::remove_all(m_path, ec);
}

bool makeSpecialNode(const std::string& kind, const std::string& path)
{
    // Starts at -1, so a branch that never sets it fails the check below.
    int result = -1;
    if (kind == "folder") {
        result = ::mkdir(path.c_str(), 0755);
    } else if (kind == "fifo") {
        result = ::mkfifo(path.c_str(), 0644);
    } else if (kind == "device") {
        // Only EPERM is reported as false. Any other mknod failure falls through with result 0 and
        // is caught by the existence check below.
        if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0 && errno == EPERM)
            return false;
        result = 0;
    } else if (kind == "socket") {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path must hold the path and its NUL. The address was zero-filled, so the copied path
        // ends in NUL.
        if (path.size() >= sizeof address.sun_path)
            throw std::runtime_error("socket path too long: " + path);
        std::copy(path.begin(), path.end(), address.sun_path);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        result = fd < 0 ? -1 : ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (fd >= 0)
            ::close(fd);  // the socket file stays
    } else {
        throw std::runtime_error("no such node kind: " + kind);
    }
    // symlink_status tests the node itself, not whatever a link at that path points to.
    if (result != 0 || !fs::exists(fs::symlink_status(path)))
        throw std::runtime_error("cannot make a " + kind + " at " + path);
    return true;
}

std::string nodeIdentity(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return "absent";
    // Inode, device and nanosecond modification time together change when the node is replaced or
    // touched, even if its type and mode stay the same.
    std::string identity = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " +
                           std::to_string(st.st_dev) + " " + std::to_string(st.st_rdev) + " " +
                           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        // Folder entries arrive in no set order, so they are sorted before joining; two identities
        // of the same folder then compare equal.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            identity += " " + name;
    }
    return identity;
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
    // trunc keeps a shorter write from leaving old bytes at the end. The check afterwards catches
    // both a failed open and a failed write.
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
    // stat follows links, so a link whose target is gone counts as absent.
    return ::stat(path.c_str(), &st) == 0;
}

// Throws std::filesystem::filesystem_error when the path is missing.
std::uint64_t fileSize(const std::string& path) { return fs::file_size(path); }

CommandResult run(const std::string& commandLine)
{
    CommandResult r;
    // The subshell makes the redirection cover every command of the line, pipelines and lists
    // included, so all error output is captured.
    std::string cmd = "( " + commandLine + " ) 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    // When popen fails, the result has exitCode -1 and empty output.
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    int status = ::pclose(p);
    // A command killed by a signal is not WIFEXITED, so exitCode stays -1.
    if (status != -1 && WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    return r;
}

std::uint64_t mappedBytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    std::uint64_t kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmSize: %" SCNu64 " kB", &kib) == 1)
            break;
    std::fclose(status);
    // The VmSize line is in KiB: "VmSize: 123456 kB" gives 126418944 bytes. Without that line kib
    // stays 0, and so does the result.
    return kib * 1024;
}

std::string shellQuote(const std::string& s)
{
    // Inside single quotes the shell takes every character literally except the quote itself. Each
    // quote closes, adds an escaped quote and reopens: it's becomes 'it'\''s'.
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
        // buf holds two digits and the NUL; %02x keeps the leading zero, so byte 10 gives "0a".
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

std::string runCacheDir()
{
    const char* env = std::getenv("SVTR_TEST_CACHE");
    // An empty SVTR_TEST_CACHE counts as unset; the fallback is fixed at build time by
    // SVTR_TEST_CACHE_DIR.
    return (env && *env) ? std::string(env) : std::string(SVTR_TEST_CACHE_DIR);
}

namespace {

// 64-bit FNV-1a: a cache key, not a digest that has to resist anyone.
std::uint64_t fnv(const std::string& bytes, std::uint64_t h = 14695981039346656037ull)
{
    for (unsigned char c : bytes) {
        // Xor the byte first, then multiply (the FNV-1a order). Unsigned overflow wraps modulo
        // 2^64, which the hash relies on.
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

std::string keyOf(const std::string& text)
{
    char buf[17];
    // Sixteen hex digits and the NUL fill buf exactly. Leading zeros are kept, so every key has
    // the same length.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(fnv(text)));
    return buf;
}

namespace {

std::string fileBytes(const std::string& path)
{
    const std::vector<unsigned char> bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Holds an exclusive lock on a file of the run cache while it lives: one process makes an entry
// while the others wait for it.
class CacheLock {
public:
    // O_CREAT lets the first process make the lock file. O_CLOEXEC keeps commands started through
    // popen from inheriting the descriptor and, with it, the lock.
    explicit CacheLock(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        // LOCK_EX blocks until the process holding the lock closes its descriptor.
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0)
            throw std::runtime_error("cannot lock " + path);
    }
    ~CacheLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);  // releases the lock
    }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

private:
    int m_fd;
};

} // namespace

std::string cachedFolder(const std::string& area, const std::string& key,
                         const std::function<void(const std::string&)>& fill)
{
    const std::string dir = runCacheDir() + "/" + area;
    fs::create_directories(dir);
    const std::string target = dir + "/" + key;
    // A check without the lock: entries appear only by rename, so a folder seen here is already
    // complete.
    if (fs::is_directory(target))
        return target;
    CacheLock lock(target + ".lock");
    if (fs::is_directory(target))
        return target;  // another process made it while this one waited
    // The work folder sits in the same folder as the target, so the rename stays within one file
    // system.
    std::string tmpl = dir + "/tmp-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed in " + dir);
    const std::string work = buf.data();
    try {
        fill(work);
    } catch (...) {
        std::error_code ec;
        fs::remove_all(work, ec);
        throw;
    }
    // The .lock file is left in place; later callers take the fast path above and never touch it.
    fs::rename(work, target);
    return target;
}

std::string generatedFixtures(const std::string& script, const std::string& arguments)
{
    // NUL separators keep parts from running together, so script "ab" with arguments "c" keys
    // differently from "a" with "bc".
    const std::string key = keyOf(fileBytes(script) + '\0' + script + '\0' + arguments);
    return cachedFolder("fixtures", key, [&](const std::string& work) {
        // A script ending in .py runs under python(); any other script is executed directly and
        // must be executable.
        const std::string interpreter = script.size() > 3 && script.compare(script.size() - 3, 3, ".py") == 0
                                             ? std::string(python()) + " "
                                             : std::string();
        // arguments go in unquoted, so a caller may pass several of them; the work folder is
        // always the last argument.
        const CommandResult r = run(interpreter + shellQuote(script) + (arguments.empty() ? "" : " " + arguments) +
                                    " " + shellQuote(work));
        if (r.exitCode != 0)
            throw std::runtime_error(script + " failed: " + r.output);
    });
}

std::string convertedCopy(const std::string& input, const std::string& format, const std::string& outDir,
                          std::string* output)
{
    // stem drops the folder and the last extension: /x/deck.ppt with format pptx gives the name
    // deck.pptx.
    std::string base = fs::path(input).stem().string();
    const std::string name = base + "." + format;
    // The base name is part of the key because the output file is named after it; two inputs with
    // the same bytes but different names get separate entries.
    const std::string key = keyOf(fileBytes(input) + '\0' + format + '\0' + base);
    std::string printed;
    std::string dir;
    try {
        dir = cachedFolder("converted", key, [&](const std::string& work) {
            const CommandResult r = officeConvert(input, format, work, work + "/profile");
            // Set only when fill runs: on a cache hit, output receives an empty string.
            printed = r.output;
            // The profile is deleted before the folder is renamed into the cache, so it is neither
            // cached nor copied.
            fs::remove_all(work + "/profile");
            // Throwing here makes cachedFolder discard the work folder, so the failure is not
            // cached and a later call tries the conversion again.
            if (!fileExists(work + "/" + name) || fileSize(work + "/" + name) == 0)
                throw std::runtime_error("LibreOffice wrote no " + name);
        });
    } catch (const std::exception& e) {
        // Any exception, including a failed read of the input, returns "" with its message
        // appended to whatever soffice printed.
        if (output)
            *output = printed + e.what();
        return std::string();
    }
    const std::string copy = outDir + "/" + name;
    fs::create_directories(outDir);
    fs::copy_file(dir + "/" + name, copy, fs::copy_options::overwrite_existing);
    // Owner write is added so a test can edit or overwrite the copy whatever mode the cached file
    // has.
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    if (output)
        *output = printed;
    return copy;
}

namespace {

std::string renderScript(const std::string& arguments)
{
    const char* env = std::getenv("SVTR_RENDER_CACHE");
    // SVTR_RENDER_CACHE, when set and non-empty, replaces the renders folder of the run cache.
    const std::string cache = (env && *env) ? std::string(env) : runCacheDir() + "/renders";
    // The variable assignment prefix sets SVTR_RENDER_CACHE for that one python process only.
    return "SVTR_RENDER_CACHE=" + shellQuote(cache) + " " + python() + " " +
           shellQuote(sourceDir() + "/tests/support/render_compare.py") + " " + arguments;
}

} // namespace

std::vector<std::string> prerender(const std::vector<std::string>& files)
{
    std::string arguments = "--render";
    for (const std::string& f : files)
        arguments += " " + shellQuote(f);
    const CommandResult r = run(renderScript(arguments));
    std::vector<std::string> failed;
    const std::string prefix = "LibreOffice could not render ";
    std::string::size_type at = 0;
    while (at < r.output.size()) {
        std::string::size_type end = r.output.find('\n', at);
        if (end == std::string::npos)
            end = r.output.size();
        const std::string line = r.output.substr(at, end - at);
        // A matching line names the failed file in the rest of the line. For a last line without a
        // newline, end is the output's size.
        if (line.compare(0, prefix.size(), prefix) == 0)
            failed.push_back(line.substr(prefix.size()));
        at = end + 1;
    }
    // A non-zero exit adds the whole output as one extra entry, so the failure shows even when no
    // line matched.
    if (r.exitCode != 0)
        failed.push_back("render_compare.py --render failed: " + r.output);
    return failed;
}

RenderComparison renderCompare(const std::string& input, const std::string& output, double minPsnr)
{
    RenderComparison rc;
    CommandResult r = run(renderScript(shellQuote(input) + " " + shellQuote(output) + " --min-psnr " +
                                       std::to_string(minPsnr)));
    rc.status = r.exitCode;
    rc.report = r.output;
    // rfind picks the last summary. Without one, pages and worst stay 0 and status alone tells the
    // outcome.
    auto pos = r.output.rfind("pages=");
    if (pos != std::string::npos) {
        std::sscanf(r.output.c_str() + pos, "pages=%d worst=%lf", &rc.pages, &rc.worst);
    }
    return rc;
}

void expectRendersAlike(const std::vector<std::pair<std::string, std::string> >& pairs)
{
    std::vector<std::string> files;
    for (const auto& pair : pairs) {
        files.push_back(pair.first);
        files.push_back(pair.second);
    }
    // One LibreOffice start renders both files of every pair; each comparison below then finds its
    // renders in the cache.
    prerender(files);
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.second);
        const RenderComparison render = renderCompare(pair.first, pair.second);
        EXPECT_EQ(0, render.status) << render.report;
        // Repeats the default 30 dB bound as its own check, so the report shows the worst PSNR
        // next to the exit status.
        EXPECT_GE(render.worst, 30.0) << render.report;
    }
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name)
{
    // setenv may invalidate the pointer getenv returns, so the old value is copied into m_was
    // before anything changes.
    const char* was = std::getenv(name);
    m_had = was != nullptr;
    if (m_had)
        m_was = was;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    // Restores the old value, or removes the variable when it was not set before.
    if (m_had)
        ::setenv(m_name.c_str(), m_was.c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

// The ScopedEnv is held by pointer so the destructor can restore TZ first and only then call
// tzset; tzset makes local-time conversions read TZ again.
ScopedTimeZone::ScopedTimeZone(const char* zone) : m_env(new ScopedEnv("TZ", zone))
{
    ::tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    // Resetting first restores TZ; calling tzset before it would leave the C library on the scoped
    // zone.
    m_env.reset();
    ::tzset();
}

} // namespace svtrtest
