/*
 * Keeps the custom document properties of a package as a map from name to a shared property (type
 * name and text), read once from "docProps/custom.xml" together with a copy in m_written of what
 * the part held. commit() reloads the part from the temporary file that loading or creation
 * filled, groups its property elements by name and edits only what the map changed: removed names
 * lose their elements, changed ones get a new value element, and new ones are appended with fresh
 * ids. Before editing, commit() adds the part, its package relationship and its content-type
 * override when missing, and afterwards it replaces the part in the archive and refreshes the
 * copy.
 */
#include "parts/CustomProperties.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMImpl.h"
#include "package/xml/DOMImplementationAdapter.h"
#include "package/xml/DOMImplementationRegistryAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/xml/XMLStrings.h"
#include "package/xml/XercesString.h"
#include "package/xml/sv_scoped_ptr_d.h"
#include "package/zip/ZipCompression.h"
#include "parts/ContentTypes.h"

#include <xercesc/util/XMLUni.hpp>

#include <climits>
#include <cstdint>
#include <cwctype>
#include <set>
#include <vector>

namespace svtrengine {

const wchar_t* const CustomProperty::m_svstrCustomPropFmtid = L"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";
const wchar_t* const CustomProperty::m_svstrDocPropsVTypesNamespace =
    L"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
const wchar_t* const CustomProperties::m_svstrCustomXMLName = L"docProps/custom.xml";
const wchar_t* const CustomProperties::m_svstrCustomPropertiesNamespace =
    L"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
const wchar_t* const CustomProperties::m_svstrCustomPropertiesRelationshipType =
    L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";

namespace {

const wchar_t kProperty[] = L"property";
const wchar_t kRelationship[] = L"Relationship";
// The package-level relationships part, through which the custom-properties part is related to the
// package.
const wchar_t kRelsPart[] = L"_rels/.rels";

// An absent attribute and an empty one both give an empty string, so callers cannot tell them
// apart.
svstring attributeOf(adapter::DOMElement* element, const wchar_t* name)
{
    const wchar_t* value = element->getAttribute(name);
    return value ? svstring(value) : svstring();
}

// Matched by namespace and local name, so elements under any prefix count, wherever they sit in
// the document.
std::vector<adapter::DOMElement*> propertyElements(adapter::DOMDocument* pDoc)
{
    return DOMImpl::ElementsOf(pDoc->getElementsByTagNameNS(CustomProperties::m_svstrCustomPropertiesNamespace, kProperty));
}

// A "pid" attribute's number; texts that are not a plain decimal count as 0.
long long pidOf(adapter::DOMElement* element)
{
    svstring text = attributeOf(element, L"pid");
    long long value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return 0;
        value = value * 10 + (c - L'0');
        // Checking after every digit clamps before the value can leave the long long range:
        // "3000000000" passes INT_MAX at its tenth digit and gives INT_MAX; "12" gives 12, while
        // "-3" and "" give 0.
        if (value > INT_MAX)
            return INT_MAX;
    }
    return value;
}

void removeChildren(adapter::DOMNode* node)
{
    adapter::DOMNodeList* children = node->getChildNodes();
    while (children && children->getLength() > 0) {
        // Taking the last child each time keeps the live list's indexes valid while it shrinks;
        // each removed child is released.
        adapter::DOMNode* child = children->item(children->getLength() - 1);
        node->removeChild(child)->release();
    }
}

} // namespace

// Two characters are equal under this order when both upper-case to the same code, which is how
// isSupported tests equality.
bool lt_nocase::operator()(wchar_t a, wchar_t b) const
{
    return static_cast<std::int32_t>(std::towupper(static_cast<wint_t>(a))) <
           static_cast<std::int32_t>(std::towupper(static_cast<wint_t>(b)));
}

// ---- CustomProperty -----------------------------------------------------------------------

CustomProperty::CustomProperty() {}

CustomProperty::CustomProperty(const svstring& type, const svstring& value) : m_svstrType(type), m_svstrValue(value) {}

