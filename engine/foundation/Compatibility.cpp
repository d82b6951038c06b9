/*
 * Windows-style calls the engine uses, built on POSIX and the C library: text conversion between
 * wide strings and UTF-8, UTF-16LE and UTF-32LE, file and temporary-name functions, number
 * parsing, handle-based file I/O with heap-backed mappings, and date and clock conversions. Wide
 * paths go through strictCodePoints and become UTF-8 before any C library call, and failures come
 * back as errno plus the Windows-style failure value. Two pieces of shared state exist, the
 * private temporary directory and the handle table. Each is allocated once, never freed, and
 * guarded by its own mutex. The three Unicode encodings use the codecs here, and any other pair
 * goes to iconv.
 */
#include "foundation/Compatibility.h"

#include "foundation/Exception.h"
#include "foundation/InterruptCleanup.h"

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
#include <memory>
#include <mutex>
#include <strings.h>
#include <sys/types.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

using svtrengine::IOException;
using svtrengine::StringErrorDetail;

namespace {

// ---- Unicode codecs (no locale, no iconv) ----

enum class Encoding { Other, UTF8, UTF16LE, UTF32LE };

// Names match without regard to case, with or without the hyphen, so "utf8" and "UTF-8" both give
// UTF8. Null, big-endian and any other name give Other, which sends convert to iconv.
Encoding encodingOf(const char* name)
{
    if (!name)
        return Encoding::Other;
    if (strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0)
        return Encoding::UTF8;
    if (strcasecmp(name, "UTF-16LE") == 0 || strcasecmp(name, "UTF16LE") == 0)
        return Encoding::UTF16LE;
    if (strcasecmp(name, "UTF-32LE") == 0 || strcasecmp(name, "UTF32LE") == 0)
        return Encoding::UTF32LE;
    return Encoding::Other;
}

// Unicode scalar values are 0 to 0x10FFFF with the surrogate range 0xD800–0xDFFF taken out. Zero
// counts as valid, so callers that forbid it check for it on their own.
bool isScalarValue(char32_t cp)
{
    return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Decodes the next UTF-8 character of [p, end); returns its length, 0 when invalid or cut short.
std::size_t decodeUTF8(const unsigned char* p, const unsigned char* end, char32_t& cp)
{
    unsigned char c = p[0];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t len;
    char32_t min;
    // The lead byte's high bits pick the sequence length, keep its payload bits and set the
    // smallest value that length may carry. Continuation bytes (10xxxxxx) and lone bytes of the
    // form 11111xxx fall to the final return 0.
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; min = 0x10000; }
    else return 0;
    if (static_cast<std::size_t>(end - p) < len)
        return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // For example, C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80 and is
    // accepted. The overlong C0 80 decodes to 0, is below 0x80 and is refused, as are encoded
    // surrogates.
    if (cp < min || !isScalarValue(cp))
        return 0;
    return len;
}

// Callers pass only scalar values, so four bytes is the longest case. For example, 0xE9 is below
// 0x800, giving 0xC0 | 0x03 = C3 and then 0x80 | 0x29 = A9.
void encodeUTF8(char32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void encodeUTF16LE(char32_t cp, std::string& out)
{
    auto unit = [&out](unsigned u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    };
    // Values above 0xFFFF become a surrogate pair. For 0x1F600, subtracting 0x10000 leaves 0xF600,
    // whose top ten bits 0x3D give D83D and whose low ten bits 0x200 give DE00. Each unit is
    // written low byte first.
    if (cp < 0x10000) {
        unit(cp);
    } else {
        cp -= 0x10000;
        unit(0xD800 + (cp >> 10));
        unit(0xDC00 + (cp & 0x3FF));
    }
}

// Four bytes, least significant first. For example, 0x1F600 becomes 00 F6 01 00.
void encodeUTF32LE(char32_t cp, std::string& out)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((cp >> (8 * i)) & 0xFF));
}

// Decodes all of the input into code points; false at the first invalid (or incomplete)
// character, with the characters before it in `out`.
bool decodeAll(Encoding enc, const unsigned char* p, std::size_t n, std::u32string& out)
{
    const unsigned char* end = p + n;
    switch (enc) {
    case Encoding::UTF8:
        while (p < end) {
            char32_t cp;
            std::size_t len = decodeUTF8(p, end, cp);
            if (len == 0)
                return false;
            out.push_back(cp);
            p += len;
        }
        return true;
    case Encoding::UTF16LE:
        while (p < end) {
            if (end - p < 2)
                return false;
            // Each unit is read little-endian. A low surrogate seen first has no high surrogate
            // before it, so it is refused.
            char32_t u = p[0] | (p[1] << 8);
            p += 2;
            if (u >= 0xDC00 && u <= 0xDFFF)
                return false;
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (end - p < 2)
                    return false;
                char32_t low = p[0] | (p[1] << 8);
                if (low < 0xDC00 || low > 0xDFFF)
                    return false;
                p += 2;
                // A high surrogate needs a low one straight after it. For example, D83D followed
                // by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            }
            out.push_back(u);
        }
        return true;
    case Encoding::UTF32LE:
        while (p < end) {
            if (end - p < 4)
                return false;
            char32_t cp = static_cast<char32_t>(p[0]) | (static_cast<char32_t>(p[1]) << 8) |
                          (static_cast<char32_t>(p[2]) << 16) | (static_cast<char32_t>(p[3]) << 24);
            if (!isScalarValue(cp))
                return false;
            out.push_back(cp);
            p += 4;
        }
        return true;
    // Other has no codec here, so it decodes nothing and reports failure. convert sends Other to
    // iconv before it gets this far.
    case Encoding::Other:
        break;
    }
    return false;
}

