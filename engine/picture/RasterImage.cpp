#include "picture/RasterImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "foundation/TempFile.h"
#include "picture/FastImage.h"
#include "picture/ImageExceptions.h"
#include "picture/NoEOFInputStream.h"
#include "picture/PictureWork.h"
#include "picture/TeeInputStream.h"
#include "picture/UnexpectedEOFException.h"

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

// "Everything up to the end of the input."
const unsigned long kToTheEnd = ULONG_MAX;

// Streams over a file or memory, whose position can be read and set at will. (Decorators are
// left out: some pass a seek to the stream they wrap while counting positions of their own.)
bool isRewindable(const InputStream& in) {
    const std::type_info& type = typeid(in);
    return type == typeid(TempFileInputStream) || type == typeid(FileInputStream) ||
           type == typeid(MemoryInputStream);
}

// The bytes [start, end) that the next n bytes of a rewindable stream are (fewer where the
// stream ends first). False, with the position unchanged, where the positions do not fit the
// stream's int offsets.
bool findRange(InputStream& in, unsigned long n, int& start, int64_t& end) {
    try {
        start = in.tell();
    } catch (const Exception&) {
        return false;
    }
    int64_t streamEnd = -1;
    try {
        in.seek(0, 2);
        streamEnd = in.tell();
    } catch (const Exception&) {
    }
    in.seek(start, 0);
    if (streamEnd < 0)
        return false;
    const int64_t available = std::max<int64_t>(streamEnd - start, 0);
    end = start + (uint64_t(available) <= n ? available : int64_t(n));
    return true;
}

// Reads what is left of the stream, so that it ends where a whole copy would leave it.
void drain(InputStream& in) {
    std::vector<unsigned char> buffer(64 * 1024);
    while (in.read(buffer.data(), static_cast<unsigned long>(buffer.size())) == buffer.size()) {
    }
}

// The PNG chunk walk of checkAnimatedGIF over the bytes [start, end) of a rewindable stream,
// seeking over chunk data instead of reading it. Throws UnexpectedEOFException where the
// walk reading the bytes would.
bool walkBySeeking(InputStream& in, int64_t start, int64_t end) {
    int64_t position = start;
    auto take = [&](unsigned char* buffer, int64_t n) {
        if (n > end - position)
            throw UnexpectedEOFException(nullptr);
        if (in.read(buffer, static_cast<unsigned long>(n)) != static_cast<unsigned long>(n))
            throw UnexpectedEOFException(nullptr);
        position += n;
    };
    unsigned char signature[8];
    take(signature, sizeof signature);
    if (std::memcmp(signature, kPngSignature, sizeof signature) != 0)
        return false;
    for (;;) {
        unsigned char header[8];
        take(header, sizeof header);
        const int64_t length = (int64_t(header[0]) << 24) | (int64_t(header[1]) << 16) | (int64_t(header[2]) << 8) |
                               int64_t(header[3]);
        if (length + 4 > end - position)
            throw UnexpectedEOFException(nullptr);
        position += length + 4;  // the data and the CRC, which is not checked here
        in.seek(static_cast<int>(position), 0);
        if (std::memcmp(header + 4, "msOG", 4) == 0)
            return true;
        if (std::memcmp(header + 4, "IEND", 4) == 0)
            return false;
    }
}

} // namespace

// ---- RCObject -------------------------------------------------------------------------

RCObject::~RCObject() {}

void RCObject::removeReference() {
    if (--m_refCount == 0)
        delete this;
}

// ---- RasterImage::InternalImage -------------------------------------------------------

