/*
 * Holds the read and write storages for the drivers and turns the storage layer's 0/1 results into
 * exceptions. open and create install the two storages. The copy operations read through pRStorage
 * and write through pWStorage, so both storages must be set first. The output file is written only
 * when commit, or else the destructor, releases the write storage; a failed write removes the
 * regular file it left. Trim rewrites a compound file in place and puts the original bytes back
 * when the rewrite fails.
 */
#include "storage/OLEStorage.h"

#include "foundation/Compatibility.h"
#include "foundation/Streams.h"
#include "foundation/TempFile.h"
#include "storage/ElementName.h"
#include "storage/IPropertyStorage.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace svtrengine {

const wchar_t* const OBJECTPOOL = L"ObjectPool";
const wchar_t* const OBJINFO = L"\x0003" L"ObjInfo";

namespace {

// These nine stream names are excluded by unnamedStream, so that copyInterfaces never copies them
// into the output over what the drivers write.
const wchar_t* const kDriverStreams[] = {
    L"Current User", L"Pictures", L"PowerPoint Document", L"Workbook", L"Data", L"1Table", L"0Table",
    L"WordDocument", L"\x0005" L"DocumentSummaryInformation",
};

// An output that could not be written whole is removed: a truncated compound file must not be
// mistaken for a result. Only regular files are removed (never a device such as /dev/full).
void removeBrokenOutput(const std::string& path)
{
    struct stat status;
    // lstat does not follow a link, so a symbolic link at the path is not a regular file and is
    // left in place.
    if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        unlink(path.c_str());
}

struct StorageCloser {
    // Every storage handed out is freed this way: Release drops its handles, then delete frees the
    // object.
    void operator()(IStorage* storage) const
    {
        storage->Release();
        delete storage;
    }
};
typedef std::unique_ptr<IStorage, StorageCloser> StoragePtr;

struct StreamCloser {
    void operator()(IStream* stream) const
    {
        stream->Release();
        delete stream;
    }
};
typedef std::unique_ptr<IStream, StreamCloser> StreamPtr;

StoragePtr openSubStorage(IStorage* parent, const svstring& name, DWORD mode)
{
    IStorage* sub = nullptr;
    if (parent->OpenStorage(name.c_str(), nullptr, mode, nullptr, 0, &sub) != 0 || !sub)
        return StoragePtr();
    StoragePtr owned(sub);
    // OpenStorage on a child stream succeeds with a storage that has no children, so holdsStorage
    // is the only thing that tells a stream from a storage. For a stream name the result is empty,
    // and subStorage gives false.
    if (!owned->holdsStorage())
        return StoragePtr();
    return owned;
}

} // namespace

OLEStorage::OLEStorage() : m_pRStorage(nullptr), m_pWStorage(nullptr) {}

OLEStorage::~OLEStorage()
{
    if (m_pRStorage) {
        m_pRStorage->Release();
        delete m_pRStorage;
        m_pRStorage = nullptr;
    }
    if (m_pWStorage) {
        m_pWStorage->Commit(STGC_CONSOLIDATE);
        std::string path = m_pWStorage->GetName();
        // A destructor cannot throw, so a failed write is only logged here, and the broken file is
        // removed just as commit does.
        if (m_pWStorage->Release() != 0) {
            g_log(nullptr, G_LOG_LEVEL_WARNING, "'%s' error: %s", path.c_str(), "writing the compound file failed");
            removeBrokenOutput(path);
        }
        delete m_pWStorage;
        m_pWStorage = nullptr;
    }
}

void OLEStorage::open(const svstring& path)
{
    // A storage that is already open is released first, so open can switch to another input
    // without leaking the previous one.
    if (m_pRStorage) {
        m_pRStorage->Release();
        delete m_pRStorage;
        m_pRStorage = nullptr;
    }
    int r = StgOpenStorage(path.c_str(), nullptr, STGM_SHARE_DENY_WRITE, nullptr, 0, &m_pRStorage);
    if (r == 0)
        return;
    m_pRStorage = nullptr;
    if (static_cast<unsigned int>(r) == 0x80030050u)
        throw OLEStorageNotStorageException(nullptr);
    if (static_cast<unsigned int>(r) == 0x80030020u)
        throw OLEStorageSharingException(nullptr);
    throw Exception(new HRESULTErrorDetail(r, L"opening storage [" + path + L"]"));
}

void OLEStorage::create(const svstring& path)
{
    commit();  // an output already being written is finished first, never dropped
    int r = StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &m_pWStorage);
    if (r == 0) {
        m_writePath = path;
        return;
    }
    m_pWStorage = nullptr;
    if (static_cast<unsigned int>(r) == 0x80030020u || static_cast<unsigned int>(r) == 0x80030021u)
        throw OLEStorageSharingException(nullptr);
    throw OLEStorageException(new HRESULTErrorDetail(r, L"creating storage [" + path + L"]"));
}

