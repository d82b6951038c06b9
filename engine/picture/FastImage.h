// The decoded picture behind RasterImage: pixels, palette, transparency, ICC profile,
// kept JPEG metadata segments and the picture tag.
//
// Failures found while decoding, encoding or converting are thrown as a bare wide text
// (`const wchar_t*`, one of the fixed texts such as L"Not a BMP file"); RasterImage turns
// each into a RasterImageException. CMYKJpegNotSupportedException, FatalImageException
// and stream exceptions pass through as objects.
//
// The codecs are members of this class but live in their own files:
//   FastImage.cpp          construction, BMP path, conversions, clone
//   FastImageResample.cpp  crop and resample
//   FastImageJPEG.cpp      readJPG / writeJPG and the JPEG segment helpers
//   FastImagePNG.cpp       readPNG / writePNG / writeSVTRChunk
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "picture/ImageTag.h"

struct jpeg_decompress_struct;
struct jpeg_compress_struct;
struct png_struct_def;
struct png_info_def;

namespace svtrengine {

class InputStream;
class OutputStream;

// Tests reach the private members through tests/FastImageTestAccess.h.
struct FastImageTestAccess;

class FastImage {
public:
    // 0, 2, 3, 4 and 6 are PNG's own colour-type codes and go to the PNG writer unchanged.
    enum COLOURTYPE {
        CT_GREY = 0,
        CT_RGB = 2,
        CT_PALETTE = 3,
        CT_GREYA = 4,   // 4 bytes a pixel: grey, grey, grey, alpha
        CT_RGBA = 6,
        CT_CMYK = 8     // 4 bytes a pixel as libjpeg delivers them
    };

    // One kept JPEG marker segment. Copies share the byte array.
    struct MetadataSegment {
        MetadataSegment(int marker, unsigned long length, std::shared_ptr<unsigned char[]> data)
            : m_marker(marker), m_length(length), m_data(std::move(data)) {}
        int m_marker;                             // 0xE1, 0xE2 or 0xED
        unsigned long m_length;                   // data bytes (segment length field - 2)
        std::shared_ptr<unsigned char[]> m_data;  // identifier included
    };

    // Every buffer a picture owns (pixels, indexes, palette, ICC profile) comes from
    // allocateBuffer and is released by its owner.
    struct BufferFree {
        void operator()(unsigned char* p) const noexcept;
    };
    using Buffer = std::unique_ptr<unsigned char[], BufferFree>;
    // `bytes` zeroed bytes (at least one), aligned for the image primitives' row access.
    // Throws L"Out of memory" when the allocation fails.
    static Buffer allocateBuffer(size_t bytes);

    // Largest picture accepted by any decoder or buffer allocation (width x height).
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
    // True when w x h is at least one pixel and at most kMaxPixels (no overflow possible).
    static bool pixelCountAllowed(uint64_t w, uint64_t h);

    FastImage();
    // `format` is a RasterImage::ImageFormat value: 1 PNG, 2 JPEG, 4 BMP as 24-bit,
    // 5 BMP keeping 32-bit alpha; anything else leaves the picture empty.
    FastImage(InputStream& stream, int format);
    // The same, but a JPEG may be decoded reduced (see readJPG) as long as the picture keeps
    // at least minWidth x minHeight pixels; other formats decode at full size.
    FastImage(InputStream& stream, int format, long minWidth, long minHeight);
    virtual ~FastImage();

    FastImage(const FastImage&) = delete;
    FastImage& operator=(const FastImage&) = delete;

    uint64_t width() const { return m_width; }
    uint64_t height() const { return m_height; }
    // The size the picture has in its file: what a full decode gives. Differs from width()
    // and height() after a reduced decode, a crop or a resample; 0 for a picture not read.
    uint64_t storedWidth() const { return m_storedWidth; }
    uint64_t storedHeight() const { return m_storedHeight; }
    ImageTag& tag() { return m_tag; }
    const ImageTag& tag() const { return m_tag; }

    int jpegQuality() const { return m_jpegQuality; }
    void jpegQuality(int level) { m_jpegQuality = level; }
    bool preserveJPEGMetadata() const { return m_preserveJPEGMetadata; }
    void preserveJPEGMetadata(bool keep) { m_preserveJPEGMetadata = keep; }
    // The decode this picture comes from, for the picture-work observer (PictureWork.h);
    // copies, crops and resamples keep it. 0 when none is observed.
    uint64_t decodeNumber() const { return m_decodeNumber; }
    void decodeNumber(uint64_t number) { m_decodeNumber = number; }

    bool isTransparent() const;
    bool isOpaqueAlphaChannel() const;
    // Pixel bytes at the source's depth: height x ((width x bits + 7) / 8).
    uint64_t rawSize() const;