CustomProperty::CustomProperty(adapter::DOMNode* pXMLNode)
{
    require(pXMLNode != nullptr, L"NULL != pXMLNode");
    // An unsupported element leaves type and value empty, and commit() never writes a property
    // whose type is empty.
    if (!isSupported(pXMLNode))
        return;
    adapter::DOMNodeList* children = pXMLNode->getChildNodes();
    const unsigned long count = children ? children->getLength() : 0;
    for (unsigned long i = 0; i < count; ++i) {
        adapter::DOMNode* child = children->item(i);
        // Only element nodes (DOM type 1) in the docPropsVTypes namespace count; each one
        // overwrites the type, so the last such child decides.
        if (!child || child->getNodeType() != 1 ||
            CStrToSvstring(child->getNamespaceURI()) != m_svstrDocPropsVTypesNamespace)
            continue;
        m_svstrType = child->getLocalName();
        // The text before any element child: the whole value of a simple type, nothing of
        // a vector or an array.
        m_svstrValue.clear();
        adapter::DOMNodeList* parts = child->getChildNodes();
        const unsigned long partCount = parts ? parts->getLength() : 0;
        for (unsigned long k = 0; k < partCount; ++k) {
            adapter::DOMNode* part = parts->item(k);
            // Text (3) and CDATA (4) nodes are joined in order; the first node of any other kind,
            // a comment included, ends the value.
            short type = part ? part->getNodeType() : 0;
            if (type != 3 && type != 4)
                break;
            const wchar_t* text = part->getNodeValue();
            if (text)
                m_svstrValue += text;
        }
    }
}

bool CustomProperty::isSupported(adapter::DOMNode* pXMLNode)
{
    require(pXMLNode != nullptr, L"NULL != pXMLNode");
    adapter::DOMElement* element = dynamic_cast<adapter::DOMElement*>(pXMLNode);
    if (!element)
        return false;
    // A missing fmtid gives an empty string, which the length check rejects.
    const svstring fmtid = attributeOf(element, L"fmtid");
    const svstring expected = m_svstrCustomPropFmtid;
    if (fmtid.size() != expected.size())
        return false;
    // Each pair of characters must be neither less nor greater under lt_nocase, so a lower-case
    // spelling of the identifier is accepted.
    lt_nocase less;
    for (std::size_t i = 0; i < fmtid.size(); ++i)
        if (less(fmtid[i], expected[i]) || less(expected[i], fmtid[i]))
            return false;
    return true;
}

adapter::DOMElement* CustomProperty::valueElement(adapter::DOMDocument* pDoc) const
{
    // For the type "lpwstr" and the value "abc" this builds a "vt:lpwstr" element holding the text
    // "abc"; an empty value still gets an empty text node.
    const svstring qualifiedName = L"vt:" + m_svstrType;
    adapter::DOMElement* value = pDoc->createElementNS(m_svstrDocPropsVTypesNamespace, qualifiedName.c_str());
    require(value != nullptr, L"pValue != NULL");
    value->appendChild(pDoc->createTextNode(m_svstrValue.c_str()));
    return value;
}

adapter::DOMElement* CustomProperty::generateXML(adapter::DOMDocument* pDoc, const svstring& name, int pid) const
{
    // Created in the part's namespace so that the serialiser puts it in that namespace
    // whatever prefix the root uses.
    adapter::DOMElement* element =
        pDoc->createElementNS(CustomProperties::m_svstrCustomPropertiesNamespace, kProperty);
    require(element != nullptr, L"pElement != NULL");
    element->setAttribute(L"name", name.c_str());
    element->setAttribute(L"fmtid", m_svstrCustomPropFmtid);
    element->setAttribute(L"pid", std::to_wstring(pid).c_str());
    element->appendChild(valueElement(pDoc));
    return element;
}

void CustomProperty::replaceValueOf(adapter::DOMDocument* pDoc, adapter::DOMElement* pProperty) const
{
    // All children go, whitespace text included, so the element ends up holding only the one value
    // element.
    removeChildren(pProperty);
    pProperty->appendChild(valueElement(pDoc));
}

// ---- CustomProperties ---------------------------------------------------------------------

CustomProperties::CustomProperties(ZipCompression& zip) : m_bLoaded(false), m_zip(zip), m_customXMLFile(true) {}

CustomProperties::~CustomProperties()
{
    m_properties.clear();
}

CustomProperty& CustomProperties::operator[](const svstring& name)
{
    load();
    // For a new name the map inserts a null pointer, which is filled with an empty property; the
    // returned reference lives as long as that map entry.
    std::shared_ptr<CustomProperty>& entry = m_properties[name];
    if (!entry)
        entry = std::make_shared<CustomProperty>();
    return *entry;
}

bool CustomProperties::exists(const svstring& name)
{
    load();
    // Names compare exactly, case included, by the map's ordering.
    return m_properties.count(name) != 0;
}

void CustomProperties::remove(const svstring& name)
{
    // Before the first load the map is empty and load() later refills it from the part, so an
    // erase at that point has no lasting effect.
    m_properties.erase(name);
}

void CustomProperties::load()
{
    if (m_bLoaded)
        return;
    // The archive is opened only around the read; m_bLoaded is set afterwards, so a load that
    // throws is tried again on the next call.
    m_zip.Open();
    loadProperties();
    m_zip.Close();
    m_bLoaded = true;
}

