// What the caller allows the engine to do to a presentation, and how far.
#pragma once

#include <string>

namespace svtrengine {

class Settings {
public:
    virtual ~Settings() = default;
    // Pictures may be cropped to the part that is shown.
    virtual bool allowCropping() const = 0;
    // Pictures may be scaled down to their displayed size.
    virtual bool allowResizing() const = 0;
    // Pixels kept per inch of displayed size when scaling down.
    virtual int dotsPerInch() const = 0;
    // Embedded documents may be replaced by their pictures (the engine passes an empty name).
    virtual bool flattenEmbeddedObjects(std::wstring name) const = 0;
    // Pictures may be re-encoded as JPEG.
    virtual bool allowJpeg() const = 0;
    // A JPEG with fewer pixels (width x height) than this is left alone.
    virtual int jpegFileMinPixelSize() const = 0;
    // Not read by the engine.
    virtual int jpegQualityJPEG() const = 0;
    // Quality level of JPEG output; its low four bits go into the picture tag.
    virtual int jpegQuality() const = 0;
    // Compressed-to-raw size ratio from which an opaque non-JPEG picture is re-encoded as JPEG;
    // a picture that compresses better than this (drawings, screenshots) stays PNG.
    virtual double jpegThreshold() const = 0;
    // A re-encoded JPEG keeps the metadata segments of the picture it replaces.
    virtual bool preserveJPEGMetadata() const = 0;
    // The display the presentation is meant for, in pixels.
    virtual int targetHeight() const = 0;
    virtual int targetWidth() const = 0;
};

} // namespace svtrengine
