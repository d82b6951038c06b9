// Small checks the part readers and writers share while walking a parsed part.
#pragma once

#include "foundation/Exception.h"
#include "foundation/TempFile.h"
#include "foundation/svstring.h"
#include "package/xml/DOMImpl.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/XMLExceptions.h"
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

// Extracts the archive's part into the file and parses it; the archive is open only while
// the part is extracted.
inline adapter::DOMDocument* loadPart(DOMImpl& dom, ZipCompression* zip, const svstring& part, TempFile& file)
{
    zip->Open();
    zip->Extract(part, file);
    zip->Close();
    return dom.Load(file.name());
}

} // namespace svtrengine
