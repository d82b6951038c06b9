// Makes the pictures, so that the part readers never name the implementation.
#pragma once

#include "optimize/IOptimizableImage.h"
#include "records/OPTImageFormat.h"

namespace svtrengine {

class TempFile;

class ICreateOptimizableImage {
public:
    virtual ~ICreateOptimizableImage() {}
    // A new picture over the file holding the part, owned by the caller until it is handed
    // to IOptimizableStream::AddOptimizable. With noJpeg the picture may only become a PNG.
    virtual IOptimizableImage* CreateOptimizableImage(OPTImageFormat format, TempFile* part, bool noJpeg) = 0;
};

} // namespace svtrengine
