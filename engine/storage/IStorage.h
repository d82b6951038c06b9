// Structured storage under the Windows interface names, over libgsf.
//
// Plain classes: no reference counting, no virtual operations. Every operation that reports
// success or failure returns an int, 0 for success and 1 for failure (IStream::Close alone
// returns nonzero for success). Nothing here throws.
//
// An input storage reads an existing compound file. An output storage collects what is
// written into it (streams, copies of elements of an input file, sub-storages) and writes the
// whole compound file when the root storage is released. Collecting first is what lets the
// output hold several large streams written alternately (libgsf's writer accepts only one
// large stream at a time), copy storages recursively and really remove elements again.
//
// Element names are UTF-8 inside (libgsf's encoding); wide names are converted without the
// process locale, and a name that cannot be converted is a failure.
#pragma once

#include "foundation/Compatibility.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct _GsfInput GsfInput;
typedef struct _GsfInfile GsfInfile;

// ---- Windows types of the storage interfaces ----------------------------------------------
struct _GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
typedef _GUID GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef GUID FMTID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef const FMTID& REFFMTID;

// Byte-for-byte comparison over all 16 bytes.
inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

// The engine's own identifier of the property-set interface; compared only against itself.
static const IID IID_IPropertySetStorage = {0x7D688A70, 0xC613, 0x11D0, {0x99, 0x9B, 0x00, 0xC0, 0x4F, 0xD6, 0x55, 0xE1}};

typedef wchar_t** SNB;

typedef struct tagSTATSTG {
    LPWSTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
} STATSTG;

enum { STGTY_STORAGE = 1, STGTY_STREAM = 2 };
enum { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1 };
enum { STGC_DEFAULT = 0, STGC_CONSOLIDATE = 8 };
enum { STGMOVE_MOVE = 0, STGMOVE_COPY = 1 };
#define STGM_READ 0x00000000
#define STGM_WRITE 0x00000001
#define STGM_READWRITE 0x00000002
#define STGM_SHARE_EXCLUSIVE 0x00000010
#define STGM_SHARE_DENY_WRITE 0x00000020
#define STGM_CREATE 0x00001000

// 0 reads an existing compound file, 1 creates a new one.
enum StorageMode { STORAGE_MODE_INPUT = 0, STORAGE_MODE_OUTPUT = 1 };

class IStream;
class IEnumSTATSTG;

namespace svtrengine {
namespace storage_detail {
struct OutputNode;
struct OutputFile;
} // namespace storage_detail

// Starts libgsf and GLib's type system once per process; later calls do nothing. The
// storage functions below call it themselves, so calling it early is optional.
void initStorageLibrary();
// Whether initStorageLibrary has run (and shutdownStorageLibrary has not run since).
bool storageLibraryStarted();
// Stops libgsf when initStorageLibrary started it; no storage may be in use. A later
// initStorageLibrary starts it again.
void shutdownStorageLibrary();
} // namespace svtrengine

class IStorage {
public:
    // Stores path (UTF-8) and mode; opens nothing.
    IStorage(std::string path, StorageMode mode);
    // An input storage on a source that it keeps one reference to (taken over from the caller).
    IStorage(std::string path, GsfInput* source, StorageMode mode);
    ~IStorage();
    IStorage(const IStorage&) = delete;
    IStorage& operator=(const IStorage&) = delete;

    // Opens the file for input (mode 0) or creates it for output (mode 1).
    int Init();

    // Input storage: the child storage (a child stream gives a storage with no children).
    // Output storage: a storage created or copied into it (opened for writing).
    int OpenStorage(const wchar_t* name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                    IStorage** storage);
    // Input storages only: the named child stream, for reading.
    int OpenStream(const wchar_t* name, void* reserved1, DWORD mode, DWORD reserved2, IStream** stream);
    // Output storages only: a new stream, replacing an element of the same name.
    int CreateStream(const wchar_t* name, DWORD mode, DWORD reserved1, DWORD reserved2, IStream** stream);
    // Output storages only: a new empty sub-storage, replacing an element of the same name.
    int CreateStorage(const wchar_t* name, DWORD mode, DWORD reserved1, DWORD reserved2, IStorage** storage);
    // The children of this storage (a snapshot taken now).
    int EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** enumerator);
    // flags 1 (copy) only: copies the named child of this input storage, with everything below
    // it, into the destination output storage under the same name (newName is ignored).
    int MoveElementTo(const wchar_t* name, IStorage* destination, const wchar_t* newName, DWORD flags);
    // Copies every child of this input storage, with everything below it, into the destination.
    int CopyTo(DWORD count, const IID* excluded, SNB exclude, IStorage* destination);
    // Removes the named element of an output storage (with everything below it).
    int DestroyElement(const wchar_t* name);
    // No effect: an output file is written by Release.
    int Commit(DWORD flags);
    // Drops every handle. The root output storage writes its file here: 0 when the compound
    // file was written and the file closed without error, 1 when anything failed (the caller
    // must not take the file as complete). A second Release does nothing and gives 0.
    int Release();
    // The file's path in UTF-8.
    std::string GetName() const;
    // IID_IPropertySetStorage only: a new IPropertySetStorage reading this storage.
    int QueryInterface(REFIID iid, void** object);

    // Not supported: no effect, 1.
    int RenameElement(const wchar_t* oldName, const wchar_t* newName);
    int Revert();
    int SetClass(REFCLSID clsid);
    int SetElementTimes(const wchar_t* name, const FILETIME* created, const FILETIME* accessed,
                        const FILETIME* modified);
    int SetStateBits(DWORD stateBits, DWORD mask);
    int Stat(STATSTG* statstg, DWORD flags);

    StorageMode mode() const { return m_mode; }
    // Whether this object stands for a storage (false for one opened on a child stream).
    bool holdsStorage() const { return m_infile != nullptr || m_outputNode != nullptr; }

