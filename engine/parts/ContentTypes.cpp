/*
 * Keeps the package's content-type table as a parsed DOM. The first query or change calls load,
 * which parses [Content_Types].xml once and records which known Default extensions exist and
 * whether a custom-properties Override exists. Through these calls, the add_ methods check and
 * update those flags, so each known extension and the custom-properties override are added at most
 * once. add_override rewrites a matching Override in place instead of adding a second one. All
 * changes stay in the DOM until Write serialises it and queues it as a replacement entry in the
 * zip.
 */
#include "parts/ContentTypes.h"

#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMNamedNodeMapAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/zip/ZipCompression.h"

namespace svtrengine {

const wchar_t* const ContentTypes::m_svz_XMLFilename = L"[Content_Types].xml";
const wchar_t* const ContentTypes::m_svz_NS_C = L"http://schemas.openxmlformats.org/package/2006/content-types";
const wchar_t* const ContentTypes::m_svz_default = L"Default";
const wchar_t* const ContentTypes::m_svz_override = L"Override";
const wchar_t* const ContentTypes::m_svz_extenstion = L"Extension";
const wchar_t* const ContentTypes::m_svz_contenttype = L"ContentType";
const wchar_t* const ContentTypes::m_svz_partname = L"PartName";
const wchar_t* const ContentTypes::m_svz_customxmltype =
    L"application/vnd.openxmlformats-officedocument.custom-properties+xml";
const wchar_t* const ContentTypes::m_svz_drawingtype = L"application/vnd.openxmlformats-officedocument.drawing+xml";
const wchar_t* const ContentTypes::m_svz_jpeg = L"jpeg";
const wchar_t* const ContentTypes::m_svz_png = L"png";
const wchar_t* const ContentTypes::m_svz_gif = L"gif";
const wchar_t* const ContentTypes::m_svz_tiff = L"tiff";
const wchar_t* const ContentTypes::m_svz_emf = L"emf";
const wchar_t* const ContentTypes::m_svz_bmp = L"bmp";
const wchar_t* const ContentTypes::m_svz_docx = L"docx";
const wchar_t* const ContentTypes::m_svz_pptx = L"pptx";
const wchar_t* const ContentTypes::m_svz_xlsx = L"xlsx";

namespace {

// Reads an unqualified attribute, matching how the table's own attributes are written.
svstring attributeOf(adapter::DOMNode* node, const wchar_t* name)
{
    adapter::DOMNamedNodeMap* attributes = node->getAttributes();
    require(attributes != nullptr, L"pAttributes != NULL");
    return DOMImpl::GetAttributeStringValue(attributes, name, svstring());
}
} // namespace

ContentTypes::ContentTypes(ZipCompression* zip)
    : m_pXMLDoc(nullptr), m_pZip(zip), m_XMLFile(true), m_svstrXMLFilename(m_svz_XMLFilename), m_bLoaded(false),
      m_bJpeg(false), m_bGif(false), m_bTiff(false), m_bPng(false), m_bEmf(false), m_bBmp(false), m_bPptx(false),
      m_bDocx(false), m_bXlsx(false), m_bCustomProperties(false)
{
}

ContentTypes::~ContentTypes() {}

void ContentTypes::load()
{
    // m_bLoaded is set only after both scans succeed, so a failed load is attempted again by the
    // next call.
    if (m_bLoaded)
        return;
    require(m_pZip != nullptr, L"m_pZip != NULL");
    m_pXMLDoc = nullptr;
    m_pXMLDoc = loadPart(m_domImpl, m_pZip, m_svstrXMLFilename, m_XMLFile);
    getExtensions();
    getOverrides();
    m_bLoaded = true;
}

void ContentTypes::getExtensions()
{
    // Maps each known extension to the flag its has_ and add_ methods share.
    struct Known {
        const wchar_t* extension;
        bool* flag;
    };
    const Known known[] = {{m_svz_jpeg, &m_bJpeg}, {m_svz_png, &m_bPng},   {m_svz_gif, &m_bGif},
                           {m_svz_tiff, &m_bTiff}, {m_svz_emf, &m_bEmf},   {m_svz_bmp, &m_bBmp},
                           {m_svz_docx, &m_bDocx}, {m_svz_pptx, &m_bPptx}, {m_svz_xlsx, &m_bXlsx}};
    adapter::DOMNodeList* defaults = m_pXMLDoc->getElementsByTagNameNS(m_svz_NS_C, m_svz_default);
    require(defaults != nullptr, L"pDefaults != NULL");
    const unsigned long defaultCount = defaults->getLength();
    for (unsigned long i = 0; i < defaultCount; ++i) {
        const svstring extension = attributeOf(defaults->item(i), m_svz_extenstion);
        for (const Known& k : known) {
            // The break stops after the first match, so each Default sets at most one flag.
            if (OOXMLUtils::SamePartName(extension, k.extension)) {
                *k.flag = true;
                break;
            }
        }
    }
}

void ContentTypes::getOverrides()
{
    adapter::DOMNodeList* overrides = m_pXMLDoc->getElementsByTagNameNS(m_svz_NS_C, m_svz_override);
    require(overrides != nullptr, L"pOverrides != NULL");
    const unsigned long count = overrides->getLength();
    for (unsigned long i = 0; i < count; ++i)
        if (attributeOf(overrides->item(i), m_svz_contenttype) == m_svz_customxmltype)
            m_bCustomProperties = true;
}

// Every query loads first, so any of these may be the call that reads the table from the archive.
bool ContentTypes::has_jpeg() { load(); return m_bJpeg; }
bool ContentTypes::has_gif() { load(); return m_bGif; }
bool ContentTypes::has_tiff() { load(); return m_bTiff; }
bool ContentTypes::has_png() { load(); return m_bPng; }
bool ContentTypes::has_emf() { load(); return m_bEmf; }
bool ContentTypes::has_bmp() { load(); return m_bBmp; }
bool ContentTypes::has_pptx() { load(); return m_bPptx; }
bool ContentTypes::has_docx() { load(); return m_bDocx; }
bool ContentTypes::has_xlsx() { load(); return m_bXlsx; }
bool ContentTypes::has_customProperties() { load(); return m_bCustomProperties; }

void ContentTypes::addDefault(bool& flag, const wchar_t* extension, const wchar_t* contentType)
{
    load();
    // The flag is a reference to the member that has_ reads, so after one add the extension is
    // reported present and never added twice.
    if (flag)
        return;
    addDefaultElement(extension, contentType);
    flag = true;
}

void ContentTypes::add_jpeg() { addDefault(m_bJpeg, m_svz_jpeg, L"image/jpeg"); }
void ContentTypes::add_png() { addDefault(m_bPng, m_svz_png, L"image/png"); }
void ContentTypes::add_gif() { addDefault(m_bGif, m_svz_gif, L"image/gif"); }
void ContentTypes::add_tiff() { addDefault(m_bTiff, m_svz_tiff, L"image/tiff"); }
void ContentTypes::add_emf() { addDefault(m_bEmf, m_svz_emf, L"image/x-emf"); }
void ContentTypes::add_bmp() { addDefault(m_bBmp, m_svz_bmp, L"image/bitmap"); }

void ContentTypes::addDefaultElement(const svstring& extension, const svstring& contentType)
{
    require(m_pXMLDoc != nullptr, L"m_pXMLDoc != NULL");
    adapter::DOMElement* root = m_pXMLDoc->getDocumentElement();
    require(root != nullptr, L"pRootElement");
    // In the content-types namespace: serialised unprefixed under the root's default
    // namespace, and found again by this object's namespace-aware lookups.
    adapter::DOMElement* element = m_pXMLDoc->createElementNS(m_svz_NS_C, m_svz_default);
    require(element != nullptr, L"pNewElement");
    // Extension and ContentType are set without a namespace, as attributeOf reads them.
    element->setAttribute(m_svz_extenstion, extension.c_str());
    element->setAttribute(m_svz_contenttype, contentType.c_str());
    root->appendChild(element);
}

adapter::DOMElement* ContentTypes::findOverride(const svstring& partName)
{
    adapter::DOMNodeList* overrides = m_pXMLDoc->getElementsByTagNameNS(m_svz_NS_C, m_svz_override);
    require(overrides != nullptr, L"pOverrides != NULL");
    // The length once: the library's live list walks the document again for each length.
    const unsigned long count = overrides->getLength();
    for (unsigned long i = 0; i < count; ++i) {
        adapter::DOMNode* node = overrides->item(i);
        // The first Override whose PartName matches wins, even if later ones also match.
        if (OOXMLUtils::SamePartName(attributeOf(node, m_svz_partname), partName))
            return dynamic_cast<adapter::DOMElement*>(node);
    }
    return nullptr;
}

void ContentTypes::add_override(const svstring& partName, const svstring& contentType, adapter::DOMElement* parent)
{
    load();
    require(m_pXMLDoc != nullptr, L"m_pXMLDoc != NULL");
    // A match keeps its place and its parent; only its content type changes, and the parent
    // argument is ignored.
    if (adapter::DOMElement* existing = findOverride(partName)) {
        existing->setAttribute(m_svz_contenttype, contentType.c_str());
        return;
    }
    // A null parent appends the new Override directly under the root.
    if (!parent)
        parent = m_pXMLDoc->getDocumentElement();
    require(parent != nullptr, L"pRootElement");
    adapter::DOMElement* element = m_pXMLDoc->createElementNS(m_svz_NS_C, m_svz_override);
    require(element != nullptr, L"pOverrideElement");
    element->setAttribute(m_svz_contenttype, contentType.c_str());
    element->setAttribute(m_svz_partname, partName.c_str());
    parent->appendChild(element);
}

bool ContentTypes::remove_override(const svstring& partName)
{
    load();
    require(m_pXMLDoc != nullptr, L"m_pXMLDoc != NULL");
    adapter::DOMElement* existing = findOverride(partName);
    if (existing == nullptr)
        return false;
    // Only the first match is detached and released. A later duplicate stays and would be found by
    // the next call.
    existing->getParentNode()->removeChild(existing)->release();
    return true;
}

void ContentTypes::add_customProperties(const svstring& partName)
{
    load();
    // The flag is also set when the loaded table already had such an override under any part name,
    // and then partName is not added.
    if (m_bCustomProperties)
        return;
    add_override(partName, m_svz_customxmltype, nullptr);
    m_bCustomProperties = true;
}

void ContentTypes::add_drawingFiles(const std::vector<svstring>* paths)
{
    require(paths != nullptr, L"paths != NULL");
    load();
    for (const svstring& path : *paths)
        add_override(L"/" + path, m_svz_drawingtype, nullptr);
}

void ContentTypes::WriteDomToFile(const svstring& path)
{
    require(m_pXMLDoc != nullptr, L"m_pXMLDoc != NULL");
    DOMImpl::WriteDomToFile(m_pXMLDoc, path);
}

void ContentTypes::Write()
{
    // Write needs an earlier load; a table that was never read would otherwise replace the entry
    // with nothing parsed.
    require(m_bLoaded, L"m_pXMLDoc != NULL");
    TempFile file(true);
    WriteDomToFile(file.name());
    require(m_pZip != nullptr, L"m_pZip != NULL");
    // As with the other parts, the serialised file is queued as a replacement and committed in one
    // open-replace-commit sequence.
    m_pZip->Open();
    m_pZip->ReplaceInArchive(file.name(), m_svstrXMLFilename);
    m_pZip->CommitAndClose();
}

} // namespace svtrengine
