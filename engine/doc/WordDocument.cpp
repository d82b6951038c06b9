#include "doc/WordDocument.h"

#include "doc/MainStream.h"
#include "doc/TableStream.h"
#include "drawing/Blip.h"
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/GroupContainer.h"
#include "drawing/Properties.h"
#include "drawing/Record.h"
#include "drawing/RecordList.h"
#include "drawing/ShapeBlips.h"
#include "foundation/Exception.h"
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
    if (n > remaining)
        fail(L"Container length overrun");
    remaining -= n;
}

RecordHeader readHeader(const StreamPair& stream)
{
    unsigned char bytes[RecordHeader::size];
    stream.readExactly(bytes, sizeof bytes);
    return RecordHeader::fromBytes(bytes);
}

void skip(const StreamPair& stream, uint32_t n)
{
    if (n > stream.left())
        StreamPair::failShortRead();
    stream.seek(n, 1);
}

void deleteRecords(std::vector<Record*>& records)
{
    for (Record* record : records)
        delete record;
    records.clear();
}

} // namespace

const MSOPOINT WordDocument::m_slideSize = {1440, 1440};

WordDocument::WordDocument(const svstring& inputFile, const svstring& outputFile, Unparsed)
    : CompoundFile(inputFile, outputFile), m_pData(nullptr), m_pMain(nullptr), m_pTable(nullptr), m_pTable0(nullptr),
      m_pTable1(nullptr)
{
}

WordDocument::~WordDocument()
{
    cleanUp();
}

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
        if (record->container())
            containerLevel = record->containerLevel();
    }
}

void WordDocument::associateProperties(std::vector<FileBlipStoreEntry*> entries, std::vector<Properties*> properties)
{
    svtrengine::associateProperties(entries, properties);
}

} // namespace svtrengine
