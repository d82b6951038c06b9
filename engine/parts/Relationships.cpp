/*
 * Wraps one relationships part of the archive, named by its archive path: the part is parsed on
 * first use into a DOM document, lookups by type or id return targets resolved against that path,
 * and each change serialises the whole part and replaces it in the archive at once. Internal
 * relationships are indexed by id on the first id lookup; Write() and every reload drop that
 * index, and setArchivePath() forces a reload on the next public call. Public methods call
 * ensureLoaded() themselves, while helpers such as Target(), partTarget() and relationships() need
 * a loaded document.
 */
#include "parts/Relationships.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMNamedNodeMapAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/xml/XercesString.h"
#include "package/zip/ZipCompression.h"
#include "records/OOEmbeddedInfo.h"

#include <climits>

namespace svtrengine {

const wchar_t* const Relationships::m_svz_relationship = L"Relationship";
const wchar_t* const Relationships::m_svz_type = L"Type";
const wchar_t* const Relationships::m_svz_target = L"Target";
const wchar_t* const Relationships::m_svz_id = L"Id";
const wchar_t* const Relationships::m_svz_targetMode = L"TargetMode";
const wchar_t* const Relationships::svzTYPE_I =
    L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
const wchar_t* const Relationships::svzTYPE_D =
    L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
const wchar_t* const Relationships::svzTYPE_OfficeDocument =
    L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
const wchar_t* const Relationships::svzTYPE_SlideMaster =
    L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster";
const wchar_t* const Relationships::svzTYPE_SlideLayout =
    L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
const wchar_t* const Relationships::svzTYPE_VmlDrawing =
    L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";

Relationships::Relationships(const svstring& archivePath, ZipCompression* zip)
    : m_pXMLDoc(nullptr), m_pZip(zip), m_tempFile(true), m_svstrArchivePath(archivePath), m_bLoaded(false)
{
    // The archive pointer is checked once here; later methods use it unchecked.
    require(m_pZip != nullptr, L"m_pZip != NULL");
}

Relationships::~Relationships() {}

void Relationships::setArchivePath(const svstring& archivePath)
{
    // The old document stays until the next public call reloads from the new path.
    m_svstrArchivePath = archivePath;
    m_bLoaded = false;
}

svstring Relationships::getArchivePath() const
{
    return m_svstrArchivePath;
}

void Relationships::load()
{
    m_pXMLDoc = loadPart(m_domImpl, m_pZip, m_svstrArchivePath, m_tempFile);
}

void Relationships::ensureLoaded()
{
    // Document and index are cleared before loading, so a load that throws leaves nothing from the
    // previous path; m_bLoaded is set only after load() returns.
    if (!m_bLoaded) {
        m_pXMLDoc = nullptr;
        forgetIndex();
        load();
        m_bLoaded = true;
    }
    // Every public call checks here that a document is present.
    require(m_pXMLDoc != nullptr, L"m_pXMLDoc != NULL");
}

void Relationships::WriteDomToFile(const svstring& path)
{
    require(m_pXMLDoc != nullptr, L"m_pXMLDoc != NULL");
    DOMImpl::WriteDomToFile(m_pXMLDoc, path);
}

void Relationships::Write()
{
    // Every change writes: the index may no longer match the document.
    forgetIndex();
    // Serialises to a temporary file of its own, then opens the archive, replaces the part,
    // commits and closes.
    TempFile file(true);
    WriteDomToFile(file.name());
    m_pZip->Open();
    m_pZip->ReplaceInArchive(file.name(), m_svstrArchivePath);
    m_pZip->CommitAndClose();
}

std::vector<adapter::DOMElement*> Relationships::relationships()
{
    // Matched by namespace and local name, so relationships under any prefix count.
    return DOMImpl::ElementsOf(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_DOC_R, m_svz_relationship));
}

svstring Relationships::attribute(adapter::DOMElement* element, const wchar_t* name)
{
    // A missing attribute gives an empty string.
    return DOMImpl::GetAttributeStringValue(element->getAttributes(), name, svstring());
}

bool Relationships::isExternal(adapter::DOMElement* element)
{
    // Only the exact, case-sensitive value "External" marks an external target.
    return attribute(element, m_svz_targetMode) == L"External";
}

svstring Relationships::resolve(const svstring& rawTarget) const
{
    // Targets are relative to this part's own archive path.
    return OOXMLUtils::GetTargetPath(m_svstrArchivePath, rawTarget);
}

