// Reading the engine's tag from a picture file on disk.
#include "OptimizeTestUtil.h"
#include "optimize/FileImageTag.h"
#include "picture/ImageTag.h"

namespace opttest {
namespace {

// Only the JPEG re-encoded at level 7 carries a level and the mark; the other cases show what
// every other kind of file answers.
TEST(FileImageTagTest, OnlyJpegFilesThatDecodeAnswer) {
    svtrtest::ScopedTempDir dir;
    RasterImage photo = decode(fixture("photo.jpg"), RasterImage::imgfmt_JPEG);
    RasterImage level7(photo);
    level7.jpegQuality(7);
    svtrtest::writeFile(dir.file("engine.jpg"), encoded(level7, RasterImage::imgfmt_JPEG));
    svtrtest::writeFile(dir.file("engine.png"), encoded(photo, RasterImage::imgfmt_PNG));
    Bytes corrupt = fixture("photo.jpg");
    // Zeroing every byte after the first three keeps the JPEG opening but leaves nothing to
    // decode, so the read must fail.
    std::fill(corrupt.begin() + 3, corrupt.end(), 0x00);
    svtrtest::writeFile(dir.file("corrupt.jpg"), corrupt);
    // The fixture itself carries no engine tag: it reads, with level 0 and no mark.
    const std::string untagged = svtrtest::testdataDir() + "/optimize/photo.jpg";

    const struct {
        std::string path;
        bool read;
        bool marked;
        int level;
    } cases[] = {
        {dir.file("engine.jpg"), true, true, 7},  {untagged, true, false, 0},
        {dir.file("engine.png"), false, false, -1}, {dir.file("corrupt.jpg"), false, false, -1},
        {dir.file("missing.jpg"), false, false, -1},
    };
    // A one-byte tag holding a sentinel shows afterwards whether a failed read left the caller's
    // tag as it was.
    const unsigned char sentinel[] = {0xF0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ImageTag tag(sentinel, 1);
        EXPECT_EQ(c.read, FileImageTag::getTag(fromUTF8Path(c.path), &tag));
        if (c.read) {
            EXPECT_EQ(c.level, tag.jpegQuality());
            EXPECT_EQ(c.marked, tag.isMarkedAlreadyOptimized());
        } else {
            ASSERT_EQ(1u, tag.size()) << "left untouched";
            EXPECT_EQ(0xF0, tag.data()[0]);
        }
        // The mark is false for every file that cannot be read, as it is for the untagged photo.
        EXPECT_EQ(c.marked, FileImageTag::isMarkedAlreadyOptimized(fromUTF8Path(c.path)));
    }
}

} // namespace
} // namespace opttest