// Code points are expected to be scalar values, which decodeAll and strictCodePoints both ensure.
// Other writes nothing.
void encodeAll(Encoding enc, const std::u32string& cps, std::string& out)
{
    for (char32_t cp : cps) {
        switch (enc) {
        case Encoding::UTF8: encodeUTF8(cp, out); break;
        case Encoding::UTF16LE: encodeUTF16LE(cp, out); break;
        case Encoding::UTF32LE: encodeUTF32LE(cp, out); break;
        case Encoding::Other: break;
        }
    }
}

void convertWithIconv(const char* target, const char* source, std::vector<char>& input, std::vector<char>& output)
{
    iconv_t cd = iconv_open(target, source);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open");
        return;
    }
    // The output is zero-filled, four bytes per input byte plus four more. The final four bytes
    // are held back from iconv, so the result always ends in zeros that callers can scan for as a
    // terminator.
    output.assign((input.size() + 1) * 4, 0);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output.data();
    // Leave four zero bytes at the end whatever happens.
    std::size_t outLeft = output.size() - 4;
    // On a conversion error the bytes converted so far stay in output, and a message goes to
    // standard error.
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1))
        std::perror("iconv error");
    // This call with null input flushes any shift state, so a stateful target encoding is closed
    // properly.
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    iconv_close(cd);
}

// Used by the strict path and name conversions, which throw where the tolerant converters would
// truncate.
[[noreturn]] void invalidName(const wchar_t* what)
{
    throw IOException(new StringErrorDetail(what));
}

// Each code point becomes one wide character.
svstring wideFromCodePoints(const std::u32string& cps)
{
    return svstring(cps.begin(), cps.end());
}

// The code points of a wide text; false at a value that is not a Unicode scalar value.
bool codePointsOf(const wchar_t* p, std::size_t n, std::u32string& out)
{
    for (std::size_t i = 0; i < n; ++i) {
        // A wide character is taken as its numeric value, so a value outside the scalar range or
        // inside the surrogate range stops the scan.
        char32_t cp = static_cast<char32_t>(p[i]);
        if (!isScalarValue(cp))
            return false;
        out.push_back(cp);
    }
    return true;
}

// The code points of a path or name; throws IOException at a zero character or at a value that
// is not a Unicode scalar value.
std::u32string strictCodePoints(const svstring& text)
{
    // The zero check runs before the Unicode check, so text with both faults reports the zero
    // character.
    if (text.find(L'\0') != svstring::npos)
        invalidName(L"Path or name contains a zero character");
    std::u32string cps;
    if (!codePointsOf(text.data(), text.size(), cps))
        invalidName(L"Path or name contains a character that is not valid Unicode");
    return cps;
}

// The text of a UTF-32LE buffer up to its first zero.
svstring wideFromUTF32LE(const std::vector<char>& utf32le)
{
    svstring result;
    // Only whole four-byte groups are read, and a trailing partial group is ignored. The buffers
    // from convert end in zero groups, so the loop stops at the text's end.
    for (std::size_t i = 0; i + 4 <= utf32le.size(); i += 4) {
        std::uint32_t u = static_cast<unsigned char>(utf32le[i]) | (static_cast<unsigned char>(utf32le[i + 1]) << 8) |
                          (static_cast<unsigned char>(utf32le[i + 2]) << 16) |
                          (static_cast<std::uint32_t>(static_cast<unsigned char>(utf32le[i + 3])) << 24);
        if (u == 0)
            break;
        result.push_back(static_cast<wchar_t>(u));
    }
    return result;
}

} // namespace

// Callers receive a zero-terminated buffer in the target encoding. Input that will not decode
// still yields the characters before the bad one, plus an EILSEQ message, never an exception.
void convert(const char* target, const char* source, std::vector<char>& input, std::vector<char>& output)
{
    Encoding from = encodingOf(source);
    Encoding to = encodingOf(target);
    if (from == Encoding::Other || to == Encoding::Other) {
        convertWithIconv(target, source, input, output);
        return;
    }
    std::u32string cps;
    bool ok = decodeAll(from, reinterpret_cast<const unsigned char*>(input.data()), input.size(), cps);
    std::string encoded;
    encodeAll(to, cps, encoded);
    // The size matches convertWithIconv. In these three encodings one input byte makes at most
    // four output bytes (ASCII UTF-8 to UTF-32LE), so the cap below keeps the last four zero bytes
    // without cutting text.
    output.assign((input.size() + 1) * 4, 0);
    std::memcpy(output.data(), encoded.data(), std::min(encoded.size(), output.size() - 4));
    if (!ok) {
        errno = EILSEQ;
        std::perror("iconv error");
    }
}

// Stops at the first zero, and a null text counts as empty. The extra four zero bytes encode a
// final U+0000, so the converted text carries its own terminator.
std::vector<char> fromUTF32CString(const wchar_t* text)
{
    std::size_t n = text ? std::wcslen(text) : 0;
    std::vector<char> bytes((n + 1) * 4, 0);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t u = static_cast<std::uint32_t>(text[i]);
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = static_cast<char>((u >> (8 * b)) & 0xFF);
    }
    return bytes;
}

std::vector<char> fromUTF16CString(const char16_t* text)
{
    std::vector<char> bytes;
    // A null pointer gives an empty vector. No terminator is added, unlike fromUTF32CString.
    for (const char16_t* p = text; p && *p; ++p) {
        bytes.push_back(static_cast<char>(*p & 0xFF));
        bytes.push_back(static_cast<char>(*p >> 8));
    }
    return bytes;
}

std::string toUTF8(svstring text)
{
    std::vector<char> in = fromUTF32CString(text.c_str()), out;
    convert("UTF-8", "UTF-32LE", in, out);
    // The terminator that convert carries over makes strnlen stop at the text's end. An invalid
    // character cuts the result just before it.
    return std::string(out.data(), strnlen(out.data(), out.size()));
}

