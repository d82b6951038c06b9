// The piece table of a Word 97-2003 document: character positions (CPs) of the text mapped to
// byte offsets (FCs) of the "WordDocument" stream, piece by piece, each piece stored with
// 8-bit or 16-bit characters. Read from the Clx of the table stream.
#pragma once

#include <cstdint>
#include <vector>

namespace svtrengine {

class StreamPair;
class TableStream;

class PieceTable {
public:
    // One piece descriptor as stored.
    struct PCD {
        uint16_t flags;
        // Bit 0x40000000 set: 8-bit text at byte (fc without the bit) / 2; clear: 16-bit at fc.
        uint32_t fc;
        uint16_t prm;
    };
    static const uint32_t fCompressed = 0x40000000;

    PieceTable() = default;
    PieceTable(const PieceTable&) = default;
    PieceTable& operator=(const PieceTable&) = default;

    // Reads the piece table of the Clx at fcClx (lcbClx bytes): the property modifiers it may
    // begin with are passed over to its piece table. A Clx without one (or fcClx or lcbClx 0)
    // leaves the table empty. A Clx or table that the stream does not hold throws the stream's
    // IOException before anything is kept.
    void read(TableStream* table, unsigned int fcClx, unsigned int lcbClx);
    void read(const StreamPair& table, unsigned int fcClx, unsigned int lcbClx);

    // The piece holding cp: -1 before the first, the last one at or past the end, -2 when empty.
    int FindIndex(int cp) const;
    // The byte offset of cp, extrapolated within the last piece past the end. std::out_of_range
    // for a cp before the first piece or an empty table.
    uint32_t CPtoFC(int cp) const;
    // 0 for cp 0, else CPtoFC.
    uint32_t CCPtoFC(int cp) const;
    // The text at byte offset fc is stored with 16-bit characters: the encoding of the last
    // piece starting at or before it (pieces in file order); true when there is none.
    bool IsUnicode(int fc) const;

    const std::vector<int32_t>& cps() const { return m_cps; }
    const std::vector<PCD>& pcds() const { return m_pcds; }
    bool empty() const { return m_pcds.empty(); }

private:
    std::vector<int32_t> m_cps;
    std::vector<PCD> m_pcds;
};

} // namespace svtrengine
