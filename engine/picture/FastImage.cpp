// The decoded picture: construction, the BMP path, layout conversions and clone.
#include "picture/FastImage.h"

#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/Streams.h"
#include "imageprims/fwImage.h"
#include "picture/BMPReader.h"
#include "picture/FastImagePixels.h"

namespace svtrengine {

namespace {

// Lets the image primitives pick their processor-specific code once, at library load.
class IppInit {
public:
    // Runs fwStaticInit when this library's static objects are constructed.
    IppInit() { fwStaticInit(); }
};
// The only instance; it exists for its constructor alone.
IppInit ippInitialiser;

// Rows start on this boundary, as the image primitives lay their buffers out.
const int kRowAlign = 32;
// The largest buffer a picture holds (the image primitives' own limit).
const uint64_t kMaxBufferBytes = uint64_t(1) << 31;

// Narrows to int without checks; callers pass sizes of pictures made through createIPP, which
// refuses sides over INT_MAX.
FwiSize roi(uint64_t w, uint64_t h) { return FwiSize{int(w), int(h)}; }

// A BMP that ends early is decoded with its missing rows zero, but its header alone sizes the
// picture: a few hundred bytes may claim a quarter of a gigabyte. A picture beyond this many
// bytes is made only once the file has delivered the first quarter of its rows, so that what
// is allocated stays in proportion to what the file holds; a shorter file is refused (and the
// optimizer leaves such a picture as it is).
const uint64_t kBmpZeroFillAllowance = uint64_t(1) << 20;

} // namespace

// Buffers come from posix_memalign, so they are released with free.
void FastImage::BufferFree::operator()(unsigned char* p) const noexcept { std::free(p); }

FastImage::Buffer FastImage::allocateBuffer(size_t bytes) {
    void* p = nullptr;
    // Requests over 2^31 bytes and failed allocations both throw. A zero-byte request allocates
    // one byte, so the returned pointer is never null.
    if (bytes > kMaxBufferBytes || posix_memalign(&p, kRowAlign, bytes > 0 ? bytes : 1) != 0)
        throw L"Out of memory";
    // Zeroed, so that padding and anything a failed decoder leaves behind is defined.
    std::memset(p, 0, bytes > 0 ? bytes : 1);
    return Buffer(static_cast<unsigned char*>(p));
}

// Each side is bounded by kMaxPixels before the product is formed.
bool FastImage::pixelCountAllowed(uint64_t w, uint64_t h) {
    return w >= 1 && h >= 1 && w <= kMaxPixels && h <= kMaxPixels && w * h <= kMaxPixels;
}

FastImage::FastImage() : m_colourType(CT_GREY) { init(); }

FastImage::FastImage(InputStream& stream, int format) : FastImage(stream, format, 0, 0) {}

// Format 1 is PNG, 2 is JPEG, 4 is BMP reduced to 24 bits and 5 is BMP keeping alpha; minWidth and
// minHeight reach only the JPEG reader.
FastImage::FastImage(InputStream& stream, int format, long minWidth, long minHeight) : m_colourType(CT_GREY) {
    init();
    switch (format) {
    case 1: readPNG(stream); break;
    case 2: readJPG(stream, minWidth, minHeight); break;
    case 4: readBMP(stream, false); break;
    case 5: readBMP(stream, true); break;
    default: break;  // 0 none, 3 TIFF (no reader), unknown: an empty picture
    }
    // Unless a reader set the stored size, it defaults to the decoded size; a picture read in no
    // format keeps all four at zero.
    if (m_storedWidth == 0 && m_storedHeight == 0) {
        m_storedWidth = m_width;
        m_storedHeight = m_height;
    }
}

FastImage::~FastImage() = default;

void FastImage::init() {
    m_width = 0;
    m_height = 0;
    m_storedWidth = 0;
    m_storedHeight = 0;
    m_bitDepth = 0;
    m_stride = 0;
    m_jpegQuality = 8;
    m_preserveJPEGMetadata = false;
    m_paletteSize = 0;
    m_paletteHasAlpha = false;
    m_hasTransparentColour = false;
    std::memset(m_transparentColour, 0, sizeof m_transparentColour);
    m_iccProfileLength = 0;
}

bool FastImage::isTransparent() const {
    return (m_colourType & 4) != 0 || m_paletteHasAlpha || m_hasTransparentColour;
}

bool FastImage::isOpaqueAlphaChannel() const {
    if (m_colourType != CT_GREYA && m_colourType != CT_RGBA)
        return false;
    assert(m_pImage);
    // Grey with alpha is held like RGBA, at four bytes per pixel, so byte 3 of each pixel is the
    // alpha in both layouts.
    for (uint64_t y = 0; y < m_height; ++y) {
        const unsigned char* p = m_pImage.get() + size_t(y) * size_t(m_stride);
        for (uint64_t x = 0; x < m_width; ++x)
            if (p[4 * x + 3] != 255)
                return false;
    }
    return true;
}

uint64_t FastImage::rawSize() const {
    int samples;
    switch (m_colourType) {
    case CT_GREY:
    case CT_PALETTE: samples = 1; break;
    case CT_RGB: samples = 3; break;
    case CT_GREYA: samples = 2; break;
    case CT_RGBA:
    case CT_CMYK: samples = 4; break;
    default: assert(!"colour type without a raw size"); return 0;
    }
    const uint64_t bits = uint64_t(m_bitDepth) * samples;
    // Rows here are packed to whole bytes without the in-memory alignment: 10 pixels of 4-bit
    // palette indexes give 40 bits, so 5 bytes per row.
    return m_height * ((m_width * bits + 7) / 8);
}

FastImage::Buffer FastImage::createIPP(COLOURTYPE type, long width, long height, int* step) const {
    if (width < 1 || height < 1 || width > INT_MAX || height > INT_MAX ||
        !pixelCountAllowed(uint64_t(width), uint64_t(height)))
        throw L"Out of memory";
    uint64_t channels;
    switch (type) {
    case CT_GREY: channels = 1; break;
    case CT_RGB: channels = 3; break;
    case CT_GREYA:
    case CT_RGBA:
    case CT_CMYK: channels = 4; break;
    default: throw L"Out of memory";
    }
    // Rows are rounded up to 32 bytes: 10 RGB pixels take 30 bytes and get a 32-byte row. Grey
    // with alpha and CMYK get four channels.
    const uint64_t rowBytes = (uint64_t(width) * channels + kRowAlign - 1) / kRowAlign * kRowAlign;
    if (rowBytes * uint64_t(height) > kMaxBufferBytes)
        throw L"Out of memory";
    Buffer buffer = allocateBuffer(size_t(rowBytes * uint64_t(height)));
    *step = int(rowBytes);
    return buffer;
}

void FastImage::readBMP(InputStream& in, bool keepAlpha) {
    BMPReader reader(in, keepAlpha);
    if (!reader.readHeader())
        throw L"Not a BMP file";
    const long w = reader.width();
    const long h = reader.height();
    const bool topDown = reader.isTopDown();
    const int b = reader.bpp();
    m_hasTransparentColour = false;
    // The size of the picture about to be allocated. Example: 4000 x 4000 at 24 bits is 48,000,000
    // bytes, over the 1 MiB allowance, so 1000 file rows (a quarter, rounded up) of 12,000 bytes
    // each must arrive first.
    const uint64_t pictureBytes = uint64_t(w) * uint64_t(h) * uint64_t(b >= 24 ? b / 8 : 1);
    if (pictureBytes > kBmpZeroFillAllowance && !reader.readAhead(reader.fileRowBytes() * uint64_t((h + 3) / 4)))
        throw L"Not a BMP file";

    if (b == 24 || (b == 32 && keepAlpha)) {
        const COLOURTYPE type = b == 32 ? CT_RGBA : CT_RGB;
        int step = 0;
        m_pImage = createIPP(type, w, h, &step);
        m_stride = step;
        m_colourType = type;
        m_bitDepth = 8;
        m_width = uint64_t(w);
        m_height = uint64_t(h);
        // A file that ends early leaves its missing rows zero.
        bool ok = true;
        for (long i = 0; i < h; ++i) {
            // Bottom-up files store the last picture row first, so file row i lands at row h-1-i.
            unsigned char* row = m_pImage.get() + size_t(topDown ? i : h - 1 - i) * size_t(step);
            // After the first short row, every later row is zero and no further reads are made.
            if (ok)
                ok = reader.readRow(row);
            else
                std::memset(row, 0, size_t(reader.rowBytes()));
        }
        // BMP stores blue first; swapping bytes 0 and 2 gives red, green, blue with alpha left in
        // place. The three-channel case uses the primitives' channel swap for the same reordering.
        if (type == CT_RGBA) {
            for (long y = 0; y < h; ++y) {
                unsigned char* p = m_pImage.get() + size_t(y) * size_t(step);
                for (long x = 0; x < w; ++x, p += 4) {
                    unsigned char t = p[0];
                    p[0] = p[2];
                    p[2] = t;
                }
            }
        } else {
            static const int order[3] = {2, 1, 0};
            fwiSwapChannels_8u_C3IR(m_pImage.get(), step, roi(m_width, m_height), order);
        }
        return;
    }
    if (b != 1 && b != 4 && b != 8)
        throw L"Not a BMP file";

    m_colourType = CT_PALETTE;
    m_bitDepth = b;
    // Indexes are held one byte each, unpadded, so the stride equals the width.
    m_stride = int(w);
    m_width = uint64_t(w);
    m_height = uint64_t(h);
    const size_t pixels = size_t(w) * size_t(h);
    m_pIndexed = allocateBuffer(pixels);
    std::vector<unsigned char> rowBuf(size_t(reader.rowBytes()));
    bool ok = true;
    for (long i = 0; i < h; ++i) {
        if (ok)
            ok = reader.readRow(rowBuf.data());
        else
            std::fill(rowBuf.begin(), rowBuf.end(), 0);
        // Each packed file row is spread to one byte per index before it is stored.
        expandTo8Bit(rowBuf.data(), b, m_pIndexed.get() + size_t(topDown ? i : h - 1 - i) * size_t(w), w);
    }

    // A bitmap may declare fewer colours than its pixels use. The palette is extended
    // with black up to the largest index, so that every index names an entry both here
    // and in any file written from this picture.
    int entries = reader.paletteColours();
    int maxIndex = -1;
    for (size_t i = 0; i < pixels; ++i)
        if (m_pIndexed[i] > maxIndex)
            maxIndex = m_pIndexed[i];
    // Example: a 2-entry palette with a pixel index of 5 gives 6 entries; entries 2 to 5 stay zero
    // from allocateBuffer.
    const int size = entries > maxIndex ? entries : maxIndex + 1;
    if (size > 0) {
        // At least one element, so getPalette is handed a valid array even with no entries.
        std::vector<BMP::RGBQUAD> entriesRead(size_t(entries > 0 ? entries : 1));
        reader.getPalette(entriesRead.data());
        m_pPalette = allocateBuffer(size_t(size) * 4);
        for (int i = 0; i < entries; ++i) {
            m_pPalette[4 * i] = entriesRead[i].red;
            m_pPalette[4 * i + 1] = entriesRead[i].green;
            m_pPalette[4 * i + 2] = entriesRead[i].blue;
            m_pPalette[4 * i + 3] = 0;
        }
        m_paletteSize = size;
    }
}

void FastImage::dropAlphaChannel() {
    assert(m_colourType == CT_RGBA || m_colourType == CT_GREYA);
    const COLOURTYPE type = m_colourType == CT_RGBA ? CT_RGB : CT_GREY;
    int step = 0;
    // The new buffer gets its own stride; the old one is freed when m_pImage takes the new one.
    Buffer buf = createIPP(type, long(m_width), long(m_height), &step);
    if (type == CT_GREY)
        fwiCopy_8u_C4C1R(m_pImage.get(), m_stride, buf.get(), step, roi(m_width, m_height));
    else
        fwiCopy_8u_AC4C3R(m_pImage.get(), m_stride, buf.get(), step, roi(m_width, m_height));
    m_pImage = std::move(buf);
    m_stride = step;
    m_colourType = type;
}

void FastImage::makeAlphaChannel() {
    assert(m_pImage && (m_colourType == CT_RGB || m_colourType == CT_GREY));
    const bool rgb = m_colourType == CT_RGB;
    const COLOURTYPE type = rgb ? CT_RGBA : CT_GREYA;
    const FwiSize size = roi(m_width, m_height);
    int step = 0;
    Buffer buf = createIPP(type, long(m_width), long(m_height), &step);
    int maskStep = 0;
    Buffer mask = createIPP(CT_GREY, long(m_width), long(m_height), &maskStep);

    if (rgb) {
        fwiCopy_8u_C3AC4R(m_pImage.get(), m_stride, buf.get(), step, size);
        // The compare marks pixels equal to the transparent colour, the not inverts that, and the
        // result becomes alpha, so matching pixels are transparent and all others opaque. Grey
        // pictures use the fourth byte of the transparent colour and copy their one channel into
        // bytes 0 to 2.
        fwiCompareC_8u_C3R(m_pImage.get(), m_stride, m_transparentColour, mask.get(), maskStep, size, fwCmpEq);
    } else {
        for (int c = 0; c < 3; ++c)
            fwiCopy_8u_C1C4R(m_pImage.get(), m_stride, buf.get() + c, step, size);
        fwiCompareC_8u_C1R(m_pImage.get(), m_stride, m_transparentColour[3], mask.get(), maskStep, size, fwCmpEq);
    }
    fwiNot_8u_C1IR(mask.get(), maskStep, size);
    fwiCopy_8u_C1C4R(mask.get(), maskStep, buf.get() + 3, step, size);

    m_pImage = std::move(buf);
    m_stride = step;
    m_colourType = type;
    // The transparent colour is now carried by the alpha, so the flag is cleared.
    m_hasTransparentColour = false;
}

void FastImage::makeDirectColour() {
    assert(m_colourType == CT_PALETTE);
    const bool alpha = m_paletteHasAlpha;
    const COLOURTYPE type = alpha ? CT_RGBA : CT_RGB;
    const int bpp = alpha ? 4 : 3;
    int step = 0;
    Buffer buf = createIPP(type, long(m_width), long(m_height), &step);
    // Indexes past the palette (damaged files) become opaque black.
    static const unsigned char kBlack[4] = {0, 0, 0, 255};
    for (uint64_t y = 0; y < m_height; ++y) {
        const unsigned char* src = m_pIndexed.get() + size_t(y) * size_t(m_stride);
        unsigned char* dst = buf.get() + size_t(y) * size_t(step);
        for (uint64_t x = 0; x < m_width; ++x, dst += bpp) {
            const int index = src[x];
            // Entries are four bytes; RGB output copies the first three and RGBA all four. An
            // index at or past m_paletteSize, e.g. 7 in a 6-entry palette, takes opaque black.
            const unsigned char* e = (m_pPalette && index < m_paletteSize) ? m_pPalette.get() + 4 * index : kBlack;
            std::memcpy(dst, e, size_t(bpp));
        }
    }
    // Afterwards the picture holds only direct colour at 8 bits per channel.
    m_pIndexed.reset();
    m_pPalette.reset();
    m_pImage = std::move(buf);
    m_stride = step;
    m_colourType = type;
    m_paletteHasAlpha = false;
    m_paletteSize = 0;
    m_bitDepth = 8;
}

FastImage::Buffer FastImage::convertRGBAtoGA(int* step) const {
    // The buffer is sized and strided for the current colour type; each row gets two bytes per
    // pixel, byte 1 as grey and byte 3 as alpha.
    Buffer buf = createIPP(m_colourType, long(m_width), long(m_height), step);
    for (uint64_t y = 0; y < m_height; ++y) {
        const unsigned char* src = m_pImage.get() + size_t(y) * size_t(m_stride);
        unsigned char* dst = buf.get() + size_t(y) * size_t(*step);
        for (uint64_t x = 0; x < m_width; ++x) {
            dst[2 * x] = src[4 * x + 1];
            dst[2 * x + 1] = src[4 * x + 3];
        }
    }
    return buf;
}

FastImage* FastImage::cloneWithoutPixels() const {
    std::unique_ptr<FastImage> c(new FastImage());
    c->m_width = m_width;
    c->m_height = m_height;
    c->m_storedWidth = m_storedWidth;
    c->m_storedHeight = m_storedHeight;
    c->m_bitDepth = m_bitDepth;
    c->m_stride = m_stride;
    c->m_colourType = m_colourType;
    c->m_jpegQuality = m_jpegQuality;
    c->m_decodeNumber = m_decodeNumber;
    // A direct-colour picture carries its transparent colour; a paletted one carries a copy of its
    // palette but not its indexes.
    if (m_pImage) {
        c->m_hasTransparentColour = m_hasTransparentColour;
        std::memcpy(c->m_transparentColour, m_transparentColour, sizeof m_transparentColour);
    } else {
        c->m_paletteSize = m_paletteSize;
        c->m_paletteHasAlpha = m_paletteHasAlpha;
        if (m_pPalette) {
            c->m_pPalette = allocateBuffer(size_t(m_paletteSize) * 4);
            std::memcpy(c->m_pPalette.get(), m_pPalette.get(), size_t(m_paletteSize) * 4);
        }
    }
    // The ICC profile is copied only when it is present and non-empty.
    if (m_pICCProfile && m_iccProfileLength) {
        c->m_pICCProfile = allocateBuffer(size_t(m_iccProfileLength));
        std::memcpy(c->m_pICCProfile.get(), m_pICCProfile.get(), size_t(m_iccProfileLength));
        c->m_iccProfileLength = m_iccProfileLength;
    }
    c->m_tag = m_tag;
    // The kept segments are shared, not copied, so carrying them always is cheap; a copy taken
    // before the keep-metadata flag is set must not lose them (the writer still obeys the flag).
    c->m_preserveJPEGMetadata = m_preserveJPEGMetadata;
    c->m_vMetadataSegments = m_vMetadataSegments;
    c->m_vAPP13Segments = m_vAPP13Segments;
    return c.release();
}

FastImage* FastImage::clone() const {
    std::unique_ptr<FastImage> c(cloneWithoutPixels());
    // Indexes are copied byte for byte at the source stride.
    if (!m_pImage) {
        if (m_pIndexed) {
            const size_t n = size_t(m_stride) * size_t(m_height);
            c->m_pIndexed = allocateBuffer(n);
            std::memcpy(c->m_pIndexed.get(), m_pIndexed.get(), n);
        }
    } else {
        int step = 0;
        // The direct clone gets a fresh buffer and stride from createIPP, so the pixels are copied
        // over the picture area between the two strides rather than as one block.
        c->m_pImage = createIPP(m_colourType, long(m_width), long(m_height), &step);
        c->m_stride = step;
        const FwiSize size = roi(m_width, m_height);
        fastimage::copyPixels(fastimage::bytesPerPixel(m_colourType), m_pImage.get(), m_stride, c->m_pImage.get(), step,
                              size);
    }
    return c.release();
}

void FastImage::write(OutputStream& out, int format) {
    // 2 writes JPEG and 1 writes PNG; any other format writes nothing.
    if (format == 2)
        writeJPG(out);
    else if (format == 1)
        writePNG(out);
}

void expandTo8Bit(const unsigned char* src, int depth, unsigned char* dst, long count) {
    switch (depth) {
    case 8: std::memcpy(dst, src, size_t(count)); break;
    case 4: expand4To8Bit(src, dst, count); break;
    case 1: expand1To8Bit(src, dst, count); break;
    // Other depths leave dst untouched.
    default: break;
    }
}

void expand4To8Bit(const unsigned char* src, unsigned char* dst, long count) {
    for (long i = 0; i < count; ++i)
        dst[i] = (i & 1) ? (src[i / 2] & 0x0F) : (src[i / 2] >> 4);
}

void expand1To8Bit(const unsigned char* src, unsigned char* dst, long count) {
    for (long i = 0; i < count; ++i)
        dst[i] = (src[i / 8] >> (7 - (i % 8))) & 1;
}

} // namespace svtrengine
