/*
 * Turns a parsed Xerces DOM tree into a plain text dump, so that two documents can be compared as
 * strings, and writes test parts to disk. canonicalDump starts the recursive dumpNode at the
 * document node. Every name and value dumpNode prints passes through adapter::toWide and then
 * narrow, which encodes it as UTF-8. writePart joins folder and name with a slash, writes the text
 * there and returns that path as a wide string.
 */
#include "XmlTestSupport.h"

#include "TestSupport.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/XMLStrings.h"

#include <algorithm>
#include <vector>

namespace xmltest {

namespace {

// Appends the node's own lines, then recurses into each child at depth + 1. Node types outside the
// switch, such as the document node, print nothing, but their children are still visited. So a
// dump started at depth 0 puts the root element at depth 1, with two spaces of indent.
void dumpNode(const xercesc::DOMNode* node, int depth, std::string& out)
{
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    switch (node->getNodeType()) {
    case xercesc::DOMNode::ELEMENT_NODE: {
        out += indent + "<{" + narrow(adapter::toWide(node->getNamespaceURI())) + "}" +
               narrow(adapter::toWide(node->getLocalName())) + "\n";
        std::vector<std::string> attributes;
        const xercesc::DOMNamedNodeMap* map = node->getAttributes();
        for (XMLSize_t i = 0; i < map->getLength(); ++i) {
            const xercesc::DOMNode* a = map->item(i);
            attributes.push_back(indent + "  @{" + narrow(adapter::toWide(a->getNamespaceURI())) + "}" +
                                 narrow(adapter::toWide(a->getNodeName())) + "=" +
                                 narrow(adapter::toWide(a->getNodeValue())) + "\n");
        }
        // Attributes are sorted as whole lines, so their order in the source does not change the
        // dump.
        std::sort(attributes.begin(), attributes.end());
        for (const std::string& a : attributes)
            out += a;
        break;
    }
    // Text and CDATA print alike, so both give the same line for the same content.
    case xercesc::DOMNode::TEXT_NODE:
    case xercesc::DOMNode::CDATA_SECTION_NODE:
        out += indent + "\"" + narrow(adapter::toWide(node->getNodeValue())) + "\"\n";
        break;
    case xercesc::DOMNode::COMMENT_NODE:
        out += indent + "#" + narrow(adapter::toWide(node->getNodeValue())) + "\n";
        break;
    default:
        break;
    }
    for (const xercesc::DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling())
        dumpNode(child, depth + 1, out);
}
} // namespace

// Encodes each wide character as UTF-8 by its value: below 0x80 one byte, below 0x800 two, below
// 0x10000 three, otherwise four. For example, 0xE9 gives 0xC3 (0xC0 | 0xE9 >> 6), then 0xA9 (0x80
// | 0x29).
std::string narrow(const svstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        const unsigned long u = static_cast<unsigned long>(c);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

svstring writePart(const std::string& folder, const std::string& name, const std::string& text)
{
    const std::string path = folder + "/" + name;
    svtrtest::writeFile(path, text);
    // Each byte of the path becomes one wide character.
    return svstring(path.begin(), path.end());
}

std::string canonicalDump(adapter::DOMDocument* document)
{
    std::string out;
    dumpNode(document->xercesDocument(), 0, out);
    return out;
}

} // namespace xmltest
