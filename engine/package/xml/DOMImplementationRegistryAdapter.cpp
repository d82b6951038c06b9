/*
 * Hands out one facade per feature string over the XML library's DOM implementation. The facades
 * are made on first request and cached in one process-wide registry until release() deletes that
 * registry.
 */
#include "package/xml/DOMImplementationRegistryAdapter.h"

#include "package/xml/AdapterFactoryRegistry.h"
#include "package/xml/DOMImplementationAdapter.h"
#include "package/xml/XMLStrings.h"

namespace adapter {

DOMImplementationRegistry* DOMImplementationRegistry::instance = nullptr;

DOMImplementation* DOMImplementationRegistry::getDOMImplementation(const wchar_t* features)
{
    if (!instance)
        instance = new DOMImplementationRegistry;
    return instance->createDOMImplementation(features);
}

DOMImplementation* DOMImplementationRegistry::createDOMImplementation(const wchar_t* features)
{
    // A null feature string is keyed as the empty string, so null and empty share one entry.
    const svstring key(features ? features : L"");
    auto found = m_implementations.find(key);
    if (found != m_implementations.end())
        return found->second.get();
    xercesc::DOMImplementation* implementation =
        xercesc::DOMImplementationRegistry::getDOMImplementation(XMLChString(key));
    boost::shared_ptr<DOMImplementation> facade;
    if (implementation)
        facade.reset(new DOMImplementation(implementation));
    // A lookup the library could not satisfy is cached too, as a null facade, so repeated calls
    // with those features return null without asking the library again.
    m_implementations[key] = facade;
    return facade.get();
}

void DOMImplementationRegistry::release()
{
    AdapterFactoryRegistry::clear();
    delete instance;
    instance = nullptr;
}

} // namespace adapter
