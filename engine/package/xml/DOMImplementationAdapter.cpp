/*
 * Wraps the library's serializer and DOM implementation. Documents and writers created here go
 * through the registry, so each has one facade, which is deleted by its own release. writeNode
 * builds a fresh output object around the target on every call and releases it afterwards.
 */
#include "package/xml/DOMImplementationAdapter.h"

#include "package/xml/AdapterFactoryRegistry.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/XMLStrings.h"

namespace adapter {

DOMWriter::DOMWriter(xercesc::DOMLSSerializer* writer) : m_pWriter(writer) {}

DOMWriter::~DOMWriter() = default;

void DOMWriter::release()
{
    xercesc::DOMLSSerializer* writer = m_pWriter;
    // The pointer is copied first because the drop deletes this facade; the library writer is
    // freed only afterwards.
    AdapterFactoryRegistry::dropWriter(writer); // deletes this facade: only locals from here
    writer->release();
}

namespace {
// Releases the output when writeNode returns or when write throws.
struct OutputReleaser {
    xercesc::DOMLSOutput* output;
    ~OutputReleaser() { output->release(); }
};
} // namespace

bool DOMWriter::writeNode(xercesc::XMLFormatTarget* target, const DOMDocument& document)
{
    xercesc::DOMDocument* doc = document.xercesDocument();
    OutputReleaser output{doc->getImplementation()->createLSOutput()};
    // The output writes its bytes to the caller's target; the target stays owned by the caller.
    output.output->setByteStream(target);
    return m_pWriter->write(doc, output.output);
}

DOMImplementation::DOMImplementation(xercesc::DOMImplementation* implementation)
    : m_pImplementation(implementation)
{
}

DOMImplementation::~DOMImplementation() = default;

DOMDocument* DOMImplementation::createDocument(const wchar_t* namespaceURI, const wchar_t* qualifiedName,
                                               xercesc::DOMDocumentType* doctype,
                                               xercesc::MemoryManager* memoryManager)
{
    const XMLChString xns(namespaceURI);
    const XMLChString xname(qualifiedName);
    // A null memory manager is replaced by the library's global one.
    if (!memoryManager)
        memoryManager = xercesc::XMLPlatformUtils::fgMemoryManager;
    return AdapterFactoryRegistry::create(m_pImplementation->createDocument(xns, xname, doctype, memoryManager));
}

DOMWriter* DOMImplementation::createDOMWriter()
{
    // The serializer comes back through the registry; the caller frees it with DOMWriter::release.
    return AdapterFactoryRegistry::create(m_pImplementation->createLSSerializer());
}

} // namespace adapter
