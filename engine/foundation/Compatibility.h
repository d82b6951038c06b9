// Windows-named functions and types the engine calls, and the text conversions between
// UTF-8, UTF-16LE and UTF-32 (svstring). Global, as on Windows.
//
// Conversions never depend on the process locale: narrow text is UTF-8.
// General text keeps the lenient rules (the text before the first invalid character);
// paths and names that are converted for use must go through the strict forms
// (toUTF8Path, fromUTF8Path, toUTF16Name, fromUTF16Name), which throw
// svtrengine::IOException rather than shorten a name.
#pragma once

#include "foundation/svstring.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>
#include <sys/stat.h>

// ---- Windows types ----------------------------------------------------------------------
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef unsigned int UINT;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef std::int32_t HRESULT;
typedef std::int32_t SCODE;
typedef wchar_t WCHAR;
typedef char CHAR;
typedef const wchar_t* LPCWSTR;
typedef wchar_t* LPWSTR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef const wchar_t* LPCTSTR;
typedef wchar_t* LPTSTR;
typedef BOOL* LPBOOL;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef void* HANDLE;
typedef void* HLOCAL;
typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define CP_ACP 0
#define CP_THREAD_ACP 3
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005)
#define MAX_PATH 260
#define INVALID_HANDLE_VALUE ((HANDLE)(std::intptr_t)-1)
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

typedef union _LARGE_INTEGER {
    struct { DWORD LowPart; LONG HighPart; } u;
    LONGLONG QuadPart;
} LARGE_INTEGER;

typedef union _ULARGE_INTEGER {
    struct { DWORD LowPart; DWORD HighPart; } u;
    ULONGLONG QuadPart;
} ULARGE_INTEGER;

typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _OVERLAPPED {
    std::uintptr_t Internal;
    std::uintptr_t InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef struct _BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

typedef struct tagBLOB {
    ULONG cbSize;
    BYTE* pBlobData;
} BLOB;

typedef struct tagCLIPDATA {
    ULONG cbSize;
    LONG ulClipFmt;
    BYTE* pClipData;
} CLIPDATA;

// Property types (VARENUM).
enum {
    VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7,
    VT_BSTR = 8, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_DECIMAL = 14, VT_I1 = 16,
    VT_UI1 = 17, VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21, VT_INT = 22, VT_UINT = 23,
    VT_LPSTR = 30, VT_LPWSTR = 31, VT_FILETIME = 64, VT_BLOB = 65, VT_STREAM = 66,
    VT_STORAGE = 67, VT_CF = 71, VT_CLSID = 72, VT_VECTOR = 0x1000, VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000
};

// A property value: the type tag first, then three reserved words, then the value.
typedef struct tagPROPVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        char cVal;
        BYTE bVal;
        short iVal;
        unsigned short uiVal;
        LONG lVal;
        ULONG ulVal;
        int intVal;
        UINT uintVal;
        LARGE_INTEGER hVal;
        ULARGE_INTEGER uhVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        double date;
        FILETIME filetime;
        BLOB blob;
        CLIPDATA* pclipdata;
        LPSTR pszVal;
        LPWSTR pwszVal;
    };
} PROPVARIANT;

// ---- Text conversions -------------------------------------------------------------------
// Converts input from the source encoding to the target encoding (iconv names; conversions
// among "UTF-8", "UTF-16LE" and "UTF-32LE" are done without iconv and never depend on the
// locale). The output is (input size + 1) * 4 bytes: the converted text followed by zero
// bytes. Invalid input keeps the text before the first invalid character ("iconv error"
// on stderr); an unknown encoding leaves the output unchanged ("iconv_open").
void convert(const char* target, const char* source, std::vector<char>& input, std::vector<char>& output);

// The bytes of a zero-terminated wide text (4 per character) plus four zero bytes.
std::vector<char> fromUTF32CString(const wchar_t* text);
// The bytes of the UTF-16 units before the first zero unit, no terminator.
std::vector<char> fromUTF16CString(const char16_t* text);

// Lenient conversions for general text: the result stops at the first zero character or
// at the first character that cannot be converted.
std::string toUTF8(svstring text);
svstring toUTF32(std::string text);
// UTF-16LE bytes, followed by at least one zero unit (usable as a zero-terminated string).
std::vector<char> toUTF16(const wchar_t* text);
std::vector<char> toUTF16(svstring text);
svstring fromUTF16(const char16_t* text);
svstring fromUTF16(std::vector<char> utf16le);

