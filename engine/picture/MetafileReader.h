// The common base of the EMF and WMF readers: the device-context state that the mapping
// records change, the saved states, the bitmaps the metafile draws, the fill test and the
// extraction of the last drawn bitmap into a BMP file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/ByteOrder.h"
#include "foundation/SVRectangle.h"
#include "picture/NoEOFInputStream.h"

namespace svtrengine {

class InputStream;
class TempFile;

// Window and viewport as origin (x1, y1) and extent (width, height). Every change answers
// false and leaves the state as it was when an edge or an extent would not fit 32 bits or
// a scaling divisor is 0; the readers refuse the metafile then.
class MetafileContext {
public:
    MetafileContext();
    MetafileContext(const MetafileContext&) = default;
    MetafileContext& operator=(const MetafileContext&) = default;
    virtual ~MetafileContext();

    void setMapmode(int mode) { m_mapmode = mode; }
    int mapmode() const { return m_mapmode; }
    SVRectangle<int> window() const { return m_window; }
    SVRectangle<int> viewport() const { return m_viewport; }
    bool hasWindowExt() const { return m_windowExtSet; }

    bool setWindowExt(int cx, int cy);
    bool setViewportExt(int cx, int cy);
    // The far edges stay where they are, so an origin set after an extent changes the extent.
    bool setWindowOrg(int x, int y);
    bool setViewportOrg(int x, int y);
    // Width becomes width * a / b, height height * c / d (truncated toward zero).
    bool scaleWindowExt(int a, int b, int c, int d);
    bool scaleViewportExt(int a, int b, int c, int d);

private:
    SVRectangle<int> m_window;
    SVRectangle<int> m_viewport;
    int m_mapmode;
    bool m_windowExtSet;
};

// 64-bit helpers of the metafile readers: rectangle sides cannot overflow, and narrowing
// is checked.
namespace metafile {

inline int64_t rectWidth(const SVRectangle<int>& r) { return int64_t(r.x2()) - r.x1(); }
inline int64_t rectHeight(const SVRectangle<int>& r) { return int64_t(r.y2()) - r.y1(); }
inline bool fitsInt(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
inline bool isNormalised(const SVRectangle<int>& r) { return r.x1() <= r.x2() && r.y1() <= r.y2(); }
// A rectangle from an origin and an extent; false when an edge would not fit 32 bits.
bool makeRect(int64_t x, int64_t y, int64_t width, int64_t height, SVRectangle<int>& out);

// floor(x + 0.5) for x >= 0, ceil(x - 0.5) otherwise.
double round(double x);

} // namespace metafile

class MetafileReader {
public:
    typedef uint32_t ROP;
    static const ROP SRCCOPY = 0x00CC0020;
    // Saved states nest far less deeply in real metafiles; a file of nothing but save records
    // would otherwise cost memory for every one of them.
    static const size_t kMaxSavedStates = 512;

    // Where a drawn bitmap lies in the input. The header starts at offset; headerBytes is
    // what the record holds for header and colour table, and, when offBits is 0, for the
    // pixel bits after them too. With offBits other than 0 the bits start offBits bytes
    // after the header and bitsBytes of them lie inside the record.
    struct DIBLocation {
        int64_t offset = 0;
        uint32_t offBits = 0;
        uint64_t headerBytes = 0;
        uint64_t bitsBytes = 0;
    };

    class DIBInstance {
    public:
        DIBInstance(const MetafileContext& context, ROP rop, const DIBLocation& location,
                    const SVRectangle<int>& source, const SVRectangle<int>& dest)
            : m_context(context), m_rop(rop), m_location(location), m_source(source), m_dest(dest),
              m_drawingAfter(false) {}
        ROP rop() const { return m_rop; }
        uint32_t offBits() const { return m_location.offBits; }
        int64_t offset() const { return m_location.offset; }
        const DIBLocation& location() const { return m_location; }
        SVRectangle<int> sourceRect() const { return m_source; }
        SVRectangle<int> destRect() const { return m_dest; }
        const MetafileContext& context() const { return m_context; }
        bool hasDrawingAfter() const { return m_drawingAfter; }
        void hasDrawingAfter(bool value) { m_drawingAfter = value; }
        // One diagnostic line: the destination as percentages of the window.
        void dump() const;

