/*
 * Both constructors are the check itself: a compound file asks its storage for the document
 * version, a package reads AppVersion through AppData, and a newer answer throws.
 */
#include "package/NewVersion.h"

#include "package/AppData.h"
#include "storage/OLEStorage.h"

namespace svtrengine {

const int lNewOfficeXMLVersion = 17;
const int lNewOfficeDocumentVersion = 0x110000;

NewVersion::NewVersion(OLEStorage& storage)
{
    if (storage.isNewVersion(lNewOfficeDocumentVersion))
        throw NewVersionException(new StringErrorDetail(L"not yet supported"));
}

NewVersion::NewVersion(const svstring& path)
{
    bool newer;
    {
        AppData appData(path);
        newer = appData.isNewVersion(lNewOfficeXMLVersion);
    }
    if (newer)
        throw NewVersionException(new StringErrorDetail(L"not yet supported"));
}

NewVersion::~NewVersion() {}

} // namespace svtrengine
