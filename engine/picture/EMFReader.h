// Reads an Enhanced Metafile once, in its constructor, following only the records that
// decide whether it is a single bitmap filling its bounds.
#pragma once

#include "picture/MetafileReader.h"

namespace svtrengine {

class EMFReader : public MetafileReader {
public:
    enum EMFFUNCTION : uint32_t {
        EMR_HEADER = 1,
        EMR_POLYBEZIER = 2,
        EMR_POLYGON = 3,
        EMR_POLYLINE = 4,
        EMR_POLYBEZIERTO = 5,
        EMR_POLYLINETO = 6,
        EMR_POLYPOLYLINE = 7,
        EMR_POLYPOLYGON = 8,
        EMR_SETWINDOWEXTEX = 9,
        EMR_SETWINDOWORGEX = 10,
        EMR_SETVIEWPORTEXTEX = 11,
        EMR_SETVIEWPORTORGEX = 12,
        EMR_EOF = 14,
        EMR_SETPIXELV = 15,
        EMR_SETMAPMODE = 17,
        EMR_SCALEVIEWPORTEXTEX = 31,
        EMR_SCALEWINDOWEXTEX = 32,
        EMR_SAVEDC = 33,
        EMR_RESTOREDC = 34,
        EMR_SETWORLDTRANSFORM = 35,
        EMR_MODIFYWORLDTRANSFORM = 36,
        EMR_ANGLEARC = 41,
        EMR_ELLIPSE = 42,
        EMR_RECTANGLE = 43,
        EMR_ROUNDRECT = 44,
        EMR_ARC = 45,
        EMR_CHORD = 46,
        EMR_PIE = 47,
        EMR_EXTFLOODFILL = 53,
        EMR_LINETO = 54,
        EMR_ARCTO = 55,
        EMR_POLYDRAW = 56,
        EMR_FILLPATH = 62,
        EMR_STROKEANDFILLPATH = 63,
        EMR_STROKEPATH = 64,
        EMR_COMMENT = 70,
        EMR_FILLRGN = 71,
        EMR_FRAMERGN = 72,
        EMR_INVERTRGN = 73,
        EMR_PAINTRGN = 74,
        EMR_BITBLT = 76,
        EMR_STRETCHBLT = 77,
        EMR_MASKBLT = 78,
        EMR_PLGBLT = 79,
        EMR_SETDIBITSTODEVICE = 80,
        EMR_STRETCHDIBITS = 81,
        EMR_EXTTEXTOUTA = 83,
        EMR_EXTTEXTOUTW = 84,
        EMR_POLYBEZIER16 = 85,
        EMR_POLYGON16 = 86,
        EMR_POLYLINE16 = 87,
        EMR_POLYBEZIERTO16 = 88,
        EMR_POLYLINETO16 = 89,
        EMR_POLYPOLYLINE16 = 90,
        EMR_POLYPOLYGON16 = 91,
        EMR_POLYDRAW16 = 92,
        EMR_POLYTEXTOUTA = 96,
        EMR_POLYTEXTOUTW = 97,
        EMR_SMALLTEXTOUT = 108,
        EMR_ALPHABLEND = 114,
        EMR_TRANSPARENTBLT = 116,
        EMR_GRADIENTFILL = 118
    };

    struct SIZEL { int32_t cx, cy; };
    struct POINTL { int32_t x, y; };
    struct SCALEL { int32_t xNum, xDenom, yNum, yDenom; };

    // Walks every record; a short read throws UnexpectedEOFException.
    explicit EMFReader(InputStream& in);
    ~EMFReader() override;

    bool rasterImage() override;
    bool AdvancedMode() const override { return m_advancedMode; }

    static bool isDrawingCommand(EMFFUNCTION type);

    // Device coordinates of a logical rectangle (viewport, window, logical). False on a zero
    // window extent or a coordinate beyond 32 bits.
    static bool TranslateDeviceSpaceOrigin(const SVRectangle<int>& viewport, const SVRectangle<int>& window,
                                           const SVRectangle<int>& logical, SVRectangle<int>& device);
    static bool DeviceFromLogicalUnits(const SVRectangle<int>& viewport, const SVRectangle<int>& window,
                                       const SVRectangle<int>& logical, SVRectangle<int>& device);

    SVRectangle<int> bounds() const { return m_bounds; }

private:
    unsigned long readSize(SIZEL* size);
    unsigned long readPoint(POINTL* point);
    unsigned long readScale(SCALEL* scale);
    // Reads the fixed part of EMR_STRETCHDIBITS (72 bytes) and records the bitmap; false
    // when the record is refused.
    bool readStretchDIBits(int64_t recordStart, uint64_t recordSize, unsigned long& consumed);
    unsigned long readEMFPlusHeaderRecord(uint64_t bodyLength);

    bool m_advancedMode;
    bool m_emfPlusDual;
    bool m_emfPlusOnly;
    SVRectangle<int> m_bounds;
};

} // namespace svtrengine