svstring toUTF32(std::string text)
{
    std::vector<char> in(text.begin(), text.end()), out;
    // The zero byte becomes a zero code point, which is where wideFromUTF32LE stops. Invalid UTF-8
    // leaves the text decoded before the first bad byte.
    in.push_back(0);
    convert("UTF-32LE", "UTF-8", in, out);
    return wideFromUTF32LE(out);
}

std::vector<char> toUTF16(const wchar_t* text)
{
    std::vector<char> in = fromUTF32CString(text), out;
    convert("UTF-16LE", "UTF-32LE", in, out);
    // The whole zero-filled buffer is returned, so the UTF-16LE text is followed by its zero unit
    // and padding. For two characters the input is 12 bytes and the result is 52 bytes.
    return out;
}

std::vector<char> toUTF16(svstring text)
{
    return toUTF16(text.c_str());
}

svstring fromUTF16(std::vector<char> utf16le)
{
    // Empty input returns at once and skips conversion. Otherwise the text ends at the first zero
    // unit or at an invalid unit.
    if (utf16le.empty())
        return svstring();
    std::vector<char> out;
    convert("UTF-32LE", "UTF-16LE", utf16le, out);
    return wideFromUTF32LE(out);
}

svstring fromUTF16(const char16_t* text)
{
    return fromUTF16(fromUTF16CString(text));
}

// Unlike toUTF8, this throws IOException on a zero character or a non-scalar value, so a path is
// never silently shortened.
std::string toUTF8Path(const svstring& path)
{
    const std::u32string cps = strictCodePoints(path);
    std::string out;
    encodeAll(Encoding::UTF8, cps, out);
    return out;
}

svstring fromUTF8Path(const std::string& path)
{
    // A zero byte would end the path early in every C call, so it is refused before decoding.
    // Invalid UTF-8 throws too.
    if (path.find('\0') != std::string::npos)
        invalidName(L"Path or name contains a zero character");
    std::u32string cps;
    if (!decodeAll(Encoding::UTF8, reinterpret_cast<const unsigned char*>(path.data()), path.size(), cps))
        invalidName(L"Path or name is not valid UTF-8");
    return wideFromCodePoints(cps);
}

// The result holds exactly the name's units, with no terminator and no padding.
std::vector<char> toUTF16Name(const svstring& name)
{
    const std::u32string cps = strictCodePoints(name);
    std::string out;
    encodeAll(Encoding::UTF16LE, cps, out);
    return std::vector<char>(out.begin(), out.end());
}

svstring fromUTF16Name(const std::vector<char>& utf16le)
{
    std::u32string cps;
    if (!decodeAll(Encoding::UTF16LE, reinterpret_cast<const unsigned char*>(utf16le.data()), utf16le.size(), cps))
        invalidName(L"Path or name is not valid UTF-16");
    // Zero units decode without error, so they are looked for after decoding.
    if (cps.find(U'\0') != std::u32string::npos)
        invalidName(L"Path or name contains a zero character");
    return wideFromCodePoints(cps);
}

// ---- File functions ----

namespace {

// The UTF-8 form of a path for the C library; false (errno EILSEQ) when it has none.
bool narrowPath(const svstring& path, std::string& out)
{
    // Turns the strict converter's exception into the errno style that the C-library wrappers
    // below report with.
    try {
        out = toUTF8Path(path);
        return true;
    } catch (const IOException&) {
        errno = EILSEQ;
        return false;
    }
}

} // namespace

// A path that cannot become UTF-8 returns null with errno EILSEQ, and fopen is never called.
FILE* _wfopen(const svstring& path, const wchar_t* mode)
{
    std::string narrow;
    if (!narrowPath(path, narrow))
        return nullptr;
    // Close-on-exec: files the engine opens are never inherited by programs it starts.
    std::string narrowMode = toUTF8(mode ? mode : L"") + "e";
    return std::fopen(narrow.c_str(), narrowMode.c_str());
}

// A null path is treated as the empty string. The same holds for the other const wchar_t*
// overloads here.
FILE* _wfopen(const wchar_t* path, const wchar_t* mode)
{
    return _wfopen(svstring(path ? path : L""), mode);
}

// Returns -1 with errno EILSEQ when the path has no UTF-8 form, and otherwise whatever stat
// returns.
int _tstat(const svstring& path, struct stat* status)
{
    std::string narrow;
    if (!narrowPath(path, narrow))
        return -1;
    return ::stat(narrow.c_str(), status);
}

int _tstat(const wchar_t* path, struct stat* status)
{
    return _tstat(svstring(path ? path : L""), status);
}

// Returns TRUE only when unlink succeeds. errno holds the reason otherwise.
BOOL DeleteFile(const svstring& path)
{
    std::string narrow;
    if (!narrowPath(path, narrow))
        return FALSE;
    return ::unlink(narrow.c_str()) == 0 ? TRUE : FALSE;
}

BOOL DeleteFile(const wchar_t* path)
{
    return DeleteFile(svstring(path ? path : L""));
}

// The copy is cut to length characters. The return value is the length of "/tmp/", five characters
// without the terminator, whatever the buffer.
DWORD GetTempPath(DWORD length, LPWSTR buffer)
{
    static const wchar_t tmp[] = L"/tmp/";
    if (buffer && length)
        std::wcsncpy(buffer, tmp, length);
    return static_cast<DWORD>(std::wcslen(tmp));
}

// ---- The process's private temporary directory ----