// Strict conversions for paths and names: throw svtrengine::IOException (with a
// StringErrorDetail naming the fault) on a zero character, a surrogate or out-of-range
// code point, invalid UTF-8 or an unpaired UTF-16 surrogate.
std::string toUTF8Path(const svstring& path);
svstring fromUTF8Path(const std::string& path);
// UTF-16LE bytes without terminator; an odd byte count is an error too.
std::vector<char> toUTF16Name(const svstring& name);
svstring fromUTF16Name(const std::vector<char>& utf16le);

// ---- Windows-named functions provided -----------------------------------------------------
// fopen of the UTF-8 path; null with errno set on failure (EILSEQ for a path that cannot be
// converted, including one with an embedded zero character in the svstring forms).
FILE* _wfopen(const wchar_t* path, const wchar_t* mode);
FILE* _wfopen(const svstring& path, const wchar_t* mode);
// stat of the UTF-8 path: 0, or -1 with errno set.
struct _stat : public stat {};
int _tstat(const wchar_t* path, struct stat* status);
int _tstat(const svstring& path, struct stat* status);
// unlink of the UTF-8 path; TRUE on success (callers may ignore it).
BOOL DeleteFile(const wchar_t* path);
BOOL DeleteFile(const svstring& path);
// Copies "/tmp/" into the buffer, at most length characters, zero-filling the rest (wcsncpy).
DWORD GetTempPath(DWORD length, LPWSTR buffer);
// A fresh name inside the process's private temporary directory (mode 0700, made on first
// use under $TMPDIR or /tmp); no file is created. directory, prefix and unique are ignored.
// The buffer must hold 1024 wide characters. Returns the name's length, 0 on failure.
UINT GetTempFileName(LPCWSTR directory, LPCWSTR prefix, UINT unique, LPWSTR buffer);
// There is no per-thread error code here: always 0.
DWORD GetLastError();
unsigned int min(unsigned int a, unsigned int b);
// Base-10 parsing that stops at the first character that is not part of the number.
// _wtoi clamps a value outside the int range to INT_MIN or INT_MAX.
int _wtoi(const wchar_t* text);
long _wtol(const wchar_t* text);
std::int64_t _wtoi64(const wchar_t* text);
float _wtof(const wchar_t* text);

// Formats into a fixed array, never past its end; a text that does not fit gives -1 and an
// empty buffer.
int sprintf_s(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
template <std::size_t N>
inline int sprintf_s(char (&buffer)[N], const char* format, ...) __attribute__((format(printf, 2, 3)));
template <std::size_t N>
inline int sprintf_s(char (&buffer)[N], const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, N, format, args);
    va_end(args);
    if (n < 0 || static_cast<std::size_t>(n) >= N) {
        buffer[0] = '\0';
        return -1;
    }
    return n;
}

// Bounded wide formatting into an array of N wide characters (terminator included);
// a negative result when the text does not fit.
template <std::size_t N>
inline int swprintf_s(wchar_t (&buffer)[N], const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(buffer, N, format, args);
    va_end(args);
    return n;
}

// UTF-8 on both sides whatever the code page (0 or 3 only). The count is -1 or the input's
// exact length; the output size must not be 0. At most size units are written (a character
// that does not fit whole is left out), then a terminator whenever room remains, so a short
// buffer still holds a terminated prefix. Returns the units written without terminator,
// -1 on a conversion error.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideText, int wideCount, LPSTR output,
                        int outputSize, LPCSTR defaultChar, LPBOOL usedDefaultChar);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR narrowText, int narrowCount, LPWSTR output,
                        int outputSize);

void PropVariantInit(PROPVARIANT* variant);
HRESULT PropVariantClear(PROPVARIANT* variant);
void OutputDebugStringA(LPCSTR text);
// No system message table on this platform: gives 0 and leaves the buffer untouched.
DWORD FormatMessage(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                    DWORD size, va_list* arguments);
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000

// ---- Files, memory blocks and clocks (what the zip writer calls) ---------------------------
// A handle is an object of this layer, never null and never INVALID_HANDLE_VALUE, whatever
// descriptor it holds (descriptor 0 is a file too). Every function refuses a handle that is
// not open (null, INVALID_HANDLE_VALUE, closed), or one of the other kind, with FALSE or its
// failure value.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)0xFFFFFFFF)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define FILE_MAP_ALL_ACCESS 0xF001Fu

