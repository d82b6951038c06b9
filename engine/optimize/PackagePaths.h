// Arithmetic on the part names of a package.
#pragma once

#include "foundation/svstring.h"

namespace svtrengine {

// The relationship target that leads from a part in `fromPart`'s folder to `toPart` (both
// package paths without a leading "/"): "../media/image1.png" from ppt/slides/slide1.xml.
svstring relativeTarget(const svstring& fromPart, const svstring& toPart);

} // namespace svtrengine
