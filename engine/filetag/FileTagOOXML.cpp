/*
 * Reads and writes the three tag records as custom document properties of a zip package. The first
 * getter or setter opens the package, parses each text property with its parse function and keeps
 * the results as shared records; setters replace a record in memory only. save() puts each present
 * record back through its format function, commits the properties and writes the archive to the
 * destination. The archive and the properties stay open between saves, so each save builds on the
 * last.
 */
#include "filetag/FileTagOOXML.h"

#include "foundation/ByteString.h"
#include "foundation/Compatibility.h"
#include "package/zip/ChilkatZip.h"
#include "parts/CustomProperties.h"

#include <climits>
#include <vector>

namespace svtrengine {

const wchar_t* const FileTagOOXML::m_svzVersionProperty = L"SveltraVersion";
const wchar_t* const FileTagOOXML::m_svzLastOptimizedProperty = L"SveltraLastOptimized";
const wchar_t* const FileTagOOXML::m_svzSettingsProperty = L"SveltraSettings";

namespace {
// The type compared on reading and written on saving; a property of another type leaves its record
// absent.
const wchar_t kTextType[] = L"lpwstr";
}

// With the destination equal to the path, each save replaces the package it read.
FileTagOOXML::FileTagOOXML(const svstring& path) : FileTagOOXML(path, path) {}

FileTagOOXML::FileTagOOXML(const svstring& path, const svstring& destination)
    : m_svstrPath(path), m_svstrDestination(destination), m_bLoaded(false)
{
}

FileTagOOXML::~FileTagOOXML()
{
    // The properties refer to the archive: they go first.
    m_spCustomProperties.reset();
    m_spZip.reset();
}

void FileTagOOXML::openPackage()
{
    // The properties hold a reference into the archive, so they are dropped before it and rebuilt
    // after it.
    m_spCustomProperties.reset();
    m_spZip.reset();
    m_spZip = std::make_shared<ChilkatZip>(m_svstrPath);
    m_spCustomProperties = std::make_shared<CustomProperties>(*m_spZip);
}

void FileTagOOXML::load()
{
    // Only the first call reads the package; m_bLoaded is set last, so a failure while opening
    // lets a later call try again.
    if (m_bLoaded)
        return;
    openPackage();
    CustomProperties& properties = *m_spCustomProperties;
    std::shared_ptr<VersionInfo> version;
    std::shared_ptr<LastOptimizedSize> size;
    std::shared_ptr<SettingsInfo> settings;
    if (properties.exists(m_svzVersionProperty) && properties[m_svzVersionProperty].propertyType() == kTextType)
        version = parseVersion(properties[m_svzVersionProperty].propertyValue());
    if (properties.exists(m_svzLastOptimizedProperty) &&
        properties[m_svzLastOptimizedProperty].propertyType() == kTextType)
        size = parseLastOptimizedSize(properties[m_svzLastOptimizedProperty].propertyValue());
    if (properties.exists(m_svzSettingsProperty) && properties[m_svzSettingsProperty].propertyType() == kTextType)
        settings = parseSettings(properties[m_svzSettingsProperty].propertyValue());
    // The three records are replaced together after all parsing, each null when its property is
    // missing, of another type or refused.
    m_spVersionInfo = version;
    m_spLastOptimizedSize = size;
    m_spSettingsInfo = settings;
    m_bLoaded = true;
}

bool FileTagOOXML::lastOptimizedSize(LastOptimizedSize* size)
{
    load();
    if (!m_spLastOptimizedSize)
        return false;
    *size = *m_spLastOptimizedSize;
    return true;
}

void FileTagOOXML::lastOptimizedSize(const LastOptimizedSize& size)
{
    // Loading first keeps the other records as the file holds them and leaves the package open for
    // save().
    load();
    m_spLastOptimizedSize = std::make_shared<LastOptimizedSize>(size);
}

bool FileTagOOXML::settingsInfo(SettingsInfo* settings)
{
    load();
    if (!m_spSettingsInfo)
        return false;
    *settings = *m_spSettingsInfo;
    return true;
}

void FileTagOOXML::settingsInfo(const SettingsInfo& settings)
{
    load();
    m_spSettingsInfo = std::make_shared<SettingsInfo>(settings);
}

bool FileTagOOXML::versionInfo(VersionInfo* version)
{
    load();
    if (!m_spVersionInfo)
        return false;
    *version = *m_spVersionInfo;
    return true;
}

void FileTagOOXML::versionInfo(const VersionInfo& version)
{
    load();
    m_spVersionInfo = std::make_shared<VersionInfo>(version);
}

void FileTagOOXML::save()
{
    // Without a getter or setter call there is no open package and no record to write.
    if (!m_bLoaded)
        return;
    CustomProperties& properties = *m_spCustomProperties;
    // An absent record leaves any property already there as it was.
    if (m_spVersionInfo)
        properties[m_svzVersionProperty] = CustomProperty(kTextType, formatVersion(*m_spVersionInfo));
    if (m_spLastOptimizedSize)
        properties[m_svzLastOptimizedProperty] = CustomProperty(kTextType, formatLastOptimizedSize(*m_spLastOptimizedSize));
    if (m_spSettingsInfo)
        properties[m_svzSettingsProperty] = CustomProperty(kTextType, formatSettings(*m_spSettingsInfo));
    properties.commit();
    // The archive stays open with the new part pending: the next save builds on this one.
    // Written to the path itself, the new file replaces the one the archive still reads from.
    m_spZip->ZipTo(m_svstrDestination, true);
}

svstring FileTagOOXML::formatVersion(const VersionInfo& version)
{
    // Major 5, minor 0, build 6 without the flag gives "D5.0.6".
    return svstring(1, version.flag ? L'S' : L'D') + std::to_wstring(version.major) + L"." +
           std::to_wstring(version.minor) + L"." + std::to_wstring(version.build);
}

svstring FileTagOOXML::formatLastOptimizedSize(const LastOptimizedSize& size)
{
    return std::to_wstring(size.value());
}

svstring FileTagOOXML::formatSettings(const SettingsInfo& settings)
{
    return encodeHex(settings.encode());
}

std::shared_ptr<IFileTag::VersionInfo> FileTagOOXML::parseVersion(const svstring& text)
{
    if (text.empty() || (text[0] != L'S' && text[0] != L'D'))
        return nullptr;
    const bool flag = text[0] == L'S';
    std::vector<svstring> numbers;
    svstring current;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= L'0' && c <= L'9') {
            current += c;
        } else if (c == L'.') {
            // A dot with no digits before it, or as the last character, refuses the text: "D5..6"
            // and "D5.0." give null.
            if (current.empty() || i + 1 == text.size())
                return nullptr;
            numbers.push_back(current);
            current.clear();
        }
    }
    numbers.push_back(current);
    // "D5.0" gives two parts and null.
    if (numbers.size() != 3)
        return nullptr;
    std::uint32_t values[3];
    for (int k = 0; k < 3; ++k) {
        unsigned long long value = 0;
        for (wchar_t c : numbers[k]) {
            value = value * 10 + static_cast<unsigned long long>(c - L'0');
            // Checked as each digit is added, so a long part is refused once it passes INT_MAX and
            // never overflows the accumulator.
            if (value > static_cast<unsigned long long>(INT_MAX))
                return nullptr;
        }
        values[k] = static_cast<std::uint32_t>(value);
    }
    auto version = std::make_shared<VersionInfo>();
    version->major = values[0];
    version->minor = values[1];
    version->build = values[2];
    version->flag = flag;
    return version;
}

std::shared_ptr<IFileTag::LastOptimizedSize> FileTagOOXML::parseLastOptimizedSize(const svstring& text)
{
    // Only decimal digits are accepted; an empty text is the size 0.
    for (wchar_t c : text)
        if (c < L'0' || c > L'9')
            return nullptr;
    const std::int64_t value = text.empty() ? 0 : _wtoi64(text.c_str());
    auto size = std::make_shared<LastOptimizedSize>();
    // 4294967301 gives low 5 and high 1.
    size->low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu);
    size->high = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32);
    return size;
}

std::shared_ptr<IFileTag::SettingsInfo> FileTagOOXML::parseSettings(const svstring& text)
{
    auto settings = std::make_shared<SettingsInfo>();
    // Must decode to exactly 7 bytes: "E6000400038000" gives jpeg, resizing and cropping allowed,
    // quality 6, width 1024, height 768, 128 dots per inch.
    if (!settings->decode(decodeHex(text)))
        return nullptr;
    return settings;
}

} // namespace svtrengine
