#include "xls/DGCONTAINER.h"

#include <utility>

namespace svtrengine {

namespace {

// Deletes a tree of groups without recursion: how deep groups nest is up to the file.
void deleteGroups(std::vector<_SPGRCONTAINER*>& groups)
{
    std::vector<_SPGRCONTAINER*> pending;
    pending.swap(groups);
    while (!pending.empty()) {
        _SPGRCONTAINER* group = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), group->children.begin(), group->children.end());
        group->children.clear();
        delete group;
    }
}

} // namespace

_SPGRCONTAINER::~_SPGRCONTAINER()
{
    deleteGroups(children);
}

DGCONTAINER::~DGCONTAINER()
{
    deleteGroups(groups);
}

} // namespace svtrengine
