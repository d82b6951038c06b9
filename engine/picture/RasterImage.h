// The picture handle: a cheap, copyable reference to one decoded picture. Copies share
// the picture; a handle about to change a shared picture first takes a private copy.
#pragma once

#include <cstdint>

#include "picture/ImageExceptions.h"
#include "picture/ImageTag.h"

namespace svtrengine {

class FastImage;
class InputStream;
class OutputStream;
class TempFile;

// Base of reference-counted objects held through RCPtr.
class RCObject {
public:
    void addReference() { ++m_refCount; }
    // At zero the object deletes itself.
    void removeReference();
    void markUnshareable() { m_shareable = false; }
    bool isShareable() const { return m_shareable; }
    bool isShared() const { return m_refCount >= 2; }

protected:
    RCObject() : m_refCount(0), m_shareable(true) {}
    // A copy is a new object: nothing is taken from the source.
    RCObject(const RCObject&) : m_refCount(0), m_shareable(true) {}
    RCObject& operator=(const RCObject&) { return *this; }
    virtual ~RCObject() = 0;

private:
    uint64_t m_refCount;
    bool m_shareable;
};

// Smart pointer over an RCObject-derived T; a pointee that is not shareable is copied.
template <class T>
class RCPtr {
public:
    RCPtr(T* pointee = nullptr) : m_pointee(pointee) { init(); }
    RCPtr(const RCPtr& other) : m_pointee(other.m_pointee) { init(); }
    ~RCPtr() {
        if (m_pointee != nullptr)
            m_pointee->removeReference();
    }
    RCPtr& operator=(const RCPtr& other) {
        if (m_pointee != other.m_pointee) {
            T* old = m_pointee;
            m_pointee = other.m_pointee;
            init();
            if (old != nullptr)
                old->removeReference();
        }
        return *this;
    }
    T* operator->() const { return m_pointee; }
    T& operator*() const { return *m_pointee; }
    T* get() const { return m_pointee; }

private:
    void init() {
        if (m_pointee == nullptr)
            return;
        if (!m_pointee->isShareable())
            m_pointee = new T(*m_pointee);
        m_pointee->addReference();
    }

    T* m_pointee;
};

class RasterImage {
public:
    // The format a caller names; the handle never sniffs the data.
    enum ImageFormat : int {
        imgfmt_None = 0,
        imgfmt_PNG = 1,
        imgfmt_JPEG = 2,
        imgfmt_TIFF = 3,      // no reader: an empty picture
        imgfmt_BMP = 4,       // 16- and 32-bit pixels arrive as 24-bit
        imgfmt_BMPAlpha = 5   // 32-bit pixels keep their alpha
    };

    // What a caller knows before decoding about the pixels it will use: the picture may be
    // decoded smaller than stored as long as it keeps at least minWidth x minHeight pixels.
    // Only JPEG pictures use it (libjpeg's DCT scaling: 1/2, 1/4 or 1/8 of each side); 0
    // asks for the full size.
    struct SizeHint {
        int minWidth = 0;
        int minHeight = 0;
    };

    // Decodes everything the input yields until its end; the input is left at its end.
    RasterImage(InputStream& in, ImageFormat format);
    // Decodes at most the next n bytes; the input is left just after them (also when the
    // decoding fails).
    RasterImage(InputStream& in, unsigned long n, ImageFormat format);
    // The same with a size hint.
    RasterImage(InputStream& in, unsigned long n, ImageFormat format, const SizeHint& hint);
    // Reads a JPEG among the next n bytes only as far as its frame header: the stored size and
    // the picture tag found before it (a tag further on is not seen). RasterImageException
    // for what is no JPEG. Any pointer may be null.
    static void readJPEGHeader(InputStream& in, unsigned long n, int* width, int* height, ImageTag* tag);
    // The hint for a picture stored width x height of which a region regionWidth x
    // regionHeight (in stored pixels) is kept and brought to targetWidth x targetHeight:
    // reduced only when the target is at most half the region on both axes, and then keeping
    // for the region the target's pixels plus two on each axis, which cover the rounding of
    // the region's edges at the smaller scale. The full size otherwise.
    static SizeHint shrinkHint(int width, int height, double regionWidth, double regionHeight, double targetWidth,
                               double targetHeight);
    // Shares the other handle's picture.
    RasterImage(const RasterImage& other);
    RasterImage& operator=(const RasterImage& other) = default;
    virtual ~RasterImage();

