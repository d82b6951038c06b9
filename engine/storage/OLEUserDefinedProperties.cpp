/*
 * Gives callers read-by-name and queued write-by-name access to the user-defined property section,
 * building the property-set storage lazily over the input and output storages. setProperty only
 * collects name/value pairs; commit hands the whole queue in one call to the property storage,
 * whose WriteMultiple rewrites the output stream.
 */
#include "storage/OLEUserDefinedProperties.h"

#include "foundation/Exception.h"

#include <cwchar>

namespace svtrengine {

OLEUserDefinedProperties::OLEUserDefinedProperties(IStorage* input, IStorage* output)
    : m_input(input), m_output(output), m_pPropSetStg(nullptr), m_pPs(nullptr)
{
}

OLEUserDefinedProperties::~OLEUserDefinedProperties()
{
    if (m_pPs) {
        m_pPs->Release();
        delete m_pPs;
    }
    if (m_pPropSetStg) {
        m_pPropSetStg->Release();
        delete m_pPropSetStg;
    }
}

IPropertyStorage* OLEUserDefinedProperties::openPropertyStorage(bool)
{
    // The open is tried again on later calls for as long as it has produced no storage.
    if (!m_pPs) {
        if (!m_pPropSetStg)
            m_pPropSetStg = new IPropertySetStorage(m_input, m_output);
        m_pPropSetStg->Open(FMTID_UserDefinedProperties, STGM_READ | STGM_SHARE_EXCLUSIVE, &m_pPs);
    }
    return m_pPs;
}

void OLEUserDefinedProperties::setProperty(const wchar_t* name, const PROPVARIANT& value)
{
    // Opening here is what lets commit find a storage; commit writes nothing without one.
    openPropertyStorage();
    for (auto& queued : m_queue) {
        if (std::wcscmp(queued.first.lpwstr, name) == 0) {
            queued.second = value;
            return;
        }
    }
    PROPSPEC spec;
    spec.ulKind = PRSPEC_LPWSTR;
    // Only the pointer is kept, which is why the name must outlive commit.
    spec.lpwstr = const_cast<wchar_t*>(name);
    m_queue.emplace_back(spec, value);
}

bool OLEUserDefinedProperties::getProperty(const wchar_t* name, PROPVARIANT* value)
{
    IPropertyStorage* storage = openPropertyStorage();
    PROPSPEC spec;
    spec.ulKind = PRSPEC_LPWSTR;
    spec.lpwstr = const_cast<wchar_t*>(name);
    // With no storage the result is taken as 1, the same as a missing stream, so the method
    // returns false.
    int result = storage ? storage->ReadMultiple(1, &spec, value) : 1;
    if (result == 0)
        return true;
    if (result == 1)
        return false;
    throw IOException(new HRESULTErrorDetail(result, L"reading property"));
}

void OLEUserDefinedProperties::commit()
{
    if (!m_pPs)
        return;
    std::vector<PROPSPEC> specs;
    std::vector<PROPVARIANT> values;
    // The queue is flattened, in order, into the parallel arrays that WriteMultiple takes; the
    // queue itself is not cleared.
    for (const auto& queued : m_queue) {
        specs.push_back(queued.first);
        values.push_back(queued.second);
    }
    int result = m_pPs->WriteMultiple(static_cast<ULONG>(specs.size()), specs.data(), values.data(), 2);
    if (result != 0)
        throw IOException(new HRESULTErrorDetail(result, L"commit failed"));
}

} // namespace svtrengine
