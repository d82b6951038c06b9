// JPEG decoding and encoding of FastImage over libjpeg (version 62 interface).
//
// libjpeg reports fatal errors by calling an error exit that must not return; ours
// long-jumps back to the function that set the jump point. Two rules keep that sound:
//  - No C++ exception travels through libjpeg's frames. Our callbacks catch whatever
//    the streams throw, park it in the error record and raise a library error instead;
//    the caller destroys the library structures and then rethrows the parked exception.
//  - No long jump skips a C++ destructor. The functions that set the jump point (the
//    `run` lambdas below) and every callback between them and the library hold only
//    trivially destructible locals; objects with destructors live in the enclosing
//    member function, which the jump never leaves.

#include "picture/FastImage.h"
#include "picture/CodecSession.h"

#include <algorithm>
#include <cassert>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

#include "foundation/DebugLog.h"
#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "picture/JpegLog.h"
#include "picture/ReadAheadInputStream.h"

namespace svtrengine {

namespace {

const size_t kBufferSize = 4096;

// libjpeg's own working memory (the whole-image coefficient buffers of progressive and
// multi-scan files) may not grow beyond this; the pixel buffer is bounded by the pixel cap.
const long kJpegWorkingMemory = 512L * 1024 * 1024;

// Within that cap, the coefficient buffers must also stand in proportion to the file. They
// take 128 bytes a block (64 coefficients of 2 bytes), and a Huffman-coded scan spends at
// least one bit on every block's DC coefficient: a complete file holds at least 1/1024 of
// what its buffers take. Half of that is asked for (the buffers also hold the blocks that pad
// each component to whole sampling units, which a scan of that component alone does not
// code), read ahead before the buffers are made. Buffers up to the floor are made whatever
// the file holds. An arithmetic-coded file can spend less than a bit a block; one that is
// large and compresses that well is refused like a truncated one (the picture is left as it
// is).
const uint64_t kCoefficientBytesPerFileByte = 2048;
const uint64_t kCoefficientFloor = uint64_t(16) << 20;

// The APP0 segment that carries the picture tag: "SVTR" and a zero byte, then the tag.
const unsigned char kTagIdentifier[5] = {'S', 'V', 'T', 'R', 0};
const unsigned int kTagIdentifierLength = 5;

// ICC profile markers: "ICC_PROFILE", a zero byte, sequence number, marker count.
const unsigned char kIccIdentifier[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
const unsigned int kIccOverhead = 14;
const unsigned int kIccMaxDataPerMarker = 65533 - kIccOverhead;  // 65519
const int kIccMarker = JPEG_APP0 + 2;

// The error record: libjpeg's standard manager, the jump buffer, and where a callback
// parks a C++ exception it caught (the session's pending exception).
struct ErrorRecord {
    jpeg_error_mgr pub;
    jmp_buf jump;
    std::exception_ptr* pending;
};

ErrorRecord* errorRecord(j_common_ptr cinfo) {
    return reinterpret_cast<ErrorRecord*>(cinfo->err);
}

[[noreturn]] void user_jpeg_error_exit(j_common_ptr cinfo) {
    std::longjmp(errorRecord(cinfo)->jump, 1);
}

// The bytes the whole-image coefficient buffers of a progressive or multi-scan file take, as
// libjpeg sizes them (each component padded to whole sampling units); 0 for a single-scan
// file, which keeps no such buffers. Valid once the header is read.
uint64_t coefficientBufferBytes(jpeg_decompress_struct& cinfo, bool multipleScans) {
    if (!multipleScans)
        return 0;
    uint64_t bytes = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        const uint64_t columns = (uint64_t(comp.width_in_blocks) + comp.h_samp_factor - 1) / comp.h_samp_factor;
        const uint64_t rows = (uint64_t(comp.height_in_blocks) + comp.v_samp_factor - 1) / comp.v_samp_factor;
        bytes += columns * comp.h_samp_factor * rows * comp.v_samp_factor * sizeof(JBLOCK);
    }
    return bytes;
}

// Whether the file holds enough bytes for coefficient buffers of that size (see
// kCoefficientBytesPerFileByte): the bytes the library has taken so far and what can be read
// ahead. Calls nothing that can jump.
bool fileCanFillCoefficients(ReadAheadInputStream& in, uint64_t coefficientBytes) {
    if (coefficientBytes <= kCoefficientFloor)
        return true;
    const uint64_t need = coefficientBytes / kCoefficientBytesPerFileByte;
    return in.consumed() >= need || in.readAhead(need - in.consumed());
}

void createCodec(jpeg_decompress_struct& cinfo) { jpeg_create_decompress(&cinfo); }
void createCodec(jpeg_compress_struct& cinfo) { jpeg_create_compress(&cinfo); }
// Safe on a structure that was never created (the library checks its memory manager).
void destroyCodec(jpeg_decompress_struct& cinfo) { jpeg_destroy_decompress(&cinfo); }
void destroyCodec(jpeg_compress_struct& cinfo) { jpeg_destroy_compress(&cinfo); }

// One libjpeg session, the same for every decoder and encoder here: the library's structure
// with its errors routed to our record, the cap on the library's working memory, and the
// end of the session on every path. Each member function that calls the library sets the
// jump point itself, in its own `run` lambda (a jump may only return into a frame that is
// still live), and then calls create():
//
//     JpegSession<jpeg_decompress_struct> session;
//     session.run([&]() -> bool {
//         if (setjmp(session.jump()))
//             return false;
//         session.create();
//         ... library calls on session.cinfo ...
//         return true;
//     }, L"JPEG read error");
//
// run() destroys the library's structure, then rethrows an exception that a stream callback
// parked, else throws the failure text when the run answered false. The session lives in the
// member function's frame, which no jump leaves, so its address stays valid for the callbacks.
template <class Info>
class JpegSession {
public:
    JpegSession() {
        std::memset(&cinfo, 0, sizeof cinfo);
        jpeg_std_error(&m_err.pub);
        m_err.pub.error_exit = user_jpeg_error_exit;
        m_err.pub.output_message = jpegMessageToDebugLog;
        m_err.pending = &m_pending;
        cinfo.err = &m_err.pub;
    }
    JpegSession(const JpegSession&) = delete;
    JpegSession& operator=(const JpegSession&) = delete;

