/*
 * Walks an Enhanced Metafile's records once, in the constructor. It tracks the mapping state (map
 * mode, window and viewport origins and extents, saved states) in the base class context and flags
 * world transforms and EMF+ headers. It hands each EMR_STRETCHDIBITS bitmap's location to
 * stretchDIBits and only notes other drawing records. rasterImage then decides whether the file is
 * just one bitmap that fills its bounds. It refuses EMF+ and transformed files, maps the last
 * bitmap's destination into device units through the mapping state kept with it, and compares the
 * result with the header bounds before extracting the bitmap. The static mapping helpers work in
 * 64 or 128 bits and fail rather than overflow.
 */
#include "picture/EMFReader.h"

namespace svtrengine {

using namespace metafile;

namespace {

const int kHeaderSize = 88;
const unsigned long kStretchFixedSize = 72;  // after Type and Size
const uint32_t kEMFPlusIdentifier = 0x2B464D45;  // "EMF+"
const uint16_t kEmfPlusHeader = 0x4001;
const uint32_t kDibRGBColours = 0;

// One coordinate: org + (c - fromOrg) * toExt / fromExt, with a 128-bit product.
bool mapCoordinate(int64_t c, int64_t fromOrg, int64_t fromExt, int64_t toOrg, int64_t toExt, int64_t& out) {
    // A zero source extent has no mapping.
    if (fromExt == 0)
        return false;
    // The difference of two 32-bit values times a 32-bit extent can exceed 64 bits, hence the
    // 128-bit product. Example: c 150, fromOrg 100, fromExt 200, toOrg 10, toExt 400 gives
    // 50*400/200+10 = 110.
    const __int128 v = __int128(c - fromOrg) * toExt / fromExt + toOrg;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    out = int64_t(v);
    return true;
}

} // namespace

EMFReader::EMFReader(InputStream& in)
    : MetafileReader(in), m_advancedMode(false), m_emfPlusDual(false), m_emfPlusOnly(false) {
    unsigned char header[kHeaderSize];
    // The fixed part of the header is read in one piece; a header declaring more bytes has the
    // rest skipped.
    input().read(header, kHeaderSize);
    const uint32_t headerSize = le32(header + 4);
    // The bounds are four signed 32-bit values from byte 8 of the header.
    m_bounds = SVRectangle<int>(int32_t(le32(header + 8)), int32_t(le32(header + 12)), int32_t(le32(header + 16)),
                                int32_t(le32(header + 20)));
    sizeBytes(le32(header + 48));
    if (headerSize > uint32_t(kHeaderSize))
        input().skip(headerSize - kHeaderSize);

    // The header counts as record 1, so the first record of the loop is numbered 2, the only place
    // an EMF+ header is looked for.
    int record = 1;
    while (!eof()) {
        ++record;
        const int64_t recordStart = position();
        const uint32_t type = uint32_t(readInt32());
        const uint32_t size = uint32_t(readInt32());
        // A record shorter than its own type and size words cannot be stepped over, so the bitmaps
        // found so far are dropped and the walk stops.
        if (size < 8) {
            clearDIBs();
            break;
        }
        // Once record 2 has marked EMF+ content, the walk stops at the next record; rasterImage
        // refuses such files anyway.
        if (record >= 3 && (m_emfPlusOnly || m_emfPlusDual))
            break;
        // Body length after type and size; each case checks it before reading and reports in
        // consumed how much it read.
        const uint64_t body = uint64_t(size) - 8;
        unsigned long consumed = 0;
        bool accepted = true;
        switch (type) {
        case EMR_SETWINDOWEXTEX:
        case EMR_SETVIEWPORTEXTEX: {
            SIZEL s;
            // A fixed-size record is refused when its body is shorter than what it is read as: 8
            // bytes for a size or point, 4 for the map mode, 16 for a scale.
            if (body < 8) {
                accepted = false;
                break;
            }
            consumed = readSize(&s);
            accepted = type == EMR_SETWINDOWEXTEX ? context().setWindowExt(s.cx, s.cy)
                                                  : context().setViewportExt(s.cx, s.cy);
            break;
        }
        case EMR_SETWINDOWORGEX:
        case EMR_SETVIEWPORTORGEX: {
            POINTL p;
            if (body < 8) {
                accepted = false;
                break;
            }
            consumed = readPoint(&p);
            accepted = type == EMR_SETWINDOWORGEX ? context().setWindowOrg(p.x, p.y)
                                                  : context().setViewportOrg(p.x, p.y);
            break;
        }
        case EMR_SETMAPMODE:
            if (body < 4) {
                accepted = false;
                break;
            }
            // The map mode is stored as read; rasterImage later accepts only 1, 7 and 8.
            context().setMapmode(readInt32());
            consumed = 4;
            break;
        case EMR_SCALEVIEWPORTEXTEX:
        case EMR_SCALEWINDOWEXTEX: {
            SCALEL s;
            if (body < 16) {
                accepted = false;
                break;
            }
            consumed = readScale(&s);
            accepted = type == EMR_SCALEWINDOWEXTEX ? context().scaleWindowExt(s.xNum, s.xDenom, s.yNum, s.yDenom)
                                                    : context().scaleViewportExt(s.xNum, s.xDenom, s.yNum, s.yDenom);
            break;
        }
        case EMR_SAVEDC:
            accepted = saveDC();
            break;
        case EMR_RESTOREDC:
            // Exactly one level, whatever the relative index says; never below the base state.
            restoreDC();
            break;
        case EMR_SETWORLDTRANSFORM:
        case EMR_MODIFYWORLDTRANSFORM:
            // Any transform, the identity included, takes the drawing out of our mapping.
            m_advancedMode = true;
            break;
        case EMR_COMMENT:
            // Only the first record after the header is inspected for an EMF+ header; later
            // comments are passed over unread.
            if (record == 2)
                consumed = readEMFPlusHeaderRecord(body);
            break;
        case EMR_STRETCHDIBITS:
            // consumed is passed by reference, so the bytes of the fixed part are counted even
            // when the record is refused.
            accepted = readStretchDIBits(recordStart, size, consumed);
            break;
        default:
            // Drawing records are only noted, never read.
            if (isDrawingCommand(EMFFUNCTION(type)))
                noteDrawing();
            break;
        }
        // finishRecord receives whether the record was accepted, its body length and how much of
        // it was read; the walk ends when it answers false.
        if (!finishRecord(accepted, body, consumed))
            break;
    }
}

EMFReader::~EMFReader() {}

// Each reader returns the fixed byte count it reads, matching the body checks in the constructor.
unsigned long EMFReader::readSize(SIZEL* size) {
    size->cx = readInt32();
    size->cy = readInt32();
    return 8;
}

unsigned long EMFReader::readPoint(POINTL* point) {
    point->x = readInt32();
    point->y = readInt32();
    return 8;
}

unsigned long EMFReader::readScale(SCALEL* scale) {
    scale->xNum = readInt32();
    scale->xDenom = readInt32();
    scale->yNum = readInt32();
    scale->yDenom = readInt32();
    return 16;
}

unsigned long EMFReader::readEMFPlusHeaderRecord(uint64_t bodyLength) {
    // A body too short for the data size and identifier leaves everything unread.
    if (bodyLength < 8)
        return 0;
    readInt32();  // DataSize
    // A comment of another kind counts as 8 bytes read and sets no flag.
    if (uint32_t(readInt32()) != kEMFPlusIdentifier)
        return 8;
    if (bodyLength < 36) {
        // An EMF+ comment too short for its header: EMF+ content of unknown kind.
        m_emfPlusOnly = true;
        return 8;
    }
    unsigned char plus[28];
    input().read(plus, sizeof plus);
    // The 28 bytes start with a 16-bit record type and 16-bit flags. On a header record, bit 0 of
    // the flags sets m_emfPlusDual and its absence sets m_emfPlusOnly; any other record type sets
    // neither.
    if (le16(plus) == kEmfPlusHeader) {
        if (le16(plus + 2) & 1)
            m_emfPlusDual = true;
        else
            m_emfPlusOnly = true;
    }
    // 8 bytes of comment fields plus 28 of EMF+ header.
    return 36;
}

bool EMFReader::readStretchDIBits(int64_t recordStart, uint64_t recordSize, unsigned long& consumed) {
    // The constructor has already stopped on sizes below 8, so this subtraction cannot wrap.
    if (recordSize - 8 < kStretchFixedSize)
        return false;
    unsigned char f[kStretchFixedSize];
    input().read(f, kStretchFixedSize);
    consumed = kStretchFixedSize;
    // Offsets are into the fixed part, which starts after type and size; its first 16 bytes are
    // not read.
    const int32_t xDest = int32_t(le32(f + 16)), yDest = int32_t(le32(f + 20));
    const int32_t xSrc = int32_t(le32(f + 24)), ySrc = int32_t(le32(f + 28));
    const int32_t cxSrc = int32_t(le32(f + 32)), cySrc = int32_t(le32(f + 36));
    const uint64_t offBmi = le32(f + 40), cbBmi = le32(f + 44);
    const uint64_t offBits = le32(f + 48), cbBits = le32(f + 52);
    const uint32_t usage = le32(f + 56);
    const ROP rop = le32(f + 60);
    const int32_t cxDest = int32_t(le32(f + 64)), cyDest = int32_t(le32(f + 68));

    // The header, colour table and bits are found through the record's own offsets, and
    // each must lie after the fixed fields and inside the record, the bits after the header.
    const uint64_t fixedEnd = 8 + kStretchFixedSize;
    // Offsets count from the record start, so the fixed fields end at byte 80. Example: recordSize
    // 1000, offBmi 80, cbBmi 40, offBits 120, cbBits 880 passes, while offBits 100 would overlap
    // the header and is refused. Sums of 32-bit fields in 64 bits cannot wrap.
    if (offBmi < fixedEnd || cbBmi < 40 || offBmi + cbBmi > recordSize || offBits < offBmi + cbBmi ||
        offBits + cbBits > recordSize)
        return false;
    // Colour tables of palette indexes cannot be resolved without the playback palette.
    if (usage != kDibRGBColours)
        return false;

    DIBLocation location;
    // The header's position is absolute in the stream, while the bits are located relative to the
    // header: in the example above, 120 - 80 = 40.
    location.offset = recordStart + int64_t(offBmi);
    location.offBits = uint32_t(offBits - offBmi);
    location.headerBytes = cbBmi;
    location.bitsBytes = cbBits;
    return stretchDIBits(rop, xSrc, ySrc, cxSrc, cySrc, xDest, yDest, cxDest, cyDest, location);
}

bool EMFReader::isDrawingCommand(EMFFUNCTION type) {
    switch (type) {
    // Besides the shapes and texts: the plain polyline, region inversion and every other
    // bitmap record draw too, and would be lost if the bitmap alone were kept.
    case EMR_POLYLINE: case EMR_INVERTRGN: case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_MASKBLT:
    case EMR_PLGBLT: case EMR_SETDIBITSTODEVICE: case EMR_ALPHABLEND: case EMR_TRANSPARENTBLT:
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_SETPIXELV: case EMR_ANGLEARC:
    case EMR_ELLIPSE: case EMR_RECTANGLE: case EMR_ROUNDRECT: case EMR_ARC: case EMR_CHORD:
    case EMR_PIE: case EMR_EXTFLOODFILL: case EMR_LINETO: case EMR_ARCTO: case EMR_POLYDRAW:
    case EMR_FILLPATH: case EMR_STROKEANDFILLPATH: case EMR_STROKEPATH: case EMR_FILLRGN:
    case EMR_FRAMERGN: case EMR_PAINTRGN: case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW:
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: case EMR_POLYDRAW16:
    case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW: case EMR_SMALLTEXTOUT: case EMR_GRADIENTFILL:
        return true;
    default:
        return false;
    }
}

bool EMFReader::TranslateDeviceSpaceOrigin(const SVRectangle<int>& viewport, const SVRectangle<int>& window,
                                           const SVRectangle<int>& logical, SVRectangle<int>& device) {
    // Only the origins shift here, and the extents are ignored: viewport x1 10, window x1 100 and
    // logical x1 150 give device x1 60. Sums are formed in 64 bits and refused outside int.
    const int64_t dx = int64_t(viewport.x1()) - window.x1();
    const int64_t dy = int64_t(viewport.y1()) - window.y1();
    const int64_t x1 = logical.x1() + dx, y1 = logical.y1() + dy;
    const int64_t x2 = logical.x2() + dx, y2 = logical.y2() + dy;
    if (!fitsInt(x1) || !fitsInt(y1) || !fitsInt(x2) || !fitsInt(y2))
        return false;
    device = SVRectangle<int>(int(x1), int(y1), int(x2), int(y2));
    return true;
}

bool EMFReader::DeviceFromLogicalUnits(const SVRectangle<int>& viewport, const SVRectangle<int>& window,
                                       const SVRectangle<int>& logical, SVRectangle<int>& device) {
    int64_t x1, y1, x2, y2;
    // Both corners are mapped against the window's origin and extents, each axis on its own.
    const int64_t vw = rectWidth(viewport), vh = rectHeight(viewport);
    const int64_t ww = rectWidth(window), wh = rectHeight(window);
    if (!mapCoordinate(logical.x1(), window.x1(), ww, viewport.x1(), vw, x1) ||
        !mapCoordinate(logical.y1(), window.y1(), wh, viewport.y1(), vh, y1) ||
        !mapCoordinate(logical.x2(), window.x1(), ww, viewport.x1(), vw, x2) ||
        !mapCoordinate(logical.y2(), window.y1(), wh, viewport.y1(), vh, y2))
        return false;
    device = SVRectangle<int>(int(x1), int(y1), int(x2), int(y2));
    return true;
}

bool EMFReader::rasterImage() {
    // EMF+ content or any world transform leaves the recorded mapping incomplete, so no bitmap is
    // extracted.
    if (m_emfPlusOnly || m_emfPlusDual || m_advancedMode)
        return false;
    const DIBInstance* dib = plainLastDIB();
    if (dib == nullptr)
        return false;
    // The crop is set from the bitmap's source rectangle before the checks below, which test it as
    // well.
    setCrop(dib->sourceRect());

    const MetafileContext& state = dib->context();
    SVRectangle<int> mapped;
    bool mappedOk = false;
    // Map mode 1 only shifts origins, 7 and 8 scale by the extents, and any other mode is refused.
    switch (state.mapmode()) {
    case 1:  // MM_TEXT
        mappedOk = TranslateDeviceSpaceOrigin(state.viewport(), state.window(), dib->destRect(), mapped);
        break;
    case 7:  // MM_ISOTROPIC: the extents are taken as they stand
    case 8:  // MM_ANISOTROPIC
        mappedOk = DeviceFromLogicalUnits(state.viewport(), state.window(), dib->destRect(), mapped);
        break;
    default:
        return false;
    }
    if (!mappedOk || !isNormalised(mapped) || !isNormalised(m_bounds) || !isNormalised(Crop()))
        return false;

    const int fill = ImageFill(m_bounds, mapped, 4);
    if (fill == kDoesNotFill)
        return false;
    // A bitmap that reaches past the bounds is cropped to the visible area; a failed crop refuses
    // the file.
    if (fill == kOverflows) {
        // The bounds include their right and bottom edges: the visible part ends one past them.
        SVRectangle<int> visible;
        if (!makeRect(m_bounds.x1(), m_bounds.y1(), rectWidth(m_bounds) + 1, rectHeight(m_bounds) + 1, visible) ||
            !cropToFrame(visible, mapped))
            return false;
    }
    // Reached only when the bitmap fills the bounds, either directly or after cropping.
    return extractLastDIB();
}

} // namespace svtrengine
