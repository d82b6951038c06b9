/*
 * Builds in memory the inputs the picture-optimization tests need and checks what they produce.
 * Bitmaps are generated byte by byte from a fixed seed and decoded into RasterImage objects.
 * Encoded copies are re-read from a temporary file, and PNGs can be enlarged with a text chunk.
 * Blip and shape records are assembled with ppttest's atom helper; shapes are parsed back through
 * Record and Properties. A presentation is opened by reading its Document and then its Pictures,
 * and container lengths are checked by walking the flat record list recursively.
 */
#include "opt_Support.h"

#include "foundation/TempFile.h"

#include <zlib.h>

#include <gtest/gtest.h>

using namespace svtrengine;
using namespace ppttest;

namespace opttest {

Bytes bmp(int w, int h, Fill fill)
{
    // The seed is fixed, so two calls with the same arguments give the same bytes.
    uint32_t seed = 12345;
    // BMP rows are padded to a multiple of 4 bytes: for w = 5, 15 + 3 = 18, masked to 16 by the &
    // ~3.
    const uint32_t row = static_cast<uint32_t>((w * 3 + 3) & ~3);
    const uint32_t pixels = row * static_cast<uint32_t>(h);
    Bytes out{'B', 'M'};
    // The file size is the 14-byte file header plus the 40-byte info header (54 in all) plus the
    // pixel bytes.
    put32(out, 54 + pixels);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(w));
    put32(out, static_cast<uint32_t>(h));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, pixels);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (fill == Fill::sharp) {
                // Linear congruential step; its top bit alone decides black or white, with the
                // same value for all three channels.
                seed = seed * 1103515245u + 12345u;
                out.insert(out.end(), 3, static_cast<unsigned char>(seed >> 31 ? 255 : 0));
                continue;
            }
            if (fill == Fill::stripes) {
                // One-pixel columns: rows repeat exactly (PNG's favourite), every 8x8 block is
                // all high frequency (JPEG's worst).
                const unsigned char shade = x % 2 ? 40 : 210;
                out.insert(out.end(), {shade, static_cast<unsigned char>(shade + 20), static_cast<unsigned char>(shade + 40)});
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1103515245u + 12345u;
                const int pattern[3] = {x * 255 / w, y * 255 / h, (x * 7 + y * 3) % 256};
                // Noise takes the high byte of a fresh step for each channel. Flat gives channels
                // 90, 130 and 170. The pattern is an x gradient, a y gradient and a diagonal ramp.
                out.push_back(static_cast<unsigned char>(fill == Fill::noise ? seed >> 24
                                                         : fill == Fill::flat  ? 90 + 40 * c
                                                                               : pattern[c]));
            }
        }
        // Zero bytes bring the row up to the padded stride.
        out.resize(out.size() + (row - static_cast<uint32_t>(w) * 3), 0);
    }
    return out;
}

RasterImage picture(int w, int h, Fill fill)
{
    const Bytes b = bmp(w, h, fill);
    MemoryInputStream in(b.data(), b.size());
    return RasterImage(in, b.size(), RasterImage::imgfmt_BMP);
}

Bytes encoded(const RasterImage& image, int format)
{
    TempFile file(true);
    image.write(file, static_cast<RasterImage::ImageFormat>(format));
    TempFileInputStream in(file);
    Bytes out;
    unsigned char buffer[8192];
    // Reads until a short read. A read that fills the buffer exactly loops once more and ends on
    // the next, shorter read.
    for (;;) {
        const unsigned long n = in.read(buffer, sizeof buffer);
        out.insert(out.end(), buffer, buffer + n);
        if (n < sizeof buffer)
            break;
    }
    return out;
}

Bytes paddedPng(const RasterImage& image, size_t padding)
{
    Bytes png = encoded(image, RasterImage::imgfmt_PNG);
    // A tEXt chunk just before IEND (the last 12 bytes).
    Bytes chunk;
    const std::string keyword = "Comment";
    Bytes data(keyword.begin(), keyword.end());
    data.push_back(0);
    data.resize(data.size() + padding, 'x');
    // A PNG chunk length is big-endian and counts only the data, not the type or the CRC.
    for (int i = 3; i >= 0; --i)
        chunk.push_back(static_cast<unsigned char>(data.size() >> (8 * i)));
    Bytes typed{'t', 'E', 'X', 't'};
    typed.insert(typed.end(), data.begin(), data.end());
    chunk.insert(chunk.end(), typed.begin(), typed.end());
    // The CRC covers the type and the data, as PNG requires.
    const uLong crc = crc32(0, typed.data(), static_cast<uInt>(typed.size()));
    for (int i = 3; i >= 0; --i)
        chunk.push_back(static_cast<unsigned char>(crc >> (8 * i)));
    // IEND has no data, so it is 12 bytes. Inserting before it keeps IEND last.
    png.insert(png.end() - 12, chunk.begin(), chunk.end());
    return png;
}

