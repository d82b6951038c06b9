/*
 * Packs the settings record into the 7 bytes both tag forms store and unpacks it; values wider
 * than their fields lose their high bits.
 */
#include "filetag/IFileTag.h"

namespace svtrengine {

ByteString IFileTag::SettingsInfo::encode() const
{
    ByteString bytes;
    // Quality 6 with jpeg, resizing and cropping allowed gives 0xE6; quality 22 keeps only its low
    // nibble, 6.
    unsigned char flags = static_cast<unsigned char>(jpegQuality & 0x0F);
    if (allowJpeg)
        flags |= 0x80;
    if (allowResizing)
        flags |= 0x40;
    if (allowCropping)
        flags |= 0x20;
    if (flattenEmbeddedObjects)
        flags |= 0x10;
    bytes.append(flags);
    for (std::uint32_t word : {targetWidth, targetHeight, dotsPerInch}) {
        // Low byte first: width 1024 (0x0400) is written 00 04.
        bytes.append(static_cast<unsigned char>(word & 0xFF));
        bytes.append(static_cast<unsigned char>((word >> 8) & 0xFF));
    }
    return bytes;
}

bool IFileTag::SettingsInfo::decode(const ByteString& bytes)
{
    if (bytes.length() != kEncodedLength)
        return false;
    unsigned char flags = bytes[0];
    allowJpeg = (flags & 0x80) != 0;
    allowResizing = (flags & 0x40) != 0;
    allowCropping = (flags & 0x20) != 0;
    flattenEmbeddedObjects = (flags & 0x10) != 0;
    jpegQuality = flags & 0x0F;
    targetWidth = static_cast<std::uint32_t>(bytes[1] | (bytes[2] << 8));
    targetHeight = static_cast<std::uint32_t>(bytes[3] | (bytes[4] << 8));
    dotsPerInch = static_cast<std::uint32_t>(bytes[5] | (bytes[6] << 8));
    return true;
}

} // namespace svtrengine
