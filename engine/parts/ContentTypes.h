// The content-types part ("[Content_Types].xml") of a package: which extensions have a
// default content type, whether the custom-properties part is declared, and the additions
// the engine makes when it writes pictures under new extensions or adds parts.
//
// The part is read on the first has_/add_ call; additions stay in memory until Write queues
// the part in the archive. Destroying the object writes nothing.
#pragma once

#include "foundation/TempFile.h"
#include "foundation/svstring.h"
#include "package/xml/DOMImpl.h"

#include <vector>

namespace adapter {
class DOMDocument;
class DOMElement;
} // namespace adapter

namespace svtrengine {

class ZipCompression;

class ContentTypes {
public:
    static const wchar_t* const m_svz_XMLFilename;     // "[Content_Types].xml"
    static const wchar_t* const m_svz_NS_C;            // content-types namespace
    static const wchar_t* const m_svz_default;         // "Default"
    static const wchar_t* const m_svz_override;        // "Override"
    static const wchar_t* const m_svz_extenstion;      // "Extension"
    static const wchar_t* const m_svz_contenttype;     // "ContentType"
    static const wchar_t* const m_svz_partname;        // "PartName"
    static const wchar_t* const m_svz_customxmltype;   // custom-properties content type
    static const wchar_t* const m_svz_drawingtype;     // spreadsheet drawing content type
    static const wchar_t* const m_svz_jpeg;
    static const wchar_t* const m_svz_png;
    static const wchar_t* const m_svz_gif;
    static const wchar_t* const m_svz_tiff;
    static const wchar_t* const m_svz_emf;
    static const wchar_t* const m_svz_bmp;
    static const wchar_t* const m_svz_docx;
    static const wchar_t* const m_svz_pptx;
    static const wchar_t* const m_svz_xlsx;

    // Binds to the archive (not owned; it must outlive the object); reads nothing.
    explicit ContentTypes(ZipCompression* zip);
    ~ContentTypes();
    ContentTypes(const ContentTypes&) = delete;
    ContentTypes& operator=(const ContentTypes&) = delete;

    // Whether a Default for the extension exists (extensions compared ASCII
    // case-insensitively, as package extensions are) or was added by this object.
    bool has_jpeg();
    bool has_gif();
    bool has_tiff();
    bool has_png();
    bool has_emf();
    bool has_bmp();
    bool has_pptx();
    bool has_docx();
    bool has_xlsx();
    // Whether an Override of the custom-properties content type exists, whatever its part.
    bool has_customProperties();

    // Each appends its Default once, and not at all when the package already has one.
    void add_jpeg();
    void add_gif();
    void add_tiff();
    void add_png();
    void add_emf();
    void add_bmp();
    // Appends the custom-properties Override unless one is declared; partName starts with "/".
    void add_customProperties(const svstring& partName);
    // Declares the part's content type under parent (the root when null). A part may have
    // one Override only, so an existing Override of the same part name (ASCII
    // case-insensitive) is given the content type instead of being duplicated.
    void add_override(const svstring& partName, const svstring& contentType, adapter::DOMElement* parent);
    // One drawing Override per archive path (without leading "/"), as add_override does.
    // Removes the Override of the part ("/" and its path, compared ignoring ASCII case);
    // true when there was one. A part renamed to another extension drops its old Override
    // and takes the Default content type of its new extension.
    bool remove_override(const svstring& partName);
    void add_drawingFiles(const std::vector<svstring>* paths);

    // Queues the current part in the archive; requires a loaded part.
    void Write();
    void WriteDomToFile(const svstring& path);

private:
    void load();
    void getExtensions();
    void getOverrides();
    void addDefaultElement(const svstring& extension, const svstring& contentType);
    void addDefault(bool& flag, const wchar_t* extension, const wchar_t* contentType);
    adapter::DOMElement* findOverride(const svstring& partName);

    DOMImpl m_domImpl;
    adapter::DOMDocument* m_pXMLDoc;
    ZipCompression* m_pZip;
    TempFile m_XMLFile;
    svstring m_svstrXMLFilename;
    bool m_bLoaded;
    bool m_bJpeg;
    bool m_bGif;
    bool m_bTiff;
    bool m_bPng;
    bool m_bEmf;
    bool m_bBmp;
    bool m_bPptx;
    bool m_bDocx;
    bool m_bXlsx;
    bool m_bCustomProperties;
};

} // namespace svtrengine
