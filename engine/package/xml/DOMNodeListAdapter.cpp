/*
 * Forwards a library node list, turning each item into a registry-owned facade and narrowing the
 * length to unsigned long.
 */
#include "package/xml/DOMNodeListAdapter.h"

#include "package/xml/AdapterFactoryRegistry.h"

namespace adapter {

DOMNodeList::DOMNodeList(xercesc::DOMNodeList* list) : m_pNodeList(list) {}

DOMNodeList::~DOMNodeList() = default;

DOMNode* DOMNodeList::item(unsigned long index)
{
    return AdapterFactoryRegistry::create(m_pNodeList->item(index));
}

unsigned long DOMNodeList::getLength()
{
    return static_cast<unsigned long>(m_pNodeList->getLength());
}

} // namespace adapter
