/*
 * Reads the workbook part on the first get_sheets call and keeps the archive paths of its sheet
 * parts. load parses the part. getRefIds collects each x:sheet element's relationship id, read in
 * the relationships namespace. getSheets resolves those ids through the part's relationships into
 * target paths and drops the empty ones. getRefIds must run before getSheets, because getSheets
 * reads m_vRefIds.
 */
#include "xlsx/XLSXWorkBook.h"

#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "parts/Relationships.h"

namespace svtrengine {

namespace {
const wchar_t kSheet[] = L"sheet";
const wchar_t kId[] = L"id";
} // namespace

XLSXWorkBook::XLSXWorkBook(const svstring& partPath, ZipCompression* pZip)
    : m_pXMLDoc(nullptr), m_pZip(pZip), m_tempFile(true), m_svstrPartPath(partPath), m_bLoaded(false)
{
}

XLSXWorkBook::~XLSXWorkBook() {}

void XLSXWorkBook::get_sheets(std::vector<svstring>* pvSheets)
{
    require(pvSheets != nullptr, L"pvSheets != NULL");
    // m_bLoaded is set only after load returns. If load throws, the flag stays false and the next
    // call tries to load again.
    if (!m_bLoaded) {
        load();
        m_bLoaded = true;
    }
    *pvSheets = m_vSheets;
}

void XLSXWorkBook::load()
{
    require(m_pZip != nullptr, L"m_pZip != NULL");
    m_pXMLDoc = loadPart(m_domImpl, m_pZip, m_svstrPartPath, m_tempFile);
    require(m_pXMLDoc != nullptr, L"m_pXMLDoc != NULL");
    // The order matters: getSheets resolves the ids that getRefIds has just filled in.
    getRefIds();
    getSheets();
}

void XLSXWorkBook::getRefIds()
{
    m_vRefIds.clear();
    // The ids stay in document order, one for each x:sheet, so the resolved targets come out in
    // tab order.
    for (adapter::DOMElement* sheet : DOMImpl::ElementsOf(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_X, kSheet)))
        m_vRefIds.push_back(DOMImpl::GetAttributeStringValue(sheet->getAttributes(), kId, OOXMLUtils::svzNS_R));
}

void XLSXWorkBook::getSheets()
{
    m_vSheets.clear();
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(m_svstrPartPath), m_pZip);
    std::vector<svstring> targets;
    relationships.GetTargetFiles(m_vRefIds, &targets);
    // An entry is empty for an id the part lacks and for an external sheet: neither is a
    // part of this package to visit.
    for (const svstring& target : targets)
        if (!target.empty())
            m_vSheets.push_back(target);
}

} // namespace svtrengine
