/*
 * Makes every requested picture an OptimizableImage over the given part, passing false as the
 * third argument and noJpeg unchanged.
 */
#include "optimize/OptimizableImageFactory.h"

#include "optimize/OptimizableImage.h"

namespace svtrengine {

IOptimizableImage* OptimizableImageFactory::CreateOptimizableImage(OPTImageFormat format, TempFile* part,
                                                                   bool noJpeg)
{
    return new OptimizableImage(format, part, false, noJpeg);
}

} // namespace svtrengine
