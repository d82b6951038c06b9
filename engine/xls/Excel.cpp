/*
 * Drives one workbook through reading, optimizing and writing. The constructor reads the WorkBook
 * from the compound file and frees partial state if that fails. optimize and write both refuse a
 * workbook that is missing or password protected. Writing creates the target storage, writes the
 * workbook, copies the remaining streams minus flattened storages, carries over the document
 * summary and commits last.
 */
#include "xls/Excel.h"

#include "foundation/Exception.h"
#include "foundation/Progress.h"
#include "package/NewVersion.h"
#include "storage/OLEStream.h"
#include "xls/WorkBook.h"

namespace svtrengine {

namespace {

// The class stream of the root storage; LibreOffice and Excel write it in every workbook.
const wchar_t* const COMPOBJ = L"\001CompObj";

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
    // The && short-circuits, so the user is asked only when the CompObj stream opens. m_bFlatten
    // only ever becomes true here.
    if (compObj.open(m_oleStorage, COMPOBJ) && progress->flattenEmbeddedObjects(L""))
        m_bFlatten = true;
    return m_pWorkBook->optimize(settings, progress, m_oleStorage, m_vFlattened, m_bFlatten);
}

void Excel::write()
{
    if (!m_pWorkBook || m_pWorkBook->passwordProtected())
        throw Exception(new StringErrorDetail(L"Workbook not read or already written"));
    // cleanUp is handed to writeOutputOrFree as the way to free the workbook.
    writeOutputOrFree([this](const svstring& target) { writeTo(target); }, [this] { cleanUp(); });
}

void Excel::writeTo(const svstring& target)
{
    m_oleStorage.create(target);
    // Order matters: the new workbook stream goes into the freshly created storage before the
    // other streams are copied, and commit comes after everything.
    m_pWorkBook->write(m_oleStorage);
    m_oleStorage.copyInterfaces(false, m_bFlatten, &m_vFlattened);
    copyDocumentSummary();
    m_oleStorage.commit();
}

} // namespace svtrengine
