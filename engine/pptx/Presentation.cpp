/*
 * Reads a presentation part lazily: the first getter calls load, which parses the part, collects
 * the r:id of each p:sldId, resolves them through the part's relationships into slide paths, reads
 * the slide size in inches and gathers the slide-master targets. The getters append copies of
 * these lists to the caller's vectors. setArchivePath clears every answer so that the next getter
 * loads the newly named part.
 */
#include "pptx/Presentation.h"

#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ZipCompression.h"
#include "parts/Relationships.h"

namespace svtrengine {

namespace {
const wchar_t kSldId[] = L"sldId";
const wchar_t kId[] = L"id";
const wchar_t kSldSz[] = L"sldSz";
const wchar_t kCx[] = L"cx";
const wchar_t kCy[] = L"cy";
} // namespace

Presentation::Presentation(const svstring& archivePath, ZipCompression* pZip)
    : m_pXMLDoc(nullptr), m_pZip(pZip), m_tempFile(true), m_svstrArchivePath(archivePath), m_bLoaded(false),
      m_dTargetSize_cx(0), m_dTargetSize_cy(0)
{
}

Presentation::~Presentation() {}

void Presentation::ensureLoaded()
{
    // m_bLoaded is set only after load returns, so a load that throws is attempted again on the
    // next question.
    if (!m_bLoaded) {
        load();
        m_bLoaded = true;
    }
}

void Presentation::getvSlides(std::vector<svstring>* pvSlides)
{
    require(pvSlides != nullptr, L"pvSlides != NULL");
    ensureLoaded();
    // The caller's vector is appended to, not replaced.
    pvSlides->insert(pvSlides->end(), m_vSlides.begin(), m_vSlides.end());
}

void Presentation::getSlideMasters(std::vector<svstring>* pvSlideMasters)
{
    require(pvSlideMasters != nullptr, L"pvSlideMasters != NULL");
    ensureLoaded();
    pvSlideMasters->insert(pvSlideMasters->end(), m_vSlideMasters.begin(), m_vSlideMasters.end());
}

double Presentation::getTargetSize_cx()
{
    ensureLoaded();
    return m_dTargetSize_cx;
}

double Presentation::getTargetSize_cy()
{
    ensureLoaded();
    return m_dTargetSize_cy;
}

void Presentation::setArchivePath(const svstring& archivePath)
{
    m_svstrArchivePath = archivePath;
    m_bLoaded = false;
    // A reload appends to the lists; answers of the previous part must not stay in front.
    m_vRefIds.clear();
    m_vSlides.clear();
    m_vSlideMasters.clear();
    m_dTargetSize_cx = 0;
    m_dTargetSize_cy = 0;
}

svstring Presentation::getArchivePath() const
{
    return m_svstrArchivePath;
}

void Presentation::load()
{
    require(m_pZip != nullptr, L"m_pZip != NULL");
    // Clearing the pointer first means a load that throws leaves no document from the previous
    // part behind.
    m_pXMLDoc = nullptr;
    // A load that failed half-way may be retried: start the lists afresh so they never
    // hold an entry twice.
    m_vRefIds.clear();
    m_vSlides.clear();
    m_vSlideMasters.clear();
    // The DOM stays owned by m_domImpl and the extracted bytes by m_tempFile, so m_pXMLDoc stays
    // valid for as long as the object lives.
    m_pXMLDoc = loadPart(m_domImpl, m_pZip, m_svstrArchivePath, m_tempFile);
    // The ids must be collected before getSlides, which resolves exactly these ids in their order.
    getRefIds();
    getSlides();
    getTargetSize();
    getSlideMasterHelper();
}

void Presentation::getRefIds()
{
    adapter::DOMNodeList* ids = m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_P, kSldId);
    require(ids != nullptr, L"pSldIds");
    // The length once: the library's live list walks the document again for each length.
    const unsigned long count = ids->getLength();
    // An id's position in m_vRefIds is the slide's position in presentation order.
    for (unsigned long i = 0; i < count; ++i)
        m_vRefIds.push_back(DOMImpl::GetAttributeStringValue(ids->item(i)->getAttributes(), kId, OOXMLUtils::svzNS_R));
}

void Presentation::getSlides()
{
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(m_svstrArchivePath), m_pZip);
    // The relationships are read from the part's own relationship part, derived from the archive
    // path.
    relationships.GetTargetFiles(m_vRefIds, &m_vSlides);
}

void Presentation::getTargetSize()
{
    adapter::DOMNodeList* sizes = m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_P, kSldSz);
    // Zero or several p:sldSz are both refused, so the size never comes from a guessed element.
    if (sizes == nullptr || sizes->getLength() != 1)
        throw UnexpectedStructureException(new StringErrorDetail(L"the presentation part needs exactly one p:sldSz"));
    adapter::DOMNamedNodeMap* attributes = sizes->item(0)->getAttributes();
    // GetAttributeLDoubleValue refuses a missing attribute with UnexpectedStructureException.
    m_dTargetSize_cx = OOXMLUtils::fromEMUtoInches(DOMImpl::GetAttributeLDoubleValue(attributes, kCx, svstring()));
    m_dTargetSize_cy = OOXMLUtils::fromEMUtoInches(DOMImpl::GetAttributeLDoubleValue(attributes, kCy, svstring()));
}

void Presentation::getSlideMasterHelper()
{
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(m_svstrArchivePath), m_pZip);
    // Masters come from the relationship part, not from any id list in the presentation part, so
    // their order is the relationship order.
    relationships.SlideMasterPaths(&m_vSlideMasters);
}

} // namespace svtrengine
