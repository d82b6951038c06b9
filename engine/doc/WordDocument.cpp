/*
 * Reads a Word binary document's drawing layer and its character and paragraph pages, lets its
 * pictures be re-encoded, and writes a new compound file. The constructor opens the main stream
 * and, for a plain document only, `parse` picks the table stream and reads the blip store, shape
 * anchors, piece table, DOP, drawing containers and pages. `optimize` re-encodes blips and inline
 * pictures in memory. `write` then lays out "WordDocument" with the BLIPs, rebuilds "Data" and the
 * table stream, flattens or copies "ObjectPool" and commits. A null `m_pMain` marks a document
 * that was written or freed, and a null `m_pTable` marks one kept unparsed.
 */
#include "doc/WordDocument.h"

#include "doc/BinTable.h"
#include "doc/FKPCHPX.h"
#include "doc/FKPPAPX.h"
#include "doc/MainStream.h"
#include "doc/PlcfFld.h"
#include "doc/TableStream.h"
#include "drawing/Blip.h"
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/GroupContainer.h"
#include "drawing/Properties.h"
#include "drawing/Record.h"
#include "drawing/RecordList.h"
#include "drawing/ShapeBlips.h"
#include "foundation/Exception.h"
#include "foundation/Progress.h"
#include "foundation/Settings.h"
#include "package/NewVersion.h"
#include "storage/StreamPair.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace svtrengine {

namespace {


// Takes n bytes from what is left of a container; a child reaching past it is refused before
// anything of it is read.
void take(uint64_t& remaining, uint64_t n)
{
    // The check comes before the subtraction so the unsigned count never wraps: with 6 bytes left,
    // a request for 8 fails instead of leaving a huge remainder.
    if (n > remaining)
        fail(L"Container length overrun");
    remaining -= n;
}

// Decodes the header that starts at the stream's current position and leaves the position right
// behind it.
RecordHeader readHeader(const StreamPair& stream)
{
    unsigned char bytes[RecordHeader::size];
    stream.readExactly(bytes, sizeof bytes);
    return RecordHeader::fromBytes(bytes);
}

// A body that runs past the end of the stream fails as a short read instead of moving the position
// beyond the data.
void skip(const StreamPair& stream, uint32_t n)
{
    if (n > stream.left())
        StreamPair::failShortRead();
    stream.seek(n, 1);
}

// Clearing after the deletes leaves no dangling pointers, so a later `cleanUp` pass frees nothing
// twice.
void deleteRecords(std::vector<Record*>& records)
{
    for (Record* record : records)
        delete record;
    records.clear();
}

} // namespace

const MSOPOINT WordDocument::m_slideSize = {1440, 1440};

// Every pointer starts null and every list empty, so `cleanUp` may run at any point of
// construction. `m_bKeepObjects` starts true, so objects are copied unless `optimize` clears it.
WordDocument::WordDocument(const svstring& inputFile, const svstring& outputFile, Unparsed)
    : CompoundFile(inputFile, outputFile), m_bKeepObjects(true), m_bDataWhole(false), m_pData(nullptr),
      m_pMain(nullptr), m_pTable(nullptr), m_pTable0(nullptr), m_pTable1(nullptr)
{
}

// Once the delegated constructor has finished, the object counts as constructed, so an exception
// leaving this body also runs the destructor. `cleanUp` then runs twice, which is harmless because
// it nulls and clears everything it frees.
WordDocument::WordDocument(const svstring& inputFile, const svstring& outputFile)
    : WordDocument(inputFile, outputFile, Unparsed())
{
    NewVersion newVersion(m_oleStorage);
    try {
        m_pMain = new MainStream(m_oleStorage);
        // When this is skipped, `m_pTable` stays null: `parsed()` is false and `write` copies the
        // streams unchanged.
        if (!encryptedFile() && !complexFile() && wordSaved())
            parse();
    } catch (...) {
        cleanUp();
        throw;
    }
}

bool WordDocument::encryptedFile() const
{
    return m_pMain->encryptedFile();
}

bool WordDocument::complexFile() const
{
    return m_pMain->complexFile();
}

bool WordDocument::wordSaved() const
{
    return m_pMain->magicRevised() == 0x6A62;
}