private:
    IStorage(std::string path, std::shared_ptr<svtrengine::storage_detail::OutputFile> file,
             std::shared_ptr<svtrengine::storage_detail::OutputNode> node);
    int openInput();
    int openOutput();
    bool isOutput() const { return m_outputNode != nullptr; }

    GsfInfile* m_infile;   // input compound file (or the sub-storage's child)
    GsfInput* m_source;    // mapped file, or the child a sub-storage was opened on
    std::string m_path;
    StorageMode m_mode;
    // Output side: the file being collected (shared by the root and its sub-storages) and the
    // storage node this object stands for. Only the root writes the file.
    std::shared_ptr<svtrengine::storage_detail::OutputFile> m_outputFile;
    std::shared_ptr<svtrengine::storage_detail::OutputNode> m_outputNode;
    bool m_isRoot;
};

class IStream {
public:
    // A read stream on a libgsf input (one reference taken over from the caller).
    IStream(GsfInput* input, std::string name);
    // A write stream on an element of an output storage.
    IStream(std::shared_ptr<svtrengine::storage_detail::OutputNode> node, std::string name, IStorage* owner);
    ~IStream();
    IStream(const IStream&) = delete;
    IStream& operator=(const IStream&) = delete;

    // Reads all of count bytes or nothing (a read that cannot be satisfied in full reads
    // nothing and does not move). *read (may be null) gets the count or 0. 0 unless the
    // stream has no input.
    int Read(void* buffer, ULONG count, ULONG* read);
    // Writes at the write position; 1 when the bytes cannot be stored.
    int Write(const void* buffer, ULONG count, ULONG* written);
    // origin 0 start, 1 current, 2 end; 1 for another origin or a position before the start
    // (or, reading, past the end). No stream at all: 0, no effect.
    int Seek(std::int64_t offset, DWORD origin, std::uint64_t* newPosition);
    // The position; -1 when the stream has neither an input nor an output.
    std::int64_t Tell() const;
    // Fills cbSize only.
    int Stat(STATSTG* statstg, DWORD flags);
    // Seeks source to offset, reads length bytes and writes them here; restores the source's
    // position when asked.
    int CopyBytesFrom(IStream* source, ULONG offset, ULONG length, bool restorePosition);
    // Ends a write stream's data. Nonzero for success, 0 for failure.
    int Close();
    // Drops the handles.
    void Release();
    std::string GetName() const;

    // Not supported: no effect, 1.
    int Clone(IStream** stream);
    int Commit(DWORD flags);
    int CopyTo(IStream* destination, std::uint64_t count, std::uint64_t* read, std::uint64_t* written);
    int LockRegion(std::uint64_t offset, std::uint64_t count, DWORD lockType);
    int Revert();
    int SetSize(std::uint64_t size);
    int UnlockRegion(std::uint64_t offset, std::uint64_t count, DWORD lockType);

private:
    GsfInput* m_input;
    std::shared_ptr<svtrengine::storage_detail::OutputNode> m_output;
    IStorage* m_owner;
    std::string m_name;
    std::uint64_t m_writePosition;
    bool m_closed;
};

class IEnumSTATSTG {
public:
    // Entries: UTF-8 name and type (STGTY_STORAGE or STGTY_STREAM).
    explicit IEnumSTATSTG(std::vector<std::pair<std::string, DWORD>> entries);
    // Moves count entries on (callers pass 1) and fills the record with the entry reached:
    // type, and a name allocated with new[] that the caller frees with delete[]. 1 past the end.
    int Next(ULONG count, STATSTG* statstg, ULONG* fetched);
    void Release();
    // Not supported: no effect, 1.
    int Clone(IEnumSTATSTG** enumerator);
    int Reset();
    int Skip(ULONG count);

private:
    std::vector<std::pair<std::string, DWORD>> m_entries;
    int m_index;
};

// Opens an existing compound file for reading. 0 and a new storage (the caller releases and
// deletes it), or 1 and null.
int StgOpenStorage(const wchar_t* path, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                   IStorage** storage);
int StgOpenStorage(std::string path, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                   IStorage** storage);
// Creates a compound file for writing, replacing a regular file (or link) at that path. The file
// is created empty here and written by the storage's Release.
int StgCreateDocfile(const wchar_t* path, DWORD mode, DWORD reserved, IStorage** storage);
int StgCreateDocfile(std::string path, DWORD mode, DWORD reserved, IStorage** storage);

namespace svtrengine {
// Releases and deletes a stream that a storage handed out and clears the pointer; nothing
// when it is null.
void releaseStream(IStream*& stream);
} // namespace svtrengine
