/*
 * Keeps one wrapper object per Xerces DOM object and deletes wrappers when the registry is told a
 * document, subtree or serializer is gone. Each AdapterFactory maps an object's address to its
 * wrapper, its owning document and an anchor address, and files the object in two indexes: by
 * owner, so a whole document's wrappers can be dropped at once, and by anchor, so wrappers tied to
 * removed nodes can be dropped. The registry holds one factory per wrapped type in a single static
 * instance; its create overloads choose owner and anchor for each kind of object, and its drop
 * methods sweep the factories.
 */
#include "package/xml/AdapterFactoryRegistry.h"

#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMImplementationAdapter.h"
#include "package/xml/DOMNamedNodeMapAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"

#include <memory>
#include <vector>

namespace adapter {

namespace {
// Takes the object out of the key's set, and the set out of the index once it is empty.
template <class Index>
void eraseFiled(Index& index, const typename Index::key_type& key, const typename Index::mapped_type::key_type& object)
{
    // A missing key or object is a no-op; an emptied set is erased so the index holds only owners
    // that still have objects.
    auto filed = index.find(key);
    if (filed == index.end())
        return;
    filed->second.erase(object);
    if (filed->second.empty())
        index.erase(filed);
}
} // namespace

template <class Adapter, class XercesType>
void AdapterFactory<Adapter, XercesType>::link(const XercesType* object, const xercesc::DOMDocument* owner,
                                               const void* anchor)
{
    // Records whether this call added the owner filing, so a failed anchor filing undoes only that
    // and leaves a filing made earlier intact.
    const bool added = m_byOwner[owner].insert(object).second;
    try {
        fileUnderAnchor(anchor, object);
    } catch (...) {
        if (added)
            eraseFiled(m_byOwner, owner, object);
        throw;
    }
}

template <class Adapter, class XercesType>
void AdapterFactory<Adapter, XercesType>::unlink(const XercesType* object, const xercesc::DOMDocument* owner,
                                                 const void* anchor)
{
    // Either step tolerates an object that was never filed there.
    eraseFiled(m_byOwner, owner, object);
    unfileFromAnchor(anchor, object);
}

template <class Adapter, class XercesType>
void AdapterFactory<Adapter, XercesType>::fileUnderAnchor(const void* anchor, const XercesType* object)
{
    // A node anchored at itself is found by its own address.
    if (!anchor || anchor == static_cast<const void*>(object))
        return;
    // Duplicates are found by scanning the anchor's entries, so a pair is filed once however often
    // create relinks it.
    auto range = m_byAnchor.equal_range(anchor);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == object)
            return;
    m_byAnchor.emplace(anchor, object);
}

template <class Adapter, class XercesType>
void AdapterFactory<Adapter, XercesType>::unfileFromAnchor(const void* anchor, const XercesType* object)
{
    // Mirrors fileUnderAnchor: unanchored and self-anchored objects were never filed, so there is
    // nothing to remove.
    if (!anchor || anchor == static_cast<const void*>(object))
        return;
    auto range = m_byAnchor.equal_range(anchor);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == object) {
            // Only the first match is erased; fileUnderAnchor never files a pair twice, so it is
            // the only one.
            m_byAnchor.erase(it);
            return;
        }
}

template <class Adapter, class XercesType>
Adapter* AdapterFactory<Adapter, XercesType>::create(XercesType* object, const xercesc::DOMDocument* owner,
                                                     const void* anchor)
{
    // A null object gets no wrapper.
    if (!object)
        return nullptr;
    auto found = m_adapters.find(object);
    if (found != m_adapters.end()) {
        // A facade holds nothing but its object's address and reads everything else live, so
        // it stays right even for an object that moved to another document; it follows it.
        Entry& entry = found->second;
        // A null owner never moves an existing wrapper, so a call without context keeps its
        // current filing.
        if (owner && (entry.owner != owner || entry.anchor != anchor)) {
            // Filed under the new place before it leaves the old one: a failure leaves the
            // facade where it was, still dropped with its former document or node.
            link(object, owner, anchor);
            // Example: a node moved from document A to B with the same anchor is linked under B,
            // erased from A's set, and its anchor filing stays as it was.
            if (entry.owner != owner)
                eraseFiled(m_byOwner, entry.owner, object);
            if (entry.anchor != anchor)
                unfileFromAnchor(entry.anchor, object);
            entry.owner = owner;
            entry.anchor = anchor;
        }
        return entry.adapter;
    }
    // The unique_ptr deletes the wrapper if link or emplace throws; release then hands ownership
    // to the factory, which deletes it in clear, dropOwnedBy or drop.
    std::unique_ptr<Adapter> adapter(new Adapter(object));
    link(object, owner, anchor);
    try {
        m_adapters.emplace(object, Entry{adapter.get(), owner, anchor});
    } catch (...) {
        unlink(object, owner, anchor);
        throw;
    }
    return adapter.release();
}

template <class Adapter, class XercesType>
void AdapterFactory<Adapter, XercesType>::clear()
{
    // Deletes every wrapper this factory owns; pointers previously returned by create dangle
    // afterwards.
    for (auto& entry : m_adapters)
        delete entry.second.adapter;
    m_adapters.clear();
    m_byOwner.clear();
    m_byAnchor.clear();
}