// The order matters. The table must be chosen before anything reads from it. Shape addresses must
// be read before `parseRecords` anchors shapes with them. The piece table must exist before the
// character pages, which take it. Blip store entries must exist before shapes and anchors are
// attached to them.
void WordDocument::parse()
{
    m_pData = new DataStream(m_oleStorage);
    m_pTable0 = new TableStream(m_oleStorage, L"0Table");
    m_pTable1 = new TableStream(m_oleStorage, L"1Table");
    chooseTable();
    createFBSE();
    createFSPA();
    createPieceTable();
    createDOP();
    parseDrawingContainer();
    associateProperties(m_vFBSE, m_vProperties);
    parseChpx();
    parsePapx();
    m_shapeAddresses.setAnchors(m_vFBSE);
    for (FKPCHPX* page : m_vChpx)
        page->setAnchor(m_vFBSE);
    // A single page that cannot be carried sets `m_bDataWhole`, and nothing here clears it again.
    for (const FKPCHPX* page : m_vChpx)
        m_bDataWhole = m_bDataWhole || !page->carriable();
    for (const FKPPAPX* page : m_vPapx)
        m_bDataWhole = m_bDataWhole || !page->carriable();
}

// "0Table" is taken only when the FIB's flag is clear and that stream is valid. In every other
// case "1Table" is tried, including a clear flag with an invalid "0Table".
void WordDocument::chooseTable()
{
    if (!m_pMain->whichTable() && m_pTable0->valid())
        m_pTable = m_pTable0;
    else if (m_pTable1->valid())
        m_pTable = m_pTable1;
    else
        throw Exception(new StringErrorDetail(L"Table stream not found"));
}

// Both PLCs, the main document's and then the headers', go into the same `m_shapeAddresses`.
void WordDocument::createFSPA()
{
    m_shapeAddresses.read(m_pTable, static_cast<int>(m_pMain->fclcbIndex(FileInfoBlock::fcPlcSpaMom)),
                          static_cast<int>(m_pMain->fclcbIndex(FileInfoBlock::lcbPlcSpaMom)));
    m_shapeAddresses.read(m_pTable, static_cast<int>(m_pMain->fclcbIndex(FileInfoBlock::fcPlcSpaHdr)),
                          static_cast<int>(m_pMain->fclcbIndex(FileInfoBlock::lcbPlcSpaHdr)));
}

void WordDocument::createPieceTable()
{
    m_pieceTable.read(m_pTable, m_pMain->fclcbIndex(FileInfoBlock::fcClx), m_pMain->fclcbIndex(FileInfoBlock::lcbClx));
}

void WordDocument::createDOP()
{
    m_dop.read(m_pTable, m_pMain->fclcbIndex(FileInfoBlock::fcDop), m_pMain->fclcbIndex(FileInfoBlock::lcbDop));
}

// The lcb sits at the index right after the fc. One `ParseState` is shared across all pages in
// bin-table order. The `unique_ptr` frees a page if `push_back` throws and is released only once
// the vector holds it.
void WordDocument::parseChpx()
{
    const BinTable bins(m_pTable, m_pMain->fclcbIndex(FileInfoBlock::fcPlcfBteChpx),
                        m_pMain->fclcbIndex(FileInfoBlock::fcPlcfBteChpx + 1));
    FKPCHPX::ParseState state;
    for (int number : bins.pages()) {
        std::unique_ptr<FKPCHPX> page(
            new FKPCHPX(&m_oleStorage, m_pMain, m_pData, m_pieceTable, number, &m_shapeAddresses, state));
        m_vChpx.push_back(page.get());
        page.release();
    }
}

void WordDocument::parsePapx()
{
    const BinTable bins(m_pTable, m_pMain->fclcbIndex(FileInfoBlock::fcPlcfBtePapx),
                        m_pMain->fclcbIndex(FileInfoBlock::fcPlcfBtePapx + 1));
    for (int number : bins.pages()) {
        std::unique_ptr<FKPPAPX> page(new FKPPAPX(m_pMain, m_pData, number, &m_paragraphBlocks));
        m_vPapx.push_back(page.get());
        page.release();
    }
}

WordDocument::~WordDocument()
{
    cleanUp();
}

