/*
 * Reads a slide master part once, on the first getvSlideLayouts call. It collects the r:id of each
 * p:sldLayoutId in document order, then resolves those ids through the master's own relationship
 * part into layout paths, which are appended to the caller's vector. The object cannot be rebound
 * to another part, so every later call appends the same list.
 */
#include "pptx/SlideLayoutMaster.h"

#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/zip/ZipCompression.h"
#include "parts/Relationships.h"

namespace svtrengine {

namespace {
const wchar_t kSlideLayoutId[] = L"sldLayoutId";
const wchar_t kId[] = L"id";
} // namespace

SlideLayoutMaster::SlideLayoutMaster(const svstring& archivePath, ZipCompression* pZip)
    : m_pXMLDoc(nullptr), m_pZip(pZip), m_tempFile(true), m_svstrArchivePath(archivePath), m_bLoaded(false)
{
}

SlideLayoutMaster::~SlideLayoutMaster() {}

void SlideLayoutMaster::getvSlideLayouts(std::vector<svstring>* pvSlideLayouts)
{
    require(pvSlideLayouts != nullptr, L"pvSlideLayouts != NULL");
    // The flag is set only after load returns; a retried load starts from cleared lists, so no
    // path appears twice.
    if (!m_bLoaded) {
        load();
        m_bLoaded = true;
    }
    pvSlideLayouts->insert(pvSlideLayouts->end(), m_vSlideLayouts.begin(), m_vSlideLayouts.end());
}

void SlideLayoutMaster::load()
{
    require(m_pZip != nullptr, L"m_pZip != NULL");
    m_pXMLDoc = nullptr;
    m_vRefIds.clear();
    m_vSlideLayouts.clear();
    m_pXMLDoc = loadPart(m_domImpl, m_pZip, m_svstrArchivePath, m_tempFile);
    getRefIds();
    getSlideLayouts();
}

void SlideLayoutMaster::getRefIds()
{
    adapter::DOMNodeList* ids = m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_P, kSlideLayoutId);
    require(ids != nullptr, L"pLayoutIds");
    // The length once: the library's live list walks the document again for each length.
    const unsigned long count = ids->getLength();
    // The position in m_vRefIds is the layout's position in the master's order.
    for (unsigned long i = 0; i < count; ++i)
        m_vRefIds.push_back(DOMImpl::GetAttributeStringValue(ids->item(i)->getAttributes(), kId, OOXMLUtils::svzNS_R));
}

void SlideLayoutMaster::getSlideLayouts()
{
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(m_svstrArchivePath), m_pZip);
    // Each id is resolved in its order, which keeps the layout paths in the master's order.
    relationships.GetTargetFiles(m_vRefIds, &m_vSlideLayouts);
}

} // namespace svtrengine
