// One entry of an Office drawing blip store: the body of an FBSE record (0xF007), which
// describes one picture and where its BLIP record lies in the stream holding the pictures.
// Shapes name a picture by its 1-based position in the blip store.
#pragma once

#include "drawing/DrawingTypes.h"

#include <cstdint>
#include <vector>

namespace svtrengine {

class Blip;
class InputStream;
class OLEStream;
class OutputStream;

class FileBlipStoreEntry {
public:
    // The fixed part of the body; a longer record carries the picture's name (and in some
    // hosts more) after it, which is kept and written back unchanged.
    static const unsigned int fixedSize = 36;

    FileBlipStoreEntry();
    virtual ~FileBlipStoreEntry();
    FileBlipStoreEntry(const FileBlipStoreEntry&) = delete;
    FileBlipStoreEntry& operator=(const FileBlipStoreEntry&) = delete;

    // Reads the 36 fixed bytes at the stream's position; a short read throws IOException.
    // Returns the count read.
    uint64_t read(InputStream* in);
    // The same after seeking to the offset from the stream's start.
    uint64_t read(InputStream* in, uint32_t offset);
    // Reads a whole FBSE body of recordLength bytes at the offset: the fixed part and the
    // bytes after it. A body shorter than 36 bytes, or one the stream does not hold,
    // throws IOException.
    uint64_t read(InputStream* in, uint32_t offset, uint32_t recordLength);

    // Writes the whole body; returns its size.
    uint32_t write(OutputStream& out) const;
    // Rewrites the entry in place in the output side of a table stream: the FBSE header at
    // tableOffset - 8, then the body at tableOffset.
    void writeTable(const OLEStream& table) const;

    // btWin32 and btMacOS set, at least one reference, and a BLIP offset.
    bool valid() const;
    // The size of the body: 36, plus whatever followed the fixed part in the record read.
    uint32_t size() const { return recordLength(); }
    uint32_t recordLength() const { return static_cast<uint32_t>(m_body.size()); }

    Blip* blip() const { return m_blip; }
    void blip(Blip* blip) { m_blip = blip; }
    uint32_t blipSize() const { return field32(20); }
    void blipSize(uint32_t size) { field32(20, size); }
    // btWin32, btMacOS and the kept type become t.
    void blipType(MSOBLIPTYPE t);
    MSOBLIPTYPE type() const { return m_type; }
    void type(MSOBLIPTYPE t) { m_type = t; }
    UID rgbUid() const;
    void rgbUid(const UID& uid);
    uint32_t offset() const { return field32(28); }
    void offset(uint32_t offset) { field32(28, offset); }
    uint32_t cRef() const { return field32(24); }
    uint32_t tableOffset() const { return m_tableOffset; }
    void tableOffset(uint32_t offset) { m_tableOffset = offset; }
    // The body: a rebuilt FBSE record writes it as its replacement body, so later changes of
    // the entry reach that record.
    char* data() { return reinterpret_cast<char*>(m_body.data()); }
    const char* data() const { return reinterpret_cast<const char*>(m_body.data()); }

private:
    uint32_t field32(size_t at) const;
    void field32(size_t at, uint32_t value);

    Blip* m_blip;
    std::vector<unsigned char> m_body;
    uint32_t m_tableOffset;
    MSOBLIPTYPE m_type;
};

} // namespace svtrengine
