// Writing the PowerPoint Document stream of the optimized copy as one full save.
#include "ppt/Document.h"

#include "foundation/Exception.h"
#include "storage/OLEStream.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace svtrengine {

namespace {

const uint16_t fbseRecordType = 0xF007;
const unsigned int fbseRecordVersion = 2;

} // namespace

void Document::updateFBSE()
{
    // Every FBSE record became one blip store entry when read, in list order, and the entry
    // kept the record's whole body (name bytes included), so each record is replaced by one of
    // the same length: no container length and no persist index changes.
    size_t next = 0;
    for (size_t i = 0; i < m_vRecords.size(); ++i) {
        Record* old = m_vRecords[i];
        if (old->type() != fbseRecordType || old->container())
            continue;
        if (next >= m_vFBSE.size())
            fail(L"More FBSE records than blip store entries");
        FileBlipStoreEntry* entry = m_vFBSE[next++].get();
        if (entry->recordLength() != old->length())
            fail(L"FBSE record and blip store entry differ in length");
        std::unique_ptr<Record> rebuilt(new Record(
            RecordHeader::make(fbseRecordVersion, static_cast<unsigned int>(entry->type()) & 0xFFF, fbseRecordType,
                               entry->recordLength()),
            entry->data()));
        rebuilt->containerLevel(old->containerLevel());
        m_recordList.replace(i, std::move(rebuilt));
    }
}

void Document::updateProperties()
{
    // Where each OPT record stands, found once: writing a table back changes lengths, never
    // positions.
    std::unordered_map<const Record*, size_t> positions;
    for (const auto& properties : m_vProperties)
        if (properties->modified())
            positions.emplace(properties->getRecord(), m_vRecords.size());
    if (positions.empty())
        return;
    for (size_t i = 0; i < m_vRecords.size(); ++i) {
        auto found = positions.find(m_vRecords[i]);
        // The first place a record stands, as a search from the start would find it.
        if (found != positions.end() && found->second == m_vRecords.size())
            found->second = i;
    }
    for (const auto& properties : m_vProperties) {
        if (!properties->modified())
            continue;
        const size_t at = positions[properties->getRecord()];
        properties->update(m_vRecords, at == m_vRecords.size() ? m_vRecords.cend() : m_vRecords.cbegin() + at);
    }
}

uint32_t Document::offsetToCurrentEdit()
{
    if (m_nOffsetToCurrentEdit != 0)
        return m_nOffsetToCurrentEdit;
    if (!m_pPersistDirectory)
        fail(L"No persist directory to write");
    const uint64_t n = m_pPersistDirectory->size();
    const uint64_t r = m_pPersistDirectory->entriesRequired();
    uint64_t offset = (r + 3 * n) * 4 + RecordHeader::size;
    for (const UserEdits* entry : m_pPersistDirectory->uePointers()) {
        if (entry->recordIndex < 0 || static_cast<size_t>(entry->recordIndex) >= m_vRecords.size())
            fail(L"Persist entry without its record");
        offset += m_vRecords[static_cast<size_t>(entry->recordIndex)]->length();
    }
    // The UserEditAtom itself must lie within reach of 32-bit offsets too.
    if (offset + RecordHeader::size + UserEditAtom::size > UINT32_MAX)
        fail(L"PowerPoint Document stream beyond 4 GiB");
    m_nOffsetToCurrentEdit = static_cast<uint32_t>(offset);
    return m_nOffsetToCurrentEdit;
}

uint32_t Document::offsetToPersistDirectory()
{
    if (m_nOffsetToPersistDirectory != 0)
        return m_nOffsetToPersistDirectory;
    const uint32_t currentEdit = offsetToCurrentEdit();
    const uint64_t directory = 4 * (static_cast<uint64_t>(m_pPersistDirectory->entriesRequired())
                                    + m_pPersistDirectory->size())
        + RecordHeader::size;
    m_nOffsetToPersistDirectory = static_cast<uint32_t>(currentEdit - directory);
    return m_nOffsetToPersistDirectory;
}

void Document::writeRecords()
{
    OLEStream& stream = get_oleStream();
    OLEStreamOutputStream out(stream);
    std::vector<UserEdits*> entries = m_pPersistDirectory->uePointers();
    std::sort(entries.begin(), entries.end(),
              [](const UserEdits* a, const UserEdits* b) { return a->persistId < b->persistId; });
    for (UserEdits* entry : entries) {
        if (entry->recordIndex < 0 || static_cast<size_t>(entry->recordIndex) >= m_vRecords.size())
            fail(L"Persist entry without its record");
        size_t position = static_cast<size_t>(entry->recordIndex);
        const Record* root = m_vRecords[position];
        entry->length = root->length();
        root->write(out, stream, true, nullptr, 0, 0);
        if (!root->container())
            continue;
        // The tree follows its root in the list; lengths add up to the root's (an invariant
        // every edit keeps), which the checks below hold the list to.
        uint64_t remaining = root->length();
        while (remaining != 0) {
            if (++position >= m_vRecords.size())
                fail(L"Record list ends inside a persist object");
            const Record* record = m_vRecords[position];
            const uint64_t accounted = record->container()
                ? RecordHeader::size
                : RecordHeader::size + static_cast<uint64_t>(record->length());
            if (accounted > remaining)
                fail(L"Record runs past its persist object");
            record->write(out, stream, true, nullptr, 0, 0);
            remaining -= accounted;
        }
    }
}

void Document::write(const OLEStorage& storage)
{
    if (!m_pPersistDirectory || !m_pUserEditAtom)
        fail(L"No user edit to write");
    const uint32_t directoryOffset = offsetToPersistDirectory();
    const uint32_t currentEdit = offsetToCurrentEdit();
    create(storage);
    OLEStream& stream = get_oleStream();
    writeRecords();
    // A body that did not hold the bytes its record announces would shift every offset the
    // directory and the Current User stream give.
    if (stream.tellWrite() != directoryOffset)
        fail(L"Persist objects differ from their recorded lengths");
    m_pPersistDirectory->write(stream);
    if (stream.tellWrite() != currentEdit)
        fail(L"Persist directory differs from its computed length");
    m_pUserEditAtom->persistIdSeed = m_pPersistDirectory->maxPersistWritten();
    unsigned char header[RecordHeader::size];
    RecordHeader::make(0, 0, UserEditAtom::recordType, UserEditAtom::size).toBytes(header);
    stream.write(header, sizeof header);
    m_pUserEditAtom->offsetPersistDirectory = directoryOffset;
    unsigned char body[UserEditAtom::size];
    m_pUserEditAtom->toBytes(body);
    stream.write(body, sizeof body);
}

} // namespace svtrengine
