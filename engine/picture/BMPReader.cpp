/*
 * Parses a Windows bitmap from a read-ahead stream and hands its pixels out one row at a time.
 * readHeader must succeed first. It checks the file header and lets readBitmapInfoHeader read and
 * bound the info header and fill in default sizes. It then reads the palette, picks the row reader
 * for the bit depth and skips to the pixel data. readRow calls the chosen reader through a member
 * pointer; each reader reads the packed pixel bytes of one row and skips the padding that rounds a
 * file row up to four bytes. The accessors assert that m_bih.Size is nonzero, which holds once
 * readHeader has returned true.
 */
#include "picture/BMPReader.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/ByteOrder.h"
#include "foundation/Streams.h"
#include "picture/FastImage.h"

namespace svtrengine {

namespace {

// Byte lengths of the file header and of the two info-header forms parsed here; the info header's
// first field holds its own length, and that length selects the form.
const unsigned kFileHeaderSize = 14;
const unsigned kCoreHeaderSize = 12;
const unsigned kInfoHeaderSize = 40;
const uint32_t kMaxDeepPalette = 65536;  // a declared palette of a 16/24/32-bit bitmap (unused)

} // namespace

// m_pfnReadRow stays null until readHeader picks a reader, so a readRow before a successful header
// answers false.
BMPReader::BMPReader(InputStream& stream, bool keepAlpha)
    : m_stream(stream), m_bih(), m_pPaletteEntries(nullptr), m_redMask(0), m_greenMask(0), m_blueMask(0),
      m_pRow(nullptr), m_pfnReadRow(nullptr), m_keepAlpha(keepAlpha) {}

// Both arrays are owned here and made with new[]; either may still be null.
BMPReader::~BMPReader() {
    delete[] m_pPaletteEntries;
    delete[] m_pRow;
}

unsigned long BMPReader::readBytes(unsigned char* buf, unsigned long n) {
    return m_stream.read(buf, n);
}

unsigned long BMPReader::skipBytes(unsigned long n) {
    return m_stream.skip(n);
}

// The file's row length with padding; FastImage::readBMP multiplies it by a row count to size its
// readAhead.
uint64_t BMPReader::fileRowBytes() const {
    assert(m_bih.Size != 0);
    return uint64_t(bihWidthBytes());
}

bool BMPReader::readAhead(uint64_t n) {
    return m_stream.readAhead(n);
}

bool BMPReader::readHeader() {
    unsigned char fh[kFileHeaderSize];
    // Anything but a full file header with the expected signature is refused before the info
    // header is touched.
    if (readBytes(fh, kFileHeaderSize) != kFileHeaderSize || le16(fh) != 0x4D42)
        return false;
    // Offset of the pixel data from the start of the file, honoured at the end once the headers
    // and palette are consumed.
    const uint32_t pixelOffset = le32(fh + 10);

    if (!readBitmapInfoHeader()) {
        m_bih.Size = 0;
        return false;
    }

    // Each depth accepts only some compression codes; the choice of row reader below narrows this
    // further.
    switch (m_bih.BitCount) {
    case 1: if (m_bih.Compression != 0) return false; break;
    case 4: if (m_bih.Compression != 0 && m_bih.Compression != 2) return false; break;
    case 8: if (m_bih.Compression != 0 && m_bih.Compression != 1) return false; break;
    case 16: if (m_bih.Compression != 0 && m_bih.Compression != 3) return false; break;
    case 24: if (m_bih.Compression != 0) return false; break;
    case 32: if (m_bih.Compression != 0 && m_bih.Compression != 3) return false; break;
    default: return false;
    }
    // A palette may declare at most as many colours as the depth can index, e.g. 16 for 4 bits;
    // deeper bitmaps are capped at kMaxDeepPalette entries.
    const uint32_t maxPalette = m_bih.BitCount <= 8 ? (uint32_t(1) << m_bih.BitCount) : kMaxDeepPalette;
    if (m_bih.ClrUsed > maxPalette) {
        m_bih.Size = 0;
        return false;
    }

    // ClrUsed here already reflects fixBitmapInfoHeader, so an 8-bit bitmap that declared 0
    // colours reads a full 256-entry palette.
    if (m_bih.ClrUsed != 0) {
        // The 12-byte header's palette stores three bytes per colour, the larger headers four,
        // with the fourth ignored.
        const unsigned entrySize = m_bih.Size == kCoreHeaderSize ? 3 : 4;
        std::vector<unsigned char> raw(size_t(m_bih.ClrUsed) * entrySize);
        if (readBytes(raw.data(), raw.size()) != raw.size()) {
            m_bih.Size = 0;
            return false;
        }
        m_pPaletteEntries = new BMP::RGBQUAD[m_bih.ClrUsed];
        for (uint32_t i = 0; i < m_bih.ClrUsed; ++i) {
            const unsigned char* e = &raw[size_t(i) * entrySize];
            // File entries run blue, green, red; they are reordered into the struct's red, green,
            // blue, and reserved is set to 0.
            m_pPaletteEntries[i] = BMP::RGBQUAD{e[2], e[1], e[0], 0};
        }
    }

    // Colour masks follow the palette only for 16-bit bitfield bitmaps; other 16-bit bitmaps get
    // fixed default masks.
    if (m_bih.BitCount == 16) {
        if (m_bih.Compression == 3) {
            unsigned char masks[12];
            if (readBytes(masks, sizeof masks) != sizeof masks) {
                m_bih.Size = 0;
                return false;
            }
            m_redMask = le32(masks);
            m_greenMask = le32(masks + 4);
            m_blueMask = le32(masks + 8);
        } else {
            m_redMask = 0x7C00;
            m_greenMask = 0x03E0;
            m_blueMask = 0x001F;
        }
    }

    // Only uncompressed rows are read; 16-bit and bitfield rows are refused here.
    if (m_bih.Compression == 0 && m_bih.BitCount != 16 && (m_bih.BitCount != 32 || m_keepAlpha)) {
        // 1, 4, 8 and 24-bit rows, and 32-bit rows when alpha is kept, are copied as stored.
        m_pfnReadRow = &BMPReader::readRowSimple;
    } else if (m_bih.BitCount == 32 && m_bih.Compression == 0) {
        // 32-bit rows without kept alpha are read whole and reduced to three bytes per pixel.
        m_pfnReadRow = &BMPReader::readRow32to24;
    } else {
        m_bih.Size = 0;
        return false;
    }

    // An offset that points back into what was already read cannot be honoured on a
    // forward-only stream; the rows are then taken to follow the palette directly, as
    // in a bitmap without file header.
    if (pixelOffset > m_stream.consumed())
        skipBytes(pixelOffset - static_cast<unsigned long>(m_stream.consumed()));
    return true;
}

// Reads the length word first, then only as many bytes as that form has. m_bih is cleared before
// it is filled, so fields the 12-byte form lacks stay zero, and Size is set only after all fields
// have arrived.
bool BMPReader::readBitmapInfoHeader() {
    unsigned char buf[kInfoHeaderSize];
    if (readBytes(buf, 4) != 4)
        return false;
    std::memset(&m_bih, 0, sizeof m_bih);
    const uint32_t size = le32(buf);
    if (size == kCoreHeaderSize) {
        if (readBytes(buf + 4, 8) != 8)
            return false;
        // The 12-byte form holds 16-bit unsigned sizes, so width and height are never negative
        // here.
        m_bih.Width = le16(buf + 4);
        m_bih.Height = le16(buf + 6);
        m_bih.Planes = le16(buf + 8);
        m_bih.BitCount = le16(buf + 10);
    } else if (size >= kInfoHeaderSize && size != 64) {
        if (readBytes(buf + 4, kInfoHeaderSize - 4) != kInfoHeaderSize - 4)
            return false;
        m_bih.Width = int32_t(le32(buf + 4));
        m_bih.Height = int32_t(le32(buf + 8));
        m_bih.Planes = le16(buf + 12);
        m_bih.BitCount = le16(buf + 14);
        m_bih.Compression = le32(buf + 16);
        m_bih.SizeImage = le32(buf + 20);
        m_bih.XPelsPerMeter = int32_t(le32(buf + 24));
        m_bih.YPelsPerMeter = int32_t(le32(buf + 28));
        m_bih.ClrUsed = le32(buf + 32);
        m_bih.ClrImportant = le32(buf + 36);
    } else {
        // 64-byte and other short forms carry fields at places this reader does not know.
        return false;
    }
    m_bih.Size = size;
    // Sizes are checked before any length is derived from them, so bihWidthBytes below works on a
    // bounded width.
    if (!sizesAcceptable())
        return false;
    // Longer headers are accepted only in their plainest case: one plane, no compression, no
    // declared palette, and an image size equal to height times padded row length. Their extra
    // bytes are skipped unread.
    if (size > kInfoHeaderSize) {
        if (int64_t(m_bih.SizeImage) != int64_t(m_bih.Height) * bihWidthBytes() || m_bih.Planes != 1 ||
            m_bih.Compression != 0 || m_bih.ClrUsed != 0)
            return false;
        if (skipBytes(size - kInfoHeaderSize) != size - kInfoHeaderSize)
            return false;
    }
    // Fills in the image size and palette count where the file left them zero.
    fixBitmapInfoHeader();
    return true;
}

bool BMPReader::sizesAcceptable() const {
    // INT32_MIN is refused because its negation in height() would not fit an int.
    if (m_bih.Width < 1 || m_bih.Height == 0 || m_bih.Height == std::numeric_limits<int32_t>::min())
        return false;
    // Top-down bitmaps store a negative height; the row count is its magnitude.
    const uint64_t h = uint64_t(m_bih.Height < 0 ? -int64_t(m_bih.Height) : int64_t(m_bih.Height));
    return FastImage::pixelCountAllowed(uint64_t(m_bih.Width), h);
}

void BMPReader::fixBitmapInfoHeader() {
    m_bih.SizeImage = bihSizeImage();
    m_bih.ClrUsed = bihClrUsed();
}

// Bits per row are rounded up to a multiple of 32, then given in bytes: width 10 at 24 bits gives
// 240 bits, 256 after rounding, so 32 bytes.
int64_t BMPReader::bihWidthBytes() const {
    return ((int64_t(m_bih.Width) * m_bih.BitCount + 31) & ~int64_t(31)) / 8;
}

uint32_t BMPReader::bihSizeImage() const {
    if (m_bih.SizeImage != 0)
        return m_bih.SizeImage;
    // Not used for reading; kept as the file format defines it (wraps for huge pictures).
    return uint32_t(uint64_t(bihWidthBytes()) * uint64_t(int64_t(m_bih.Height)));
}

uint32_t BMPReader::bihClrUsed() const {
    // A paletted bitmap that declares no colours gets the full count for its depth, e.g. 2 for
    // 1-bit and 256 for 8-bit.
    if (m_bih.ClrUsed == 0 && m_bih.BitCount <= 8)
        return uint32_t(1) << m_bih.BitCount;
    return m_bih.ClrUsed;
}

long BMPReader::rowBytesRaw() const {
    assert(m_bih.Size != 0);
    // Packed pixel bytes of one row without padding: width 10 at 24 bits gives 30.
    return long((int64_t(m_bih.Width) * m_bih.BitCount + 7) / 8);
}

int BMPReader::width() const {
    assert(m_bih.Size != 0);
    return m_bih.Width;
}

int BMPReader::height() const {
    assert(m_bih.Size != 0);
    return m_bih.Height < 0 ? -m_bih.Height : m_bih.Height;
}

bool BMPReader::isTopDown() const {
    assert(m_bih.Size != 0);
    return m_bih.Height < 0;
}

int BMPReader::bpp() const {
    // Reduced 32-bit rows are delivered at 24 bits per pixel.
    if (m_bih.BitCount == 16 || (m_bih.BitCount == 32 && !m_keepAlpha))
        return 24;
    return m_bih.BitCount;
}

long BMPReader::rowBytes() const {
    assert(m_bih.Size != 0);
    return long((int64_t(m_bih.Width) * bpp() + 7) / 8);
}

int BMPReader::paletteColours() const {
    assert(m_bih.Size != 0);
    return int(m_bih.ClrUsed);
}

void BMPReader::getPalette(BMP::RGBQUAD* out) const {
    // Copies ClrUsed entries, so out must hold paletteColours() of them; when no palette was read,
    // nothing is written.
    if (m_pPaletteEntries)
        std::memcpy(out, m_pPaletteEntries, sizeof(BMP::RGBQUAD) * m_bih.ClrUsed);
}

bool BMPReader::readRow(unsigned char* out) {
    if (!m_pfnReadRow)
        return false;
    return (this->*m_pfnReadRow)(out);
}

bool BMPReader::skipPadding(long bytesRead) {
    // Example: 32 padded bytes minus 30 read leaves 2 to skip.
    const int64_t pad = bihWidthBytes() - bytesRead;
    if (pad <= 0)
        return true;
    return skipBytes(static_cast<unsigned long>(pad)) == static_cast<unsigned long>(pad);
}

bool BMPReader::readRowSimple(unsigned char* out) {
    const unsigned long n = static_cast<unsigned long>(rowBytesRaw());
    const unsigned long got = readBytes(out, n);
    // A short read zeroes the rest of the row, so the caller sees defined bytes, and reports
    // failure.
    if (got != n) {
        std::memset(out + got, 0, n - got);
        return false;
    }
    return skipPadding(long(n));
}

bool BMPReader::readRow32to24(unsigned char* out) {
    // The scratch row is sized once for the raw 32-bit row and reused for every later row.
    if (!m_pRow)
        m_pRow = new unsigned char[size_t(rowBytesRaw())];
    const bool ok = readRowSimple(m_pRow);
    const long w = m_bih.Width;
    // Keeps the first three bytes of each four-byte pixel and drops the fourth; the channel order
    // stays as in the file. The output is filled even after a short read, from the zeroed tail.
    for (long x = 0; x < w; ++x) {
        out[3 * x] = m_pRow[4 * x];
        out[3 * x + 1] = m_pRow[4 * x + 1];
        out[3 * x + 2] = m_pRow[4 * x + 2];
    }
    return ok;
}

} // namespace svtrengine