template <class Adapter, class XercesType>
void AdapterFactory<Adapter, XercesType>::dropOwnedBy(const xercesc::DOMDocument* owner)
{
    auto byOwner = m_byOwner.find(owner);
    if (byOwner == m_byOwner.end())
        return;
    // The owner's set is moved out and its key erased first, and the wrappers are then removed
    // from the anchor index and the main map directly rather than through drop, since their owner
    // filing is already gone.
    const std::unordered_set<const XercesType*> owned = std::move(byOwner->second);
    m_byOwner.erase(byOwner);
    for (const XercesType* object : owned) {
        auto found = m_adapters.find(object);
        // An object filed under the owner but absent from m_adapters is skipped.
        if (found == m_adapters.end())
            continue;
        unfileFromAnchor(found->second.anchor, object);
        delete found->second.adapter;
        m_adapters.erase(found);
    }
}

template <class Adapter, class XercesType>
void AdapterFactory<Adapter, XercesType>::dropAnchoredAt(const std::unordered_set<const void*>& anchors)
{
    // The facades of the objects at these addresses, and those anchored at them.
    std::vector<const XercesType*> doomed;
    // Each address counts both as a wrapped object and as an anchor; matches are collected first
    // because drop erases from m_byAnchor and would invalidate the range being walked. An object
    // listed twice is harmless: the second drop finds nothing and returns.
    for (const void* address : anchors) {
        const XercesType* object = static_cast<const XercesType*>(address);
        if (m_adapters.count(object))
            doomed.push_back(object);
        auto anchored = m_byAnchor.equal_range(address);
        for (auto it = anchored.first; it != anchored.second; ++it)
            doomed.push_back(it->second);
    }
    for (const XercesType* object : doomed)
        drop(object);
}

template <class Adapter, class XercesType>
void AdapterFactory<Adapter, XercesType>::drop(const XercesType* object)
{
    auto found = m_adapters.find(object);
    if (found == m_adapters.end())
        return;
    Adapter* adapter = found->second.adapter;
    // unlink runs while found still holds owner and anchor; the wrapper is deleted last, after
    // every index has forgotten it.
    unlink(object, found->second.owner, found->second.anchor);
    m_adapters.erase(found);
    delete adapter;
}

// Explicit instantiations for each pairing the registry uses, since the member definitions exist
// only in this file.
template class AdapterFactory<DOMNode, xercesc::DOMNode>;
template class AdapterFactory<DOMNodeList, xercesc::DOMNodeList>;
template class AdapterFactory<DOMDocument, xercesc::DOMDocument>;
template class AdapterFactory<DOMNamedNodeMap, xercesc::DOMNamedNodeMap>;
template class AdapterFactory<DOMElement, xercesc::DOMElement>;
template class AdapterFactory<DOMImplementation, xercesc::DOMImplementation>;
template class AdapterFactory<DOMAttr, xercesc::DOMAttr>;
template class AdapterFactory<DOMWriter, xercesc::DOMLSSerializer>;

// The single instance that every static method of the registry works on.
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
    // A document is its own owner; any other node reports its owner document.
    if (node->getNodeType() == xercesc::DOMNode::DOCUMENT_NODE)
        return static_cast<const xercesc::DOMDocument*>(node);
    return node->getOwnerDocument();
}

DOMNode* AdapterFactoryRegistry::create(xercesc::DOMNode* node)
{
    if (!node)
        return nullptr;
    // Elements and attributes go to their own factories so an object gets the wrapper of its most
    // specific type; other nodes use the generic factory, anchored at themselves and so found by
    // address in dropAnchoredAt.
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
    // A document is owner and anchor of itself, so dropDocument finds it in its own owner set.
    return registry.m_documents->create(document, document, document);
}

DOMNodeList* AdapterFactoryRegistry::create(xercesc::DOMNodeList* list, const xercesc::DOMNode* context)
{
    // A list or map is anchored at the node it came from, so dropping that node drops it, and is
    // owned by that node's document; a null context leaves it with neither.
    return registry.m_nodeLists->create(list, ownerOf(context), context);
}

DOMNamedNodeMap* AdapterFactoryRegistry::create(xercesc::DOMNamedNodeMap* map, const xercesc::DOMNode* context)
{
    return registry.m_namedNodeMaps->create(map, ownerOf(context), context);
}

DOMImplementation* AdapterFactoryRegistry::create(xercesc::DOMImplementation* implementation)
{
    // No document or node sweep touches this factory or the serializer one; their wrappers go only
    // through clear, or dropWriter for a serializer.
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
    // Collections go before nodes, and the document's own wrapper last.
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
        // Attributes are not children in the DOM, so they are pushed separately to have their
        // wrappers dropped too.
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
    // m_documents is not swept: a document wrapper goes only with dropDocument or clear.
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
    // Total number of live wrappers across all eight factories.
    return registry.m_nodes->size() + registry.m_nodeLists->size() + registry.m_documents->size() +
           registry.m_namedNodeMaps->size() + registry.m_elements->size() + registry.m_implementations->size() +
           registry.m_attrs->size() + registry.m_writers->size();
}

} // namespace adapter
