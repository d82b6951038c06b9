/*
 * Reads the entries of a bin table from the table stream and gives their page numbers, with each
 * page listed once by pages(). A table is filled or throws while it is being constructed.
 */
#include "doc/BinTable.h"

#include "storage/StreamPair.h"
#include "doc/TableStream.h"

#include <unordered_set>

namespace svtrengine {

BinTable::BinTable(TableStream* table, unsigned int fc, unsigned int lcb)
{
    read(table->bytes(), fc, lcb);
}

BinTable::BinTable(const StreamPair& table, unsigned int fc, unsigned int lcb)
{
    read(table, fc, lcb);
}

BinTable::~BinTable() = default;

void BinTable::read(const StreamPair& table, unsigned int fc, unsigned int lcb)
{
    // The table is n + 1 four-byte FCs followed by n four-byte entries, which is 8n + 4 bytes. For
    // example, lcb 20 gives n = 2.
    const uint32_t n = lcb >= 12 ? (lcb - 4) / 8 : 0;
    if (n == 0)
        return;
    // The entries start after the n + 1 FCs. The sum is taken in 64 bits, so the check against the
    // stream size sees the true end.
    const uint64_t entries = static_cast<uint64_t>(fc) + 4u * (static_cast<uint64_t>(n) + 1);
    if (entries > table.size())
        StreamPair::failShortRead();
    table.seek(static_cast<unsigned int>(entries), 0);
    table.requireLeft(n, 4);
    m_entries.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        m_entries[i] = table.read32();
}

int BinTable::pageNumber(int i) const
{
    return static_cast<int>(m_entries.at(static_cast<size_t>(i)) & 0x3FFFFF);
}

std::vector<int> BinTable::pages() const
{
    std::vector<int> out;
    std::unordered_set<int> seen;
    for (int i = 0; i < size(); ++i)
        if (seen.insert(pageNumber(i)).second)
            out.push_back(pageNumber(i));
    return out;
}

} // namespace svtrengine