    int width() const;
    int height() const;
    // The size the picture has in its file, whatever size it was decoded at; unchanged by
    // crop and resample.
    int storedWidth() const;
    int storedHeight() const;
    // The PNG carried the chunk in which Office keeps an animated GIF.
    bool isAnimated() const;
    bool isTransparent();
    unsigned long rawSize() const;
    // For reading: callers never change a tag through a handle, so no copy is taken.
    ImageTag& tag();

    int jpegQuality() const;
    void jpegQuality(int level);
    bool preserveJPEGMetadata() const;
    void preserveJPEGMetadata(bool keep);

    // The rectangle whose top-left pixel is (x, y); refused (RasterImageException) when
    // empty or reaching outside the picture, before anything changes.
    void crop(int x, int y, int width, int height);
    void resample(int width, int height);

    // Format 1 PNG, 2 JPEG; any other format writes nothing.
    void write(OutputStream& out, ImageFormat format) const;
    // The same into a temporary file, which is truncated first.
    void write(TempFile& file, ImageFormat format) const;

private:
    friend struct RasterImageTestAccess;

    // The holder shared by handles.
    class InternalImage : public RCObject {
    public:
        // Decodes the next n bytes of the input (all of it for ULONG_MAX).
        InternalImage(InputStream& in, unsigned long n, ImageFormat format, const SizeHint& hint);
        // A holder of a clone of the picture.
        explicit InternalImage(const FastImage* image);
        // A holder that takes the picture itself (the flag only tells the two apart).
        InternalImage(FastImage* image, bool adopt);
        InternalImage(const InternalImage& other);
        InternalImage& operator=(const InternalImage&) = delete;
        ~InternalImage() override;

        // The PNG chunk walk: true when a "msOG" chunk comes before "IEND".
        static bool checkAnimatedGIF(InputStream& in);

        FastImage* m_pFastImage;
        bool m_animated;
    };

    static InternalImage* decode(InputStream& in, unsigned long n, ImageFormat format, const SizeHint& hint);
    // Copy-on-write: a shared picture is replaced by a private clone.
    void prepareForChange();
    // Holds `image` (a changed copy of the shared picture) in place of the shared one.
    void replaceShared(FastImage* image);

    RCPtr<InternalImage> m_rcImage;
};

// Runs sizing code over a handle for real (mode_Apply) or only measures it
// (mode_Simulate: the sizes are recorded, nothing is checked or changed).
class RasterImageWrapper {
public:
    enum EMode : int { mode_Simulate = 0, mode_Apply = 1 };

    // The handle is borrowed and must outlive the wrapper.
    RasterImageWrapper(RasterImage& image, EMode mode);
    // Measures only (mode_Simulate), for a picture of that size and tag not decoded yet.
    RasterImageWrapper(int width, int height, const ImageTag& tag);
    RasterImageWrapper(const RasterImageWrapper&) = delete;
    RasterImageWrapper& operator=(const RasterImageWrapper&) = delete;
    virtual ~RasterImageWrapper();

    int width() const { return m_recordedWidth; }
    int height() const { return m_recordedHeight; }
    // mode_Apply: the picture's own tag; otherwise the copy taken at construction.
    ImageTag& tag();
    void crop(int x, int y, int width, int height);
    void resample(int width, int height);

private:
    bool applies() const { return m_mode == mode_Apply; }

    EMode m_mode;
    RasterImage* m_image;  // null when measuring a picture not decoded
    ImageTag m_tagCopy;
    int m_recordedWidth;
    int m_recordedHeight;
};

} // namespace svtrengine