    jmp_buf& jump() { return m_err.jump; }

    // Creates the library's structure; call it only once the jump point is set.
    void create() {
        createCodec(cinfo);
        cinfo.mem->max_memory_to_use = kJpegWorkingMemory;
    }

    template <class Run>
    void run(Run body, const wchar_t* failure) {
        runCodecSession(body, [this] { destroyCodec(cinfo); }, m_pending, failure);
    }

    Info cinfo;

private:
    ErrorRecord m_err;
    std::exception_ptr m_pending;
};

// Runs f, a call into one of our streams; false when it threw (the exception is parked in
// the error record).
template <class F>
bool guardedStreamCall(j_common_ptr cinfo, F f) {
    return keepingException(*errorRecord(cinfo)->pending, f);
}

// ---- source manager -------------------------------------------------------------------

struct SourceManager {
    jpeg_source_mgr pub;
    InputStream* stream;
    JOCTET* buffer;
    boolean startOfFile;
};

void user_jpeg_init_source(j_decompress_ptr cinfo) {
    reinterpret_cast<SourceManager*>(cinfo->src)->startOfFile = TRUE;
}

boolean user_jpeg_fill_input_buffer(j_decompress_ptr cinfo) {
    SourceManager* src = reinterpret_cast<SourceManager*>(cinfo->src);
    unsigned long count = 0;
    if (!guardedStreamCall(reinterpret_cast<j_common_ptr>(cinfo),
                           [&] { count = src->stream->read(src->buffer, kBufferSize); }))
        ERREXIT(cinfo, JERR_FILE_READ);
    if (count == 0) {
        if (src->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A truncated file: warn and end the image here, as the library expects.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        count = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = count;
    src->startOfFile = FALSE;
    return TRUE;
}

void user_jpeg_skip_input_data(j_decompress_ptr cinfo, long numBytes) {
    if (numBytes <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    while (numBytes > static_cast<long>(src->bytes_in_buffer)) {
        numBytes -= static_cast<long>(src->bytes_in_buffer);
        user_jpeg_fill_input_buffer(cinfo);
    }
    src->next_input_byte += numBytes;
    src->bytes_in_buffer -= static_cast<size_t>(numBytes);
}

void user_jpeg_term_source(j_decompress_ptr) {}

void user_jpeg_source(j_decompress_ptr cinfo, InputStream* stream) {
    if (cinfo->src == nullptr) {
        j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
        SourceManager* src = static_cast<SourceManager*>(
            (*cinfo->mem->alloc_small)(common, JPOOL_PERMANENT, sizeof(SourceManager)));
        src->buffer = static_cast<JOCTET*>(
            (*cinfo->mem->alloc_small)(common, JPOOL_PERMANENT, kBufferSize * sizeof(JOCTET)));
        cinfo->src = &src->pub;
    }
    SourceManager* src = reinterpret_cast<SourceManager*>(cinfo->src);
    src->pub.init_source = user_jpeg_init_source;
    src->pub.fill_input_buffer = user_jpeg_fill_input_buffer;
    src->pub.skip_input_data = user_jpeg_skip_input_data;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = user_jpeg_term_source;
    src->stream = stream;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
}

// ---- destination manager --------------------------------------------------------------

struct DestinationManager {
    jpeg_destination_mgr pub;
    OutputStream* stream;
    JOCTET* buffer;
};

// Writes n bytes of the buffer. An IOException of the stream becomes the library's write
// error (so the encoding ends in "JPEG write error"); any other exception is parked and
// passed on unchanged once the compressor is gone.
void writeOrFail(j_compress_ptr cinfo, JOCTET* bytes, size_t n, bool flushAfter) {
    DestinationManager* dest = reinterpret_cast<DestinationManager*>(cinfo->dest);
    bool ioFailure = false;
    bool written = guardedStreamCall(reinterpret_cast<j_common_ptr>(cinfo), [&] {
        try {
            if (n > 0 && dest->stream->write(bytes, n) != n)
                ioFailure = true;
            else if (flushAfter)
                dest->stream->flush();
        } catch (const IOException&) {
            ioFailure = true;
        }
    });
    if (!written || ioFailure)
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

void user_jpeg_init_destination(j_compress_ptr cinfo) {
    DestinationManager* dest = reinterpret_cast<DestinationManager*>(cinfo->dest);
    dest->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kBufferSize * sizeof(JOCTET)));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kBufferSize;
}

boolean user_jpeg_empty_output_buffer(j_compress_ptr cinfo) {
    DestinationManager* dest = reinterpret_cast<DestinationManager*>(cinfo->dest);
    writeOrFail(cinfo, dest->buffer, kBufferSize, false);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kBufferSize;
    return TRUE;
}

void user_jpeg_term_destination(j_compress_ptr cinfo) {
    DestinationManager* dest = reinterpret_cast<DestinationManager*>(cinfo->dest);
    writeOrFail(cinfo, dest->buffer, kBufferSize - dest->pub.free_in_buffer, true);
}

void user_jpeg_dest(j_compress_ptr cinfo, OutputStream* stream) {
    if (cinfo->dest == nullptr) {
        cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(DestinationManager)));
    }
    DestinationManager* dest = reinterpret_cast<DestinationManager*>(cinfo->dest);
    dest->pub.init_destination = user_jpeg_init_destination;
    dest->pub.empty_output_buffer = user_jpeg_empty_output_buffer;
    dest->pub.term_destination = user_jpeg_term_destination;
    dest->stream = stream;
}

// ---- ICC profile markers --------------------------------------------------------------

void write_icc_profile(j_compress_ptr cinfo, const JOCTET* profile, uint32_t length) {
    unsigned int markers = length / kIccMaxDataPerMarker;
    if (length % kIccMaxDataPerMarker != 0)
        ++markers;
    for (unsigned int number = 1; number <= markers; ++number) {
        unsigned int part = std::min<uint32_t>(length, kIccMaxDataPerMarker);
        jpeg_write_m_header(cinfo, kIccMarker, part + kIccOverhead);
        for (unsigned char c : kIccIdentifier)
            jpeg_write_m_byte(cinfo, c);
        jpeg_write_m_byte(cinfo, static_cast<int>(number));
        jpeg_write_m_byte(cinfo, static_cast<int>(markers));
        for (unsigned int i = 0; i < part; ++i)
            jpeg_write_m_byte(cinfo, profile[i]);
        profile += part;
        length -= part;
    }
}

void setup_read_icc_profile(j_decompress_ptr cinfo) {
    jpeg_save_markers(cinfo, kIccMarker, 0xFFFF);
}

boolean marker_is_icc(jpeg_saved_marker_ptr marker) {
    return marker->marker == kIccMarker && marker->data_length >= kIccOverhead &&
           std::memcmp(marker->data, kIccIdentifier, sizeof kIccIdentifier) == 0;
}

// Reassembles a profile split over ICC markers into profile and length; false (and both
// left as they were) when the set is absent, inconsistent, incomplete or empty. Calls no
// library function that could jump.
bool read_icc_profile(j_decompress_ptr cinfo, FastImage::Buffer& profile, uint64_t& length) {
    const int kMaxSequence = 255;
    unsigned int partLength[kMaxSequence + 1] = {};
    jpeg_saved_marker_ptr part[kMaxSequence + 1] = {};
    int count = 0;

    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
        if (!marker_is_icc(m))
            continue;
        int markers = m->data[13];
        int number = m->data[12];
        if (count == 0)
            count = markers;
        if (markers != count || number < 1 || number > count || part[number] != nullptr)
            return false;
        part[number] = m;
        partLength[number] = m->data_length - kIccOverhead;
    }
    if (count == 0)
        return false;
    size_t total = 0;
    for (int number = 1; number <= count; ++number) {
        if (part[number] == nullptr)
            return false;
        total += partLength[number];
    }
    if (total == 0)
        return false;
    FastImage::Buffer buffer = FastImage::allocateBuffer(total);
    JOCTET* out = buffer.get();
    for (int number = 1; number <= count; ++number) {
        std::memcpy(out, part[number]->data + kIccOverhead, partLength[number]);
        out += partLength[number];
    }
    profile = std::move(buffer);
    length = total;
    return true;
}

std::shared_ptr<unsigned char[]> copyOf(const JOCTET* data, size_t n) {
    std::shared_ptr<unsigned char[]> copy(new unsigned char[n > 0 ? n : 1]);
    if (n > 0)
        std::memcpy(copy.get(), data, n);
    return copy;
}

bool isExif(jpeg_saved_marker_ptr m) {
    static const unsigned char id[6] = {'E', 'x', 'i', 'f', 0, 0};
    return m->data_length > 5 && std::memcmp(m->data, id, sizeof id) == 0;
}

bool isFlashPix(jpeg_saved_marker_ptr m) {
    static const unsigned char id[5] = {'F', 'P', 'X', 'R', 0};
    return m->data_length > 4 && std::memcmp(m->data, id, sizeof id) == 0;
}

} // namespace

