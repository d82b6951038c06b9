// One use of a picture part in one XML part of a package. Plain data: copied and assigned
// field by field. All paths are archive paths (no leading "/").
#pragma once

#include "foundation/svstring.h"

namespace svtrengine {

struct PPTXPicInfo {
    // The picture part (for an embedded object: its preview picture).
    svstring imagePath;
    // The relationship id by which the referencing part names the picture.
    svstring relId;
    // The part that holds that reference.
    svstring partPath;
    // "pic:" i ":" n or "bkg:" i ":" n: lets the crop writer find the referencing element
    // again; empty for embedded objects of presentations and workbooks.
    svstring subLocation;
    // The picture's OPTImageFormat; 0 until the part has been sniffed.
    int format = 0;
    // The shared picture's index in the document stream (the same for every use of a part).
    int imageIndex = 0;
    // This use's crop target in that picture.
    int cropIndex = 0;
};

} // namespace svtrengine
