/*
 * Wraps the library's DOM parser. Each parse reads the file through the C library by UTF-8 path,
 * refuses DTDs, external entities and XInclude, throws on the first error, and stops at elements
 * nested deeper than maxElementDepth. The parser keeps the address of every document it produced,
 * partial ones from failed parses included, so their facades can be dropped from
 * AdapterFactoryRegistry before the pool reset or the parser's destruction frees them.
 */
#include "package/xml/XercesDOMParserAdapter.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "package/xml/AdapterFactoryRegistry.h"
#include "package/xml/XMLStrings.h"

#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

namespace adapter {

namespace {

// Reads a file through the C library with a UTF-8 path: the library's own file access
// converts paths by the process locale and would take a path for a URL.
class FileBinInputStream : public xercesc::BinInputStream {
public:
    explicit FileBinInputStream(std::FILE* file) : m_file(file), m_position(0) {}
    ~FileBinInputStream() override { std::fclose(m_file); }
    FileBinInputStream(const FileBinInputStream&) = delete;
    FileBinInputStream& operator=(const FileBinInputStream&) = delete;

    XMLFilePos curPos() const override { return m_position; }
    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override
    {
        // A short read alone means end of file. It throws only when the stream's error flag is
        // set, using EIO when errno is zero.
        const std::size_t got = std::fread(toFill, 1, maxToRead, m_file);
        if (got < maxToRead && std::ferror(m_file))
            throw svtrengine::IOException(new svtrengine::ErrnoErrorDetail(errno ? errno : EIO));
        m_position += got;
        return got;
    }
    const XMLCh* getContentType() const override { return nullptr; }

private:
    std::FILE* m_file;
    XMLFilePos m_position;
};

class FileInputSource : public xercesc::InputSource {
public:
    explicit FileInputSource(const wchar_t* path)
        : m_path(path ? path : L""), m_utf8Path(toUTF8Path(m_path))
    {
        // The system id carries the wide path as given, so locations the library reports name that
        // path, while the file is opened through the UTF-8 copy.
        setSystemId(XMLChString(m_path));
    }
    xercesc::BinInputStream* makeStream() const override
    {
        // Each call opens a fresh file, owned by the returned stream until that stream is
        // destroyed.
        std::FILE* file = std::fopen(m_utf8Path.c_str(), "rb");
        if (!file)
            return nullptr; // reported by the parser as a fatal error
        return new FileBinInputStream(file);
    }

private:
    svstring m_path;
    std::string m_utf8Path;
};

} // namespace

void ThrowingErrorHandler::error(const xercesc::SAXParseException& exc)
{
    // Rethrowing makes a recoverable error stop the parse just as a fatal one does.
    throw exc;
}

void ThrowingErrorHandler::fatalError(const xercesc::SAXParseException& exc)
{
    throw exc;
}

xercesc::InputSource* RefusingEntityResolver::resolveEntity(xercesc::XMLResourceIdentifier* resourceIdentifier)
{
    const XMLCh* what = resourceIdentifier ? resourceIdentifier->getSystemId() : nullptr;
    const svstring message = L"external resource refused: " + toWide(what);
    throw xercesc::SAXException(XMLChString(message));
}

XercesDOMParser::XercesDOMParser() : xercesc::XercesDOMParser()
{
    harden();
}

XercesDOMParser::~XercesDOMParser()
{
    // Facades are dropped while the documents still exist. The handlers and the security manager
    // are members destroyed before the base parser, so they are detached first.
    forgetDocuments();
    setErrorHandler(nullptr);
    setXMLEntityResolver(nullptr);
    setSecurityManager(nullptr);
}

void XercesDOMParser::harden()
{
    setErrorHandler(&m_errorHandler);
    setXMLEntityResolver(&m_entityResolver);
    setDisableDefaultEntityResolution(true);
    setLoadExternalDTD(false);
    setSkipDTDValidation(true);
    setLoadSchema(false);
    setDoXInclude(false);
    setCreateEntityReferenceNodes(false);
    // Nothing should expand at all (no DTD is accepted); the cap is a second line of defence.
    m_securityManager.setEntityExpansionLimit(100);
    setSecurityManager(&m_securityManager);
    getScanner()->setDisallowDTD(true);
}

void XercesDOMParser::parse(const wchar_t* path)
{
    // The settings are reapplied before every parse, so a setter called between parses does not
    // carry over into the next one.
    harden();
    FileInputSource source(path);
    try {
        xercesc::XercesDOMParser::parse(source);
    } catch (...) {
        // A failed parse may leave a partial document in the pool.
        if (const xercesc::DOMDocument* partial = xercesc::XercesDOMParser::getDocument())
            if (std::find(m_documents.begin(), m_documents.end(), partial) == m_documents.end())
                m_documents.push_back(partial);
        throw;
    }
    // A document is recorded once however often it comes back, so dropDocument runs once for each
    // document.
    if (const xercesc::DOMDocument* document = xercesc::XercesDOMParser::getDocument())
        if (std::find(m_documents.begin(), m_documents.end(), document) == m_documents.end())
            m_documents.push_back(document);
}

void XercesDOMParser::startDocument()
{
    // The depth count starts over for each document, because a failed parse may leave it above
    // zero.
    m_openElements = 0;
    xercesc::XercesDOMParser::startDocument();
}

void XercesDOMParser::startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                                   const XMLCh* const elemPrefix,
                                   const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList, const XMLSize_t attrCount,
                                   const bool isEmpty, const bool isRoot)
{
    // Refused at the first element too deep, as a malformed part is: the scanner has read
    // no further, and the partial document goes with the parser's pool.
    if (m_openElements >= maxElementDepth) {
        const svstring message = L"elements nested more than " + std::to_wstring(maxElementDepth) + L" levels deep";
        throw xercesc::SAXParseException(XMLChString(message), *getScanner()->getLocator());
    }
    // Example: if maxElementDepth were 3, the third nested element is accepted with the count at
    // 2, and the fourth is refused with the count at 3.
    ++m_openElements;
    // The library ends an empty element from here, through endElement.
    xercesc::XercesDOMParser::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount, isEmpty, isRoot);
}

void XercesDOMParser::endElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId, const bool isRoot,
                                 const XMLCh* const elemPrefix)
{
    // This guard keeps the count from going below zero.
    if (m_openElements > 0)
        --m_openElements;
    xercesc::XercesDOMParser::endElement(elemDecl, urlId, isRoot, elemPrefix);
}

DOMDocument* XercesDOMParser::getDocument()
{
    return AdapterFactoryRegistry::create(xercesc::XercesDOMParser::getDocument());
}

void XercesDOMParser::forgetDocuments()
{
    for (const xercesc::DOMDocument* document : m_documents)
        AdapterFactoryRegistry::dropDocument(document);
    m_documents.clear();
}

void XercesDOMParser::resetDocumentPool()
{
    // Facades are dropped first, because the pool reset frees the documents they wrap, and a later
    // document may take one of their addresses.
    forgetDocuments();
    xercesc::XercesDOMParser::resetDocumentPool();
}

} // namespace adapter
