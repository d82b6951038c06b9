/*
 * Builds a relationship target by splitting both paths at "/" and dropping the source part's own
 * name. It then climbs with "../" out of each source folder the two paths do not share and
 * descends through the rest of the target path.
 */
#include "optimize/PackagePaths.h"

#include <vector>

namespace svtrengine {

svstring relativeTarget(const svstring& fromPart, const svstring& toPart)
{
    auto segments = [](const svstring& path) {
        std::vector<svstring> result;
        svstring::size_type start = 0;
        for (;;) {
            const svstring::size_type slash = path.find(L'/', start);
            if (slash == svstring::npos) {
                result.push_back(path.substr(start));
                return result;
            }
            result.push_back(path.substr(start, slash - start));
            start = slash + 1;
        }
    };
    std::vector<svstring> from = segments(fromPart);
    from.pop_back(); // the part's own name: targets start in its folder
    const std::vector<svstring> to = segments(toPart);
    std::size_t common = 0;
    // The target's last segment, its file name, never joins the common prefix, so it always ends
    // the result. For ppt/slides/slide1.xml to ppt/media/image1.png only "ppt" is shared, giving
    // "../" then "media/image1.png".
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common])
        ++common;
    svstring target;
    for (std::size_t i = common; i < from.size(); ++i)
        target += L"../";
    for (std::size_t i = common; i < to.size(); ++i)
        target += (i == common ? L"" : L"/") + to[i];
    return target;
}

} // namespace svtrengine