// Each pointer is nulled and each list cleared after freeing, so a second call does nothing.
// Nulling `m_pTable` also makes `parsed()` false.
void WordDocument::cleanUp()
{
    // The shapes and blips first: blips read through the streams below.
    for (MSOFBTDGCONTAINER* drawing : m_vDrawings) {
        deleteRecords(drawing->dgRecords);
        delete drawing;
    }
    for (FileBlipStoreEntry* entry : m_vFBSE) {
        delete entry->blip();
        delete entry;
    }
    for (Properties* shape : m_vProperties)
        delete shape;
    for (FKPCHPX* page : m_vChpx)
        delete page;
    for (FKPPAPX* page : m_vPapx)
        delete page;
    m_vChpx.clear();
    m_vPapx.clear();
    m_paragraphBlocks = FKPPAPX::Blocks();
    m_vDrawings.clear();
    m_vFBSE.clear();
    m_vProperties.clear();

    delete m_pData;
    delete m_pMain;
    delete m_pTable0;
    delete m_pTable1;
    m_pData = nullptr;
    m_pMain = nullptr;
    m_pTable0 = nullptr;
    m_pTable1 = nullptr;
    m_pTable = nullptr;
}

// The mail-merge test needs the DOP, which only a parsed document has. A true return from
// `progress->update` means the user cancelled.
bool WordDocument::optimize(Settings* settings, Progress* progress)
{
    if (m_pMain == nullptr)
        throw Exception(new StringErrorDetail(L"Document not read or already written"));
    if (subStorage(OBJECTPOOL) && !(parsed() && m_dop.isMailMergeDocument()) && progress->flattenEmbeddedObjects(L""))
        m_bKeepObjects = false;
    const double dpi = static_cast<double>(settings->dotsPerInch());
    for (FileBlipStoreEntry* entry : m_vFBSE) {
        Blip* blip = entry->blip();
        if (!entry->valid() || blip == nullptr)
            continue;
        // The size before re-encoding is what gets reported, matching the total that `blipInfo`
        // announces.
        const unsigned old = blip->size();
        blip->optimize(entry, dpi, dpi, m_slideSize, settings, false);
        if (progress->update(old, false))
            return false;
    }
    // Inline pictures whose "Data" is copied whole must stay as read: their blocks go over
    // unchanged.
    if (!m_bDataWhole)
        for (FKPCHPX* page : m_vChpx)
            if (!page->optimize(dpi, dpi, m_slideSize, settings, progress))
                return false;
    return true;
}

// Walks exactly the entries and pages that `optimize` reports, so the announced total equals the
// sum of the updates.
void WordDocument::blipInfo(Progress* progress) const
{
    if (m_pMain == nullptr)
        throw Exception(new StringErrorDetail(L"Document not read or already written"));
    unsigned total = 0;
    for (const FileBlipStoreEntry* entry : m_vFBSE)
        if (entry->valid() && entry->blip() != nullptr)
            total += entry->blip()->size();
    if (!m_bDataWhole)
        for (const FKPCHPX* page : m_vChpx)
            page->blipInfo(total);
    progress->size(total, false);
}

void WordDocument::write()
{
    if (m_pMain == nullptr)
        throw Exception(new StringErrorDetail(L"Document not read or already written"));
    // `writeTo` does the work, and `cleanUp` is handed over as the way to free the document.
    writeOutputOrFree([this](const svstring& target) { writeTo(target); }, [this] { cleanUp(); });
}

// `writeMain` runs first because it gives the blip store entries their new offsets, and
// `writeTable` later writes those entries. `updateProperties` must run before `writeTable` so that
// the changed property tables are inside the records it copies.
void WordDocument::writeTo(const svstring& target)
{
    m_oleStorage.create(target);
    writeMain(m_oleStorage);
    if (parsed()) {
        // "Data" is rebuilt, or copied whole when some reference into it cannot be carried.
        m_pData->write(m_oleStorage, m_vChpx, m_vPapx);
        // The table stream the FIB does not name goes over unchanged.
        for (TableStream* table : {m_pTable0, m_pTable1})
            if (table->valid() && table != m_pTable)
                table->write(m_oleStorage);
        const int sizeChange = updateProperties();
        if (sizeChange != 0)
            m_pMain->adjustTablefcs(sizeChange);
        writeTable(m_oleStorage);
        writeObjects(sizeChange);
    } else {
        // Kept as it is: every stream the drivers write goes over unchanged.
        DataStream data(m_oleStorage);
        if (data.valid())
            data.write(m_oleStorage);
        for (const wchar_t* name : {L"0Table", L"1Table"}) {
            TableStream table(m_oleStorage, name);
            if (table.valid())
                table.write(m_oleStorage);
        }
        writeObjects(0);
    }
    // The final `cleanUp` nulls `m_pMain`, so a second `write` fails with "already written".
    m_oleStorage.copyInterfaces(true, false, nullptr);
    copyDocumentSummary();
    m_oleStorage.commit();
    cleanUp();
}