void OLEStorage::commit()
{
    if (!m_pWStorage)
        return;
    IStorage* storage = m_pWStorage;
    // The member is cleared before Release. When the write fails and this throws, a later commit
    // or the destructor will not release the same storage a second time.
    m_pWStorage = nullptr;
    storage->Commit(STGC_CONSOLIDATE);
    std::string path = storage->GetName();
    int r = storage->Release();
    delete storage;
    if (r != 0) {
        removeBrokenOutput(path);
        throw OLEStorageException(new HRESULTErrorDetail(r, L"creating storage [" + m_writePath + L"]"));
    }
}

IStorage* OLEStorage::pRStorage() const
{
    if (!m_pRStorage)
        throw Exception(new StringErrorDetail(L"Invalid read stream handle"));
    return m_pRStorage;
}

IStorage* OLEStorage::pWStorage() const
{
    if (!m_pWStorage)
        throw Exception(new StringErrorDetail(L"Invalid write stream handle"));
    return m_pWStorage;
}

bool OLEStorage::subStorage(const svstring& name)
{
    return static_cast<bool>(openSubStorage(pRStorage(), name, STGM_SHARE_EXCLUSIVE));
}

bool OLEStorage::copySubStorage(const svstring& name)
{
    StoragePtr sub = openSubStorage(pRStorage(), name, STGM_SHARE_EXCLUSIVE);
    if (!sub)
        return false;
    return sub->CopyTo(0, nullptr, nullptr, pWStorage()) == 0;
}

void OLEStorage::copy(const svstring& name)
{
    if (pRStorage()->MoveElementTo(name.c_str(), pWStorage(), name.c_str(), STGMOVE_COPY) != 0)
        throw OLEStorageException(new StringErrorDetail(L"copying element [" + name + L"]"));
}

void OLEStorage::copy(const svstring& name, std::vector<int>& ids)
{
    // For a missing name or a stream this returns early, so copy is never reached.
    if (!subStorage(name))
        return;
    copy(name);
    StoragePtr target = openSubStorage(pWStorage(), name, STGM_SHARE_EXCLUSIVE | STGM_READWRITE);
    if (!target)
        return;
    // The copy is reopened for writing so it can be pruned. Ids 3 and 12 remove the children "_3"
    // and "_12"; the result of each removal is not checked.
    for (int id : ids) {
        char narrow[16];
        // "_%d" of any int fits the 16-character buffers: "_-2147483648" is 12 characters plus the
        // terminator.
        sprintf_s(narrow, "_%d", id);
        wchar_t wide[16];
        if (AtlA2WHelper(wide, narrow, 16, _AtlGetConversionACP()))
            target->DestroyElement(wide);
    }
    IEnumSTATSTG* enumerator = nullptr;
    if (target->EnumElements(0, nullptr, 0, &enumerator) == 0 && enumerator) {
        STATSTG stat = {};
        // A first Next that gives 1 means the pruned copy has no children left. When Next gives 0,
        // the name it allocated with new[] is freed at once.
        int r = enumerator->Next(1, &stat, nullptr);
        if (r == 0)
            delete[] stat.pwcsName;
        enumerator->Release();
        delete enumerator;
        if (r == 1) {
            // The copy's handle is released before its element is removed from the write storage.
            target.reset();
            pWStorage()->DestroyElement(name.c_str());
        }
    }
}

void OLEStorage::copyInterfaces(bool skipObjectPool, bool dropListedMBD, std::vector<svstring>* names)
{
    IStorage* read = pRStorage();
    IEnumSTATSTG* enumerator = nullptr;
    if (read->EnumElements(0, nullptr, 0, &enumerator) != 0 || !enumerator)
        return;
    std::unique_ptr<IEnumSTATSTG> owned(enumerator);
    STATSTG stat = {};
    while (owned->Next(1, &stat, nullptr) == 0) {
        // The unique_ptr takes over the name that was allocated with new[], so the name is freed
        // on each pass even when copy throws.
        std::unique_ptr<wchar_t[]> text(stat.pwcsName);
        svstring name(text.get());
        bool take = false;
        if (stat.type == STGTY_STORAGE) {
            // When dropListedMBD is set, an MBD storage is taken unless names lists it; with no
            // list, every MBD storage is taken.
            if (dropListedMBD && elementNameStartsWith(name, L"MBD"))
                take = !names || std::none_of(names->begin(), names->end(), [&name](const svstring& listed) {
                           return sameElementName(listed, name);
                       });
            else
                take = !(skipObjectPool && elementNameStartsWith(name, OBJECTPOOL));
        } else if (stat.type == STGTY_STREAM) {
            // A stream is copied only when it is not a driver stream. An element of any other type
            // is never copied.
            take = unnamedStream(name);
        }
        if (take)
            copy(name);
    }
    owned->Release();
}

