/*
 * Reads property values from a compound storage's "\005DocumentSummaryInformation" stream.
 * Little-endian integers and GUIDs are decoded by hand, and the section list after the stream's
 * 24-byte header is read. For the section whose format id matches, the id/offset table is read and
 * the requested values are decoded. Document-summary sections are looked up by property id.
 * User-defined sections are matched by name through the section's dictionary, and the code page
 * decides whether those names are UTF-16. The other interface methods return 1 and do nothing;
 * PositionKeeper puts the stream back wherever a helper seeks away in the middle of a caller's
 * loop.
 */
#include "storage/IPropertyStorage.h"

#include "foundation/Exception.h"

#include <cstring>

// The leading 0x0005 unit belongs to the stream's name, so it must be part of the string handed to
// OpenStream.
const wchar_t* const DOC_SUMMARY_STREAM_NAME = L"\x0005" L"DocumentSummaryInformation";

namespace svtrengine {

// Builds the value from the low byte first, so bytes 0x34 0x12 give 0x1234. A failed or short read
// returns false and leaves value untouched.
bool readU16(IStream* stream, WORD& value)
{
    unsigned char b[2];
    ULONG n = 0;
    if (stream->Read(b, 2, &n) != 0 || n != 2)
        return false;
    value = static_cast<WORD>(b[0] | (b[1] << 8));
    return true;
}

// Same as readU16 for four bytes: b[0] is the lowest byte and b[3] the highest.
bool readU32(IStream* stream, ULONG& value)
{
    unsigned char b[4];
    ULONG n = 0;
    if (stream->Read(b, 4, &n) != 0 || n != 4)
        return false;
    value = static_cast<ULONG>(b[0]) | (static_cast<ULONG>(b[1]) << 8) | (static_cast<ULONG>(b[2]) << 16) |
            (static_cast<ULONG>(b[3]) << 24);
    return true;
}

// Reads the 16-byte GUID layout: Data1 as 32 bits and Data2 and Data3 as 16 bits, all
// little-endian, then Data4's 8 bytes as stored. value is written only after all 16 bytes were
// read.
bool readGUID(IStream* stream, GUID& value)
{
    ULONG d1 = 0;
    WORD d2 = 0, d3 = 0;
    unsigned char d4[8];
    ULONG n = 0;
    if (!readU32(stream, d1) || !readU16(stream, d2) || !readU16(stream, d3) || stream->Read(d4, 8, &n) != 0 ||
        n != 8)
        return false;
    value.Data1 = d1;
    value.Data2 = d2;
    value.Data3 = d3;
    std::memcpy(value.Data4, d4, 8);
    return true;
}

// Writes the low byte first. No written-byte count is asked for, so success rests on the return
// code alone.
bool writeU16(IStream* stream, WORD value)
{
    unsigned char b[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
    return stream->Write(b, 2, nullptr) == 0;
}

bool writeU32(IStream* stream, ULONG value)
{
    unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                          static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return stream->Write(b, 4, nullptr) == 0;
}

// Writes the same layout readGUID reads.
bool writeGUID(IStream* stream, REFGUID value)
{
    return writeU32(stream, value.Data1) && writeU16(stream, value.Data2) && writeU16(stream, value.Data3) &&
           stream->Write(value.Data4, 8, nullptr) == 0;
}

// A failing Stat gives 0, so every bounds check against this size then fails and the stream is
// treated as empty.
std::uint64_t streamSize(IStream* stream)
{
    STATSTG stat;
    stat.cbSize.QuadPart = 0;
    if (stream->Stat(&stat, STATFLAG_NONAME) != 0)
        return 0;
    return stat.cbSize.QuadPart;
}

} // namespace svtrengine

using namespace svtrengine;

namespace {

// Restores a stream's position when the scope ends.
class PositionKeeper {
public:
    // Takes the position from Tell at construction. A negative position is never restored.
    explicit PositionKeeper(IStream* stream) : m_stream(stream), m_position(stream->Tell()) {}
    ~PositionKeeper()
    {
        if (m_position >= 0)
            m_stream->Seek(m_position, STREAM_SEEK_SET, nullptr);
    }
    PositionKeeper(const PositionKeeper&) = delete;
    PositionKeeper& operator=(const PositionKeeper&) = delete;

private:
    IStream* m_stream;
    std::int64_t m_position;
};

bool seekTo(IStream* stream, std::uint64_t offset)
{
    return stream->Seek(static_cast<std::int64_t>(offset), STREAM_SEEK_SET, nullptr) == 0;
}

// A zero count succeeds without calling Read, so empty names and empty blobs are accepted.
bool readBytes(IStream* stream, unsigned char* buffer, ULONG n)
{
    if (n == 0)
        return true;
    ULONG read = 0;
    return stream->Read(buffer, n, &read) == 0 && read == n;
}

} // namespace

// ---- IPropertySetStorage ------------------------------------------------------------------

IPropertySetStorage::IPropertySetStorage(IStorage* input, IStorage* output) : m_input(input), m_output(output) {}

// The new IPropertyStorage belongs to the caller. The mode is ignored, and a null out-pointer
// gives 1.
int IPropertySetStorage::Open(REFFMTID fmtid, DWORD, IPropertyStorage** storage)
{
    if (!storage)
        return 1;
    *storage = new IPropertyStorage(m_input, m_output, fmtid);
    return 0;
}

// The class id and flags are ignored; creating is the same as opening.
int IPropertySetStorage::Create(REFFMTID fmtid, const CLSID*, DWORD, DWORD mode, IPropertyStorage** storage)
{
    return Open(fmtid, mode, storage);
}

void IPropertySetStorage::Release() {}
int IPropertySetStorage::Enum(void**) { return 1; }
int IPropertySetStorage::Delete(REFFMTID) { return 1; }

// ---- IPropertyStorage ---------------------------------------------------------------------

IPropertyStorage::IPropertyStorage(IStorage* input, IStorage* output, GUID fmtid)
    : m_valueOffset(0), m_codePage(0), m_input(input), m_output(output), m_fmtid(fmtid)
{
}

// Only the document-summary and user-defined format ids are served. Seeking to 24 skips the
// property set header so that the section count is read next. Every section with the matching id
// is processed, so a later duplicate overwrites earlier values. Values that are not found stay as
// the caller passed them. The result is 0 once the stream opened, even if nothing was read.
int IPropertyStorage::ReadMultiple(ULONG count, const PROPSPEC* specs, PROPVARIANT* values)
{
    bool summary = IsEqualGUID(m_fmtid, FMTID_DocSummaryInformation);
    bool user = IsEqualGUID(m_fmtid, FMTID_UserDefinedProperties);
    if ((!summary && !user) || !m_input)
        return 1;
    IStream* stream = nullptr;
    if (m_input->OpenStream(DOC_SUMMARY_STREAM_NAME, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) != 0 ||
        !stream)
        return 1;
    PropertySectionList sections;
    if (seekTo(stream, 24) && ReadSections(stream, sections)) {
        for (const auto& section : sections) {
            if (!IsEqualGUID(section.first, m_fmtid))
                continue;
            if (summary)
                ReadDocSummaryInformation(stream, section.second, count, specs, values);
            else
                ReadUserDefinedProperties(stream, section.second, count, specs, values);
        }
    }
    // The stream is released and then deleted here; nothing else holds it.
    stream->Release();
    delete stream;
    return 0;
}

void IPropertyStorage::Release() {}
int IPropertyStorage::Commit(DWORD) { return 1; }
int IPropertyStorage::DeleteMultiple(ULONG, const PROPSPEC*) { return 1; }
int IPropertyStorage::DeletePropertyNames(ULONG, const PROPID*) { return 1; }
int IPropertyStorage::Enum(void**) { return 1; }
int IPropertyStorage::ReadPropertyNames(ULONG, const PROPID*, LPWSTR*) { return 1; }
int IPropertyStorage::Revert() { return 1; }
int IPropertyStorage::SetClass(REFCLSID) { return 1; }
int IPropertyStorage::SetTimes(const FILETIME*, const FILETIME*, const FILETIME*) { return 1; }
int IPropertyStorage::Stat(void*) { return 1; }
int IPropertyStorage::WritePropertyNames(ULONG, const PROPID*, const LPWSTR*) { return 1; }

// Each list entry is 20 bytes, a 16-byte GUID plus a 4-byte offset. The declared count is clamped
// to the entries that fit: with size 68 and the count at 24, the list starts at 28 and (68 - 28) /
// 20 gives 2. Any failed read empties the list.
bool IPropertyStorage::ReadSections(IStream* stream, PropertySectionList& sections)
{
    sections.clear();
    std::int64_t position = stream->Tell();
    ULONG count = 0;
    if (position < 0 || !readU32(stream, count))
        return false;
    std::uint64_t size = streamSize(stream);
    std::uint64_t listStart = static_cast<std::uint64_t>(position) + 4;
    std::uint64_t fit = size > listStart ? (size - listStart) / 20 : 0;
    if (count > fit)
        count = static_cast<ULONG>(fit);
    for (ULONG i = 0; i < count; ++i) {
        GUID fmtid;
        ULONG offset = 0;
        if (!readGUID(stream, fmtid) || !readU32(stream, offset)) {
            sections.clear();
            return false;
        }
        sections.emplace_back(fmtid, offset);
    }
    return true;
}

// Returns the first section with the format id; the out-value is unchanged when none matches.
bool IPropertyStorage::FindSection(const PropertySectionList& sections, REFFMTID fmtid, ULONG& sectionOffset)
{
    for (const auto& section : sections) {
        if (IsEqualGUID(section.first, fmtid)) {
            sectionOffset = section.second;
            return true;
        }
    }
    return false;
}

// A section starts with its byte size and its property count. A size below 8 is rejected, and the
// size is cut to what is left of the stream. The count must fit in 8-byte id/offset pairs after
// those two words: a size of 48 allows at most 5. On success the stream is left at the first pair,
// which ReadProperties relies on.
bool IPropertyStorage::ReadPropertiesMeta(IStream* stream, ULONG sectionOffset, ULONG& size, ULONG& count)
{
    std::uint64_t total = streamSize(stream);
    if (static_cast<std::uint64_t>(sectionOffset) + 8 > total || !seekTo(stream, sectionOffset))
        return false;
    ULONG declared = 0, properties = 0;
    if (!readU32(stream, declared) || !readU32(stream, properties) || declared < 8)
        return false;
    // A section never reaches past the stream, and its table never past the section.
    std::uint64_t available = total - sectionOffset;
    if (declared > available)
        declared = static_cast<ULONG>(available);
    if (properties > (declared - 8) / 8)
        return false;
    size = declared;
    count = properties;
    return true;
}

// Offsets are relative to the section start. Pairs whose offset is below 8 or outside the section
// are dropped without failing, and for a repeated id the last pair wins.
bool IPropertyStorage::ReadProperties(IStream* stream, ULONG sectionOffset, PropertyOffsetMap& table, ULONG* size)
{
    table.clear();
    ULONG sectionSize = 0, count = 0;
    if (!ReadPropertiesMeta(stream, sectionOffset, sectionSize, count))
        return false;
    for (ULONG i = 0; i < count; ++i) {
        ULONG id = 0, offset = 0;
        if (!readU32(stream, id) || !readU32(stream, offset)) {
            table.clear();
            return false;
        }
        if (offset >= 8 && offset < sectionSize)
            table[id] = offset;
    }
    if (size)
        *size = sectionSize;
    return true;
}

// m_codePage is reset first, so 0 means "no code page" when the property is absent or too short.
// The 8 bytes needed are the type word and the value. The type is not checked, and only the low 16
// bits are kept.
void IPropertyStorage::ReadCodePage(IStream* stream, ULONG sectionOffset, ULONG sectionSize,
                                    const PropertyOffsetMap& table)
{
    m_codePage = 0;
    auto it = table.find(PID_CODEPAGE);
    if (it == table.end() || static_cast<std::uint64_t>(it->second) + 8 > sectionSize)
        return;
    PositionKeeper keep(stream);
    ULONG type = 0, value = 0;
    if (seekTo(stream, static_cast<std::uint64_t>(sectionOffset) + it->second) && readU32(stream, type) &&
        readU32(stream, value))
        m_codePage = static_cast<WORD>(value & 0xFFFF);
}

// A section without a dictionary succeeds with an empty one. Each entry needs at least 8 bytes for
// its id and length, which bounds the entry count before any name is read. With code page 1200,
// lengths count UTF-16 units and names are padded to 4 bytes. Otherwise lengths count bytes, there
// is no padding and the name ends at its first zero byte. Any failure empties the dictionary.
bool IPropertyStorage::ReadUserPropertiesDictionary(IStream* stream, ULONG sectionOffset, ULONG sectionSize,
                                                    const PropertyOffsetMap& table, PropertyDictionary& dictionary)
{
    dictionary.clear();
    auto it = table.find(PID_DICTIONARY);
    if (it == table.end())
        return true;
    PositionKeeper keep(stream);
    std::uint64_t position = static_cast<std::uint64_t>(sectionOffset) + it->second;
    const std::uint64_t end = static_cast<std::uint64_t>(sectionOffset) + sectionSize;
    ULONG entries = 0;
    if (position + 4 > end || !seekTo(stream, position) || !readU32(stream, entries))
        return false;
    position += 4;
    if (entries > (end - position) / 8)
        return false;
    const bool unicode = m_codePage == 1200;
    std::vector<unsigned char> bytes;
    for (ULONG i = 0; i < entries; ++i) {
        ULONG id = 0, length = 0;
        if (position + 8 > end || !readU32(stream, id) || !readU32(stream, length)) {
            dictionary.clear();
            return false;
        }
        position += 8;
        // For example, a UTF-16 length of 3 gives 6 name bytes and 2 bytes of padding; a length of
        // 4 gives 8 bytes and no padding.
        std::uint64_t nameBytes = unicode ? 2ull * length : length;
        std::uint64_t padding = unicode ? (4 - nameBytes % 4) % 4 : 0;
        if (nameBytes > end - position) {
            dictionary.clear();
            return false;
        }
        bytes.resize(static_cast<std::size_t>(nameBytes));
        if (!readBytes(stream, bytes.data(), static_cast<ULONG>(nameBytes))) {
            dictionary.clear();
            return false;
        }
        position += nameBytes;
        std::string name;
        if (unicode) {
            std::vector<char> utf16(bytes.begin(), bytes.end());
            // The name is cut at the first zero unit on an even byte boundary; an odd trailing
            // byte is passed to the conversion as it stands.
            for (std::size_t k = 0; k + 1 < utf16.size(); k += 2) {
                if (utf16[k] == 0 && utf16[k + 1] == 0) {
                    utf16.resize(k);
                    break;
                }
            }
            name = toUTF8(fromUTF16(utf16));
            // Names are padded to 4 bytes; a missing pad at the section's very end is harmless.
            position = std::min(position + padding, end);
            // The seek skips the padding that was not read. In the byte-name branch no seek is
            // needed, because the read already left the stream at the next entry.
            if (!seekTo(stream, position)) {
                dictionary.clear();
                return false;
            }
        } else {
            std::size_t n = 0;
            while (n < bytes.size() && bytes[n] != 0)
                ++n;
            name.assign(reinterpret_cast<const char*>(bytes.data()), n);
        }
        dictionary[id] = name;
    }
    return true;
}

// limit is an absolute end within the stream, and left counts the bytes after the type word. Only
// I2, I4, LPSTR, LPWSTR and BLOB are decoded; any other type returns false and leaves value
// unchanged. Strings and blob data are allocated with new[] and handed to the caller through
// value.
bool IPropertyStorage::ReadVariant(IStream* stream, ULONG offset, ULONG limit, PROPVARIANT* value)
{
    std::uint64_t position = offset;
    if (position + 4 > limit || !seekTo(stream, position))
        return false;
    ULONG type = 0;
    if (!readU32(stream, type))
        return false;
    const std::uint64_t left = limit - (position + 4);
    switch (type) {
    case VT_I2: {
        WORD v = 0;
        if (left < 2 || !readU16(stream, v))
            return false;
        value->iVal = static_cast<short>(v);
        value->vt = VT_I2;
        return true;
    }
    case VT_I4: {
        ULONG v = 0;
        if (left < 4 || !readU32(stream, v))
            return false;
        value->lVal = static_cast<LONG>(v);
        value->vt = VT_I4;
        return true;
    }
    case VT_LPSTR:
    case VT_LPWSTR: {
        ULONG count = 0;
        if (left < 4 || !readU32(stream, count))
            return false;
        // For example, an LPWSTR with a count of 3 needs 6 bytes after its count word. Either
        // string kind comes back as VT_LPSTR.
        const std::uint64_t unit = type == VT_LPWSTR ? 2 : 1;
        if (static_cast<std::uint64_t>(count) * unit > left - 4)
            return false;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(count * unit));
        if (!readBytes(stream, bytes.data(), static_cast<ULONG>(bytes.size())))
            return false;
        char* text = new char[count + 1];
        for (ULONG i = 0; i < count; ++i)
            text[i] = static_cast<char>(bytes[i * unit]);  // UTF-16: the low 8 bits of each unit
        text[count] = 0;
        value->pszVal = text;
        value->vt = VT_LPSTR;
        return true;
    }
    case VT_BLOB: {
        ULONG count = 0;
        if (left < 4 || !readU32(stream, count) || count > left - 4)
            return false;
        // A zero-length blob still gets a one-byte allocation, so pBlobData is never null.
        BYTE* data = new BYTE[count ? count : 1];
        if (!readBytes(stream, data, count)) {
            delete[] data;
            return false;
        }
        value->blob.cbSize = count;
        value->blob.pBlobData = data;
        value->vt = VT_BLOB;
        return true;
    }
    default:
        return false;
    }
}