// Only valid entries with a blip count. Example: offsets 100 with orgSize 50, then 150 with
// orgSize 30, in a main stream of 180 bytes gives 180 == 180, so true. With no such entry at all
// the result is false.
bool WordDocument::blipsFormTail() const
{
    uint64_t position = 0;
    bool first = true;
    for (const FileBlipStoreEntry* entry : m_vFBSE) {
        if (!entry->valid() || entry->blip() == nullptr)
            continue;
        if (first)
            position = entry->offset();
        first = false;
        if (entry->offset() != position)
            return false;
        position += entry->blip()->orgSize();
    }
    return !first && position == m_pMain->bytes().size();
}

// When re-laid, the main stream is written only up to the first valid blip's offset, and every
// valid blip is rewritten back to back from there. Otherwise the whole stream is copied,
// `position` starts at its size, and only optimized blips are appended.
void WordDocument::writeMain(const OLEStorage& out)
{
    const StreamPair& main = m_pMain->bytes();
    StreamPairOutputStream sink(main);
    StreamPairInputStream source(main);
    const bool relaid = blipsFormTail();
    uint64_t position = main.size();
    if (relaid) {
        position = 0;
        for (const FileBlipStoreEntry* entry : m_vFBSE)
            if (entry->valid() && entry->blip() != nullptr) {
                position = entry->offset();
                break;
            }
        m_pMain->write(out, static_cast<unsigned int>(position));
    } else {
        m_pMain->write(out);
    }
    for (FileBlipStoreEntry* entry : m_vFBSE) {
        Blip* blip = entry->blip();
        if (!entry->valid() || blip == nullptr)
            continue;
        // Laid out otherwise, unchanged pictures stay where they are and the changed ones
        // follow the copied stream.
        if (!relaid && !blip->optimized())
            continue;
        // Entry offsets are 32-bit, so a blip that would start beyond that range fails.
        if (position > UINT32_MAX)
            throw IOException(new StringErrorDetail(L"WordDocument stream too large"));
        entry->offset(static_cast<uint32_t>(position));
        // `write` returns the bytes it added, which moves `position` to where the next blip
        // starts.
        position += blip->write(entry, sink, m_pMain->oleStream(), true, &source);
    }
    // The check is repeated because the last blip may end beyond the 32-bit range.
    if (position > UINT32_MAX)
        throw IOException(new StringErrorDetail(L"WordDocument stream too large"));
}

// Each modified shape is updated against the records of every drawing container, each passed as a
// fresh copy of the list. The sum of the size changes is returned.
int WordDocument::updateProperties()
{
    int change = 0;
    for (Properties* shape : m_vProperties) {
        if (!shape->modified())
            continue;
        for (MSOFBTDGCONTAINER* drawing : m_vDrawings)
            change += shape->update(std::vector<Record*>(drawing->dgRecords));
    }
    return change;
}

