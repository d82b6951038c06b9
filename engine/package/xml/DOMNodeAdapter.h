// Wide-string facades of the XML library's nodes, elements and attributes. Facades are made
// and owned by AdapterFactoryRegistry: callers never delete them.
//
// Texts returned as const wchar_t* belong to the facade: getNodeValue, getLocalName and
// DOMAttr::getValue stay valid until the next call of the same operation on the same facade;
// getAttribute stays valid as long as the facade lives. Every read asks the library again, so
// a value changed by any route is seen at once.
#pragma once

#include "foundation/svstring.h"

#include <xercesc/dom/DOM.hpp>

#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace adapter {

class DOMNamedNodeMap;
class DOMNodeList;
class DOMElement;

class DOMNode {
public:
    explicit DOMNode(xercesc::DOMNode* node);
    virtual ~DOMNode();
    DOMNode(const DOMNode&) = delete;
    DOMNode& operator=(const DOMNode&) = delete;

    virtual DOMNode* appendChild(DOMNode* newChild);
    virtual xercesc::DOMNode* appendChild(xercesc::DOMNode* newChild);
    virtual DOMNode* removeChild(DOMNode* oldChild);
    virtual xercesc::DOMNode* removeChild(xercesc::DOMNode* oldChild);
    virtual DOMNode* getParentNode();
    // Null for every node but an element.
    virtual DOMNamedNodeMap* getAttributes();
    virtual const wchar_t* getLocalName();
    // The DOM node-type code: 1 element, 2 attribute, 3 text, 9 document, ...
    virtual short getNodeType();
    virtual DOMNodeList* getChildNodes();
    virtual xercesc::DOMNode* getFirstChild();
    virtual const XMLCh* getNamespaceURI();
    virtual const XMLCh* getTextContent();
    virtual void setTextContent(const wchar_t* text);
    // Returns the old child.
    virtual DOMNode* replaceChild(DOMNode* newChild, DOMNode* oldChild);
    virtual DOMNode* getNextSibling();
    // A null reference child appends. Returns the new child.
    virtual DOMNode* insertBefore(DOMNode* newChild, DOMNode* refChild);
    // Frees a node that was removed from its tree. This facade and the facades of everything
    // below the node are deleted with it.
    virtual void release();
    virtual bool hasChildNodes();
    virtual const wchar_t* getNodeValue();
    virtual void setNodeValue(const wchar_t* value);

    xercesc::DOMNode* xercesNode() const { return m_pNode; }

protected:
    xercesc::DOMNode* m_pNode;
    svstring m_svstrNodeValue;
    svstring m_svstrLocalName;
};

class DOMAttr;

class DOMElement : public DOMNode {
public:
    explicit DOMElement(xercesc::DOMElement* element);

    virtual void setAttribute(const wchar_t* name, const wchar_t* value);
    virtual DOMNodeList* getElementsByTagName(const wchar_t* name);
    virtual DOMNodeList* getElementsByTagNameNS(const wchar_t* namespaceURI, const wchar_t* localName);
    virtual bool hasAttribute(const wchar_t* name);
    virtual bool hasAttributeNS(const wchar_t* namespaceURI, const wchar_t* localName);
    // The attribute's current value; the empty string when it is absent.
    virtual const wchar_t* getAttribute(const wchar_t* name);
    virtual DOMAttr* removeAttributeNode(DOMAttr* attr);

    xercesc::DOMElement* xercesElement() const { return m_pElement; }

private:
    // The live list of the descendants with the name (in the namespace, when byNamespace).
    xercesc::DOMNodeList* descendants(bool byNamespace, const wchar_t* namespaceURI, const wchar_t* name);

    // Every value handed out by getAttribute, kept so that each stays valid while the facade
    // lives. Never consulted in place of the library.
    std::set<svstring> m_attributeValues;
    // The descendant lists handed out, one per name asked for, as the library's document
    // would keep them; they go with the facade, that is with the element or its document.
    // Keyed by the document's pooled copies of the names; made on the first question (most
    // elements are never asked).
    typedef std::map<std::tuple<bool, const XMLCh*, const XMLCh*>, std::unique_ptr<xercesc::DOMNodeList> >
        DescendantLists;
    std::unique_ptr<DescendantLists> m_descendants;
    xercesc::DOMElement* m_pElement;
};

class DOMAttr : public DOMNode {
public:
    explicit DOMAttr(xercesc::DOMAttr* attr);

    virtual void setValue(const wchar_t* value);
    virtual const wchar_t* getValue();
    // Null when the attribute is detached.
    DOMElement* getOwnerElement();

    xercesc::DOMAttr* xercesAttr() const { return m_pAttr; }

private:
    xercesc::DOMAttr* m_pAttr;
    svstring m_svstrValue;
};

} // namespace adapter
