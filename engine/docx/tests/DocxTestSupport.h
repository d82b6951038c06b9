// Helpers of the Word package tests: a main document part written by hand around a body,
// drawings and objects in it, a package made of it, and parsed parts read back. The
// recording pictures, factory and stream are those of the workbook reader tests.
#pragma once

#include "../../xlsx/tests/XlsxTestSupport.h"

#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMNamedNodeMapAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLStrings.h"
#include "package/xml/XercesString.h"

#include <string>
#include <vector>

namespace docxtest {

using xlsxtest::narrow;
using xlsxtest::wide;

const char kNamespaces[] =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:w10=\"urn:schemas-microsoft-com:office:word\"";

inline std::string document(const std::string& body, const std::string& namespaces = kNamespaces)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + namespaces + "><w:body>" + body +
           "</w:body></w:document>";
}

// A picture of 1 x 1 inch showing relationship relId (none when empty), with the crop markup
// given (an a:srcRect or nothing) and the docPr id.
inline std::string drawing(int id, const std::string& relId, const std::string& crop = "",
                           const std::string& inside = "")
{
    return "<w:r><w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"914400\"/><wp:docPr id=\"" + std::to_string(id) +
           "\" name=\"p\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
           "<pic:pic><pic:blipFill>" + (relId.empty() ? std::string("<a:blip/>") : "<a:blip r:embed=\"" + relId + "\"/>") +
           crop + "</pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/>"
           "</a:xfrm></pic:spPr></pic:pic>" + inside + "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

// A w:object or w:pict element (kind) whose VML shape shows relId with the imagedata
// attributes given.
inline std::string object(const std::string& kind, const std::string& relId, const std::string& attributes = "",
                          const std::string& style = "width:72pt;height:36pt")
{
    return "<w:r><w:" + kind + "><v:shape id=\"s\" style=\"" + style + "\"><v:imagedata r:id=\"" + relId + "\" " +
           attributes + "/></v:shape></w:" + kind + "></w:r>";
}

inline std::string relationships(const std::string& rels) { return svtrtest::relsPart(rels); }

// A package holding the main part, its relationships and the named PNG parts.
inline std::string package(const std::string& folder, const std::string& documentXml, const std::string& rels,
                           const std::vector<std::string>& pngs = {})
{
    xlsxtest::Parts parts = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"png\" ContentType=\"image/png\"/></Types>"},
        {"_rels/.rels", relationships(xlsxtest::rel("rId1", "officeDocument", "word/document.xml"))},
        {"word/document.xml", documentXml},
        {"word/_rels/document.xml.rels", relationships(rels)},
    };
    for (const std::string& png : pngs)
        parts.emplace_back(png, xlsxtest::pngBytes());
    return xlsxtest::makePackage(folder, parts, "doc.docx");
}

inline std::string imageRel(const std::string& id, const std::string& target)
{
    return xlsxtest::rel(id, "image", target);
}

inline std::vector<adapter::DOMElement*> elements(adapter::DOMDocument* doc, const wchar_t* ns, const wchar_t* name)
{
    std::vector<adapter::DOMElement*> result;
    adapter::DOMNodeList* list = doc->getElementsByTagNameNS(ns, name);
    for (unsigned long i = 0; i < list->getLength(); ++i)
        result.push_back(dynamic_cast<adapter::DOMElement*>(list->item(i)));
    return result;
}

// The local names of the element's child elements, in order.
inline std::vector<std::string> childNames(adapter::DOMNode* element)
{
    std::vector<std::string> names;
    adapter::DOMNodeList* children = element->getChildNodes();
    for (unsigned long i = 0; i < children->getLength(); ++i)
        if (children->item(i)->getNodeType() == 1)
            names.push_back(narrow(children->item(i)->getLocalName()));
    return names;
}

inline std::string attribute(adapter::DOMElement* element, const char* name)
{
    return element->hasAttribute(wide(name).c_str()) ? narrow(element->getAttribute(wide(name).c_str())) : "(none)";
}

inline svstring attributeNS(adapter::DOMElement* element, const wchar_t* ns, const wchar_t* name)
{
    return adapter::toWide(
        element->xercesElement()->getAttributeNS(adapter::XMLChString(ns), adapter::XMLChString(name)));
}

} // namespace docxtest