// Without drawing containers the table is copied as it is. Otherwise the table is copied up to the
// first container, each container is rewritten from its records and trailing byte, and the copy
// resumes behind the last one. Example: fcDg 1000 with lcbDg 200 resumes at 1201, clamped to the
// 32-bit range.
void WordDocument::writeTable(const OLEStorage& out)
{
    if (m_vDrawings.empty()) {
        m_pTable->write(out);
    } else {
        const StreamPair& table = m_pTable->bytes();
        m_pTable->create(out);
        m_pTable->write(0u, m_vDrawings.front()->fcDg);
        StreamPairOutputStream sink(table);
        StreamPairInputStream source(table);
        for (const MSOFBTDGCONTAINER* drawing : m_vDrawings) {
            for (const Record* record : drawing->dgRecords)
                record->write(sink, source, true);
            m_pTable->write(&drawing->trailingByte, 1);
        }
        const MSOFBTDGCONTAINER* last = m_vDrawings.back();
        m_pTable->write(static_cast<unsigned int>(
            std::min<uint64_t>(static_cast<uint64_t>(last->fcDg) + last->lcbDg + 1, UINT32_MAX)));
    }
    // Entries are rewritten in place with the offsets that `writeMain` gave them.
    for (const FileBlipStoreEntry* entry : m_vFBSE)
        if (entry->valid())
            entry->writeTable(m_pTable->oleStream());
}

// "ObjectPool" is copied whole when the objects are kept, the document is unparsed, or `FlattenEO`
// fails. Otherwise the ids the pages collect go to the copy.
void WordDocument::writeObjects(int sizeChange)
{
    if (!subStorage(OBJECTPOOL))
        return;
    if (m_bKeepObjects || !parsed()) {
        copy(OBJECTPOOL);
        return;
    }
    PlcfFld fields(m_pMain, m_pTable, m_pieceTable);
    if (!fields.FlattenEO(m_vChpx, sizeChange)) {
        copy(OBJECTPOOL);
        return;
    }
    std::vector<int> ids;
    for (const FKPCHPX* page : m_vChpx)
        page->eostreamID(ids, fields);
    copy(OBJECTPOOL, ids);
}

// `remaining` counts the group's body. Every child costs one header. A BSE also costs its full
// recLen, and the stream seeks to the end of its body whatever `read` consumed. Other atoms are
// skipped. A container costs only its header, because its children come next in this walk.
// Example: recLen 52 holding one BSE whose body is 52 minus a header uses it up exactly.
void WordDocument::createFBSE()
{
    const StreamPair& table = m_pTable->bytes();
    table.seek(m_pMain->fclcbIndex(FileInfoBlock::fcDggInfo), 0);
    const RecordHeader group = readHeader(table);
    if (group.recType != msofbtDggContainer)
        return;
    uint64_t remaining = group.recLen;
    while (remaining != 0) {
        take(remaining, RecordHeader::size);
        const RecordHeader header = readHeader(table);
        if (header.recType == msofbtBSE) {
            // The whole record belongs to the entry: a name (or anything else) behind the
            // 36-byte body is kept with it and never taken for the next header.
            take(remaining, header.recLen);
            std::unique_ptr<FileBlipStoreEntry> entry(new FileBlipStoreEntry());
            const uint32_t body = table.tell();
            entry->tableOffset(body);
            StreamPairInputStream in(table);
            entry->read(&in, body, header.recLen);
            entry->type(static_cast<MSOBLIPTYPE>(header.instance()));
            FileBlipStoreEntry* kept = entry.release();
            m_vFBSE.push_back(kept);
            if (kept->valid()) {
                std::unique_ptr<Blip> blip(new Blip());
                blip->read(new StreamPairInputStream(m_pMain->bytes()), kept->offset());
                kept->blip(blip.release());
            }
            table.seek(body + header.recLen, 0);
        } else if (header.version() != Record::containerVersion) {
            take(remaining, header.recLen);
            skip(table, header.recLen);
        }
        // A container: its children are the next headers of this walk.
    }
}

// The sum is formed in 64 bits, so an offset beyond the 32-bit range fails as a short read instead
// of wrapping.
void WordDocument::readRecordHeaders()
{
    const StreamPair& table = m_pTable->bytes();
    const uint32_t fcDggInfo = m_pMain->fclcbIndex(FileInfoBlock::fcDggInfo);
    table.seek(fcDggInfo, 0);
    const RecordHeader group = readHeader(table);
    if (group.recType != msofbtDggContainer)
        return;
    // Behind the drawing group and the label byte of the first drawing.
    const uint64_t first = static_cast<uint64_t>(fcDggInfo) + RecordHeader::size + group.recLen + 1;
    if (first > UINT32_MAX)
        StreamPair::failShortRead();
    readDrawingContainers(static_cast<uint32_t>(first));
}

