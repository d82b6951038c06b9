// Facades of the XML library's DOM implementation and of its serializer (the writer).
#pragma once

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/util/PlatformUtils.hpp>

namespace adapter {

class DOMDocument;

class DOMWriter {
public:
    explicit DOMWriter(xercesc::DOMLSSerializer* writer);
    virtual ~DOMWriter();
    DOMWriter(const DOMWriter&) = delete;
    DOMWriter& operator=(const DOMWriter&) = delete;

    // Frees the library writer; this facade goes with it.
    virtual void release();
    // Serialises the whole document to the target with the writer's default settings (an XML
    // declaration, no pretty-printing, the document's own encoding, UTF-8 for a new one).
    // Returns the library's success flag; exceptions of the target pass through.
    virtual bool writeNode(xercesc::XMLFormatTarget* target, const DOMDocument& document);

private:
    xercesc::DOMLSSerializer* m_pWriter;
};

class DOMImplementation {
public:
    explicit DOMImplementation(xercesc::DOMImplementation* implementation);
    virtual ~DOMImplementation();
    DOMImplementation(const DOMImplementation&) = delete;
    DOMImplementation& operator=(const DOMImplementation&) = delete;

    // A new document whose root element has that qualified name in that namespace. The
    // caller owns it and frees it with DOMDocument::release.
    virtual DOMDocument* createDocument(const wchar_t* namespaceURI, const wchar_t* qualifiedName,
                                        xercesc::DOMDocumentType* doctype = nullptr,
                                        xercesc::MemoryManager* memoryManager = nullptr);
    // A new writer; the caller frees it with DOMWriter::release.
    virtual DOMWriter* createDOMWriter();

    xercesc::DOMImplementation* xercesImplementation() const { return m_pImplementation; }

private:
    xercesc::DOMImplementation* m_pImplementation;
};

} // namespace adapter
