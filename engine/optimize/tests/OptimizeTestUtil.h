// Helpers of the optimizer tests: adjustable settings, a recording progress, pictures built
// in memory, part files and a look at what a candidate file holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Compatibility.h"
#include "foundation/Progress.h"
#include "foundation/Settings.h"
#include "foundation/Streams.h"
#include "foundation/TempFile.h"
#include "optimize/OptimizableImage.h"
#include "picture/RasterImage.h"
#include "TestSupport.h"

namespace svtrengine {

// Reaches the private steps of the decision.
struct OptimizableImageTestAccess {
    // Calls the private resize with its third argument fixed to false; crops and targets are taken
    // by reference, so the test sees whatever resize leaves in them.
    static void resize(OptimizableImage& p, RasterImageWrapper& w, Settings* s, std::vector<CROPINFO>& crops,
                       std::vector<SVRectangle<double> >& targets) {
        p.resize(w, s, false, crops, targets);
    }
    static bool shouldReoptimize(OptimizableImage& p, RasterImage& image, Settings* s) {
        // Forwards to the private check with its third argument fixed to false.
        return p.shouldReoptimize(image, s, false);
    }
    // Returns a reference into the picture, so it is only usable while that OptimizableImage
    // lives.
    static TempFile& lossless(OptimizableImage& p) { return p.m_losslessFile; }
    static RasterImage::SizeHint decodeHint(OptimizableImage& p, Settings* s) { return p.decodeHint(s); }
    static std::vector<CROPINFO>& crops(OptimizableImage& p) { return p.m_vCropInfo; }
    static std::vector<SVRectangle<double> >& targets(OptimizableImage& p) { return p.m_vTargets; }
};

} // namespace svtrengine

namespace opttest {

using namespace svtrengine;
using Bytes = std::vector<unsigned char>;
using Rect = SVRectangle<double>;

// Each override returns a public field, so a test changes a setting by assigning the field before
// handing the object over; the target box stays fixed at 1024 x 768.
struct TestSettings : Settings {
    bool cropping = true;
    bool resizing = true;
    int dpi = 96;
    bool jpeg = true;
    int minPixels = 0;
    // One value serves both jpegQualityJPEG and jpegQuality, so they cannot differ in a test.
    int quality = 8;
    double threshold = 0.1;
    bool keepMetadata = false;

    bool allowCropping() const override { return cropping; }
    bool allowResizing() const override { return resizing; }
    int dotsPerInch() const override { return dpi; }
    bool flattenEmbeddedObjects(std::wstring) const override { return false; }
    bool allowJpeg() const override { return jpeg; }
    int jpegFileMinPixelSize() const override { return minPixels; }
    int jpegQualityJPEG() const override { return quality; }
    int jpegQuality() const override { return quality; }
    double jpegThreshold() const override { return threshold; }
    bool preserveJPEGMetadata() const override { return keepMetadata; }
    int targetHeight() const override { return 768; }
    int targetWidth() const override { return 1024; }
};

// Keeps every units value passed to update, in call order, so a test can check how progress was
// reported.
struct RecordingProgress : Progress {
    std::vector<unsigned int> updates;
    bool cancel = false;

