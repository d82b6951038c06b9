// The picture already made for a picture part, among the uses and objects a package reader
// has gathered so far.
#pragma once

#include "foundation/svstring.h"
#include "records/OOEmbeddedInfo.h"
#include "records/PPTXPicInfo.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace svtrengine {

// Finds the picture already made for a picture part among the uses and objects read so far,
// without scanning them per question: both lists only grow while a package is read, so each
// entry is looked at once. The answer is the one a scan would give: the first use of the part,
// else the first object whose preview it is and whose format is known (an object with an
// unrecognised preview made no picture).
class PictureFinder {
public:
    // The stream index of the part's picture, or -1.
    int Find(const std::vector<PPTXPicInfo>& uses, const std::vector<OOEmbeddedInfo>& objects,
             const svstring& imagePath);

private:
    // Takes in what the lists gained since the last question; starts over on other lists or
    // on lists that shrank.
    void catchUp(const std::vector<PPTXPicInfo>& uses, const std::vector<OOEmbeddedInfo>& objects);

    const std::vector<PPTXPicInfo>* m_uses = nullptr;
    const std::vector<OOEmbeddedInfo>* m_objects = nullptr;
    std::size_t m_usesSeen = 0;
    std::size_t m_objectsSeen = 0;
    std::unordered_map<svstring, int> m_byUse;
    std::unordered_map<svstring, int> m_byObject;
};

} // namespace svtrengine
