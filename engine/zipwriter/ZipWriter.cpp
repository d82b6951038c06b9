/*
 * Writes zip archives to a file, a caller's handle or a memory block, behind an opaque HZIP handle
 * API. Each create call builds a TZip. Its Add reads one source and writes a local header, then
 * the data, stored or deflated and optionally encrypted with the traditional zip cipher. It then
 * either rewrites the header in place or appends a data descriptor, and chains a record for the
 * entry. Close or GetMemory writes the central directory and end record from those records once.
 * Every public call leaves its result in lasterrorZ, and a handle is accepted only while it is in
 * a set of live handles.
 */
#include "zipwriter/ZipWriter.h"

#include "zipwriter/Deflate.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>
#include <sys/random.h>

namespace svtrengine {

// The result of the most recent public call, reported by FormatZipMessageZ when asked for
// ZR_RECENT; it is one shared value, overwritten by every call on any handle.
ZRESULT lasterrorZ = ZR_OK;

namespace {

// Without Zip64 every size and offset field holds 32 bits, so a value above this fails the entry
// or the central directory.
const std::uint64_t kMax32 = 0xFFFFFFFFu;
const unsigned kMaxEntries = 0xFFFF;
// The wide-character limit is checked before conversion, and the UTF-8 length is checked again
// after it, because one wide character can take several bytes.
const std::size_t kNameField = 1024;     // bytes, terminator included
const std::size_t kMaxWideName = 1023;   // characters
const unsigned kBufferSize = OUTPUT_BUFSIZE;

const std::uint16_t kVersionMadeBy = 0x0B17;  // host 11, version 2.3
const std::uint16_t kVersionNeeded = 20;
const std::uint16_t kFlagEncrypted = 0x0001;
const std::uint16_t kFlagDescriptor = 0x0008;
const std::uint16_t kFlagUtf8 = 0x0800;
// The local extra field is the 4-byte header of the 'UT' timestamp field plus 13 bytes of data
// (one flag byte and three 4-byte times); the central copy carries only the modification time, 4 +
// 1 + 4 = 9 bytes.
const std::size_t kLocalExtra = 17;
const std::size_t kCentralExtra = 9;
// Fixed parts of each record; Add and AddCentral add them to writ so that it stays in step with
// what putlocal, putcentral, putend and putextended write.
const std::size_t kLocalHeader = 30;
const std::size_t kCentralHeader = 46;
const std::size_t kEndRecord = 22;
const std::size_t kDescriptor = 16;
// Eleven random bytes and one check byte precede an encrypted entry's data, and they count toward
// its compressed size.
const unsigned kEncryptionHeader = 12;

const DWORD kFolderAttributes = 0x41C00010;
const DWORD kStreamAttributes = 0x80000000;

// How Add reads its source; the same values select the output kind in Create.
enum SourceKind { kHandle = 1, kFile = 2, kMemory = 3, kFolder = 4 };

// The 256-entry table of the reflected CRC-32 polynomial 0xEDB88320; it serves both crc32 and the
// cipher's key updates.
struct CrcTable {
    std::uint32_t entries[256];
    CrcTable()
    {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
    }
};

const std::uint32_t* crcTable()
{
    static const CrcTable table;  // made once, safely, on first use
    return table.entries;
}

// Nothing passes out of the handle interface: a failed allocation is a result code too.
template <class F>
ZRESULT guarded(F f)
{
    try {
        return f();
    } catch (...) {
        return ZR_NOALLOC;
    }
}

// Running CRC-32: the value is inverted on entry and exit, so results chain across calls, and
// crc32(crc32(0, a), b) equals the CRC of a followed by b, which lets read accumulate it block by
// block. A null pointer gives 0, not the crc passed in.
std::uint32_t crc32(std::uint32_t crc, const unsigned char* data, std::size_t len)
{
    if (!data)
        return 0;
    const std::uint32_t* table = crcTable();
    crc ^= 0xFFFFFFFFu;
    for (std::size_t i = 0; i < len; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Seconds since 1970 of a FILETIME.
std::int64_t filetime2timet(const FILETIME& ft)
{
    // FILETIME counts 100-nanosecond ticks; 116444736000000000 is the well-known tick count
    // between its epoch and the Unix epoch, and a second is 10,000,000 ticks, so that count gives
    // 0 and that count plus 10,000,000 gives 1.
    std::uint64_t value = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<std::int64_t>((value - 116444736000000000ULL) / 10000000ULL);
}

FILETIME timet2filetime(std::int64_t seconds)
{
    // The inverse of filetime2timet: seconds are turned back into ticks and the epoch offset is
    // added.
    std::uint64_t value = static_cast<std::uint64_t>(seconds) * 10000000ULL + 116444736000000000ULL;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return ft;
}

// Packs a local FILETIME into a DOS date and time. The DOS fields hold the years 1980 to 2107:
// an earlier time is given as the first moment they hold, a later one as the last, rather than
// wrapping to another century.
void filetime2dosdatetime(const FILETIME& ft, WORD* dosdate, WORD* dostime)
{
    SYSTEMTIME st;
    // A failed conversion is treated like an early time and is clamped to the first DOS moment.
    if (!FileTimeToSystemTime(&ft, &st) || st.wYear < 1980) {
        *dosdate = static_cast<WORD>((1 << 5) | 1);
        *dostime = 0;
        return;
    }
    if (st.wYear > 2107) {
        *dosdate = static_cast<WORD>((127 << 9) | (12 << 5) | 31);
        *dostime = static_cast<WORD>((23 << 11) | (59 << 5) | 29);
        return;
    }
    *dosdate = static_cast<WORD>(((st.wYear - 1980) & 0x7F) << 9 | (st.wMonth & 0x0F) << 5 | (st.wDay & 0x1F));
    *dostime = static_cast<WORD>((st.wHour & 0x1F) << 11 | (st.wMinute & 0x3F) << 5 | ((st.wSecond / 2) & 0x1F));
}

// The DOS timestamp (date high, time low) of a UTC FILETIME, in local time.
DWORD localDosTimestamp(const FILETIME& utc)
{
    FILETIME local;
    // If the conversion to local time fails, the UTC time is used as it stands.
    if (!FileTimeToLocalFileTime(&utc, &local))
        local = utc;
    WORD date = 0, time = 0;
    filetime2dosdatetime(local, &date, &time);
    // The time goes in the low 16 bits so that u32 writes it first, then the date, in the order
    // the zip headers expect.
    return (static_cast<DWORD>(date) << 16) | time;
}

// Access, modification and creation times in seconds since the Unix epoch, for the 'UT' extra
// field.
struct iztimes {
    std::int64_t atime;  // last access
    std::int64_t mtime;  // last write
    std::int64_t ctime;  // creation
};

// Now: the extended timestamps in true UTC seconds, the DOS fields in local time.
void currentTimes(iztimes* times, DWORD* timestamp)
{
    std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    times->atime = times->mtime = times->ctime = now;
    *timestamp = localDosTimestamp(timet2filetime(now));
}

// Fills whichever outputs are non-null from one GetFileInformationByHandle call.
ZRESULT GetFileInfo(HANDLE hf, DWORD* attr, long* size, iztimes* times, DWORD* timestamp)
{
    BY_HANDLE_FILE_INFORMATION bhi;
    if (!GetFileInformationByHandle(hf, &bhi))
        return ZR_NOFILE;
    DWORD fa = bhi.dwFileAttributes;
    bool isdir = (fa & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Keeps five Windows attribute bits in the low byte, then sets a high bit that differs for a
    // folder and a file, one bit on every entry, and one bit only when the file is not read-only.
    DWORD a = fa & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM
                    | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE);
    a |= isdir ? 0x40000000u : 0x80000000u;
    a |= 0x01000000u;
    if (!(fa & FILE_ATTRIBUTE_READONLY))
        a |= 0x00800000u;
    if (attr)
        *attr = a;
    if (size)
        *size = static_cast<std::int32_t>(GetFileSize(hf, nullptr));
    if (times) {
        times->atime = filetime2timet(bhi.ftLastAccessTime);
        times->mtime = filetime2timet(bhi.ftLastWriteTime);
        times->ctime = filetime2timet(bhi.ftCreationTime);
    }
    if (timestamp)
        *timestamp = localDosTimestamp(bhi.ftLastWriteTime);
    return ZR_OK;
}

// Output callback that returns the count actually written; Bytes::put and sflush compare it with
// the count given.
typedef unsigned (*WRITEFUNC)(void* param, const void* buf, unsigned size);

// One entry's header fields, kept from Add until AddCentral writes its central header; Add stores
// the compressed size in siz, the bytes read in len, the DOS timestamp in tim and the absolute
// offset of the local header in off.
struct zlist {
    std::uint16_t vem = kVersionMadeBy;
    std::uint16_t ver = kVersionNeeded;
    std::uint16_t flg = 0;
    std::uint16_t how = 0;
    std::uint32_t tim = 0;
    std::uint32_t crc = 0;
    std::uint32_t siz = 0;
    std::uint32_t len = 0;
    std::size_t nam = 0, ext = kLocalExtra, cext = kCentralExtra, com = 0;
    std::uint16_t dsk = 0;
    std::uint16_t att = 0;
    std::uint16_t lflg = 0;
    std::uint32_t atx = 0;
    std::uint32_t off = 0;
    unsigned char extra[kLocalExtra] = {};
    unsigned char cextra[kCentralExtra] = {};
    std::string iname;  // UTF-8, below kNameField bytes
    zlist* nxt = nullptr;
};

// One header assembled on the stack (the largest is a central header with the longest name)
// and written in one call.
class Bytes {
public:
    // A byte past the array sets m_overflow instead, and put then refuses the whole header.
    void u8(unsigned v)
    {
        if (m_size < sizeof m_b)
            m_b[m_size++] = static_cast<unsigned char>(v & 0xFF);
        else
            m_overflow = true;  // cannot happen with the name limits; refused all the same
    }
    void u16(unsigned v) { u8(v); u8(v >> 8); }
    void u32(std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    void raw(const void* p, std::size_t n)
    {
        const unsigned char* c = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i)
            u8(c[i]);
    }
    // Writes everything in one call: 0, or 10 when the count falls short.
    int put(WRITEFUNC wfunc, void* param) const
    {
        return !m_overflow && wfunc(param, m_b, m_size) == m_size ? 0 : 10;
    }
private:
    // 46 + 1024 + 17 = 1087 bytes: a central header takes 46 + nam + 9 and a local one 30 + nam +
    // 17, and nam stays below 1024, so both fit.
    unsigned char m_b[kCentralHeader + kNameField + kLocalExtra];
    unsigned m_size = 0;
    bool m_overflow = false;
};

// The fields both headers share, from the flags to the name's length.
void putEntryFields(Bytes& b, const zlist& z, std::uint16_t flags)
{
    // putlocal passes lflg and putcentral passes flg; Add sets the two equal before either is
    // written.
    b.u16(flags);
    b.u16(z.how);
    b.u32(z.tim);
    b.u32(z.crc);
    b.u32(z.siz);
    b.u32(z.len);
    b.u16(static_cast<unsigned>(z.nam));
}

// Add writes this once with a zero CRC and provisional sizes, and a second time over itself with
// the real values when the output can seek.
int putlocal(const zlist& z, WRITEFUNC wfunc, void* param)
{
    Bytes b;
    b.u32(0x04034B50);
    b.u16(z.ver);
    putEntryFields(b, z, z.lflg);
    b.u16(static_cast<unsigned>(z.ext));
    b.raw(z.iname.data(), z.nam);
    b.raw(z.extra, z.ext);
    return b.put(wfunc, param);
}

// The 16-byte data descriptor is written after the data when the local header cannot be rewritten.
int putextended(const zlist& z, WRITEFUNC wfunc, void* param)
{
    Bytes b;
    b.u32(0x08074B50);
    b.u32(z.crc);
    b.u32(z.siz);
    b.u32(z.len);
    return b.put(wfunc, param);
}

// Written by AddCentral for each record; off lets a reader find the entry's local header.
int putcentral(const zlist& z, WRITEFUNC wfunc, void* param)
{
    Bytes b;
    b.u32(0x02014B50);
    b.u16(z.vem);
    b.u16(z.ver);
    putEntryFields(b, z, z.flg);
    b.u16(static_cast<unsigned>(z.cext));
    b.u16(static_cast<unsigned>(z.com));
    b.u16(z.dsk);
    b.u16(z.att);
    b.u32(z.atx);
    b.u32(z.off);
    b.raw(z.iname.data(), z.nam);
    b.raw(z.cextra, z.cext);
    return b.put(wfunc, param);
}

// End record for a single-disk archive: both disk numbers are 0, the two entry counts are equal
// and the comment is empty. Add keeps entries below 65536, so the count fits 16 bits.
int putend(unsigned entries, std::uint32_t size, std::uint32_t offset, WRITEFUNC wfunc, void* param)
{
    Bytes b;
    b.u32(0x06054B50);
    b.u16(0);
    b.u16(0);
    b.u16(entries);
    b.u16(entries);
    b.u32(size);
    b.u32(offset);
    b.u16(0);
    return b.put(wfunc, param);
}

// Fills both extra fields with the 'UT' timestamp field: the id, the data size (13 locally, 5 in
// the central copy), flag 7 for all three times present, then the times as little-endian 32-bit
// values.
void putTimes(zlist& z, const iztimes& times)
{
    unsigned char* l = z.extra;
    l[0] = 'U';
    l[1] = 'T';
    l[2] = 13;
    l[3] = 0;
    l[4] = 7;
    // The times are cut to 32 bits and put in the order the field requires: modification, access,
    // creation.
    std::uint32_t values[3] = {static_cast<std::uint32_t>(times.mtime), static_cast<std::uint32_t>(times.atime),
                               static_cast<std::uint32_t>(times.ctime)};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            l[5 + 4 * i + k] = static_cast<unsigned char>(values[i] >> (8 * k));
    unsigned char* c = z.cextra;
    c[0] = 'U';
    c[1] = 'T';
    c[2] = 5;
    c[3] = 0;
    c[4] = 7;
    for (int k = 0; k < 4; ++k)
        c[5 + k] = static_cast<unsigned char>(values[0] >> (8 * k));
}

// The encryption header's random bytes come from the kernel: the C library's generator would
// make them predictable (and shared with any other caller of rand).
bool randomBytes(unsigned char* out, std::size_t n)
{
    // getrandom can return fewer bytes than asked for or be interrupted by a signal, so it is
    // called until all n bytes are filled; any other error fails.
    std::size_t done = 0;
    while (done < n) {
        ssize_t got = ::getrandom(out + done, n - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

class TZip {
public:
    // A null or empty password leaves the archive unencrypted.
    explicit TZip(const char* pwd)
    {
        if (pwd && *pwd)
            password = pwd;
    }
    // Frees the records still chained, which happens only when the archive was never closed;
    // AddCentral frees and unlinks them otherwise.
    ~TZip()
    {
        for (zlist* z = zfis; z;) {
            zlist* next = z->nxt;
            delete z;
            z = next;
        }
    }
    TZip(const TZip&) = delete;
    TZip& operator=(const TZip&) = delete;

    ZRESULT Create(void* z, unsigned len, DWORD flags);
    ZRESULT Add(const wchar_t* odstname, void* src, unsigned len, DWORD flags);
    ZRESULT AddCentral();
    ZRESULT Close();
    ZRESULT GetMemory(void** pbuf, unsigned long* plen);

    // Adapters through which the header writers and the compressor reach this archive by a void
    // pointer; all output passes through write, so encryption and error recording apply to it.
    static unsigned swrite(void* param, const void* buf, unsigned size)
    {
        if (size == 0)
            return 0;
        return static_cast<TZip*>(param)->write(buf, size);
    }
    // The compressor reads through read, so the source's CRC and byte count grow as it consumes
    // data.
    static unsigned sread(TState& s, char* buf, unsigned size)
    {
        return static_cast<TZip*>(s.param)->read(buf, size);
    }
    // Hands the compressor's output on; the count is cleared only once all of it was written,
    // so that a short write reaches the compressor as the failure it is.
    static unsigned sflush(void* param, const char* buf, unsigned* size)
    {
        if (*size == 0)
            return 0;
        unsigned written = static_cast<TZip*>(param)->write(buf, *size);
        if (written == *size)
            *size = 0;
        return written;
    }

private:
    ZRESULT open_file(const wchar_t* path);
    ZRESULT open_handle(HANDLE hf, unsigned len);
    ZRESULT open_mem(void* src, unsigned len);
    ZRESULT open_dir();
    void resetSource();
    unsigned read(char* buf, unsigned size);
    ZRESULT iclose();
    ZRESULT istore();
    ZRESULT ideflate(zlist* zfi);
    unsigned write(const void* buf, unsigned size);
    bool oseek(std::uint64_t pos);
    // Only the first error is kept, so later failures do not hide the cause.
    void fail(ZRESULT code)
    {
        if (oerr == ZR_OK)
            oerr = code;
    }

    std::string password;
    // mustclosehfout is set only when Create opened the file from a path, so a caller's handle
    // stays open after Close.
    HANDLE hfout = nullptr;
    bool mustclosehfout = false;
    HANDLE hmapout = nullptr;
    // Where the archive starts in the output: 0 for a new file or for memory, the handle's
    // position at Create otherwise. Stored offsets include it, and oseek adds it.
    std::uint64_t ooffset = 0;
    ZRESULT oerr = ZR_OK;
    // Bytes of archive written so far, counted from ooffset; it gives each entry's offset and the
    // start of the central directory.
    std::uint64_t writ = 0;
    bool ocanseek = false;
    // Memory output: obuf is the caller's block or a mapped view, opos the next write position and
    // mapsize the block's length.
    char* obuf = nullptr;
    std::uint64_t opos = 0, mapsize = 0;
    // Set once the central directory is written; Add then returns ZR_ENDED, and Close and
    // GetMemory do not write it again.
    bool hasputcen = false;
    // While set, write passes every byte through the cipher keys before output.
    bool encwriting = false;
    std::uint32_t keys[3] = {0, 0, 0};
    std::vector<char> encbuf;
    zlist* zfis = nullptr;
    zlist* zlast = nullptr;  // appending at the tail costs one step, whatever the count
    unsigned entries = 0;
    // The compressor state, made for the first deflated entry and reused for the rest.
    std::unique_ptr<TState> state;

    // The current source.
    DWORD attr = 0;
    iztimes times = {0, 0, 0};
    DWORD timestamp = 0;
    // isize is -1 for a stream of unknown length, and it becomes the number of bytes actually read
    // once iclose runs.
    bool iseekable = false;
    long isize = 0;
    std::uint64_t ired = 0;
    std::uint32_t crc = 0;
    HANDLE hfin = nullptr;
    bool selfclosehf = false;
    // Set by read when ReadFile fails; Add then reports ZR_READ for the entry.
    bool readfailed = false;
    const char* bufin = nullptr;
    unsigned lenin = 0, posin = 0;
    std::uint64_t csize = 0;  // the data as written, encryption header excluded

    char buf[kBufferSize];
};

ZRESULT TZip::Create(void* z, unsigned len, DWORD flags)
{
    // A TZip that already has an output or has written anything is refused, so each TZip is bound
    // to a single output.
    if (hfout || hmapout || obuf || writ != 0 || oerr != ZR_OK || hasputcen)
        return ZR_NOTINITED;
    if (flags == kHandle) {
        hfout = static_cast<HANDLE>(z);
        if (!hfout || hfout == INVALID_HANDLE_VALUE) {
            hfout = nullptr;
            return ZR_ARGS;
        }
        mustclosehfout = false;
        LONG high = 0;
        // Asking for the handle's position tests whether it can seek; if it cannot, entries get
        // data descriptors instead of rewritten headers.
        DWORD res = SetFilePointer(hfout, 0, &high, FILE_CURRENT);
        ocanseek = res != INVALID_SET_FILE_POINTER;
        ooffset = ocanseek ? (static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32) | res : 0;
        return ZR_OK;
    }
    if (flags == kFile) {
        const wchar_t* fn = static_cast<const wchar_t*>(z);
        if (!fn)
            return ZR_ARGS;
        // CREATE_ALWAYS replaces an existing file, and share mode 0 keeps other openers out while
        // the archive is written.
        HANDLE hf = CreateFile(fn, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hf == INVALID_HANDLE_VALUE)
            return ZR_NOFILE;
        hfout = hf;
        mustclosehfout = true;
        ocanseek = true;
        ooffset = 0;
        return ZR_OK;
    }
    if (flags == kMemory) {
        // A memory archive needs its size up front. With no block given, an anonymous mapping of
        // len bytes backed by the paging file is made, and Close releases it.
        if (len == 0)
            return ZR_MEMSIZE;
        if (z) {
            obuf = static_cast<char*>(z);
        } else {
            hmapout = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, len, nullptr);
            if (!hmapout)
                return ZR_NOALLOC;
            obuf = static_cast<char*>(MapViewOfFile(hmapout, FILE_MAP_ALL_ACCESS, 0, 0, len));
            if (!obuf) {
                CloseHandle(hmapout);
                hmapout = nullptr;
                return ZR_NOALLOC;
            }
        }
        ocanseek = true;
        opos = 0;
        mapsize = len;
        return ZR_OK;
    }
    return ZR_ARGS;
}

// Returns the bytes taken and records the first failure in oerr: ZR_MEMSIZE when the block is
// full, ZR_WRITE on a failed or short file write.
unsigned TZip::write(const void* data, unsigned size)
{
    const char* srcbuf = static_cast<const char*>(data);
    if (encwriting) {
        // encbuf grows to twice the request so that later writes of similar size reuse it; only
        // the first size bytes are used.
        if (encbuf.size() < size)
            encbuf.resize(2 * static_cast<std::size_t>(size));
        for (unsigned i = 0; i < size; ++i)
            encbuf[i] = static_cast<char>(zencode(keys, static_cast<unsigned char>(srcbuf[i])));
        srcbuf = encbuf.data();
    }
    if (obuf) {
        // A block of N bytes holds at most N - 1 bytes of archive.
        if (opos + size < mapsize) {
            std::memcpy(obuf + opos, srcbuf, size);
            opos += size;
            return size;
        }
        fail(ZR_MEMSIZE);
        return 0;
    }
    if (hfout) {
        DWORD written = 0;
        if (!WriteFile(hfout, srcbuf, size, &written, nullptr) || written != size)
            fail(ZR_WRITE);
        return written;
    }
    fail(ZR_NOTINITED);
    return 0;
}

// pos is relative to the archive's start. For a file the handle is moved to ooffset + pos, and the
// position it reports back must match exactly.
bool TZip::oseek(std::uint64_t pos)
{
    if (!ocanseek) {
        fail(ZR_SEEK);
        return false;
    }
    if (obuf) {
        if (pos < mapsize) {
            opos = pos;
            return true;
        }
        fail(ZR_MEMSIZE);
        return false;
    }
    if (hfout) {
        std::uint64_t target = ooffset + pos;
        LONG high = static_cast<LONG>(target >> 32);
        DWORD low = SetFilePointer(hfout, static_cast<LONG>(target & 0xFFFFFFFFu), &high, FILE_BEGIN);
        if (low != (target & 0xFFFFFFFFu) || static_cast<DWORD>(high) != (target >> 32)) {
            fail(ZR_SEEK);
            return false;
        }
        return true;
    }
    fail(ZR_NOTINITED);
    return false;
}

// Clears the per-entry read state before each open; attr and times are not cleared, because every
// successful open sets them.
void TZip::resetSource()
{
    hfin = nullptr;
    bufin = nullptr;
    selfclosehf = false;
    crc = 0;
    isize = 0;
    ired = 0;
    csize = 0;
    lenin = posin = 0;
    readfailed = false;
}

// selfclosehf is set only after open_handle succeeds, because open_handle starts with resetSource;
// iclose then closes the handle.
ZRESULT TZip::open_file(const wchar_t* fn)
{
    resetSource();
    if (!fn)
        return ZR_ARGS;
    HANDLE hf = CreateFile(fn, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hf == INVALID_HANDLE_VALUE)
        return ZR_NOFILE;
    ZRESULT res = open_handle(hf, 0);
    if (res != ZR_OK) {
        CloseHandle(hf);
        return res;
    }
    selfclosehf = true;
    return ZR_OK;
}

ZRESULT TZip::open_handle(HANDLE hf, unsigned len)
{
    resetSource();
    if (!hf || hf == INVALID_HANDLE_VALUE)
        return ZR_ARGS;
    // A handle whose position can be read is treated as a file: its attributes, size and times
    // come from it, and it is rewound so the whole file is read. Otherwise it is a stream: a
    // non-zero len gives its size, -1 marks the size unknown, and the current time is used.
    DWORD res = SetFilePointer(hf, 0, nullptr, FILE_CURRENT);
    if (res != INVALID_SET_FILE_POINTER) {
        ZRESULT r = GetFileInfo(hf, &attr, &isize, &times, &timestamp);
        if (r != ZR_OK)
            return r;
        if (SetFilePointer(hf, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
            return ZR_SEEK;
        iseekable = true;
    } else {
        attr = kStreamAttributes;
        isize = len == 0 ? -1 : static_cast<std::int32_t>(len);
        iseekable = false;
        currentTimes(&times, &timestamp);
    }
    hfin = hf;
    return ZR_OK;
}

// Memory sources count as seekable with a known size, and they get stream attributes and the
// current time.
ZRESULT TZip::open_mem(void* src, unsigned len)
{
    resetSource();
    if (!src || len == 0)
        return ZR_ARGS;
    bufin = static_cast<const char*>(src);
    lenin = len;
    posin = 0;
    attr = kStreamAttributes;
    isize = static_cast<std::int32_t>(len);
    iseekable = true;
    currentTimes(&times, &timestamp);
    return ZR_OK;
}

// A folder has no data, so only its attributes and the current time are set.
ZRESULT TZip::open_dir()
{
    resetSource();
    attr = kFolderAttributes;
    isize = 0;
    iseekable = false;
    currentTimes(&times, &timestamp);
    return ZR_OK;
}

// The CRC and ired are updated over the plain bytes; encryption happens later, in write.
unsigned TZip::read(char* data, unsigned size)
{
    unsigned n = 0;
    if (bufin) {
        unsigned left = lenin - posin;
        n = size < left ? size : left;
        if (n)
            std::memcpy(data, bufin + posin, n);
        posin += n;
    } else if (hfin) {
        DWORD got = 0;
        // A failed read ends the data and fails the entry, rather than store what came before
        // it as if it were the whole file.
        if (!ReadFile(hfin, data, size, &got, nullptr)) {
            readfailed = true;
            got = 0;
        }
        n = got;
    } else {
        fail(ZR_NOTINITED);
        return 0;
    }
    ired += n;
    crc = crc32(crc, reinterpret_cast<const unsigned char*>(data), n);
    return n;
}

// Closes only a handle opened from a path, and sets isize to the bytes actually read, so a stream
// of unknown length ends up with its real size.
ZRESULT TZip::iclose()
{
    if (selfclosehf && hfin)
        CloseHandle(hfin);
    hfin = nullptr;
    isize = static_cast<long>(ired);
    return ZR_OK;
}

// Copies the source unchanged in blocks of kBufferSize, and a short write ends the entry with
// ZR_MISSIZE. csize counts plain bytes, which equals the output because the cipher keeps the
// length.
ZRESULT TZip::istore()
{
    std::uint64_t size = 0;
    for (;;) {
        unsigned cin = read(buf, kBufferSize);
        if (cin == 0 || cin == 0xFFFFFFFFu)
            break;
        unsigned cout = write(buf, cin);
        if (cout != cin)
            return ZR_MISSIZE;
        size += cin;
    }
    csize = size;
    return ZR_OK;
}

// Runs the compressor at level 8 with buf as its buffer, reading through sread and flushing
// through sflush into write. The record's att and flg fields are passed by address to ct_init and
// lm_init. deflate's return value is taken as the compressed size, and an error set in s.err fails
// the entry.
ZRESULT TZip::ideflate(zlist* zfi)
{
    if (!state) {
        state.reset(new (std::nothrow) TState());
        if (!state)
            return ZR_NOALLOC;
    }
    TState& s = *state;
    s.err = nullptr;
    s.readfunc = sread;
    s.flush_outbuf = sflush;
    s.param = this;
    s.level = 8;
    s.ts.static_dtree[0].dl = 0;
    s.ds.window_size = 0;
    bi_init(s, buf, kBufferSize, 1);
    ct_init(s, &zfi->att);
    lm_init(s, s.level, &zfi->flg);
    csize = deflate(s);
    // The kept state holds no pointer back to this archive between entries.
    s.param = nullptr;
    return s.err ? ZR_FLATE : ZR_OK;
}

ZRESULT TZip::Add(const wchar_t* odstname, void* src, unsigned len, DWORD flags)
{
    // Once any failure is recorded in oerr, every later Add is refused with ZR_FAILED.
    if (oerr != ZR_OK)
        return ZR_FAILED;
    if (hasputcen)
        return ZR_ENDED;
    if (flags != kHandle && flags != kFile && flags != kMemory && flags != kFolder)
        return ZR_ARGS;
    const bool isdir = flags == kFolder;
    // Folders carry no data and are never encrypted.
    const bool encrypt = !password.empty() && !isdir;
    const unsigned passex = encrypt ? kEncryptionHeader : 0;

    // The name, checked whole before anything is written: it must convert, and fit the field
    // with a folder's slash and the terminator.
    if (!odstname || !*odstname)
        return ZR_ARGS;
    if (std::wcslen(odstname) > kMaxWideName)
        return ZR_ARGS;
    // Backslashes become forward slashes, the separator zip names use.
    std::wstring dstname(odstname);
    for (wchar_t& c : dstname)
        if (c == L'\\')
            c = L'/';
    std::string name;
    try {
        name = toUTF8Path(dstname);
    } catch (...) {
        return ZR_ARGS;
    }
    // A folder name gets a trailing slash, so a 1023-character ASCII folder name becomes 1024
    // bytes and is refused by the next check.
    if (isdir && name.back() != '/')
        name += '/';
    if (name.size() >= kNameField)
        return ZR_ARGS;
    // Any byte of 0x80 or above sets the UTF-8 flag (bit 11) on the entry.
    bool ascii = true;
    for (unsigned char c : name)
        ascii = ascii && c < 0x80;

    // No Zip64: the 65536th entry, or one that would start past 4 GiB, cannot be described.
    if (entries >= kMaxEntries || ooffset + writ > kMax32) {
        fail(ZR_WRITE);
        return ZR_WRITE;
    }

    // Folders and names with one of HasZipSuffix's suffixes are stored (method 0); everything else
    // is deflated (method 8).
    const int method = (isdir || HasZipSuffix(dstname.c_str())) ? 0 : 8;

    ZRESULT openres;
    if (flags == kFile)
        openres = open_file(static_cast<const wchar_t*>(src));
    else if (flags == kHandle)
        openres = open_handle(static_cast<HANDLE>(src), len);
    else if (flags == kMemory)
        openres = open_mem(src, len);
    else
        openres = open_dir();
    if (openres != ZR_OK)
        return openres;

    // The first eleven header bytes are random; the last one, the check byte, is filled in once
    // the keys are set.
    unsigned char header[kEncryptionHeader];
    if (encrypt && !randomBytes(header, kEncryptionHeader - 1)) {
        iclose();
        return ZR_NOTINITED;
    }

    // The record stays owned here until the entry succeeds, so an early return frees it and leaves
    // no record for the central directory.
    std::unique_ptr<zlist> zfi(new (std::nothrow) zlist());
    if (!zfi) {
        iclose();
        return ZR_NOALLOC;
    }
    zfi->iname = name;
    zfi->nam = name.size();
    zfi->tim = timestamp;
    zfi->flg = static_cast<std::uint16_t>(kFlagDescriptor | (encrypt ? kFlagEncrypted : 0) | (ascii ? 0 : kFlagUtf8));
    zfi->lflg = zfi->flg;
    zfi->how = static_cast<std::uint16_t>(method);
    // The local header is written first with a zero CRC. A stored source of known size announces
    // its size plus the 12-byte encryption header, and a deflated or unknown-size one announces 0;
    // a 1000-byte stored file with a password announces 1012.
    zfi->siz = (method == 0 && isize >= 0) ? static_cast<std::uint32_t>(isize) + passex : 0;
    zfi->len = static_cast<std::uint32_t>(isize);
    zfi->atx = attr;
    // off is the absolute position in the output, ooffset included.
    zfi->off = static_cast<std::uint32_t>(ooffset + writ);
    putTimes(*zfi, times);

    if (putlocal(*zfi, swrite, this) != 0) {
        iclose();
        fail(ZR_WRITE);
        return ZR_WRITE;
    }
    // 30 + nam + 17 bytes: the local header with its timestamp field.
    writ += kLocalHeader + zfi->nam + zfi->ext;
    if (oerr != ZR_OK) {
        iclose();
        return oerr;
    }

    if (encrypt) {
        // The keys start from the traditional zip cipher's constants and are updated with each
        // password byte.
        keys[0] = 0x12345678u;
        keys[1] = 0x23456789u;
        keys[2] = 0x34567890u;
        for (unsigned char c : password)
            update_keys(keys, c);
        // With a data descriptor the check byte is the high byte of the DOS time, which a
        // reader knows before it has the CRC.
        header[kEncryptionHeader - 1] = static_cast<unsigned char>((timestamp >> 8) & 0xFF);
        // The twelve bytes are encrypted in turn, so the key state runs on into the entry's data,
        // which write encrypts while encwriting is set.
        for (unsigned i = 0; i < kEncryptionHeader; ++i)
            header[i] = zencode(keys, header[i]);
        if (write(header, kEncryptionHeader) != kEncryptionHeader) {
            iclose();
            fail(ZR_WRITE);
            return oerr;
        }
        writ += kEncryptionHeader;
    }

    ZRESULT writeres = ZR_OK;
    encwriting = encrypt;
    if (method == 8)
        writeres = ideflate(zfi.get());
    else if (!isdir)
        writeres = istore();
    else
        csize = 0;
    encwriting = false;
    // The read failure is captured before iclose and checked after it, so the source is closed on
    // every path.
    const bool readfault = readfailed;
    iclose();
    // writ advances by the data written even when the entry then fails, which keeps it in step
    // with the output.
    writ += csize;
    if (oerr != ZR_OK)
        return oerr;
    if (readfault)
        return ZR_READ;
    if (writeres != ZR_OK)
        return ZR_WRITE;

    // The zip compressed size counts the encryption header, which csize leaves out.
    const std::uint64_t compressed = csize + passex;
    if (ired > kMax32 || compressed > kMax32 || ooffset + writ > kMax32) {
        fail(ZR_WRITE);
        return ZR_WRITE;
    }
    const std::uint32_t sizeInLocalHeader = zfi->siz;
    zfi->crc = crc;
    zfi->siz = static_cast<std::uint32_t>(compressed);
    zfi->len = static_cast<std::uint32_t>(ired);

    // On a seekable output an unencrypted entry is finished by clearing the descriptor flag,
    // rewriting its local header in place with the real CRC and sizes, and returning to the end.
    // Encrypted entries keep the descriptor, because their check byte came from the time, which is
    // what a reader compares when that flag is set.
    if (ocanseek && !encrypt) {
        zfi->flg = static_cast<std::uint16_t>(zfi->flg & ~kFlagDescriptor);
        zfi->lflg = zfi->flg;
        // zfi->off - ooffset turns the absolute offset back into one relative to the archive's
        // start, which is what oseek expects.
        if (!oseek(zfi->off - ooffset))
            return oerr;
        if (putlocal(*zfi, swrite, this) != 0) {
            fail(ZR_WRITE);
            return oerr;
        }
        if (!oseek(writ))
            return oerr;
    } else {
        // The local header already written cannot be corrected: a stored entry must be the
        // size it announced there.
        if (method == 0 && sizeInLocalHeader != zfi->siz)
            return ZR_NOCHANGE;
        // Otherwise a data descriptor after the data carries the CRC and the sizes.
        if (putextended(*zfi, swrite, this) != 0) {
            fail(ZR_WRITE);
            return oerr;
        }
        writ += kDescriptor;
        zfi->flg = zfi->lflg;
    }
    if (oerr != ZR_OK)
        return oerr;

    // Records are appended at the tail, so the central directory lists entries in the order they
    // were added.
    zlist* record = zfi.release();
    if (zlast)
        zlast->nxt = record;
    else
        zfis = record;
    zlast = record;
    ++entries;
    return ZR_OK;
}

// Writes one central header per record in the order added and frees each record as it goes, so the
// list is empty afterwards whatever happens; after the first failed write the remaining records
// are freed but not written. The end record then gives the count, the directory's size and its
// absolute offset, each checked against 32 bits.
ZRESULT TZip::AddCentral()
{
    const std::uint64_t start = writ;
    bool ok = true;
    unsigned count = 0;
    for (zlist* z = zfis; z;) {
        if (ok && putcentral(*z, swrite, this) != 0)
            ok = false;
        writ += kCentralHeader + z->nam + z->cext + z->com;
        ++count;
        zlist* next = z->nxt;
        delete z;
        z = next;
    }
    zfis = zlast = nullptr;
    entries = 0;
    if (ok) {
        const std::uint64_t offset = ooffset + start;
        const std::uint64_t size = writ - start;
        if (offset > kMax32 || size > kMax32 || putend(count, static_cast<std::uint32_t>(size),
                                                       static_cast<std::uint32_t>(offset), swrite, this) != 0)
            ok = false;
        else
            writ += kEndRecord;
    }
    if (!ok) {
        fail(ZR_WRITE);
        return ZR_WRITE;
    }
    return ZR_OK;
}

// Writes the central directory unless GetMemory already did, releases a mapping Create made, and
// closes the output only if Create opened it; a failed close becomes ZR_WRITE only when nothing
// failed before.
ZRESULT TZip::Close()
{
    ZRESULT res = ZR_OK;
    if (!hasputcen)
        res = AddCentral();
    hasputcen = true;
    if (hmapout) {
        UnmapViewOfFile(obuf);
        CloseHandle(hmapout);
        hmapout = nullptr;
    }
    // obuf is dropped for a caller's block as well, and that block is never freed here.
    obuf = nullptr;
    if (hfout && mustclosehfout && !CloseHandle(hfout) && res == ZR_OK)
        res = ZR_WRITE;
    hfout = nullptr;
    return res;
}

// This also ends the archive: the central directory is written and later Adds return ZR_ENDED. The
// block and the byte count are handed out even when writing failed, and an archive written to a
// file or handle gets ZR_NOTMMAP.
ZRESULT TZip::GetMemory(void** pbuf, unsigned long* plen)
{
    ZRESULT res = ZR_OK;
    if (!hasputcen)
        res = AddCentral();
    hasputcen = true;
    if (pbuf)
        *pbuf = obuf;
    if (plen)
        *plen = static_cast<unsigned long>(writ);
    if (res != ZR_OK)
        return res;
    if (!obuf)
        return ZR_NOTMMAP;
    return ZR_OK;
}

} // namespace

// The object behind an HZIP: a mode flag and the archive it owns.
struct HZIP__ {
    DWORD flag;
    TZip* zip;
};

namespace {

// The flag of a handle made for creating an archive; IsZipHandleZ accepts no other value.
const DWORD kCreating = 2;

// Every handle returned by CreateZipInternal and not yet closed, in a function-local static built
// on first use.
std::set<const HZIP__*>& liveHandles()
{
    static std::set<const HZIP__*> handles;
    return handles;
}

// Builds the TZip, binds it to its output and registers the handle. On any failure everything made
// so far is released, lasterrorZ holds the cause, and null is returned.
HZIP CreateZipInternal(void* z, unsigned len, DWORD flags, const char* password)
{
    TZip* zip = nullptr;
    try {
        zip = new TZip(password);
    } catch (...) {
        lasterrorZ = ZR_NOALLOC;
        return nullptr;
    }
    lasterrorZ = guarded([&] { return zip->Create(z, len, flags); });
    if (lasterrorZ != ZR_OK) {
        delete zip;
        return nullptr;
    }
    HZIP__* han = new (std::nothrow) HZIP__;
    if (!han) {
        // Close releases the output that Create opened or mapped before the archive is deleted.
        guarded([&] { return zip->Close(); });
        delete zip;
        lasterrorZ = ZR_NOALLOC;
        return nullptr;
    }
    han->flag = kCreating;
    han->zip = zip;
    try {
        liveHandles().insert(han);
    } catch (...) {
        guarded([&] { return zip->Close(); });
        delete zip;
        delete han;
        lasterrorZ = ZR_NOALLOC;
        return nullptr;
    }
    return han;
}

// The archive behind a handle, or the code that refuses it.
ZRESULT archiveOf(HZIP hz, TZip** zip)
{
    // A null handle gives ZR_ARGS and one not in the live set gives ZR_ZMODE; the handle is read
    // only after it passes both checks.
    if (!hz)
        return ZR_ARGS;
    if (!IsZipHandleZ(hz))
        return ZR_ZMODE;
    *zip = hz->zip;
    return ZR_OK;
}

ZRESULT ZipAddInternal(HZIP hz, const wchar_t* dstname, void* src, unsigned len, DWORD flags)
{
    TZip* zip = nullptr;
    lasterrorZ = archiveOf(hz, &zip);
    if (lasterrorZ != ZR_OK)
        return lasterrorZ;
    // Any exception out of Add comes back as ZR_NOALLOC.
    lasterrorZ = guarded([&] { return zip->Add(dstname, src, len, flags); });
    return lasterrorZ;
}

} // namespace

HZIP CreateZip(const wchar_t* path, const char* password)
{
    // Create takes a void pointer for every kind of output; the path is only read.
    return CreateZipInternal(const_cast<wchar_t*>(path), 0, kFile, password);
}

HZIP CreateZip(void* memory, unsigned int len, const char* password)
{
    return CreateZipInternal(memory, len, kMemory, password);
}

HZIP CreateZipHandle(HANDLE handle, const char* password)
{
    return CreateZipInternal(handle, 0, kHandle, password);
}

ZRESULT ZipAdd(HZIP hz, const wchar_t* dstname, const wchar_t* path)
{
    return ZipAddInternal(hz, dstname, const_cast<wchar_t*>(path), 0, kFile);
}

ZRESULT ZipAdd(HZIP hz, const wchar_t* dstname, void* memory, unsigned int len)
{
    return ZipAddInternal(hz, dstname, memory, len, kMemory);
}

ZRESULT ZipAddHandle(HZIP hz, const wchar_t* dstname, HANDLE handle)
{
    // Without a length, a handle that cannot seek is read as a stream of unknown size.
    return ZipAddInternal(hz, dstname, handle, 0, kHandle);
}

ZRESULT ZipAddHandle(HZIP hz, const wchar_t* dstname, HANDLE handle, unsigned int len)
{
    return ZipAddInternal(hz, dstname, handle, len, kHandle);
}

ZRESULT ZipAddFolder(HZIP hz, const wchar_t* dstname)
{
    // Folders are given no source, and Add opens none for them.
    return ZipAddInternal(hz, dstname, nullptr, 0, kFolder);
}

ZRESULT ZipGetMemory(HZIP hz, void** memory, unsigned long* len)
{
    // A null handle also clears the outputs the caller passed in.
    if (!hz) {
        if (memory)
            *memory = nullptr;
        if (len)
            *len = 0;
        lasterrorZ = ZR_ARGS;
        return lasterrorZ;
    }
    TZip* zip = nullptr;
    lasterrorZ = archiveOf(hz, &zip);
    if (lasterrorZ != ZR_OK)
        return lasterrorZ;
    lasterrorZ = guarded([&] { return zip->GetMemory(memory, len); });
    return lasterrorZ;
}

// The archive and the handle are freed and unregistered even when Close fails, so later calls with
// this handle get ZR_ZMODE; the result of Close is returned.
ZRESULT CloseZipZ(HZIP hz)
{
    TZip* zip = nullptr;
    lasterrorZ = archiveOf(hz, &zip);
    if (lasterrorZ != ZR_OK)
        return lasterrorZ;
    lasterrorZ = guarded([&] { return zip->Close(); });
    delete zip;
    liveHandles().erase(hz);
    delete hz;
    return lasterrorZ;
}

bool IsZipHandleZ(const void* hz)
{
    if (!hz)
        return false;
    const HZIP__* han = static_cast<const HZIP__*>(hz);
    // Only handles made here and not yet closed are read at all.
    return liveHandles().count(han) != 0 && han->flag == kCreating;
}

// Copies at most len - 1 characters plus a terminator and returns the full message length, so a
// caller can pass null or 0 first to size its buffer. With len 5, ZR_OK fills "Succ" and returns
// 7.
unsigned int FormatZipMessageZ(ZRESULT code, char* buf, unsigned int len)
{
    if (code == ZR_RECENT)
        code = lasterrorZ;
    const char* msg = "unknown zip result code";
    switch (code) {
    case ZR_OK: msg = "Success"; break;
    case ZR_NODUPH: msg = "Culdn't duplicate handle"; break;
    case ZR_NOFILE: msg = "Couldn't create/open file"; break;
    case ZR_NOALLOC: msg = "Failed to allocate memory"; break;
    case ZR_WRITE: msg = "Error writing to file"; break;
    case ZR_NOTFOUND: msg = "File not found in the zipfile"; break;
    case ZR_MORE: msg = "Still more data to unzip"; break;
    case ZR_CORRUPT: msg = "Zipfile is corrupt or not a zipfile"; break;
    case ZR_READ: msg = "Error reading file"; break;
    case ZR_ARGS: msg = "Caller: faulty arguments"; break;
    case ZR_NOTMMAP: msg = "Caller: can only get memory of a memory zipfile"; break;
    case ZR_MEMSIZE: msg = "Caller: not enough space allocated for memory zipfile"; break;
    case ZR_FAILED: msg = "Caller: there was a previous error"; break;
    case ZR_ENDED: msg = "Caller: additions to the zip have already been ended"; break;
    case ZR_MISSIZE: msg = "Zip-bug: the anticipated size turned out wrong"; break;
    case ZR_PARTIALUNZ: msg = "Caller: the file had already been partially unzipped"; break;
    case ZR_ZMODE: msg = "Caller: mixing creation and opening of zip"; break;
    case ZR_NOTINITED: msg = "Zip-bug: internal initialisation not completed"; break;
    case ZR_SEEK: msg = "Zip-bug: trying to seek the unseekable"; break;
    case ZR_NOCHANGE: msg = "Zip-bug: tried to change mind, but not allowed"; break;
    case ZR_FLATE: msg = "Zip-bug: an internal error during flation"; break;
    default: break;
    }
    unsigned int mlen = static_cast<unsigned int>(std::strlen(msg));
    if (!buf || len == 0)
        return mlen;
    unsigned int n = mlen < len - 1 ? mlen : len - 1;
    std::memcpy(buf, msg, n);
    buf[n] = '\0';
    return mlen;
}

// Finds the last dot and compares everything from it to the end with each listed suffix, ASCII
// letters without regard to case: "data.ZIP" and "a.tar.gz" match, while "a.zip.bak" and a name
// with no dot do not.
bool HasZipSuffix(const wchar_t* name)
{
    if (!name || !*name)
        return false;
    const wchar_t* ext = name + std::wcslen(name);
    while (ext != name && *ext != L'.')
        --ext;
    // The scan stops at the first character, so there the name has a dot only if it starts with
    // one, as ".gz" does.
    if (ext == name && *ext != L'.')
        return false;
    static const char* const suffixes[] = {".Z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"};
    for (const char* s : suffixes) {
        const wchar_t* a = ext;
        const char* b = s;
        auto lower = [](unsigned c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
        while (*a && *b && lower(static_cast<unsigned>(*a)) == lower(static_cast<unsigned char>(*b))) {
            ++a;
            ++b;
        }
        if (!*a && !*b)
            return true;
    }
    return false;
}

// The traditional zip cipher's key update: keys[0] takes a CRC-32 step over the byte, keys[1] a
// linear congruential step over keys[0]'s low byte, and keys[2] a CRC-32 step over keys[1]'s high
// byte.
void update_keys(std::uint32_t* keys, unsigned char c)
{
    const std::uint32_t* table = crcTable();
    keys[0] = table[(keys[0] ^ c) & 0xFF] ^ (keys[0] >> 8);
    keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
    keys[2] = table[(keys[2] ^ (keys[1] >> 24)) & 0xFF] ^ (keys[2] >> 8);
}

unsigned char decrypt_byte(const std::uint32_t* keys)
{
    // Only the low 16 bits of keys[2] are used, with bit 1 always set; the second byte of the
    // product is the keystream byte.
    unsigned t = (keys[2] & 0xFFFD) | 2;
    return static_cast<unsigned char>(((t * (t ^ 1)) >> 8) & 0xFF);
}

// The keystream byte is taken before the keys are updated, and the update uses the plain byte, so
// a reader that decrypts first and then updates stays in step.
unsigned char zencode(std::uint32_t* keys, unsigned char c)
{
    unsigned char t = decrypt_byte(keys);
    update_keys(keys, c);
    return static_cast<unsigned char>(t ^ c);
}

} // namespace svtrengine
