/*
 * Fills a file tag with the run's settings, the engine version and the file's last optimized size,
 * then saves it. The size step repeats because saving the tag can itself change the file's size.
 * The static helpers convert the engine's values into the tag's records, and the free functions
 * run the save sequence on an IFileTag. The factory returns the OOXML tag for a path or the OLE
 * tag for a storage pair. isAlreadOptimized reads a tag back and compares its size with the file
 * on disk.
 */
#include "filetag/FileTag.h"

#include "filetag/FileTagOLE.h"
#include "filetag/FileTagOOXML.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "foundation/Settings.h"

#include <cassert>
#include <cstdio>
#include <sys/types.h>

namespace svtrengine {

void FileTag::convertSettings(Settings* settings, IFileTag::SettingsInfo& info)
{
    assert(settings != nullptr && "settings != NULL");
    info.allowCropping = settings->allowCropping();
    info.allowJpeg = settings->allowJpeg();
    info.allowResizing = settings->allowResizing();
    info.flattenEmbeddedObjects = settings->flattenEmbeddedObjects(std::wstring());
    // The numeric settings are cast to the 32-bit fields the tag record holds.
    info.dotsPerInch = static_cast<std::uint32_t>(settings->dotsPerInch());
    info.jpegQuality = static_cast<std::uint32_t>(settings->jpegQuality());
    info.targetHeight = static_cast<std::uint32_t>(settings->targetHeight());
    info.targetWidth = static_cast<std::uint32_t>(settings->targetWidth());
}

IFileTag::VersionInfo FileTag::createVersionInfo(bool flag)
{
    IFileTag::VersionInfo version;
    version.major = 5;
    version.minor = 0;
    version.build = 6;
    version.flag = flag;
    return version;
}

IFileTag::LastOptimizedSize FileTag::toLastOptimizedSize(std::int64_t size)
{
    // Casting to unsigned first splits a negative value by its two's-complement bits; 0x100000010
    // becomes low 0x10, high 1.
    const std::uint64_t value = static_cast<std::uint64_t>(size);
    IFileTag::LastOptimizedSize result;
    result.low = static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
    result.high = static_cast<std::uint32_t>(value >> 32);
    return result;
}

std::int64_t FileTag::fileSize(const svstring& path)
{
    // A failure to open, to seek or to report a positive end gives 0, the same result as an empty
    // file.
    std::FILE* file = _wfopen(path, L"rb");
    if (!file)
        return 0;
    std::int64_t size = 0;
    if (fseeko(file, 0, SEEK_END) == 0) {
        off_t end = ftello(file);
        if (end > 0)
            size = static_cast<std::int64_t>(end);
    }
    std::fclose(file);
    return size;
}

namespace {

// The tagging loop: `saved` names the file each save writes; before the first save the
// package is the one at `source`.
void tagVersionAndSizeOf(const svstring& source, const svstring& saved, bool flag,
                         const std::shared_ptr<IFileTag>& tag, Settings* settings)
{
    assert(settings != nullptr && "settings != NULL");
    IFileTag::SettingsInfo info;
    FileTag::convertSettings(settings, info);
    tag->settingsInfo(info);
    tag->versionInfo(FileTag::createVersionInfo(flag));
    std::int64_t size = FileTag::fileSize(source);
    // Each pass records the last measured size and saves. If the saved file's size then equals
    // what was recorded, the loop ends. For example, a 10000-byte source saved to 10012 bytes gets
    // 10012 written on the second pass, and there is no third pass.
    for (int pass = 0; pass < 2; ++pass) {
        tag->lastOptimizedSize(FileTag::toLastOptimizedSize(size));
        tag->save();
        const std::int64_t after = FileTag::fileSize(saved);
        if (after == size)
            break;
        size = after;
    }
}

void tagWith(const std::shared_ptr<IFileTag>& tag, const svstring& source, const svstring& saved,
             Settings* settings, bool flag)
{
    // After the size loop, the settings are written again and the tag is saved once more.
    tagVersionAndSizeOf(source, saved, flag, tag, settings);
    IFileTag::SettingsInfo info;
    FileTag::convertSettings(settings, info);
    tag->settingsInfo(info);
    tag->save();
}

} // namespace

void FileTag::tagVersionAndSize(const svstring& path, bool flag, const std::shared_ptr<IFileTag>& tag,
                                Settings* settings)
{
    tagVersionAndSizeOf(path, path, flag, tag, settings);
}

void FileTag::tagFile(const svstring& path, Settings* settings, bool flag)
{
    tagWith(FileTagFactory::getFileTag(path), path, path, settings, flag);
}

void FileTag::tagFile(const svstring& path, const svstring& destination, Settings* settings, bool flag)
{
    // This tag reads from path and writes to destination, so each size after a save is measured at
    // destination.
    tagWith(std::make_shared<FileTagOOXML>(path, destination), path, destination, settings, flag);
}

bool FileTag::isAlreadOptimized(const svstring& path)
{
    std::shared_ptr<IFileTag> tag = FileTagFactory::getFileTag(path);
    IFileTag::VersionInfo version;
    IFileTag::LastOptimizedSize recorded;
    // A tag lacking either the version or the size counts as not optimized.
    if (!tag->versionInfo(&version) || !tag->lastOptimizedSize(&recorded))
        return false;
    // Unsigned distance: a recorded size near the 64-bit limit must not overflow.
    const std::uint64_t measured = static_cast<std::uint64_t>(fileSize(path));
    const std::uint64_t expected = recorded.value();
    const std::uint64_t distance = measured >= expected ? measured - expected : expected - measured;
    // The file counts as optimized when its size is within 512 bytes of the recorded one in either
    // direction: a recorded 10000 accepts 9488 through 10512.
    return distance <= 512;
}

std::shared_ptr<FileTagOLE> FileTag::createFileTagOLE(const OLEFileTagStorage& storage, Settings* settings, bool flag)
{
    assert(settings != nullptr && "settings != NULL");
    std::shared_ptr<FileTagOLE> tag = std::make_shared<FileTagOLE>(storage.inputStorage(), storage.outputStorage());
    IFileTag::SettingsInfo info;
    convertSettings(settings, info);
    tag->settingsInfo(info);
    tag->versionInfo(createVersionInfo(flag));
    // A compound-file tag records a size of 0.
    tag->lastOptimizedSize(toLastOptimizedSize(0));
    return tag;
}

std::shared_ptr<IFileTag> FileTagFactory::getFileTag(const svstring& path)
{
    // Every path gets the OOXML tag; the file's actual format is not checked here.
    return std::make_shared<FileTagOOXML>(path);
}

std::shared_ptr<IFileTag> FileTagFactory::getFileTag(const OLEFileTagStorage& storage)
{
    return std::make_shared<FileTagOLE>(storage.inputStorage(), storage.outputStorage());
}

} // namespace svtrengine
