// The metafile reader base: the fill test, the device-context state, the mapping to device
// units and the BMP file written for the last drawn bitmap.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "meta_Builders.h"
#include "TestSupport.h"
#include "foundation/Compatibility.h"
#include "foundation/Streams.h"
#include "foundation/TempFile.h"
#include "picture/EMFReader.h"
#include "picture/MetafileReader.h"

using namespace metatest;
using svtrengine::EMFReader;
using svtrengine::MemoryInputStream;
using svtrengine::MetafileContext;
using svtrengine::MetafileReader;
using R = svtrengine::SVRectangle<int>;

namespace {

// A reader that records whatever the test draws and extracts it.
class ProbeReader : public MetafileReader {
public:
    explicit ProbeReader(svtrengine::InputStream& in) : MetafileReader(in) {}
    bool rasterImage() override { return extractLastDIB(); }
};

std::string str(const R& r) {
    return "(" + std::to_string(r.x1()) + ", " + std::to_string(r.y1()) + ", " + std::to_string(r.x2()) + ", " +
           std::to_string(r.y2()) + ")";
}

// BITMAPINFOHEADER followed by tableBytes bytes of colour table.
Bytes infoHeader(int w, int h, int bpp, uint32_t compression, uint32_t sizeImage, uint32_t clrUsed,
                 size_t tableBytes, uint32_t biSize = 40) {
    Bytes b = ints({int32_t(biSize), w, h});
    put16(b, 1);
    put16(b, uint32_t(bpp));
    b = cat({b, ints({int32_t(compression), int32_t(sizeImage), 0, 0, int32_t(clrUsed), 0})});
    for (size_t i = 0; i < tableBytes; ++i)
        b.push_back(uint8_t(0xA0 + i));
    return b;
}

Bytes pattern(size_t n, uint8_t seed) {
    Bytes b;
    for (size_t i = 0; i < n; ++i)
        b.push_back(uint8_t(seed + i * 3));
    return b;
}

} // namespace

TEST(MetafileReaderFill, ComparesTheImageWithItsFrame) {
    const R frame(0, 0, 100, 100);
    struct Case {
        R image;
        int fill;
    } cases[] = {
        {R(0, 0, 97, 100), 1},    // within the tolerance
        {R(2, 2, 98, 98), 1},     // inside, 4 smaller each way
        {R(0, 0, 101, 101), 1},   // inclusive bounds against an exclusive destination
        {R(0, 0, 150, 120), 2},   // overflows right and bottom: crop
        {R(-10, 0, 100, 100), 0}, // reaches out to the left
        {R(0, 0, 90, 100), 0},    // too narrow
        {R(4, 0, 104, 100), 0},   // the frame's size, shifted over its right edge
        {R(0, 3, 100, 103), 0},   // shifted over its bottom edge
        {R(5, 5, 155, 125), 0},   // larger, but leaves the frame's top-left uncovered
        {R(1, 1, 102, 102), 0},   // one larger, shifted
    };
    for (const Case& c : cases)
        EXPECT_EQ(MetafileReader::ImageFill(frame, c.image, 4), c.fill) << str(c.image);
}

TEST(MetafileReaderContext, MappingRecordsChangeTheStateWithinRange) {
    MetafileContext ctx;
    EXPECT_FALSE(ctx.hasWindowExt());
    ASSERT_TRUE(ctx.setWindowExt(200, 100));
    EXPECT_TRUE(ctx.hasWindowExt());
    // An origin set after the extent keeps the far edges.
    ASSERT_TRUE(ctx.setWindowOrg(-100, -50));
    EXPECT_EQ(str(ctx.window()), str(R(-100, -50, 200, 100)));

    ASSERT_TRUE(ctx.setViewportExt(200, 100));
    ASSERT_TRUE(ctx.scaleViewportExt(1, 2, 3, 1));
    EXPECT_EQ(str(ctx.viewport()), str(R(0, 0, 100, 300)));

    // Refused changes leave the state as it was.
    const MetafileContext before = ctx;
    EXPECT_FALSE(ctx.scaleViewportExt(1, 0, 1, 1));
    EXPECT_FALSE(ctx.scaleWindowExt(1, 1, 1, 0));
    EXPECT_FALSE(ctx.scaleViewportExt(INT_MAX, 1, 1, 1));
    EXPECT_FALSE(ctx.setWindowExt(1, INT_MIN));  // the bottom edge would pass 32 bits
    EXPECT_FALSE(ctx.setWindowOrg(INT_MIN, 0));  // the width would pass 32 bits
    EXPECT_EQ(str(ctx.window()), str(before.window()));
    EXPECT_EQ(str(ctx.viewport()), str(before.viewport()));
}

