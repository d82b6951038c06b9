/*
 * Reads and writes the engine's tag as a user-defined property of an OLE compound file. The tag is
 * a run of chunks, each one type byte, one length byte and that many bytes: type 0 is the last
 * optimized size, 1 the version, 2 the settings, and other types are kept as they are. FileTagOLE
 * loads the chunks from the input storage on the first getter or setter. save writes them to the
 * output storage twice, as a blob and as a lowercase hex string, each under its own property name.
 * FileTagVariant owns the decoded bytes and converts them to and from PROPVARIANT values.
 */
#include "filetag/FileTagOLE.h"

#include "foundation/ByteOrder.h"
#include "storage/IStorage.h"
#include "storage/OLEUserDefinedProperties.h"

#include <cassert>
#include <cstring>
#include <string>

namespace svtrengine {

namespace {

// When loading, the blob form is looked up first; the text form serves when no blob is found.
const wchar_t kBlobProperty[] = L"SVTAG";
const wchar_t kTextProperty[] = L"SVTAG2";

} // namespace

// ---- FileTagVariant -----------------------------------------------------------------------

FileTagVariant::FileTagVariant(const unsigned char* data, std::uint64_t count) : m_pbData(nullptr), m_cbData(0)
{
    if (count == 0)
        return;
    // A zero count keeps the empty state, so data is not read.
    m_pbData = new unsigned char[count];
    std::memcpy(m_pbData, data, count);
    m_cbData = count;
}

FileTagVariant::FileTagVariant(const PROPVARIANT& value) : m_pbData(nullptr), m_cbData(0)
{
    load(value);
}

FileTagVariant::~FileTagVariant()
{
    clear();
}

void FileTagVariant::clear()
{
    delete[] m_pbData;
    m_pbData = nullptr;
    m_cbData = 0;
}

void FileTagVariant::load(const PROPVARIANT& value)
{
    // The assertion requires an empty variant, which both constructors provide before calling
    // load.
    assert(0 == m_cbData && NULL == m_pbData && "0 == m_cbData && NULL == m_pbData");
    switch (value.vt) {
    case VT_LPSTR:
        if (value.pszVal)
            decodeHex(value.pszVal);
        break;
    case VT_LPWSTR:
        if (value.pwszVal)
            decodeHex(value.pwszVal);
        break;
    case VT_BLOB:
        // An empty or null blob leaves the variant empty.
        if (value.blob.cbSize != 0 && value.blob.pBlobData) {
            m_pbData = new unsigned char[value.blob.cbSize];
            std::memcpy(m_pbData, value.blob.pBlobData, value.blob.cbSize);
            m_cbData = value.blob.cbSize;
        }
        break;
    default:
        break;
    }
}

void FileTagVariant::decodeHex(const char* text)
{
    // An odd or empty length leaves the variant empty. Each pair of characters becomes one byte,
    // high digit first, so 1203 gives 0x12, 0x03. A single non-digit clears the whole result, not
    // just its own byte.
    clear();
    const std::size_t length = std::strlen(text);
    if (length % 2 != 0 || length == 0)
        return;
    m_cbData = length / 2;
    m_pbData = new unsigned char[m_cbData];
    for (std::size_t i = 0; i < m_cbData; ++i) {
        int high = hexValue(static_cast<unsigned char>(text[2 * i]));
        int low = hexValue(static_cast<unsigned char>(text[2 * i + 1]));
        if (high < 0 || low < 0) {
            clear();
            return;
        }
        m_pbData[i] = static_cast<unsigned char>((high << 4) | low);
    }
}

void FileTagVariant::decodeHex(const wchar_t* text)
{
    // Hexadecimal digits are single characters in both forms; anything wider is no digit.
    std::string narrow;
    for (const wchar_t* p = text; *p; ++p)
        narrow += (*p > 0 && *p < 0x80) ? static_cast<char>(*p) : '?';
    decodeHex(narrow.c_str());
}

void FileTagVariant::getBLOB(PROPVARIANT* value) const
{
    // Any earlier value in the output is freed first, and an empty variant leaves it VT_EMPTY.
    freeValue(value);
    if (m_cbData == 0)
        return;
    value->vt = VT_BLOB;
    value->blob.cbSize = static_cast<ULONG>(m_cbData);
    value->blob.pBlobData = new BYTE[m_cbData];
    std::memcpy(value->blob.pBlobData, m_pbData, m_cbData);
}

void FileTagVariant::getString(PROPVARIANT* value) const
{
    freeValue(value);
    if (m_cbData == 0)
        return;
    static const char digits[] = "0123456789abcdef";
    // Each byte takes two lowercase digits, plus one terminator: bytes 0x12, 0xAB give 12ab.
    char* text = new char[2 * m_cbData + 1];
    for (std::uint64_t i = 0; i < m_cbData; ++i) {
        text[2 * i] = digits[m_pbData[i] >> 4];
        text[2 * i + 1] = digits[m_pbData[i] & 0x0F];
    }
    text[2 * m_cbData] = '\0';
    value->vt = VT_LPSTR;
    value->pszVal = text;
}

void FileTagVariant::freeValue(PROPVARIANT* value)
{
    switch (value->vt) {
    case VT_BLOB:
        delete[] value->blob.pBlobData;
        value->blob.pBlobData = nullptr;
        value->blob.cbSize = 0;
        break;
    case VT_LPSTR:
        delete[] value->pszVal;
        value->pszVal = nullptr;
        break;
    case VT_LPWSTR:
        delete[] value->pwszVal;
        value->pwszVal = nullptr;
        break;
    default:
        break;
    }
    // Resetting to VT_EMPTY means a second freeValue on the same value deletes nothing.
    PropVariantInit(value);
}

// ---- FileTagOLE ---------------------------------------------------------------------------

FileTagOLE::Chunk::Chunk(std::uint8_t chunkType, std::uint64_t length, const unsigned char* bytes)
    : type(chunkType), size(length), data(std::make_shared<std::vector<unsigned char> >(bytes, bytes + length))
{
}

FileTagOLE::FileTagOLE(IStorage* input, IStorage* output)
    : m_nPropertyOffset(0), m_pInputStorage(input), m_pOutputStorage(output), m_bLoaded(false)
{
}

FileTagOLE::~FileTagOLE() {}

bool FileTagOLE::decodeChunk(const unsigned char** cursor, std::uint64_t* left, std::uint8_t* type,
                             std::uint64_t* length, const unsigned char** data)
{
    // A chunk needs its 2 header bytes and then length more; on failure, cursor and left may
    // already have moved past the header. For example, bytes 01 02 50 61 decode as type 1, length
    // 2, data 50 61, and left drops by 4.
    if (*left < 2)
        return false;
    *type = (*cursor)[0];
    *length = (*cursor)[1];
    *cursor += 2;
    *left -= 2;
    if (*left < *length)
        return false;
    *data = *cursor;
    *cursor += *length;
    *left -= *length;
    return true;
}

void FileTagOLE::load()
{
    // m_bLoaded is set only at the end, so a load that throws is tried again on the next call.
    if (m_bLoaded)
        return;
    PROPVARIANT value;
    PropVariantInit(&value);
    // With no output storage, this bag only reads.
    OLEUserDefinedProperties bag(m_pInputStorage, nullptr);
    try {
        // The bag answers true with an empty value when the stream exists but the name does not.
        bool found = bag.getProperty(kBlobProperty, &value) && value.vt != VT_EMPTY;
        if (!found) {
            FileTagVariant::freeValue(&value);
            found = bag.getProperty(kTextProperty, &value) && value.vt != VT_EMPTY;
        }
        // A property of any other value type is ignored, and the tag loads as empty.
        if (found && (value.vt == VT_BLOB || value.vt == VT_LPSTR || value.vt == VT_LPWSTR)) {
            FileTagVariant variant(value);
            readTag(variant);
        }
    } catch (...) {
        FileTagVariant::freeValue(&value);
        throw;
    }
    FileTagVariant::freeValue(&value);
    // A file with no tag property still counts as loaded, with every field absent.
    m_bLoaded = true;
}

void FileTagOLE::readTag(const FileTagVariant& variant)
{
    const unsigned char* cursor = variant.data();
    std::uint64_t left = variant.size();
    std::uint8_t type = 0;
    std::uint64_t length = 0;
    const unsigned char* data = nullptr;
    // An empty variant has a null data pointer and yields no chunks. The loop stops at the first
    // chunk that does not fit in the bytes left, keeping the chunks before it.
    while (cursor && decodeChunk(&cursor, &left, &type, &length, &data)) {
        switch (type) {
        case 0:
            // A size chunk of any other length is skipped, as is a version chunk that is not 2
            // bytes.
            if (length == 8) {
                auto size = std::make_shared<LastOptimizedSize>();
                size->low = le32(data);
                size->high = le32(data + 4);
                m_spLastOptimizedSize = size;
            }
            break;
        case 1:
            if (length == 2) {
                auto version = std::make_shared<VersionInfo>();
                // Each field takes four bits, so 0x50 0x61 reads as version 5.0.6 with the flag
                // set.
                version->major = data[0] >> 4;
                version->minor = data[0] & 0x0F;
                version->build = data[1] >> 4;
                version->flag = (data[1] & 0x0F) != 0;
                m_spVersionInfo = version;
            }
            break;
        case 2: {
            auto settings = std::make_shared<SettingsInfo>();
            // Settings that fail to decode are dropped, and the field stays absent.
            if (settings->decode(ByteString(data, static_cast<unsigned long>(length))))
                m_spSettingsInfo = settings;
            break;
        }
        default:
            // Chunks of unknown type are copied in order so that tagBytes can write them back.
            m_vChunks.emplace_back(type, length, data);
            break;
        }
    }
}

bool FileTagOLE::lastOptimizedSize(LastOptimizedSize* size)
{
    load();
    // Each getter loads first and reports false for a field the tag lacks.
    if (!m_spLastOptimizedSize)
        return false;
    *size = *m_spLastOptimizedSize;
    return true;
}

void FileTagOLE::lastOptimizedSize(const LastOptimizedSize& size)
{
    // Setters load first too; otherwise a later load would read the stored tag over the value just
    // set.
    load();
    m_spLastOptimizedSize = std::make_shared<LastOptimizedSize>(size);
}

bool FileTagOLE::settingsInfo(SettingsInfo* settings)
{
    load();
    if (!m_spSettingsInfo)
        return false;
    *settings = *m_spSettingsInfo;
    return true;
}

void FileTagOLE::settingsInfo(const SettingsInfo& settings)
{
    load();
    m_spSettingsInfo = std::make_shared<SettingsInfo>(settings);
}

bool FileTagOLE::versionInfo(VersionInfo* version)
{
    load();
    if (!m_spVersionInfo)
        return false;
    *version = *m_spVersionInfo;
    return true;
}

void FileTagOLE::versionInfo(const VersionInfo& version)
{
    load();
    m_spVersionInfo = std::make_shared<VersionInfo>(version);
}

ByteString FileTagOLE::tagBytes() const
{
    ByteString bytes;
    if (m_spLastOptimizedSize) {
        // The size chunk is 8 bytes: the low word, then the high word, each little-endian.
        bytes.append(0).append(8);
        for (std::uint32_t word : {m_spLastOptimizedSize->low, m_spLastOptimizedSize->high})
            for (int i = 0; i < 4; ++i)
                bytes.append(static_cast<unsigned char>((word >> (8 * i)) & 0xFF));
    }
    if (m_spVersionInfo) {
        bytes.append(1).append(2);
        // Only 4 bits per field are kept, so a major of 17 would be stored as 1.
        bytes.append(static_cast<unsigned char>(((m_spVersionInfo->major & 0x0F) << 4) | (m_spVersionInfo->minor & 0x0F)));
        bytes.append(static_cast<unsigned char>(((m_spVersionInfo->build & 0x0F) << 4) | (m_spVersionInfo->flag ? 1 : 0)));
    }
    if (m_spSettingsInfo) {
        bytes.append(2).append(static_cast<unsigned char>(SettingsInfo::kEncodedLength));
        bytes.append(m_spSettingsInfo->encode());
    }
    // Other chunks would push the size's digits away from where the in-place patch writes.
    if (m_spLastOptimizedSize)
        return bytes;
    for (const Chunk& chunk : m_vChunks) {
        // Kept chunks go back with their original type and the low 8 bits of their size, matching
        // the single length byte they were read from.
        bytes.append(chunk.type).append(static_cast<unsigned char>(chunk.size));
        if (chunk.size)
            bytes.append(chunk.data->data(), static_cast<unsigned long>(chunk.size));
    }
    return bytes;
}

void FileTagOLE::save()
{
    const ByteString bytes = tagBytes();
    // With no field and no kept chunk there is nothing to write, and neither storage changes.
    if (bytes.length() == 0)
        return;
    OLEUserDefinedProperties bag(m_pInputStorage, m_pOutputStorage);
    FileTagVariant variant(bytes.data(), bytes.length());
    PROPVARIANT blob;
    PROPVARIANT text;
    PropVariantInit(&blob);
    PropVariantInit(&text);
    variant.getBLOB(&blob);
    // Both forms come from the same bytes, so a reader that finds either one gets the same tag.
    variant.getString(&text);
    try {
        bag.setProperty(kBlobProperty, blob);
        bag.setProperty(kTextProperty, text);
        bag.commit();
    } catch (...) {
        FileTagVariant::freeValue(&blob);
        FileTagVariant::freeValue(&text);
        throw;
    }
    FileTagVariant::freeValue(&blob);
    FileTagVariant::freeValue(&text);
    // Records where the bag placed the property values in this save, or 0 when it wrote none.
    m_nPropertyOffset = bag.valuesWritten() ? bag.m_pPs->m_valueOffset : 0;
}

} // namespace svtrengine
