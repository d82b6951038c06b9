// Builds small Windows bitmaps in memory, and decodes bytes into a FastImage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Streams.h"
#include "picture/FastImage.h"

namespace pic1test {

struct BmpSpec {
    uint32_t headerSize = 40;
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint16_t planes = 1;
    uint32_t clrUsed = 0;
    int64_t sizeImage = -1;  // -1: |height| x stride for headers above 40 bytes, else 0
    std::vector<std::vector<unsigned char>> palette;  // entries as {red, green, blue}
    uint32_t gap = 0;        // bytes between the palette and the pixel data
    int64_t pixelOffset = -1;  // -1: where the pixel data really starts
    // Rows in file order, the pixel bytes only; each is padded to the stride.
    std::vector<std::vector<unsigned char>> rows;
    size_t truncateTo = SIZE_MAX;
};

inline void put16(std::vector<unsigned char>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
inline void put32(std::vector<unsigned char>& v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

inline std::vector<unsigned char> makeBmp(const BmpSpec& s) {
    const int64_t stride = ((int64_t(s.width) * s.bitCount + 31) & ~int64_t(31)) / 8;
    const int64_t absHeight = s.height < 0 ? -int64_t(s.height) : s.height;
    std::vector<unsigned char> info;
    put32(info, s.headerSize);
    if (s.headerSize == 12) {
        put16(info, uint32_t(s.width));
        put16(info, uint32_t(s.height));
        put16(info, s.planes);
        put16(info, s.bitCount);
    } else {
        put32(info, uint32_t(s.width));
        put32(info, uint32_t(s.height));
        put16(info, s.planes);
        put16(info, s.bitCount);
        put32(info, s.compression);
        int64_t sizeImage = s.sizeImage >= 0 ? s.sizeImage : (s.headerSize > 40 ? absHeight * stride : 0);
        put32(info, uint32_t(sizeImage));
        put32(info, 2835);
        put32(info, 2835);
        put32(info, s.clrUsed);
        put32(info, 0);
        while (info.size() < s.headerSize)
            info.push_back(0);
    }
    for (const auto& e : s.palette) {
        info.push_back(e[2]);
        info.push_back(e[1]);
        info.push_back(e[0]);
        if (s.headerSize != 12)
            info.push_back(0x77);  // the reserved byte, which the reader must drop
    }
    info.insert(info.end(), s.gap, 0xEE);
    std::vector<unsigned char> out = {'B', 'M'};
    const uint32_t offset = s.pixelOffset >= 0 ? uint32_t(s.pixelOffset) : uint32_t(14 + info.size());
    put32(out, 0);
    put32(out, 0);
    put32(out, offset);
    out.insert(out.end(), info.begin(), info.end());
    for (const auto& r : s.rows) {
        out.insert(out.end(), r.begin(), r.end());
        for (int64_t i = int64_t(r.size()); i < stride; ++i)
            out.push_back(0xCC);  // padding, which the reader must skip
    }
    if (out.size() > s.truncateTo)
        out.resize(s.truncateTo);
    return out;
}

inline std::unique_ptr<svtrengine::FastImage> decode(const std::vector<unsigned char>& bytes, int format) {
    svtrengine::MemoryInputStream in(bytes.data(), bytes.size());
    return std::unique_ptr<svtrengine::FastImage>(new svtrengine::FastImage(in, format));
}

// The text a decode fails with, or "" when it succeeds.
inline std::wstring decodeError(const std::vector<unsigned char>& bytes, int format) {
    try {
        decode(bytes, format);
    } catch (const wchar_t* text) {
        return text;
    }
    return L"";
}

const int kFormatBMP = 4;       // 32-bit pixels reduced to 24
const int kFormatBMPAlpha = 5;  // 32-bit pixels kept

} // namespace pic1test
