/*
 * Opens the package for update, measures it and walks its records in file order: local entries are
 * stepped over by seeking, central entries are read with their names, and each whose name holds
 * "oleObject" has its flag word rewritten in place before the walk resumes after that entry.
 * m_nPosition mirrors the file offset, so every skip is checked against the measured size. The
 * walk stops at the end record; a short read, an overlong part or an unknown signature ends it
 * with a failure, and the file is closed either way.
 */
#include "filetag/ObjectBinZipFix.h"

#include "foundation/ByteOrder.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"

#include <sys/types.h>

namespace svtrengine {

namespace {

const wchar_t kOpenFailed[] = L"Failed to open file for zip format fixing.";
const wchar_t kParseFailed[] = L"Failed to fix zip format; unable to parse the file.";
const wchar_t kModifyFailed[] = L"Failed to fix zip format; unable to modify flag.";
const wchar_t kUnknown[] = L"Failed to fix zip format; unknown error.";

// The four zip record signatures the walk accepts.
const std::uint32_t kLocalHeader = 0x04034b50;
const std::uint32_t kCentralHeader = 0x02014b50;
const std::uint32_t kDigitalSignature = 0x05054b50;
const std::uint32_t kEndOfCentralDirectory = 0x06054b50;

// Bits 1 and 2 set; bit 11 (UTF-8 names) is carried over from the entry.
const std::uint16_t kFixedFlag = 0x0006;
const std::uint16_t kUtf8NamesBit = 0x0800;

} // namespace

ObjectBinZipFix::ObjectBinZipFix(const svstring& path)
    : m_svstrPath(path), m_pFile(nullptr), m_nPosition(0), m_nFlagBase(0), m_nResume(0), m_nFileSize(0)
{
}

ObjectBinZipFix::~ObjectBinZipFix()
{
    closeFile();
}

void ObjectBinZipFix::closeFile()
{
    if (m_pFile)
        std::fclose(m_pFile);
    m_pFile = nullptr;
    m_name.clear();
}

void ObjectBinZipFix::fixFormat()
{
    m_pFile = _wfopen(m_svstrPath, L"rb+");
    if (!m_pFile)
        fail(kOpenFailed);
    try {
        walk();
    } catch (...) {
        // The handle is closed before the failure passes on, so no open file outlives the call.
        closeFile();
        throw;
    }
    // Every patched flag was flushed when it was written; a failing close still means the
    // file may not hold what was written.
    std::FILE* file = m_pFile;
    // Cleared before closing, so a failing close leaves nothing for the destructor to close again.
    m_pFile = nullptr;
    m_name.clear();
    if (std::fclose(file) != 0)
        fail(kModifyFailed);
}

void ObjectBinZipFix::walk()
{
    if (fseeko(m_pFile, 0, SEEK_END) != 0)
        fail(kParseFailed);
    // The size bounds every skip; a negative result from ftello is a failure.
    m_nFileSize = static_cast<std::int64_t>(ftello(m_pFile));
    if (m_nFileSize < 0 || fseeko(m_pFile, 0, SEEK_SET) != 0)
        fail(kParseFailed);
    m_nPosition = 0;
    for (;;) {
        unsigned char signature[4];
        readExact(signature, sizeof signature);
        switch (le32(signature)) {
        case kLocalHeader:
            readZipEntry();
            break;
        case kCentralHeader:
            readZipDirectory();
            break;
        case kDigitalSignature:
            readZipDigitalSignature();
            break;
        case kEndOfCentralDirectory:
            readZipEndLocator();
            return;
        default:
            fail(kUnknown);
        }
    }
}

void ObjectBinZipFix::readExact(unsigned char* buffer, std::size_t count)
{
    // A short read, including running out before an end record, is a file cut short.
    if (count != 0 && std::fread(buffer, 1, count, m_pFile) != count)
        fail(kParseFailed);
    m_nPosition += static_cast<std::int64_t>(count);
}

// Steps over a variable part without reading it; a part reaching past the end of the file
// is a file cut short.
void ObjectBinZipFix::skip(std::uint64_t count)
{
    if (count == 0)
        return;
    // m_nPosition never passes m_nFileSize, so the difference is the bytes left.
    if (count > static_cast<std::uint64_t>(m_nFileSize - m_nPosition))
        fail(kParseFailed);
    if (fseeko(m_pFile, static_cast<off_t>(count), SEEK_CUR) != 0)
        fail(kParseFailed);
    m_nPosition += static_cast<std::int64_t>(count);
}

void ObjectBinZipFix::readZipEntry()
{
    unsigned char fixed[26];
    readExact(fixed, sizeof fixed);
    // Within the 26 bytes after the signature: flag at 2, compressed size at 14, name and extra
    // lengths at 22 and 24.
    const std::uint16_t flag = le16(fixed + 2);
    const std::uint32_t compressedSize = le32(fixed + 14);
    const std::uint16_t nameLength = le16(fixed + 22);
    const std::uint16_t extraLength = le16(fixed + 24);
    skip(nameLength);
    skip(extraLength);
    skip(compressedSize);
    // Bit 3: a 12-byte descriptor (checksum and both sizes) follows the data.
    if (flag & 0x0008)
        skip(12);
}

void ObjectBinZipFix::readZipDirectory()
{
    // The flag lies 4 bytes past this point, at 8 from the record's start.
    m_nFlagBase = m_nPosition;
    unsigned char fixed[42];
    readExact(fixed, sizeof fixed);
    const std::uint16_t flag = le16(fixed + 4);
    const std::uint16_t nameLength = le16(fixed + 24);
    const std::uint16_t extraLength = le16(fixed + 26);
    const std::uint16_t commentLength = le16(fixed + 28);
    m_name.assign(nameLength, '\0');
    if (nameLength != 0)
        readExact(reinterpret_cast<unsigned char*>(&m_name[0]), nameLength);
    skip(extraLength);
    skip(commentLength);
    // The start of the next record, where modifyFlag returns.
    m_nResume = m_nPosition;
    const std::string name = m_name.substr(0, m_name.find('\0'));
    if (name.find("oleObject") != std::string::npos)
        modifyFlag(flag);
    m_name.clear();
}

void ObjectBinZipFix::modifyFlag(std::uint16_t oldFlag)
{
    // Old flag 0x0808 becomes 0x0806, written as 06 08; 0x0008 becomes 0x0006.
    const std::uint16_t flag = static_cast<std::uint16_t>(kFixedFlag | (oldFlag & kUtf8NamesBit));
    const unsigned char bytes[2] = {static_cast<unsigned char>(flag & 0xFF), static_cast<unsigned char>(flag >> 8)};
    // Flushing pushes the two bytes out and reports a failed write here, before the stream seeks
    // back to the next record.
    if (fseeko(m_pFile, static_cast<off_t>(m_nFlagBase + 4), SEEK_SET) != 0 ||
        std::fwrite(bytes, 1, sizeof bytes, m_pFile) != sizeof bytes || std::fflush(m_pFile) != 0 ||
        fseeko(m_pFile, static_cast<off_t>(m_nResume), SEEK_SET) != 0)
        fail(kModifyFailed);
    m_nPosition = m_nResume;
}

void ObjectBinZipFix::readZipDigitalSignature()
{
    unsigned char fixed[2];
    readExact(fixed, sizeof fixed);
    skip(le16(fixed));
}

void ObjectBinZipFix::readZipEndLocator()
{
    unsigned char fixed[18];
    readExact(fixed, sizeof fixed);
    // The comment length sits at 16 of the 18 bytes; nothing after the comment is examined.
    skip(le16(fixed + 16));
}

} // namespace svtrengine
