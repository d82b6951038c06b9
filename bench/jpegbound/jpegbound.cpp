// The cost of the essential work on a deck's pictures, with the codec libraries alone. The
// corpus runner compares the engine's wall time with this.
//
//   svtr_jpegbound [--quality Q] [--repeat N] DECK
//
// The program first runs the engine's own command line over DECK (output to a private
// temporary folder, removed afterwards; not timed), watching the picture layer: which
// pictures it decodes, at which libjpeg scale (1/1, 1/2, 1/4 or 1/8), and the sizes it encodes
// each of them at. So the pictures the engine leaves alone without decoding are not counted,
// and the decode scale is the engine's own decision, not a copy of its rules. Then it times
// that work with nothing else: each decoded JPEG is decoded again by libjpeg-turbo from
// memory at the engine's scale, shrunk by nearest-neighbour sampling (which costs next to
// nothing) to the smallest size the engine encoded it at, and encoded once as a baseline JPEG
// with optimized Huffman tables, as the engine writes them. A decoded PNG is decoded by libpng
// and encoded as JPEG the same way (a JPEG encode is the cheapest the engine could do with it).
// A picture the engine decoded but did not encode (tagged as optimized before, too small) is
// only decoded. So the sum stays a lower bound of what the engine does.
//
// Quality: the level the engine encoded at (level x 10 + 5), or Q. With --repeat N the best of
// N passes is printed. Output, one line:
//   pictures=N jpeg=J png=P failed=F reduced=R megapixels_in=X megapixels_out=Y decode_s=D encode_s=E total_s=T engine_exit=S
// (pictures: decodes timed; reduced: of them, JPEGs decoded at a reduced scale; megapixels_in:
// pixels decoded; engine_exit: the command line's exit status for the deck.)
// Exit status: 0 when the deck was run (pictures the libraries refuse are counted as failed),
// 2 on wrong use or when the temporary folder cannot be made.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <jpeglib.h>
#include <png.h>

#include "api/CommandLine.h"
#include "picture/PictureWork.h"

namespace {

const int kFormatPng = 1, kFormatJpeg = 2;  // RasterImage::ImageFormat values

struct Picture {
    int format = 0;
    std::vector<unsigned char> bytes;
    int denominator = 1;             // libjpeg scale the engine decoded at
    long width = 0, height = 0;      // smallest size the engine encoded at; 0: not encoded
};

// Records the engine's picture work.
class Recorder : public svtrengine::PictureWorkObserver {
public:
    void decoded(uint64_t decode, int format, const std::vector<unsigned char>& bytes, int scaleDenominator, uint64_t,
                 uint64_t) override {
        if (format != kFormatJpeg && format != kFormatPng)
            return;  // bitmaps inside metafiles: not timed
        Picture p;
        p.format = format;
        p.bytes = bytes;
        p.denominator = scaleDenominator;
        index[decode] = pictures.size();
        pictures.push_back(std::move(p));
    }
    void encoded(uint64_t decode, int, int jpegLevel, uint64_t width, uint64_t height) override {
        if (jpegLevel > 0)
            level = jpegLevel;
        auto found = index.find(decode);
        if (found == index.end())
            return;
        Picture& p = pictures[found->second];
        if (p.width == 0 || uint64_t(p.width) * uint64_t(p.height) > width * height) {
            p.width = long(width);
            p.height = long(height);
        }
    }

    std::vector<Picture> pictures;
    std::map<uint64_t, size_t> index;
    int level = 0;
};

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void onError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void quiet(j_common_ptr, int) {}

struct Raster {
    unsigned char* pixels = nullptr; // malloc'd, so a longjmp out of libjpeg leaks nothing we own
    long width = 0, height = 0;
    int components = 0;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    ~Raster() { std::free(pixels); }
};

// Only plain C objects live between setjmp and a possible longjmp. The colour spaces are the
// engine's: grey, RGB, or CMYK as stored.
bool decodeJpeg(const Picture& picture, Raster& out)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, picture.bytes.data(), static_cast<unsigned long>(picture.bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB)
        cinfo.out_color_space = JCS_RGB;
    else if (cinfo.jpeg_color_space == JCS_YCCK || cinfo.jpeg_color_space == JCS_CMYK)
        cinfo.out_color_space = JCS_CMYK;
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned int>(picture.denominator);
    jpeg_start_decompress(&cinfo);
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    out.components = cinfo.output_components;
    out.space = cinfo.out_color_space;
    const size_t stride = static_cast<size_t>(out.width) * out.components;
    out.pixels = static_cast<unsigned char*>(std::malloc(stride * out.height));
    if (!out.pixels) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool decodePng(const Picture& picture, Raster& out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, picture.bytes.data(), picture.bytes.size()))
        return false;
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    out.width = image.width;
    out.height = image.height;
    out.components = alpha ? 4 : 3;
    out.space = JCS_RGB;
    out.pixels = static_cast<unsigned char*>(std::malloc(PNG_IMAGE_SIZE(image)));
    if (!out.pixels || !png_image_finish_read(&image, nullptr, out.pixels, 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    if (alpha) { // JPEG holds no alpha: drop it in place
        const size_t n = static_cast<size_t>(out.width) * out.height;
        for (size_t i = 0; i < n; ++i)
            std::memmove(out.pixels + i * 3, out.pixels + i * 4, 3);
        out.components = 3;
    }
    return true;
}

// Nearest-neighbour shrink (never enlarges: a larger request keeps the decoded size).
void shrink(Raster& r, long width, long height)
{
    if (width <= 0 || height <= 0 || (width >= r.width && height >= r.height))
        return;
    if (width > r.width) width = r.width;
    if (height > r.height) height = r.height;
    const int c = r.components;
    unsigned char* small = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(width) * height * c));
    if (!small)
        return;
    for (long y = 0; y < height; ++y) {
        const unsigned char* src = r.pixels + static_cast<size_t>(y * r.height / height) * r.width * c;
        unsigned char* dst = small + static_cast<size_t>(y) * width * c;
        for (long x = 0; x < width; ++x)
            std::memcpy(dst + x * c, src + static_cast<size_t>(x * r.width / width) * c, c);
    }
    std::free(r.pixels);
    r.pixels = small;
    r.width = width;
    r.height = height;
}

