// Helpers of the codec and picture-handle tests: PNG files built chunk by chunk, JPEG
// segment surgery, streams that fail on demand, and access to a handle's picture.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "picture/FastImage.h"
#include "picture/ImageExceptions.h"
#include "picture/RasterImage.h"
#include "TestSupport.h"

namespace svtrengine {

// Reaches into RasterImage's private holder. picture gives the FastImage that m_rcImage refers to,
// holder gives that holder's address so tests can compare two handles, and walk runs the
// animated-GIF check over a stream.
struct RasterImageTestAccess {
    static FastImage* picture(RasterImage& image) { return image.m_rcImage->m_pFastImage; }
    static const void* holder(RasterImage& image) { return image.m_rcImage.get(); }
    static bool walk(InputStream& in) { return RasterImage::InternalImage::checkAnimatedGIF(in); }
};

} // namespace svtrengine

namespace pic2 {

using Bytes = std::vector<unsigned char>;
using namespace svtrengine;

// Copies every char as a byte, including embedded NULs when the string was built with an explicit
// length.
inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The path is the test data directory plus "/picture/" plus the name.
inline Bytes fixture(const std::string& name) {
    return svtrtest::readFile(svtrtest::testdataDir() + "/picture/" + name);
}

// Big-endian, as PNG stores lengths and CRCs: 13 becomes 00 00 00 0D.
inline void put32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<unsigned char>(v >> shift));
}

inline Bytes tagBytesOf(const ImageTag& t) { return Bytes(t.data(), t.data() + t.size()); }
inline Bytes tagBytesOf(RasterImage& r) { return tagBytesOf(r.tag()); }

// ---- PNG files ----------------------------------------------------------------------

inline Bytes pngSignature() { return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }

// The length counts only the data. The CRC covers type and data but not the length, hence the
// start 4 bytes in. An empty IEND chunk comes to 12 bytes.
inline Bytes pngChunk(const std::string& type, const Bytes& data) {
    Bytes c;
    put32(c, static_cast<uint32_t>(data.size()));
    c.insert(c.end(), type.begin(), type.end());
    c.insert(c.end(), data.begin(), data.end());
    uLong crc = crc32(0, c.data() + 4, static_cast<uInt>(c.size() - 4));
    put32(c, static_cast<uint32_t>(crc));
    return c;
}

// 13 data bytes: width, height, depth, colour type, compression method 0, filter method 0, then
// the interlace method.
inline Bytes ihdr(uint32_t w, uint32_t h, int depth, int colourType, int interlace = 0) {
    Bytes d;
    put32(d, w);
    put32(d, h);
    d.push_back(static_cast<unsigned char>(depth));
    d.push_back(static_cast<unsigned char>(colourType));
    d.push_back(0);
    d.push_back(0);
    d.push_back(static_cast<unsigned char>(interlace));
    return pngChunk("IHDR", d);
}

// Packs one row of samples (each below 2^depth) MSB first, 16-bit samples big-endian.
inline Bytes packRow(const std::vector<unsigned>& samples, int depth) {
    Bytes row;
    if (depth == 16) {
        for (unsigned s : samples) {
            row.push_back(static_cast<unsigned char>(s >> 8));
            row.push_back(static_cast<unsigned char>(s));
        }
    } else if (depth == 8) {
        for (unsigned s : samples)
            row.push_back(static_cast<unsigned char>(s));
    } else {
        // Below 8 bits, samples fill each byte from the top. At depth 2 a byte takes four samples,
        // the first shifted by 6, so {3,0,1} packs to 0xC0 | 0x04 = 0xC4. Samples missing from the
        // last byte are padded with 0.
        int perByte = 8 / depth;
        for (size_t i = 0; i < samples.size(); i += perByte) {
            unsigned char b = 0;
            for (int k = 0; k < perByte; ++k) {
                unsigned s = i + k < samples.size() ? samples[i + k] : 0;
                b |= static_cast<unsigned char>(s << (8 - depth * (k + 1)));
            }
            row.push_back(b);
        }
    }
    return row;
}