void jpegMessageToDebugLog(jpeg_common_struct* cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    writeDebugLog("libjpeg", "WARNING", text);
}

// ---- segment helpers ------------------------------------------------------------------

void FastImage::readMarkerSVTR(jpeg_decompress_struct* cinfo) {
    assert(cinfo != nullptr);
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 && m->data_length > kTagIdentifierLength &&
            std::memcmp(m->data, kTagIdentifier, kTagIdentifierLength) == 0)
            m_tag.init(m->data + kTagIdentifierLength, m->data_length - kTagIdentifierLength);
    }
}

void FastImage::readMetadataSegments(jpeg_decompress_struct* cinfo) {
    assert(cinfo != nullptr);
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
        bool keep = (m->marker == JPEG_APP0 + 1 && isExif(m)) ||
                    (m->marker == JPEG_APP0 + 2 && isFlashPix(m));
        if (keep)
            m_vMetadataSegments.emplace_back(m->marker, m->data_length, copyOf(m->data, m->data_length));
    }
}

void FastImage::readAdobeAPP13(jpeg_decompress_struct* cinfo) {
    assert(cinfo != nullptr);
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 13)
            m_vAPP13Segments.emplace_back(m->marker, m->data_length, copyOf(m->data, m->data_length));
    }
}

// The writers below run between library calls that may long-jump, so they keep no
// object with a destructor alive across a library call.
void FastImage::writeMetadataSegments(jpeg_compress_struct* cinfo) {
    assert(cinfo != nullptr);
    for (size_t i = 0; i < m_vMetadataSegments.size(); ++i) {
        const MetadataSegment& s = m_vMetadataSegments[i];
        jpeg_write_marker(cinfo, s.m_marker, s.m_data.get(), static_cast<unsigned int>(s.m_length));
    }
}

