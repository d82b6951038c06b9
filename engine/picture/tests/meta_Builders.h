// Small metafiles built in memory: a bitmap with pixels from a formula, and EMF and WMF
// files assembled record by record around it.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace metatest {

using Bytes = std::vector<unsigned char>;

inline void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
inline uint32_t get32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A device-independent bitmap: info (BITMAPINFOHEADER and colour table) and bits.
struct TestBitmap {
    int width = 0, height = 0, bpp = 24;
    bool topDown = false;
    Bytes info, bits;

    // The colour of pixel (x, y), counted from the top-left, as 0xRRGGBB.
    uint32_t rgb(int x, int y) const {
        if (bpp == 8) {
            const int i = index(x, y);
            return uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t((i * 5) & 255);
        }
        return uint32_t((x * 60 + 10) & 255) << 16 | uint32_t((y * 70 + 20) & 255) << 8 |
               uint32_t((x * y * 13 + 100) & 255);
    }
    static int index(int x, int y) { return (x * 7 + y * 3 + 1) & 255; }
};

// 24 or 8 bits per pixel, biSizeImage and biClrUsed 0, rows padded to 4 bytes.
inline TestBitmap makeBitmap(int width, int height, int bpp = 24, bool topDown = false) {
    TestBitmap bm;
    bm.width = width;
    bm.height = height;
    bm.bpp = bpp;
    bm.topDown = topDown;
    put32(bm.info, 40);
    put32(bm.info, uint32_t(width));
    put32(bm.info, uint32_t(topDown ? -height : height));
    put16(bm.info, 1);
    put16(bm.info, uint32_t(bpp));
    for (int i = 0; i < 6; ++i)
        put32(bm.info, 0);
    if (bpp == 8)
        for (int i = 0; i < 256; ++i)
            put32(bm.info, uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t((i * 5) & 255));
    const int rowBytes = ((width * bpp / 8) + 3) & ~3;
    for (int r = 0; r < height; ++r) {
        const int y = topDown ? r : height - 1 - r;
        Bytes row;
        for (int x = 0; x < width; ++x) {
            if (bpp == 8) {
                row.push_back(uint8_t(TestBitmap::index(x, y)));
            } else {
                const uint32_t c = bm.rgb(x, y);
                row.insert(row.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
            }
        }
        row.resize(size_t(rowBytes), 0);
        bm.bits.insert(bm.bits.end(), row.begin(), row.end());
    }
    return bm;
}

struct Rect {
    int32_t x, y, w, h;
};

// ---- EMF ----------------------------------------------------------------------------

inline Bytes emfRecord(uint32_t type, const Bytes& body) {
    Bytes r;
    put32(r, type);
    put32(r, uint32_t(8 + body.size()));
    r.insert(r.end(), body.begin(), body.end());
    return r;
}

inline Bytes ints(std::initializer_list<int32_t> values) {
    Bytes b;
    for (int32_t v : values)
        put32(b, uint32_t(v));
    return b;
}

// EMR_STRETCHDIBITS with the header, colour table and bits right after the fixed part.
inline Bytes emfStretch(const TestBitmap& bm, Rect dest, Rect src, uint32_t rop = 0x00CC0020, uint32_t usage = 0) {
    const uint32_t offBmi = 80, cbBmi = uint32_t(bm.info.size());
    Bytes body = ints({0, 0, 0, 0, dest.x, dest.y, src.x, src.y, src.w, src.h});
    put32(body, offBmi);
    put32(body, cbBmi);
    put32(body, offBmi + cbBmi);
    put32(body, uint32_t(bm.bits.size()));
    put32(body, usage);
    put32(body, rop);
    put32(body, uint32_t(dest.w));
    put32(body, uint32_t(dest.h));
    return emfRecord(81, cat({body, bm.info, bm.bits}));
}

// Byte positions inside an EMR_STRETCHDIBITS record.
enum { kOffBmi = 48, kCbBmi = 52, kOffBits = 56, kCbBits = 60 };

// Header with the given bounds, the records, EMR_EOF; Bytes and Records filled in.
inline Bytes emfFile(Rect bounds, const std::vector<Bytes>& records) {
    Bytes body;
    for (const Bytes& r : records)
        body.insert(body.end(), r.begin(), r.end());
    body = cat({body, emfRecord(14, ints({0, 16, 20}))});
    Bytes h = ints({1, 88, bounds.x, bounds.y, bounds.x + bounds.w - 1, bounds.y + bounds.h - 1, 0, 0, 0, 0,
                    0x464D4520, 0x10000, 0, int32_t(records.size() + 2), 0, 0, 0, 0, 0, 0, 0, 0});
    set32(h, 48, uint32_t(h.size() + body.size()));
    return cat({h, body});
}

// An EMR_COMMENT holding an EmfPlusHeader with the given flags.
inline Bytes emfPlusHeader(uint16_t flags) {
    Bytes b;
    put32(b, 32);          // DataSize
    put32(b, 0x2B464D45);  // "EMF+"
    put16(b, 0x4001);
    put16(b, flags);
    put32(b, 28);
    put32(b, 16);
    put32(b, 0xDBC01002);
    put32(b, 0);
    put32(b, 96);
    put32(b, 96);
    return emfRecord(70, b);
}

// ---- WMF ----------------------------------------------------------------------------

inline Bytes wmfRecord(uint16_t function, const Bytes& params) {
    Bytes r;
    put32(r, uint32_t((6 + params.size()) / 2));
    put16(r, function);
    r.insert(r.end(), params.begin(), params.end());
    return r;
}

inline Bytes shorts(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values)
        put16(b, uint32_t(v) & 0xFFFF);
    return b;
}

// META_STRETCHDIB (vertical values first, as the format stores them).
inline Bytes wmfStretch(const TestBitmap& bm, Rect dest, Rect src, uint32_t rop = 0x00CC0020, int usage = 0) {
    Bytes p;
    put32(p, rop);
    p = cat({p, shorts({usage, src.h, src.w, src.y, src.x, dest.h, dest.w, dest.y, dest.x}), bm.info, bm.bits});
    return wmfRecord(0x0F43, p);
}

inline Bytes wmfWindowOrg(int x, int y) { return wmfRecord(0x020B, shorts({y, x})); }
inline Bytes wmfWindowExt(int w, int h) { return wmfRecord(0x020C, shorts({h, w})); }

// Optional placeable header, META_HEADER, the records, META_EOF; Size filled in.
inline Bytes wmfFile(const std::vector<Bytes>& records, bool placeable = true) {
    Bytes body;
    for (const Bytes& r : records)
        body.insert(body.end(), r.begin(), r.end());
    body = cat({body, wmfRecord(0, {})});
    Bytes header = shorts({1, 9, 0x0300});
    put32(header, uint32_t((18 + body.size()) / 2));
    header = cat({header, shorts({0}), ints({0}), shorts({0})});
    Bytes pre;
    if (placeable) {
        put32(pre, 0x9AC6CDD7);
        pre = cat({pre, shorts({0, 0, 0, 100, 100, 1440}), ints({0}), shorts({0})});
    }
    return cat({pre, header, body});
}

} // namespace metatest
