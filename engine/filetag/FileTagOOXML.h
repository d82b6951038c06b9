// The file tag of a package: three custom document properties of type "lpwstr":
//   "SveltraVersion"        'S' or 'D' (the flag) and major.minor.build, e.g. D5.0.6
//   "SveltraLastOptimized"  the size in decimal
//   "SveltraSettings"       the 7-byte settings record in upper-case hexadecimal
// A property of another type, or a text the parsers refuse, makes its record absent.
#pragma once

#include "filetag/IFileTag.h"
#include "foundation/svstring.h"

#include <memory>

namespace svtrengine {

class CustomProperties;
class ZipCompression;

class FileTagOOXML : public IFileTag {
public:
    static const wchar_t* const m_svzVersionProperty;
    static const wchar_t* const m_svzLastOptimizedProperty;
    static const wchar_t* const m_svzSettingsProperty;

    // Binds to the package; touches nothing on disk. Each save rewrites the package at the
    // path with the tag.
    explicit FileTagOOXML(const svstring& path);
    // Binds to the package at path, which is only read: each save writes the package with
    // the tag to destination instead (a file of its own, replaced whole by every save).
    FileTagOOXML(const svstring& path, const svstring& destination);
    ~FileTagOOXML() override;
    FileTagOOXML(const FileTagOOXML&) = delete;
    FileTagOOXML& operator=(const FileTagOOXML&) = delete;

    bool lastOptimizedSize(LastOptimizedSize* size) override;
    void lastOptimizedSize(const LastOptimizedSize& size) override;
    // Writes the present records into the package (it is written whole, through a new file
    // renamed into place, copied entries keeping their bytes); nothing before the tag was
    // loaded.
    void save() override;
    bool settingsInfo(SettingsInfo* settings) override;
    void settingsInfo(const SettingsInfo& settings) override;
    bool versionInfo(VersionInfo* version) override;
    void versionInfo(const VersionInfo& version) override;

    // Null when the text is not acceptable.
    static std::shared_ptr<VersionInfo> parseVersion(const svstring& text);
    static std::shared_ptr<LastOptimizedSize> parseLastOptimizedSize(const svstring& text);
    static std::shared_ptr<SettingsInfo> parseSettings(const svstring& text);

    static svstring formatVersion(const VersionInfo& version);
    static svstring formatLastOptimizedSize(const LastOptimizedSize& size);
    static svstring formatSettings(const SettingsInfo& settings);

private:
    void load();
    void openPackage();

    svstring m_svstrPath;
    svstring m_svstrDestination;
    std::shared_ptr<LastOptimizedSize> m_spLastOptimizedSize;
    std::shared_ptr<SettingsInfo> m_spSettingsInfo;
    std::shared_ptr<VersionInfo> m_spVersionInfo;
    std::shared_ptr<ZipCompression> m_spZip;
    std::shared_ptr<CustomProperties> m_spCustomProperties;
    bool m_bLoaded;
};

} // namespace svtrengine