void FastImage::writeAdobeAPP13(jpeg_compress_struct* cinfo) {
    assert(cinfo != nullptr);
    for (size_t i = 0; i < m_vAPP13Segments.size(); ++i) {
        const MetadataSegment& s = m_vAPP13Segments[i];
        jpeg_write_marker(cinfo, s.m_marker, s.m_data.get(), static_cast<unsigned int>(s.m_length));
    }
}

void FastImage::writeMarkerSVTR(jpeg_compress_struct* cinfo) {
    assert(cinfo != nullptr);
    j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
    // Room first (a library allocation may long-jump), then the tag copy in a scope of
    // its own that ends before the library is called again.
    size_t tagSize = std::max<unsigned long>(m_tag.size(), 1);
    size_t length = kTagIdentifierLength + tagSize;
    JOCTET* segment = static_cast<JOCTET*>((*cinfo->mem->alloc_large)(common, JPOOL_IMAGE, length));
    {
        ImageTag written(m_tag);
        written.setJpegQuality(m_jpegQuality);
        written.setAlreadyOptimized(true);
        assert(written.size() == tagSize);
        std::memcpy(segment, kTagIdentifier, kTagIdentifierLength);
        std::memcpy(segment + kTagIdentifierLength, written.data(), tagSize);
    }
    jpeg_write_marker(cinfo, JPEG_APP0, segment, static_cast<unsigned int>(length));
}

