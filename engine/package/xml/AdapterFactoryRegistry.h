// The registry of DOM facade objects: one facade per object of the XML library, created on first
// request and found again by the object's address.
//
// Every facade is tied to the document its object belongs to and to the node whose release ends
// the object's life. When a document is released (or reloaded through its parser) and when a node
// is released, their facades are deleted at once, so a facade with cached strings is never handed
// out for a different object that the library later places at the same address.
#pragma once

#include <boost/shared_ptr.hpp>
#include <xercesc/dom/DOM.hpp>

#include <cstddef>
#include <unordered_map>
#include <unordered_set>

namespace adapter {

class DOMNode;
class DOMElement;
class DOMAttr;
class DOMDocument;
class DOMNodeList;
class DOMNamedNodeMap;
class DOMImplementation;
class DOMWriter;

template <class Adapter, class XercesType>
class AdapterFactory {
public:
    AdapterFactory() = default;
    AdapterFactory(const AdapterFactory&) = delete;
    AdapterFactory& operator=(const AdapterFactory&) = delete;
    // Deletes the facades still held; a facade's destructor touches no library object, so
    // this is safe at process exit after the library has stopped.
    ~AdapterFactory() { clear(); }

    // The facade of the object; null gives null. owner is the document the object belongs to,
    // anchor the node whose release ends the object's life (either may be null: not known).
    Adapter* create(XercesType* object, const xercesc::DOMDocument* owner = nullptr,
                    const void* anchor = nullptr);
    // Deletes every facade.
    void clear();
    void dropOwnedBy(const xercesc::DOMDocument* owner);
    void dropAnchoredAt(const std::unordered_set<const void*>& anchors);
    void drop(const XercesType* object);
    std::size_t size() const { return m_adapters.size(); }

private:
    struct Entry {
        Adapter* adapter;
        const xercesc::DOMDocument* owner;
        const void* anchor;
    };
    // Files the object under its owner and anchor (a null anchor, or the object's own address,
    // files nothing). On failure no new filing is left behind; the ones it had stay.
    void link(const XercesType* object, const xercesc::DOMDocument* owner, const void* anchor);
    void unlink(const XercesType* object, const xercesc::DOMDocument* owner, const void* anchor);
    void fileUnderAnchor(const void* anchor, const XercesType* object);
    void unfileFromAnchor(const void* anchor, const XercesType* object);

    std::unordered_map<const XercesType*, Entry> m_adapters;
    // The same facades by owner and by anchor, so that dropping a document or a node costs
    // what it drops, not what the registry holds (a part of many pictures drops nodes often).
    std::unordered_map<const xercesc::DOMDocument*, std::unordered_set<const XercesType*> > m_byOwner;
    // Only facades anchored elsewhere than at their own object: a node's lists and attribute
    // map, a few at most for one anchor.
    std::unordered_multimap<const void*, const XercesType*> m_byAnchor;
};

class AdapterFactoryRegistry {
public:
    AdapterFactoryRegistry();
    AdapterFactoryRegistry(const AdapterFactoryRegistry&) = delete;
    AdapterFactoryRegistry& operator=(const AdapterFactoryRegistry&) = delete;

    // Elements and attributes reached as plain nodes get the same facade as through their
    // typed entry points; every other node type gets a plain DOMNode facade.
    static DOMNode* create(xercesc::DOMNode* node);
    static DOMElement* create(xercesc::DOMElement* element);
    static DOMAttr* create(xercesc::DOMAttr* attr);
    static DOMDocument* create(xercesc::DOMDocument* document);
    // context: the node the list or map was obtained from; its release or its document's
    // release drops the facade.
    static DOMNodeList* create(xercesc::DOMNodeList* list, const xercesc::DOMNode* context = nullptr);
    static DOMNamedNodeMap* create(xercesc::DOMNamedNodeMap* map, const xercesc::DOMNode* context = nullptr);
    static DOMImplementation* create(xercesc::DOMImplementation* implementation);
    static DOMWriter* create(xercesc::DOMLSSerializer* writer);

    // Deletes every facade without touching any object of the library (which may already
    // have been stopped).
    static void clear();
    // Deletes the facades of the document and of everything in it. Call before the library
    // frees the document.
    static void dropDocument(const xercesc::DOMDocument* document);
    // Deletes the facades of the node, of every node below it and of the attributes of those
    // elements, and the lists and maps obtained from them. Reads the subtree: call before
    // the library releases it.
    static void dropSubtree(const xercesc::DOMNode* node);
    // Deletes the facades registered for objects at these addresses (nodes, and lists and
    // maps obtained from them). Reads nothing.
    static void dropNodes(const std::unordered_set<const void*>& nodes);
    static void dropWriter(const xercesc::DOMLSSerializer* writer);
    // The number of facades held.
    static std::size_t size();

    // The document a node belongs to (a document node belongs to itself).
    static const xercesc::DOMDocument* ownerOf(const xercesc::DOMNode* node);
    // Collects the addresses of a node, of every node below it and of their attributes.
    static void collectSubtree(const xercesc::DOMNode* node, std::unordered_set<const void*>& out);

    static AdapterFactoryRegistry registry;

private:
    boost::shared_ptr<AdapterFactory<DOMNode, xercesc::DOMNode> > m_nodes;
    boost::shared_ptr<AdapterFactory<DOMNodeList, xercesc::DOMNodeList> > m_nodeLists;
    boost::shared_ptr<AdapterFactory<DOMDocument, xercesc::DOMDocument> > m_documents;
    boost::shared_ptr<AdapterFactory<DOMNamedNodeMap, xercesc::DOMNamedNodeMap> > m_namedNodeMaps;
    boost::shared_ptr<AdapterFactory<DOMElement, xercesc::DOMElement> > m_elements;
    boost::shared_ptr<AdapterFactory<DOMImplementation, xercesc::DOMImplementation> > m_implementations;
    boost::shared_ptr<AdapterFactory<DOMAttr, xercesc::DOMAttr> > m_attrs;
    boost::shared_ptr<AdapterFactory<DOMWriter, xercesc::DOMLSSerializer> > m_writers;
};

} // namespace adapter