    // Read-only views of the picture's state.
    COLOURTYPE colourType() const { return m_colourType; }
    int bitDepth() const { return m_bitDepth; }
    int stride() const { return m_stride; }
    const unsigned char* imageData() const { return m_pImage.get(); }
    const unsigned char* indexData() const { return m_pIndexed.get(); }
    const unsigned char* palette() const { return m_pPalette.get(); }
    int paletteSize() const { return m_paletteSize; }
    bool paletteHasAlpha() const { return m_paletteHasAlpha; }
    bool hasTransparentColour() const { return m_hasTransparentColour; }
    const unsigned char* transparentColour() const { return m_transparentColour; }  // R, G, B, grey
    const unsigned char* iccProfile() const { return m_pICCProfile.get(); }
    uint64_t iccProfileLength() const { return m_iccProfileLength; }
    const std::vector<MetadataSegment>& metadataSegments() const { return m_vMetadataSegments; }
    const std::vector<MetadataSegment>& app13Segments() const { return m_vAPP13Segments; }

    // Layout conversions; each replaces the pixel buffer and keeps width and height.
    void dropAlphaChannel();
    void makeAlphaChannel();
    void makeDirectColour();
    // A new buffer of 2 bytes a pixel (grey, alpha); its row step in *step.
    Buffer convertRGBAtoGA(int* step) const;
    // A new zeroed image buffer of the colour type, in the image primitives' layout (rows
    // padded to 32 bytes), row step in *step. Throws L"Out of memory" for a type without a
    // buffer shape, a size out of range or a failed allocation.
    Buffer createIPP(COLOURTYPE type, long width, long height, int* step) const;

    FastImage* clone() const;
    // A new picture holding only the region (x, y, width, height), checked by the caller;
    // this one is left as it is. Cheaper than clone() followed by crop().
    FastImage* croppedCopy(long x, long y, long width, long height) const;
    // A new picture resampled to width x height, or null where resampling must first change
    // this picture's layout (palette, transparent colour): then clone and resample.
    FastImage* resampledCopy(long width, long height) const;
    // `format` is a RasterImage::ImageFormat value: 1 PNG, 2 JPEG; others write nothing.
    void write(OutputStream& out, int format);

    // The caller (RasterImage) has checked the arguments.
    void crop(long x, long y, long width, long height);
    void resample(long width, long height);
    // The factor for one axis that makes the resize rule give exactly `target` from `source`.
    static double calculateScaleFactor(long target, long source);

    void readJPG(InputStream& in);
    // With minWidth and minHeight above 0, the JPEG is decoded at the smallest of 1/8, 1/4
    // and 1/2 of its size (libjpeg's DCT scaling) that keeps at least that many pixels on
    // each axis, else at full size.
    void readJPG(InputStream& in, long minWidth, long minHeight);
    // The divisor readJPG uses for a width x height JPEG and the least size asked for.
    static int jpegScaleDenominator(uint64_t width, uint64_t height, long minWidth, long minHeight);
    // Reads a JPEG only as far as its frame header: the stored size and the picture tag of
    // the segments before it. Throws as readJPG does for what is no JPEG.
    static void readJPGHeader(InputStream& in, uint64_t& width, uint64_t& height, ImageTag& tag);
    void writeJPG(OutputStream& out);
    void readPNG(InputStream& in);
    void writePNG(OutputStream& out);
    void readBMP(InputStream& in, bool keepAlpha);

private:
    friend struct FastImageTestAccess;

    void init();
    // A new picture with everything but the pixels of this one.
    FastImage* cloneWithoutPixels() const;

    void cropIndexed(long x, long y, long width, long height);
    void cropIPP(long x, long y, long width, long height);

    void readMarkerSVTR(jpeg_decompress_struct* cinfo);
    void writeMarkerSVTR(jpeg_compress_struct* cinfo);
    void readMetadataSegments(jpeg_decompress_struct* cinfo);
    void writeMetadataSegments(jpeg_compress_struct* cinfo);
    void readAdobeAPP13(jpeg_decompress_struct* cinfo);
    void writeAdobeAPP13(jpeg_compress_struct* cinfo);
    void writeSVTRChunk(png_struct_def* png, png_info_def* info);

    uint64_t m_width;
    uint64_t m_height;
    uint64_t m_storedWidth;
    uint64_t m_storedHeight;
    int m_bitDepth;
    int m_stride;
    COLOURTYPE m_colourType;
    int m_jpegQuality;
    bool m_preserveJPEGMetadata;
    Buffer m_pPalette;               // m_paletteSize entries of R, G, B, A
    Buffer m_pIndexed;               // height x m_stride index bytes
    int m_paletteSize;
    bool m_paletteHasAlpha;
    Buffer m_pImage;                 // height x m_stride bytes (createIPP)
    bool m_hasTransparentColour;
    unsigned char m_transparentColour[4];  // R, G, B, grey
    Buffer m_pICCProfile;            // m_iccProfileLength bytes
    uint64_t m_iccProfileLength;
    ImageTag m_tag;
    std::vector<MetadataSegment> m_vMetadataSegments;
    std::vector<MetadataSegment> m_vAPP13Segments;
    uint64_t m_decodeNumber = 0;
};

// Writes `count` index bytes from a packed row of the given depth (8, 4 or 1; most
// significant bits first); any other depth writes nothing.
void expandTo8Bit(const unsigned char* src, int depth, unsigned char* dst, long count);
void expand4To8Bit(const unsigned char* src, unsigned char* dst, long count);
void expand1To8Bit(const unsigned char* src, unsigned char* dst, long count);

} // namespace svtrengine