bool OLEStorage::unnamedStream(svstring name)
{
    for (const wchar_t* driverStream : kDriverStreams)
        if (sameElementName(name, driverStream))
            return false;
    return true;
}

bool OLEStorage::isNewVersion(int minimum)
{
    IPropertySetStorage* sets = nullptr;
    if (pRStorage()->QueryInterface(IID_IPropertySetStorage, reinterpret_cast<void**>(&sets)) != 0 || !sets)
        return false;
    std::unique_ptr<IPropertySetStorage> ownedSets(sets);
    IPropertyStorage* properties = nullptr;
    if (sets->Open(FMTID_DocSummaryInformation, STGM_SHARE_EXCLUSIVE, &properties) != 0 || !properties) {
        sets->Release();
        return false;
    }
    std::unique_ptr<IPropertyStorage> ownedProperties(properties);
    PROPSPEC spec;
    spec.ulKind = PRSPEC_PROPID;
    spec.propid = 23;
    PROPVARIANT value;
    PropVariantInit(&value);
    int r = properties->ReadMultiple(1, &spec, &value);
    properties->Release();
    sets->Release();
    if (r != 0 || value.vt == VT_EMPTY)
        return false;
    bool result = value.lVal >= minimum;
    if (value.vt == VT_LPSTR)
        delete[] value.pszVal;
    else if (value.vt == VT_BLOB)
        delete[] value.blob.pBlobData;
    return result;
}

bool OLEStorage::isEOIcon(const svstring& name)
{
    // The chain is ObjectPool, then the object's storage, then its ObjInfo stream; any link that
    // is missing gives false.
    StoragePtr pool = openSubStorage(pRStorage(), OBJECTPOOL, STGM_SHARE_EXCLUSIVE);
    if (!pool)
        return false;
    StoragePtr object = openSubStorage(pool.get(), name, STGM_SHARE_EXCLUSIVE);
    if (!object)
        return false;
    IStream* stream = nullptr;
    if (object->OpenStream(OBJINFO, nullptr, STGM_SHARE_EXCLUSIVE, 0, &stream) != 0 || !stream)
        return false;
    StreamPtr info(stream);
    unsigned char word[2];
    ULONG read = 0;
    // Read reads all or nothing, so an ObjInfo of fewer than two bytes gives read 0, and the
    // result is false.
    if (info->Read(word, 2, &read) != 0 || read != 2)
        return false;
    return (word[0] & 0x40) != 0;
}

void OLEStorage::Trim(const svstring& path)
{
    // The bytes are copied to a temporary file first, because StgCreateDocfile below replaces the
    // very file at path that the source must be read from.
    TempFile copyFile(true);
    {
        FileInputStream in(path);
        TempFileOutputStream out(&copyFile);
        copyBytes(in, out);
        out.close();
    }
    IStorage* opened = nullptr;
    // When the copy cannot be opened as a compound file, nothing is rewritten and path keeps its
    // bytes.
    if (StgOpenStorage(copyFile.name().c_str(), nullptr, STGM_SHARE_DENY_WRITE, nullptr, 0, &opened) != 0)
        return;
    StoragePtr source(opened);
    IStorage* created = nullptr;
    bool written = false;
    if (StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &created) == 0) {
        bool copied = source->CopyTo(0, nullptr, nullptr, created) == 0;
        // Release is what writes the new file, so both Release and CopyTo must succeed. Release
        // runs even after a failed copy, so the handles are always dropped.
        written = created->Release() == 0 && copied;
        delete created;
    }
    // On any failure the original bytes are copied back from the temporary file over whatever the
    // failed write left at path.
    if (!written) {
        TempFileInputStream in(copyFile);
        FileOutputStream out(path, false);
        copyBytes(in, out);
    }
}

} // namespace svtrengine

unsigned int _AtlGetConversionACP()
{
    return CP_THREAD_ACP;
}

wchar_t* AtlA2WHelper(wchar_t* buffer, const char* text, int count, unsigned int codePage)
{
    if (!buffer || !text || count <= 0)
        return nullptr;
    buffer[0] = 0;
    // A length of -1 converts up to and including the terminator, which n counts: "_7" gives n 3.
    int n = MultiByteToWideChar(codePage == CP_ACP ? CP_ACP : CP_THREAD_ACP, 0, text, -1, buffer, count);
    return n > 0 ? buffer : nullptr;
}