// Only specs that ask by property id are answered. The section's end is the limit for every value,
// so a value cannot be read past its section.
void IPropertyStorage::ReadDocSummaryInformation(IStream* stream, ULONG sectionOffset, ULONG count,
                                                 const PROPSPEC* specs, PROPVARIANT* values)
{
    PropertyOffsetMap table;
    ULONG size = 0;
    if (!ReadProperties(stream, sectionOffset, table, &size))
        return;
    const ULONG limit = sectionOffset + size;
    for (ULONG i = 0; i < count; ++i) {
        if (specs[i].ulKind != PRSPEC_PROPID)
            continue;
        auto it = table.find(specs[i].propid);
        if (it != table.end())
            ReadVariant(stream, sectionOffset + it->second, limit, &values[i]);
    }
}

// The code page must be read before the dictionary, because it decides the dictionary's name
// encoding. A dictionary that fails to read stops the whole section. The dictionary and code-page
// ids are skipped because they are not user values.
void IPropertyStorage::ReadUserDefinedProperties(IStream* stream, ULONG sectionOffset, ULONG count,
                                                 const PROPSPEC* specs, PROPVARIANT* values)
{
    PropertyOffsetMap table;
    ULONG size = 0;
    if (!ReadProperties(stream, sectionOffset, table, &size))
        return;
    ReadCodePage(stream, sectionOffset, size, table);
    PropertyDictionary dictionary;
    if (!ReadUserPropertiesDictionary(stream, sectionOffset, size, table, dictionary))
        return;
    for (const auto& entry : table) {
        if (entry.first == PID_DICTIONARY || entry.first == PID_CODEPAGE)
            continue;
        ReadUserProperty(stream, sectionOffset, size, entry.first, entry.second, dictionary, count, specs, values);
    }
}

// A property without a dictionary name cannot be asked for and is skipped. Each spec given by name
// is converted to UTF-8 and compared byte for byte with the dictionary name; a spec whose
// conversion throws is skipped. Several specs with the same name all receive the value.
void IPropertyStorage::ReadUserProperty(IStream* stream, ULONG sectionOffset, ULONG sectionSize, PROPID id,
                                        ULONG offset, const PropertyDictionary& dictionary, ULONG count,
                                        const PROPSPEC* specs, PROPVARIANT* values)
{
    auto named = dictionary.find(id);
    if (named == dictionary.end())
        return;
    PositionKeeper keep(stream);
    for (ULONG i = 0; i < count; ++i) {
        if (specs[i].ulKind != PRSPEC_LPWSTR || !specs[i].lpwstr)
            continue;
        std::string name;
        try {
            name = toUTF8Path(specs[i].lpwstr);
        } catch (const Exception&) {
            continue;
        }
        if (name == named->second)
            ReadVariant(stream, sectionOffset + offset, sectionOffset + sectionSize, &values[i]);
    }
}