TEST(MetafileReaderContext, RestoreReturnsToTheSavedStateAndKeepsTheBase) {
    MemoryInputStream in(nullptr, 0);
    ProbeReader reader(in);
    EXPECT_FALSE(reader.restoreDC());  // nothing saved: the base state stays
    reader.context().setMapmode(8);
    reader.saveDC();
    ASSERT_TRUE(reader.context().setWindowExt(10, 10));
    reader.context().setMapmode(1);
    EXPECT_TRUE(reader.restoreDC());
    EXPECT_FALSE(reader.context().hasWindowExt());
    EXPECT_EQ(reader.context().mapmode(), 8);
    EXPECT_EQ(str(reader.context().window()), str(R(0, 0, 1, 1)));
}

TEST(MetafileReaderMapping, LogicalToDeviceInSixtyFourBits) {
    R device;
    ASSERT_TRUE(EMFReader::DeviceFromLogicalUnits(R(0, 0, 200, 100), R(0, 0, 2000, 1000), R(0, 0, 2000, 1000), device));
    EXPECT_EQ(str(device), str(R(0, 0, 200, 100)));
    ASSERT_TRUE(EMFReader::DeviceFromLogicalUnits(R(10, 20, 210, 120), R(-1000, 0, 1000, 1000), R(0, 0, 1000, 500), device));
    EXPECT_EQ(str(device), str(R(110, 20, 210, 70)));
    ASSERT_TRUE(EMFReader::TranslateDeviceSpaceOrigin(R(5, 7, 6, 8), R(1, 2, 3, 4), R(0, 0, 10, 10), device));
    EXPECT_EQ(str(device), str(R(4, 5, 14, 15)));

    // A product beyond 64 bits still maps exactly.
    ASSERT_TRUE(EMFReader::DeviceFromLogicalUnits(R(0, 0, INT_MAX, INT_MAX), R(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
                                                  R(INT_MAX, INT_MAX, INT_MAX, INT_MAX), device));
    EXPECT_EQ(device.x1(), INT_MAX);

    EXPECT_FALSE(EMFReader::DeviceFromLogicalUnits(R(0, 0, 1, 1), R(0, 0, 0, 1), R(0, 0, 1, 1), device));
    EXPECT_FALSE(EMFReader::DeviceFromLogicalUnits(R(0, 0, INT_MAX, 1), R(0, 0, 1, 1), R(0, 0, 2, 1), device));
    EXPECT_FALSE(EMFReader::TranslateDeviceSpaceOrigin(R(INT_MAX, 0, INT_MAX, 0), R(0, 0, 1, 1), R(0, 0, 1, 1), device));
}

TEST(MetafileReaderExtract, WritesTheLastBitmapAsABmpFile) {
    struct Case {
        const char* name;
        Bytes info;        // header and colour table
        size_t bits;       // pixel bytes in the record
        size_t gap;        // bytes between the table and the bits (0: contiguous)
        int64_t roomDelta; // added to the room the record gives the bitmap
        bool ok;
        uint32_t bfOffBits, bfSize;
    } cases[] = {
        {"24-bit 3 x 2", infoHeader(3, 2, 24, 0, 0, 0, 0), 24, 0, 0, true, 54, 78},
        {"24-bit 3 x 2 top-down", infoHeader(3, -2, 24, 0, 0, 0, 0), 24, 0, 0, true, 54, 78},
        {"8-bit, full table", infoHeader(3, 2, 8, 0, 0, 0, 1024), 8, 0, 0, true, 1078, 1086},
        {"8-bit, 16 colours", infoHeader(3, 2, 8, 0, 0, 16, 64), 8, 0, 0, true, 118, 126},
        {"32-bit bit fields", infoHeader(2, 1, 32, 3, 8, 0, 12), 8, 0, 0, true, 66, 74},
        {"16-bit 5 x 1", infoHeader(5, 1, 16, 0, 0, 0, 0), 12, 0, 0, true, 54, 66},
        {"bits apart from the header", infoHeader(3, 2, 24, 0, 0, 0, 0), 24, 8, 0, true, 54, 78},
        {"bits one byte past the record", infoHeader(3, 2, 24, 0, 0, 0, 0), 24, 0, -1, false, 0, 0},
        {"apart bits one byte past the record", infoHeader(3, 2, 24, 0, 0, 0, 0), 24, 8, -1, false, 0, 0},
        {"0 bits a pixel", infoHeader(3, 2, 0, 0, 0, 0, 0), 24, 0, 0, false, 0, 0},
        {"2 bits a pixel", infoHeader(3, 2, 2, 0, 0, 0, 0), 24, 0, 0, false, 0, 0},
        {"64 bits a pixel", infoHeader(3, 2, 64, 0, 0, 0, 0), 48, 0, 0, false, 0, 0},
        {"32-bit run-length", infoHeader(3, 2, 32, 1, 24, 0, 0), 24, 0, 0, false, 0, 0},
        {"core header size", infoHeader(3, 2, 24, 0, 0, 0, 0, 12), 24, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bits = pattern(c.bits, 7);
        const Bytes lead = pattern(5, 200);  // the bitmap does not start the input
        const Bytes data = cat({lead, c.info, Bytes(c.gap, 0xEE), bits});
        MemoryInputStream in(data.data(), data.size());
        ProbeReader reader(in);
        MetafileReader::DIBLocation loc;
        loc.offset = int64_t(lead.size());
        if (c.gap == 0) {
            loc.headerBytes = uint64_t(int64_t(c.info.size() + bits.size()) + c.roomDelta);
        } else {
            loc.offBits = uint32_t(c.info.size() + c.gap);
            loc.headerBytes = c.info.size();
            loc.bitsBytes = uint64_t(int64_t(bits.size()) + c.roomDelta);
        }
        ASSERT_TRUE(reader.stretchDIBits(MetafileReader::SRCCOPY, 0, 0, 3, 2, 0, 0, 3, 2, loc));
        ASSERT_EQ(reader.rasterImage(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(reader.GetRasterTempFile(), nullptr) << "no file for a refused bitmap";
            continue;
        }
        ASSERT_NE(reader.GetRasterTempFile(), nullptr);
        const Bytes bmp = svtrtest::readFile(toUTF8Path(reader.GetRasterTempFile()->name()));
        ASSERT_GE(bmp.size(), 14u);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        EXPECT_EQ(get32(bmp, 2), c.bfSize);
        EXPECT_EQ(get32(bmp, 10), c.bfOffBits);
        EXPECT_EQ(bmp.size(), size_t(c.bfSize));
        EXPECT_EQ(Bytes(bmp.begin() + 14, bmp.end()), cat({c.info, bits}));
    }
}

TEST(MetafileReaderWalk, InconsistentSizesThrowOutOfTheReader) {
    const TestBitmap bm = makeBitmap(3, 2);
    Bytes emf = emfFile({0, 0, 3, 2}, {emfStretch(bm, {0, 0, 3, 2}, {0, 0, 3, 2})});
    set32(emf, 48, get32(emf, 48) - 8);  // no record boundary falls on the announced end
    MemoryInputStream in(emf.data(), emf.size());
    EXPECT_THROW(EMFReader reader(in), svtrengine::UnexpectedEOFException);
}
