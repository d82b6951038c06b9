// PNG decoding and encoding of FastImage over libpng 1.6.
//
// libpng reports errors by long-jumping to the jump point set on its structure. As with
// the JPEG codec: our callbacks never let a C++ exception into libpng's frames (they park
// it in the I/O record and raise a library error), and the functions between a jump
// point and the library (the `run` lambdas and the callbacks) hold no object with a
// destructor. The member function around each `run` destroys the library structures and
// only then rethrows what was parked.

#include "picture/FastImage.h"
#include "picture/CodecSession.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include <png.h>

#include "foundation/DebugLog.h"
#include "foundation/Streams.h"
#include "imageprims/fwImage.h"
#include "picture/ImageExceptions.h"
#include "picture/ReadAheadInputStream.h"

namespace svtrengine {

namespace {

// The private chunk that carries the picture tag: ancillary, private, safe to copy.
const char* const SVTR_PNG_SIGNATURE = "svTr";

// Deflate spends at least two bits on its longest match, 258 bytes: no zlib stream inflates
// to more than 1032 times its own size.
const uint64_t kMaxDeflateRatio = 1032;
// Chunk headers and CRCs that the check of the image data may read ahead beyond twice the
// data it looks for.
const uint64_t kImageDataSlack = 64 * 1024;

// What the read, write and flush callbacks reach through the library's I/O pointer.
struct PngIo {
    ReadAheadInputStream* in = nullptr;
    OutputStream* out = nullptr;
    std::exception_ptr pending;   // an exception a callback caught, rethrown after cleanup
    ImageTag writtenTag;          // the tag copy of the chunk being written
    unsigned char lastChunkHeader[8] = {};  // the last read of 8 bytes (a chunk header: length, type)
};

PngIo* ioOf(png_structp png) {
    return static_cast<PngIo*>(png_get_io_ptr(png));
}

// Library errors end in a long jump to the caller's jump point; the messages are not
// printed (the caller reports its own failure text).
[[noreturn]] void user_png_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void user_png_warning(png_structp, png_const_charp message) {
    writeDebugLog("libpng", "WARNING", message);
}

// Runs f, a call into one of our streams; false when it threw (the exception is parked).
template <class F>
bool guardedStreamCall(png_structp png, F f) {
    return keepingException(ioOf(png)->pending, f);
}

void user_png_read_data(png_structp png, png_bytep data, size_t length) {
    unsigned long count = 0;
    if (!guardedStreamCall(png, [&] { count = ioOf(png)->in->read(data, length); }))
        png_error(png, "input stream failed");
    // A short read is an error at once: the library must never go on with a partly
    // filled buffer.
    if (count != length)
        png_error(png, "unexpected end of PNG data");
    if (length == sizeof ioOf(png)->lastChunkHeader)
        std::memcpy(ioOf(png)->lastChunkHeader, data, length);
}

void user_png_write_data(png_structp png, png_bytep data, size_t length) {
    unsigned long count = 0;
    if (!guardedStreamCall(png, [&] { count = ioOf(png)->out->write(data, length); }))
        png_error(png, "output stream failed");
    if (count != length)
        png_error(png, "short write");
}

void user_png_flush_data(png_structp png) {
    if (!guardedStreamCall(png, [&] { ioOf(png)->out->flush(); }))
        png_error(png, "output stream failed");
}

// Unknown chunks: loads the picture tag from a non-empty "svTr" chunk, wherever it stands
// (a later one replaces an earlier one); every other chunk is left to the library.
int user_png_read_chunk(png_structp png, png_unknown_chunkp chunk) {
    if (std::memcmp(chunk->name, SVTR_PNG_SIGNATURE, 5) != 0 || chunk->size == 0)
        return 0;
    ImageTag* tag = static_cast<ImageTag*>(png_get_user_chunk_ptr(png));
    if (!guardedStreamCall(png, [&] { tag->init(chunk->data, static_cast<unsigned long>(chunk->size)); }))
        return -1;  // the library raises its error for the chunk
    return 1;
}

// Whether the image data that follows can inflate to the `pixelBytes` bytes the header
// announces: the data chunks, from the one whose `firstLength` bytes the reader stands at,
// must hold at least pixelBytes / kMaxDeflateRatio bytes. They are read ahead (and no
// further) before anything is allocated for the picture, so that a picture costs memory in
// proportion to the data it holds; a file that holds less runs out of rows and is refused
// here. A complete file is refused only when its data chunks are so small that their headers
// pass the slack (no encoder writes such files). Calls nothing that can jump.
bool imageDataCanFill(ReadAheadInputStream& in, uint64_t firstLength, uint64_t pixelBytes) {
    const uint64_t need = pixelBytes / kMaxDeflateRatio;
    uint64_t have = 0;              // data bytes of the chunks passed
    uint64_t at = 0;                // bytes past the reader's position
    uint64_t length = firstLength;  // the data bytes of the chunk that starts at `at`
    for (;;) {
        if (have + length >= need)
            return in.readAhead(at + (need - have));
        have += length;
        at += length + 4;  // the data and its CRC
        if (at > 2 * need + kImageDataSlack || !in.readAhead(at + 8))
            return false;
        const unsigned char* header = in.held() + at;
        // The data chunks stand together: any other chunk ends the image data.
        if (std::memcmp(header + 4, "IDAT", 4) != 0)
            return false;
        length = png_get_uint_32(header);
        at += 8;
    }
}

} // namespace

void FastImage::readPNG(InputStream& in) {
    png_byte signature[8];
    if (in.read(signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        throw L"Not a PNG file";

    ReadAheadInputStream ahead(in);
    PngIo io;
    io.in = &ahead;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, user_png_error, user_png_warning);
    if (png == nullptr)
        throw L"Out of memory";
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = png_create_info_struct(png);
    if (info == nullptr || endInfo == nullptr) {
        png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
        throw L"Out of memory";
    }
    std::vector<png_bytep> rows;

    auto run = [&]() -> bool {
        if (setjmp(png_jmpbuf(png)))
            return false;
        png_set_read_fn(png, &io, user_png_read_data);
        png_set_sig_bytes(png, 8);
        png_set_read_user_chunk_fn(png, &m_tag, user_png_read_chunk);
        // Nothing but the tag is wanted from unknown chunks: the library need not keep them.
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
        png_read_info(png, info);

        png_uint_32 width = 0, height = 0;
        int depth = 0, type = 0, interlace = 0;
        png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
        if (!pixelCountAllowed(width, height))
            throw L"Out of memory";
        // The library stops at the first image data chunk, having read its header last.
        if (std::memcmp(io.lastChunkHeader + 4, "IDAT", 4) != 0 ||
            !imageDataCanFill(ahead, png_get_uint_32(io.lastChunkHeader),
                              uint64_t(width) * height * png_get_channels(png, info) * uint64_t(depth) / 8))
            return false;
        m_width = width;
        m_height = height;
        m_bitDepth = depth;
        m_colourType = static_cast<COLOURTYPE>(type);

        if (depth == 16)
            png_set_strip_16(png);
        unsigned char* target;
        if (type & PNG_COLOR_MASK_PALETTE) {
            if (depth < 8)
                png_set_packing(png);
            png_colorp entries = nullptr;
            int count = 0;
            if (!png_get_PLTE(png, info, &entries, &count) || count <= 0)
                throw L"Palette not found";
            m_pPalette = allocateBuffer(static_cast<size_t>(count) * 4);
            m_paletteSize = count;
            for (int i = 0; i < count; ++i) {
                m_pPalette[4 * i] = entries[i].red;
                m_pPalette[4 * i + 1] = entries[i].green;
                m_pPalette[4 * i + 2] = entries[i].blue;
                m_pPalette[4 * i + 3] = 255;
            }
            png_bytep alpha = nullptr;
            int alphaCount = 0;
            if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) && alpha != nullptr) {
                for (int i = 0; i < std::min(alphaCount, count); ++i)
                    m_pPalette[4 * i + 3] = alpha[i];
                m_paletteHasAlpha = true;
            }
            m_stride = static_cast<int>(width);
            m_pIndexed = allocateBuffer(static_cast<size_t>(width) * height);
            target = m_pIndexed.get();
        } else {
            png_color_16p colour = nullptr;
            if (png_get_tRNS(png, info, nullptr, nullptr, &colour) && colour != nullptr) {
                if (depth == 16)
                    throw L"Can't handle 16-bit PNG with simple transparency";
                m_hasTransparentColour = true;
                m_transparentColour[0] = static_cast<unsigned char>(colour->red & 0xFF);
                m_transparentColour[1] = static_cast<unsigned char>(colour->green & 0xFF);
                m_transparentColour[2] = static_cast<unsigned char>(colour->blue & 0xFF);
                m_transparentColour[3] = static_cast<unsigned char>(colour->gray & 0xFF);
            }
            if (type == PNG_COLOR_TYPE_GRAY && depth < 8) {
                png_set_expand_gray_1_2_4_to_8(png);
                if (m_hasTransparentColour) {
                    png_set_tRNS_to_alpha(png);
                    m_colourType = CT_GREYA;
                    m_bitDepth = 8;
                    m_hasTransparentColour = false;
                }
            }
            if (m_colourType == CT_GREYA)
                png_set_gray_to_rgb(png);
            m_pImage = createIPP(m_colourType, static_cast<long>(width), static_cast<long>(height), &m_stride);
            target = m_pImage.get();
        }
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        // The transformations must deliver exactly the rows the buffer was shaped for.
        if (png_get_rowbytes(png, info) > static_cast<size_t>(m_stride))
            return false;

        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = target + static_cast<size_t>(y) * static_cast<size_t>(m_stride);
        png_read_image(png, rows.data());
        png_read_end(png, endInfo);
        return true;
    };

