// Loads XML parts into DOM documents, writes documents to files, and reads and changes single
// attributes through an element's attribute map.
#pragma once

#include "foundation/svstring.h"
#include "package/xml/XercesDOMParserAdapter.h"

#include <vector>

namespace adapter {
class DOMAttr;
class DOMDocument;
class DOMElement;
class DOMNamedNodeMap;
class DOMNodeList;
} // namespace adapter

namespace svtrengine {

class DOMImpl {
public:
    DOMImpl() = default;
    DOMImpl(const DOMImpl&) = delete;
    DOMImpl& operator=(const DOMImpl&) = delete;

    // Parses the file. The document belongs to this object: it and every facade reached
    // through it are freed by the next Load or by destruction. A missing file, a file that is
    // not well-formed XML and a file with a document type declaration throw svXMLException.
    adapter::DOMDocument* Load(const svstring& path);

    // Writes the document to the file (an XML declaration, the text unchanged). Throws
    // FileCreateException when the file cannot be made, IOException when writing fails and
    // svDOMException when the writer refuses the document.
    static void WriteDomToFile(adapter::DOMDocument* pXMLDoc, const svstring& path);

    // With an empty namespace the name is the qualified name as written ("r:embed"); with a
    // namespace it is the local name. Null when absent.
    static adapter::DOMAttr* GetAttribute(adapter::DOMNamedNodeMap* pAttributes, const svstring& name,
                                          const svstring& ns);
    static bool HasAttribute(adapter::DOMNamedNodeMap* pAttributes, const svstring& name, const svstring& ns);
    // The empty string when the attribute is absent.
    static svstring GetAttributeStringValue(adapter::DOMNamedNodeMap* pAttributes, const svstring& name,
                                            const svstring& ns);
    // These three throw UnexpectedStructureException when the attribute is absent.
    static int GetAttributeIntValue(adapter::DOMNamedNodeMap* pAttributes, const svstring& name,
                                    const svstring& ns);
    static double GetAttributeLDoubleValue(adapter::DOMNamedNodeMap* pAttributes, const svstring& name,
                                           const svstring& ns);
    // Changes an existing attribute; never creates one. Note the value comes first.
    static void SetAttributeValue(adapter::DOMNamedNodeMap* pAttributes, const svstring& value,
                                  const svstring& name, const svstring& ns);
    // Removes and frees the attribute; an absent one is no error.
    static void RemoveAttribute(adapter::DOMNamedNodeMap* pAttributes, const svstring& name, const svstring& ns);

    // The elements of the list (none for a null list), taken at once: a tag-name list is live,
    // and the document may then change while they are visited.
    static std::vector<adapter::DOMElement*> ElementsOf(adapter::DOMNodeList* list);

    // New documents owned by the caller (free with DOMDocument::release): a relationships part
    // and a spreadsheet drawing part.
    adapter::DOMDocument* CreateDrawingRelsDocument();
    adapter::DOMDocument* CreateDrawingDocument();

private:
    adapter::XercesDOMParser m_parser;
};

} // namespace svtrengine
