// Reads the picture tag from a JPEG file on disk, so that a caller can tell whether a
// stand-alone JPEG was produced by this engine before.
#pragma once

#include "foundation/svstring.h"

namespace svtrengine {

class ImageTag;

class FileImageTag {
public:
    FileImageTag() = delete;
    // For a JPEG file that decodes: copies its tag into *tag (empty when it carries none)
    // and returns true. Anything else (not a JPEG, unreadable, undecodable) returns false
    // and leaves *tag untouched.
    static bool getTag(const svstring& path, ImageTag* tag);
    // The file is a JPEG whose tag says it was optimized before.
    static bool isMarkedAlreadyOptimized(const svstring& path);
};

} // namespace svtrengine
