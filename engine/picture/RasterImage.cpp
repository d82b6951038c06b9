#include "picture/RasterImage.h"

#include <cstring>
#include <memory>

#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "foundation/TempFile.h"
#include "picture/FastImage.h"
#include "picture/ImageExceptions.h"
#include "picture/NoEOFInputStream.h"

namespace svtrengine {

namespace {

// The picture layer reports its failures as bare texts; callers of the handle get them
// as RasterImageException. Exception objects pass unchanged.
template <class F>
auto translated(F f) -> decltype(f()) {
    try {
        return f();
    } catch (const wchar_t* text) {
        throw RasterImageException(new StringErrorDetail(text));
    }
}

[[noreturn]] void refuse(const wchar_t* text) {
    throw RasterImageException(new StringErrorDetail(text));
}

const unsigned char kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

} // namespace

// ---- RCObject -------------------------------------------------------------------------

RCObject::~RCObject() {}

void RCObject::removeReference() {
    if (--m_refCount == 0)
        delete this;
}

// ---- RasterImage::InternalImage -------------------------------------------------------

RasterImage::InternalImage::InternalImage(InputStream& in, ImageFormat format)
    : m_pFastImage(nullptr), m_animated(false) {
    // The input is read once, into a private copy that the chunk walk and the decoder each
    // read from its start; the copy goes when construction ends.
    TempFile copy(true);
    {
        TempFileOutputStream out(&copy);
        copyBytes(in, out);
        out.close();
    }
    if (format == imgfmt_PNG) {
        TempFileInputStream walk(copy);
        m_animated = checkAnimatedGIF(walk);
    }
    TempFileInputStream data(copy);
    m_pFastImage = translated([&] { return new FastImage(data, static_cast<int>(format)); });
}

RasterImage::InternalImage::InternalImage(const FastImage* image)
    : RCObject(), m_pFastImage(translated([&] { return image->clone(); })), m_animated(false) {}

RasterImage::InternalImage::InternalImage(const InternalImage& other)
    : RCObject(other), m_pFastImage(translated([&] { return other.m_pFastImage->clone(); })),
      m_animated(other.m_animated) {}

RasterImage::InternalImage::~InternalImage() {
    delete m_pFastImage;
}

bool RasterImage::InternalImage::checkAnimatedGIF(InputStream& in) {
    NoEOFInputStream data(in);
    unsigned char signature[8];
    data.read(signature, sizeof signature);
    if (std::memcmp(signature, kPngSignature, sizeof signature) != 0)
        return false;  // not a PNG: the reader refuses it
    for (;;) {
        unsigned char header[8];
        data.read(header, sizeof header);
        unsigned long length = (static_cast<unsigned long>(header[0]) << 24) |
                               (static_cast<unsigned long>(header[1]) << 16) |
                               (static_cast<unsigned long>(header[2]) << 8) | header[3];
        bool animated = std::memcmp(header + 4, "msOG", 4) == 0;
        bool end = std::memcmp(header + 4, "IEND", 4) == 0;
        data.skip(length + 4);  // the data and the CRC, which is not checked here
        if (animated)
            return true;
        if (end)
            return false;
    }
}

// ---- RasterImage ----------------------------------------------------------------------

RasterImage::RasterImage(InputStream& in, ImageFormat format) : m_rcImage(new InternalImage(in, format)) {}

RasterImage::RasterImage(InputStream& in, unsigned long n, ImageFormat format)
    : m_rcImage(decode(in, n, format)) {}

RasterImage::InternalImage* RasterImage::decode(InputStream& in, unsigned long n, ImageFormat format) {
    LimitedInputStream limited(in, n);
    return new InternalImage(limited, format);
}

RasterImage::RasterImage(const RasterImage& other) : m_rcImage(other.m_rcImage) {}

RasterImage::~RasterImage() {}

int RasterImage::width() const {
    return static_cast<int>(m_rcImage->m_pFastImage->width());
}

int RasterImage::height() const {
    return static_cast<int>(m_rcImage->m_pFastImage->height());
}

bool RasterImage::isAnimated() const {
    return m_rcImage->m_animated;
}

bool RasterImage::isTransparent() {
    return m_rcImage->m_pFastImage->isTransparent();
}

unsigned long RasterImage::rawSize() const {
    return static_cast<unsigned long>(m_rcImage->m_pFastImage->rawSize());
}

ImageTag& RasterImage::tag() {
    return m_rcImage->m_pFastImage->tag();
}

int RasterImage::jpegQuality() const {
    return m_rcImage->m_pFastImage->jpegQuality();
}

void RasterImage::jpegQuality(int level) {
    prepareForChange();
    m_rcImage->m_pFastImage->jpegQuality(level);
}

bool RasterImage::preserveJPEGMetadata() const {
    return m_rcImage->m_pFastImage->preserveJPEGMetadata();
}

void RasterImage::preserveJPEGMetadata(bool keep) {
    prepareForChange();
    m_rcImage->m_pFastImage->preserveJPEGMetadata(keep);
}

void RasterImage::crop(int x, int y, int width, int height) {
    if (width < 1 || height < 1)
        refuse(L"Crop attempted with width or height <= 0");
    // Sums in 64 bits: x + width may exceed the largest int.
    if (x < 0 || y < 0 || int64_t(x) + width > this->width() || int64_t(y) + height > this->height())
        refuse(L"Out-of-bounds crop attempted");
    prepareForChange();
    translated([&] { m_rcImage->m_pFastImage->crop(x, y, width, height); });
}

void RasterImage::resample(int width, int height) {
    if (width <= 0 || height <= 0)
        refuse(L"Resample attempted with width or height <= 0");
    prepareForChange();
    translated([&] { m_rcImage->m_pFastImage->resample(width, height); });
}

void RasterImage::write(OutputStream& out, ImageFormat format) const {
    translated([&] { m_rcImage->m_pFastImage->write(out, static_cast<int>(format)); });
}

void RasterImage::write(TempFile& file, ImageFormat format) const {
    TempFileOutputStream out(&file);
    write(out, format);
    out.close();
}

void RasterImage::prepareForChange() {
    if (m_rcImage->isShared()) {
        RCPtr<InternalImage> own(new InternalImage(m_rcImage->m_pFastImage));
        own->m_animated = m_rcImage->m_animated;
        m_rcImage = own;
    }
}

// ---- RasterImageWrapper ---------------------------------------------------------------

RasterImageWrapper::RasterImageWrapper(RasterImage& image, EMode mode)
    : m_mode(mode), m_image(image), m_tagCopy(image.tag()), m_recordedWidth(image.width()),
      m_recordedHeight(image.height()) {}

RasterImageWrapper::~RasterImageWrapper() {}

ImageTag& RasterImageWrapper::tag() {
    return applies() ? m_image.tag() : m_tagCopy;
}

// In apply mode the picture changes first, so a refused operation leaves the recorded
// size matching the picture.
void RasterImageWrapper::crop(int x, int y, int width, int height) {
    if (applies())
        m_image.crop(x, y, width, height);
    m_recordedWidth = width;
    m_recordedHeight = height;
}

void RasterImageWrapper::resample(int width, int height) {
    if (applies())
        m_image.resample(width, height);
    m_recordedWidth = width;
    m_recordedHeight = height;
}

} // namespace svtrengine
