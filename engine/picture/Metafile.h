// The entry point for metafile pictures: copies an EMF or WMF into a temporary file, reads
// it, and hands on the one bitmap it draws as a picture.
#pragma once

#include <memory>

#include "foundation/TempFile.h"

namespace svtrengine {

class InputStream;
class MetafileReader;
class RasterImage;

class Metafile {
public:
    // Copies at most `size` bytes of the input and reads them as EMF (isEMF) or WMF. A
    // metafile that cannot be read is no error: it simply yields no picture. Failures of
    // the input stream itself or of the temporary copy are thrown.
    Metafile(InputStream& input, bool isEMF, unsigned long size);
    Metafile(const Metafile&) = delete;
    Metafile& operator=(const Metafile&) = delete;
    virtual ~Metafile();

    // A new picture that the caller owns, holding the bitmap cropped to what the metafile
    // shows; null when the metafile is not one bitmap that fills its frame.
    RasterImage* rasterImage() const;
    // The size that the metafile's header announces (0 when it could not be read).
    unsigned long sizeBytes() const;

private:
    std::unique_ptr<MetafileReader> m_reader;
    TempFile m_copy;
    TempFileInputStream m_copyStream;
};

} // namespace svtrengine
