#include "package/xml/XMLPlatform.h"

#include "package/xml/AdapterFactoryRegistry.h"
#include "package/xml/DOMImplementationRegistryAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/xml/XMLStrings.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

namespace svtrengine {

namespace {
int g_useCount = 0;
}

void initializeXMLLibrary()
{
    if (g_useCount == 0) {
        try {
            xercesc::XMLPlatformUtils::Initialize();
        } catch (const xercesc::XMLException& e) {
            throw svXMLGeneralException(new StringErrorDetail(adapter::toWide(e.getMessage())));
        }
    }
    ++g_useCount;
}

void terminateXMLLibrary()
{
    if (g_useCount == 0)
        return;
    if (--g_useCount > 0)
        return;
    // The implementation facades wrap objects that the library frees when it stops; a later
    // start makes new ones. Releasing the implementation registry clears the facade registry.
    adapter::DOMImplementationRegistry::release();
    xercesc::XMLPlatformUtils::Terminate();
}

int xmlLibraryUseCount()
{
    return g_useCount;
}

} // namespace svtrengine
