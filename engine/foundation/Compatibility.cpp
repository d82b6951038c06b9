#include "foundation/Compatibility.h"

#include "foundation/Exception.h"

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <locale.h>
#include <mutex>
#include <strings.h>
#include <unistd.h>

using svtrengine::IOException;
using svtrengine::StringErrorDetail;

namespace {

// ---- Unicode codecs (no locale, no iconv) ----

enum class Encoding { Other, UTF8, UTF16LE, UTF32LE };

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
    if (cp < min || !isScalarValue(cp))
        return 0;
    return len;
}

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
    if (cp < 0x10000) {
        unit(cp);
    } else {
        cp -= 0x10000;
        unit(0xD800 + (cp >> 10));
        unit(0xDC00 + (cp & 0x3FF));
    }
}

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
    case Encoding::Other:
        break;
    }
    return false;
}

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
    output.assign((input.size() + 1) * 4, 0);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output.data();
    // Leave four zero bytes at the end whatever happens.
    std::size_t outLeft = output.size() - 4;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1))
        std::perror("iconv error");
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    iconv_close(cd);
}

[[noreturn]] void invalidName(const wchar_t* what)
{
    throw IOException(new StringErrorDetail(what));
}

svstring wideFromCodePoints(const std::u32string& cps)
{
    return svstring(cps.begin(), cps.end());
}

// The code points of a wide text; false at a value that is not a Unicode scalar value.
bool codePointsOf(const wchar_t* p, std::size_t n, std::u32string& out)
{
    for (std::size_t i = 0; i < n; ++i) {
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
    output.assign((input.size() + 1) * 4, 0);
    std::memcpy(output.data(), encoded.data(), std::min(encoded.size(), output.size() - 4));
    if (!ok) {
        errno = EILSEQ;
        std::perror("iconv error");
    }
}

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
    return std::string(out.data(), strnlen(out.data(), out.size()));
}

svstring toUTF32(std::string text)
{
    std::vector<char> in(text.begin(), text.end()), out;
    in.push_back(0);
    convert("UTF-32LE", "UTF-8", in, out);
    return wideFromUTF32LE(out);
}

std::vector<char> toUTF16(const wchar_t* text)
{
    std::vector<char> in = fromUTF32CString(text), out;
    convert("UTF-16LE", "UTF-32LE", in, out);
    return out;
}

std::vector<char> toUTF16(svstring text)
{
    return toUTF16(text.c_str());
}

svstring fromUTF16(std::vector<char> utf16le)
{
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

std::string toUTF8Path(const svstring& path)
{
    const std::u32string cps = strictCodePoints(path);
    std::string out;
    encodeAll(Encoding::UTF8, cps, out);
    return out;
}

svstring fromUTF8Path(const std::string& path)
{
    if (path.find('\0') != std::string::npos)
        invalidName(L"Path or name contains a zero character");
    std::u32string cps;
    if (!decodeAll(Encoding::UTF8, reinterpret_cast<const unsigned char*>(path.data()), path.size(), cps))
        invalidName(L"Path or name is not valid UTF-8");
    return wideFromCodePoints(cps);
}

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
    if (cps.find(U'\0') != std::u32string::npos)
        invalidName(L"Path or name contains a zero character");
    return wideFromCodePoints(cps);
}

// ---- File functions ----

namespace {

// The UTF-8 form of a path for the C library; false (errno EILSEQ) when it has none.
bool narrowPath(const svstring& path, std::string& out)
{
    try {
        out = toUTF8Path(path);
        return true;
    } catch (const IOException&) {
        errno = EILSEQ;
        return false;
    }
}

} // namespace

FILE* _wfopen(const svstring& path, const wchar_t* mode)
{
    std::string narrow;
    if (!narrowPath(path, narrow))
        return nullptr;
    // Close-on-exec: files the engine opens are never inherited by programs it starts.
    std::string narrowMode = toUTF8(mode ? mode : L"") + "e";
    return std::fopen(narrow.c_str(), narrowMode.c_str());
}

FILE* _wfopen(const wchar_t* path, const wchar_t* mode)
{
    return _wfopen(svstring(path ? path : L""), mode);
}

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
    unsigned long counter = 0;
    bool cleanupRegistered = false;
};

PrivateTempDirectory& privateTemp()
{
    static PrivateTempDirectory* dir = new PrivateTempDirectory;  // outlives every static
    return *dir;
}

void removePrivateTempDirectory()
{
    PrivateTempDirectory& dir = privateTemp();
    std::lock_guard<std::mutex> guard(dir.lock);
    // Only the process that made it, and only when empty: rmdir refuses otherwise.
    if (!dir.path.empty() && dir.owner == getpid())
        ::rmdir(dir.path.c_str());
}

bool makeDirectoryUnder(const std::string& base, std::string& made)
{
    std::string pattern = base;
    while (pattern.size() > 1 && pattern.back() == '/')
        pattern.pop_back();
    pattern += "/svtr-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))  // mode 0700
        return false;
    made = buffer.data();
    return true;
}

