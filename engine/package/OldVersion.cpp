/*
 * Refuses PowerPoint 4 and 95 storages: construction probes for their streams and throws when one
 * opens.
 */
#include "package/OldVersion.h"

#include "storage/OLEStorage.h"
#include "storage/OLEStream.h"

namespace svtrengine {

OldVersion::OldVersion(const OLEStorage& storage)
{
    bool old;
    {
        OLEStream stream;
        // Header is tried only when PP40 fails to open.
        old = stream.open(storage, L"PP40") || stream.open(storage, L"Header");
    }
    if (old)
        throw OldVersionException(new StringErrorDetail(L"Old version of PowerPoint"));
}

OldVersion::~OldVersion() {}

} // namespace svtrengine
