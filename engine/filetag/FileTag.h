// The operations around the file tag: the settings record from a run's Settings, the engine
// version, file sizes, and the tagging of a written package or compound file.
#pragma once

#include "filetag/IFileTag.h"
#include "foundation/svstring.h"

#include <cstdint>
#include <memory>

namespace svtrengine {

class Settings;
class FileTagOLE;
class OLEFileTagStorage;

class FileTag {
public:
    FileTag() = delete;

    // The record from the Settings queries (flattening is asked with an empty object name).
    static void convertSettings(Settings* settings, IFileTag::SettingsInfo& info);
    // The engine version the tag records: 5.0.6.
    static IFileTag::VersionInfo createVersionInfo(bool flag);
    static IFileTag::LastOptimizedSize toLastOptimizedSize(std::int64_t size);
    // The file's size in bytes; 0 when it cannot be opened.
    static std::int64_t fileSize(const svstring& path);

    // Writes settings, version and size into the tag of the file at the path and saves it,
    // measuring and saving again when the save changed the file's size (at most twice).
    static void tagVersionAndSize(const svstring& path, bool flag, const std::shared_ptr<IFileTag>& tag,
                                  Settings* settings);

    // Tags the package at the path in place. Every save rewrites the package through the zip
    // archive, which writes a new file beside it and renames it over the old one, so the path
    // holds a complete package whenever this returns or throws.
    static void tagFile(const svstring& path, Settings* settings, bool flag);
    // Writes the package at path, tagged, to destination (an existing file, e.g. the pending
    // file of a SafeOutputFile); path is only read. The recorded size is the destination's.
    static void tagFile(const svstring& path, const svstring& destination, Settings* settings, bool flag);
    // Whether the package carries a version and a size within 512 bytes of its own size.
    static bool isAlreadOptimized(const svstring& path);

    // A compound-file tag on the storage pair, loaded from the input and filled with the run's
    // settings, the version and a size of 0; the caller saves it.
    static std::shared_ptr<FileTagOLE> createFileTagOLE(const OLEFileTagStorage& storage, Settings* settings,
                                                        bool flag);
};

class FileTagFactory {
public:
    FileTagFactory() = delete;
    static std::shared_ptr<IFileTag> getFileTag(const svstring& path);
    static std::shared_ptr<IFileTag> getFileTag(const OLEFileTagStorage& storage);
};

} // namespace svtrengine