bool CustomProperties::customXMLExists()
{
    return m_zip.ExistsInArchive(m_svstrCustomXMLName);
}

void CustomProperties::loadProperties()
{
    // Cleared first, so a missing part leaves an empty map and copy, and a parse that throws
    // leaves them empty as well.
    m_properties.clear();
    m_written.clear();
    if (!customXMLExists())
        return;
    // The extracted part stays in m_customXMLFile, which commit() reloads, edits and writes back.
    m_zip.Extract(m_svstrCustomXMLName, m_customXMLFile);
    DOMImpl dom;
    adapter::DOMDocument* pDoc = dom.Load(m_customXMLFile.name());
    std::map<svstring, std::shared_ptr<CustomProperty> > properties;
    std::map<svstring, CustomProperty> written;
    for (adapter::DOMElement* element : propertyElements(pDoc)) {
        if (!CustomProperty::isSupported(element))
            continue;
        const svstring name = attributeOf(element, L"name");
        CustomProperty property(element);
        // A name used by several elements keeps the value of its last one, the element commit()
        // updates; map and copy hold separate objects, so edits through operator[] leave m_written
        // as read.
        properties[name] = std::make_shared<CustomProperty>(property);
        written[name] = property;
    }
    m_properties.swap(properties);
    m_written.swap(written);
}

void CustomProperties::commit()
{
    if (!m_bLoaded)
        return;
    // The part and its relationship are added with the archive open; ensureXMLExists() commits
    // those additions before the archive is closed here.
    m_zip.Open();
    if (!customXMLExists())
        ensureXMLExists();
    m_zip.Close();

    {
        // The content-types object is confined to this block: it only checks for the override and,
        // when it is missing, adds and queues it.
        ContentTypes contentTypes(&m_zip);
        if (!contentTypes.has_customProperties()) {
            contentTypes.add_customProperties(svstring(L"/") + m_svstrCustomXMLName);
            contentTypes.Write();
        }
    }

    DOMImpl dom;
    adapter::DOMDocument* pDoc = dom.Load(m_customXMLFile.name());
    adapter::DOMElement* pRoot = pDoc->getDocumentElement();
    require(pRoot != nullptr, L"NULL != pRoot");

    // The part's supported properties by name (the last element of a name is the one the
    // map was read from), and the largest id in use by any property element.
    long long largestPid = 1;
    // With the largest id starting at 1 the first appended property gets at least 2; with ids 2
    // and 5 in use new ones get 6, 7 and so on, and unsupported property elements count too.
    std::map<svstring, std::vector<adapter::DOMElement*> > byName;
    for (adapter::DOMElement* element : propertyElements(pDoc)) {
        long long pid = pidOf(element);
        if (pid > largestPid)
            largestPid = pid;
        if (CustomProperty::isSupported(element))
            byName[attributeOf(element, L"name")].push_back(element);
    }

    for (auto& item : byName) {
        std::vector<adapter::DOMElement*>& elements = item.second;
        auto entry = m_properties.find(item.first);
        if (entry == m_properties.end()) {
            // Removed from the map.
            for (adapter::DOMElement* element : elements)
                element->getParentNode()->removeChild(element)->release();
            continue;
        }
        const CustomProperty& property = *entry->second;
        auto before = m_written.find(item.first);
        // An unchanged property, or an entry whose type was never set, leaves every element of its
        // name as it was.
        if ((before != m_written.end() && before->second == property) || property.propertyType().empty())
            continue;
        // Changed: the last element of the name takes the new value; earlier ones of the same
        // name would contradict it.
        for (std::size_t i = 0; i + 1 < elements.size(); ++i)
            elements[i]->getParentNode()->removeChild(elements[i])->release();
        property.replaceValueOf(pDoc, elements.back());
    }

    // Names not yet in the part are appended in the map's name order, each with the next id;
    // entries with an empty type are skipped.
    for (const auto& item : m_properties) {
        if (byName.count(item.first) || item.second->propertyType().empty())
            continue;
        // The check precedes the increment, so no id above INT_MAX is handed out; when it throws,
        // the edited document is not written back.
        if (largestPid >= INT_MAX)
            throw UnexpectedStructureException(new StringErrorDetail(L"pid < INT_MAX"));
        pRoot->appendChild(item.second->generateXML(pDoc, item.first, static_cast<int>(++largestPid)));
    }

    // The edited document goes back into the temporary file, which then replaces the part in the
    // archive.
    DOMImpl::WriteDomToFile(pDoc, m_customXMLFile.name());
    m_zip.Open();
    m_zip.ReplaceInArchive(m_customXMLFile.name(), m_svstrCustomXMLName);
    m_zip.CommitAndClose();

    // The copy becomes what was just written, so the next commit() compares against it; untyped
    // entries stay out, as none of them was written.
    m_written.clear();
    for (const auto& item : m_properties)
        if (!item.second->propertyType().empty())
            m_written[item.first] = *item.second;
}

