// The file information block (FIB) at the start of a Word 97-2003 "WordDocument" stream: the
// version, the flags, the bounds of the text and three arrays (16-bit words, 32-bit words and
// fc/lcb pairs that locate the structures of the table stream). The arrays follow one another
// behind their counts, so their positions are found by walking the counts; only the fixed
// base, the counts and the three positions are kept, and every array value is read anew.
#pragma once

#include <cstdint>

namespace svtrengine {

class StreamPair;

class FileInfoBlock {
public:
    // fc/lcb word indexes of the structures this document handler reads.
    enum : int {
        fcPlcfBteChpx = 24,
        fcPlcfBtePapx = 26,
        fcDop = 62,
        lcbDop = 63,
        fcClx = 66,
        lcbClx = 67,
        fcPlcSpaMom = 80,
        lcbPlcSpaMom = 81,
        fcPlcSpaHdr = 82,
        lcbPlcSpaHdr = 83,
        fcDggInfo = 100,
        lcbDggInfo = 101,
    };
    static const unsigned int baseSize = 32;

    // Reads the FIB from the start of the stream (not owned; it outlives the block).
    // OldVersionException "Old version of Word" for an nFib below 0x69; a stream that ends
    // inside the FIB, or before fcMin, throws the stream's IOException.
    explicit FileInfoBlock(const StreamPair& stream);
    virtual ~FileInfoBlock();

    uint16_t nFib() const;
    bool Complex() const { return (m_base[0x0A] & 0x04) != 0; }
    bool HasPictures() const { return (m_base[0x0A] & 0x08) != 0; }
    bool Encrypted() const { return (m_base[0x0B] & 0x01) != 0; }
    bool WhichTable() const { return (m_base[0x0B] & 0x02) != 0; }
    // fcMin, moved on by 512 when the byte there is 0.
    uint32_t FcMin() const { return baseValue(0x18); }
    uint32_t FcMac() const { return baseValue(0x1C); }
    uint16_t NumFcLcbPairs() const { return m_cbRgFcLcb; }
    uint16_t NumShorts() const { return m_csw; }
    uint16_t NumLongs() const { return m_cslw; }

    // Stream offset of fc/lcb word i (fc of pair k is word 2k, its lcb word 2k + 1).
    uint32_t FcLcbOffset(int i) const;
    // The value of fc/lcb word i; 0 (absent) for a word beyond the FIB's pairs.
    uint32_t FcLcbPairs(int i) const;
    // fibRgLw word i; 0 beyond the FIB's count of them.
    uint32_t LongArray(int i) const;
    // fibRgW word i (signed); 0 beyond the FIB's count of them.
    int16_t ShortArray(int i) const;
    // The 4 bytes at pos of the stream.
    uint32_t LongValue(unsigned int pos) const;

private:
    uint32_t baseValue(unsigned int at) const;

    unsigned char m_base[baseSize];
    uint16_t m_cbRgFcLcb;
    uint16_t m_csw;
    uint16_t m_cslw;
    uint32_t m_rgWOffset;
    uint32_t m_rgLwOffset;
    uint32_t m_rgFcLcbOffset;
    const StreamPair& m_stream;
};

} // namespace svtrengine
