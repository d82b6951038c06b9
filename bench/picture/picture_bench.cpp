// Picture codec micro-benchmark: decode, resample and encode megapixels per second for a
// 12-megapixel JPEG and PNG, so that speed work has a baseline to compare with.
//
//   svtr_picture_bench [picture.jpg] [repeats]
//
// Without a file it synthesises a 4000 x 3000 photograph-like picture (smooth gradients,
// texture and sensor-like noise). Each step runs `repeats` times (default 3) and the best
// time is reported. Numbers from a sanitizer build are not meaningful: use a release build.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "picture/FastImage.h"

using namespace svtrengine;

namespace {

const long kWidth = 4000, kHeight = 3000;

// Writes the low 16 bits of v as two bytes, low byte first, the byte order of BMP header fields.
void put16(std::vector<unsigned char>& b, unsigned v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

// A 32-bit little-endian field as two 16-bit halves, the low half first; bits above 32 are
// dropped.
void put32(std::vector<unsigned char>& b, unsigned long v) {
    put16(b, static_cast<unsigned>(v & 0xFFFF));
    put16(b, static_cast<unsigned>(v >> 16));
}

// A 24-bit top-down BMP of a picture with the statistics of a photograph.
std::vector<unsigned char> syntheticBmp() {
    // BMP rows are padded to a multiple of 4 bytes: 4000 pixels x 3 = 12000 bytes, already
    // aligned, so no row gets padding here.
    const unsigned long stride = (kWidth * 3 + 3) & ~3UL;
    std::vector<unsigned char> b;
    b.reserve(54 + stride * kHeight);
    b.push_back('B');
    b.push_back('M');
    // File size: the 54-byte header (14 file header + 40 info header) plus stride x height pixel
    // bytes.
    put32(b, 54 + stride * kHeight);
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, static_cast<unsigned long>(kWidth));
    // A negative height marks top-down rows; -3000 cast to unsigned and cut to 32 bits by put32
    // gives its two's complement.
    put32(b, static_cast<unsigned long>(-kHeight));  // top-down
    put16(b, 1);
    put16(b, 24);
    put32(b, 0);
    put32(b, stride * kHeight);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    // A fixed seed makes the synthetic picture the same on every run, so timings compare across
    // builds.
    unsigned seed = 2463534242u;
    for (long y = 0; y < kHeight; ++y) {
        for (long x = 0; x < kWidth; ++x) {
            double base = 0.5 + 0.35 * std::sin(x / 310.0) * std::cos(y / 190.0);
            double texture = 0.08 * std::sin(x / 7.0 + y / 11.0);
            for (int c = 0; c < 3; ++c) {
                // An xorshift step (shifts 13, 17, 5), a new value for each channel of each pixel.
                seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
                // The low 8 bits map to noise in [-0.03, 0.03].
                double noise = ((seed & 0xFF) - 127.5) / 127.5 * 0.03;
                // Each channel scales the base differently and adds a vertical ramp reaching 0.1 x
                // c at the bottom; the value is clamped to [0, 1] and rounded to a byte.
                double v = base * (0.7 + 0.15 * c) + texture + noise + 0.1 * c * y / kHeight;
                b.push_back(static_cast<unsigned char>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5));
            }
        }
        // Zero-pads the row to the stride; at 4000 pixels it adds nothing, but keeps the layout
        // right if kWidth changes.
        b.resize(54 + stride * (y + 1), 0);
    }
    return b;
}

// Returns the shortest of `repeats` wall-clock runs; with repeats below 1 it returns 1e300.
double bestSeconds(int repeats, const std::function<void()>& f) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        auto start = std::chrono::steady_clock::now();
        f();
        std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
        best = std::min(best, d.count());
    }
    return best;
}

// A bytes value of 0 leaves out the size column.
void report(const char* what, double megapixels, double seconds, size_t bytes = 0) {
    std::printf("%-22s %7.2f MP %9.3f s %9.1f MP/s", what, megapixels, seconds, megapixels / seconds);
    if (bytes)
        std::printf("   %zu bytes", bytes);
    std::printf("\n");
}

std::unique_ptr<FastImage> decode(const std::vector<unsigned char>& data, int format) {
    MemoryInputStream in(data.data(), data.size());
    return std::unique_ptr<FastImage>(new FastImage(in, format));
}

std::vector<unsigned char> encode(FastImage& image, int format) {
    MemoryOutputStream out;
    image.write(out, format);
    return out.data();
}

int run(int argc, char** argv) {
    // Repeats come from the second argument, at least 1: a non-numeric value reads as 0 and
    // becomes 1.
    int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::unique_ptr<FastImage> source;
    if (argc > 1) {
        FileInputStream in(makesvstring(argv[1]));
        source.reset(new FastImage(in, 2));
        std::printf("source: %s\n", argv[1]);
    } else {
        std::vector<unsigned char> bmp = syntheticBmp();
        source = decode(bmp, 4);
        std::printf("source: synthetic %ld x %ld\n", kWidth, kHeight);
    }
    // For the synthetic source, 4000 x 3000 gives 12.00 MP.
    const double mp = double(source->width()) * double(source->height()) / 1e6;
    // Halves with integer division, so an odd side loses a pixel; 4000 x 3000 gives 2000 x 1500,
    // 3.00 MP.
    const long halfW = long(source->width() / 2), halfH = long(source->height() / 2);
    const double halfMp = double(halfW) * double(halfH) / 1e6;

    std::vector<unsigned char> jpeg, png;
    // The last encoded outputs feed the decode timings below, so the encodes must run first.
    double t = bestSeconds(repeats, [&] { jpeg = encode(*source, 2); });
    report("JPEG encode (q85)", mp, t, jpeg.size());
    t = bestSeconds(repeats, [&] { png = encode(*source, 1); });
    report("PNG encode", mp, t, png.size());

    std::unique_ptr<FastImage> decoded;
    // Assigning to decoded frees the previous picture inside the timed call, so from the second
    // repeat on that free is timed too.
    t = bestSeconds(repeats, [&] { decoded = decode(jpeg, 2); });
    report("JPEG decode", mp, t);
    t = bestSeconds(repeats, [&] { decoded = decode(png, 1); });
    report("PNG decode", mp, t);

    // Resampling to half each way, timed apart from the clone that gives it a fresh picture.
    double resampleBest = 1e300;
    // Resample changes the picture in place, so each repeat works on a fresh clone, made outside
    // the timed call.
    for (int i = 0; i < repeats; ++i) {
        std::unique_ptr<FastImage> copy(source->clone());
        resampleBest = std::min(resampleBest, bestSeconds(1, [&] { copy->resample(halfW, halfH); }));
    }
    // The rate is given against the source megapixels, not the output's.
    report("resample to 1/4 area", mp, resampleBest);

    std::unique_ptr<FastImage> half(source->clone());
    half->resample(halfW, halfH);
    std::vector<unsigned char> smallJpeg;
    t = bestSeconds(repeats, [&] { smallJpeg = encode(*half, 2); });
    report("JPEG encode (half)", halfMp, t, smallJpeg.size());
    return 0;
}

} // namespace

// A wide-string throw or an Exception from run prints to stderr and exits 1; other exceptions are
// not caught.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const wchar_t* text) {
        std::fprintf(stderr, "picture error: %ls\n", text);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%ls\n", e.description().c_str());
    }
    return 1;
}