adapter::DOMElement* Relationships::findInternal(const svstring& id)
{
    // A part with many relationships (a slide list, a slide of many pictures) is asked once
    // per id: one pass, not one per question.
    if (!m_bIndexed) {
        m_internalById.clear();
        // With duplicate ids emplace keeps the first element; external relationships are left out,
        // so their ids look unknown to id lookups.
        for (adapter::DOMElement* element : relationships())
            if (!isExternal(element))
                m_internalById.emplace(attribute(element, m_svz_id), element);
        m_bIndexed = true;
    }
    const auto found = m_internalById.find(id);
    return found != m_internalById.end() ? found->second : nullptr;
}

svstring Relationships::Target(const svstring& type)
{
    // The first relationship of the type wins, external or not; an empty string when none matches.
    for (adapter::DOMElement* element : relationships())
        if (attribute(element, m_svz_type) == type)
            return resolve(attribute(element, m_svz_target));
    return svstring();
}

void Relationships::Targets(const svstring& type, std::vector<svstring>* pvTargets)
{
    // Appends every match in the order relationships() gives them, without clearing the vector.
    for (adapter::DOMElement* element : relationships())
        if (attribute(element, m_svz_type) == type)
            pvTargets->push_back(resolve(attribute(element, m_svz_target)));
}

svstring Relationships::GetOfficeDocumentFile()
{
    ensureLoaded();
    return Target(svzTYPE_OfficeDocument);
}

void Relationships::SlideMasterPaths(std::vector<svstring>* pvSldMasters)
{
    require(pvSldMasters != nullptr, L"pvSldMasters != NULL");
    ensureLoaded();
    Targets(svzTYPE_SlideMaster, pvSldMasters);
}

svstring Relationships::partTarget(const svstring& type)
{
    for (adapter::DOMElement* element : relationships()) {
        if (attribute(element, m_svz_type) != type)
            continue;
        // The path resolver drops a trailing "/", so a folder is recognised by its raw form.
        const svstring raw = attribute(element, m_svz_target);
        // Only the first relationship of the type counts: an empty target or a folder such as
        // "../drawings/" gives an empty string even when a later one would do.
        if (raw.empty() || raw[raw.size() - 1] == L'/')
            return svstring();
        return resolve(raw);
    }
    return svstring();
}

svstring Relationships::SlideLayoutPath()
{
    ensureLoaded();
    return partTarget(svzTYPE_SlideLayout);
}

svstring Relationships::DrawingPath()
{
    ensureLoaded();
    return partTarget(svzTYPE_VmlDrawing);
}

svstring Relationships::GetTarget(const svstring& id)
{
    ensureLoaded();
    adapter::DOMElement* element = findInternal(id);
    // The raw, unresolved target of an internal relationship, or empty.
    return element ? attribute(element, m_svz_target) : svstring();
}

svstring Relationships::GetTargetFile(const svstring& id)
{
    const svstring raw = GetTarget(id);
    // A literal "NULL" target is treated as no target.
    if (raw.empty() || raw == L"NULL")
        return svstring();
    return resolve(raw);
}

void Relationships::GetTargetFiles(const std::vector<svstring>& ids, std::vector<svstring>* pvTargets)
{
    require(pvTargets != nullptr, L"pvTargets != NULL");
    ensureLoaded();
    // One entry per id, in the same order, empty for unknown or external ids and for "NULL"
    // targets, so the results line up with the ids.
    for (const svstring& id : ids) {
        adapter::DOMElement* element = findInternal(id);
        svstring target;
        if (element) {
            const svstring raw = attribute(element, m_svz_target);
            if (raw != L"NULL")
                target = resolve(raw);
        }
        pvTargets->push_back(target);
    }
}

bool Relationships::FileIsInUse()
{
    ensureLoaded();
    // True when the part holds any relationship, internal or external.
    return !relationships().empty();
}

svstring Relationships::NextRelId()
{
    ensureLoaded();
    // Wider than the ids' usual range so that a huge id cannot wrap into one already taken.
    long long largest = 0;
    for (adapter::DOMElement* element : relationships()) {
        const svstring id = attribute(element, m_svz_id);
        // Ids of three characters or fewer are skipped; _wtol reads from the fourth character
        // whatever the first three are, so "rId5" gives 5, "rIdx" 0, and negative numbers never
        // raise the largest.
        if (id.size() <= 3)
            continue;
        const long long value = _wtol(id.c_str() + 3);
        if (value > largest)
            largest = value;
    }
    // Throws instead of letting largest + 1 overflow; rId1 and rId5 give "rId6", and a part
    // without relationships gives "rId1".
    if (largest == LLONG_MAX)
        throw UnexpectedStructureException(new StringErrorDetail(L"relationship id out of range"));
    return L"rId" + std::to_wstring(largest + 1);
}

