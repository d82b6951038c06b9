/*
 * Wraps OLEStream and OLEStorage so that a stream that cannot be created or opened raises an
 * IOException naming it, and adds the document-level steps of a compound-file driver. A
 * CompoundFile opens its input storage in the constructor. The output is produced through
 * writeOutputSafely, which gives the write callback a path beside the real output and moves that
 * file into place only after the callback returns.
 */
#include "storage/CompoundFile.h"

#include "foundation/Exception.h"
#include "foundation/SafeOutputFile.h"
#include "storage/OLEStream.h"

namespace svtrengine {

Stream::Stream(const svstring& name) : m_svstrName(name) {}

Stream::~Stream() {}

bool Stream::create(const OLEStorage& storage)
{
    // create and open either return true or throw, so a caller testing their bool only ever sees
    // true.
    if (!m_oleStream.create(storage, m_svstrName))
        throw IOException(new StringErrorDetail(L"Error creating stream [" + m_svstrName + L"]"));
    return true;
}

OLEStream& Stream::oleStream()
{
    return m_oleStream;
}

bool Stream::open(const OLEStorage& storage)
{
    if (!m_oleStream.open(storage, m_svstrName))
        throw IOException(new StringErrorDetail(L"Error opening stream [" + m_svstrName + L"]"));
    return true;
}

void Stream::read(void* buffer, unsigned int n) const
{
    m_oleStream.read(buffer, n);
}

void Stream::seek(unsigned int offset, unsigned int origin) const
{
    m_oleStream.seek(offset, origin);
}

bool Stream::sizeValid(int n) const
{
    return m_oleStream.sizeValid(n);
}

unsigned int Stream::tell() const
{
    return m_oleStream.tell();
}

bool Stream::valid() const
{
    return m_oleStream.valid();
}

void Stream::write(const void* buffer, unsigned int n) const
{
    m_oleStream.write(buffer, n);
}

void Stream::close()
{
    m_oleStream.close();
}

CompoundFile::CompoundFile(const svstring& inputFile, const svstring& outputFile)
    : m_svstrInputFile(inputFile), m_svstrOutputFile(outputFile)
{
    // The output path is checked before the input is opened, so a bad output path fails before any
    // reading.
    refuseNodeInTheWay(m_svstrOutputFile);
    open();
}

CompoundFile::~CompoundFile() {}

void CompoundFile::open()
{
    m_oleStorage.open(m_svstrInputFile);
}

void CompoundFile::create()
{
    m_oleStorage.create(m_svstrOutputFile);
}

void CompoundFile::commit()
{
    m_oleStorage.commit();
}

bool CompoundFile::subStorage(const svstring& name)
{
    return m_oleStorage.subStorage(name);
}

void CompoundFile::copy(const svstring& name)
{
    m_oleStorage.copy(name);
}

void CompoundFile::copy(const svstring& name, std::vector<int>& ids)
{
    m_oleStorage.copy(name, ids);
}

void CompoundFile::writeOutputSafely(const std::function<void(const svstring& target)>& write)
{
    // The input is read while the output is written: never write over it.
    if (sameFile(m_svstrInputFile, m_svstrOutputFile))
        throw IOException(new StringErrorDetail(L"The output is the input file"));
    SafeOutputFile beside(m_svstrOutputFile);
    try {
        write(beside.path());
    } catch (...) {
        // The storage layer writes an output still open when it goes; have it written now,
        // while the half-made file is still ours to remove.
        try {
            // Any exception from this commit is swallowed so that the original failure is the one
            // rethrown.
            m_oleStorage.commit();
        } catch (...) {
        }
        throw;
    }
    // This runs only after write returned normally, so only a finished file replaces the output
    // path.
    beside.commit();
}

void CompoundFile::writeOutputOrFree(const std::function<void(const svstring& target)>& write,
                                     const std::function<void()>& cleanUp)
{
    try {
        writeOutputSafely(write);
    } catch (const OLEStorageSharingException&) {
        throw;
    } catch (...) {
        cleanUp();
        throw;
    }
}

void CompoundFile::copyDocumentSummary()
{
    const wchar_t* const name = L"\005DocumentSummaryInformation";
    // The probe only tests whether the stream exists: a failed open returns false here instead of
    // throwing as Stream::open does.
    OLEStream probe;
    if (probe.open(m_oleStorage, name))
        m_oleStorage.copy(name);
}

} // namespace svtrengine
