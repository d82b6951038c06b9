// A picture part that the writer has already replaced, so that a part used several times
// is replaced once, and the predicate that finds it by part path.
#pragma once

#include "foundation/svstring.h"

namespace svtrengine {

struct PPTXOptimizedImageInfo {
    // The picture part as found.
    svstring imagePath;
    // The extension (with its dot) the part has after writing.
    svstring newExtension;
    // The part was given a new name because its format changed.
    bool formatChanged = false;
};

// Matches a record whose imagePath equals the held path exactly (case-sensitive).
class PPTXOptImageInfoIt {
public:
    explicit PPTXOptImageInfoIt(const svstring& path) : m_path(path) {}
    bool operator()(const PPTXOptimizedImageInfo& info) const { return info.imagePath == m_path; }

private:
    svstring m_path;
};

} // namespace svtrengine