void Relationships::AddTypeTarget(svstring id, svstring type, svstring target)
{
    ensureLoaded();
    adapter::DOMElement* root = m_pXMLDoc->getDocumentElement();
    require(root != nullptr, L"pRootElement");
    // The root must be Relationships in the relationships namespace, otherwise nothing is added.
    if (CStrToSvstring(root->getNamespaceURI()) != OOXMLUtils::svzNS_DOC_R ||
        svstring(root->getLocalName()) != L"Relationships")
        throw UnexpectedStructureException(new StringErrorDetail(L"pRootElement is Relationships"));
    // Created in the relationships namespace, so that the serialiser declares it when the
    // root binds that namespace to a prefix, and this object's own lookups see it.
    adapter::DOMElement* element = m_pXMLDoc->createElementNS(OOXMLUtils::svzNS_DOC_R, m_svz_relationship);
    require(element != nullptr, L"pNewElement");
    // The id is used as given; NextRelId() yields one above those in use.
    element->setAttribute(m_svz_id, id.c_str());
    element->setAttribute(m_svz_type, type.c_str());
    element->setAttribute(m_svz_target, target.c_str());
    root->appendChild(element);
    Write();
}

void Relationships::DeleteRelationship(const svstring& id)
{
    ensureLoaded();
    // Only the first relationship with the id is removed, external ones included; when none
    // matches nothing is written.
    for (adapter::DOMElement* element : relationships()) {
        if (attribute(element, m_svz_id) == id) {
            adapter::DOMNode* parent = element->getParentNode();
            parent->removeChild(element)->release();
            Write();
            return;
        }
    }
}

void Relationships::RemoveDrawingPath(const svstring& path)
{
    ensureLoaded();
    for (adapter::DOMElement* element : relationships()) {
        // The resolved target must equal path exactly; only the first such drawing relationship is
        // removed.
        if (attribute(element, m_svz_type) == svzTYPE_VmlDrawing &&
            resolve(attribute(element, m_svz_target)) == path) {
            adapter::DOMNode* parent = element->getParentNode();
            parent->removeChild(element)->release();
            Write();
            return;
        }
    }
}

void Relationships::ModifyTypeTarget(OOEmbeddedInfo& object)
{
    ensureLoaded();
    for (adapter::DOMElement* element : relationships()) {
        // The first relationship of that id, internal or external, becomes an image relationship
        // with the raw target given; its TargetMode stays as it was.
        if (attribute(element, m_svz_id) == object.objectRelId) {
            // setAttribute creates a missing attribute, so a malformed relationship is repaired
            // rather than left half changed.
            element->setAttribute(m_svz_type, svzTYPE_I);
            element->setAttribute(m_svz_target, object.imageTarget.c_str());
            Write();
            return;
        }
    }
}

void Relationships::ModifyTarget(const svstring& oldPath, const svstring& newPath)
{
    ensureLoaded();
    // Only newPath's extension is used: each matching raw target keeps its own directory and base
    // name.
    const svstring extension = OOXMLUtils::GetExtension(newPath);
    bool changed = false;
    // Every internal relationship that resolves to oldPath changes, and the part is written once
    // after the loop.
    for (adapter::DOMElement* element : relationships()) {
        if (isExternal(element))
            continue;
        const svstring raw = attribute(element, m_svz_target);
        if (raw.empty() || resolve(raw) != oldPath)
            continue;
        element->setAttribute(m_svz_target, OOXMLUtils::ReplaceExtension(raw, extension).c_str());
        changed = true;
    }
    if (changed)
        Write();
}

void Relationships::ModifyTargetExtension(const svstring& id, const svstring& extension)
{
    ensureLoaded();
    adapter::DOMElement* element = findInternal(id);
    // A relationship without a Target attribute is skipped, because attribute() would report its
    // target as an empty string.
    if (!element || !element->hasAttribute(m_svz_target))
        return;
    const svstring raw = attribute(element, m_svz_target);
    element->setAttribute(m_svz_target, OOXMLUtils::ReplaceExtension(raw, extension).c_str());
    Write();
}

void Relationships::ModifyTargetExtensions(const std::vector<std::pair<svstring, svstring> >& changes)
{
    require(!changes.empty(), L"num_format_changes > 0");
    ensureLoaded();
    bool changed = false;
    for (const std::pair<svstring, svstring>& change : changes) {
        // Changing Target leaves the ids alone, so the index stays valid through the loop; the
        // single Write() at the end drops it.
        adapter::DOMElement* element = findInternal(change.first);
        if (!element || !element->hasAttribute(m_svz_target))
            continue;
        const svstring raw = attribute(element, m_svz_target);
        element->setAttribute(m_svz_target, OOXMLUtils::ReplaceExtension(raw, change.second).c_str());
        changed = true;
    }
    if (changed)
        Write();
}

} // namespace svtrengine
