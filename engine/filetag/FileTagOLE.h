// The file tag of a compound file: a sequence of chunks (type byte, length byte, data) stored
// twice among the user-defined properties of "\005DocumentSummaryInformation": as the blob
// "SVTAG" and as the text "SVTAG2" (two lower-case hexadecimal digits per byte).
//
// Chunks: 0 the size (8 bytes, little-endian), 1 the version (2 bytes: major and minor
// nibbles, build nibble and flag), 2 the settings record (7 bytes). Known chunks of another
// length are ignored; chunks of other types are read and kept in m_vChunks.
//
// The size is written as 0 by save() and patched into the finished file afterwards by
// CompoundSearch::ReplaceFilesizeProperty at propertyOffset() + 10 (the size bytes) and
// + 44 (their digits in "SVTAG2"). Those positions hold only while "SVTAG" is 21 to 24 bytes
// long, as the three known chunks make it, so a tag that records a size is written with the
// known chunks alone: chunks of other types read from the input are dropped rather than move
// the size's digits where the patch would not find them. A tag without a size keeps them,
// after the known chunks.
#pragma once

#include "filetag/IFileTag.h"
#include "foundation/Compatibility.h"

#include <cstdint>
#include <memory>
#include <vector>

class IStorage;

namespace svtrengine {

// The storages a compound-file tag is read from and written into; neither is owned.
class OLEFileTagStorage {
public:
    OLEFileTagStorage(IStorage* input, IStorage* output) : m_pInput(input), m_pOutput(output) {}
    IStorage* inputStorage() const { return m_pInput; }
    IStorage* outputStorage() const { return m_pOutput; }

private:
    IStorage* m_pInput;
    IStorage* m_pOutput;
};

// The tag bytes between memory and a property value.
class FileTagVariant {
public:
    FileTagVariant(const unsigned char* data, std::uint64_t count);
    explicit FileTagVariant(const PROPVARIANT& value);
    ~FileTagVariant();
    FileTagVariant(const FileTagVariant&) = delete;
    FileTagVariant& operator=(const FileTagVariant&) = delete;

    const unsigned char* data() const { return m_pbData; }
    std::uint64_t size() const { return m_cbData; }

    // Fills an empty object: a blob's bytes, or the bytes a text (narrow or wide) spells in
    // hexadecimal. Other types leave it empty.
    void load(const PROPVARIANT& value);
    // Even-length text of hexadecimal pairs (either case); anything else leaves it empty.
    void decodeHex(const char* text);
    void decodeHex(const wchar_t* text);

    // The values of "SVTAG" (VT_BLOB) and "SVTAG2" (VT_LPSTR, "%02x" per byte). The buffers
    // are allocated with new[] and belong to the caller (freeValue releases them). An empty
    // object gives VT_EMPTY.
    void getBLOB(PROPVARIANT* value) const;
    void getString(PROPVARIANT* value) const;

    // Releases the buffer of a VT_BLOB, VT_LPSTR or VT_LPWSTR value and makes it VT_EMPTY.
    static void freeValue(PROPVARIANT* value);

private:
    void clear();

    unsigned char* m_pbData;
    std::uint64_t m_cbData;
};

class FileTagOLE : public IFileTag {
public:
    struct Chunk {
        Chunk(std::uint8_t chunkType, std::uint64_t length, const unsigned char* bytes);
        std::uint8_t type;
        std::uint64_t size;
        std::shared_ptr<std::vector<unsigned char> > data;
    };

    // Neither storage is owned; nothing is read yet.
    FileTagOLE(IStorage* input, IStorage* output);
    ~FileTagOLE() override;
    FileTagOLE(const FileTagOLE&) = delete;
    FileTagOLE& operator=(const FileTagOLE&) = delete;

    IStorage* storageInput() const { return m_pInputStorage; }
    IStorage* storageOutput() const { return m_pOutputStorage; }

    bool lastOptimizedSize(LastOptimizedSize* size) override;
    void lastOptimizedSize(const LastOptimizedSize& size) override;
    // Writes "SVTAG" and "SVTAG2" into the output's property-set stream (with every other
    // property the input holds); nothing when no record is present and nothing was carried.
    void save() override;
    bool settingsInfo(SettingsInfo* settings) override;
    void settingsInfo(const SettingsInfo& settings) override;
    bool versionInfo(VersionInfo* version) override;
    void versionInfo(const VersionInfo& version) override;

    // Takes the next chunk off the cursor; false when fewer than 2 bytes are left or the
    // chunk's data runs past the end.
    static bool decodeChunk(const unsigned char** cursor, std::uint64_t* left, std::uint8_t* type,
                            std::uint64_t* length, const unsigned char** data);

    // The tag bytes save() writes for the present records (and the kept chunks).
    ByteString tagBytes() const;

    // After a save that wrote the properties: the position of the "SVTAG" value's type word
    // within the written "\005DocumentSummaryInformation" stream; 0 when the last save wrote
    // nothing (the input had no such stream, or it could not be rewritten).
    std::uint32_t propertyOffset() const { return m_nPropertyOffset; }
    // The chunks of other types read from the input.
    const std::vector<Chunk>& carriedChunks() const { return m_vChunks; }

    std::uint32_t m_nPropertyOffset;

private:
    void load();
    void readTag(const FileTagVariant& variant);

    std::shared_ptr<LastOptimizedSize> m_spLastOptimizedSize;
    std::shared_ptr<SettingsInfo> m_spSettingsInfo;
    std::shared_ptr<VersionInfo> m_spVersionInfo;
    IStorage* m_pInputStorage;
    IStorage* m_pOutputStorage;
    bool m_bLoaded;
    std::vector<Chunk> m_vChunks;
};

} // namespace svtrengine
