/*
 * Walks a Windows Metafile once, in the constructor, to decide whether it amounts to one bitmap
 * that fills the window. The constructor reads the optional placeable header and the file header,
 * then each record's six-byte prefix, passing window, viewport, save/restore and bitmap records to
 * MetafileReader state and reporting other drawing through noteDrawing. finishRecord, given
 * whether the record was accepted and how much of its body was read, decides whether the walk
 * continues. rasterImage later checks the last recorded bitmap against its window and extracts it
 * only when its destination fits.
 */
#include "picture/WMFReader.h"

namespace svtrengine {

using namespace metafile;

namespace {

const uint32_t kPlaceableKey = 0x9AC6CDD7;
const int kPlaceableSize = 22;
const int kHeaderSize = 18;

} // namespace

WMFReader::WMFReader(InputStream& in) : MetafileReader(in) {
    const int64_t begin = position();
    unsigned char placeable[kPlaceableSize];
    input().read(placeable, kPlaceableSize);
    uint64_t placeableLength = kPlaceableSize;
    // Without the key, the 22 bytes just read belong to the file header, so the stream returns to
    // where it started and no placeable length is counted.
    if (le32(placeable) != kPlaceableKey) {
        input().seek(int(begin), 0);
        placeableLength = 0;
    }
    unsigned char header[kHeaderSize];
    input().read(header, kHeaderSize);
    // The size field at offset 6 counts 16-bit words after any placeable header: a file holding
    // only the EOF record gives (18 + 6) / 2 = 12 words, so 24 bytes, or 46 with a placeable
    // header.
    sizeBytes(uint64_t(le32(header + 6)) * 2 + placeableLength);

    while (!eof()) {
        unsigned char r[6];
        input().read(r, 6);
        const uint32_t recordSize = le32(r);
        const WMFFUNCTION function = WMFFUNCTION(le16(r + 4));
        // A record size counts words including the six-byte prefix, so fewer than 3 cannot hold
        // even the prefix; the walk stops with every recorded bitmap dropped.
        if (recordSize < 3) {
            clearDIBs();
            break;
        }
        // A size of 5 words gives 10 - 6 = 4 body bytes, as for a window origin or extent.
        const uint64_t body = uint64_t(recordSize) * 2 - 6;
        if (!isValidAtAll(function) || (!context().hasWindowExt() && !isValidWithoutWindow(function))) {
            clearDIBs();
            break;
        }
        unsigned long consumed = 0;
        bool accepted = true;
        switch (function) {
        case META_SAVEDC:
            accepted = saveDC();
            break;
        case META_RESTOREDC:
            // Exactly one level, whatever the parameter says; never below the base state.
            restoreDC();
            break;
        case META_SETWINDOWORG:
        case META_SETVIEWPORTORG: {
            POINT p;
            // The two 16-bit values need four body bytes; a shorter body is refused before
            // anything is read.
            if (body < 4) {
                accepted = false;
                break;
            }
            consumed = readPoint(&p);
            if (function == META_SETWINDOWORG)
                accepted = context().setWindowOrg(p.x, p.y);
            else
                // The decision is made against the window: a moved viewport would shift it.
                accepted = p.x == 0 && p.y == 0 && context().setViewportOrg(0, 0);
            break;
        }
        case META_SETWINDOWEXT: {
            SIZE s;
            if (body < 4) {
                accepted = false;
                break;
            }
            consumed = readSize(&s);
            accepted = context().setWindowExt(s.width, s.height);
            break;
        }
        case META_DIBSTRETCHBLT:
            // The threshold is 0x0B + 3 = 14 words, a body of at most 22 bytes; only longer
            // records are read as carrying a bitmap.
            if (recordSize > uint32_t(function >> 8) + 3)
                accepted = readDIBStretchBlt(body, consumed);
            else
                // The short form carries no bitmap: it fills with the brush, over what came before.
                noteDrawing();
            break;
        case META_STRETCHDIB:
            accepted = readStretchDIBits(body, consumed);
            break;
        default:
            if (isDrawingCommand(function))
                noteDrawing();
            break;
        }
        // consumed stays 0 for records whose body was not read here.
        if (!finishRecord(accepted, body, consumed))
            break;
    }
}

WMFReader::~WMFReader() {}

// The file stores the vertical value first; the return value is the number of body bytes read.
unsigned long WMFReader::readPoint(POINT* point) {
    point->y = readInt16();
    point->x = readInt16();
    return 4;
}

unsigned long WMFReader::readSize(SIZE* size) {
    size->height = readInt16();
    size->width = readInt16();
    return 4;
}

unsigned long WMFReader::readScale(SCALE* scale) {
    scale->yDenom = readInt16();
    scale->yNum = readInt16();
    scale->xDenom = readInt16();
    scale->xNum = readInt16();
    return 8;
}

// The fixed part is a 32-bit raster operation and eight 16-bit values, 4 + 16 = 20 bytes; the rest
// of the body, from location.offset on, holds the bitmap header, colour table and bits, which are
// not read here.
bool WMFReader::readDIBStretchBlt(uint64_t bodyLength, unsigned long& consumed) {
    if (bodyLength < 20)
        return false;
    unsigned char b[4];
    input().read(b, 4);
    const ROP rop = le32(b);
    const int16_t srcHeight = readInt16(), srcWidth = readInt16(), ySrc = readInt16(), xSrc = readInt16();
    const int16_t destHeight = readInt16(), destWidth = readInt16(), yDest = readInt16(), xDest = readInt16();
    consumed = 20;
    DIBLocation location;
    location.offset = position();
    location.headerBytes = bodyLength - consumed;
    return stretchDIBits(rop, xSrc, ySrc, srcWidth, srcHeight, xDest, yDest, destWidth, destHeight, location);
}

bool WMFReader::readStretchDIBits(uint64_t bodyLength, unsigned long& consumed) {
    if (bodyLength < 22)
        return false;
    unsigned char b[4];
    input().read(b, 4);
    const ROP rop = le32(b);
    const int16_t colorUsage = readInt16();
    const int16_t srcHeight = readInt16(), srcWidth = readInt16(), ySrc = readInt16(), xSrc = readInt16();
    const int16_t destHeight = readInt16(), destWidth = readInt16(), yDest = readInt16(), xDest = readInt16();
    // consumed is set before the colour-usage test, so a refused record still reports the 22 bytes
    // already read.
    consumed = 22;
    // Colour tables of palette indexes cannot be resolved without the playback palette.
    if (colorUsage != 0)
        return false;
    DIBLocation location;
    location.offset = position();
    location.headerBytes = bodyLength - consumed;
    return stretchDIBits(rop, xSrc, ySrc, srcWidth, srcHeight, xDest, yDest, destWidth, destHeight, location);
}

// Any of these functions, wherever it appears, ends the walk with the bitmaps dropped.
bool WMFReader::isValidAtAll(WMFFUNCTION function) {
    switch (function) {
    case META_SETVIEWPORTEXT: case META_SCALEVIEWPORTEXT: case META_BITBLT: case META_DIBBITBLT:
    case META_STRETCHBLT: case META_SETDIBTODEV:
        return false;
    default:
        return true;
    }
}

// These drawing functions are refused while the context has no window extent.
bool WMFReader::isValidWithoutWindow(WMFFUNCTION function) {
    switch (function) {
    case META_LINETO: case META_MOVETO: case META_POLYGON: case META_POLYLINE: case META_ELLIPSE:
    case META_FLOODFILL: case META_RECTANGLE: case META_SETPIXEL: case META_TEXTOUT: case META_POLYPOLYGON:
    case META_EXTFLOODFILL: case META_ROUNDRECT: case META_PATBLT: case META_ARC: case META_PIE:
    case META_CHORD: case META_BITBLT: case META_EXTTEXTOUT:
        return false;
    default:
        return true;
    }
}

bool WMFReader::isDrawingCommand(WMFFUNCTION function) {
    switch (function) {
    case META_INVERTREGION: case META_PAINTREGION: case META_LINETO: case META_FILLREGION:
    case META_POLYGON: case META_POLYLINE: case META_ELLIPSE: case META_FLOODFILL: case META_RECTANGLE:
    case META_SETPIXEL: case META_FRAMEREGION: case META_TEXTOUT: case META_POLYPOLYGON:
    case META_EXTFLOODFILL: case META_ROUNDRECT: case META_PATBLT: case META_ARC: case META_PIE:
    case META_CHORD: case META_BITBLT: case META_DIBBITBLT: case META_EXTTEXTOUT: case META_STRETCHBLT:
    case META_DIBSTRETCHBLT: case META_SETDIBTODEV: case META_STRETCHDIB:
        return true;
    default:
        return false;
    }
}

bool WMFReader::rasterImage() {
    const DIBInstance* dib = plainLastDIB();
    if (dib == nullptr)
        return false;
    // The crop is set from the source rectangle before any check, so it stays set even when false
    // is returned.
    setCrop(dib->sourceRect());
    if (!dib->context().hasWindowExt())
        return false;
    const SVRectangle<int> window = dib->context().window();
    const SVRectangle<int> dest = dib->destRect();
    if (!isNormalised(window) || !isNormalised(dest))
        return false;
    // A destination that overflows the window is cropped to it; one that does not fill it refuses
    // the picture.
    const int fill = ImageFill(window, dest, 4);
    if (fill == kDoesNotFill)
        return false;
    if (fill == kOverflows && !cropToFrame(window, dest))
        return false;
    return extractLastDIB();
}

} // namespace svtrengine
