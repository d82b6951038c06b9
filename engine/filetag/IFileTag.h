// The tag an optimized file carries: the engine version that wrote it, the file's size as
// written and the settings used. Two storage forms implement the interface: custom document
// properties of a package (FileTagOOXML) and user-defined properties of a compound file
// (FileTagOLE).
//
// A tag is bound to one file and reads it on the first getter or setter call. Getters return
// false while their record is absent; setters create the record; save() writes the present
// records. Failures of the underlying storage pass out as exceptions.
#pragma once

#include "foundation/ByteString.h"

#include <cstdint>

namespace svtrengine {

class IFileTag {
public:
    // The settings of a run as the tag stores them: exactly 7 bytes on disk.
    struct SettingsInfo {
        bool allowJpeg = false;
        bool allowResizing = false;
        bool allowCropping = false;
        bool flattenEmbeddedObjects = false;
        std::uint32_t jpegQuality = 0;   // only the low 4 bits are stored
        std::uint32_t targetWidth = 0;   // low 16 bits stored
        std::uint32_t targetHeight = 0;  // low 16 bits stored
        std::uint32_t dotsPerInch = 0;   // low 16 bits stored

        static const unsigned long kEncodedLength = 7;

        // Byte 0: 0x80 jpeg, 0x40 resizing, 0x20 cropping, 0x10 flattening, low nibble the
        // quality; then width, height and resolution as little-endian 16-bit words.
        ByteString encode() const;
        // False (and nothing changed) unless the bytes are exactly 7 long.
        bool decode(const ByteString& bytes);
    };

    struct VersionInfo {
        std::uint32_t major = 0;
        std::uint32_t minor = 0;
        std::uint32_t build = 0;
        bool flag = false;
    };

    // The size is high * 2^32 + low.
    struct LastOptimizedSize {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        std::uint64_t value() const { return (static_cast<std::uint64_t>(high) << 32) | low; }
    };

    virtual ~IFileTag() {}
    virtual bool lastOptimizedSize(LastOptimizedSize* size) = 0;
    virtual void lastOptimizedSize(const LastOptimizedSize& size) = 0;
    virtual void save() = 0;
    virtual bool settingsInfo(SettingsInfo* settings) = 0;
    virtual void settingsInfo(const SettingsInfo& settings) = 0;
    virtual bool versionInfo(VersionInfo* version) = 0;
    virtual void versionInfo(const VersionInfo& version) = 0;
};

} // namespace svtrengine
