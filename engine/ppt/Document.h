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
#include "optimize/PictureCounts.h"
#include "ppt/PersistDirectory.h"
#include "storage/CompoundFile.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace svtrengine {

class Blip;
class Pictures;
class Progress;
class Settings;

// One embedded object of the presentation: the blip index of its preview picture (-1 until
// known), its program id (empty when the file names none) and whether it was flattened.
struct EmbObjProgIdPibPair {
    int iPib = -1;
    std::wstring strProgId;
    bool fFlattened = false;
};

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
    // The record list (owned by the document).
    const std::vector<Record*>& ptrRecord() const { return m_vRecords; }
    std::vector<Properties*> propertiesPointers() const;
    std::vector<FileBlipStoreEntry*> fbsePointers() const;
    // For each blip index n of the blip store (1 to the number of entries; element 0 stays
    // empty), the shapes that show it as their own picture (Properties::belongs), in shape order.
    std::vector<std::vector<Properties*>> shapesByBlip() const;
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

    // Flattens the embedded objects the user lets go (first ExObjList only), then optimizes
    // every blip at the target display size fitted to the slide. False when the user
    // cancelled. FatalImageException passes; a picture that fails is left as read.
    bool optimize(Pictures* pictures, Settings* settings, Progress* progress);
    // How the pictures of the last optimize that was not cancelled fared: every blip of a
    // valid entry once, however many entries show it.
    PictureCounts pictureCounts() const { return m_pictureCounts; }
    // Announces the bytes of every valid entry's blip.
    void blipInfo(Progress* progress, Pictures* pictures) const;
    // Whether the blip of that index is optimized; sets pngOnly for the preview of an object
    // that stays embedded.
    bool optimizeBlipIndex(bool flatten, int blipIndex, bool& pngOnly) const;
    // Walks the ExObjList at position and removes every embedded object the user lets go
    // (its storage's persist entry too); the list goes when only its atom is left. True when
    // an object was removed.
    bool removeEmbedded(int position, Progress* progress);
    // List edits that keep container lengths and persist record indexes right. Each returns
    // the position of the record that now follows the edit. A container goes with everything
    // inside it in one step; a persist entry whose record went points at the record before.
    int removeRecord(int position, bool adjustLengths);
    int removeContainer(int position);
    // The record (owned by the list from here) becomes the last child of the innermost
    // container that reaches up to position.
    int insertRecord(int position, Record* record);
    const std::map<int, EmbObjProgIdPibPair>& embeddedObjects() const { return m_mapEmbObjects; }
    // Ids of the objects that may be flattened, in the order met.
    const std::vector<int>& embeddedObjectIds() const { return m_vEmbObjIds; }

    // Writing the optimized copy as one full save: every persist object in persist-id order
    // from offset 0, then one PersistDirectoryAtom and one UserEditAtom. The driver calls
    // updateFBSE and updateProperties (when there are pictures), then offsetToCurrentEdit,
    // then the Pictures stream's write, then write.
    //
    // Rebuilds every FBSE record from its blip store entry: the record keeps its recorded
    // length (the body and any name bytes after it) and refers to the entry's body, so the
    // offsets the Pictures stream sets later are what it writes.
    void updateFBSE();
    // Writes every changed shape property table back into its OPT record.
    void updateProperties();
    // Where the UserEditAtom and the PersistDirectoryAtom will stand in the written stream;
    // computed on the first call and kept (ask after the record list is final).
    uint32_t offsetToCurrentEdit();
    uint32_t offsetToPersistDirectory();
    // Writes the persist objects to the output side of the stream.
    void writeRecords();
    using Stream::write;
    // Creates the stream in the output storage and writes the whole stream.
    void write(const OLEStorage& storage);

private:
    void readPersistDirectory(uint32_t offset);
    UserEditAtom readUserEditAtom(uint32_t offset);
    bool PPDocument();
    Record* readRecord(UserEdits* entry, int index);
    void readRecords();
    void parseRecords();
    void readExact(void* buffer, unsigned int n);
    void seekTo(uint32_t offset);
    // One ExOleEmbed at position, inside removeEmbedded; returns the position after it.
    int removeEmbeddedObject(int position, Progress* progress, bool& removed);
    // Deletes the records [position, position + count) and takes them out of the list in one
    // step (container lengths are the caller's); a persist entry after them moves up by count,
    // one naming any of them names the record before them.
    void eraseRecords(int position, int count);

    uint32_t m_streamSize;
    uint32_t m_nOffsetToCurrentEdit = 0;
    uint32_t m_nOffsetToPersistDirectory = 0;
    std::unique_ptr<PersistDirectory> m_pPersistDirectory;
    std::vector<std::unique_ptr<FileBlipStoreEntry>> m_vFBSE;
    // Owns the records; m_vRecords is its vector, in document order.
    RecordList m_recordList;
    RecordVector& m_vRecords = m_recordList.records();
    std::vector<std::unique_ptr<Properties>> m_vProperties;
    MSOPOINT m_ptSlideSize;
    std::unique_ptr<UserEditAtom> m_pUserEditAtom;
    std::map<int, EmbObjProgIdPibPair> m_mapEmbObjects;
    std::vector<int> m_vEmbObjIds;
    // Ids of the objects actually flattened: only their shapes lose the object reference.
    std::vector<int> m_vFlattenedIds;
    PictureCounts m_pictureCounts;
};

} // namespace svtrengine
