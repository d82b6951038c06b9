/*
 * Holds the persist id to offset entries of a PowerPoint document and writes them as a persist
 * directory record. Entries live in m_byId, ordered by id, and are also kept in m_entries in the
 * order they were added. runs groups consecutive ids into (first id, count) pairs and caches them
 * until addEntry or removePDEntry clears m_runsKnown. write emits one word per run followed by
 * that run's offsets. The offsets are accumulated from each entry's length, in ascending id order,
 * starting at zero.
 */
#include "ppt/PersistDirectory.h"

#include "drawing/Record.h"
#include "foundation/Exception.h"
#include "storage/OLEStream.h"

#include <algorithm>

namespace svtrengine {

namespace {

// Stores the value little-endian, low byte first.
void put32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

PersistDirectory::PersistDirectory() : m_runsKnown(false), m_maxPersistWritten(0) {}

PersistDirectory::~PersistDirectory() = default;

void PersistDirectory::addEntry(uint32_t persistId, uint32_t offset)
{
    // Id 0 is rejected, and so are ids above maxPersistId, the mask writeOffsets uses to read a
    // run's first id.
    if (persistId == 0 || persistId > maxPersistId)
        throw IOException(new StringErrorDetail(L"Persist id out of range in Persistent Directory"));
    // A repeated id keeps the first entry and its offset.
    if (m_byId.count(persistId))
        return;
    std::unique_ptr<UserEdits> e(new UserEdits{persistId, offset, 0, -1});
    m_entries.push_back(e.get());
    try {
        m_byId.emplace(persistId, std::move(e));
    } catch (...) {
        // Removing the pointer again keeps both containers in step; e frees the entry.
        m_entries.pop_back();
        throw;
    }
    m_runsKnown = false;
}

UserEdits* PersistDirectory::entry(uint32_t persistId) const
{
    auto it = m_byId.find(persistId);
    return it == m_byId.end() ? nullptr : it->second.get();
}

const std::vector<std::pair<uint32_t, uint32_t>>& PersistDirectory::runs()
{
    // Computed from the ids in ascending order (never by walking id by id), so gaps and the
    // largest id cost nothing; recomputed after any change of the entries.
    if (m_runsKnown)
        return m_runs;
    m_runs.clear();
    for (const auto& id : m_byId) {
        if (!m_runs.empty()) {
            std::pair<uint32_t, uint32_t>& last = m_runs.back();
            // Example: ids 1, 2, 3 and 7 give the runs (1,3) and (7,1). A run never grows past
            // maxRunLength because its count must fit above bit 20.
            if (last.first + last.second == id.first && last.second < maxRunLength) {
                ++last.second;
                continue;
            }
        }
        m_runs.emplace_back(id.first, 1);
    }
    m_runsKnown = true;
    return m_runs;
}

uint32_t PersistDirectory::entry(PDEntry& run, int n)
{
    const auto& r = runs();
    // Runs are numbered from 1; any n outside that range yields 0.
    if (n < 1 || static_cast<size_t>(n) > r.size()) {
        run = 0;
        return run;
    }
    // Example: the run (7,1) becomes (1 << 20) | 7 = 0x100007.
    run = (r[n - 1].second << 20) | r[n - 1].first;
    return run;
}

uint32_t PersistDirectory::entriesRequired()
{
    return static_cast<uint32_t>(runs().size());
}

int32_t PersistDirectory::removePDEntry(int32_t persistId)
{
    // An id that is non-positive or unknown returns 0. Otherwise the removed entry's record index
    // is returned.
    if (persistId <= 0)
        return 0;
    auto it = m_byId.find(static_cast<uint32_t>(persistId));
    if (it == m_byId.end())
        return 0;
    UserEdits* e = it->second.get();
    const int32_t index = e->recordIndex;
    m_entries.erase(std::find(m_entries.begin(), m_entries.end(), e));
    m_byId.erase(it);
    m_runsKnown = false;
    return index;
}

void PersistDirectory::write(const OLEStream& out)
{
    const uint32_t pieces = entriesRequired();
    // One word per run plus one per entry. For example, ids 1, 2, 3 and 7 give 2 + 4 words, which
    // is 24 bytes.
    const uint64_t length = 4 * (static_cast<uint64_t>(pieces) + size());
    unsigned char header[RecordHeader::size];
    RecordHeader::make(0, 0, recordType, static_cast<uint32_t>(length)).toBytes(header);
    out.write(header, sizeof header);
    // Offsets accumulate in ascending id order from the start of the stream. That is the order
    // Document::writeRecords writes the persist objects in.
    uint32_t offset = 0;
    PDEntry run = 0;
    for (uint32_t k = 1; k <= pieces; ++k) {
        entry(run, static_cast<int>(k));
        unsigned char bytes[4];
        put32(bytes, run);
        out.write(bytes, sizeof bytes);
        writeOffsets(out, run, offset);
    }
    // m_runs is current here because entriesRequired just called runs(). The last id of the last
    // run, for example 7 for (7,1), is the largest id written.
    m_maxPersistWritten = pieces == 0 ? 0 : m_runs.back().first + m_runs.back().second - 1;
}

void PersistDirectory::writeOffsets(const OLEStream& out, PDEntry run, uint32_t& offset)
{
    const uint32_t first = run & maxPersistId;
    const uint32_t count = run >> 20;
    // The run's offsets are gathered first so they go out in a single write.
    std::vector<unsigned char> bytes(4 * static_cast<size_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        const UserEdits* e = entry(first + i);
        if (!e)
            throw IOException(new StringErrorDetail(L"Persist id without an entry"));
        put32(bytes.data() + 4 * i, offset);
        // Each object takes its header plus its body length. The sum is checked in 64 bits before
        // it can wrap.
        const uint64_t next = static_cast<uint64_t>(offset) + RecordHeader::size + e->length;
        if (next > UINT32_MAX)
            throw IOException(new StringErrorDetail(L"Persist object offsets beyond 4 GiB"));
        offset = static_cast<uint32_t>(next);
    }
    if (count != 0)
        out.write(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

} // namespace svtrengine
