// PNG and JPEG files whose headers claim far more than their data can fill are refused before
// memory is allocated for the claim. Runs in the capped program of pic1_HugeHeader_test.cpp:
// an allocation of the claimed size fails there ("Out of memory"), and a claim the cap lets
// through would be decoded at its full cost instead of refused.
#include <gtest/gtest.h>

#include <vector>

#include "../pic2_CodecTestUtil.h"

using namespace pic2;

namespace {

TEST(ClaimedSize, RefusedBeforeThePictureIsAllocated) {
    // A complete zlib stream of 64 zero bytes: the filter byte and part of the first row.
    const Bytes firstBytes = idat({std::vector<unsigned>(63, 0)}, 8);
    Bytes emptyChunks;
    for (int i = 0; i < 1000; ++i) {
        const Bytes chunk = pngChunk("IDAT", {});
        emptyChunks.insert(emptyChunks.end(), chunk.begin(), chunk.end());
    }
    struct Case {
        const char* name;
        Bytes data;
        int format;
        const wchar_t* text;
    };
    const Case cases[] = {
        // 1 GiB of pixels claimed by 69 bytes.
        {"PNG 16384 x 16384 RGBA", concat({pngSignature(), ihdr(16384, 16384, 8, 6), firstBytes, iend()}), 1,
         L"PNG read error"},
        {"the same interlaced", concat({pngSignature(), ihdr(16384, 16384, 8, 6, 1), firstBytes, iend()}), 1,
         L"PNG read error"},
        {"16-bit RGBA (held at 8 bits)", concat({pngSignature(), ihdr(16384, 16384, 16, 6), firstBytes, iend()}), 1,
         L"PNG read error"},
        {"the data followed by empty data chunks",
         concat({pngSignature(), ihdr(16384, 16384, 8, 6), firstBytes, emptyChunks, iend()}), 1, L"PNG read error"},
        // A few hundred bytes of scans for 192 MB of coefficient buffers (4:2:0).
        {"progressive JPEG 8192 x 8192", withFrameSize(fixture("progressive.jpg"), 8192, 8192), 2,
         L"JPEG read error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrownText([&] { decodeDirect(c.data, c.format); }), c.text);
    }
}

} // namespace
