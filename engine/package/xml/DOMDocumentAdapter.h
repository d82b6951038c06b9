// Wide-string facade of the XML library's document. Not a node facade: the document reached
// as a node has a separate plain DOMNode facade.
#pragma once

#include <xercesc/dom/DOM.hpp>

namespace adapter {

class DOMAttr;
class DOMElement;
class DOMImplementation;
class DOMNodeList;

class DOMDocument {
public:
    explicit DOMDocument(xercesc::DOMDocument* document);
    virtual ~DOMDocument();
    DOMDocument(const DOMDocument&) = delete;
    DOMDocument& operator=(const DOMDocument&) = delete;

    virtual DOMElement* createElement(const wchar_t* tagName);
    virtual xercesc::DOMText* createTextNode(const wchar_t* data);
    virtual DOMImplementation* getImplementation();
    virtual DOMElement* getDocumentElement();
    virtual DOMNodeList* getElementsByTagName(const wchar_t* tagName);
    virtual DOMNodeList* getElementsByTagNameNS(const wchar_t* namespaceURI, const wchar_t* localName);
    virtual DOMAttr* createAttribute(const wchar_t* name);
    virtual DOMElement* createElementNS(const wchar_t* namespaceURI, const wchar_t* qualifiedName);
    // Frees the whole document; this facade and every facade of the document go with it.
    // Only for documents the caller created, never for one a parser owns.
    virtual void release();

    xercesc::DOMDocument* xercesDocument() const { return m_pDocument; }

private:
    xercesc::DOMDocument* m_pDocument;
};

} // namespace adapter