    runCodecSession(run, [&] { png_destroy_read_struct(&png, &info, &endInfo); }, io.pending, L"PNG read error");

    if (m_bitDepth == 16)
        m_bitDepth = 8;
    if (isOpaqueAlphaChannel())
        dropAlphaChannel();
}

void FastImage::writeSVTRChunk(png_struct_def* png, png_info_def* info) {
    // The copy lives in the I/O record of the running write, not in this frame: the
    // library calls below may long-jump out of here.
    PngIo* io = ioOf(png);
    io->writtenTag = m_tag;
    io->writtenTag.setAlreadyOptimized(true);

    png_unknown_chunk chunk;
    std::memset(&chunk, 0, sizeof chunk);
    std::memcpy(chunk.name, SVTR_PNG_SIGNATURE, 5);
    chunk.data = const_cast<png_bytep>(io->writtenTag.data());
    chunk.size = io->writtenTag.size();
    // libpng 1.6 takes the location from the record: after PLTE (and tRNS), before IDAT.
    chunk.location = PNG_HAVE_PLTE;

    png_unknown_chunkp existing = nullptr;
    int index = png_get_unknown_chunks(png, info, &existing);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS,
                                reinterpret_cast<png_const_bytep>(SVTR_PNG_SIGNATURE), 1);
    png_set_unknown_chunks(png, info, &chunk, 1);
    png_set_unknown_chunk_location(png, info, index, PNG_HAVE_PLTE);
}

