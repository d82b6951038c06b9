// Small value types of the Office drawing layer shared by the binary formats.
#pragma once

#include <cstdint>
#include <cstring>

namespace svtrengine {

// A point of the drawing layer (anchors, slide sizes, default anchor sizes).
struct MSOPOINT {
    int32_t x;
    int32_t y;
};

// A rectangle of the drawing layer; width is right - left, height bottom - top.
struct MSORECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

inline bool operator==(const MSORECT& a, const MSORECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator!=(const MSORECT& a, const MSORECT& b) { return !(a == b); }

// The blip type of a BLIP record: its record type minus 0xF018.
enum MSOBLIPTYPE : int32_t {
    msoblipERROR = 0,
    msoblipUNKNOWN = 1,
    msoblipEMF = 2,
    msoblipWMF = 3,
    msoblipPICT = 4,
    msoblipJPEG = 5,
    msoblipPNG = 6,
    msoblipDIB = 7,
    msoblipTIFF = 17,
    msoblipCMYKJPEG = 18,
};

// The 16-byte identifier of a picture's data (the MD4 digest of the data).
struct UID {
    unsigned char bytes[16];
};

inline bool operator==(const UID& a, const UID& b) { return std::memcmp(a.bytes, b.bytes, 16) == 0; }
inline bool operator!=(const UID& a, const UID& b) { return !(a == b); }

// Record types of the drawing layer that the binary drivers look at.
enum : uint16_t {
    msofbtDggContainer = 0xF000,
    msofbtBstoreContainer = 0xF001,
    msofbtDgContainer = 0xF002,
    msofbtSpgrContainer = 0xF003,
    msofbtSpContainer = 0xF004,
    msofbtBSE = 0xF007,
    msofbtSpgr = 0xF009,
    msofbtSp = 0xF00A,
    msofbtOPT = 0xF00B,
    msofbtChildAnchor = 0xF00F,
    msofbtClientAnchor = 0xF010,
    msofbtSecondaryOPT = 0xF121,
    msofbtTertiaryOPT = 0xF122,
};

} // namespace svtrengine
