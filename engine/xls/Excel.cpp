#include "xls/Excel.h"

#include "foundation/Exception.h"
#include "foundation/Progress.h"
#include "foundation/SafeOutputFile.h"
#include "package/NewVersion.h"
#include "storage/OLEStream.h"
#include "xls/WorkBook.h"

namespace svtrengine {

namespace {

// The class stream of the root storage; LibreOffice and Excel write it in every workbook.
const wchar_t* const COMPOBJ = L"\001CompObj";
const wchar_t* const summaryInformationName = L"\005DocumentSummaryInformation";

// Finishes an output storage that is being given up (its file is removed by the caller).
void discardOutput(OLEStorage& storage)
{
    try {
        storage.commit();
    } catch (...) {
    }
}

} // namespace

Excel::Excel(const svstring& inputFile, const svstring& outputFile)
    : CompoundFile(inputFile, outputFile), m_bFlatten(false)
{
    try {
        NewVersion newVersion(m_oleStorage);
        m_pWorkBook.reset(new WorkBook(m_oleStorage));
    } catch (const OLEStorageSharingException&) {
        throw;
    } catch (...) {
        cleanUp();
        throw;
    }
}

Excel::~Excel()
{
    cleanUp();
}

void Excel::cleanUp()
{
    m_pWorkBook.reset();
    m_vFlattened.clear();
}

bool Excel::passwordProtected() const
{
    return m_pWorkBook && m_pWorkBook->passwordProtected();
}

void Excel::blipInfo(Progress* progress) const
{
    if (!m_pWorkBook)
        throw Exception(new StringErrorDetail(L"Workbook not read"));
    m_pWorkBook->blipInfo(progress);
}

bool Excel::optimize(Settings* settings, Progress* progress)
{
    if (!m_pWorkBook || m_pWorkBook->passwordProtected())
        throw Exception(new StringErrorDetail(L"Workbook not read"));
    OLEStream compObj;
    if (compObj.open(m_oleStorage, COMPOBJ) && progress->flattenEmbeddedObjects(L""))
        m_bFlatten = true;
    return m_pWorkBook->optimize(settings, progress, m_oleStorage, m_vFlattened, m_bFlatten);
}

void Excel::write()
{
    if (!m_pWorkBook || m_pWorkBook->passwordProtected())
        throw Exception(new StringErrorDetail(L"Workbook not read or already written"));
    try {
        // The input is read while the output is written: never write over it.
        if (sameFile(m_svstrInputFile, m_svstrOutputFile))
            throw IOException(new StringErrorDetail(L"The output is the input file"));
        SafeOutputFile beside(m_svstrOutputFile);
        try {
            writeTo(beside.path());
        } catch (...) {
            // The storage layer writes an output still open when it goes; have it written
            // now, while the half-made file is still ours to remove.
            discardOutput(m_oleStorage);
            throw;
        }
        beside.commit();
    } catch (const OLEStorageSharingException&) {
        throw;
    } catch (...) {
        cleanUp();
        throw;
    }
}

void Excel::writeTo(const svstring& target)
{
    m_oleStorage.create(target);
    m_pWorkBook->write(m_oleStorage);
    m_oleStorage.copyInterfaces(false, m_bFlatten, &m_vFlattened);
    // The element copy leaves the document summary to the drivers: it goes over as it is.
    OLEStream probe;
    if (probe.open(m_oleStorage, summaryInformationName))
        m_oleStorage.copy(summaryInformationName);
    m_oleStorage.commit();
}

} // namespace svtrengine
