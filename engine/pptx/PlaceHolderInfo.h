// The placeholder a picture stands in: the raw "type" and "idx" texts of its p:ph, each ""
// when absent. No defaults are applied: a missing type is not read as a content placeholder.
#pragma once

#include "foundation/svstring.h"

namespace svtrengine {

struct PlaceHolderInfo {
    svstring type;
    svstring idx;
};

} // namespace svtrengine
