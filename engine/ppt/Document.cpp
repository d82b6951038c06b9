/*
 * Reads the PowerPoint Document stream in the order read drives: readPersistDirectory walks the
 * user edits from the newest backwards into one persist directory, PPDocument checks that the
 * first persist entry is a DocumentContainer, readRecords reads each persist object's record tree
 * into one flat list, and parseRecords walks that list for the slide size, blip store entries and
 * shape property tables. Every direct read goes through seekTo and readExact, which fail instead
 * of reading past the stream or returning fewer bytes. adjustRecordIndex keeps each persist
 * entry's record index on its root record when the list changes.
 */
#include "ppt/Document.h"

#include "drawing/ClientAnchor.h"
#include "drawing/DrawingExceptions.h"
#include "drawing/GroupContainer.h"
#include "drawing/RecordList.h"
#include "drawing/ShapeBlips.h"
#include "foundation/ByteOrder.h"
#include "foundation/Exception.h"
#include "storage/OLEStream.h"

#include <climits>
#include <set>
#include <utility>

namespace svtrengine {

namespace {

// Little-endian, the order le32 reads back: byte i holds bits 8i to 8i+7, so 0x0FF5 becomes F5 0F
// 00 00.
void put32(unsigned char* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(v >> (8 * i));
}

void put16(unsigned char* at, uint16_t v)
{
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}

} // namespace

const MSOPOINT Document::defaultSlideSize = {5760, 4320};

// Fields sit at fixed byte offsets of the 28-byte body. toBytes writes the same offsets, so a
// round trip keeps every field, reserved included.
UserEditAtom UserEditAtom::fromBytes(const unsigned char bytes[size])
{
    UserEditAtom a;
    a.lastSlideIdRef = le32(bytes);
    a.version = le16(bytes + 4);
    a.minorVersion = bytes[6];
    a.majorVersion = bytes[7];
    a.offsetLastEdit = le32(bytes + 8);
    a.offsetPersistDirectory = le32(bytes + 12);
    a.docPersistIdRef = le32(bytes + 16);
    a.persistIdSeed = le32(bytes + 20);
    a.lastView = le16(bytes + 24);
    a.reserved = le16(bytes + 26);
    return a;
}

void UserEditAtom::toBytes(unsigned char bytes[size]) const
{
    put32(bytes, lastSlideIdRef);
    put16(bytes + 4, version);
    bytes[6] = minorVersion;
    bytes[7] = majorVersion;
    put32(bytes + 8, offsetLastEdit);
    put32(bytes + 12, offsetPersistDirectory);
    put32(bytes + 16, docPersistIdRef);
    put32(bytes + 20, persistIdSeed);
    put16(bytes + 24, lastView);
    put16(bytes + 26, reserved);
}

Document::Document(const OLEStorage& storage)
    : Stream(L"PowerPoint Document"), m_streamSize(0), m_ptSlideSize(defaultSlideSize)
{
    open(storage);
    // Stream positions are handed to byte streams as int: a larger stream is out of reach.
    if (oleStream().size() > static_cast<uint64_t>(INT_MAX))
        fail(L"PowerPoint Document stream too large");
    // The check above makes this cast lossless.
    m_streamSize = static_cast<uint32_t>(oleStream().size());
}

Document::~Document()
{
    m_vProperties.clear();
}

std::vector<Properties*> Document::propertiesPointers() const
{
    std::vector<Properties*> out;
    for (const auto& p : m_vProperties)
        out.push_back(p.get());
    return out;
}

std::vector<std::vector<Properties*>> Document::shapesByBlip() const
{
    std::vector<Properties*> shapes;
    shapes.reserve(m_vProperties.size());
    for (const auto& shape : m_vProperties)
        shapes.push_back(shape.get());
    return svtrengine::shapesByBlip(m_vFBSE.size(), shapes);
}

std::vector<FileBlipStoreEntry*> Document::fbsePointers() const
{
    std::vector<FileBlipStoreEntry*> out;
    for (const auto& e : m_vFBSE)
        out.push_back(e.get());
    return out;
}

// A partial read fails, so callers never see a half-filled buffer.
void Document::readExact(void* buffer, unsigned int n)
{
    unsigned int count = 0;
    oleStream().read(buffer, n, &count);
    if (count != n)
        fail(L"Short read in PowerPoint Document stream");
}

void Document::seekTo(uint32_t offset)
{
    // An offset equal to the size also fails, so every seek lands on a readable byte.
    if (offset >= m_streamSize)
        fail(L"Offset beyond the end of the PowerPoint Document stream");
    seek(offset, 0);
}

// Order matters: records are found through the directory's offsets, and container levels must be
// set before parseRecords, whose group and OPT handling read them. On false the record list stays
// empty.
bool Document::read(uint32_t offsetToCurrentEdit)
{
    readPersistDirectory(offsetToCurrentEdit);
    if (!PPDocument())
        return false;
    readRecords();
    RecordList::setContainerLevels(m_vRecords);
    parseRecords();
    return true;
}

UserEditAtom Document::readUserEditAtom(uint32_t offset)
{
    seekTo(offset);
    unsigned char header[RecordHeader::size];
    readExact(header, sizeof header);
    // Only the record type is checked; the body is always read at UserEditAtom::size bytes,
    // whatever its header's length says.
    if (RecordHeader::fromBytes(header).recType != UserEditAtom::recordType)
        fail(L"Error reading User Edit Atom");
    unsigned char body[UserEditAtom::size];
    readExact(body, sizeof body);
    return UserEditAtom::fromBytes(body);
}

void Document::readPersistDirectory(uint32_t offset)
{
    if (offset == 0)
        fail(L"No User Edit Atom in PowerPoint Document stream");
    std::set<uint32_t> visited;
    // In a sound file every edit and its directory occupy bytes of their own, so together
    // they never exceed the stream; counting what is read bounds the walk on damaged ones
    // (overlapping edits could otherwise make it quadratic in the stream size).
    uint64_t consumed = 0;
    std::vector<unsigned char> offsets;
    while (offset != 0) {
        // Every edit seen is remembered, so a chain that points back to any earlier edit is caught
        // below, not only one that points to itself.
        visited.insert(offset);
        const UserEditAtom edit = readUserEditAtom(offset);
        consumed += RecordHeader::size + UserEditAtom::size;
        // Only the first edit read, the newest, is kept; the entries of all older edits go into
        // the same directory after its own.
        if (!m_pUserEditAtom) {
            m_pUserEditAtom.reset(new UserEditAtom(edit));
            m_pPersistDirectory.reset(new PersistDirectory());
        }

        seekTo(edit.offsetPersistDirectory);
        unsigned char header[RecordHeader::size];
        readExact(header, sizeof header);
        const RecordHeader pd = RecordHeader::fromBytes(header);
        if (pd.recType != PersistDirectory::recordType)
            fail(L"Error reading Persistent Directory");
        consumed += RecordHeader::size;
        uint64_t used = 0;
        // The loop runs while fewer than recLen bytes are used, so a run that overshoots recLen is
        // still read whole.
        while (used < pd.recLen) {
            unsigned char head[4];
            readExact(head, sizeof head);
            used += 4;
            // The low 20 bits hold the first persist id and the top 12 bits the run length:
            // 0x00300001 gives id 1 with three offsets, for ids 1, 2 and 3.
            const PDEntry entry = le32(head);
            uint32_t persistId = entry & PersistDirectory::maxPersistId;
            const uint32_t count = entry >> 20;
            consumed += 4 + 4 * static_cast<uint64_t>(count);
            // Checked before reading the offsets, so a damaged count fails before its bytes are
            // read.
            if (consumed > m_streamSize)
                fail(L"Persistent Directory larger than its stream");
            offsets.resize(4 * static_cast<size_t>(count));
            if (count != 0)
                readExact(offsets.data(), static_cast<unsigned int>(offsets.size()));
            used += 4 * static_cast<uint64_t>(count);
            for (uint32_t i = 0; i < count; ++i) {
                // addEntry refuses id 0 and ids beyond 20 bits, which is where a run that
                // wraps around ends up.
                m_pPersistDirectory->addEntry(persistId, le32(offsets.data() + 4 * i));
                ++persistId;
            }
        }
        if (consumed > m_streamSize)
            fail(L"Persistent Directory larger than its stream");

        offset = edit.offsetLastEdit;
        if (visited.count(offset))
            fail(L"Loop detected in Persistent Directory");
    }
    // The kept edit is recast as a full save's: there is no earlier edit, and the document is
    // persist id 1.
    m_pUserEditAtom->offsetLastEdit = 0;
    m_pUserEditAtom->docPersistIdRef = 1;
}

Record* Document::readRecord(UserEdits* entry, int index)
{
    // The header must fit inside the stream before Record::read is asked to read it.
    if (static_cast<uint64_t>(entry->offset) + RecordHeader::size > m_streamSize)
        fail(L"Persist object beyond the end of the PowerPoint Document stream");
    OLEStreamInputStream in(oleStream());
    std::unique_ptr<Record> record(new Record());
    record->read(&in, entry->offset);
    entry->recordIndex = index;
    // The caller owns the returned record.
    return record.release();
}

bool Document::PPDocument()
{
    // Only the first entry in uePointers order is tested. Its record is freed right after the type
    // check, and readRecords reads it again.
    const std::vector<UserEdits*> entries = m_pPersistDirectory->uePointers();
    if (entries.empty())
        fail(L"Empty Persistent Directory");
    std::unique_ptr<Record> first(readRecord(entries.front(), static_cast<int>(m_vRecords.size())));
    return first->type() == DocumentContainer;
}

void Document::readRecords()
{
    OLEStreamInputStream in(oleStream());
    // Persist objects do not overlap in a sound file; a damaged directory naming one large
    // tree again and again must not multiply it in memory.
    uint64_t total = 0;
    for (UserEdits* entry : m_pPersistDirectory->uePointers()) {
        if (m_vRecords.size() > static_cast<size_t>(INT_MAX))
            fail(L"Too many records");
        // Each entry points at the list position where its tree's root record lands.
        entry->recordIndex = static_cast<int32_t>(m_vRecords.size());
        const uint32_t end = RecordList::readRecordTree(in, entry->offset, m_streamSize, m_vRecords);
        // end - offset is the span of bytes the tree covers; these spans are summed across all
        // entries.
        total += end - entry->offset;
        if (total > m_streamSize)
            fail(L"Persist objects larger than their stream");
    }
}

void Document::parseRecords()
{
    OLEStreamInputStream in(oleStream());
    PowerPointClientAnchorReader reader;
    EnclosingGroups groups;
    // The latest Sp record, used by the next OPT and then cleared, so an OPT with no Sp of its own
    // gets null.
    Record* fsp = nullptr;
    // The last container met, where a shape's OPT record finds its level.
    size_t lastContainer = 0;
    for (size_t i = 0; i < m_vRecords.size(); ++i) {
        Record* record = m_vRecords[i];
        if (record->container())
            lastContainer = i;
        switch (record->type()) {
        case DocumentAtom: {
            // The body starts with the slide width and height as two 32-bit values. A later
            // DocumentAtom overwrites an earlier one.
            if (record->length() < 8)
                fail(L"DocumentAtom too short");
            seekTo(record->bitOffset());
            unsigned char size[8];
            readExact(size, sizeof size);
            m_ptSlideSize = MSOPOINT{static_cast<int32_t>(le32(size)), static_cast<int32_t>(le32(size + 4))};
            break;
        }
        case msofbtBSE: {
            std::unique_ptr<FileBlipStoreEntry> entry(new FileBlipStoreEntry());
            entry->read(&in, record->bitOffset(), record->length());
            // The blip type comes from the record's instance field.
            entry->type(static_cast<MSOBLIPTYPE>(record->instance()));
            m_vFBSE.push_back(std::move(entry));
            break;
        }
        case msofbtSpgrContainer: {
            // The group is registered at its container level, which groups.shape later uses to
            // find the group that encloses a shape.
            groups.add(GroupContainer(in, m_vRecords, i, &reader), record->containerLevel());
            break;
        }
        case msofbtSp:
            fsp = record;
            break;
        case msofbtOPT: {
            // A shape whose table cannot be read is dropped alone.
            std::unique_ptr<Properties> shape(
                groups.shape(in, record, fsp, m_ptSlideSize, m_vRecords[lastContainer]->containerLevel(), &reader));
            if (shape)
                m_vProperties.emplace_back(std::move(shape));
            fsp = nullptr;
            break;
        }
        default:
            break;
        }
    }
}

// The comparison is strict: an entry at position itself keeps its index. insertRecord at 5 passes
// 4, so an entry at 5 moves to 6 and one at 4 stays.
void Document::adjustRecordIndex(int position, int delta)
{
    if (!m_pPersistDirectory)
        return;
    for (UserEdits* e : m_pPersistDirectory->uePointers())
        if (e->recordIndex > position)
            e->recordIndex += delta;
}

} // namespace svtrengine
