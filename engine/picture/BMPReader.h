// Reads a Windows bitmap: file header, info header (12, 40 or more bytes), palette, then
// one pixel row at a time on request. Uncompressed 1, 4, 8, 24 and 32 bits per pixel are
// accepted; everything else is refused by a false readHeader().
#pragma once

#include <cstdint>

#include "picture/ReadAheadInputStream.h"

namespace svtrengine {

namespace BMP {

struct INFOHEADER {
    uint32_t Size;
    int32_t Width;
    int32_t Height;   // negative: rows stored top-down
    uint16_t Planes;
    uint16_t BitCount;
    uint32_t Compression;
    uint32_t SizeImage;
    int32_t XPelsPerMeter;
    int32_t YPelsPerMeter;
    uint32_t ClrUsed;
    uint32_t ClrImportant;
};

// A palette entry as the reader keeps it (the file stores blue, green, red, reserved).
struct RGBQUAD {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
    unsigned char reserved;
};

} // namespace BMP

class BMPReader {
public:
    // keepAlpha: deliver 32-bit pixels whole instead of reduced to 24 bits.
    BMPReader(InputStream& stream, bool keepAlpha);
    virtual ~BMPReader();
    BMPReader(const BMPReader&) = delete;
    BMPReader& operator=(const BMPReader&) = delete;

    // Reads and checks the headers and the palette and leaves the stream at the first
    // pixel row. Besides the format's own rules it refuses sizes that cannot be held:
    // width below 1, height 0, more than FastImage::kMaxPixels pixels, and a palette
    // larger than the bit depth can address.
    bool readHeader();

    // The accessors below are valid only after readHeader() succeeded.
    int width() const;
    int height() const;
    bool isTopDown() const;
    // Bits per pixel of the rows readRow delivers: 24 for reduced 32-bit rows.
    int bpp() const;
    // Bytes of one delivered row.
    long rowBytes() const;
    int paletteColours() const;
    void getPalette(BMP::RGBQUAD* out) const;

    // Delivers the next row (in file order) into out, rowBytes() bytes. On false the
    // bytes that could not be read are zero.
    bool readRow(unsigned char* out);

    // Bytes one row takes in the file, padding included.
    uint64_t fileRowBytes() const;
    // Reads up to n bytes of pixel data ahead into memory, which grows only with what
    // arrives, so that a caller can see that the file holds them before it allocates for a
    // picture the header alone claims. True when all n arrived. The rows are then read from
    // these bytes first.
    bool readAhead(uint64_t n);

private:
    typedef bool (BMPReader::*RowReader)(unsigned char*);

    bool readBitmapInfoHeader();
    bool sizesAcceptable() const;
    void fixBitmapInfoHeader();
    int64_t bihWidthBytes() const;
    uint32_t bihSizeImage() const;
    uint32_t bihClrUsed() const;
    long rowBytesRaw() const;
    bool skipPadding(long bytesRead);
    bool readRowSimple(unsigned char* out);
    bool readRow32to24(unsigned char* out);

    unsigned long readBytes(unsigned char* buf, unsigned long n);
    unsigned long skipBytes(unsigned long n);

    ReadAheadInputStream m_stream;
    BMP::INFOHEADER m_bih;
    BMP::RGBQUAD* m_pPaletteEntries;
    uint32_t m_redMask;
    uint32_t m_greenMask;
    uint32_t m_blueMask;
    unsigned char* m_pRow;  // a 32-bit row as read, made on the first such row
    RowReader m_pfnReadRow;
    bool m_keepAlpha;
};

} // namespace svtrengine
