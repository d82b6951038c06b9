// The engine's own zip writer: a new archive in a file, on an open file handle or in a block of
// memory; entries from files, open handles, memory blocks, or empty folders; each deflated (our
// own compressor) or stored when its name already says it is compressed; optionally protected
// with the traditional PKWARE encryption. It only writes: it never reads an archive.
//
// A C-style interface of opaque handles and numeric result codes (0 success). Nothing here
// throws. Every call of the handle interface also stores its code in lasterrorZ. Calls are not
// guarded: callers on several threads serialise them.
//
// Limits: no Zip64. An archive holds at most 65535 entries and every size and offset stays
// below 4 GiB; an addition that would pass a limit fails and the archive takes no more entries.
#pragma once

#include "foundation/Compatibility.h"

#include <cstdint>

namespace svtrengine {

typedef DWORD ZRESULT;

const ZRESULT ZR_OK = 0x00000000;
const ZRESULT ZR_RECENT = 0x00000001;       // FormatZipMessageZ only: the last result
const ZRESULT ZR_NODUPH = 0x00000100;
const ZRESULT ZR_NOFILE = 0x00000200;
const ZRESULT ZR_NOALLOC = 0x00000300;
const ZRESULT ZR_WRITE = 0x00000400;
const ZRESULT ZR_NOTFOUND = 0x00000500;
const ZRESULT ZR_MORE = 0x00000600;
const ZRESULT ZR_CORRUPT = 0x00000700;
const ZRESULT ZR_READ = 0x00000800;
const ZRESULT ZR_ARGS = 0x00010000;
const ZRESULT ZR_NOTMMAP = 0x00020000;
const ZRESULT ZR_MEMSIZE = 0x00030000;
const ZRESULT ZR_FAILED = 0x00040000;
const ZRESULT ZR_ENDED = 0x00050000;
const ZRESULT ZR_MISSIZE = 0x00060000;
const ZRESULT ZR_PARTIALUNZ = 0x00070000;
const ZRESULT ZR_ZMODE = 0x00080000;
const ZRESULT ZR_NOTINITED = 0x01000000;
const ZRESULT ZR_SEEK = 0x02000000;
const ZRESULT ZR_NOCHANGE = 0x04000000;
const ZRESULT ZR_FLATE = 0x05000000;

// An archive being written. Only pointers made by the create calls and not yet closed are
// handles; anything else is refused.
struct HZIP__;
typedef HZIP__* HZIP;

// The result of the last call of the handle interface.
extern ZRESULT lasterrorZ;

// A new archive in a file created (or truncated) at path. password may be null or empty (no
// encryption). Null on failure (lasterrorZ tells why).
HZIP CreateZip(const wchar_t* path, const char* password);
// A new archive in the caller's block of len bytes (the archive uses at most len - 1 of them),
// or, with a null block, in one of len bytes that the archive allocates and CloseZipZ frees.
HZIP CreateZip(void* memory, unsigned int len, const char* password);
// A new archive written to an open, writable handle from its current position (every offset in
// the archive counts from the handle's start, so an archive appended to other bytes stays
// valid). A handle that cannot seek (a pipe) gets data descriptors. Never closed by the archive.
HZIP CreateZipHandle(HANDLE handle, const char* password);

// An entry named dstname (backslashes become slashes) from the file at path.
ZRESULT ZipAdd(HZIP hz, const wchar_t* dstname, const wchar_t* path);
// An entry from len bytes of memory (len must not be 0).
ZRESULT ZipAdd(HZIP hz, const wchar_t* dstname, void* memory, unsigned int len);
// An entry from an open, readable handle. A handle that can seek is read from its beginning;
// one that cannot (a pipe) is read to its end, len announcing its size (0: not announced).
// Never closed by the archive.
ZRESULT ZipAddHandle(HZIP hz, const wchar_t* dstname, HANDLE handle);
ZRESULT ZipAddHandle(HZIP hz, const wchar_t* dstname, HANDLE handle, unsigned int len);
// An empty folder entry; a slash is appended to the name when it has none.
ZRESULT ZipAddFolder(HZIP hz, const wchar_t* dstname);
// Finishes the archive if it is not finished yet and gives its block and length. A file
// archive is finished all the same and answers ZR_NOTMMAP.
ZRESULT ZipGetMemory(HZIP hz, void** memory, unsigned long* len);
// Finishes the archive if needed, releases everything and frees the handle.
ZRESULT CloseZipZ(HZIP hz);
bool IsZipHandleZ(const void* hz);
// The text of a code (ZR_RECENT: of lasterrorZ). At most len - 1 characters and a zero byte go
// into buf; the full length of the text is returned (null buf or len 0: only the length).
unsigned int FormatZipMessageZ(ZRESULT code, char* buf, unsigned int len);

// Whether a name ends in the suffix of an already compressed kind (.Z, .zip, .zoo, .arc, .lzh,
// .arj, .gz, .tgz, ignoring case): such entries are stored, all others deflated.
bool HasZipSuffix(const wchar_t* name);

// The traditional PKWARE encryption of the zip application note.
void update_keys(std::uint32_t* keys, unsigned char c);
unsigned char decrypt_byte(const std::uint32_t* keys);
unsigned char zencode(std::uint32_t* keys, unsigned char c);

} // namespace svtrengine
