/*
 * Wraps one of the XML library's attribute maps. Wide-string names are converted to
 * zero-terminated UTF-16 for each call. Every node the library returns becomes a registry-owned
 * facade through AdapterFactoryRegistry, except from the two setters, which hand back the
 * library's replaced node as it is.
 */
#include "package/xml/DOMNamedNodeMapAdapter.h"

#include "package/xml/AdapterFactoryRegistry.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/XMLStrings.h"

namespace adapter {

DOMNamedNodeMap::DOMNamedNodeMap(xercesc::DOMNamedNodeMap* map) : m_pNamedNodeMap(map) {}

DOMNamedNodeMap::~DOMNamedNodeMap() = default;

xercesc::DOMNode* DOMNamedNodeMap::setNamedItem(DOMNode* node)
{
    // The facade is unwrapped to the library node it holds; a null facade reaches the library as a
    // null node.
    return m_pNamedNodeMap->setNamedItem(node ? node->xercesNode() : nullptr);
}

xercesc::DOMNode* DOMNamedNodeMap::setNamedItemNS(DOMNode* node)
{
    return m_pNamedNodeMap->setNamedItemNS(node ? node->xercesNode() : nullptr);
}

DOMNode* DOMNamedNodeMap::removeNamedItem(const wchar_t* name)
{
    return AdapterFactoryRegistry::create(m_pNamedNodeMap->removeNamedItem(XMLChString(name)));
}

DOMNode* DOMNamedNodeMap::removeNamedItemNS(const wchar_t* namespaceURI, const wchar_t* localName)
{
    // A null namespace converts to an empty UTF-16 string, not to null, because XMLChString always
    // holds at least its terminator.
    const XMLChString xns(namespaceURI);
    const XMLChString xlocal(localName);
    return AdapterFactoryRegistry::create(m_pNamedNodeMap->removeNamedItemNS(xns, xlocal));
}

DOMNode* DOMNamedNodeMap::getNamedItem(const wchar_t* name)
{
    return AdapterFactoryRegistry::create(m_pNamedNodeMap->getNamedItem(XMLChString(name)));
}

DOMNode* DOMNamedNodeMap::getNamedItemNS(const wchar_t* namespaceURI, const wchar_t* localName)
{
    const XMLChString xns(namespaceURI);
    const XMLChString xlocal(localName);
    return AdapterFactoryRegistry::create(m_pNamedNodeMap->getNamedItemNS(xns, xlocal));
}

unsigned long DOMNamedNodeMap::getLength()
{
    return static_cast<unsigned long>(m_pNamedNodeMap->getLength());
}

DOMNode* DOMNamedNodeMap::item(unsigned long index)
{
    return AdapterFactoryRegistry::create(m_pNamedNodeMap->item(index));
}

} // namespace adapter
