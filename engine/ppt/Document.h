// The "PowerPoint Document" stream of a PowerPoint 97-2003 presentation, as read: the chain
// of user edits from the newest backwards, the persist directory built from it, the record
// tree of every persist object as one flat record list with container levels, and what
// optimization needs of it: the blip store entries, the property table of every shape and
// the slide size.
#pragma once

#include "drawing/DrawingTypes.h"
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/Properties.h"
#include "drawing/Record.h"
#include "drawing/RecordList.h"
#include "ppt/PersistDirectory.h"
#include "storage/CompoundFile.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace svtrengine {

// The 28-byte body of a UserEditAtom (record type 0x0FF5), little-endian.
struct UserEditAtom {
    static const unsigned int size = 28;
    static const uint16_t recordType = 0x0FF5;

    uint32_t lastSlideIdRef = 0;
    uint16_t version = 0;
    uint8_t minorVersion = 0;
    uint8_t majorVersion = 0;
    uint32_t offsetLastEdit = 0;
    uint32_t offsetPersistDirectory = 0;
    uint32_t docPersistIdRef = 0;
    uint32_t persistIdSeed = 0;
    uint16_t lastView = 0;
    uint16_t reserved = 0;

    static UserEditAtom fromBytes(const unsigned char bytes[size]);
    void toBytes(unsigned char bytes[size]) const;
};

class Document : public Stream {
public:
    // Record types the reader looks at.
    enum : uint16_t {
        DocumentContainer = 0x03E8,
        DocumentAtom = 0x03E9,
        PersistDirectoryAtom = 0x1772,
    };
    // The slide size before any DocumentAtom is read: the format's 10 x 7.5 inch slide
    // in master units (576 an inch).
    static const MSOPOINT defaultSlideSize;

    // Opens the stream of the input storage (IOException "Error opening stream
    // [PowerPoint Document]" without one); reads nothing yet.
    explicit Document(const OLEStorage& storage);
    ~Document() override;

    // Reads the stream from the newest user edit at offsetToCurrentEdit. False, with only the
    // edit chain and the persist directory read, when the first persist object is not a
    // DocumentContainer. Damaged structures throw IOException: no user edit (offset 0), a
    // missing UserEditAtom or PersistDirectoryAtom, a loop in the edit chain, a persist id of
    // 0 or beyond 0xFFFFF, edits and directories or persist objects adding up to more than
    // the stream holds, records overrunning their container or the stream. A shape with a
    // malformed property table is dropped, except for PropertySizeException, which passes.
    bool read(uint32_t offsetToCurrentEdit);

    OLEStream& get_oleStream() { return oleStream(); }
    PersistDirectory* persistDirectory() const { return m_pPersistDirectory.get(); }
    std::vector<Record*> ptrRecord() const { return m_vRecords; }
    std::vector<Properties*> propertiesPointers() const;
    std::vector<FileBlipStoreEntry*> fbsePointers() const;
    MSOPOINT slideSize() const { return m_ptSlideSize; }
    // The newest user edit as read (offsetLastEdit 0 and docPersistIdRef 1 once read);
    // null before.
    const UserEditAtom* userEditAtom() const { return m_pUserEditAtom.get(); }
    // The stream's size in bytes.
    uint32_t streamSize() const { return m_streamSize; }

    // The record-list helpers, kept with the record list (RecordList).
    static std::vector<Record*>::const_iterator setContainerLevel(std::vector<Record*>::const_iterator first,
                                                                  std::vector<Record*>::const_iterator end,
                                                                  int level)
    {
        return RecordList::setContainerLevel(first, end, level);
    }
    static void adjustRecordLength(const std::vector<Record*>& records, std::vector<Record*>::const_iterator position,
                                   int delta)
    {
        RecordList::adjustRecordLength(records, position, delta);
    }

    // Adds delta to the record index of every persist entry whose root record stands after
    // position in the record list.
    void adjustRecordIndex(int position, int delta);

private:
    void readPersistDirectory(uint32_t offset);
    UserEditAtom readUserEditAtom(uint32_t offset);
    bool PPDocument();
    Record* readRecord(UserEdits* entry, int index);
    void readRecords();
    void parseRecords();
    void readExact(void* buffer, unsigned int n);
    void seekTo(uint32_t offset);

    uint32_t m_streamSize;
    std::unique_ptr<PersistDirectory> m_pPersistDirectory;
    std::vector<std::unique_ptr<FileBlipStoreEntry>> m_vFBSE;
    std::vector<Record*> m_vRecords;
    std::vector<std::unique_ptr<Properties>> m_vProperties;
    MSOPOINT m_ptSlideSize;
    std::unique_ptr<UserEditAtom> m_pUserEditAtom;
};

} // namespace svtrengine