// Opens the UTF-8 form of the path (a path that cannot be converted fails). access is
// GENERIC_READ and/or GENERIC_WRITE; creation is one of CREATE_NEW .. TRUNCATE_EXISTING; a file
// made here gets mode 0666 less the umask. A folder opens only with FILE_FLAG_BACKUP_SEMANTICS,
// as on Windows. INVALID_HANDLE_VALUE on failure, with errno set. The sharing mode, security
// record and template are not used.
HANDLE CreateFile(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                  DWORD creation, DWORD flags, HANDLE templateFile);
// A handle over a descriptor the caller keeps owning (a pipe, standard output): CloseHandle
// frees the handle and leaves the descriptor open. INVALID_HANDLE_VALUE for a negative one.
HANDLE HandleFromDescriptor(int descriptor);
// The descriptor behind a file handle, -1 for anything else.
int DescriptorOfHandle(HANDLE file);
// One read of up to toRead bytes at the handle's position (fewer from a pipe; 0 at the end of
// a file), retried when a signal interrupts it. overlapped must be null. FALSE on failure, with
// the count 0.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
// Writes all toWrite bytes, going on after partial and interrupted writes. The count is what was
// really written: all of it with TRUE, the part written before the failure with FALSE.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
// Moves to distance (with distanceHigh: the 64-bit distance high:low) from FILE_BEGIN,
// FILE_CURRENT or FILE_END and returns the low 32 bits of the new position (the high ones go to
// distanceHigh). INVALID_SET_FILE_POINTER when the handle cannot seek (a pipe), the target lies
// before the start, or it does not fit 32 bits without distanceHigh; the position is then kept.
// Distance 0 from FILE_CURRENT asks the position without moving.
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
// The low 32 bits of the file's size (the high ones to sizeHigh when given);
// INVALID_FILE_SIZE when the handle is not a file.
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
// Attributes from the mode: FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_ARCHIVE for
// anything else, FILE_ATTRIBUTE_READONLY when the owner may not write. Times are stat's, in
// 100 ns units since 1601-01-01 UTC: last access st_atim, last write st_mtim, and st_ctim (the
// last status change) in place of the creation time, which stat does not give.
BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
// Closes a file handle (and its descriptor unless it came from HandleFromDescriptor) or a
// mapping. FALSE for a handle that is not open, or when close fails.
BOOL CloseHandle(HANDLE object);
// A memory block of sizeHigh:sizeLow bytes, zero-filled, standing in for a mapping of the paging
// file: file must be INVALID_HANDLE_VALUE (file-backed mappings are not provided) and the size
// must not be 0. Null on failure. The block lives while the mapping handle or a view is open.
HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD sizeHigh,
                         DWORD sizeLow, LPCWSTR name);
// The mapping's block, readable and writable over its whole length; offset must be 0 and bytes
// at most the block's size (0: all of it). Null on failure.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes);
// Ends a view made by MapViewOfFile; FALSE for any other address.
BOOL UnmapViewOfFile(LPCVOID address);
// The current local date and time (the process's time zone, TZ).
void GetLocalTime(LPSYSTEMTIME time);
// Calendar fields (proleptic Gregorian, years 1601 to 30827) to 100 ns units since 1601-01-01.
// FALSE for a field out of range (month 13, 30 February, hour 24, ...). wDayOfWeek is ignored.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
// The reverse, with the day of the week (0 Sunday); FALSE for values of 2^63 and above.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
// UTC to local time by the offset of the process's time zone at that instant (so a date in
// summer gets the summer offset, unlike Windows, which applies today's offset to every date).
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
// Milliseconds of a monotonic clock, wrapping at 2^32 (about 49.7 days) like Windows.
DWORD GetTickCount();
// wcscpy: copies the zero-terminated text with its terminator; returns destination.
wchar_t* _tcscpy(wchar_t* destination, const wchar_t* source);

// ---- Windows-named functions not provided: each stops the program (assertion on 0) -------
BOOL CopyFile(LPCWSTR existing, LPCWSTR newFile, BOOL failIfExists);
HLOCAL LocalFree(HLOCAL memory);
BOOL FindClose(HANDLE find);
HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
LPVOID CoTaskMemAlloc(std::size_t bytes);