namespace {

struct PrivateTempDirectory {
    std::mutex lock;
    std::string path;        // empty until made
    pid_t owner = 0;         // the process that made it
    // Incremented before each name is built, so names within one directory run 1, 2, 3 and so on.
    unsigned long counter = 0;
    bool cleanupRegistered = false;
    int interruptHandle = -1;  // removed with what it holds should SIGINT or SIGTERM end the run
};

PrivateTempDirectory& privateTemp()
{
    // The atexit handler removePrivateTempDirectory can run while static objects are being
    // destroyed, so this object has to stay allocated.
    static PrivateTempDirectory* dir = new PrivateTempDirectory;  // outlives every static
    return *dir;
}

// Registered with atexit. It takes the same lock as GetTempFileName.
void removePrivateTempDirectory()
{
    PrivateTempDirectory& dir = privateTemp();
    std::lock_guard<std::mutex> guard(dir.lock);
    // Only the process that made it, and only when empty: rmdir refuses otherwise.
    if (!dir.path.empty() && dir.owner == getpid()) {
        ::rmdir(dir.path.c_str());
        // The interrupt handle is forgotten even when rmdir fails because files remain.
        svtrengine::forgetInterruptCleanup(dir.interruptHandle);
        dir.interruptHandle = -1;
    }
}

bool makeDirectoryUnder(const std::string& base, std::string& made)
{
    std::string pattern = base;
    // Trailing slashes are dropped so the pattern has one separator. For example, "/var/tmp//"
    // becomes "/var/tmp/svtr-XXXXXX". A base of "/" alone is kept as it is.
    while (pattern.size() > 1 && pattern.back() == '/')
        pattern.pop_back();
    pattern += "/svtr-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp replaces the X characters in place, which is why it works on a writable copy of the
    // pattern.
    if (!::mkdtemp(buffer.data()))  // mode 0700
        return false;
    made = buffer.data();
    return true;
}

// The directory's path, made on first use (again when it vanished or the process forked).
bool privateDirectory(PrivateTempDirectory& dir)
{
    // The caller must hold dir.lock. A child process has a different pid, so it makes a directory
    // of its own instead of sharing the parent's.
    pid_t pid = getpid();
    if (!dir.path.empty() && dir.owner == pid) {
        struct stat st;
        // lstat rather than stat means a symbolic link left at the old path is not reused. The
        // owner check also refuses a directory that belongs to another user.
        if (::lstat(dir.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            return true;
    }
    std::string made;
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR, or a failed mkdtemp under it, falls back to /tmp. If both fail, no
    // name can be given.
    if (!(base && *base && makeDirectoryUnder(base, made)) && !makeDirectoryUnder("/tmp", made))
        return false;
    // The folder noted before (the parent's, or one that vanished) gives way to this one.
    svtrengine::forgetInterruptCleanup(dir.interruptHandle);
    dir.interruptHandle = svtrengine::noteFolderForInterrupt(made);
    dir.path = made;
    dir.owner = pid;
    // The exit handler is registered only once, though the directory may be made again after a
    // fork or after it vanishes.
    if (!dir.cleanupRegistered) {
        dir.cleanupRegistered = true;
        std::atexit(removePrivateTempDirectory);
    }
    return true;
}

} // namespace

// The prefix, path and unique-number arguments are ignored. Only a name is produced, and no file
// is created.
UINT GetTempFileName(LPCWSTR, LPCWSTR, UINT, LPWSTR buffer)
{
    const std::size_t capacity = 1024;
    if (!buffer)
        return 0;
    buffer[0] = L'\0';
    std::string name;
    {
        PrivateTempDirectory& dir = privateTemp();
        std::lock_guard<std::mutex> guard(dir.lock);
        if (!privateDirectory(dir))
            return 0;
        // With pid 4242 and counter 1 the name is <dir>/svt4242-1.tmp. The pid and the counter
        // together keep names apart across forks and across calls.
        name = dir.path + "/svt" + std::to_string(dir.owner) + "-" + std::to_string(++dir.counter) + ".tmp";
    }
    svstring wide;
    try {
        // A TMPDIR that is not valid UTF-8 produces a directory name that cannot be returned as
        // wide text, so the call gives 0.
        wide = fromUTF8Path(name);
    } catch (const IOException&) {
        return 0;
    }
    // The buffer is assumed to hold 1024 wide characters, so longer names give 0 and the buffer
    // keeps the empty string written above.
    if (wide.size() >= capacity)
        return 0;
    std::wcscpy(buffer, wide.c_str());
    // The count is of UTF-8 bytes, not wide characters. It differs only for directory names with
    // non-ASCII characters.
    return static_cast<UINT>(name.size());
}

// Always reports success. Failures here leave their cause in errno instead.
DWORD GetLastError()
{
    return 0;
}

unsigned int min(unsigned int a, unsigned int b)
{
    return a < b ? a : b;
}

// ---- Numbers ----

namespace {

locale_t cLocale()
{
    // Made once. Parsing in the C locale ignores the process locale, so a decimal point stays '.'
    // whatever the user's settings.
    static locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

} // namespace

long _wtol(const wchar_t* text)
{
    if (!text)
        return 0;
    // Leading white space and a sign are accepted, and parsing stops at the first non-digit, so
    // "12ab" gives 12 and "ab" gives 0. Overflow saturates at the limits of long.
    return ::wcstol_l(text, nullptr, 10, cLocale());
}

// Where long is wider than int, "3000000000" parses to 3000000000 and is clamped to INT_MAX
// instead of wrapping.
int _wtoi(const wchar_t* text)
{
    long value = _wtol(text);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

std::int64_t _wtoi64(const wchar_t* text)
{
    if (!text)
        return 0;
    return ::wcstoll_l(text, nullptr, 10, cLocale());
}

float _wtof(const wchar_t* text)
{
    if (!text)
        return 0.0f;
    return ::wcstof_l(text, nullptr, cLocale());
}

// Returns -1 and leaves an empty string when the text does not fit. For example, "%d" of 12345
// into 4 bytes needs 5 characters plus the terminator, so the result is -1 and "".
int sprintf_s(char* buffer, std::size_t size, const char* format, ...)
{
    if (!buffer || size == 0)
        return -1;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (n < 0 || static_cast<std::size_t>(n) >= size) {
        buffer[0] = '\0';
        return -1;
    }
    return n;
}

// ---- Code-page conversions (UTF-8 whatever the code page) ----

int WideCharToMultiByte(UINT CodePage, DWORD, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR, LPBOOL)
{
    // The asserts stop debug builds only. With NDEBUG the code page and length are ignored, the
    // text is read up to its zero, and the result is always UTF-8.
    assert(CodePage == CP_ACP || CodePage == CP_THREAD_ACP);
    assert(cchWideChar == -1 || cchWideChar == static_cast<int>(wcslen(lpWideCharStr)));
    assert(cbMultiByte);
    (void)CodePage;
    (void)cchWideChar;
    if (!lpWideCharStr || !lpMultiByteStr || cbMultiByte <= 0)
        return -1;
    std::size_t written = 0;
    const std::size_t room = static_cast<std::size_t>(cbMultiByte);
    // Encoding is per character, and a character that does not fit whole ends the loop. With room
    // 3, "aé€" writes a and é (three bytes), returns 3 and has no room for a terminator.
    for (const wchar_t* p = lpWideCharStr; *p; ++p) {
        char32_t cp = static_cast<char32_t>(*p);
        // A non-scalar character returns -1, and any bytes already written stay in the buffer.
        if (!isScalarValue(cp))
            return -1;
        std::string bytes;
        encodeUTF8(cp, bytes);
        if (written + bytes.size() > room)
            break;
        std::memcpy(lpMultiByteStr + written, bytes.data(), bytes.size());
        written += bytes.size();
    }
    // The terminator is written only when room is left, and it is not counted in the result.
    if (written < room)
        lpMultiByteStr[written] = '\0';
    return static_cast<int>(written);
}

int MultiByteToWideChar(UINT CodePage, DWORD, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar)
{
    assert(CodePage == CP_ACP || CodePage == CP_THREAD_ACP);
    assert(cbMultiByte == -1 || cbMultiByte == static_cast<int>(strlen(lpMultiByteStr)));
    assert(cchWideChar);
    (void)CodePage;
    (void)cbMultiByte;
    // The input is read to its zero, so cbMultiByte plays no part once the asserts are compiled
    // out.
    if (!lpMultiByteStr || !lpWideCharStr || cchWideChar <= 0)
        return -1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    const unsigned char* end = p + std::strlen(lpMultiByteStr);
    std::size_t written = 0;
    const std::size_t room = static_cast<std::size_t>(cchWideChar);
    while (p < end) {
        char32_t cp;
        std::size_t len = decodeUTF8(p, end, cp);
        // Decoding is checked before room, so a bad sequence right after the buffer fills still
        // gives -1 and not the count.
        if (len == 0)
            return -1;
        if (written == room)
            break;
        lpWideCharStr[written++] = static_cast<wchar_t>(cp);
        p += len;
    }
    if (written < room)
        lpWideCharStr[written] = L'\0';
    return static_cast<int>(written);
}

// Only the type tag is set. No other field is touched.
void PropVariantInit(PROPVARIANT* variant)
{
    if (variant)
        variant->vt = VT_EMPTY;
}

// Nothing is freed, and success is reported.
HRESULT PropVariantClear(PROPVARIANT*)
{
    return S_OK;
}

// The text is discarded.
void OutputDebugStringA(LPCSTR) {}

// No message is written, and 0 reports that nothing was formatted.
DWORD FormatMessage(DWORD, LPCVOID, DWORD, DWORD, LPWSTR, DWORD, va_list*)
{
    return 0;
}

// ---- Files, memory blocks and clocks ----

namespace {

// What a HANDLE points at. Handles are checked against the set of live ones, so a closed or
// made-up handle is refused instead of being read after it was freed.
struct HandleObject {
    // A HANDLE is the address of one of these. Only addresses in HandleTable::live are accepted,
    // so a pointer's value is never trusted before it is found there.
    enum class Kind { File, Mapping };
    explicit HandleObject(Kind k) : kind(k) {}
    Kind kind;
    int fd = -1;
    bool ownsDescriptor = false;
    // Shared with every view, so mapped memory stays valid after the mapping's handle is closed
    // until its last view is unmapped.
    std::shared_ptr<unsigned char> block;  // a mapping's memory
    std::size_t size = 0;
};

// One entry per mapped address. count is the number of MapViewOfFile calls that returned it, and
// each UnmapViewOfFile takes one away.
struct View {
    std::shared_ptr<unsigned char> block;
    std::size_t count = 0;
};

struct HandleTable {
    std::mutex lock;
    std::unordered_set<HandleObject*> live;
    // Keyed by the address MapViewOfFile returned, which is the block's start.
    std::unordered_map<const void*, View> views;
};

HandleTable& handleTable()
{
    static HandleTable* table = new HandleTable;  // never freed: handles may outlive static destruction
    return *table;
}

// Ownership moves from the unique_ptr into the live set, and CloseHandle takes it back. The raw
// pointer is the handle value.
HANDLE registerHandle(std::unique_ptr<HandleObject> object)
{
    HandleTable& table = handleTable();
    std::lock_guard<std::mutex> guard(table.lock);
    HandleObject* raw = object.release();
    table.live.insert(raw);
    return raw;
}

// The descriptor of a live file handle, or -1 (errno EBADF).
int descriptorOf(HANDLE handle)
{
    HandleTable& table = handleTable();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.live.find(static_cast<HandleObject*>(handle));
    if (found == table.live.end() || (*found)->kind != HandleObject::Kind::File) {
        errno = EBADF;
        return -1;
    }
    return (*found)->fd;
}

// Times here count 100-nanosecond units, so there are 10,000,000 per second and 864,000,000,000
// per day.
const std::int64_t kUnitsPerSecond = 10000000;
const std::int64_t kUnitsPerDay = kUnitsPerSecond * 86400;
// 1601-01-01 to 1970-01-01: 134774 days.
const std::int64_t kUnixEpochUnits = 116444736000000000LL;
// 134774 days times 864,000,000,000 units per day is 116,444,736,000,000,000, which is
// kUnixEpochUnits.
const std::int64_t kDaysTo1970 = 134774;

std::uint64_t fileTimeValue(const FILETIME& time)
{
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void setFileTime(FILETIME& time, std::uint64_t value)
{
    time.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(value >> 32);
}

FILETIME fileTimeOf(const struct timespec& t)
{
    // tv_nsec / 100 drops anything below 100 ns. A timespec of {0, 0} gives exactly
    // kUnixEpochUnits.
    std::int64_t units = static_cast<std::int64_t>(t.tv_sec) * kUnitsPerSecond + t.tv_nsec / 100 + kUnixEpochUnits;
    FILETIME result;
    // Instants before 1601 cannot be shown as a FILETIME and are clamped to 0.
    setFileTime(result, units < 0 ? 0 : static_cast<std::uint64_t>(units));
    return result;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // The year is counted from March so that a leap day falls at its end. January and February
    // belong to the year before.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 is the number of days in 400 Gregorian years. 719468 moves the origin from 0000-03-01
    // to 1970-01-01. For 1970-01-01: era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // This undoes daysFromCivil. The divisions take out the leap days of the 4-, 100- and 400-year
    // cycles before dividing by 365, and the month is shifted back from the March-based count.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

bool isLeapYear(unsigned year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Expects month 1 to 12. SystemTimeToFileTime checks the month before it calls this.
unsigned daysInMonth(unsigned year, unsigned month)
{
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

} // namespace

// Share mode, security attributes and the template are ignored. Failure returns
// INVALID_HANDLE_VALUE with errno set.
HANDLE CreateFile(LPCWSTR fileName, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD flags,
                  HANDLE)
{
    if (!fileName) {
        errno = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    std::string path;
    try {
        path = toUTF8Path(svstring(fileName));
    } catch (const IOException&) {
        errno = EILSEQ;
        return INVALID_HANDLE_VALUE;
    }
    // Only GENERIC_READ and GENERIC_WRITE matter. Access with neither opens read-only.
    int mode = O_RDONLY;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
        mode = O_RDWR;
    else if (access & GENERIC_WRITE)
        mode = O_WRONLY;
    switch (creation) {
    case CREATE_NEW: mode |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: mode |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: mode |= O_CREAT; break;
    case TRUNCATE_EXISTING: mode |= O_TRUNC; break;
    default: errno = EINVAL; return INVALID_HANDLE_VALUE;
    }
    int fd;
    do {
        // Close-on-exec keeps the descriptor from child programs, O_NOCTTY keeps a terminal from
        // becoming the controlling one, and an interrupted open is retried.
        fd = ::open(path.c_str(), mode | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    struct stat status;
    // A directory opens only with FILE_FLAG_BACKUP_SEMANTICS. Otherwise it is closed and reported
    // as EISDIR.
    if (::fstat(fd, &status) != 0 || (S_ISDIR(status.st_mode) && !(flags & FILE_FLAG_BACKUP_SEMANTICS))) {
        int saved = S_ISDIR(status.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = saved;
        return INVALID_HANDLE_VALUE;
    }
    std::unique_ptr<HandleObject> object(new HandleObject(HandleObject::Kind::File));
    object->fd = fd;
    object->ownsDescriptor = true;
    return registerHandle(std::move(object));
}

HANDLE HandleFromDescriptor(int descriptor)
{
    if (descriptor < 0) {
        errno = EBADF;
        return INVALID_HANDLE_VALUE;
    }
    std::unique_ptr<HandleObject> object(new HandleObject(HandleObject::Kind::File));
    object->fd = descriptor;
    // The handle does not own the descriptor, so CloseHandle leaves it open for the caller.
    object->ownsDescriptor = false;
    return registerHandle(std::move(object));
}

// Returns -1 with errno EBADF for a closed, unknown or mapping handle.
int DescriptorOfHandle(HANDLE file)
{
    return descriptorOf(file);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped)
{
    if (read)
        *read = 0;
    int fd = descriptorOf(file);
    // Overlapped I/O is refused with EINVAL. For a bad handle, errno keeps EBADF from
    // descriptorOf.
    if (fd < 0 || overlapped || (!buffer && toRead)) {
        if (fd >= 0)
            errno = EINVAL;
        return FALSE;
    }
    ssize_t n;
    do {
        // One read, retried only when interrupted, so fewer bytes than asked may come back. At end
        // of file the result is TRUE with a count of 0.
        n = ::read(fd, buffer, toRead);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return FALSE;
    if (read)
        *read = static_cast<DWORD>(n);
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (written)
        *written = 0;
    int fd = descriptorOf(file);
    if (fd < 0 || overlapped || (!buffer && toWrite)) {
        if (fd >= 0)
            errno = EINVAL;
        return FALSE;
    }
    const char* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    // Loops until every byte is written, because write may take only part of the buffer.
    while (done < toWrite) {
        ssize_t n = ::write(fd, bytes + done, toWrite - done);
        if (n < 0 && errno == EINTR)
            continue;
        // On failure, written reports the bytes that did go out. A write that returns 0 is
        // reported as EIO, since the loop would otherwise never end.
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            if (written)
                *written = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written)
        *written = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod)
{
    int fd = descriptorOf(file);
    if (fd < 0)
        return INVALID_SET_FILE_POINTER;
    // With a high part, the two values form one signed 64-bit distance. For example, low 0x10 and
    // high 1 give 0x100000010. Without one, the 32-bit distance is sign-extended.
    std::int64_t move = distanceHigh
        ? static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32)
                                    | static_cast<std::uint32_t>(distance))
        : static_cast<std::int64_t>(distance);
    // Asking the position first is what fails on a pipe; it also lets a bad target be refused
    // before anything moves.
    off_t current = ::lseek(fd, 0, SEEK_CUR);
    if (current < 0)
        return INVALID_SET_FILE_POINTER;
    std::int64_t base;
    switch (moveMethod) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = current; break;
    case FILE_END: {
        struct stat status;
        if (::fstat(fd, &status) != 0)
            return INVALID_SET_FILE_POINTER;
        base = status.st_size;
        break;
    }
    default: errno = EINVAL; return INVALID_SET_FILE_POINTER;
    }
    std::int64_t target;
    // A target below zero or one that overflows is refused. Without a high part, a target at or
    // above INVALID_SET_FILE_POINTER is refused too, since it could not be told apart from the
    // failure value.
    if (__builtin_add_overflow(base, move, &target) || target < 0
        || (!distanceHigh && target >= static_cast<std::int64_t>(INVALID_SET_FILE_POINTER))) {
        errno = EINVAL;
        return INVALID_SET_FILE_POINTER;
    }
    // When the target is the current position, the second seek is skipped.
    if (target != current && ::lseek(fd, static_cast<off_t>(target), SEEK_SET) != static_cast<off_t>(target))
        return INVALID_SET_FILE_POINTER;
    // The new position's high half goes back through distanceHigh, and its low half is the return
    // value.
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(target) >> 32);
    return static_cast<DWORD>(static_cast<std::uint64_t>(target) & 0xFFFFFFFFu);
}

// Returns the low 32 bits. The high bits are reported only when sizeHigh is given.
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh)
{
    int fd = descriptorOf(file);
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0)
        return INVALID_FILE_SIZE;
    std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
    if (sizeHigh)
        *sizeHigh = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information)
{
    int fd = descriptorOf(file);
    struct stat status;
    if (fd < 0 || !information || ::fstat(fd, &status) != 0)
        return FALSE;
    std::memset(information, 0, sizeof *information);
    // Only three attribute bits are set: directory or archive, plus read-only when the owner's
    // write bit is clear.
    DWORD attributes = S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!(status.st_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    information->dwFileAttributes = attributes;
    // The status-change time st_ctim fills the creation time field.
    information->ftCreationTime = fileTimeOf(status.st_ctim);
    information->ftLastAccessTime = fileTimeOf(status.st_atim);
    information->ftLastWriteTime = fileTimeOf(status.st_mtim);
    // The device and inode numbers stand in for the volume serial and the file index. The device
    // number is cut to 32 bits.
    information->dwVolumeSerialNumber = static_cast<DWORD>(status.st_dev);
    std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
    information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    information->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    information->nNumberOfLinks = static_cast<DWORD>(status.st_nlink);
    std::uint64_t index = static_cast<std::uint64_t>(status.st_ino);
    information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
    information->nFileIndexLow = static_cast<DWORD>(index & 0xFFFFFFFFu);
    return TRUE;
}

BOOL CloseHandle(HANDLE object)
{
    std::unique_ptr<HandleObject> owned;
    {
        HandleTable& table = handleTable();
        std::lock_guard<std::mutex> guard(table.lock);
        auto found = table.live.find(static_cast<HandleObject*>(object));
        if (found == table.live.end()) {
            errno = EBADF;
            return FALSE;
        }
        // The object leaves the table while the lock is held, and its descriptor is closed after
        // the lock is released. The handle is gone even when close reports an error.
        owned.reset(*found);
        table.live.erase(found);
    }
    // close is not retried after EINTR: on Linux the descriptor is gone either way.
    if (owned->kind == HandleObject::Kind::File && owned->ownsDescriptor && ::close(owned->fd) != 0)
        return FALSE;
    return TRUE;
}

HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD, DWORD sizeHigh, DWORD sizeLow, LPCWSTR)
{
    std::uint64_t size = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
    // Only mappings not backed by a file (INVALID_HANDLE_VALUE) with a nonzero size are made. The
    // SIZE_MAX check refuses sizes a 32-bit size_t cannot hold.
    if (file != INVALID_HANDLE_VALUE || size == 0 || size > SIZE_MAX) {
        errno = EINVAL;
        return nullptr;
    }
    // Plain zeroed heap memory. The protection flags and name are ignored, so two calls never
    // share memory.
    void* memory = std::calloc(static_cast<std::size_t>(size), 1);
    if (!memory) {
        errno = ENOMEM;
        return nullptr;
    }
    std::unique_ptr<HandleObject> object(new HandleObject(HandleObject::Kind::Mapping));
    object->block = std::shared_ptr<unsigned char>(static_cast<unsigned char*>(memory), std::free);
    object->size = static_cast<std::size_t>(size);
    return registerHandle(std::move(object));
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes)
{
    HandleTable& table = handleTable();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.live.find(static_cast<HandleObject*>(mapping));
    // Only offset 0 is accepted, and bytes may be up to the mapping's size. A value of 0 passes
    // this check.
    if (found == table.live.end() || (*found)->kind != HandleObject::Kind::Mapping || offsetHigh || offsetLow
        || bytes > (*found)->size) {
        errno = EINVAL;
        return nullptr;
    }
    // Every view of one mapping returns the same address, the block's start, so repeated views
    // share one entry and raise its count.
    View& view = table.views[(*found)->block.get()];
    view.block = (*found)->block;
    ++view.count;
    return view.block.get();
}

// Each call undoes one MapViewOfFile of that address. An address never mapped, or already fully
// unmapped, gives EINVAL.
BOOL UnmapViewOfFile(LPCVOID address)
{
    std::shared_ptr<unsigned char> released;  // freed after the lock is let go
    HandleTable& table = handleTable();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.views.find(address);
    if (found == table.views.end()) {
        errno = EINVAL;
        return FALSE;
    }
    // released is declared before guard, so it is destroyed after guard unlocks, and the free runs
    // outside the lock.
    if (--found->second.count == 0) {
        released = found->second.block;
        table.views.erase(found);
    }
    return TRUE;
}

void GetLocalTime(LPSYSTEMTIME time)
{
    if (!time)
        return;
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    ::tzset();  // follow a TZ set since the last call
    struct tm local;
    // If local conversion fails, the UTC fields are used.
    if (!::localtime_r(&now.tv_sec, &local))
        ::gmtime_r(&now.tv_sec, &local);
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec);
    time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime)
{
    if (!systemTime || !fileTime)
        return FALSE;
    const SYSTEMTIME& t = *systemTime;
    // Years 1601 to 30827 are accepted, along with real days of the month (29 February only in
    // leap years) and in-range clock fields. The day of the week is ignored.
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1
        || t.wDay > daysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59
        || t.wMilliseconds > 999)
        return FALSE;
    // Days are moved from 1970 to 1601, so 1601-01-01 00:00:00.000 maps to FILETIME 0.
    // Milliseconds become 10,000 units each.
    std::int64_t days = daysFromCivil(t.wYear, t.wMonth, t.wDay) + kDaysTo1970;
    std::int64_t units = days * kUnitsPerDay
        + ((static_cast<std::int64_t>(t.wHour) * 60 + t.wMinute) * 60 + t.wSecond) * kUnitsPerSecond
        + static_cast<std::int64_t>(t.wMilliseconds) * 10000;
    setFileTime(*fileTime, static_cast<std::uint64_t>(units));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime)
{
    if (!fileTime || !systemTime)
        return FALSE;
    std::uint64_t value = fileTimeValue(*fileTime);
    // Values with the top bit set are refused, because they would be negative as signed counts.
    if (value >= 0x8000000000000000ULL)
        return FALSE;
    std::int64_t units = static_cast<std::int64_t>(value);
    std::int64_t days = units / kUnitsPerDay;
    std::int64_t inDay = units % kUnitsPerDay;
    std::int64_t year;
    unsigned month, day;
    civilFromDays(days - kDaysTo1970, year, month, day);
    systemTime->wYear = static_cast<WORD>(year);
    systemTime->wMonth = static_cast<WORD>(month);
    systemTime->wDay = static_cast<WORD>(day);
    // 0 means Sunday. 1970-01-01 is day 134774, and (134774 + 1) % 7 = 4, which is Thursday.
    systemTime->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
    systemTime->wHour = static_cast<WORD>(inDay / (3600 * kUnitsPerSecond));
    systemTime->wMinute = static_cast<WORD>(inDay / (60 * kUnitsPerSecond) % 60);
    systemTime->wSecond = static_cast<WORD>(inDay / kUnitsPerSecond % 60);
    systemTime->wMilliseconds = static_cast<WORD>(inDay / 10000 % 1000);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime)
{
    if (!fileTime || !localFileTime)
        return FALSE;
    std::uint64_t value = fileTimeValue(*fileTime);
    if (value >= 0x8000000000000000ULL)
        return FALSE;
    std::int64_t units = static_cast<std::int64_t>(value) - kUnixEpochUnits;
    // This is floor division, so instants before 1970 round down. For example, -5 units gives -1
    // second, not 0.
    std::int64_t seconds = units / kUnitsPerSecond - (units % kUnitsPerSecond < 0 ? 1 : 0);
    time_t instant = static_cast<time_t>(seconds);
    ::tzset();  // follow a TZ set since the last call
    struct tm local;
    if (!::localtime_r(&instant, &local))
        return FALSE;
    // The offset is the local zone's offset at that instant, daylight saving included. UTC+2 adds
    // 7200 × 10,000,000 units.
    std::int64_t result = static_cast<std::int64_t>(value) + static_cast<std::int64_t>(local.tm_gmtoff) * kUnitsPerSecond;
    if (result < 0)
        return FALSE;
    setFileTime(*localFileTime, static_cast<std::uint64_t>(result));
    return TRUE;
}

DWORD GetTickCount()
{
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
    // Milliseconds of the monotonic clock, counted from that clock's own origin and cut to 32
    // bits, so the value wraps about every 49.7 days.
    return static_cast<DWORD>(ms & 0xFFFFFFFFu);
}

wchar_t* _tcscpy(wchar_t* destination, const wchar_t* source)
{
    assert(destination && source);
    // Debug builds stop at the assert. Otherwise a null argument copies nothing and returns
    // destination.
    if (!destination || !source)
        return destination;
    return std::wcscpy(destination, source);
}

// ---- Not provided on this platform ----

#define SVTR_NOT_PROVIDED() \
    do {                    \
        assert(0);          \
        std::abort();       \
    } while (0)

// Each of these stops debug builds at the assert and aborts in others. None returns, so none needs
// a return value.
BOOL CopyFile(LPCWSTR, LPCWSTR, BOOL) { SVTR_NOT_PROVIDED(); }
HLOCAL LocalFree(HLOCAL) { SVTR_NOT_PROVIDED(); }
BOOL FindClose(HANDLE) { SVTR_NOT_PROVIDED(); }
HANDLE FindFirstFileW(LPCWSTR, LPWIN32_FIND_DATAW) { SVTR_NOT_PROVIDED(); }
HANDLE FindFirstFileA(LPCSTR, LPWIN32_FIND_DATAA) { SVTR_NOT_PROVIDED(); }
LPVOID CoTaskMemAlloc(std::size_t) { SVTR_NOT_PROVIDED(); }