Bytes metafileBlip(uint16_t type, const Bytes& data, uint32_t uncompressed, uint32_t stored, unsigned char compression)
{
    // The body starts with a 16-byte identifier, all 0x22. The uncompressed size sits at body
    // offset 16 and the stored size at 44, followed by the compression byte and 0xFE.
    Bytes body(16, 0x22);
    put32(body, uncompressed);
    body.insert(body.end(), 24, 0);
    put32(body, stored);
    body.push_back(compression);
    body.push_back(0xFE);
    body.insert(body.end(), data.begin(), data.end());
    return atom(type, body, type == 0xF01A ? 0x3D4 : 0x216, 0);
}

Bytes bitmapBlip(uint16_t type, const Bytes& data, unsigned char uidByte)
{
    const unsigned instance = type == 0xF01D ? 0x46A : 0x6E0;
    Bytes body(16, uidByte);
    body.push_back(0xFF);
    body.insert(body.end(), data.begin(), data.end());
    return atom(type, body, instance, 0);
}

Shape::Shape(const std::vector<std::pair<uint16_t, uint32_t>>& entries, int32_t w, int32_t h)
{
    Bytes body;
    for (const auto& e : entries) {
        put16(body, e.first);
        put32(body, e.second);
    }
    // Each entry is 6 bytes; the record's instance is the entry count.
    m_bytes = atom(0xF00B, body, static_cast<unsigned>(entries.size()), 3);
    // The stream points into m_bytes, and Properties reads from the stream. The members are
    // declared in this order so the bytes outlive both.
    m_in.reset(new MemoryInputStream(m_bytes.data(), m_bytes.size()));
    m_record.reset(new Record());
    m_record->read(m_in.get(), 0);
    m_properties.reset(new Properties(*m_in, m_record.get(), nullptr, MSOPOINT{w, h}, 1.0, 1.0, nullptr));
}

std::vector<std::pair<uint16_t, uint32_t>> croppedPicture(double left, double top, double right, double bottom)
{
    // 16.16 fixed point, going through int32 so negative crops wrap: 0.25 gives 16384, -0.25 gives
    // 0xFFFFC000.
    auto fixed = [](double f) { return static_cast<uint32_t>(static_cast<int32_t>(f * 65536)); };
    return {{256, fixed(top)}, {257, fixed(bottom)}, {258, fixed(left)}, {259, fixed(right)}, {0x4104, 1}};
}

OpenedPresentation::OpenedPresentation(const std::string& path, bool required)
{
    storage.open(wide(path));
    CurrentUser user(storage);
    read(user.offsetToCurrentEdit(), required, path);
}

OpenedPresentation::OpenedPresentation(const std::string& path, uint32_t edit)
{
    storage.open(wide(path));
    read(edit, true, path);
}

void OpenedPresentation::read(uint32_t edit, bool required, const std::string& path)
{
    document.reset(new Document(storage));
    usable = document->read(edit);
    // A failed read is reported only when required. Either way, pictures stays null when the
    // document is not usable.
    if (required) {
        EXPECT_TRUE(usable) << path;
    }
    if (!usable)
        return;
    pictures.reset(new Pictures(storage));
    pictures->read(document.get());
}

Blip* OpenedPresentation::blip(int n) const
{
    // n counts from 1; at() throws std::out_of_range for an index past the entries.
    return pictures->getBlip(document->fbsePointers().at(static_cast<size_t>(n - 1)));
}

namespace {

// Checks the subtree at i; returns the position after it.
size_t expectConsistent(const std::vector<Record*>& records, size_t i)
{
    const Record* record = records[i];
    if (!record->container())
        return i + 1;
    uint64_t sum = 0;
    size_t j = i + 1;
    // Adds each child's header and length until the container's length is reached. The recursive
    // call skips a nested container's descendants. Example: a container of length 14 holding an
    // atom of 6 sums 8 + 6 = 14.
    while (sum < record->length() && j < records.size()) {
        sum += RecordHeader::size + records[j]->length();
        j = expectConsistent(records, j);
    }
    // A child running past the container's end shows as a sum larger than its length.
    EXPECT_EQ(sum, record->length()) << "container of type " << std::hex << record->type() << " at " << std::dec << i;
    return j;
}

} // namespace

void expectConsistent(const Document& document)
{
    const std::vector<Record*> records = document.ptrRecord();
    for (size_t i = 0; i < records.size();)
        i = expectConsistent(records, i);
}

RasterImage pictureOf(Blip& blip)
{
    const MSOBLIPTYPE type = blip.blipType();
    // Only JPEG blips are decoded as JPEG; every other type is decoded as PNG.
    const RasterImage::ImageFormat format = type == msoblipJPEG ? RasterImage::imgfmt_JPEG : RasterImage::imgfmt_PNG;
    // An optimized blip is read from its temporary file. Otherwise the source stream is positioned
    // at the blip's data.
    if (blip.optimized()) {
        TempFileInputStream in(*blip.optimizedFile());
        return RasterImage(in, blip.dataSize(), format);
    }
    InputStream& in = *blip.sourceStream();
    in.seek(static_cast<int>(blip.dataPosition()), 0);
    return RasterImage(in, blip.dataSize(), format);
}

} // namespace opttest
