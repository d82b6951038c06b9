/*
 * Wraps the library's document with wide-string entry points. Each string is converted to the
 * library's form for the call. Each element, attribute, list or implementation that comes back
 * goes through the registry, which returns the facade it already holds for that object or makes a
 * new one.
 */
#include "package/xml/DOMDocumentAdapter.h"

#include "package/xml/AdapterFactoryRegistry.h"
#include "package/xml/XMLStrings.h"

namespace adapter {

DOMDocument::DOMDocument(xercesc::DOMDocument* document) : m_pDocument(document) {}

DOMDocument::~DOMDocument() = default;

DOMElement* DOMDocument::createElement(const wchar_t* tagName)
{
    return AdapterFactoryRegistry::create(m_pDocument->createElement(XMLChString(tagName)));
}

xercesc::DOMText* DOMDocument::createTextNode(const wchar_t* data)
{
    // Returns the library's text node itself, with no facade and nothing registered.
    return m_pDocument->createTextNode(XMLChString(data));
}

DOMImplementation* DOMDocument::getImplementation()
{
    return AdapterFactoryRegistry::create(m_pDocument->getImplementation());
}

DOMElement* DOMDocument::getDocumentElement()
{
    return AdapterFactoryRegistry::create(m_pDocument->getDocumentElement());
}

DOMNodeList* DOMDocument::getElementsByTagName(const wchar_t* tagName)
{
    // The document is passed as the context, so the list's facade is dropped when the document is
    // released.
    return AdapterFactoryRegistry::create(m_pDocument->getElementsByTagName(XMLChString(tagName)), m_pDocument);
}

DOMNodeList* DOMDocument::getElementsByTagNameNS(const wchar_t* namespaceURI, const wchar_t* localName)
{
    const XMLChString xns(namespaceURI);
    const XMLChString xlocal(localName);
    return AdapterFactoryRegistry::create(m_pDocument->getElementsByTagNameNS(xns, xlocal), m_pDocument);
}

DOMAttr* DOMDocument::createAttribute(const wchar_t* name)
{
    return AdapterFactoryRegistry::create(m_pDocument->createAttribute(XMLChString(name)));
}

DOMElement* DOMDocument::createElementNS(const wchar_t* namespaceURI, const wchar_t* qualifiedName)
{
    const XMLChString xns(namespaceURI);
    const XMLChString xname(qualifiedName);
    return AdapterFactoryRegistry::create(m_pDocument->createElementNS(xns, xname));
}

void DOMDocument::release()
{
    xercesc::DOMDocument* document = m_pDocument;
    // The pointer is copied first because the drop deletes this facade. The drop comes before the
    // library frees the document, as the registry requires.
    AdapterFactoryRegistry::dropDocument(document); // deletes this facade: only locals from here
    document->release();
}

} // namespace adapter
