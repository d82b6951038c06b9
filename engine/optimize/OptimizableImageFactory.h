// The picture factory of the package drivers: every picture is an OptimizableImage made
// with keepAspect false.
#pragma once

#include "optimize/ICreateOptimizableImage.h"

namespace svtrengine {

class OptimizableImageFactory : public ICreateOptimizableImage {
public:
    IOptimizableImage* CreateOptimizableImage(OPTImageFormat format, TempFile* part, bool noJpeg) override;
};

} // namespace svtrengine
