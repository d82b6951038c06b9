// The stand-alone JPEG optimizer: one file in, one file out.
#include <dirent.h>

#include "OptimizeTestUtil.h"
#include "foundation/Exception.h"
#include "optimize/JPEG.h"

namespace opttest {
namespace {

// Names in a directory except "." and "..", or none when it cannot be opened; the tests use it to
// show that no temporary or stray output is left behind.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

struct Outcome {
    bool optimizeResult = false;
    bool optimized = false;
    bool written = false;
    // Starts at a value outside the enum, so a check against a real status fails if Optimize never
    // writes one.
    IOptimizableImage::STATUS status = IOptimizableImage::STATUS(-1);
    std::string writtenFile;
};

// Runs one read, optimize and write cycle; with cancel set, the progress object asks to stop, and
// the name actually written is taken from writtenFile, which may differ from out.
Outcome optimizeFile(const std::string& in, const std::string& out, TestSettings s = TestSettings(),
                     bool cancel = false) {
    JPEG jpeg(fromUTF8Path(in), fromUTF8Path(out));
    Outcome o;
    EXPECT_TRUE(jpeg.read());
    RecordingProgress p;
    p.cancel = cancel;
    o.optimizeResult = jpeg.Optimize(&s, &p, &o.status);
    o.optimized = jpeg.Optimized();
    o.written = jpeg.write();
    o.writtenFile = toUTF8Path(jpeg.writtenFile());
    return o;
}

std::pair<int, int> sizeOf(const std::string& path, RasterImage::ImageFormat format) {
    const Bytes b = svtrtest::readFile(path);
    RasterImage image = decode(b, format);
    return {image.width(), image.height()};
}

// The 400 x 300 photo scaled to fit 128 x 128 keeps its 4:3 shape: 128 wide and 300 x 128 / 400 =
// 96 high.
TEST(JpegFileTest, ScaledToFitTheSquareOfTheResolution) {
    svtrtest::ScopedTempDir dir;
    const std::string in = svtrtest::testdataDir() + "/optimize/photo.jpg";  // 400 x 300
    TestSettings s;
    s.dpi = 128;
    const Outcome o = optimizeFile(in, dir.file("out.jpg"), s);
    EXPECT_TRUE(o.optimizeResult);
    ASSERT_TRUE(o.optimized);
    ASSERT_TRUE(o.written);
    EXPECT_EQ(dir.file("out.jpg"), o.writtenFile);
    EXPECT_EQ(std::make_pair(128, 96), sizeOf(o.writtenFile, RasterImage::imgfmt_JPEG));
    EXPECT_LT(svtrtest::fileSize(o.writtenFile), svtrtest::fileSize(in));
    EXPECT_EQ(std::vector<std::string>{"out.jpg"}, entries(dir.path()));

    // The output again, same settings: already optimized, copied unchanged.
    const Outcome again = optimizeFile(o.writtenFile, dir.file("again.jpg"), s);
    EXPECT_EQ(IOptimizableImage::status_AlreadyOptimized, again.status);
    EXPECT_FALSE(again.optimized);
    ASSERT_TRUE(again.written);
    EXPECT_EQ(svtrtest::readFile(o.writtenFile), svtrtest::readFile(again.writtenFile));
}

TEST(JpegFileTest, UnoptimizedInputsAreCopiedUnchanged) {
    svtrtest::ScopedTempDir dir;
    // A 32 x 32 picture is too small to be touched, and half a photo with bytes 2 to 399 zeroed is
    // not optimized either; both still count as success and are copied byte for byte.
    svtrtest::writeFile(dir.file("small.jpg"),
                        encoded(decode(fixture("tiny32.png"), RasterImage::imgfmt_PNG), RasterImage::imgfmt_JPEG));
    Bytes broken = fixture("photo.jpg");
    broken.resize(broken.size() / 2);
    std::fill(broken.begin() + 2, broken.begin() + 400, 0x00);
    svtrtest::writeFile(dir.file("broken.jpg"), broken);
    for (const char* name : {"small.jpg", "broken.jpg"}) {
        SCOPED_TRACE(name);
        const Outcome o = optimizeFile(dir.file(name), dir.file(std::string("out-") + name));
        EXPECT_TRUE(o.optimizeResult);
        EXPECT_FALSE(o.optimized);
        ASSERT_TRUE(o.written);
        EXPECT_EQ(svtrtest::readFile(dir.file(name)), svtrtest::readFile(o.writtenFile));
    }
}

// A result that may not be a JPEG is a PNG, and its file says so.
TEST(JpegFileTest, PngResultGetsThePngExtension) {
    svtrtest::ScopedTempDir dir;
    // A dot in a directory name is no extension: "a.b/out" gains ".png" rather than having "b/out"
    // replaced.
    ASSERT_EQ(0, mkdir(dir.file("a.b").c_str(), 0700));
    const std::string in = svtrtest::testdataDir() + "/optimize/photo.jpg";
    const struct {
        std::string output, written;
    } cases[] = {{dir.file("out.jpg"), dir.file("out.png")},
                 {dir.file("a.b/out"), dir.file("a.b/out.png")},
                 {dir.file("out.PNG"), dir.file("out.png")}};
    TestSettings s;
    // With JPEG disallowed the result is a PNG, so a requested .jpg or .PNG name is rewritten to a
    // lowercase .png.
    s.jpeg = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const Outcome o = optimizeFile(in, c.output, s);
        ASSERT_TRUE(o.optimized);
        ASSERT_TRUE(o.written);
        EXPECT_EQ(c.written, o.writtenFile);
        const Bytes out = svtrtest::readFile(o.writtenFile);
        ASSERT_GT(out.size(), 8u);
        // The first two bytes of the PNG signature.
        EXPECT_EQ(0x89, out[0]);
        EXPECT_EQ('P', out[1]);
        EXPECT_EQ(std::make_pair(96, 72), sizeOf(o.writtenFile, RasterImage::imgfmt_PNG));
    }
    // No file is created under the requested .jpg name.
    EXPECT_FALSE(svtrtest::fileExists(dir.file("out.jpg")));
}

TEST(JpegFileTest, FailuresAreReportedAndLeaveNoPartialOutput) {
    svtrtest::ScopedTempDir dir;
    const std::string in = dir.file("in.jpg");
    svtrtest::writeFile(in, fixture("photo.jpg"));
    TestSettings s;
    RecordingProgress p;
    {
        SCOPED_TRACE("missing input");
        JPEG jpeg(fromUTF8Path(dir.file("missing.jpg")), fromUTF8Path(dir.file("out.jpg")));
        EXPECT_FALSE(jpeg.read());
        // A missing input is an exception from Optimize, not a false return.
        EXPECT_THROW(jpeg.Optimize(&s, &p, nullptr), FileNotFoundException);
    }
    {
        SCOPED_TRACE("output below a regular file");
        // A path below a regular file cannot be created, so only write fails.
        JPEG jpeg(fromUTF8Path(in), fromUTF8Path(in + "/out.jpg"));
        ASSERT_TRUE(jpeg.read());
        EXPECT_TRUE(jpeg.Optimize(&s, &p, nullptr));
        EXPECT_FALSE(jpeg.write());
    }
    {
        SCOPED_TRACE("output is the input");
        // The "./" spelling names the input itself; write refuses and the input keeps its bytes.
        JPEG jpeg(fromUTF8Path(in), fromUTF8Path(dir.path() + "/./in.jpg"));
        ASSERT_TRUE(jpeg.read());
        EXPECT_TRUE(jpeg.Optimize(&s, &p, nullptr));
        EXPECT_FALSE(jpeg.write());
        EXPECT_EQ(fixture("photo.jpg"), svtrtest::readFile(in));
    }
    // None of the failures leaves a partial or temporary file.
    EXPECT_EQ(std::vector<std::string>{"in.jpg"}, entries(dir.path()));
}

TEST(JpegFileTest, CancelIsReported) {
    svtrtest::ScopedTempDir dir;
    const Outcome o = optimizeFile(svtrtest::testdataDir() + "/optimize/photo.jpg", dir.file("out.jpg"),
                                   TestSettings(), true);
    // Cancel makes Optimize return false although the picture was already optimized.
    EXPECT_FALSE(o.optimizeResult);
    EXPECT_TRUE(o.optimized);
}

} // namespace
} // namespace opttest
