// Exceptions of picture processing. The decoders themselves throw bare wide texts;
// RasterImage turns those into RasterImageException.
#pragma once

#include "foundation/Exception.h"

namespace svtrengine {

class RasterImageException : public Exception {
public:
    explicit RasterImageException(ErrorDetail* detail = nullptr) : Exception(detail) {}
    svstring typeDescription() const override { return L"Raster image processing exception"; }
};

class CMYKJpegNotSupportedException : public RasterImageException {
public:
    explicit CMYKJpegNotSupportedException(ErrorDetail* detail = nullptr) : RasterImageException(detail) {}
    svstring typeDescription() const override { return L"CMYK JPEG not supported exception"; }
};

class FatalImageException : public Exception {
public:
    explicit FatalImageException(ErrorDetail* detail = nullptr) : Exception(detail) {}
    svstring typeDescription() const override { return L"Fatal image exception"; }
};

} // namespace svtrengine