// As the engine writes a JPEG: baseline, optimized Huffman tables, CMYK stored as YCCK.
bool encode(const Raster& r, int quality, unsigned long& size)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = static_cast<JDIMENSION>(r.width);
    cinfo.image_height = static_cast<JDIMENSION>(r.height);
    cinfo.input_components = r.components;
    cinfo.in_color_space = r.components == 1 ? JCS_GRAYSCALE : r.space;
    jpeg_set_defaults(&cinfo);
    if (r.space == JCS_CMYK)
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = static_cast<size_t>(r.width) * r.components;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = r.pixels + stride * cinfo.next_scanline;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    size = length;
    std::free(buffer);
    return true;
}

int usage()
{
    std::cerr << "usage: svtr_jpegbound [--quality Q] [--repeat N] DECK\n";
    return 2;
}

// Runs the engine's command line over the deck into a private temporary folder; returns its
// exit status, or -1 when the folder cannot be made.
int runEngine(const std::string& deck, Recorder& recorder)
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/svtr-jpegbound-XXXXXX";
    std::vector<char> name(folder.begin(), folder.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        return -1;
    folder = name.data();
    const size_t dot = deck.find_last_of('.');
    const size_t slash = deck.find_last_of('/');
    const std::string ext = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? deck.substr(dot) : "";
    std::string output = folder + "/out" + ext;
    std::string in = deck;
    char program[] = "sveltra", i[] = "-i", o[] = "-o";
    char* argv[] = {program, i, &in[0], o, &output[0], nullptr};
    svtrengine::observePictureWork(&recorder);
    const int status = svtrengine::commandLineMain(5, argv);
    svtrengine::observePictureWork(nullptr);
    std::remove(output.c_str());
    rmdir(folder.c_str());
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    int quality = 0, repeat = 1;
    std::string deck;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--quality" || a == "--repeat") && i + 1 < argc) {
            const int v = std::atoi(argv[++i]);
            if (v < 1 || (a == "--quality" && v > 100))
                return usage();
            (a == "--quality" ? quality : repeat) = v;
        } else if (deck.empty() && !a.empty() && a[0] != '-') {
            deck = a;
        } else {
            return usage();
        }
    }
    if (deck.empty())
        return usage();
    if (access(deck.c_str(), R_OK) != 0) {
        std::cerr << "svtr_jpegbound: cannot read " << deck << "\n";
        return 2;
    }

    Recorder recorder;
    const int engineExit = runEngine(deck, recorder);
    if (engineExit < 0) {
        std::cerr << "svtr_jpegbound: cannot make a temporary folder\n";
        return 2;
    }
    if (quality == 0)
        quality = recorder.level > 0 ? recorder.level * 10 + 5 : 65;
    const std::vector<Picture>& pictures = recorder.pictures;

    using clock = std::chrono::steady_clock;
    double bestDecode = 0, bestEncode = 0, bestTotal = -1;
    long failed = 0;
    double mpIn = 0, mpOut = 0;
    for (int pass = 0; pass < repeat; ++pass) {
        double decodeS = 0, encodeS = 0;
        failed = 0;
        mpIn = mpOut = 0;
        for (const Picture& p : pictures) {
            Raster r;
            const auto t0 = clock::now();
            const bool decoded = p.format == kFormatPng ? decodePng(p, r) : decodeJpeg(p, r);
            const auto t1 = clock::now();
            decodeS += std::chrono::duration<double>(t1 - t0).count();
            if (!decoded) {
                ++failed;
                continue;
            }
            mpIn += r.width * r.height / 1e6;
            if (p.width == 0)
                continue;  // decoded, never encoded
            const auto t2 = clock::now();
            shrink(r, p.width, p.height);
            unsigned long size = 0;
            const bool encoded = encode(r, quality, size);
            const auto t3 = clock::now();
            encodeS += std::chrono::duration<double>(t3 - t2).count();
            if (!encoded)
                ++failed;
            else
                mpOut += r.width * r.height / 1e6;
        }
        if (bestTotal < 0 || decodeS + encodeS < bestTotal) {
            bestTotal = decodeS + encodeS;
            bestDecode = decodeS;
            bestEncode = encodeS;
        }
    }
    long pngs = 0, reduced = 0;
    for (const Picture& p : pictures) {
        pngs += p.format == kFormatPng;
        reduced += p.denominator > 1;
    }
    std::printf("pictures=%zu jpeg=%zu png=%ld failed=%ld reduced=%ld megapixels_in=%.2f megapixels_out=%.2f "
                "decode_s=%.4f encode_s=%.4f total_s=%.4f engine_exit=%d\n",
                pictures.size(), pictures.size() - pngs, pngs, failed, reduced, mpIn, mpOut, bestDecode, bestEncode,
                bestTotal < 0 ? 0.0 : bestTotal, engineExit);
    return 0;
}