    private:
        MetafileContext m_context;
        ROP m_rop;
        DIBLocation m_location;
        SVRectangle<int> m_source;
        SVRectangle<int> m_dest;
        bool m_drawingAfter;
    };

    // Results of ImageFill.
    enum { kDoesNotFill = 0, kFills = 1, kOverflows = 2 };

    explicit MetafileReader(InputStream& in);
    MetafileReader(const MetafileReader&) = delete;
    MetafileReader& operator=(const MetafileReader&) = delete;
    virtual ~MetafileReader() = 0;

    // True when the metafile is one extractable bitmap and its BMP has been written.
    virtual bool rasterImage() = 0;
    virtual bool AdvancedMode() const;

    MetafileContext& context() { return *m_states.back(); }
    // Pushes a copy of the current state; false (nothing pushed) past kMaxSavedStates, where
    // the readers refuse the metafile.
    bool saveDC();
    // Pops one saved state; the base state always stays (answers false then).
    bool restoreDC();
    // Records a bitmap with a copy of the current state; false (nothing recorded) when a
    // rectangle edge would not fit 32 bits.
    bool stretchDIBits(ROP rop, int srcX, int srcY, int srcW, int srcH, int dstX, int dstY, int dstW,
                       int dstH, const DIBLocation& location);
    DIBInstance* lastDIB() const { return m_dibs.empty() ? nullptr : m_dibs.back().get(); }
    bool ContainsDIBs() const { return !m_dibs.empty(); }
    void clearDIBs() { m_dibs.clear(); }

    uint64_t sizeBytes() const { return m_sizeBytes; }
    void sizeBytes(uint64_t size) { m_sizeBytes = size; }
    // Announced size less what was read since construction (wraps past the end).
    uint64_t bytesLeft() const;
    bool eof() const { return bytesLeft() == 0; }

    SVRectangle<int> Crop() const { return m_crop; }
    TempFile* GetRasterTempFile() const { return m_rasterFile.get(); }

    // Writes the last recorded bitmap as a BMP file; false when its depth or compression
    // is not supported, its bytes do not lie inside its record, or the file cannot be written.
    bool extractLastDIB();

    // 1 when the image lies inside the frame and is at most `tolerance` smaller in each
    // direction, or starts at the frame's corner and is exactly 1 larger each way (inclusive
    // bounds); 2 when it starts at the frame's corner and is larger each way (crop it);
    // 0 otherwise. Both rectangles must be normalised.
    static int ImageFill(const SVRectangle<int>& frame, const SVRectangle<int>& image, int tolerance);
    static bool ImageFillsWindow(const SVRectangle<int>& frame, const SVRectangle<int>& image, int tolerance);
    static bool ImagePartOutsideWindow(const SVRectangle<int>& frame, const SVRectangle<int>& image);

protected:
    NoEOFInputStream& input() { return m_input; }
    int64_t position() const { return m_input.tell(); }
    int16_t readInt16();
    int32_t readInt32();
    // A drawing record: the last bitmap, if any, no longer shows alone.
    void noteDrawing();
    // After a record's fixed part: a refused record drops every bitmap and ends the walk
    // (false); otherwise the rest of its body is skipped.
    bool finishRecord(bool accepted, uint64_t body, unsigned long consumed);
    // The last bitmap when it is copied as it stands and nothing is drawn over it, else null.
    const DIBInstance* plainLastDIB() const;
    void setCrop(const SVRectangle<int>& crop) { m_crop = crop; }
    // The crop of the visible part of an image that overflows its frame: fractions of the
    // image cut at each side, applied to the crop's width and height. False when a result
    // does not fit 32 bits.
    bool cropToFrame(const SVRectangle<int>& frame, const SVRectangle<int>& image);

private:
    uint32_t m_start;
    SVRectangle<int> m_crop;
    std::unique_ptr<TempFile> m_rasterFile;
    NoEOFInputStream m_input;
    std::vector<std::unique_ptr<MetafileContext>> m_states;
    std::vector<std::unique_ptr<DIBInstance>> m_dibs;
    uint64_t m_sizeBytes;
};

} // namespace svtrengine
