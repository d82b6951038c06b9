/*
 * Patches, in place, the file-size value that a file tag keeps in the DocumentSummaryInformation
 * stream of a compound file. The constructor opens the file for update and loads the header,
 * DIFAT, FAT, mini FAT and directory in that order; each step relies on the tables before it, and
 * the object is valid only when all succeed. ReplaceFilesizeProperty finds the stream among the
 * root's children and maps the tag's bytes to file positions through the stream's chain. It checks
 * that those bytes hold the expected tag layout, then overwrites the size bytes and their
 * hexadecimal text.
 */
#include "storage/CompoundSearch.h"

#include "foundation/ByteOrder.h"
#include "storage/ElementName.h"

#include <algorithm>
#include <cstring>

namespace svtrengine {

namespace {

const std::uint32_t kMaxRegularSector = 0xFFFFFFFAu;  // numbers above are marks, not sectors
const std::uint32_t kEndOfChain = 0xFFFFFFFEu;
const std::uint32_t kNoStream = 0xFFFFFFFFu;
// The header holds the first 109 DIFAT entries; further FAT sector numbers continue in DIFAT
// sectors.
const std::size_t kHeaderDIFATEntries = 109;
// Directory sectors hold four 128-byte entries when sectors are 512 bytes, and thirty-two when
// they are 4096 bytes.
const std::size_t kDirectoryEntrySize = 128;

// Layout of the file tag's two values from the "SVTAG" type word on.
const std::uint32_t kVtBlob = 0x41;
const std::uint32_t kVtLpstr = 0x1E;
// Offsets within the checked span. The 8 size bytes start at 10. The hexadecimal text of the
// blob's data starts at 40; its first four digits spell data bytes 8 and 9, so the size's 16
// digits start at 44.
const std::size_t kSizeBytesAt = 10;
const std::size_t kTextAt = 40;
const std::size_t kSizeDigitsAt = 44;
const std::size_t kCheckedSpan = 60;  // through the last size digit

// True when the two characters are the hexadecimal digits of the byte, in either case.
bool isHexOf(const unsigned char* digits, unsigned char byte)
{
    // A negative hexValue is treated as no digit, so either bad character makes the pair fail.
    int high = hexValue(digits[0]);
    int low = hexValue(digits[1]);
    return high >= 0 && low >= 0 && ((high << 4) | low) == byte;
}

std::string lowBytes(const std::u16string& name)
{
    // Only the low byte of each UTF-16 unit is kept, so names beyond Latin-1 get a lossy narrow
    // form beside the exact Unicode name.
    std::string narrow;
    for (char16_t unit : name)
        narrow.push_back(static_cast<char>(unit & 0xFF));
    return narrow;
}

} // namespace

DirectoryEntry::DirectoryEntry(const std::string& name, std::uint32_t streamSize, std::uint32_t startingSector)
    : m_name(name), m_streamSize(streamSize), m_startingSector(startingSector)
{
    // Each byte is widened through unsigned char, so byte 0xE9 becomes U+00E9 and is not
    // sign-extended.
    for (char c : name)
        m_unicodeName.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

DirectoryEntry::DirectoryEntry(const std::u16string& unicodeName, std::uint8_t objectType, std::uint32_t leftSibling,
                               std::uint32_t rightSibling, std::uint32_t child, std::uint32_t streamSize,
                               std::uint32_t startingSector)
    : m_name(lowBytes(unicodeName)), m_streamSize(streamSize), m_startingSector(startingSector),
      m_unicodeName(unicodeName), m_objectType(objectType), m_leftSibling(leftSibling),
      m_rightSibling(rightSibling), m_child(child)
{
}

CompoundSearch::CompoundSearch(const std::string& path) : m_path(path)
{
    // The file is opened for update because the patch is written into the same file. If it cannot
    // be opened, ReplaceFilesizeProperty reports NotOpened.
    m_file = std::fopen(m_path.c_str(), "r+b");
    if (!m_file)
        return;
    if (std::fseek(m_file, 0, SEEK_END) != 0)
        return;
    long long length = ftello(m_file);
    if (length < 0)
        return;
    m_fileLength = static_cast<std::uint64_t>(length);
    // && stops at the first reader that fails, and each reader needs the ones before it: the DIFAT
    // needs the header's counts, and the FAT needs the DIFAT. The mini FAT and directory chains
    // need the FAT.
    m_valid = readHeader() && readDIFATTAble() && readFATTable() && readMiniFATTable() && readDirectoryEntries();
}

CompoundSearch::~CompoundSearch()
{
    Close();
}

bool CompoundSearch::Close()
{
    // Having nothing open counts as success. m_file is cleared so that the destructor's call after
    // an explicit Close does nothing.
    if (!m_file)
        return true;
    bool ok = std::fclose(m_file) == 0;
    m_file = nullptr;
    return ok;
}

const char* CompoundSearch::ResultText(Result result)
{
    switch (result) {
    case Patched: return "patched";
    case NotOpened: return "file could not be opened";
    case NotCompoundFile: return "not a consistent compound file";
    case NoStream: return "no DocumentSummaryInformation stream";
    case OutOfRange: return "patch lies outside the stream";
    case UnexpectedContent: return "no file tag at the offset";
    case WriteFailed: return "writing the patch failed";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

bool CompoundSearch::readAt(std::uint64_t position, void* buffer, std::size_t count)
{
    // position is compared first, so length - position cannot wrap, and count is compared with
    // that difference so the sum never overflows.
    if (position > m_fileLength || count > m_fileLength - position)
        return false;
    if (fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0)
        return false;
    return std::fread(buffer, 1, count, m_file) == count;
}

bool CompoundSearch::readHeader()
{
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    unsigned char header[512];
    if (!readAt(0, header, sizeof header) || std::memcmp(header, signature, sizeof signature) != 0)
        return false;
    if (le16(header + 28) != 0xFFFE)
        return false;
    m_majorVersion = le16(header + 26);
    std::uint16_t sectorShift = le16(header + 30);
    std::uint16_t miniSectorShift = le16(header + 32);
    // Only version 3 with 512-byte sectors (shift 9) or version 4 with 4096-byte sectors (shift
    // 12) is accepted, in both cases with 64-byte mini sectors (shift 6).
    if (!((m_majorVersion == 3 && sectorShift == 9) || (m_majorVersion == 4 && sectorShift == 12)) ||
        miniSectorShift != 6)
        return false;
    m_sectorSize = static_cast<std::uint16_t>(1u << sectorShift);
    m_miniSectorSize = static_cast<std::uint16_t>(1u << miniSectorShift);
    m_fatSectorCount = le32(header + 44);
    m_firstDirectorySector = le32(header + 48);
    m_miniStreamCutoff = le32(header + 56);
    m_firstMiniFATSector = le32(header + 60);
    m_miniFATSectorCount = le32(header + 64);
    m_firstDIFATSector = le32(header + 68);
    m_DIFATSectorCount = le32(header + 72);
    // mapStreamBytes relies on a cutoff of 4096 to choose between the mini stream and regular
    // sectors. The file must also hold at least the header's sector-sized slot.
    if (m_miniStreamCutoff != 4096 || m_fileLength < m_sectorSize)
        return false;
    // Counts the sectors after the header, including a last partial one. With 512-byte sectors and
    // a 1512-byte file: (1000 + 511) / 512 = 2.
    std::uint64_t sectors = (m_fileLength - m_sectorSize + m_sectorSize - 1) / m_sectorSize;
    if (sectors > kMaxRegularSector)
        return false;
    m_sectorCount = static_cast<std::uint32_t>(sectors);
    // Every FAT sector and mini FAT sector is a sector of the file: larger counts are damage,
    // refused before any table is sized by them.
    if (m_fatSectorCount == 0 || m_fatSectorCount > m_sectorCount || m_miniFATSectorCount > m_sectorCount)
        return false;
    // With 200 FAT sectors, 109 entries come from the header from byte 76 on, and readDIFATTAble
    // reads the other 91 from DIFAT sectors.
    std::size_t inHeader = std::min<std::size_t>(m_fatSectorCount, kHeaderDIFATEntries);
    for (std::size_t i = 0; i < inHeader; ++i)
        m_DIFAT.push_back(le32(header + 76 + 4 * i));
    return true;
}

bool CompoundSearch::isSectorInFile(std::uint32_t sector) const
{
    return sector < m_sectorCount;
}

std::uint64_t CompoundSearch::sectorOffset(std::uint32_t sector) const
{
    // Sector 0 starts right after the header slot: at byte 512 in version 3 and at byte 4096 in
    // version 4.
    return (static_cast<std::uint64_t>(sector) + 1) * m_sectorSize;
}

// Reads one sector as 32-bit numbers; a last sector cut short by the end of the file reads as free.
bool CompoundSearch::readSector(std::uint32_t sector, std::vector<std::uint32_t>& table)
{
    if (!isSectorInFile(sector))
        return false;
    std::vector<unsigned char> bytes(m_sectorSize, 0xFF);
    std::uint64_t start = sectorOffset(sector);
    // isSectorInFile keeps start below m_fileLength, so this difference cannot wrap; bytes beyond
    // the file keep their 0xFF fill.
    std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(m_sectorSize, m_fileLength - start));
    if (!readAt(start, bytes.data(), available))
        return false;
    for (std::size_t i = 0; i < bytes.size(); i += 4)
        table.push_back(le32(&bytes[i]));
    return true;
}

bool CompoundSearch::readDIFATTAble()
{
    // The last entry of each DIFAT sector links to the next DIFAT sector, leaving 127 FAT sector
    // numbers per 512-byte sector.
    std::uint32_t perSector = m_sectorSize / 4 - 1;
    std::uint32_t sector = m_firstDIFATSector;
    // visited rejects a DIFAT chain that loops back. The loop stops once the header's FAT count is
    // reached, whatever the last link holds.
    std::vector<bool> visited(m_sectorCount, false);
    while (m_DIFAT.size() < m_fatSectorCount) {
        if (!isSectorInFile(sector) || visited[sector])
            return false;
        visited[sector] = true;
        std::vector<std::uint32_t> entries;
        if (!readSector(sector, entries))
            return false;
        for (std::uint32_t i = 0; i < perSector && m_DIFAT.size() < m_fatSectorCount; ++i)
            m_DIFAT.push_back(entries[i]);
        sector = entries[perSector];
    }
    return true;
}

bool CompoundSearch::readFATTable()
{
    // Each FAT sector adds sectorSize / 4 entries in DIFAT order, so the table is indexed by
    // sector number.
    m_FAT.reserve(static_cast<std::size_t>(m_fatSectorCount) * (m_sectorSize / 4));
    for (std::uint32_t sector : m_DIFAT)
        if (!readSector(sector, m_FAT))
            return false;
    return true;
}

bool CompoundSearch::nextInChain(const std::vector<std::uint32_t>& chain, std::uint32_t current, std::uint32_t limit,
                                 std::uint32_t& next) const
{
    // next < limit also rejects every mark, such as end of chain or free, so a walk needing N
    // steps fails on a chain that ends early.
    if (current >= chain.size())
        return false;
    next = chain[current];
    return next < limit;
}

bool CompoundSearch::readMiniFATTable()
{
    std::uint32_t sector = m_firstMiniFATSector;
    for (std::uint32_t i = 0; i < m_miniFATSectorCount; ++i) {
        // The first mini FAT sector comes from the header. Each later one is the FAT successor of
        // the one before, for exactly the header's count.
        if (i > 0 && !nextInChain(m_FAT, sector, m_sectorCount, sector))
            return false;
        if (!readSector(sector, m_miniFAT))
            return false;
    }
    return true;
}

bool CompoundSearch::readDirectoryEntries()
{
    std::vector<bool> visited(m_sectorCount, false);
    std::uint32_t sector = m_firstDirectorySector;
    while (sector != kEndOfChain) {
        // A directory sector must lie wholly inside the file, unlike the short last sector that
        // readSector accepts.
        if (!isSectorInFile(sector) || visited[sector] || sectorOffset(sector) + m_sectorSize > m_fileLength)
            return false;
        visited[sector] = true;
        std::vector<unsigned char> bytes(m_sectorSize);
        if (!readAt(sectorOffset(sector), bytes.data(), bytes.size()))
            return false;
        for (std::size_t at = 0; at + kDirectoryEntrySize <= bytes.size(); at += kDirectoryEntrySize) {
            const unsigned char* entry = &bytes[at];
            // The name-length byte is capped at 64 bytes (32 UTF-16 units), and the name also ends
            // at its first zero unit.
            std::size_t nameBytes = std::min<std::size_t>(entry[64], 64);
            std::u16string name;
            for (std::size_t i = 0; i + 1 < nameBytes; i += 2) {
                char16_t unit = le16(entry + i);
                if (unit == 0)
                    break;
                name.push_back(unit);
            }
            // The type is at 66, and the left sibling, right sibling and child ids are at 68, 72
            // and 76. The start sector is at 116 and the low 32 bits of the size at 120; they are
            // passed size first, in the constructor's order.
            m_directory.emplace_back(name, entry[66], le32(entry + 68), le32(entry + 72), le32(entry + 76),
                                     le32(entry + 120), le32(entry + 116));
        }
        if (sector >= m_FAT.size())
            return false;
        // The FAT gives the next directory sector. kEndOfChain ends the walk, and any other mark
        // fails the check at the top of the loop.
        sector = m_FAT[sector];
    }
    // The root storage is always the first entry; its stream is the mini stream.
    if (m_directory.empty() || m_directory[0].GetObjectType() != 5)
        return false;
    m_miniStreamStart = m_directory[0].GetSectorLocation();
    m_miniStreamSize = m_directory[0].GetStreamSize();
    return true;
}

bool CompoundSearch::miniStreamSectorOffset(std::uint32_t miniSector, std::uint64_t& position) const
{
    // With 512-byte sectors, mini sector 10 lies 640 bytes into the mini stream: one FAT step from
    // its start and 128 bytes into that sector.
    std::uint64_t inMiniStream = static_cast<std::uint64_t>(miniSector) * m_miniSectorSize;
    if (inMiniStream + m_miniSectorSize > m_miniStreamSize)
        return false;
    std::uint32_t sector = m_miniStreamStart;
    if (!isSectorInFile(sector))
        return false;
    for (std::uint64_t steps = inMiniStream / m_sectorSize; steps > 0; --steps)
        if (!nextInChain(m_FAT, sector, m_sectorCount, sector))
            return false;
    position = sectorOffset(sector) + inMiniStream % m_sectorSize;
    return true;
}

// Only the root storage's own children count: a stream of the same name inside a sub-storage
// (an embedded document) is not the file's property set.
const DirectoryEntry* CompoundSearch::findStream(const std::u16string& name) const
{
    std::vector<bool> visited(m_directory.size(), false);
    // The walk starts at the root's child and pushes only left and right siblings, never children,
    // so it covers only the root's own tree; visited stops ids that loop.
    std::vector<std::uint32_t> pending{m_directory[0].GetChild()};
    while (!pending.empty()) {
        std::uint32_t id = pending.back();
        pending.pop_back();
        // kNoStream marks an absent sibling. Ids past the directory are skipped rather than ending
        // the search.
        if (id == kNoStream || id >= m_directory.size() || visited[id])
            continue;
        visited[id] = true;
        const DirectoryEntry& entry = m_directory[id];
        if (entry.GetObjectType() == 2 && sameElementName(entry.GetUnicodeName(), name))
            return &entry;
        pending.push_back(entry.GetLeftSibling());
        pending.push_back(entry.GetRightSibling());
    }
    return nullptr;
}

bool CompoundSearch::mapStreamBytes(const DirectoryEntry& entry, std::uint64_t first, std::uint64_t count,
                                    std::vector<std::uint64_t>& positions) const
{
    std::uint64_t size = entry.GetStreamSize();
    if (count == 0 || first + count > size)
        return false;
    // A stream below the 4096-byte cutoff lives in the mini stream. Its chain is then the mini
    // FAT, with 64-byte units, and its limit is the number of mini sectors in the mini stream.
    bool mini = size < m_miniStreamCutoff;
    std::uint32_t unit = mini ? m_miniSectorSize : m_sectorSize;
    const std::vector<std::uint32_t>& chain = mini ? m_miniFAT : m_FAT;
    std::uint32_t limit = mini ? static_cast<std::uint32_t>(m_miniStreamSize / m_miniSectorSize) : m_sectorCount;

    std::uint64_t firstUnit = first / unit;
    // With first 100 and count 60 in a mini stream, the units run from 1 to 2. One chain step
    // reaches unit 1, which supplies bytes 100 to 127; the next unit supplies bytes 128 to 159.
    std::uint64_t lastUnit = (first + count - 1) / unit;
    // The chain is walked only as far as the stream's size reaches, so a cycle cannot hold us.
    std::uint32_t sector = entry.GetSectorLocation();
    if (sector >= limit)
        return false;
    for (std::uint64_t i = 0; i < firstUnit; ++i)
        if (!nextInChain(chain, sector, limit, sector))
            return false;
    positions.clear();
    std::uint64_t byte = first;
    for (std::uint64_t index = firstUnit; index <= lastUnit; ++index) {
        if (index > firstUnit && !nextInChain(chain, sector, limit, sector))
            return false;
        std::uint64_t base;
        if (mini) {
            if (!miniStreamSectorOffset(sector, base))
                return false;
        } else {
            base = sectorOffset(sector);
        }
        std::uint64_t unitEnd = (index + 1) * unit;
        for (; byte < first + count && byte < unitEnd; ++byte) {
            // Each byte gets its own file position, so the checker and writers never deal with
            // sector boundaries.
            std::uint64_t position = base + byte % unit;
            if (position >= m_fileLength)
                return false;
            positions.push_back(position);
        }
    }
    return positions.size() == count;
}

CompoundSearch::Result CompoundSearch::ReplaceFilesizeProperty(std::uint32_t offset, std::uint64_t size)
{
    // The checks run in this order so that the result names the first thing missing: the file,
    // then a consistent structure, then the stream.
    if (!m_file)
        return NotOpened;
    if (!m_valid)
        return NotCompoundFile;
    static const char16_t kName[] = u"\x0005"
                                    u"DocumentSummaryInformation";
    const DirectoryEntry* entry = findStream(kName);
    if (!entry)
        return NoStream;
    std::vector<std::uint64_t> positions;
    // offset is where the tag's type word lies in the stream. All 60 checked bytes must lie inside
    // the stream's size.
    if (!mapStreamBytes(*entry, offset, kCheckedSpan, positions))
        return OutOfRange;
    return replaceFileSizePropertyCommon(positions, size);
}

CompoundSearch::Result CompoundSearch::replaceFileSizePropertyCommon(const std::vector<std::uint64_t>& positions,
                                                                     std::uint64_t size)
{
    // Every checked byte is read before anything is written, so a layout mismatch changes nothing.
    // A failed read is also reported as WriteFailed.
    unsigned char current[kCheckedSpan];
    for (std::size_t i = 0; i < kCheckedSpan; ++i)
        if (!readAt(positions[i], &current[i], 1))
            return WriteFailed;

    // What is overwritten must be the tag's size chunk and its text, exactly as the file tag
    // lays them out: "SVTAG" a 21- to 24-byte blob starting with chunk 0 of 8 bytes, "SVTAG2"
    // right after it with the same bytes as hexadecimal text.
    std::uint32_t blobLength = le32(current + 4);
    // Requires the blob type word, a blob length of 21 to 24, and chunk 0 of length 8. The string
    // type word must follow, with a length of two digits per blob byte plus one, and its first
    // four digits must spell chunk bytes 8 and 9.
    bool expected = le32(current) == kVtBlob && blobLength >= 21 && blobLength <= 24 && current[8] == 0 &&
                    current[9] == 8 && le32(current + 32) == kVtLpstr && le32(current + 36) == 2 * blobLength + 1 &&
                    isHexOf(current + kTextAt, current[8]) && isHexOf(current + kTextAt + 2, current[9]);
    for (std::size_t i = 0; expected && i < 8; ++i)
        expected = isHexOf(current + kSizeDigitsAt + 2 * i, current[kSizeBytesAt + i]);
    if (!expected)
        return UnexpectedContent;

    unsigned char sizeBytes[8];
    unsigned char digits[16];
    static const char upper[] = "0123456789ABCDEF";
    // Writes the size little-endian with two upper-case digits per byte: size 0x1234 gives bytes
    // 34 12 00 00 00 00 00 00 and text 3412000000000000.
    for (int i = 0; i < 8; ++i) {
        sizeBytes[i] = static_cast<unsigned char>(size >> (8 * i));
        digits[2 * i] = static_cast<unsigned char>(upper[sizeBytes[i] >> 4]);
        digits[2 * i + 1] = static_cast<unsigned char>(upper[sizeBytes[i] & 0x0F]);
    }
    // Only the size bytes and their digits are written. The flush makes a write failure in the
    // buffer come back as WriteFailed.
    if (!writeInChain(positions, kSizeBytesAt, sizeBytes, sizeof sizeBytes) ||
        !writeInChain(positions, kSizeDigitsAt, digits, sizeof digits) || std::fflush(m_file) != 0)
        return WriteFailed;
    return Patched;
}

// The positions were mapped through the stream's chain beforehand, so a run that straddles a
// sector or mini sector boundary continues wherever the next sector of the chain lies.
bool CompoundSearch::writeInChain(const std::vector<std::uint64_t>& positions, std::size_t first,
                                  const unsigned char* bytes, std::size_t count)
{
    // Each byte gets its own seek because consecutive positions need not be adjacent in the file;
    // bytes written before a failure stay written.
    for (std::size_t i = 0; i < count; ++i) {
        if (fseeko(m_file, static_cast<off_t>(positions[first + i]), SEEK_SET) != 0 ||
            std::fputc(bytes[i], m_file) == EOF)
            return false;
    }
    return true;
}

} // namespace svtrengine
