// Refuses PowerPoint 4 and PowerPoint 95 compound files, which the engine cannot rewrite.
#pragma once

#include "foundation/Exception.h"

namespace svtrengine {

class OLEStorage;

// The Word and Excel 97-2003 drivers throw it too, with their own detail text; the type text
// stays the same for every instance.
SVTR_DECLARE_EXCEPTION(OldVersionException, Exception, L"Old version of PowerPoint")

// A guard: constructing it is the check. OldVersionException with the detail
// "Old version of PowerPoint" when the storage holds a "PP40" or a "Header" stream (the
// streams of PowerPoint 4 and 95); the storage's Exception "Invalid read stream handle" when
// it has no read storage.
class OldVersion {
public:
    explicit OldVersion(const OLEStorage& storage);
    virtual ~OldVersion();
    OldVersion(const OldVersion&) = delete;
    OldVersion& operator=(const OldVersion&) = delete;
};

} // namespace svtrengine
