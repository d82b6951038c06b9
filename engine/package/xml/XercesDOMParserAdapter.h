// The DOM parser used for every XML part. Hardened for untrusted input: a document type
// declaration is refused outright (so neither external entities nor entity expansion can
// happen), external entities and DTDs are never resolved, elements nested deeper than
// maxElementDepth are refused while they are read, and every error and fatal error throws
// the library's SAXParseException instead of being counted silently.
#pragma once

#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

#include <vector>

namespace adapter {

class DOMDocument;

class ThrowingErrorHandler : public xercesc::ErrorHandler {
public:
    void warning(const xercesc::SAXParseException&) override {}
    void error(const xercesc::SAXParseException& exc) override;
    void fatalError(const xercesc::SAXParseException& exc) override;
    void resetErrors() override {}
};

// Refuses every external resource the parser might ask for.
class RefusingEntityResolver : public xercesc::XMLEntityResolver {
public:
    xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* resourceIdentifier) override;
};

class XercesDOMParser : public xercesc::XercesDOMParser {
public:
    // Real parts nest a few dozen levels. The library's scanner looks a prefix up through
    // every open level for each element, so a part nested hundreds of thousands of levels
    // deep would cost the square of its depth before its end is ever reached.
    static constexpr unsigned int maxElementDepth = 1000;

    XercesDOMParser();
    ~XercesDOMParser() override;
    XercesDOMParser(const XercesDOMParser&) = delete;
    XercesDOMParser& operator=(const XercesDOMParser&) = delete;

    using xercesc::XercesDOMParser::parse;
    // Parses the file at the path (opened directly as a file, never read as a URL). A missing
    // file is a fatal error like a malformed one.
    void parse(const wchar_t* path);
    // The facade of the current document; null when there is none.
    DOMDocument* getDocument();
    // Frees every document this parser produced, and their facades.
    void resetDocumentPool();

    // The library's document events, counting the open elements.
    void startDocument() override;
    void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId, const XMLCh* const elemPrefix,
                      const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList, const XMLSize_t attrCount,
                      const bool isEmpty, const bool isRoot) override;
    void endElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId, const bool isRoot,
                    const XMLCh* const elemPrefix) override;

private:
    void harden();
    void forgetDocuments();

    unsigned int m_openElements = 0;

    ThrowingErrorHandler m_errorHandler;
    RefusingEntityResolver m_entityResolver;
    xercesc::SecurityManager m_securityManager;
    std::vector<const xercesc::DOMDocument*> m_documents;
};

} // namespace adapter
