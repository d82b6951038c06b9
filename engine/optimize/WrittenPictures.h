// The picture parts a package driver has replaced in one write.
#pragma once

#include "foundation/svstring.h"
#include "records/PPTXOptimizedImageInfo.h"

#include <unordered_set>
#include <vector>

namespace svtrengine {

// The picture parts replaced in one write: in the order written (the list the content types
// are declared from) and by path, so that a part used many times is found at once.
class WrittenPictures {
public:
    explicit WrittenPictures(std::vector<PPTXOptimizedImageInfo>& list);
    bool Contains(const svstring& imagePath) const { return m_paths.count(imagePath) != 0; }
    void Add(const PPTXOptimizedImageInfo& record);

private:
    std::vector<PPTXOptimizedImageInfo>& m_list;
    std::unordered_set<svstring> m_paths;
};

} // namespace svtrengine
