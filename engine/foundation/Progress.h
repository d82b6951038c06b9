// Progress reporting, cancellation and the question about embedded documents.
#pragma once

#include <string>

namespace svtrengine {

class Progress {
public:
    virtual ~Progress() = default;
    // The work is complete: show 100 %.
    virtual void fillBar() = 0;
    // May embedded documents be flattened? (asked at most once per package, empty name)
    virtual bool flattenEmbeddedObjects(const std::wstring& name) = 0;
    // Announces more units of work to come.
    virtual void size(unsigned int units, bool flag) = 0;
    // Reports units done; true means the user asked to cancel.
    virtual bool update(unsigned int units, bool flag) = 0;
};

} // namespace svtrengine
