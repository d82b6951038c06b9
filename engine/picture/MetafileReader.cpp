/*
 * Provides the shared machinery of the metafile readers. Rectangles are built and narrowed through
 * 64-bit checks, and each MetafileContext change either fits 32 bits or leaves the state
 * unchanged. The reader keeps a stack of contexts, with a base that is never popped, plus a list
 * of drawn bitmaps, each holding a copy of the context current when it was drawn. The static fill
 * tests and cropToFrame decide how the last bitmap covers its frame. extractLastDIB then rewrites
 * that bitmap's header, colour table and bits as a standalone BMP in a temporary file.
 */
#include "picture/MetafileReader.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdio>

#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "foundation/TempFile.h"

namespace svtrengine {

using namespace metafile;

namespace {

// Byte sizes of the BMP info header and file header that extractLastDIB reads and writes.
const int kInfoHeaderSize = 40;
const int kFileHeaderSize = 14;

// Writes v least significant byte first, so 0x01020304 becomes 04 03 02 01.
void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// An extent scaled by num / den; false on a zero divisor or a result beyond 32 bits.
bool scaled(int64_t extent, int num, int den, int64_t& out) {
    // Division truncates toward zero: extent 100 with 3/4 gives 75, and -7 with 1/2 gives -3.
    if (den == 0)
        return false;
    out = extent * num / den;
    return fitsInt(out);
}

} // namespace

namespace metafile {

// Far edges are summed in 64 bits, so x 2147483000 with width 1000 is refused instead of wrapping.
bool makeRect(int64_t x, int64_t y, int64_t width, int64_t height, SVRectangle<int>& out) {
    const int64_t x2 = x + width;
    const int64_t y2 = y + height;
    if (!fitsInt(x) || !fitsInt(y) || !fitsInt(x2) || !fitsInt(y2))
        return false;
    out = SVRectangle<int>(int(x), int(y), int(x2), int(y2));
    return true;
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
double round(double x) {
    return x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
}

} // namespace metafile

// ---- MetafileContext -------------------------------------------------------------------

MetafileContext::MetafileContext()
    : m_window(0, 0, 1, 1), m_viewport(0, 0, 1, 1), m_mapmode(1), m_windowExtSet(false) {}

MetafileContext::~MetafileContext() {}

namespace {

// Rectangles whose extent itself fits 32 bits, so callers may take width() and height().
bool setOrigin(SVRectangle<int>& r, int x, int y) {
    // Keeps the far corner, so (0,0,100,50) with origin (10,10) becomes (10,10,100,50), an extent
    // of 90 by 40.
    SVRectangle<int> next(x, y, r.x2(), r.y2());
    if (!fitsInt(rectWidth(next)) || !fitsInt(rectHeight(next)))
        return false;
    r = next;
    return true;
}

bool setExtent(SVRectangle<int>& r, int64_t cx, int64_t cy) {
    SVRectangle<int> next;
    if (!makeRect(r.x1(), r.y1(), cx, cy, next))
        return false;
    r = next;
    return true;
}

// Both new extents are checked before either is applied, so a failure leaves r untouched.
bool scaleExtent(SVRectangle<int>& r, int a, int b, int c, int d) {
    int64_t cx = 0, cy = 0;
    if (!scaled(rectWidth(r), a, b, cx) || !scaled(rectHeight(r), c, d, cy))
        return false;
    return setExtent(r, cx, cy);
}

} // namespace

bool MetafileContext::setWindowExt(int cx, int cy) {
    if (!setExtent(m_window, cx, cy))
        return false;
    // The flag is set only on success, so a refused extent still leaves hasWindowExt() false.
    m_windowExtSet = true;
    return true;
}

bool MetafileContext::setViewportExt(int cx, int cy) { return setExtent(m_viewport, cx, cy); }
bool MetafileContext::setWindowOrg(int x, int y) { return setOrigin(m_window, x, y); }
bool MetafileContext::setViewportOrg(int x, int y) { return setOrigin(m_viewport, x, y); }
bool MetafileContext::scaleWindowExt(int a, int b, int c, int d) { return scaleExtent(m_window, a, b, c, d); }
bool MetafileContext::scaleViewportExt(int a, int b, int c, int d) { return scaleExtent(m_viewport, a, b, c, d); }

// ---- MetafileReader --------------------------------------------------------------------

void MetafileReader::DIBInstance::dump() const {
    const SVRectangle<int> w = m_context.window();
    const double ww = double(rectWidth(w)), wh = double(rectHeight(w));
    std::printf("(%f%%, %f%%) (%f%% x %f%%)\n", 100.0 * m_dest.x1() / ww, 100.0 * m_dest.y1() / wh,
                100.0 * double(rectWidth(m_dest)) / ww, 100.0 * double(rectHeight(m_dest)) / wh);
}

// The start offset lets bytesLeft() count from here. The base state is pushed at once because
// context() reads the stack's back.
MetafileReader::MetafileReader(InputStream& in)
    : m_start(static_cast<uint32_t>(in.tell())), m_input(in), m_sizeBytes(0) {
    m_states.emplace_back(new MetafileContext());
}

MetafileReader::~MetafileReader() {}

bool MetafileReader::AdvancedMode() const { return false; }

// The size includes the base state, so the stack holds at most 513 entries: the base plus 512
// saved states.
bool MetafileReader::saveDC() {
    // The base state is not a saved one.
    if (m_states.size() > kMaxSavedStates)
        return false;
    m_states.emplace_back(new MetafileContext(context()));
    return true;
}

bool MetafileReader::restoreDC() {
    // The readers consult the current state after every record: the base state stays.
    if (m_states.size() <= 1)
        return false;
    m_states.pop_back();
    return true;
}

bool MetafileReader::stretchDIBits(ROP rop, int srcX, int srcY, int srcW, int srcH, int dstX, int dstY,
                                   int dstW, int dstH, const DIBLocation& location) {
    SVRectangle<int> source, dest;
    if (!makeRect(srcX, srcY, srcW, srcH, source) || !makeRect(dstX, dstY, dstW, dstH, dest))
        return false;
    // The context is copied, so later mapping records do not change what this bitmap was drawn
    // with.
    m_dibs.emplace_back(new DIBInstance(context(), rop, location, source, dest));
    return true;
}

// Both readers decode little-endian values from the input.
int16_t MetafileReader::readInt16() {
    unsigned char b[2];
    m_input.read(b, 2);
    return int16_t(le16(b));
}

int32_t MetafileReader::readInt32() {
    unsigned char b[4];
    m_input.read(b, 4);
    return int32_t(le32(b));
}

void MetafileReader::noteDrawing() {
    if (lastDIB() != nullptr)
        lastDIB()->hasDrawingAfter(true);
}

// Example: a body of 20 bytes of which 12 were read skips the remaining 8.
bool MetafileReader::finishRecord(bool accepted, uint64_t body, unsigned long consumed) {
    if (!accepted) {
        clearDIBs();
        return false;
    }
    m_input.skip(static_cast<unsigned long>(body - consumed));
    return true;
}

const MetafileReader::DIBInstance* MetafileReader::plainLastDIB() const {
    const DIBInstance* dib = lastDIB();
    if (dib == nullptr || dib->rop() != SRCCOPY || dib->hasDrawingAfter())
        return nullptr;
    return dib;
}

// The subtraction is in 32 bits. Starting at 100, now at 160, with 500 announced, 440 remain.
uint64_t MetafileReader::bytesLeft() const {
    const uint32_t consumed = static_cast<uint32_t>(m_input.tell()) - m_start;
    return m_sizeBytes - uint64_t(consumed);
}

bool MetafileReader::ImageFillsWindow(const SVRectangle<int>& frame, const SVRectangle<int>& image,
                                      int tolerance) {
    assert(frame.x1() <= frame.x2() && "windowRect.x1() <= windowRect.x2()");
    assert(frame.y1() <= frame.y2() && "windowRect.y1() <= windowRect.y2()");
    assert(image.x1() <= image.x2() && "destRect.x1() <= destRect.x2()");
    assert(image.y1() <= image.y2() && "destRect.y1() <= destRect.y2()");
    // Example: frame (0,0,100,100) and image (1,1,100,100) with tolerance 2 leave dw = dh = 1 and
    // all edges inside, so the image fills the frame.
    const int64_t dw = rectWidth(frame) - rectWidth(image);
    const int64_t dh = rectHeight(frame) - rectHeight(image);
    // All four edges: an image shifted so that it reaches past the frame does not fill it.
    return dw >= 0 && dw <= tolerance && dh >= 0 && dh <= tolerance && image.x1() >= frame.x1() &&
           image.y1() >= frame.y1() && image.x2() <= frame.x2() && image.y2() <= frame.y2();
}

bool MetafileReader::ImagePartOutsideWindow(const SVRectangle<int>& frame, const SVRectangle<int>& image) {
    assert(frame.x1() <= frame.x2() && "windowRect.x1() <= windowRect.x2()");
    assert(frame.y1() <= frame.y2() && "windowRect.y1() <= windowRect.y2()");
    assert(image.x1() <= image.x2() && "destRect.x1() <= destRect.x2()");
    assert(image.y1() <= image.y2() && "destRect.y1() <= destRect.y2()");
    // The image must be at least one larger each way and start at or after the frame's top-left
    // corner.
    return rectWidth(image) - rectWidth(frame) >= 1 && rectHeight(image) - rectHeight(frame) >= 1 &&
           image.x1() >= frame.x1() && image.y1() >= frame.y1();
}

// Frame (0,0,100,100): image (0,0,101,101) fills; (0,0,120,110) overflows; (5,0,120,110) does not
// fill.
int MetafileReader::ImageFill(const SVRectangle<int>& frame, const SVRectangle<int>& image, int tolerance) {
    if (ImageFillsWindow(frame, image, tolerance))
        return kFills;
    if (!ImagePartOutsideWindow(frame, image))
        return kDoesNotFill;
    // A larger image that starts inside the frame leaves a strip of the frame uncovered.
    if (image.x1() != frame.x1() || image.y1() != frame.y1())
        return kDoesNotFill;
    // Inclusive bounds against an exclusive destination.
    if (rectWidth(image) - rectWidth(frame) == 1 && rectHeight(image) - rectHeight(frame) == 1)
        return kFills;
    return kOverflows;
}

bool MetafileReader::cropToFrame(const SVRectangle<int>& frame, const SVRectangle<int>& image) {
    const double iw = double(rectWidth(image)), ih = double(rectHeight(image));
    if (iw <= 0 || ih <= 0)
        return false;
    // The fractions give how much of the image lies outside the frame on each side: the left and
    // top from the frame's near edges, the right and bottom from its far edges.
    const double fx1 = (double(frame.x1()) - image.x1()) / iw;
    const double fy1 = (double(frame.y1()) - image.y1()) / ih;
    const double fx2 = (double(image.x2()) - frame.x2()) / iw;
    const double fy2 = (double(image.y2()) - frame.y2()) / ih;
    const double cw = double(rectWidth(m_crop)), ch = double(rectHeight(m_crop));
    // The edges are measured from 0 using m_crop's width and height. Image (0,0,200,100), frame
    // (0,0,100,100) and crop 400 by 200 give fx2 = 0.5, so the crop becomes (0,0,200,200).
    const double edges[4] = {metafile::round(cw * fx1), metafile::round(ch * fy1), metafile::round((1 - fx2) * cw),
                             metafile::round((1 - fy2) * ch)};
    // The negated test also refuses NaN.
    for (double e : edges)
        if (!(e >= INT_MIN && e <= INT_MAX))
            return false;
    m_crop = SVRectangle<int>(int(edges[0]), int(edges[1]), int(edges[2]), int(edges[3]));
    return true;
}

bool MetafileReader::extractLastDIB() {
    const DIBInstance* dib = lastDIB();
    if (dib == nullptr)
        return false;
    const DIBLocation& loc = dib->location();
    if (loc.headerBytes < uint64_t(kInfoHeaderSize) || loc.offset < 0 || loc.offset > INT_MAX)
        return false;

    unsigned char bih[kInfoHeaderSize];
    m_input.seek(int(loc.offset), 0);
    m_input.read(bih, kInfoHeaderSize);
    const uint32_t biSize = le32(bih);
    const int32_t biWidth = int32_t(le32(bih + 4));
    const int32_t biHeight = int32_t(le32(bih + 8));
    const uint16_t biBitCount = le16(bih + 14);
    const uint32_t biCompression = le32(bih + 16);
    const uint32_t biSizeImage = le32(bih + 20);
    const uint32_t biClrUsed = le32(bih + 32);
    if (biSize < uint32_t(kInfoHeaderSize))
        return false;

    // Colour table sizes in bytes are as follows. One-bit bitmaps take two 4-byte entries. Four-
    // and eight-bit bitmaps take biClrUsed entries, or 2^bits of them, so eight bits give 1024
    // bytes. Bitfield compression (3) takes three 4-byte masks. Other depths or compressions are
    // refused.
    uint64_t colourTable = 0;
    switch (biBitCount) {
    case 1:
        colourTable = 8;
        break;
    case 4:
    case 8:
        colourTable = biClrUsed != 0 ? uint64_t(biClrUsed) * 4 : uint64_t(4) << biBitCount;
        break;
    case 16:
    case 32:
        if (biCompression == 0)
            colourTable = uint64_t(biClrUsed) * 4;
        else if (biCompression == 3)
            colourTable = 12;
        else
            return false;
        break;
    case 24:
        colourTable = uint64_t(biClrUsed) * 4;
        break;
    default:
        return false;
    }

    uint64_t imageSize = biSizeImage;
    // The bits size is derived only for uncompressed bitmaps that leave it 0. Rows are padded to
    // four bytes: a width of 10 at 24 bits takes 30 bytes, rounded to 32, so height -5 gives 160.
    if (biCompression == 0 && biSizeImage == 0) {
        if (biWidth <= 0 || biHeight == 0)
            return false;
        int64_t rowBytes;
        if (biBitCount == 1)
            rowBytes = (int64_t(biWidth) + 7) / 8;
        else if (biBitCount == 4)
            rowBytes = (int64_t(biWidth) + 1) / 2;
        else
            rowBytes = int64_t(biWidth) * biBitCount / 8;
        rowBytes = (rowBytes + 3) & ~int64_t(3);
        // Top-down bitmaps have a negative height; their rows count the same.
        const int64_t rows = biHeight < 0 ? -int64_t(biHeight) : int64_t(biHeight);
        imageSize = uint64_t(rows) * uint64_t(rowBytes);
    }

    // Everything copied must lie inside the record that drew the bitmap.
    const uint64_t headerPart = uint64_t(biSize) + colourTable;
    const bool contiguous = loc.offBits == 0;
    // When contiguous, the bits follow the header inside headerBytes. Otherwise they are bounded
    // by bitsBytes.
    if (contiguous ? headerPart > loc.headerBytes || imageSize > loc.headerBytes - headerPart
                   : headerPart > loc.headerBytes || imageSize > loc.bitsBytes)
        return false;
    const uint64_t bitsOffset = uint64_t(loc.offset) + (contiguous ? headerPart : uint64_t(loc.offBits));
    const uint64_t bfOffBits = kFileHeaderSize + headerPart;
    if (bfOffBits + imageSize > UINT32_MAX || bitsOffset > uint64_t(INT_MAX))
        return false;

    // The remaining header bytes are zero-initialised. The total size goes at byte 2 and the bits
    // offset at byte 10.
    unsigned char fileHeader[kFileHeaderSize] = {'B', 'M'};
    put32(fileHeader + 2, uint32_t(bfOffBits + imageSize));
    put32(fileHeader + 10, uint32_t(bfOffBits));

    try {
        // The earlier file is released before a new one is created.
        m_rasterFile.reset();
        m_rasterFile.reset(new TempFile(true));
        FileOutputStream out(m_rasterFile->name(), false, 0600);
        out.write(fileHeader, kFileHeaderSize);
        // The header and colour table are copied first, then the bits from their own offset, so
        // the BMP holds them back to back whatever offBits was. A short copy refuses.
        m_input.seek(int(loc.offset), 0);
        if (copyBytes(m_input, out, static_cast<unsigned long>(headerPart)) != headerPart)
            return false;
        m_input.seek(int(bitsOffset), 0);
        if (copyBytes(m_input, out, static_cast<unsigned long>(imageSize)) != imageSize)
            return false;
        out.close();
        return true;
    } catch (const Exception&) {
        // The half-written file stays owned and goes with the reader.
        return false;
    }
}

} // namespace svtrengine
