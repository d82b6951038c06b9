#include "package/xml/AdapterFactoryRegistry.h"

#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMImplementationAdapter.h"
#include "package/xml/DOMNamedNodeMapAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"

#include <vector>

namespace adapter {

template <class Adapter, class XercesType>
Adapter* AdapterFactory<Adapter, XercesType>::create(XercesType* object, const xercesc::DOMDocument* owner,
                                                     const void* anchor)
{
    if (!object)
        return nullptr;
    auto found = m_adapters.find(object);
    if (found != m_adapters.end()) {
        // A facade holds nothing but its object's address and reads everything else live, so
        // it stays right even for an object that moved to another document; it follows it.
        if (owner) {
            found->second.owner = owner;
            found->second.anchor = anchor;
        }
        return found->second.adapter;
    }
    Adapter* adapter = new Adapter(object);
    try {
        m_adapters.emplace(object, Entry{adapter, owner, anchor});
    } catch (...) {
        delete adapter;
        throw;
    }
    return adapter;
}

template <class Adapter, class XercesType>
void AdapterFactory<Adapter, XercesType>::clear()
{
    for (auto& entry : m_adapters)
        delete entry.second.adapter;
    m_adapters.clear();
}

template <class Adapter, class XercesType>
void AdapterFactory<Adapter, XercesType>::dropOwnedBy(const xercesc::DOMDocument* owner)
{
    for (auto it = m_adapters.begin(); it != m_adapters.end();) {
        if (it->second.owner == owner) {
            delete it->second.adapter;
            it = m_adapters.erase(it);
        } else {
            ++it;
        }
    }
}

template <class Adapter, class XercesType>
void AdapterFactory<Adapter, XercesType>::dropAnchoredAt(const std::unordered_set<const void*>& anchors)
{
    for (auto it = m_adapters.begin(); it != m_adapters.end();) {
        if (anchors.count(it->first) || (it->second.anchor && anchors.count(it->second.anchor))) {
            delete it->second.adapter;
            it = m_adapters.erase(it);
        } else {
            ++it;
        }
    }
}

template <class Adapter, class XercesType>
void AdapterFactory<Adapter, XercesType>::drop(const XercesType* object)
{
    auto found = m_adapters.find(object);
    if (found == m_adapters.end())
        return;
    Adapter* adapter = found->second.adapter;
    m_adapters.erase(found);
    delete adapter;
}

template class AdapterFactory<DOMNode, xercesc::DOMNode>;
template class AdapterFactory<DOMNodeList, xercesc::DOMNodeList>;
template class AdapterFactory<DOMDocument, xercesc::DOMDocument>;
template class AdapterFactory<DOMNamedNodeMap, xercesc::DOMNamedNodeMap>;
template class AdapterFactory<DOMElement, xercesc::DOMElement>;
template class AdapterFactory<DOMImplementation, xercesc::DOMImplementation>;
template class AdapterFactory<DOMAttr, xercesc::DOMAttr>;
template class AdapterFactory<DOMWriter, xercesc::DOMLSSerializer>;

AdapterFactoryRegistry AdapterFactoryRegistry::registry;

AdapterFactoryRegistry::AdapterFactoryRegistry()
    : m_nodes(new AdapterFactory<DOMNode, xercesc::DOMNode>),
      m_nodeLists(new AdapterFactory<DOMNodeList, xercesc::DOMNodeList>),
      m_documents(new AdapterFactory<DOMDocument, xercesc::DOMDocument>),
      m_namedNodeMaps(new AdapterFactory<DOMNamedNodeMap, xercesc::DOMNamedNodeMap>),
      m_elements(new AdapterFactory<DOMElement, xercesc::DOMElement>),
      m_implementations(new AdapterFactory<DOMImplementation, xercesc::DOMImplementation>),
      m_attrs(new AdapterFactory<DOMAttr, xercesc::DOMAttr>),
      m_writers(new AdapterFactory<DOMWriter, xercesc::DOMLSSerializer>)
{
}

const xercesc::DOMDocument* AdapterFactoryRegistry::ownerOf(const xercesc::DOMNode* node)
{
    if (!node)
        return nullptr;
    if (node->getNodeType() == xercesc::DOMNode::DOCUMENT_NODE)
        return static_cast<const xercesc::DOMDocument*>(node);
    return node->getOwnerDocument();
}

DOMNode* AdapterFactoryRegistry::create(xercesc::DOMNode* node)
{
    if (!node)
        return nullptr;
    switch (node->getNodeType()) {
    case xercesc::DOMNode::ELEMENT_NODE:
        return create(static_cast<xercesc::DOMElement*>(node));
    case xercesc::DOMNode::ATTRIBUTE_NODE:
        return create(static_cast<xercesc::DOMAttr*>(node));
    default:
        return registry.m_nodes->create(node, ownerOf(node), node);
    }
}

DOMElement* AdapterFactoryRegistry::create(xercesc::DOMElement* element)
{
    return registry.m_elements->create(element, ownerOf(element), element);
}

DOMAttr* AdapterFactoryRegistry::create(xercesc::DOMAttr* attr)
{
    return registry.m_attrs->create(attr, ownerOf(attr), attr);
}

DOMDocument* AdapterFactoryRegistry::create(xercesc::DOMDocument* document)
{
    return registry.m_documents->create(document, document, document);
}

DOMNodeList* AdapterFactoryRegistry::create(xercesc::DOMNodeList* list, const xercesc::DOMNode* context)
{
    return registry.m_nodeLists->create(list, ownerOf(context), context);
}

DOMNamedNodeMap* AdapterFactoryRegistry::create(xercesc::DOMNamedNodeMap* map, const xercesc::DOMNode* context)
{
    return registry.m_namedNodeMaps->create(map, ownerOf(context), context);
}

DOMImplementation* AdapterFactoryRegistry::create(xercesc::DOMImplementation* implementation)
{
    return registry.m_implementations->create(implementation);
}

DOMWriter* AdapterFactoryRegistry::create(xercesc::DOMLSSerializer* writer)
{
    return registry.m_writers->create(writer);
}

void AdapterFactoryRegistry::clear()
{
    registry.m_namedNodeMaps->clear();
    registry.m_nodeLists->clear();
    registry.m_documents->clear();
    registry.m_nodes->clear();
    registry.m_elements->clear();
    registry.m_attrs->clear();
    registry.m_implementations->clear();
    registry.m_writers->clear();
}

void AdapterFactoryRegistry::dropDocument(const xercesc::DOMDocument* document)
{
    if (!document)
        return;
    registry.m_namedNodeMaps->dropOwnedBy(document);
    registry.m_nodeLists->dropOwnedBy(document);
    registry.m_nodes->dropOwnedBy(document);
    registry.m_elements->dropOwnedBy(document);
    registry.m_attrs->dropOwnedBy(document);
    registry.m_documents->dropOwnedBy(document);
}

void AdapterFactoryRegistry::collectSubtree(const xercesc::DOMNode* node, std::unordered_set<const void*>& out)
{
    // Iterative walk: the depth of a part is not bounded by anything we control.
    std::vector<const xercesc::DOMNode*> pending;
    if (node)
        pending.push_back(node);
    while (!pending.empty()) {
        const xercesc::DOMNode* current = pending.back();
        pending.pop_back();
        out.insert(current);
        if (const xercesc::DOMNamedNodeMap* attributes = current->getAttributes()) {
            for (XMLSize_t i = 0; i < attributes->getLength(); ++i)
                pending.push_back(attributes->item(i));
        }
        for (const xercesc::DOMNode* child = current->getFirstChild(); child; child = child->getNextSibling())
            pending.push_back(child);
    }
}

void AdapterFactoryRegistry::dropSubtree(const xercesc::DOMNode* node)
{
    std::unordered_set<const void*> nodes;
    collectSubtree(node, nodes);
    dropNodes(nodes);
}

void AdapterFactoryRegistry::dropNodes(const std::unordered_set<const void*>& nodes)
{
    if (nodes.empty())
        return;
    registry.m_namedNodeMaps->dropAnchoredAt(nodes);
    registry.m_nodeLists->dropAnchoredAt(nodes);
    registry.m_nodes->dropAnchoredAt(nodes);
    registry.m_elements->dropAnchoredAt(nodes);
    registry.m_attrs->dropAnchoredAt(nodes);
}

void AdapterFactoryRegistry::dropWriter(const xercesc::DOMLSSerializer* writer)
{
    registry.m_writers->drop(writer);
}

std::size_t AdapterFactoryRegistry::size()
{
    return registry.m_nodes->size() + registry.m_nodeLists->size() + registry.m_documents->size() +
           registry.m_namedNodeMaps->size() + registry.m_elements->size() + registry.m_implementations->size() +
           registry.m_attrs->size() + registry.m_writers->size();
}

} // namespace adapter