void CustomProperties::ensureXMLExists()
{
    // Returns at once when the part exists, so the part and its relationship are never added
    // twice.
    if (customXMLExists())
        return;
    createCustomPropertiesXML();
    addCustomXMLToRels();
    // Runs with the archive opened by commit(), which closes it afterwards.
    m_zip.Commit();
}

void CustomProperties::createCustomPropertiesXML()
{
    // "Core" asks the registry for an implementation supporting the DOM Core feature.
    adapter::DOMImplementation* implementation = adapter::DOMImplementationRegistry::getDOMImplementation(L"Core");
    require(implementation != nullptr, L"pImplementation != NULL");
    sv_scoped_ptr_d<adapter::DOMDocument, DOMReleaseFunctor<adapter::DOMDocument> > spDoc(
        implementation->createDocument(m_svstrCustomPropertiesNamespace, L"Properties"));
    require(spDoc.get() != nullptr, L"spDoc != NULL");
    adapter::DOMElement* pRoot = spDoc->getDocumentElement();
    require(pRoot != nullptr, L"pRoot != NULL");
    // A namespace declaration proper, so that the value elements use the prefix declared here.
    pRoot->xercesElement()->setAttributeNS(xercesc::XMLUni::fgXMLNSURIName,
                                           adapter::XMLChString(L"xmlns:vt").c_str(),
                                           adapter::XMLChString(CustomProperty::m_svstrDocPropsVTypesNamespace).c_str());
    // The empty part goes into m_customXMLFile, the file commit() loads next, and is added to the
    // archive under the part's name.
    DOMImpl::WriteDomToFile(spDoc.get(), m_customXMLFile.name());
    m_zip.AddFileToArchive(m_customXMLFile.name(), m_svstrCustomXMLName);
}

void CustomProperties::addCustomXMLToRels()
{
    TempFile relsFile(true);
    m_zip.Extract(kRelsPart, relsFile);
    DOMImpl dom;
    adapter::DOMDocument* pDoc = dom.Load(relsFile.name());
    adapter::DOMElement* pRoot = pDoc->getDocumentElement();
    require(pRoot != nullptr, L"NULL != pRoot");

    // The new id is one above the largest "rId" number found, so existing ids are never reused.
    std::uint32_t next = 1;
    for (adapter::DOMElement* element :
         DOMImpl::ElementsOf(pDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_DOC_R, kRelationship))) {
        const svstring target = attributeOf(element, L"Target");
        // A custom-properties relationship whose target names the part, written with or without a
        // leading "/", ends the scan before anything is written.
        if (attributeOf(element, L"Type") == m_svstrCustomPropertiesRelationshipType &&
            (target == m_svstrCustomXMLName || target == svstring(L"/") + m_svstrCustomXMLName))
            return;  // already related: a second relationship would duplicate it
        const svstring id = attributeOf(element, L"Id");
        // Only ids starting with "rId" take part; digits are read up to the first non-digit, so
        // "rId7a" counts as 7 and "rId" as 0.
        if (id.compare(0, 3, L"rId") != 0 || id.size() < 3)
            continue;
        std::uint64_t number = 0;
        for (std::size_t i = 3; i < id.size() && id[i] >= L'0' && id[i] <= L'9'; ++i)
            number = (number * 10 + static_cast<std::uint64_t>(id[i] - L'0')) & 0xFFFFFFFFull;
        const std::uint32_t low = static_cast<std::uint32_t>(number);
        // With rId1 and rId3 present next becomes 4; an id worth 0xFFFFFFFF is passed over so that
        // next cannot wrap to 0.
        if (low >= next && low != 0xFFFFFFFFu)
            next = low + 1;
    }
    const svstring newId = L"rId" + std::to_wstring(next);
    adapter::DOMElement* relationship = pDoc->createElementNS(OOXMLUtils::svzNS_DOC_R, kRelationship);
    require(relationship != nullptr, L"pRelationship != NULL");
    relationship->setAttribute(L"Id", newId.c_str());
    relationship->setAttribute(L"Type", m_svstrCustomPropertiesRelationshipType);
    // The target has no leading "/" and names the part by its path from the package root.
    relationship->setAttribute(L"Target", m_svstrCustomXMLName);
    pRoot->appendChild(relationship);
    DOMImpl::WriteDomToFile(pDoc, relsFile.name());
    // Replaced in the archive that commit() opened; ensureXMLExists() commits it.
    m_zip.ReplaceInArchive(relsFile.name(), kRelsPart);
}

} // namespace svtrengine
