// The "Workbook" stream a record reads from, paired with the stream it is written to. The
// records work through this face so that they can be driven by the streams of a compound file
// (OLEBIFFStream) or by a byte buffer in memory (MemoryBIFFStream, for tests and fuzzing).
//
// Positions are byte offsets from the start of a stream. Like OLEStream, the operations are
// const: positions are state of the stream, not of whoever holds it.
#pragma once

#include "foundation/Streams.h"

#include <cstdint>
#include <vector>

namespace svtrengine {

class OLEStream;

class BIFFStream {
public:
    virtual ~BIFFStream();

    // ---- input --------------------------------------------------------------------------
    // The size of the input in bytes.
    virtual uint64_t size() const = 0;
    // Reads up to n bytes at the read position and returns how many: fewer only at the end.
    virtual unsigned int read(void* buffer, unsigned int n) const = 0;
    // Moves the read position (origin 0 from the start, 1 from the current position). A
    // position past the end throws IOException "setting seek pointer".
    virtual void seek(unsigned int offset, unsigned int origin) const = 0;
    virtual unsigned int tell() const = 0;

    // ---- output -------------------------------------------------------------------------
    // Writes n bytes at the write position. IOException "writing stream" on failure.
    virtual void write(const void* buffer, unsigned int n) const = 0;
    // Moves the write position to offset, then writes.
    virtual void write(const void* buffer, unsigned int n, unsigned int offset) const = 0;
    virtual void seekWrite(unsigned int offset, unsigned int origin) const = 0;
    virtual unsigned int tellWrite() const = 0;
    // Appends length bytes of the input from offset at the write position. An input that ends
    // before them throws IOException.
    virtual void copy(unsigned int offset, unsigned int length) const = 0;

    // Reads exactly n bytes; an input that ends first throws IOException with the text
    // "reading 0 bytes from stream" (the storage layer's wording for a read past the end).
    void readExactly(void* buffer, unsigned int n) const;
};

// The input side of a BIFFStream as a byte stream, sharing the stream's read position.
class BIFFInputStream : public InputStream {
public:
    explicit BIFFInputStream(const BIFFStream& stream) : m_stream(stream) {}
    using InputStream::read;
    int read() override;
    unsigned long read(unsigned char* buffer, unsigned long n) override;
    // Any origin and a negative offset where the origin allows it; outside the stream:
    // IOException.
    void seek(int offset, int origin) override;
    int tell() const override;

private:
    const BIFFStream& m_stream;
};

// The pair of streams of a compound file (not owned).
class OLEBIFFStream : public BIFFStream {
public:
    explicit OLEBIFFStream(const OLEStream& stream) : m_stream(stream) {}
    uint64_t size() const override;
    unsigned int read(void* buffer, unsigned int n) const override;
    void seek(unsigned int offset, unsigned int origin) const override;
    unsigned int tell() const override;
    void write(const void* buffer, unsigned int n) const override;
    void write(const void* buffer, unsigned int n, unsigned int offset) const override;
    void seekWrite(unsigned int offset, unsigned int origin) const override;
    unsigned int tellWrite() const override;
    void copy(unsigned int offset, unsigned int length) const override;

private:
    const OLEStream& m_stream;
};

// Reads a borrowed byte buffer (which must outlive the stream) and collects the output in
// memory. Writing past the end of the output fills the gap with zero bytes.
class MemoryBIFFStream : public BIFFStream {
public:
    MemoryBIFFStream(const unsigned char* data, uint64_t size);
    uint64_t size() const override { return m_size; }
    unsigned int read(void* buffer, unsigned int n) const override;
    void seek(unsigned int offset, unsigned int origin) const override;
    unsigned int tell() const override { return m_readPosition; }
    void write(const void* buffer, unsigned int n) const override;
    void write(const void* buffer, unsigned int n, unsigned int offset) const override;
    void seekWrite(unsigned int offset, unsigned int origin) const override;
    unsigned int tellWrite() const override { return m_writePosition; }
    void copy(unsigned int offset, unsigned int length) const override;

    const std::vector<unsigned char>& output() const { return m_output; }

private:
    const unsigned char* m_data;
    uint64_t m_size;
    mutable unsigned int m_readPosition = 0;
    mutable unsigned int m_writePosition = 0;
    mutable std::vector<unsigned char> m_output;
};

} // namespace svtrengine
