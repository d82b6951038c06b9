// A pass over a finished presentation package that sets the general-purpose flag of every
// central-directory entry whose name contains "oleObject" to 6 (bits 1 and 2), keeping bit 11
// (names in UTF-8) as it was. Nothing else changes and the file keeps its length.
//
// The records are walked from the first byte to the end-of-central-directory record: local
// entries (their data skipped by seeking), central entries, a digital signature, the end
// record. Positions are 64-bit; nothing is allocated from a size read in the file beyond
// the entry name (at most 64 KiB).
//
// The walk relies on the sizes in the local headers, as the engine's own archive writer
// records them: an entry streamed with zero sizes behind a data descriptor (bit 3), and
// zip64 records, end the pass with the unknown-record failure, leaving the file as it is.
#pragma once

#include "foundation/svstring.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace svtrengine {

class ObjectBinZipFix {
public:
    explicit ObjectBinZipFix(const svstring& path);
    ~ObjectBinZipFix();
    ObjectBinZipFix(const ObjectBinZipFix&) = delete;
    ObjectBinZipFix& operator=(const ObjectBinZipFix&) = delete;

    // The whole pass. Throws IOException (with a StringErrorDetail) when the file cannot be
    // opened, is cut short, holds a record that is none of the four, or cannot be patched; the
    // file is closed before this returns or throws.
    void fixFormat();

private:
    void walk();
    void readZipEntry();
    void readZipDirectory();
    void readZipDigitalSignature();
    void readZipEndLocator();
    void readExact(unsigned char* buffer, std::size_t count);
    void skip(std::uint64_t count);
    void modifyFlag(std::uint16_t oldFlag);
    void closeFile();

    svstring m_svstrPath;
    std::FILE* m_pFile;
    std::int64_t m_nPosition;
    std::int64_t m_nFlagBase;
    std::int64_t m_nResume;
    std::int64_t m_nFileSize;
    std::string m_name;
};

} // namespace svtrengine
