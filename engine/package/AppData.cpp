#include "package/AppData.h"

#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XercesString.h"
#include "package/zip/ChilkatZip.h"

#include <boost/lexical_cast.hpp>

#include <cassert>
#include <climits>
#include <cmath>

namespace svtrengine {

const wchar_t* const svzArchivePath = L"docProps/app.xml";
const wchar_t* const svzAppVersion = L"AppVersion";

namespace {

// The whole part of the version text ("16.0000" gives 16); 0 when it is no number. XML
// white space around the number is allowed: a pretty-printed part must not slip through.
int versionFromText(const svstring& text)
{
    const wchar_t* const blanks = L" \t\r\n";
    const svstring::size_type first = text.find_first_not_of(blanks);
    if (first == svstring::npos)
        return 0;
    const svstring number = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    double value;
    try {
        value = boost::lexical_cast<double>(number);
    } catch (const boost::bad_lexical_cast&) {
        return 0;
    }
    if (std::isnan(value))
        return 0;
    // Out-of-range values saturate instead of overflowing the conversion.
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

AppData::AppData(const svstring& path)
    : m_pXMLDoc(nullptr), m_spZip(new ChilkatZip(path)), m_tempFile(true), m_svstrPartName(svzArchivePath)
{
}

AppData::~AppData() {}

void AppData::load()
{
    assert(m_spZip && "m_spZip != NULL");
    m_spZip->Open();
    // The part is optional: a package without it was not written by a newer Office.
    if (!m_spZip->ExistsInArchive(m_svstrPartName)) {
        m_spZip->Close();
        return;
    }
    m_spZip->Extract(m_svstrPartName, m_tempFile);
    m_spZip->Close();
    m_pXMLDoc = m_domImpl.Load(m_tempFile.name());
}

bool AppData::isNewVersion(const int& minimum)
{
    load();
    if (m_pXMLDoc == nullptr)
        return false;
    adapter::DOMNodeList* pAppVersions = m_pXMLDoc->getElementsByTagName(svzAppVersion);
    assert(pAppVersions && "pAppVersions");
    svstring text;
    // Several elements leave the version unknown rather than picking one of them.
    if (pAppVersions && pAppVersions->getLength() == 1) {
        adapter::DOMNode* pAppVersion = pAppVersions->item(0);
        assert(pAppVersion && "pAppVersion");
        if (pAppVersion)
            text = CStrToSvstring(pAppVersion->getTextContent());
    }
    return versionFromText(text) >= minimum;
}

} // namespace svtrengine
