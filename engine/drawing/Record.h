// One record of a record-structured stream (the PowerPoint document stream, the drawing
// records of the binary formats): its 8-byte header and where its body lies in the input.
// Bodies stay in the input until the record is written; a changed body is carried either in
// memory (owned by someone else) or in a temporary file that the record owns.
#pragma once

#include <cstdint>
#include <memory>

namespace svtrengine {

class InputStream;
class OutputStream;
class OLEStream;
class TempFile;

// The record header as on disk: little-endian, 8 bytes.
struct RecordHeader {
    uint16_t verInstance = 0; // bits 0-3 recVer, bits 4-15 recInstance
    uint16_t recType = 0;
    uint32_t recLen = 0;

    static const unsigned int size = 8;

    static RecordHeader make(unsigned int version, unsigned int instance, uint16_t type, uint32_t length);
    unsigned int version() const { return verInstance & 0xF; }
    unsigned int instance() const { return verInstance >> 4; }
    void toBytes(unsigned char bytes[8]) const;
    static RecordHeader fromBytes(const unsigned char bytes[8]);
};

class Record {
public:
    // A container body is its children; every other record's body is data.
    static const unsigned int containerVersion = 0xF;
    // recVer 0xF but an atom all the same.
    static const uint16_t containerExceptionType = 0x0428;

    Record();
    // A record that is built rather than read, with a replacement body (not owned).
    Record(const RecordHeader& header, char* pvBits);
    // Reads the header at the offset (see read).
    Record(InputStream* in, uint32_t offset);
    virtual ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    // Reads the 8 header bytes at the stream's position; the body starts right after them.
    // Clears the optimizedPPT flag, the temporary and replacement bodies and the uncompressed
    // length. A header cut short by the end of the stream throws IOException. Returns the
    // bit offset.
    uint32_t read(InputStream* in);
    // The same after seeking to the offset from the stream's start.
    uint32_t read(InputStream* in, uint32_t offset);

    unsigned int size() const { return RecordHeader::size; }
    uint16_t type() const { return m_header.recType; }
    uint32_t length() const { return m_header.recLen; }
    void length(uint32_t length) { m_header.recLen = length; }
    unsigned int instance() const { return m_header.instance(); }
    // The low 12 bits become recInstance; recVer is kept.
    void instance(unsigned int instance);
    unsigned int version() const { return m_header.version(); }
    const RecordHeader& header() const { return m_header; }
    bool container() const;

    uint32_t bitOffset() const { return m_bitOffset; }
    int containerLevel() const { return m_containerLevel; }
    void containerLevel(int level) { m_containerLevel = level; }
    bool optimizedPPT() const { return m_optimizedPPT; }
    void optimizedPPT(bool optimized) { m_optimizedPPT = optimized; }
    char* pvBits() const { return m_pvBits; }
    void pvBits(char* bits) { m_pvBits = bits; }
    void uncompressedLength(int length) { m_uncompressedLength = static_cast<uint32_t>(length); }
    uint32_t uncompressedLength() const { return m_uncompressedLength; }

    // The temporary body, made on first use (its file appears when a writer opens it).
    TempFile* tempFile();
    bool hasTempFile() const { return m_tempFile != nullptr; }
    // Removes the temporary body and its file; the record falls back to its other bodies.
    void deleteTempFile();
    // Replaces the temporary body by its zlib compression (RFC 1950). On failure the old
    // body stays and false is returned; no exception passes out.
    bool zlibTempFile();

    // Writes the header (when delta is 0) and, with withBody, the body of an atom:
    // the replacement body, else the temporary body, else len (or recLen) bytes of the input
    // body from delta on, read through in when given, else through the read side of source.
    // len counts the header when one is written; a nonzero delta with len 0 writes the rest
    // of the input body. Containers write their header only. Returns the bytes the record
    // accounts for. A piece outside the body, or an input that ends early, throws IOException.
    uint32_t write(OutputStream& out, const OLEStream& source, bool withBody, InputStream* in,
                   uint32_t delta, uint32_t len) const;
    // The same when the input is always a byte stream.
    uint32_t write(OutputStream& out, InputStream& in, bool withBody, uint32_t delta = 0,
                   uint32_t len = 0) const;

    // Where an input body is read from while writing.
    class BodySource {
    public:
        virtual void seek(uint32_t offset) = 0;
        // Reads up to n bytes; fewer only at the end of the input.
        virtual unsigned long read(unsigned char* buffer, unsigned long n) = 0;
    protected:
        ~BodySource() = default;
    };

private:
    uint32_t writeFrom(OutputStream& out, BodySource* source, bool withBody, uint32_t delta,
                       uint32_t len) const;

    uint32_t m_bitOffset = 0;
    int m_containerLevel = 0;
    RecordHeader m_header;
    bool m_optimizedPPT = false;
    std::unique_ptr<TempFile> m_tempFile;
    char* m_pvBits = nullptr;
    uint32_t m_uncompressedLength = 0;
};

} // namespace svtrengine