// ---- decoding -------------------------------------------------------------------------

int FastImage::jpegScaleDenominator(uint64_t width, uint64_t height, long minWidth, long minHeight) {
    if (minWidth <= 0 || minHeight <= 0)
        return 1;
    for (int denominator : {8, 4, 2}) {
        // libjpeg rounds a reduced size up.
        const uint64_t w = (width + denominator - 1) / denominator;
        const uint64_t h = (height + denominator - 1) / denominator;
        if (w >= uint64_t(minWidth) && h >= uint64_t(minHeight))
            return denominator;
    }
    return 1;
}

void FastImage::readJPGHeader(InputStream& in, uint64_t& width, uint64_t& height, ImageTag& tag) {
    FastImage scratch;  // holds the tag while the markers are read
    JpegSession<jpeg_decompress_struct> session;
    jpeg_decompress_struct& cinfo = session.cinfo;

    session.run([&]() -> bool {
        if (setjmp(session.jump()))
            return false;
        session.create();
        user_jpeg_source(&cinfo, &in);
        jpeg_save_markers(&cinfo, JPEG_APP0, 0xFFFF);
        jpeg_read_header(&cinfo, TRUE);
        width = cinfo.image_width;
        height = cinfo.image_height;
        scratch.readMarkerSVTR(&cinfo);
        return true;
    }, L"JPEG read error");
    tag = scratch.m_tag;
}

void FastImage::readJPG(InputStream& in) {
    readJPG(in, 0, 0);
}

void FastImage::readJPG(InputStream& in, long minWidth, long minHeight) {
    ReadAheadInputStream ahead(in);
    JpegSession<jpeg_decompress_struct> session;
    jpeg_decompress_struct& cinfo = session.cinfo;

    session.run([&]() -> bool {
        if (setjmp(session.jump()))
            return false;
        session.create();
        user_jpeg_source(&cinfo, &ahead);
        setup_read_icc_profile(&cinfo);
        for (int app : {0, 1, 2, 13})
            jpeg_save_markers(&cinfo, JPEG_APP0 + app, 0xFFFF);
        jpeg_read_header(&cinfo, TRUE);

        // Refuse a picture too large to hold before any pixel memory is committed.
        if (!pixelCountAllowed(cinfo.image_width, cinfo.image_height))
            throw L"Out of memory";
        if (!fileCanFillCoefficients(ahead, coefficientBufferBytes(cinfo, jpeg_has_multiple_scans(&cinfo))))
            return false;

        int components;
        switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            m_colourType = CT_GREY;
            cinfo.out_color_space = JCS_GRAYSCALE;
            components = 1;
            break;
        case JCS_RGB:
        case JCS_YCbCr:
            m_colourType = CT_RGB;
            cinfo.out_color_space = JCS_RGB;
            components = 3;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            m_colourType = CT_CMYK;
            cinfo.out_color_space = JCS_CMYK;
            components = 4;
            break;
        default:
            return false;  // no buffer shape for it: a read error
        }

        cinfo.scale_num = 1;
        cinfo.scale_denom = static_cast<unsigned int>(
            jpegScaleDenominator(cinfo.image_width, cinfo.image_height, minWidth, minHeight));

        jpeg_start_decompress(&cinfo);
        if (cinfo.output_components != components)
            return false;
        m_storedWidth = cinfo.image_width;
        m_storedHeight = cinfo.image_height;
        m_width = cinfo.output_width;
        m_height = cinfo.output_height;
        m_bitDepth = 8;
        m_pImage = createIPP(m_colourType, static_cast<long>(m_width), static_cast<long>(m_height), &m_stride);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = m_pImage.get() + static_cast<size_t>(cinfo.output_scanline) * static_cast<size_t>(m_stride);
            jpeg_read_scanlines(&cinfo, &row, 1);
        }

        // The saved segments live until the decompression is finished. Reading them after
        // the scanlines also sees segments that stand between the scans.
        read_icc_profile(&cinfo, m_pICCProfile, m_iccProfileLength);
        readMarkerSVTR(&cinfo);
        readMetadataSegments(&cinfo);
        if (m_colourType == CT_CMYK)
            readAdobeAPP13(&cinfo);

        jpeg_finish_decompress(&cinfo);
        return true;
    }, L"JPEG read error");
}

