// Hand-built bytes of Word 97-2003 streams for the tests: little-endian fields and a FIB with
// arrays of any size, each word holding a value that tells where it was read from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace doctest {

typedef std::vector<unsigned char> Bytes;

inline void put16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

inline void put32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

inline void set32(Bytes& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

inline uint32_t at32(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

inline Bytes le32s(std::initializer_list<uint32_t> values)
{
    Bytes out;
    for (uint32_t v : values)
        put32(out, v);
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A FIB: fibRgW word i holds 0x1000 + i, fibRgLw word i 0x20000 + i, fc/lcb word i
// fcLcb(i) (0x30000 + i unless set); behind the arrays 16 bytes of 0xEE, then text from fcMin.
struct FibSpec {
    uint16_t nFib = 0xC1;
    uint16_t csw = 14;
    uint16_t cslw = 22;
    uint16_t pairs = 93;
    unsigned char flagsA = 0;
    unsigned char flagsB = 0;
    unsigned char firstTextByte = 'T';
    std::vector<uint32_t> fcLcb; // values of the fc/lcb words where given (else 0x30000 + i)
    std::vector<uint32_t> longs; // values of the fibRgLw words where given (else 0x20000 + i)

    // The stream offset of the fc/lcb array.
    uint32_t arrayOffset() const { return 0x22 + 2u * csw + 2 + 4u * cslw + 2; }
    // Where the text begins: the next 512-byte boundary behind the FIB and its filler.
    uint32_t fcMin() const { return ((arrayOffset() + 8u * pairs + 16 + 511) / 512) * 512; }

    Bytes build() const
    {
        Bytes out(32, 0);
        out[2] = static_cast<unsigned char>(nFib);
        out[3] = static_cast<unsigned char>(nFib >> 8);
        out[0x0A] = flagsA;
        out[0x0B] = flagsB;
        set32(out, 0x18, fcMin());
        set32(out, 0x1C, fcMin() + 64);
        put16(out, csw);
        for (uint16_t i = 0; i < csw; ++i)
            put16(out, static_cast<uint16_t>(0x1000 + i));
        put16(out, cslw);
        for (uint16_t i = 0; i < cslw; ++i)
            put32(out, i < longs.size() ? longs[i] : 0x20000u + i);
        put16(out, pairs);
        for (uint32_t i = 0; i < 2u * pairs; ++i)
            put32(out, i < fcLcb.size() ? fcLcb[i] : 0x30000u + i);
        out.resize(out.size() + 16, 0xEE);
        out.resize(fcMin(), 0);
        out.push_back(firstTextByte);
        out.resize(fcMin() + 64, 'x');
        return out;
    }
};

// One field character of a field table: its CP, the character (0x13 begin, 0x14 separator,
// 0x15 end) and, for a begin, the field type.
struct Fld {
    int32_t cp;
    uint8_t ch;
    uint8_t flt;
};

// A field table (PlcFld): the CPs of the characters and the last CP, then the FLDs.
inline Bytes fieldTable(const std::vector<Fld>& flds, int32_t last)
{
    Bytes out;
    for (const Fld& f : flds)
        put32(out, static_cast<uint32_t>(f.cp));
    put32(out, static_cast<uint32_t>(last));
    for (const Fld& f : flds) {
        out.push_back(f.ch);
        out.push_back(f.flt);
    }
    return out;
}

// fibRgW[1] of a file Word saved last, and the flags of the FIB's bytes 0x0A and 0x0B.
const uint16_t wordMagic = 0x6A62;
const unsigned char complexFlag = 0x04, encryptedFlag = 0x01, table1Flag = 0x02;

// A FIB whose tables all have length 0 but the DOP (2 bytes at the table's start), so that a
// parse of it reads nothing else.
inline Bytes emptyMainStream(uint16_t nFib, uint16_t magic, unsigned char flagsA, unsigned char flagsB)
{
    FibSpec spec;
    spec.nFib = nFib;
    spec.flagsA = flagsA;
    spec.flagsB = flagsB;
    spec.fcLcb.assign(2u * spec.pairs, 0);
    spec.fcLcb[63] = 2;
    Bytes out = spec.build();
    // fibRgW word 1, behind the 32-byte base and csw.
    out[0x24] = static_cast<unsigned char>(magic);
    out[0x25] = static_cast<unsigned char>(magic >> 8);
    return out;
}

} // namespace doctest
