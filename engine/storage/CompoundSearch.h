// In-place patch of the file size recorded in the file tag of a written compound file.
//
// The tag's size is known only after the storage layer has written and closed the file, so
// the written file is opened again and the size bytes are overwritten where the stream's
// allocation chain puts them. Nothing else changes and the file keeps its length. The patch
// reads the header, DIFAT, FAT, mini FAT and directory itself and checks every sector number
// it follows and every byte run it overwrites before it writes anything.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace svtrengine {

class DirectoryEntry {
public:
    DirectoryEntry(const std::string& name, std::uint32_t streamSize, std::uint32_t startingSector);
    DirectoryEntry(const std::u16string& unicodeName, std::uint8_t objectType, std::uint32_t leftSibling,
                   std::uint32_t rightSibling, std::uint32_t child, std::uint32_t streamSize,
                   std::uint32_t startingSector);
    DirectoryEntry(const DirectoryEntry&) = default;
    DirectoryEntry& operator=(const DirectoryEntry&) = default;
    ~DirectoryEntry() = default;

    // The name with each UTF-16 code unit reduced to its low byte.
    const std::string& GetName() const { return m_name; }
    std::uint32_t GetStreamSize() const { return m_streamSize; }
    std::uint32_t GetSectorLocation() const { return m_startingSector; }

    const std::u16string& GetUnicodeName() const { return m_unicodeName; }
    // 0 unused, 1 storage, 2 stream, 5 root storage.
    std::uint8_t GetObjectType() const { return m_objectType; }
    std::uint32_t GetLeftSibling() const { return m_leftSibling; }
    std::uint32_t GetRightSibling() const { return m_rightSibling; }
    std::uint32_t GetChild() const { return m_child; }

private:
    std::string m_name;
    std::uint32_t m_streamSize;
    std::uint32_t m_startingSector;
    std::u16string m_unicodeName;
    std::uint8_t m_objectType = 0;
    std::uint32_t m_leftSibling = 0xFFFFFFFFu;
    std::uint32_t m_rightSibling = 0xFFFFFFFFu;
    std::uint32_t m_child = 0xFFFFFFFFu;
};

class CompoundSearch {
public:
    enum Result {
        Patched = 0,
        NotOpened,          // the file could not be opened for reading and writing
        NotCompoundFile,    // header, allocation tables or directory are not consistent with the file
        NoStream,           // no top-level "\005DocumentSummaryInformation" stream
        OutOfRange,         // the patched bytes do not lie inside the stream and the file
        UnexpectedContent,  // the bytes at the offset are not the file tag's size chunk and text
        WriteFailed         // a seek, write or flush failed
    };

    explicit CompoundSearch(const std::string& path);
    ~CompoundSearch();
    CompoundSearch(const CompoundSearch&) = delete;
    CompoundSearch& operator=(const CompoundSearch&) = delete;

    // Writes the size into the file tag whose "SVTAG" value's type word lies at the offset within
    // the "\005DocumentSummaryInformation" stream: the 8 size bytes at offset + 10 and their 16
    // upper-case hexadecimal digits at offset + 44. Writes nothing unless everything checks out.
    Result ReplaceFilesizeProperty(std::uint32_t offset, std::uint64_t size);

    // Closes the file; false when the final flush or close failed.
    bool Close();

    // True when the file was opened and its header, tables and directory were read consistently.
    bool IsValid() const { return m_valid; }
    const std::vector<DirectoryEntry>& GetDirectory() const { return m_directory; }
    static const char* ResultText(Result result);

private:
    bool readHeader();
    bool readDIFATTAble();
    bool readFATTable();
    bool readMiniFATTable();
    bool readDirectoryEntries();
    std::uint64_t sectorOffset(std::uint32_t sector) const;
    bool miniStreamSectorOffset(std::uint32_t miniSector, std::uint64_t& position) const;
    bool readAt(std::uint64_t position, void* buffer, std::size_t count);
    bool readSector(std::uint32_t sector, std::vector<std::uint32_t>& table);
    bool isSectorInFile(std::uint32_t sector) const;
    bool nextInChain(const std::vector<std::uint32_t>& chain, std::uint32_t current, std::uint32_t limit,
                     std::uint32_t& next) const;
    const DirectoryEntry* findStream(const std::u16string& name) const;
    bool mapStreamBytes(const DirectoryEntry& entry, std::uint64_t first, std::uint64_t count,
                        std::vector<std::uint64_t>& positions) const;
    Result replaceFileSizePropertyCommon(const std::vector<std::uint64_t>& positions, std::uint64_t size);
    bool writeInChain(const std::vector<std::uint64_t>& positions, std::size_t first,
                      const unsigned char* bytes, std::size_t count);

    std::string m_path;
    std::FILE* m_file = nullptr;
    std::uint16_t m_sectorSize = 0;
    std::uint16_t m_miniSectorSize = 0;
    std::uint32_t m_fatSectorCount = 0;
    std::uint32_t m_firstDirectorySector = 0;
    std::uint32_t m_miniStreamCutoff = 0;
    std::uint32_t m_firstMiniFATSector = 0;
    std::uint32_t m_miniFATSectorCount = 0;
    std::uint32_t m_firstDIFATSector = 0;
    std::uint32_t m_DIFATSectorCount = 0;
    std::uint32_t m_miniStreamStart = 0;
    std::vector<std::uint32_t> m_DIFAT;
    std::vector<std::uint32_t> m_FAT;
    std::vector<std::uint32_t> m_miniFAT;
    std::vector<DirectoryEntry> m_directory;

    std::uint64_t m_fileLength = 0;
    std::uint32_t m_sectorCount = 0;     // whole or partial sectors after the header block
    std::uint32_t m_miniStreamSize = 0;  // size of the root entry's stream
    std::uint16_t m_majorVersion = 0;
    bool m_valid = false;
};

} // namespace svtrengine
