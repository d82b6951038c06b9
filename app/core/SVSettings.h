// The options of one run as the engine reads them. The fields are written by the run (before
// the engine starts) and by the flatten question (while the engine waits for its answer), so
// they are never written while the engine reads them.
#pragma once

#include "foundation/Settings.h"

#include <string>

class SVSettings : public svtrengine::Settings {
public:
    bool allowCropping() const override { return allowCropping_; }
    bool allowResizing() const override { return allowResizing_; }
    int dotsPerInch() const override { return dotsPerInch_; }
    // The same answer for every object: the name is not looked at.
    bool flattenEmbeddedObjects(std::wstring) const override { return flattenEmbeddedObjects_; }
    bool allowJpeg() const override { return allowJpeg_; }
    int jpegFileMinPixelSize() const override { return jpegFileMinPixelSize_; }
    int jpegQualityJPEG() const override { return jpegQualityJPEG_; }
    int jpegQuality() const override { return jpegQuality_; }
    double jpegThreshold() const override { return jpegThreshold_; }
    bool preserveJPEGMetadata() const override { return preserveJPEGMetadata_; }
    int targetHeight() const override { return targetHeight_; }
    int targetWidth() const override { return targetWidth_; }

    bool allowCropping_ = true;
    bool allowResizing_ = true;
    int dotsPerInch_ = 100;
    bool flattenEmbeddedObjects_ = true;
    bool allowJpeg_ = true;
    int jpegFileMinPixelSize_ = 1470000;
    int jpegQualityJPEG_ = 7;
    int jpegQuality_ = 7;
    double jpegThreshold_ = 0.1;
    bool preserveJPEGMetadata_ = false;
    int targetHeight_ = 1200;
    int targetWidth_ = 1600;
};
