// The persist directory of a PowerPoint Document stream: for each persist object (the
// document, slides, masters, notes, embedded storages) its persist id, where its root record
// lies in the input stream and in the record list, and its length when written. Written as
// the single PersistDirectoryAtom of a full save, for a stream in which the persist objects
// lie back to back from offset 0 in ascending persist-id order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace svtrengine {

class OLEStream;

// One persist object.
struct UserEdits {
    uint32_t persistId;
    uint32_t offset;       // of the root record's header in the input stream
    uint32_t length;       // the root record's length, set by the document writer
    int32_t recordIndex;   // position of the root record in the document's record list
};

// The head of one PersistDirectoryAtom entry: persist id in the low 20 bits, the count of
// offsets that follow in the high 12 bits.
typedef uint32_t PDEntry;

class PersistDirectory {
public:
    static const uint32_t maxPersistId = 0xFFFFF;
    // The most ids one PDEntry can hold; longer runs are written as several entries.
    static const uint32_t maxRunLength = 0xFFF;
    static const uint16_t recordType = 0x1772;

    PersistDirectory();
    ~PersistDirectory();
    PersistDirectory(const PersistDirectory&) = delete;
    PersistDirectory& operator=(const PersistDirectory&) = delete;

    // Appends {persistId, offset, 0, -1} unless the id is present (the newest edit is read
    // first, so the first offset given wins). An id of 0 or above maxPersistId comes only
    // from a damaged file: IOException.
    void addEntry(uint32_t persistId, uint32_t offset);
    // The entry of that persist id, or null.
    UserEdits* entry(uint32_t persistId) const;
    // Fills run with the n-th PDEntry to be written (from 1): first id and count. Beyond the
    // last, run becomes 0 (count 0). Returns run.
    uint32_t entry(PDEntry& run, int n);
    // The number of PDEntries the atom needs: one per run of consecutive ids, a run longer
    // than maxRunLength counting once per piece.
    uint32_t entriesRequired();
    uint32_t size() const { return static_cast<uint32_t>(m_entries.size()); }
    // The entries in the order added; they stay owned by the directory.
    const std::vector<UserEdits*>& uePointers() const { return m_entries; }
    // Deletes the entry of that id; returns its record index, 0 when there is none.
    int32_t removePDEntry(int32_t persistId);

    // Writes the PersistDirectoryAtom at the write position and sets maxPersistWritten.
    // IOException when an offset would leave the 32-bit range.
    void write(const OLEStream& out);
    // Writes the offsets of one PDEntry's ids, advancing offset by 8 + length per id.
    void writeOffsets(const OLEStream& out, PDEntry run, uint32_t& offset);
    // The largest persist id the last write wrote; 0 before.
    uint32_t maxPersistWritten() const { return m_maxPersistWritten; }

private:
    // The PDEntries, as {first id, count}, in ascending id order.
    const std::vector<std::pair<uint32_t, uint32_t>>& runs();

    std::vector<std::pair<uint32_t, uint32_t>> m_runs;
    bool m_runsKnown;
    uint32_t m_maxPersistWritten;
    // Every entry is owned by m_byId; m_entries keeps the order they were added in.
    std::vector<UserEdits*> m_entries;
    std::map<uint32_t, std::unique_ptr<UserEdits>> m_byId;
};

} // namespace svtrengine
