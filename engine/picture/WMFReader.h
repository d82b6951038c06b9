// Reads a Windows Metafile (with or without its placeable header) once, in its
// constructor, deciding in logical units against the window whether it is a single
// bitmap that fills it.
#pragma once

#include "picture/MetafileReader.h"

namespace svtrengine {

class WMFReader : public MetafileReader {
public:
    enum WMFFUNCTION : uint16_t {
        META_EOF = 0x0000,
        META_SAVEDC = 0x001E,
        META_RESTOREDC = 0x0127,
        META_INVERTREGION = 0x012A,
        META_PAINTREGION = 0x012B,
        META_SETWINDOWORG = 0x020B,
        META_SETWINDOWEXT = 0x020C,
        META_SETVIEWPORTORG = 0x020D,
        META_SETVIEWPORTEXT = 0x020E,
        META_LINETO = 0x0213,
        META_MOVETO = 0x0214,
        META_FILLREGION = 0x0228,
        META_POLYGON = 0x0324,
        META_POLYLINE = 0x0325,
        META_SCALEVIEWPORTEXT = 0x0412,
        META_ELLIPSE = 0x0418,
        META_FLOODFILL = 0x0419,
        META_RECTANGLE = 0x041B,
        META_SETPIXEL = 0x041F,
        META_FRAMEREGION = 0x0429,
        META_TEXTOUT = 0x0521,
        META_POLYPOLYGON = 0x0538,
        META_EXTFLOODFILL = 0x0548,
        META_ROUNDRECT = 0x061C,
        META_PATBLT = 0x061D,
        META_ARC = 0x0817,
        META_PIE = 0x081A,
        META_CHORD = 0x0830,
        META_BITBLT = 0x0922,
        META_DIBBITBLT = 0x0940,
        META_EXTTEXTOUT = 0x0A32,
        META_STRETCHBLT = 0x0B23,
        META_DIBSTRETCHBLT = 0x0B41,
        META_SETDIBTODEV = 0x0D33,
        META_STRETCHDIB = 0x0F43
    };

    // Both structures hold the vertical value first in the file.
    struct POINT { int16_t y, x; };
    struct SIZE { int16_t height, width; };
    struct SCALE { int16_t yDenom, yNum, xDenom, xNum; };

    // Walks every record; a short read throws UnexpectedEOFException.
    explicit WMFReader(InputStream& in);
    ~WMFReader() override;

    bool rasterImage() override;

    static bool isValidAtAll(WMFFUNCTION function);
    static bool isValidWithoutWindow(WMFFUNCTION function);
    static bool isDrawingCommand(WMFFUNCTION function);

private:
    unsigned long readPoint(POINT* point);
    unsigned long readSize(SIZE* size);
    unsigned long readScale(SCALE* scale);
    // The fixed parts of the two bitmap records; false when the record is refused.
    bool readDIBStretchBlt(uint64_t bodyLength, unsigned long& consumed);
    bool readStretchDIBits(uint64_t bodyLength, unsigned long& consumed);
};

} // namespace svtrengine
