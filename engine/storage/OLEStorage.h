// The pair of compound files a 97-2003 document driver works on: the input it reads and the
// output it writes. Turns the storage layer's results into exceptions and offers the
// storage-level copies the drivers need.
#pragma once

#include "foundation/Exception.h"
#include "foundation/svstring.h"
#include "storage/IStorage.h"

#include <vector>

namespace svtrengine {

SVTR_DECLARE_EXCEPTION(OLEStorageException, Exception, L"OLE storage exception")
SVTR_DECLARE_EXCEPTION(OLEStorageSharingException, OLEStorageException, L"OLE storage sharing violation")
SVTR_DECLARE_EXCEPTION(OLEStorageNotStorageException, OLEStorageException,
                       L"The file exists but is not a storage object")

// "ObjectPool": the storage holding a Word document's embedded objects.
extern const wchar_t* const OBJECTPOOL;
// U+0003 followed by "ObjInfo".
extern const wchar_t* const OBJINFO;

class OLEStorage {
public:
    OLEStorage();
    // Releases the read storage; writes and releases the write storage when commit() has not
    // done so (a failure can only be logged there: writers call commit()).
    virtual ~OLEStorage();
    OLEStorage(const OLEStorage&) = delete;
    OLEStorage& operator=(const OLEStorage&) = delete;

    // Opens the input compound file as the read storage. Exception with an HRESULTErrorDetail
    // "opening storage [path]" on failure.
    void open(const svstring& path);
    // Creates the output compound file as the write storage, replacing a file of that name.
    // OLEStorageException with an HRESULTErrorDetail "creating storage [path]" on failure.
    void create(const svstring& path);
    // Writes the output compound file and releases the write storage. OLEStorageException with
    // an HRESULTErrorDetail "creating storage [path]" when the file could not be written whole
    // (e.g. a full disk). Nothing happens without a write storage.
    void commit();

    // Exception "Invalid read stream handle" / "Invalid write stream handle" when absent.
    IStorage* pRStorage() const;
    IStorage* pWStorage() const;

    // Whether the read storage holds a storage of that name.
    bool subStorage(const svstring& name);
    // Copies the children of that sub-storage of the read storage (recursively) into the top
    // level of the write storage; false when it does not exist or the copy failed.
    bool copySubStorage(const svstring& name);
    // Copies one top-level element (a stream, or a storage with everything in it) of the read
    // storage into the write storage. OLEStorageException when it cannot be copied.
    void copy(const svstring& name);
    // Copies storage name, removes from the copy each child "_<id>", and removes the copy when
    // it is left empty. Nothing happens when the read storage holds no storage of that name;
    // OLEStorageException when it cannot be copied.
    void copy(const svstring& name, std::vector<int>& ids);
    // Copies every top-level element of the read storage that the drivers do not write
    // themselves (see unnamedStream); "ObjectPool*" storages are left out when skipObjectPool,
    // "MBD*" storages listed in names when dropListedMBD. OLEStorageException when a copy fails.
    void copyInterfaces(bool skipObjectPool, bool dropListedMBD, std::vector<svstring>* names);
    // True when name is none of the nine stream names the drivers write themselves.
    bool unnamedStream(svstring name);
    // Whether the input's document version (property 23 of the document summary) is at least
    // minimum; false when it cannot be read.
    bool isNewVersion(int minimum);
    // Whether embedded object name in "ObjectPool" is shown as an icon (bit 0x40 of ObjInfo).
    bool isEOIcon(const svstring& name);
    // Rewrites the compound file at path through a temporary copy.
    void Trim(const svstring& path);

private:
    IStorage* m_pRStorage;
    IStorage* m_pWStorage;
    svstring m_writePath;
};

} // namespace svtrengine

// Code page 3, the current thread's code page (the same encoding here: UTF-8).
unsigned int _AtlGetConversionACP();
// Widens a NUL-terminated UTF-8 text into at most count wide characters, terminator included.
// Null for a null buffer or text, or when nothing was converted. The code page has no effect.
wchar_t* AtlA2WHelper(wchar_t* buffer, const char* text, int count, unsigned int codePage);