RasterImage::InternalImage::InternalImage(InputStream& in, unsigned long n, ImageFormat format,
                                          const SizeHint& hint)
    : m_pFastImage(nullptr), m_animated(false) {
    auto decodeFrom = [&](InputStream& data) {
        PictureWorkObserver* observer = pictureWorkObserver();
        if (!observer) {
            m_pFastImage = translated([&] {
                return new FastImage(data, static_cast<int>(format), hint.minWidth, hint.minHeight);
            });
            return;
        }
        // Observed: the bytes the decoder reads are kept for the observer.
        MemoryOutputStream read;
        TeeInputStream tee(data, read);
        m_pFastImage = translated([&] {
            return new FastImage(tee, static_cast<int>(format), hint.minWidth, hint.minHeight);
        });
        const uint64_t number = nextPictureDecode();
        m_pFastImage->decodeNumber(number);
        const int denominator =
            format == imgfmt_JPEG ? FastImage::jpegScaleDenominator(m_pFastImage->storedWidth(),
                                                                    m_pFastImage->storedHeight(), hint.minWidth,
                                                                    hint.minHeight)
                                  : 1;
        observer->decoded(number, static_cast<int>(format), read.data(), denominator, m_pFastImage->width(),
                          m_pFastImage->height());
    };

    // A stream over a file or memory is read where it lies: the chunk walk seeks over the
    // chunk data, and the decoder reads from the start again.
    int start = 0;
    int64_t end = 0;
    if (isRewindable(in) && findRange(in, n, start, end)) {
        // Whatever happens, the input is left just after the picture's bytes.
        try {
            if (format == imgfmt_PNG) {
                m_animated = walkBySeeking(in, start, end);
                in.seek(start, 0);
            }
            LimitedInputStream data(in, static_cast<unsigned long>(end - start));
            decodeFrom(data);
        } catch (...) {
            try {
                in.seek(static_cast<int>(end), 0);
            } catch (...) {
                // the decoder's failure is the one reported
            }
            throw;
        }
        in.seek(static_cast<int>(end), 0);
        return;
    }

    if (format == imgfmt_PNG) {
        // Any other stream can be read only once: it is copied, and the chunk walk and the
        // decoder each read the copy from its start. The copy goes when construction ends.
        TempFile copy(true);
        {
            TempFileOutputStream out(&copy);
            if (n == kToTheEnd) {
                copyBytes(in, out);
            } else {
                LimitedInputStream limited(in, n);
                copyBytes(limited, out);
            }
            out.close();
        }
        {
            TempFileInputStream walk(copy);
            m_animated = checkAnimatedGIF(walk);
        }
        TempFileInputStream data(copy);
        decodeFrom(data);
        return;
    }

    // Other formats need a single pass: the decoder reads the stream itself, and what it
    // leaves unread is passed over, also when it fails.
    LimitedInputStream data(in, n);
    try {
        decodeFrom(data);
    } catch (...) {
        try {
            drain(data);
        } catch (...) {
            // the decoder's failure is the one reported
        }
        throw;
    }
    drain(data);
}

RasterImage::InternalImage::InternalImage(const FastImage* image)
    : RCObject(), m_pFastImage(translated([&] { return image->clone(); })), m_animated(false) {}

RasterImage::InternalImage::InternalImage(FastImage* image, bool)
    : RCObject(), m_pFastImage(image), m_animated(false) {}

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

RasterImage::RasterImage(InputStream& in, ImageFormat format)
    : m_rcImage(new InternalImage(in, kToTheEnd, format, SizeHint())) {}

RasterImage::RasterImage(InputStream& in, unsigned long n, ImageFormat format)
    : m_rcImage(decode(in, n, format, SizeHint())) {}

RasterImage::RasterImage(InputStream& in, unsigned long n, ImageFormat format, const SizeHint& hint)
    : m_rcImage(decode(in, n, format, hint)) {}

RasterImage::InternalImage* RasterImage::decode(InputStream& in, unsigned long n, ImageFormat format,
                                                const SizeHint& hint) {
    return new InternalImage(in, n, format, hint);
}

RasterImage::SizeHint RasterImage::shrinkHint(int width, int height, double regionWidth, double regionHeight,
                                              double targetWidth, double targetHeight) {
    SizeHint hint;
    if (!(width >= 1 && height >= 1 && regionWidth >= 1 && regionHeight >= 1 && targetWidth >= 1 &&
          targetHeight >= 1 && targetWidth * 2 <= regionWidth && targetHeight * 2 <= regionHeight))
        return hint;
    hint.minWidth = static_cast<int>(std::ceil((targetWidth + 2) * width / regionWidth));
    hint.minHeight = static_cast<int>(std::ceil((targetHeight + 2) * height / regionHeight));
    return hint;
}

