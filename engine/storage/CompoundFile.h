// Bases of the compound-file document drivers: a named stream of a document, and the document
// itself with its input and output paths and the storage pair.
#pragma once

#include "foundation/svstring.h"
#include "storage/OLEStorage.h"
#include "storage/OLEStream.h"

#include <functional>
#include <vector>

namespace svtrengine {

class Stream {
public:
    explicit Stream(const svstring& name);
    virtual ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // IOException "Error creating stream [name]" when it cannot be created.
    virtual bool create(const OLEStorage& storage);
    virtual OLEStream& oleStream();
    // IOException "Error opening stream [name]" when it does not open.
    virtual bool open(const OLEStorage& storage);
    virtual void read(void* buffer, unsigned int n) const;
    virtual void seek(unsigned int offset, unsigned int origin) const;
    virtual bool sizeValid(int n) const;
    virtual unsigned int tell() const;
    virtual bool valid() const;
    virtual void write(const void* buffer, unsigned int n) const;
    void close();

    const svstring& name() const { return m_svstrName; }

private:
    OLEStream m_oleStream;
    svstring m_svstrName;
};

class CompoundFile {
public:
    // Refuses an output path where something other than a regular file stands
    // (FileCreateException, foundation/SafeOutputFile.h), then opens the input; the exception
    // of OLEStorage::open passes when it cannot be opened.
    CompoundFile(const svstring& inputFile, const svstring& outputFile);
    virtual ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    void open();
    void create();
    // Writes the output compound file (OLEStorage::commit); throws when it cannot be written.
    void commit();
    bool subStorage(const svstring& name);
    void copy(const svstring& name);
    void copy(const svstring& name, std::vector<int>& ids);
    // Writes the output compound file through a file beside the output path: write gets that
    // file's path, creates the output storage there, fills and commits it; the file is then
    // renamed over the output path. On any failure the half-made file is removed, so the output
    // path holds the whole file or what it held before. IOException before anything is written
    // when the output is the input itself.
    void writeOutputSafely(const std::function<void(const svstring& target)>& write);
    // writeOutputSafely for a driver: on any failure but a sharing violation (the output in
    // use), the driver's clean-up runs before the exception passes, so it then holds nothing.
    void writeOutputOrFree(const std::function<void(const svstring& target)>& write,
                           const std::function<void()>& cleanUp);
    // Copies the input's "\005DocumentSummaryInformation" into the output unchanged when the
    // input has one: the element copy leaves that stream to the drivers.
    void copyDocumentSummary();
    OLEStorage& oleStorage() { return m_oleStorage; }
    const OLEStorage& oleStorage() const { return m_oleStorage; }

protected:
    OLEStorage m_oleStorage;
    svstring m_svstrInputFile;
    svstring m_svstrOutputFile;
};

} // namespace svtrengine
