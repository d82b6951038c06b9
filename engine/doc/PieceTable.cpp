/*
 * Walks the Clx past its property modifiers to the piece table, then reads its CPs and PCDs into
 * temporaries and appends them only after the whole table has been read. FindIndex locates the
 * piece holding a CP. CPtoFC turns that piece's fc and the CP's offset within it into a byte
 * offset. IsUnicode decodes each piece's start to decide the character width at a byte offset.
 */
#include "doc/PieceTable.h"

#include "storage/StreamPair.h"
#include "doc/TableStream.h"

namespace svtrengine {

void PieceTable::read(TableStream* table, unsigned int fcClx, unsigned int lcbClx)
{
    read(table->bytes(), fcClx, lcbClx);
}

void PieceTable::read(const StreamPair& table, unsigned int fcClx, unsigned int lcbClx)
{
    if (fcClx == 0 || lcbClx == 0)
        return;
    // The Clx: property modifiers {clxt 1, 16-bit cb, cb bytes} repeated, then the piece table
    // {clxt 2, 32-bit lcb, PlcPcd}. Anything else, or the end of the Clx, means no piece table.
    const uint64_t end = static_cast<uint64_t>(fcClx) + lcbClx;
    uint64_t position = fcClx;
    for (;;) {
        if (position >= end)
            return;
        table.seek(static_cast<unsigned int>(position), 0);
        const uint8_t clxt = table.readByte();
        if (clxt == 2)
            break;
        if (clxt != 1)
            return;
        const uint16_t cb = table.read16();
        // Skips the clxt byte, the 2-byte cb and cb bytes: cb 5 moves 8 bytes on.
        position += 3u + cb;
    }
    const uint32_t lcb = table.read32();
    // The PlcPcd holds n + 1 4-byte CPs and n 8-byte PCDs, 12n + 4 bytes in all: lcb 40 gives n 3.
    const uint32_t n = lcb / 12;
    table.requireLeft(static_cast<uint64_t>(n) * 12 + 4, 1);
    std::vector<int32_t> cps(n + 1);
    std::vector<PCD> pcds(n);
    for (uint32_t i = 0; i <= n; ++i)
        cps[i] = static_cast<int32_t>(table.read32());
    for (uint32_t i = 0; i < n; ++i) {
        pcds[i].flags = table.read16();
        pcds[i].fc = table.read32();
        pcds[i].prm = table.read16();
    }
    m_cps.insert(m_cps.end(), cps.begin(), cps.end());
    m_pcds.insert(m_pcds.end(), pcds.begin(), pcds.end());
}

int PieceTable::FindIndex(int cp) const
{
    for (size_t i = 0; i < m_cps.size(); ++i)
        if (m_cps[i] > cp)
            return static_cast<int>(i) - 1;
    // A cp at or past the last CP maps to the last piece; an empty table gives -2.
    return static_cast<int>(m_cps.size()) - 2;
}

uint32_t PieceTable::CPtoFC(int cp) const
{
    const int index = FindIndex(cp);
    // A negative index becomes a huge one: the checked access throws std::out_of_range.
    const int32_t first = m_cps.at(static_cast<size_t>(index));
    const PCD& pcd = m_pcds.at(static_cast<size_t>(index));
    // The compressed bit rides along in the sum and is stripped after it. Piece fc 0x40000800,
    // first CP 10 and cp 13 give 0x40000806, then 0x806 / 2 = 0x403. An uncompressed fc 0x800
    // gives 0x806, two bytes per character.
    const uint32_t v = pcd.fc + 2u * (static_cast<uint32_t>(cp) - static_cast<uint32_t>(first));
    if ((v & fCompressed) != 0)
        return (v & ~fCompressed) / 2;
    return v;
}

uint32_t PieceTable::CCPtoFC(int cp) const
{
    // Returning early keeps cp 0 from the out_of_range an empty table would throw.
    return cp == 0 ? 0 : CPtoFC(cp);
}

bool PieceTable::IsUnicode(int fc) const
{
    uint32_t remembered = 0;
    for (const PCD& pcd : m_pcds) {
        const uint32_t start = (pcd.fc & fCompressed) != 0 ? (pcd.fc & ~fCompressed) / 2 : pcd.fc;
        // Stops at the first piece starting after fc; pieces are taken in stored order.
        if (fc < static_cast<int32_t>(start))
            break;
        remembered = pcd.fc;
    }
    // With no piece at or before fc, remembered stays 0 and the answer is true.
    return (remembered & fCompressed) == 0;
}

} // namespace svtrengine