void RasterImage::readJPEGHeader(InputStream& in, unsigned long n, int* width, int* height, ImageTag* tag) {
    LimitedInputStream limited(in, n);
    uint64_t w = 0, h = 0;
    ImageTag found;
    translated([&] { FastImage::readJPGHeader(limited, w, h, found); });
    if (w > uint64_t(INT_MAX) || h > uint64_t(INT_MAX))
        refuse(L"Out of memory");
    if (width)
        *width = static_cast<int>(w);
    if (height)
        *height = static_cast<int>(h);
    if (tag)
        *tag = found;
}

RasterImage::RasterImage(const RasterImage& other) : m_rcImage(other.m_rcImage) {}

RasterImage::~RasterImage() {}

int RasterImage::width() const {
    return static_cast<int>(m_rcImage->m_pFastImage->width());
}

int RasterImage::height() const {
    return static_cast<int>(m_rcImage->m_pFastImage->height());
}

int RasterImage::storedWidth() const {
    return static_cast<int>(m_rcImage->m_pFastImage->storedWidth());
}

int RasterImage::storedHeight() const {
    return static_cast<int>(m_rcImage->m_pFastImage->storedHeight());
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
    if (m_rcImage->isShared()) {
        // A shared picture stays as it is: the region is copied out of it straight away
        // rather than copying the whole picture first.
        replaceShared(translated([&] { return m_rcImage->m_pFastImage->croppedCopy(x, y, width, height); }));
        return;
    }
    translated([&] { m_rcImage->m_pFastImage->crop(x, y, width, height); });
}

void RasterImage::resample(int width, int height) {
    if (width <= 0 || height <= 0)
        refuse(L"Resample attempted with width or height <= 0");
    if (m_rcImage->isShared()) {
        if (FastImage* resampled = translated([&] { return m_rcImage->m_pFastImage->resampledCopy(width, height); })) {
            replaceShared(resampled);
            return;
        }
    }
    prepareForChange();
    translated([&] { m_rcImage->m_pFastImage->resample(width, height); });
}

void RasterImage::replaceShared(FastImage* image) {
    std::unique_ptr<FastImage> owned(image);
    RCPtr<InternalImage> own(new InternalImage(owned.get(), true));
    owned.release();
    own->m_animated = m_rcImage->m_animated;
    m_rcImage = own;
}

void RasterImage::write(OutputStream& out, ImageFormat format) const {
    const FastImage& image = *m_rcImage->m_pFastImage;
    translated([&] { m_rcImage->m_pFastImage->write(out, static_cast<int>(format)); });
    if (PictureWorkObserver* observer = pictureWorkObserver())
        if (format == imgfmt_PNG || format == imgfmt_JPEG)
            observer->encoded(image.decodeNumber(), static_cast<int>(format), image.jpegQuality(), image.width(),
                              image.height());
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
    : m_mode(mode), m_image(&image), m_tagCopy(image.tag()), m_recordedWidth(image.width()),
      m_recordedHeight(image.height()) {}

RasterImageWrapper::RasterImageWrapper(int width, int height, const ImageTag& tag)
    : m_mode(mode_Simulate), m_image(nullptr), m_tagCopy(tag), m_recordedWidth(width), m_recordedHeight(height) {}

RasterImageWrapper::~RasterImageWrapper() {}

ImageTag& RasterImageWrapper::tag() {
    return applies() ? m_image->tag() : m_tagCopy;
}

// In apply mode the picture changes first, so a refused operation leaves the recorded
// size matching the picture.
void RasterImageWrapper::crop(int x, int y, int width, int height) {
    if (applies())
        m_image->crop(x, y, width, height);
    m_recordedWidth = width;
    m_recordedHeight = height;
}

void RasterImageWrapper::resample(int width, int height) {
    if (applies())
        m_image->resample(width, height);
    m_recordedWidth = width;
    m_recordedHeight = height;
}

} // namespace svtrengine
