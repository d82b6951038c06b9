// The named streams of a Word 97-2003 document: "WordDocument" (MainStream), the table stream
// "0Table" or "1Table" (TableStream) and "Data" (DataStream). Each reads its input and writes
// its output through a StreamPair: over the stream pair of the document's compound file, or
// over bytes in memory, so that everything that parses them can be driven without a file.
#pragma once

#include "storage/StreamPair.h"
#include "storage/CompoundFile.h"

#include <memory>

namespace svtrengine {

class DocumentStream : public Stream {
public:
    ~DocumentStream() override;

    // The stream's bytes; the stream must be valid.
    const StreamPair& bytes() const;

    // Backed by memory: creating the output only starts it (the memory face collects it).
    bool create(const OLEStorage& storage) override;
    void read(void* buffer, unsigned int n) const override;
    void seek(unsigned int offset, unsigned int origin) const override;
    bool sizeValid(int n) const override;
    unsigned int tell() const override;
    // The input is open (a compound-file stream that exists, or bytes in memory).
    bool valid() const override;
    void write(const void* buffer, unsigned int n) const override;

    // Writes n bytes at offset of the output stream, which must already exist.
    void write(const void* buffer, unsigned int offset, unsigned int n) const;
    // Copies len input bytes from offset to the output's write position.
    void write(unsigned int offset, unsigned int len) const;
    // Copies the input from offset to its end to the output's write position.
    void write(unsigned int offset) const;
    // Creates the output stream and copies the whole input into it.
    void write(const OLEStorage& out);

protected:
    explicit DocumentStream(const svstring& name);
    // Reads the bytes given (not owned; they outlive the stream).
    DocumentStream(const svstring& name, const StreamPair& bytes);
    // Opens the named stream of the storage. A missing stream throws IOException "Error opening
    // stream [name]" when required, else leaves the stream invalid.
    void openIn(const OLEStorage& storage, bool required);

private:
    // Where the output is written: the compound file's stream pair, else the bytes in memory.
    const StreamPair& output() const;

    std::unique_ptr<StreamPair> m_pOwned;
    const StreamPair* m_pBytes;
};

} // namespace svtrengine
