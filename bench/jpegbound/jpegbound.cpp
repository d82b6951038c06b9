// The cost of the essential work on a deck's pictures, with libjpeg-turbo alone: decode each JPEG
// picture once at full size and encode it once at the size the optimized deck holds, at the
// command line's JPEG quality. The corpus runner compares the engine's wall time with this.
// A PNG picture in the list is decoded by libpng instead and then encoded as JPEG the same way:
// decks of photographs pasted as PNG hold no JPEG at all, and a JPEG encode is the cheapest the
// engine could do with them, so the sum stays a lower bound.
//
//   svtr_jpegbound [--quality Q] [--repeat N] LIST
//
// LIST (a file, or "-" for standard input) holds one picture a line: "WIDTH HEIGHT PATH", where
// WIDTH x HEIGHT is the size to encode at (0 0: the picture's own size). The files are read into
// memory before the clock starts, so only decoding and encoding are timed; shrinking between the
// two is nearest-neighbour sampling, which costs next to nothing, so the result stays a lower
// bound. With --repeat N the best of N passes is printed. Output, one line:
//   pictures=N jpeg=J png=P failed=F megapixels_in=X megapixels_out=Y decode_s=D encode_s=E total_s=T
// Exit status: 0 when the list was read (pictures libjpeg refuses are counted as failed), 2 on
// wrong use or an unreadable list or picture file.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

struct Picture {
    std::string path;
    std::vector<unsigned char> bytes;
    long width = 0, height = 0; // requested output size, 0 = own size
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

// Only plain C objects live between setjmp and a possible longjmp.
bool decode(const Picture& picture, Raster& out)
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

bool isPng(const Picture& picture)
{
    return picture.bytes.size() > 8 && png_sig_cmp(picture.bytes.data(), 0, 8) == 0;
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
    cinfo.in_color_space = r.space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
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
    std::cerr << "usage: svtr_jpegbound [--quality Q] [--repeat N] LIST   (LIST lines: WIDTH HEIGHT PATH; - = stdin)\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int quality = 65, repeat = 1;
    std::string list;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--quality" || a == "--repeat") && i + 1 < argc) {
            const int v = std::atoi(argv[++i]);
            if (v < 1 || (a == "--quality" && v > 100))
                return usage();
            (a == "--quality" ? quality : repeat) = v;
        } else if (list.empty() && (a == "-" || a[0] != '-')) {
            list = a;
        } else {
            return usage();
        }
    }
    if (list.empty())
        return usage();

    std::ifstream file;
    if (list != "-") {
        file.open(list);
        if (!file) {
            std::cerr << "svtr_jpegbound: cannot read " << list << "\n";
            return 2;
        }
    }
    std::istream& in = list == "-" ? std::cin : file;
    std::vector<Picture> pictures;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        std::istringstream fields(line);
        Picture p;
        if (!(fields >> p.width >> p.height) || p.width < 0 || p.height < 0) {
            std::cerr << "svtr_jpegbound: bad line: " << line << "\n";
            return 2;
        }
        std::getline(fields >> std::ws, p.path);
        std::ifstream bytes(p.path, std::ios::binary);
        if (p.path.empty() || !bytes) {
            std::cerr << "svtr_jpegbound: cannot read picture " << p.path << "\n";
            return 2;
        }
        p.bytes.assign(std::istreambuf_iterator<char>(bytes), std::istreambuf_iterator<char>());
        pictures.push_back(std::move(p));
    }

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
            const bool decoded = isPng(p) ? decodePng(p, r) : decode(p, r);
            const auto t1 = clock::now();
            decodeS += std::chrono::duration<double>(t1 - t0).count();
            if (!decoded) {
                ++failed;
                continue;
            }
            mpIn += r.width * r.height / 1e6;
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
    long pngs = 0;
    for (const Picture& p : pictures)
        pngs += isPng(p);
    std::printf("pictures=%zu jpeg=%zu png=%ld failed=%ld megapixels_in=%.2f megapixels_out=%.2f decode_s=%.4f encode_s=%.4f total_s=%.4f\n",
                pictures.size(), pictures.size() - pngs, pngs, failed, mpIn, mpOut, bestDecode, bestEncode, bestTotal < 0 ? 0.0 : bestTotal);
    return 0;
}