// ---- encoding -------------------------------------------------------------------------

void FastImage::writeJPG(OutputStream& out) {
    if (isTransparent())
        throw L"Can't write JPEGs with transparency information";

    JpegSession<jpeg_compress_struct> session;
    jpeg_compress_struct& cinfo = session.cinfo;

    session.run([&]() -> bool {
        if (setjmp(session.jump()))
            return false;
        session.create();
        user_jpeg_dest(&cinfo, &out);

        cinfo.image_width = static_cast<JDIMENSION>(m_width);
        cinfo.image_height = static_cast<JDIMENSION>(m_height);
        switch (m_colourType) {
        case CT_CMYK:
            cinfo.input_components = 4;
            cinfo.in_color_space = JCS_CMYK;
            break;
        case CT_RGB:
        case CT_PALETTE:  // encoded from its direct-colour form (opaque here, so RGB)
            cinfo.input_components = 3;
            cinfo.in_color_space = JCS_RGB;
            break;
        default:
            cinfo.input_components = 1;
            cinfo.in_color_space = JCS_GRAYSCALE;
            break;
        }
        jpeg_set_defaults(&cinfo);
        if (m_colourType == CT_CMYK)
            jpeg_set_colorspace(&cinfo, JCS_YCCK);
        jpeg_set_quality(&cinfo, m_jpegQuality * 10 + 5, TRUE);
        // Huffman tables fitted to this picture (one more pass over the coefficients): the
        // same pixels in fewer bytes. Baseline, not progressive, which gained nothing on photos.
        cinfo.optimize_coding = TRUE;

        // The palette picture keeps its palette: its rows are expanded one at a time into
        // working memory of the compressor.
        JSAMPROW expanded = nullptr;
        if (m_colourType == CT_PALETTE)
            expanded = static_cast<JSAMPROW>((*cinfo.mem->alloc_large)(
                reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, static_cast<size_t>(m_width) * 3));

        jpeg_start_compress(&cinfo, TRUE);
        writeAdobeAPP13(&cinfo);
        if (m_pICCProfile != nullptr && m_iccProfileLength > 0)
            write_icc_profile(&cinfo, m_pICCProfile.get(), static_cast<uint32_t>(m_iccProfileLength));
        if (m_preserveJPEGMetadata && !m_vMetadataSegments.empty())
            writeMetadataSegments(&cinfo);
        writeMarkerSVTR(&cinfo);

        while (cinfo.next_scanline < cinfo.image_height) {
            size_t y = cinfo.next_scanline;
            JSAMPROW row;
            if (m_colourType == CT_PALETTE) {
                const unsigned char* indexes = m_pIndexed.get() + y * static_cast<size_t>(m_stride);
                for (size_t x = 0; x < m_width; ++x) {
                    unsigned char* px = expanded + 3 * x;
                    if (indexes[x] < m_paletteSize) {
                        std::memcpy(px, m_pPalette.get() + 4 * indexes[x], 3);
                    } else {
                        px[0] = px[1] = px[2] = 0;  // an index past the palette: black
                    }
                }
                row = expanded;
            } else {
                row = m_pImage.get() + y * static_cast<size_t>(m_stride);
            }
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        return true;
    }, L"JPEG write error");
}

} // namespace svtrengine
