/*
 * Translates the library's parse and serialize failures into the engine's exception types. It also
 * gives attribute access that either returns null or an empty value for an absent attribute, or
 * throws for one. Every attribute helper looks the name up through GetAttribute, so the choice
 * between a qualified name and a namespace with a local name is made in one place. Load reuses one
 * parser per object, while the document-creating helpers go through the registered "Core"
 * implementation.
 */
#include "package/xml/DOMImpl.h"

#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMImplementationAdapter.h"
#include "package/xml/DOMImplementationRegistryAdapter.h"
#include "package/xml/DOMNamedNodeMapAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/LocalFileFormatTargetAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/xml/XMLStrings.h"
#include "package/xml/XercesString.h"
#include "package/xml/sv_scoped_ptr_d.h"

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>

#include <cerrno>
#include <climits>
#include <cwchar>
#include <memory>

namespace svtrengine {

namespace {

// Misuse by the calling code, not bad input.
void check(bool condition, const wchar_t* text)
{
    // A plain Exception, unlike the UnexpectedStructureException that requiredAttribute throws for
    // bad input.
    if (!condition)
        throw Exception(new StringErrorDetail(text));
}

svstring parseMessage(const xercesc::SAXParseException& e)
{
    svstring text = adapter::toWide(e.getMessage());
    text += L" (line " + std::to_wstring(e.getLineNumber()) + L", column " + std::to_wstring(e.getColumnNumber()) +
            L")";
    return text;
}

// An absent attribute throws UnexpectedStructureException carrying only the attribute's name.
adapter::DOMAttr* requiredAttribute(adapter::DOMNamedNodeMap* pAttributes, const svstring& name, const svstring& ns)
{
    adapter::DOMAttr* attr = DOMImpl::GetAttribute(pAttributes, name, ns);
    if (!attr)
        throw UnexpectedStructureException(new StringErrorDetail(name));
    return attr;
}

} // namespace

adapter::DOMDocument* DOMImpl::Load(const svstring& path)
{
    // The settings are applied on every call, so each load starts from the same parser
    // configuration.
    m_parser.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
    m_parser.setDoNamespaces(true);
    m_parser.setDoSchema(false);
    m_parser.setLoadExternalDTD(false);
    m_parser.resetDocumentPool();
    try {
        m_parser.parse(path.c_str());
    } catch (const xercesc::SAXParseException& e) {
        throw svXMLException(new StringErrorDetail(L"Error Parsing file: " + parseMessage(e)));
    } catch (const xercesc::SAXException& e) {
        throw svXMLException(new StringErrorDetail(L"Error Parsing file: " + adapter::toWide(e.getMessage())));
    } catch (const xercesc::OutOfMemoryException&) {
        throw svXMLException(new StringErrorDetail(L"Error Parsing file: out of memory"));
    } catch (const xercesc::XMLException& e) {
        throw svXMLException(new StringErrorDetail(L"Error Parsing file: " + adapter::toWide(e.getMessage())));
    } catch (const xercesc::DOMException& e) {
        throw svDOMException(new StringErrorDetail(L"DOMException: " + adapter::toWide(e.getMessage())));
    }
    adapter::DOMDocument* document = m_parser.getDocument();
    // A parse that raised nothing but yielded no document still throws, with empty text.
    if (!document)
        throw svDOMException(new StringErrorDetail(L""));
    return document;
}

void DOMImpl::WriteDomToFile(adapter::DOMDocument* pXMLDoc, const svstring& path)
{
    check(pXMLDoc != nullptr, L"pXMLDoc != NULL");
    adapter::DOMImplementation* pImp = pXMLDoc->getImplementation();
    check(pImp != nullptr, L"pImp != NULL");
    // The writer is freed through its release when spWriter leaves scope, including when writing
    // throws.
    sv_scoped_ptr_d<adapter::DOMWriter, DOMReleaseFunctor<adapter::DOMWriter> > spWriter(pImp->createDOMWriter());
    check(static_cast<bool>(spWriter), L"spWriter != NULL");
    // Declared after the writer, so the target is destroyed before the writer is released.
    adapter::LocalFileFormatTarget target(path.c_str());
    bool written = false;
    try {
        written = spWriter->writeNode(&target, *pXMLDoc);
    } catch (const xercesc::DOMException& e) {
        throw svDOMException(new StringErrorDetail(L"DOMException: " + adapter::toWide(e.getMessage())));
    } catch (const xercesc::XMLException& e) {
        throw svDOMException(new StringErrorDetail(adapter::toWide(e.getMessage())));
    }
    // A false result without an exception still throws, naming the path.
    if (!written)
        throw svDOMException(new StringErrorDetail(L"the document could not be serialised: " + path));
    // Reached only after a successful write.
    target.close();
}

adapter::DOMAttr* DOMImpl::GetAttribute(adapter::DOMNamedNodeMap* pAttributes, const svstring& name,
                                        const svstring& ns)
{
    check(pAttributes != nullptr, L"pAttributes != NULL");
    // An empty namespace selects lookup by qualified name; otherwise the name is matched as a
    // local name within ns.
    adapter::DOMNode* node = ns.empty() ? pAttributes->getNamedItem(name.c_str())
                                        : pAttributes->getNamedItemNS(ns.c_str(), name.c_str());
    // The cast yields null both when nothing is found and when the item found is not an attribute
    // facade.
    return dynamic_cast<adapter::DOMAttr*>(node);
}

bool DOMImpl::HasAttribute(adapter::DOMNamedNodeMap* pAttributes, const svstring& name, const svstring& ns)
{
    return GetAttribute(pAttributes, name, ns) != nullptr;
}

std::vector<adapter::DOMElement*> DOMImpl::ElementsOf(adapter::DOMNodeList* list)
{
    std::vector<adapter::DOMElement*> result;
    // A null list gives a count of 0, so the loop never reads it.
    const unsigned long count = list ? list->getLength() : 0;
    for (unsigned long i = 0; i < count; ++i) {
        // Non-element items are skipped, e.g. element, text, element gives a vector of 2.
        adapter::DOMElement* element = dynamic_cast<adapter::DOMElement*>(list->item(i));
        if (element)
            result.push_back(element);
    }
    return result;
}

svstring DOMImpl::GetAttributeStringValue(adapter::DOMNamedNodeMap* pAttributes, const svstring& name,
                                          const svstring& ns)
{
    adapter::DOMAttr* attr = GetAttribute(pAttributes, name, ns);
    // An absent attribute and a present empty one both give the empty string.
    return attr ? CStrToSvstring(attr->getValue()) : svstring();
}

int DOMImpl::GetAttributeIntValue(adapter::DOMNamedNodeMap* pAttributes, const svstring& name, const svstring& ns)
{
    const svstring value = CStrToSvstring(requiredAttribute(pAttributes, name, ns)->getValue());
    // Decimal prefix as _wtoi reads it; out-of-range values are clamped, never undefined.
    const long long parsed = std::wcstoll(value.c_str(), nullptr, 10);
    if (parsed > INT_MAX)
        return INT_MAX;
    if (parsed < INT_MIN)
        return INT_MIN;
    return static_cast<int>(parsed);
}

double DOMImpl::GetAttributeLDoubleValue(adapter::DOMNamedNodeMap* pAttributes, const svstring& name,
                                         const svstring& ns)
{
    const svstring value = CStrToSvstring(requiredAttribute(pAttributes, name, ns)->getValue());
    // Double precision: EMU coordinates above 2^24 must survive exactly.
    return std::wcstod(value.c_str(), nullptr);
}

void DOMImpl::SetAttributeValue(adapter::DOMNamedNodeMap* pAttributes, const svstring& value, const svstring& name,
                                const svstring& ns)
{
    // An absent attribute throws here before any change is made.
    requiredAttribute(pAttributes, name, ns)->setValue(value.c_str());
}

void DOMImpl::RemoveAttribute(adapter::DOMNamedNodeMap* pAttributes, const svstring& name, const svstring& ns)
{
    adapter::DOMAttr* attr = GetAttribute(pAttributes, name, ns);
    if (!attr)
        return;
    // The attribute is detached from its element first, when it has one; a free-standing attribute
    // is only released.
    if (adapter::DOMElement* owner = attr->getOwnerElement())
        owner->removeAttributeNode(attr);
    attr->release();
}

adapter::DOMDocument* DOMImpl::CreateDrawingRelsDocument()
{
    // Looked up by the feature name "Core" each time; a null result throws.
    adapter::DOMImplementation* pImp = adapter::DOMImplementationRegistry::getDOMImplementation(L"Core");
    check(pImp != nullptr, L"pImp != NULL");
    // The root is the unprefixed "Relationships" in the relationships namespace; the caller owns
    // the document.
    return pImp->createDocument(OOXMLUtils::svzNS_DOC_R, L"Relationships", nullptr);
}

adapter::DOMDocument* DOMImpl::CreateDrawingDocument()
{
    adapter::DOMImplementation* pImp = adapter::DOMImplementationRegistry::getDOMImplementation(L"Core");
    check(pImp != nullptr, L"pImp != NULL");
    // Here the root carries the prefix, as "xdr:wsDr", in the drawing namespace.
    return pImp->createDocument(OOXMLUtils::svzNS_XDR, L"xdr:wsDr", nullptr);
}

} // namespace svtrengine
