/*
 * Reads and writes the Current User atom of an OLE storage: a record header, a fixed block, an
 * ANSI user name, a four-byte relVersion and an optional Unicode name twice the name's length. The
 * constructor opens the stream and parses the whole atom, freeing the name buffers if parsing
 * throws. The fixed block is kept as raw bytes, and the name length and current-edit offset are
 * read or patched at fixed little-endian positions inside it. write recreates the stream and emits
 * the fields in the order they were read.
 */
#include "ppt/CurrentUser.h"

#include "foundation/Exception.h"

#include <cstring>

namespace svtrengine {

CurrentUser::CurrentUser(const OLEStorage& storage)
    : Stream(L"Current User"), m_relVersion(0), m_hasUnicodeName(false)
{
    std::memset(m_fixed, 0, sizeof m_fixed);
    open(storage);
    // A destructor does not run when a constructor throws, so the buffers are released here before
    // rethrowing.
    try {
        readAtom();
    } catch (...) {
        cleanUp();
        throw;
    }
}

CurrentUser::~CurrentUser()
{
    cleanUp();
}

void CurrentUser::readExact(void* buffer, unsigned int n)
{
    // A zero-length name needs no read, so the stream is left untouched.
    if (n == 0)
        return;
    unsigned int count = 0;
    oleStream().read(buffer, n, &count);
    if (count != n)
        throw IOException(new StringErrorDetail(L"Short read in Current User Atom"));
}

void CurrentUser::readAtom()
{
    unsigned char header[RecordHeader::size];
    readExact(header, sizeof header);
    m_header = RecordHeader::fromBytes(header);
    if (m_header.recType != recordType)
        throw IOException(new StringErrorDetail(L"Error reading Current User Atom"));
    readExact(m_fixed, fixedSize);

    const unsigned int nameLength = lenUserName();
    // The names are sized from the file: the stream must hold at least the ANSI name and
    // relVersion before anything is allocated for them.
    const uint64_t needed = RecordHeader::size + fixedSize + static_cast<uint64_t>(nameLength) + 4;
    if (oleStream().size() < needed)
        throw IOException(new StringErrorDetail(L"Current User Atom longer than its stream"));
    // The extra slot leaves each name zero-terminated after nameLength bytes or characters are
    // read.
    m_ansiName.assign(nameLength + 1, 0);
    m_unicodeName.assign(2 * (nameLength + 1), 0);
    readExact(m_ansiName.data(), nameLength);
    unsigned char rel[4];
    readExact(rel, sizeof rel);
    m_relVersion = static_cast<uint32_t>(rel[0]) | static_cast<uint32_t>(rel[1]) << 8
        | static_cast<uint32_t>(rel[2]) << 16 | static_cast<uint32_t>(rel[3]) << 24;

    // The Unicode name is optional: an atom that ends here has none, and a name cut short
    // is not kept either.
    if (nameLength != 0 && oleStream().size() >= needed + 2 * static_cast<uint64_t>(nameLength)) {
        try {
            readExact(m_unicodeName.data(), 2 * nameLength);
            m_hasUnicodeName = true;
        } catch (const Exception&) {
            std::fill(m_unicodeName.begin(), m_unicodeName.end(), 0);
            m_hasUnicodeName = false;
        }
    }
}

uint16_t CurrentUser::lenUserName() const
{
    // The name length sits in bytes 12 and 13 of the fixed block, low byte first.
    return static_cast<uint16_t>(m_fixed[12] | m_fixed[13] << 8);
}

uint32_t CurrentUser::field32(unsigned int at) const
{
    return static_cast<uint32_t>(m_fixed[at]) | static_cast<uint32_t>(m_fixed[at + 1]) << 8
        | static_cast<uint32_t>(m_fixed[at + 2]) << 16 | static_cast<uint32_t>(m_fixed[at + 3]) << 24;
}

void CurrentUser::offsetToCurrentEdit(uint32_t offset)
{
    // The offset is stored at bytes 8 to 11, low byte first, and read back by the next write.
    for (int i = 0; i < 4; ++i)
        m_fixed[8 + i] = static_cast<unsigned char>(offset >> (8 * i));
}

void CurrentUser::write(const OLEStorage& storage)
{
    create(storage);
    // After cleanUp the ANSI buffer is empty, so no name bytes are written from either freed
    // buffer.
    const unsigned int nameLength = m_ansiName.empty() ? 0 : lenUserName();
    unsigned char header[RecordHeader::size];
    m_header.toBytes(header);
    Stream::write(header, sizeof header);
    Stream::write(m_fixed, fixedSize);
    if (nameLength != 0)
        Stream::write(m_ansiName.data(), nameLength);
    unsigned char rel[4];
    for (int i = 0; i < 4; ++i)
        rel[i] = static_cast<unsigned char>(m_relVersion >> (8 * i));
    Stream::write(rel, sizeof rel);
    if (nameLength != 0)
        Stream::write(m_unicodeName.data(), 2 * nameLength);
}

void CurrentUser::cleanUp()
{
    // Swapping with empty temporaries releases the storage itself, not just the contents.
    std::vector<unsigned char>().swap(m_ansiName);
    std::vector<unsigned char>().swap(m_unicodeName);
}

} // namespace svtrengine