    void fillBar() override {}
    bool flattenEmbeddedObjects(const std::wstring&) override { return false; }
    void size(unsigned int, bool) override {}
    bool update(unsigned int units, bool) override {
        updates.push_back(units);
        // The returned flag is cancel, so setting it to true makes every later update report
        // cancellation.
        return cancel;
    }
};

// A 24-bit bottom-up BMP whose pixel (x, y) is rgb(x, y) packed 0xRRGGBB.
inline Bytes bmp(int w, int h, const std::function<uint32_t(int, int)>& rgb) {
    // BMP rows are padded to a multiple of four bytes: for w = 5, 15 bytes of pixels round up to a
    // stride of 16.
    const int stride = (w * 3 + 3) & ~3;
    const uint32_t imageSize = uint32_t(stride) * h;
    // 54 bytes are the 14-byte file header plus the 40-byte info header; fields not set below stay
    // zero.
    Bytes b(54 + imageSize, 0);
    // Writes little-endian, as BMP headers require; put32 is two put16 calls, low half first.
    auto put16 = [&](size_t at, uint32_t v) { b[at] = v & 0xFF; b[at + 1] = (v >> 8) & 0xFF; };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54 + imageSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    put16(26, 1);
    put16(28, 24);
    put32(34, imageSize);
    for (int y = 0; y < h; ++y) {
        // Bottom-up storage: row y goes to file row h - 1 - y, so y = 0 is the last row in the
        // buffer.
        unsigned char* row = &b[54 + size_t(h - 1 - y) * stride];
        for (int x = 0; x < w; ++x) {
            const uint32_t c = rgb(x, y);
            // Each pixel is stored blue, green, red, so 0xRRGGBB is unpacked lowest byte first.
            row[x * 3] = c & 0xFF;
            row[x * 3 + 1] = (c >> 8) & 0xFF;
            row[x * 3 + 2] = (c >> 16) & 0xFF;
        }
    }
    return b;
}

inline RasterImage decode(const Bytes& bytes, RasterImage::ImageFormat format) {
    MemoryInputStream in(bytes.data(), static_cast<unsigned long>(bytes.size()));
    return RasterImage(in, format);
}

// A gradient picture: red follows x, green follows y.
inline RasterImage gradient(int w, int h) {
    return decode(bmp(w, h, [w, h](int x, int y) {
                      // Maps 0..w-1 onto 0..255 with integer division: for w = 3, x = 0, 1, 2 give
                      // red 0, 127, 255. The guard keeps a width or height of 1 from dividing by
                      // zero; blue is always 0.
                      return uint32_t(x * 255 / (w > 1 ? w - 1 : 1)) << 16 | uint32_t(y * 255 / (h > 1 ? h - 1 : 1)) << 8;
                  }),
                  RasterImage::imgfmt_BMP);
}

inline Bytes fileBytes(const svstring& path) { return svtrtest::readFile(toUTF8Path(path)); }

inline Bytes encoded(const RasterImage& image, RasterImage::ImageFormat format) {
    TempFile file(true);
    image.write(file, format);
    return fileBytes(file.name());
}

// A part file holding the bytes, as a package reader would extract it.
inline std::unique_ptr<TempFile> partFile(const Bytes& bytes) {
    std::unique_ptr<TempFile> file(new TempFile(true));
    TempFileOutputStream out(file.get());
    // With no bytes nothing is written, but the stream is still closed, giving an empty part.
    if (!bytes.empty())
        out.write(const_cast<unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    out.close();
    return file;
}

inline Bytes fixture(const std::string& name) {
    return svtrtest::readFile(svtrtest::testdataDir() + "/optimize/" + name);
}

inline bool exists(const svstring& path) { return svtrtest::fileExists(toUTF8Path(path)); }

// Width and height of a PNG or JPEG file as the engine decodes it.
inline std::pair<int, int> pixelSize(TempFile& file, RasterImage::ImageFormat format) {
    TempFileInputStream in(file);
    // Decodes the whole file just to read its width and height.
    RasterImage image(in, format);
    return {image.width(), image.height()};
}

// The red, green and blue of one pixel, read by an independent decoder.
inline std::vector<int> pixelAt(const std::string& path, int x, int y) {
    std::ostringstream cmd;
    // The coordinates go straight into a Python one-liner that uses PIL, converts to RGB and
    // prints three numbers; only the path is shell-quoted.
    cmd << svtrtest::python() << " -c 'import sys; from PIL import Image; "
        << "print(*Image.open(sys.argv[1]).convert(\"RGB\").getpixel((" << x << "," << y << ")))' "
        << svtrtest::shellQuote(path);
    svtrtest::CommandResult r = svtrtest::run(cmd.str());
    std::istringstream in(r.output);
    // If the command fails or prints fewer than three numbers, the unread entries stay -1.
    std::vector<int> rgb(3, -1);
    in >> rgb[0] >> rgb[1] >> rgb[2];
    return rgb;
}

} // namespace opttest
