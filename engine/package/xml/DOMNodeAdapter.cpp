/*
 * Implements the node, element and attribute facades. Each holds the library's node and forwards
 * every call, converting wide strings to UTF-16 on the way in and turning returned nodes, lists
 * and maps into registry-owned facades on the way out. Texts read back are converted into members
 * of the facade, so the returned pointer outlives the call. Elements also keep their own cache of
 * live descendant lists, keyed by pooled names. release() ties the deletion of facades to the
 * library freeing the nodes.
 */
#include "package/xml/DOMNodeAdapter.h"

#include "package/xml/AdapterFactoryRegistry.h"
#include "package/xml/XMLStrings.h"

#include <xercesc/dom/impl/DOMDeepNodeListImpl.hpp>
#include <xercesc/dom/impl/DOMDocumentImpl.hpp>

#include <unordered_set>

namespace adapter {

namespace {
// Every method taking facades unwraps through here, so a null argument reaches the library as a
// null node.
xercesc::DOMNode* unwrap(DOMNode* node)
{
    return node ? node->xercesNode() : nullptr;
}
} // namespace

DOMNode::DOMNode(xercesc::DOMNode* node) : m_pNode(node) {}

DOMNode::~DOMNode() = default;

DOMNode* DOMNode::appendChild(DOMNode* newChild)
{
    return AdapterFactoryRegistry::create(m_pNode->appendChild(unwrap(newChild)));
}

// This overload takes and returns the library's nodes directly, and no facade is made for the
// result.
xercesc::DOMNode* DOMNode::appendChild(xercesc::DOMNode* newChild)
{
    return m_pNode->appendChild(newChild);
}

DOMNode* DOMNode::removeChild(DOMNode* oldChild)
{
    return AdapterFactoryRegistry::create(m_pNode->removeChild(unwrap(oldChild)));
}

xercesc::DOMNode* DOMNode::removeChild(xercesc::DOMNode* oldChild)
{
    return m_pNode->removeChild(oldChild);
}

DOMNode* DOMNode::getParentNode()
{
    return AdapterFactoryRegistry::create(m_pNode->getParentNode());
}

DOMNamedNodeMap* DOMNode::getAttributes()
{
    return AdapterFactoryRegistry::create(m_pNode->getAttributes(), m_pNode);
}

const wchar_t* DOMNode::getLocalName()
{
    // Each call overwrites the same member, replacing the text returned by the previous call. A
    // node without a local name reads as the empty string, because toWide maps null to empty.
    m_svstrLocalName = toWide(m_pNode->getLocalName());
    return m_svstrLocalName.c_str();
}

short DOMNode::getNodeType()
{
    return static_cast<short>(m_pNode->getNodeType());
}

DOMNodeList* DOMNode::getChildNodes()
{
    return AdapterFactoryRegistry::create(m_pNode->getChildNodes(), m_pNode);
}

xercesc::DOMNode* DOMNode::getFirstChild()
{
    return m_pNode->getFirstChild();
}

// The library's UTF-16 pointer is returned unconverted, so its lifetime is the library's, not the
// facade's.
const XMLCh* DOMNode::getNamespaceURI()
{
    return m_pNode->getNamespaceURI();
}

const XMLCh* DOMNode::getTextContent()
{
    return m_pNode->getTextContent();
}

void DOMNode::setTextContent(const wchar_t* text)
{
    // A null text converts to the empty UTF-16 string rather than to null.
    m_pNode->setTextContent(XMLChString(text));
}

DOMNode* DOMNode::replaceChild(DOMNode* newChild, DOMNode* oldChild)
{
    return AdapterFactoryRegistry::create(m_pNode->replaceChild(unwrap(newChild), unwrap(oldChild)));
}

DOMNode* DOMNode::getNextSibling()
{
    return AdapterFactoryRegistry::create(m_pNode->getNextSibling());
}

DOMNode* DOMNode::insertBefore(DOMNode* newChild, DOMNode* refChild)
{
    return AdapterFactoryRegistry::create(m_pNode->insertBefore(unwrap(newChild), unwrap(refChild)));
}

void DOMNode::release()
{
    // The library recycles released nodes, so a later node may get this address: the facades
    // go with the node. Addresses are collected before the release (which may refuse a node
    // still in its tree) and the facades, this one included, deleted after it.
    std::unordered_set<const void*> nodes;
    AdapterFactoryRegistry::collectSubtree(m_pNode, nodes);
    m_pNode->release();
    AdapterFactoryRegistry::dropNodes(nodes); // deletes this facade: nothing may follow
}

bool DOMNode::hasChildNodes()
{
    return m_pNode->hasChildNodes();
}

const wchar_t* DOMNode::getNodeValue()
{
    // A node with no value, such as an element, reads as the empty string.
    m_svstrNodeValue = toWide(m_pNode->getNodeValue());
    return m_svstrNodeValue.c_str();
}

void DOMNode::setNodeValue(const wchar_t* value)
{
    m_pNode->setNodeValue(XMLChString(value));
}

DOMElement::DOMElement(xercesc::DOMElement* element) : DOMNode(element), m_pElement(element) {}

void DOMElement::setAttribute(const wchar_t* name, const wchar_t* value)
{
    const XMLChString xname(name);
    const XMLChString xvalue(value);
    m_pElement->setAttribute(xname, xvalue);
}

xercesc::DOMNodeList* DOMElement::descendants(bool byNamespace, const wchar_t* namespaceURI, const wchar_t* name)
{
    // The library's document files the lists of every element in one pool whose buckets never
    // grow, so once a part's elements have been asked for many lists each further question
    // searches all of them. The lists made here are the library's own live lists, kept apart.
    xercesc::DOMDocumentImpl* document = static_cast<xercesc::DOMDocumentImpl*>(m_pElement->getOwnerDocument());
    const XMLChString xname(name);
    const XMLChString xns(namespaceURI);
    // The key uses the document's pooled copies of the names, so the same name passed in different
    // buffers gives the same pointer. The namespace slot is null for a by-name question, which
    // keeps the two kinds apart. Example: asking twice for "w:p" finds one pooled pointer and so
    // one list.
    const auto key = std::make_tuple(byNamespace, byNamespace ? document->getPooledString(xns) : nullptr,
                                     document->getPooledString(xname));
    if (!m_descendants)
        m_descendants.reset(new DescendantLists());
    auto found = m_descendants->find(key);
    if (found != m_descendants->end())
        return found->second.get();
    // The unique_ptr holds the new list until the map takes it over, so nothing is lost if emplace
    // throws.
    std::unique_ptr<xercesc::DOMNodeList> list(byNamespace
                                                   ? new xercesc::DOMDeepNodeListImpl(m_pElement, xns, xname)
                                                   : new xercesc::DOMDeepNodeListImpl(m_pElement, xname));
    // The key cannot already be present, since find just missed, so the list returned is always
    // the one made above.
    return m_descendants->emplace(key, std::move(list)).first->second.get();
}

DOMNodeList* DOMElement::getElementsByTagName(const wchar_t* name)
{
    return AdapterFactoryRegistry::create(descendants(false, nullptr, name), m_pNode);
}

DOMNodeList* DOMElement::getElementsByTagNameNS(const wchar_t* namespaceURI, const wchar_t* localName)
{
    return AdapterFactoryRegistry::create(descendants(true, namespaceURI, localName), m_pNode);
}

bool DOMElement::hasAttribute(const wchar_t* name)
{
    return m_pElement->hasAttribute(XMLChString(name));
}

bool DOMElement::hasAttributeNS(const wchar_t* namespaceURI, const wchar_t* localName)
{
    const XMLChString xns(namespaceURI);
    const XMLChString xlocal(localName);
    return m_pElement->hasAttributeNS(xns, xlocal);
}

const wchar_t* DOMElement::getAttribute(const wchar_t* name)
{
    // An absent attribute reads as the library's empty string.
    const svstring value = toWide(m_pElement->getAttribute(XMLChString(name)));
    // Values go into a set, so repeated reads of the same value share one stored string and the
    // set grows only with distinct values. When a value changes, the new one is stored anew and
    // pointers to the old one stay valid.
    return m_attributeValues.insert(value).first->c_str();
}

DOMAttr* DOMElement::removeAttributeNode(DOMAttr* attr)
{
    // The removed attribute comes back wrapped as a DOMAttr facade.
    return AdapterFactoryRegistry::create(m_pElement->removeAttributeNode(attr ? attr->xercesAttr() : nullptr));
}

DOMAttr::DOMAttr(xercesc::DOMAttr* attr) : DOMNode(attr), m_pAttr(attr) {}

void DOMAttr::setValue(const wchar_t* value)
{
    m_pAttr->setValue(XMLChString(value));
}

const wchar_t* DOMAttr::getValue()
{
    m_svstrValue = toWide(m_pAttr->getValue());
    return m_svstrValue.c_str();
}

DOMElement* DOMAttr::getOwnerElement()
{
    return AdapterFactoryRegistry::create(m_pAttr->getOwnerElement());
}

} // namespace adapter