// The directory's path, made on first use (again when it vanished or the process forked).
bool privateDirectory(PrivateTempDirectory& dir)
{
    pid_t pid = getpid();
    if (!dir.path.empty() && dir.owner == pid) {
        struct stat st;
        if (::lstat(dir.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            return true;
    }
    std::string made;
    const char* base = std::getenv("TMPDIR");
    if (!(base && *base && makeDirectoryUnder(base, made)) && !makeDirectoryUnder("/tmp", made))
        return false;
    dir.path = made;
    dir.owner = pid;
    if (!dir.cleanupRegistered) {
        dir.cleanupRegistered = true;
        std::atexit(removePrivateTempDirectory);
    }
    return true;
}

} // namespace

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
        name = dir.path + "/svt" + std::to_string(dir.owner) + "-" + std::to_string(++dir.counter) + ".tmp";
    }
    svstring wide;
    try {
        wide = fromUTF8Path(name);
    } catch (const IOException&) {
        return 0;
    }
    if (wide.size() >= capacity)
        return 0;
    std::wcscpy(buffer, wide.c_str());
    return static_cast<UINT>(name.size());
}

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
    static locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

} // namespace

long _wtol(const wchar_t* text)
{
    if (!text)
        return 0;
    return ::wcstol_l(text, nullptr, 10, cLocale());
}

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
    assert(CodePage == CP_ACP || CodePage == CP_THREAD_ACP);
    assert(cchWideChar == -1 || cchWideChar == static_cast<int>(wcslen(lpWideCharStr)));
    assert(cbMultiByte);
    (void)CodePage;
    (void)cchWideChar;
    if (!lpWideCharStr || !lpMultiByteStr || cbMultiByte <= 0)
        return -1;
    std::size_t written = 0;
    const std::size_t room = static_cast<std::size_t>(cbMultiByte);
    for (const wchar_t* p = lpWideCharStr; *p; ++p) {
        char32_t cp = static_cast<char32_t>(*p);
        if (!isScalarValue(cp))
            return -1;
        std::string bytes;
        encodeUTF8(cp, bytes);
        if (written + bytes.size() > room)
            break;
        std::memcpy(lpMultiByteStr + written, bytes.data(), bytes.size());
        written += bytes.size();
    }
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
    if (!lpMultiByteStr || !lpWideCharStr || cchWideChar <= 0)
        return -1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    const unsigned char* end = p + std::strlen(lpMultiByteStr);
    std::size_t written = 0;
    const std::size_t room = static_cast<std::size_t>(cchWideChar);
    while (p < end) {
        char32_t cp;
        std::size_t len = decodeUTF8(p, end, cp);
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

void PropVariantInit(PROPVARIANT* variant)
{
    if (variant)
        variant->vt = VT_EMPTY;
}

HRESULT PropVariantClear(PROPVARIANT*)
{
    return S_OK;
}

void OutputDebugStringA(LPCSTR) {}

DWORD FormatMessage(DWORD, LPCVOID, DWORD, DWORD, LPWSTR, DWORD, va_list*)
{
    return 0;
}

// ---- Not provided on this platform ----

#define SVTR_NOT_PROVIDED() \
    do {                    \
        assert(0);          \
        std::abort();       \
    } while (0)

HANDLE CreateFile(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) { SVTR_NOT_PROVIDED(); }
BOOL ReadFile(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) { SVTR_NOT_PROVIDED(); }
BOOL WriteFile(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) { SVTR_NOT_PROVIDED(); }
DWORD SetFilePointer(HANDLE, LONG, PLONG, DWORD) { SVTR_NOT_PROVIDED(); }
BOOL CloseHandle(HANDLE) { SVTR_NOT_PROVIDED(); }
HANDLE CreateFileMapping(HANDLE, LPSECURITY_ATTRIBUTES, DWORD, DWORD, DWORD, LPCWSTR) { SVTR_NOT_PROVIDED(); }
LPVOID MapViewOfFile(HANDLE, DWORD, DWORD, DWORD, std::size_t) { SVTR_NOT_PROVIDED(); }
BOOL UnmapViewOfFile(LPCVOID) { SVTR_NOT_PROVIDED(); }
DWORD GetFileSize(HANDLE, LPDWORD) { SVTR_NOT_PROVIDED(); }
BOOL GetFileInformationByHandle(HANDLE, LPBY_HANDLE_FILE_INFORMATION) { SVTR_NOT_PROVIDED(); }
void GetLocalTime(LPSYSTEMTIME) { SVTR_NOT_PROVIDED(); }
DWORD GetTickCount() { SVTR_NOT_PROVIDED(); }
wchar_t* _tcscpy(wchar_t*, const wchar_t*) { SVTR_NOT_PROVIDED(); }
BOOL FileTimeToSystemTime(const FILETIME*, LPSYSTEMTIME) { SVTR_NOT_PROVIDED(); }
BOOL SystemTimeToFileTime(const SYSTEMTIME*, LPFILETIME) { SVTR_NOT_PROVIDED(); }
BOOL FileTimeToLocalFileTime(const FILETIME*, LPFILETIME) { SVTR_NOT_PROVIDED(); }
BOOL CopyFile(LPCWSTR, LPCWSTR, BOOL) { SVTR_NOT_PROVIDED(); }
HLOCAL LocalFree(HLOCAL) { SVTR_NOT_PROVIDED(); }
BOOL FindClose(HANDLE) { SVTR_NOT_PROVIDED(); }
HANDLE FindFirstFileW(LPCWSTR, LPWIN32_FIND_DATAW) { SVTR_NOT_PROVIDED(); }
HANDLE FindFirstFileA(LPCSTR, LPWIN32_FIND_DATAA) { SVTR_NOT_PROVIDED(); }
LPVOID CoTaskMemAlloc(std::size_t) { SVTR_NOT_PROVIDED(); }
