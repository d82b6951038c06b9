// Small checks the part readers and writers share while walking a parsed part.
#pragma once

#include "foundation/Exception.h"
#include "foundation/TempFile.h"
#include "foundation/svstring.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMImpl.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/xml/XMLStrings.h"
#include "package/zip/ZipCompression.h"

namespace svtrengine {

// A part that is XML but not shaped as the caller needs: UnexpectedStructureException
// carrying the text.
inline void structure(bool condition, const svstring& text)
{
    if (!condition)
        throw UnexpectedStructureException(new StringErrorDetail(text));
}

// The node as an element; a plain Exception carrying the text when it is none.
inline adapter::DOMElement* asElement(adapter::DOMNode* node, const wchar_t* text)
{
    require(node != nullptr && node->getNodeType() == 1, text);
    adapter::DOMElement* element = dynamic_cast<adapter::DOMElement*>(node);
    require(element != nullptr, text);
    return element;
}

// A numeric attribute of the node (no namespace); UnexpectedStructureException when it is absent.
inline double number(adapter::DOMNode* node, const wchar_t* name)
{
    return DOMImpl::GetAttributeLDoubleValue(node->getAttributes(), name, svstring());
}

// The prefix bound to `ns` where `context` stands, else the conventional one. Elements made
// with it (createQualified) carry their namespace, so the serializer declares a prefix that no
// ancestor binds: new markup stays well-formed however the part declares its namespaces.
inline svstring boundPrefix(adapter::DOMNode* context, const wchar_t* ns, const wchar_t* conventional)
{
    const XMLCh* bound = context->xercesNode()->lookupPrefix(adapter::XMLChString(ns));
    if (bound != nullptr && *bound != 0)
        return adapter::toWide(bound);
    return conventional;
}

// A new element `prefix:localName` in the namespace, not yet in the tree.
inline adapter::DOMElement* createQualified(adapter::DOMDocument* doc, const wchar_t* ns, const svstring& prefix,
                                            const wchar_t* localName)
{
    const svstring qualified = prefix + L":" + localName;
    adapter::DOMElement* element = doc->createElementNS(ns, qualified.c_str());
    if (element == nullptr)
        throw Exception(new StringErrorDetail(L"cannot create " + qualified));
    return element;
}

// The same, appended as the parent's last child.
inline adapter::DOMElement* appendQualified(adapter::DOMDocument* doc, adapter::DOMNode* parent, const wchar_t* ns,
                                            const svstring& prefix, const wchar_t* localName)
{
    adapter::DOMElement* element = createQualified(doc, ns, prefix, localName);
    parent->appendChild(element);
    return element;
}

// Extracts the archive's part into the file and parses it; the archive is open only while
// the part is extracted.
inline adapter::DOMDocument* loadPart(DOMImpl& dom, ZipCompression* zip, const svstring& part, TempFile& file)
{
    zip->Open();
    zip->Extract(part, file);
    zip->Close();
    return dom.Load(file.name());
}

// Serializes the document into a new temporary file and queues it under the part's name.
inline void savePart(ZipCompression* zip, adapter::DOMDocument* doc, const svstring& part)
{
    TempFile file(true);
    DOMImpl::WriteDomToFile(doc, file.name());
    zip->Open();
    zip->ReplaceInArchive(file.name(), part);
    zip->CommitAndClose();
}

} // namespace svtrengine