void FastImage::writePNG(OutputStream& out) {
    if (m_colourType == CT_CMYK)
        throw CMYKJpegNotSupportedException();

    PngIo io;
    io.out = &out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, user_png_error, user_png_warning);
    if (png == nullptr)
        throw L"Out of memory";
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw L"Out of memory";
    }
    std::vector<png_bytep> rows;
    Buffer greyAlpha;  // grey-and-alpha rows

    auto run = [&]() -> bool {
        if (setjmp(png_jmpbuf(png)))
            return false;
        png_set_write_fn(png, &io, user_png_write_data, user_png_flush_data);
        png_set_IHDR(png, info, static_cast<png_uint_32>(m_width), static_cast<png_uint_32>(m_height),
                     m_bitDepth, m_colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);

        const unsigned char* source = m_colourType == CT_PALETTE ? m_pIndexed.get() : m_pImage.get();
        int step = m_stride;
        if (m_colourType == CT_PALETTE && m_pPalette != nullptr && m_paletteSize > 0) {
            // PNG holds at most 2^depth (and never more than 256) entries.
            int limit = m_bitDepth >= 1 && m_bitDepth <= 8 ? 1 << m_bitDepth : 256;
            int count = std::min(m_paletteSize, limit);
            png_color entries[256];
            for (int i = 0; i < count; ++i) {
                entries[i].red = m_pPalette[4 * i];
                entries[i].green = m_pPalette[4 * i + 1];
                entries[i].blue = m_pPalette[4 * i + 2];
            }
            png_set_PLTE(png, info, entries, count);
            if (m_paletteHasAlpha) {
                int last = -1;
                png_byte alpha[256];
                for (int i = 0; i < count; ++i) {
                    alpha[i] = m_pPalette[4 * i + 3];
                    if (alpha[i] != 255)
                        last = i;
                }
                if (last >= 0)
                    png_set_tRNS(png, info, alpha, last + 1, nullptr);
            }
        }
        if (m_hasTransparentColour) {
            png_color_16 colour;
            std::memset(&colour, 0, sizeof colour);
            colour.red = m_transparentColour[0];
            colour.green = m_transparentColour[1];
            colour.blue = m_transparentColour[2];
            colour.gray = m_transparentColour[3];
            png_set_tRNS(png, info, nullptr, 0, &colour);
        }
        if (m_colourType == CT_GREYA) {
            greyAlpha = convertRGBAtoGA(&step);
            source = greyAlpha.get();
        }

        writeSVTRChunk(png, info);
        png_write_info(png, info);
        if (m_bitDepth < 8)
            png_set_packing(png);

        rows.resize(static_cast<size_t>(m_height));
        for (size_t y = 0; y < rows.size(); ++y)
            rows[y] = const_cast<png_bytep>(source) + y * static_cast<size_t>(step);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        return true;
    };

    runCodecSession(run, [&] { png_destroy_write_struct(&png, &info); }, io.pending, L"PNG write error");
}

} // namespace svtrengine
