// The "WordDocument" stream of a Word 97-2003 document: the FIB, the text and the BLIP records
// of the drawing group's pictures. Its output begins as a byte copy of the input, later
// patched in place (pointer updates, the FIB correction after the drawing group changed size).
#pragma once

#include "doc/DocumentStream.h"
#include "doc/FileInfoBlock.h"

#include <memory>

namespace svtrengine {

class MainStream : public DocumentStream {
public:
    // Opens "WordDocument" (IOException "Error opening stream [WordDocument]" when it is
    // missing) and reads its FIB (OldVersionException "Old version of Word" below nFib 0x69).
    explicit MainStream(const OLEStorage& storage);
    // The same over bytes in memory (not owned; they outlive the stream).
    explicit MainStream(const StreamPair& bytes);
    ~MainStream() override;

    const FileInfoBlock& fib() const { return *m_pFib; }
    bool whichTable() const { return m_pFib->WhichTable(); }
    bool encryptedFile() const { return m_pFib->Encrypted(); }
    bool complexFile() const { return m_pFib->Complex(); }
    uint32_t fcMin() const { return m_pFib->FcMin(); }
    uint32_t fcMac() const { return m_pFib->FcMac(); }
    // fibRgW word 1: 0x6A62 when Word saved the file last.
    int magicRevised() const { return m_pFib->ShortArray(1); }
    uint32_t LongArray(int i) const { return m_pFib->LongArray(i); }
    uint32_t fclcbIndex(int i) const { return m_pFib->FcLcbPairs(i); }

    using DocumentStream::write;
    // Creates the output stream and copies the first n input bytes into it.
    void write(const OLEStorage& out, unsigned int n);

    // Corrects the output FIB after the drawing group of the table stream changed size by
    // delta bytes: lcbDggInfo takes the change, and every fc of the FIB's pairs (all of them,
    // however many the FIB carries) that points behind fcDggInfo moves by it. Other lcbs, fcs at or before fcDggInfo and the time of the last save (word
    // 174) stay. The output must already hold the FIB.
    void adjustTablefcs(int delta);

private:
    std::unique_ptr<FileInfoBlock> m_pFib;
};

} // namespace svtrengine