// The loop ends at the first record that is not a drawing container. That record is freed by its
// `unique_ptr`.
void WordDocument::readDrawingContainers(uint32_t offset)
{
    const StreamPair& table = m_pTable->bytes();
    StreamPairInputStream in(table);
    table.seek(offset, 0);
    for (;;) {
        std::unique_ptr<Record> record(new Record());
        record->read(&in);
        if (record->type() != msofbtDgContainer)
            return;
        std::unique_ptr<MSOFBTDGCONTAINER> drawing(new MSOFBTDGCONTAINER());
        try {
            // `bitOffset` is taken here to point behind the header, so subtracting the header size
            // gives the header's own offset.
            drawing->fcDg = record->bitOffset() - RecordHeader::size;
            drawing->lcbDg = static_cast<uint32_t>(
                std::min<uint64_t>(static_cast<uint64_t>(record->length()) + RecordHeader::size, UINT32_MAX));
            const uint32_t length = record->length();
            drawing->dgRecords.push_back(record.release());
            readContainerHeaders(table, length, drawing->dgRecords);
            drawing->trailingByte = table.readByte();
        } catch (...) {
            deleteRecords(drawing->dgRecords);
            throw;
        }
        m_vDrawings.push_back(drawing.release());
    }
}

// Nested containers count only their header against `remaining`. Their children follow as the next
// headers and are charged to the same count, so the whole subtree must fit the outer length.
void WordDocument::readContainerHeaders(const StreamPair& stream, uint32_t length, std::vector<Record*>& records)
{
    StreamPairInputStream in(stream);
    uint64_t remaining = length;
    while (remaining != 0) {
        take(remaining, RecordHeader::size);
        std::unique_ptr<Record> child(new Record());
        child->read(&in);
        Record* kept = child.get();
        records.push_back(child.release());
        // An atom is passed over at once, so one reaching past the container is refused even
        // when it is the container's last child.
        if (!kept->container()) {
            take(remaining, kept->length());
            skip(stream, kept->length());
        }
    }
}

// Levels must be set before `parseRecords`, which reads each container's level.
void WordDocument::parseDrawingContainer()
{
    readRecordHeaders();
    for (MSOFBTDGCONTAINER* drawing : m_vDrawings) {
        setContainerLevel(drawing->dgRecords);
        parseRecords(drawing->dgRecords, m_vProperties, m_pTable->bytes(), &m_shapeAddresses);
    }
}

void WordDocument::setContainerLevel(std::vector<Record*>& records)
{
    RecordList::setContainerLevels(records);
}

// `fsp` holds the most recent shape record. An OPT record pairs with it, and `fsp` is reset
// afterwards, so an OPT without a shape record before it gets null.
void WordDocument::parseRecords(std::vector<Record*> records, std::vector<Properties*>& properties,
                                const StreamPair& stream, FileShapeAddress* addresses)
{
    StreamPairInputStream in(stream);
    const WordClientAnchorReader reader(addresses, m_slideSize);
    EnclosingGroups groups;
    Record* fsp = nullptr;
    // The level of the nearest container before the record: the shape's own container for
    // its property table.
    int containerLevel = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        Record* record = records[i];
        switch (record->type()) {
        case msofbtSp:
            fsp = record;
            break;
        case msofbtSpgrContainer:
            groups.add(GroupContainer(in, records, i, &reader), record->containerLevel());
            break;
        case msofbtOPT: {
            // A shape whose table cannot be read is dropped alone.
            std::unique_ptr<Properties> shape(groups.shape(in, record, fsp, m_slideSize, containerLevel, &reader));
            if (shape) {
                properties.push_back(shape.get());
                shape.release();
            }
            fsp = nullptr;
            break;
        }
        default:
            break;
        }
        // The level is updated after the switch, so an OPT record sees the level of the last
        // container before it, not its own.
        if (record->container())
            containerLevel = record->containerLevel();
    }
}

// The qualified name calls the free function of the same name; unqualified, this member would call
// itself.
void WordDocument::associateProperties(std::vector<FileBlipStoreEntry*> entries, std::vector<Properties*> properties)
{
    svtrengine::associateProperties(entries, properties);
}

} // namespace svtrengine