// IDAT of rows given as sample lists (filter type 0 on every row).
inline Bytes idat(const std::vector<std::vector<unsigned>>& rows, int depth) {
    Bytes raw;
    for (const auto& r : rows) {
        // Every scanline begins with its filter-type byte, and 0 means the row bytes follow
        // unfiltered.
        raw.push_back(0);
        Bytes packed = packRow(r, depth);
        raw.insert(raw.end(), packed.begin(), packed.end());
    }
    // compressBound sizes the worst case, compress writes the real length back into size, and the
    // buffer is trimmed to it.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes z(size);
    compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    z.resize(size);
    return pngChunk("IDAT", z);
}

inline Bytes iend() { return pngChunk("IEND", {}); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct PngChunkInfo {
    std::string type;
    Bytes data;
};

inline std::vector<PngChunkInfo> pngChunks(const Bytes& png) {
    std::vector<PngChunkInfo> chunks;
    // Starts after the 8-byte signature. A chunk needs at least 12 bytes (length, type, CRC), so a
    // shorter tail is ignored. CRCs are skipped, not checked.
    size_t pos = 8;
    while (pos + 12 <= png.size()) {
        uint32_t len = (uint32_t(png[pos]) << 24) | (uint32_t(png[pos + 1]) << 16) |
                       (uint32_t(png[pos + 2]) << 8) | png[pos + 3];
        PngChunkInfo c;
        c.type.assign(png.begin() + pos + 4, png.begin() + pos + 8);
        c.data.assign(png.begin() + pos + 8, png.begin() + pos + 8 + len);
        chunks.push_back(c);
        pos += 12 + len;
    }
    return chunks;
}

// The chunk types in file order, runs of IDAT folded into one.
inline std::vector<std::string> chunkOrder(const Bytes& png) {
    std::vector<std::string> order;
    for (const auto& c : pngChunks(png))
        if (order.empty() || c.type != "IDAT" || order.back() != "IDAT")
            order.push_back(c.type);
    return order;
}

// ---- JPEG segments --------------------------------------------------------------------

inline Bytes jpegSegment(int marker, const Bytes& data) {
    // The length field counts its own two bytes plus the data but not the marker, so 5 data bytes
    // give 00 07.
    Bytes s = {0xFF, static_cast<unsigned char>(marker),
               static_cast<unsigned char>((data.size() + 2) >> 8), static_cast<unsigned char>(data.size() + 2)};
    s.insert(s.end(), data.begin(), data.end());
    return s;
}

// Inserts segments right after SOI.
inline Bytes withSegments(const Bytes& jpeg, const std::vector<Bytes>& segments) {
    // The first two bytes are SOI; the new segments go between it and the file's first segment.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (const Bytes& s : segments)
        out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

struct JpegSegmentInfo {
    int marker;
    Bytes data;  // after the length field
};

// The segments before the first SOS.
inline std::vector<JpegSegmentInfo> jpegSegments(const Bytes& jpeg) {
    std::vector<JpegSegmentInfo> segments;
    size_t pos = 2;
    // Walking stops at SOS (0xDA) or at any byte that is not 0xFF. len includes its own two bytes,
    // so the data runs from pos+4 to pos+2+len.
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
        size_t len = (size_t(jpeg[pos + 2]) << 8) | jpeg[pos + 3];
        segments.push_back({jpeg[pos + 1], Bytes(jpeg.begin() + pos + 4, jpeg.begin() + pos + 2 + len)});
        pos += 2 + len;
    }
    return segments;
}

inline std::vector<JpegSegmentInfo> appSegments(const Bytes& jpeg) {
    std::vector<JpegSegmentInfo> apps;
    for (const auto& s : jpegSegments(jpeg))
        if (s.marker >= 0xE0 && s.marker <= 0xEF)
            apps.push_back(s);
    return apps;
}

// The JPEG with the size in its frame header (baseline, extended or progressive) replaced.
inline Bytes withFrameSize(Bytes jpeg, int w, int h) {
    // jpeg is taken by value, and the edited copy is returned. In the first SOF0, SOF1 or SOF2
    // header, the precision byte sits at pos+4, the height big-endian at pos+5..6 and the width at
    // pos+7..8. Other segments are stepped over by their length.
    size_t pos = 2;
    while (pos + 9 < jpeg.size()) {
        int marker = jpeg[pos + 1];
        size_t len = (size_t(jpeg[pos + 2]) << 8) | jpeg[pos + 3];
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg[pos + 5] = static_cast<unsigned char>(h >> 8), jpeg[pos + 6] = static_cast<unsigned char>(h);
            jpeg[pos + 7] = static_cast<unsigned char>(w >> 8), jpeg[pos + 8] = static_cast<unsigned char>(w);
            return jpeg;
        }
        pos += 2 + len;
    }
    // Without a frame header the current test fails, but the bytes still come back unchanged.
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// ---- pictures through the codecs ------------------------------------------------------

inline RasterImage decodeImage(const Bytes& data, RasterImage::ImageFormat format) {
    MemoryInputStream in(data.data(), data.size());
    // Failures from the handle come out as RasterImageException, which rasterError unpacks.
    return RasterImage(in, format);
}

inline Bytes encodeImage(const RasterImage& image, RasterImage::ImageFormat format) {
    MemoryOutputStream out;
    image.write(out, format);
    return out.data();
}

// FastImage reports failures as bare texts; these run the codec directly.
inline std::unique_ptr<FastImage> decodeDirect(const Bytes& data, int format) {
    MemoryInputStream in(data.data(), data.size());
    // format is FastImage's plain number, and the JPEG tests pass 2.
    return std::unique_ptr<FastImage>(new FastImage(in, format));
}

inline Bytes encodeDirect(FastImage& image, int format) {
    MemoryOutputStream out;
    image.write(out, format);
    return out.data();
}

// The text a FastImage call threw, or "" when it threw none.
inline std::wstring thrownText(const std::function<void()>& f) {
    try {
        f();
    } catch (const wchar_t* text) {
        return text;
    }
    return L"";
}

// The detail text of the RasterImageException a handle call threw (fails when none).
inline std::wstring rasterError(const std::function<void()>& f) {
    try {
        f();
    } catch (const RasterImageException& e) {
        // An exception without detail yields "(no detail)", so a comparison fails with a readable
        // value.
        return e.detail() ? e.detail()->description() : L"(no detail)";
    }
    // Returning normally means nothing was thrown, which fails the test.
    ADD_FAILURE() << "no RasterImageException";
    return L"";
}

// ---- failing streams -------------------------------------------------------------------

// Serves reads within the first `limit` bytes of data; a read reaching past them throws
// IOException.
class FailingInputStream : public InputStream {
public:
    FailingInputStream(const Bytes& data, size_t limit) : m_data(data), m_limit(limit) {}
    using InputStream::read;
    int read() override {
        unsigned char b;
        return read(&b, 1) == 1 ? b : -1;
    }
    unsigned long read(unsigned char* buf, unsigned long n) override {
        // The check uses the requested count, not what is left. With limit 0 every read throws,
        // even one at the end of data, while a read ending exactly at the limit is served.
        if (m_pos + n > m_limit)
            throw IOException(new StringErrorDetail(L"input failed"));
        // Near the end of data a read returns fewer bytes, and 0 once the data is used up.
        unsigned long k = static_cast<unsigned long>(std::min<size_t>(n, m_data.size() - m_pos));
        std::copy(m_data.begin() + m_pos, m_data.begin() + m_pos + k, buf);
        m_pos += k;
        return k;
    }
    int tell() const override { return static_cast<int>(m_pos); }

private:
    // Held by reference, so the Bytes passed in must outlive the stream.
    const Bytes& m_data;
    size_t m_limit;
    size_t m_pos = 0;
};

// Something that is not one of the engine's exceptions.
struct ForeignFailure {};

// Accepts `limit` bytes, then throws (IOException, or ForeignFailure when asked).
class FailingOutputStream : public OutputStream {
public:
    explicit FailingOutputStream(size_t limit, bool foreign = false) : m_limit(limit), m_foreign(foreign) {}
    unsigned long write(unsigned char* buf, unsigned long n) override {
        // A write is refused when it would take the total past the limit, and m_written then stays
        // as it was. Accepted bytes are counted and dropped.
        if (m_written + n > m_limit) {
            if (m_foreign)
                throw ForeignFailure();
            throw IOException(new StringErrorDetail(L"output failed"));
        }
        m_written += n;
        (void)buf;
        return n;
    }
    // A single byte goes through the block write, so it obeys the same limit.
    void write(int b) override {
        unsigned char c = static_cast<unsigned char>(b);
        write(&c, 1);
    }
    size_t written() const { return m_written; }

private:
    size_t m_limit;
    bool m_foreign;
    size_t m_written = 0;
};

} // namespace pic2
