// Wide-string facade of the XML library's attribute map. Nodes come back through the
// registry's node entry point, so an attribute comes back as a DOMAttr.
#pragma once

#include <xercesc/dom/DOM.hpp>

namespace adapter {

class DOMNode;

class DOMNamedNodeMap {
public:
    explicit DOMNamedNodeMap(xercesc::DOMNamedNodeMap* map);
    virtual ~DOMNamedNodeMap();
    DOMNamedNodeMap(const DOMNamedNodeMap&) = delete;
    DOMNamedNodeMap& operator=(const DOMNamedNodeMap&) = delete;

    // Returns the node replaced, or null.
    virtual xercesc::DOMNode* setNamedItem(DOMNode* node);
    virtual xercesc::DOMNode* setNamedItemNS(DOMNode* node);
    virtual DOMNode* removeNamedItem(const wchar_t* name);
    virtual DOMNode* removeNamedItemNS(const wchar_t* namespaceURI, const wchar_t* localName);
    // By the qualified name as written ("r:embed").
    virtual DOMNode* getNamedItem(const wchar_t* name);
    virtual DOMNode* getNamedItemNS(const wchar_t* namespaceURI, const wchar_t* localName);
    virtual unsigned long getLength();
    // Null past the end.
    virtual DOMNode* item(unsigned long index);

private:
    xercesc::DOMNamedNodeMap* m_pNamedNodeMap;
};

} // namespace adapter
