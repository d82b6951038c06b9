// One named stream of a compound file: its bytes read from the input, paired with the stream it
// is written to in the output. The formats stored in compound files (workbook records, the
// structures of a Word document) read and write through this face so that they can be driven by
// the streams of a compound file (OLEStreamPair) or by a byte buffer in memory
// (MemoryStreamPair, for tests and fuzzing).
//
// Positions are byte offsets from the start of a stream. Like OLEStream, the operations are
// const: positions are state of the stream, not of whoever holds it.
#pragma once

#include "foundation/Streams.h"

#include <cstdint>
#include <vector>

namespace svtrengine {

class OLEStream;

class StreamPair {
public:
    virtual ~StreamPair();

    // ---- input --------------------------------------------------------------------------
    // The size of the input in bytes.
    virtual uint64_t size() const = 0;
    // Reads up to n bytes at the read position and returns how many: fewer only at the end.
    virtual unsigned int read(void* buffer, unsigned int n) const = 0;
    // Moves the read position (origin 0 from the start, 1 from the current position). Another
    // origin or a position past the end throws IOException "setting seek pointer".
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
    // before them throws IOException "reading 0 bytes from stream".
    virtual void copy(unsigned int offset, unsigned int length) const = 0;

    // ---- helpers ------------------------------------------------------------------------
    // Reads exactly n bytes; an input that ends first throws IOException with the text
    // "reading 0 bytes from stream" (the storage layer's wording for a read past the end).
    void readExactly(void* buffer, unsigned int n) const;
    uint8_t readByte() const;
    // Little-endian integers.
    uint16_t read16() const;
    uint32_t read32() const;
    // Bytes from the read position to the end (0 when the position is past it).
    uint64_t left() const;
    // Throws IOException "reading 0 bytes from stream" unless count items of itemSize bytes
    // lie between the read position and the end: counts read from a file are checked against
    // what the stream holds before anything is allocated for them.
    void requireLeft(uint64_t count, uint64_t itemSize) const;
    // The IOException of a read past the end: "reading 0 bytes from stream".
    [[noreturn]] static void failShortRead();
};

// The input side of a StreamPair as a byte stream, sharing the pair's read position.
class StreamPairInputStream : public InputStream {
public:
    explicit StreamPairInputStream(const StreamPair& stream) : m_stream(stream) {}
    using InputStream::read;
    int read() override;
    unsigned long read(unsigned char* buffer, unsigned long n) override;
    // Any origin and a negative offset where the origin allows it; outside the stream:
    // IOException.
    void seek(int offset, int origin) override;
    int tell() const override;

private:
    const StreamPair& m_stream;
};

// The output side of a StreamPair as a byte stream, writing at the pair's write position.
class StreamPairOutputStream : public OutputStream {
public:
    explicit StreamPairOutputStream(const StreamPair& stream) : m_stream(stream) {}
    unsigned long write(unsigned char* buffer, unsigned long n) override;
    void write(int byte) override;

private:
    const StreamPair& m_stream;
};

// The pair of streams of a compound file (not owned).
class OLEStreamPair : public StreamPair {
public:
    explicit OLEStreamPair(const OLEStream& stream) : m_stream(stream) {}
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

// Reads a copy of a byte buffer and collects the output in memory. Writing past the end of the
// output fills the gap with zero bytes.
class MemoryStreamPair : public StreamPair {
public:
    explicit MemoryStreamPair(std::vector<unsigned char> data);
    MemoryStreamPair(const unsigned char* data, uint64_t size);
    uint64_t size() const override { return m_data.size(); }
    unsigned int read(void* buffer, unsigned int n) const override;
    void seek(unsigned int offset, unsigned int origin) const override;
    unsigned int tell() const override { return m_readPosition; }
    void write(const void* buffer, unsigned int n) const override;
    void write(const void* buffer, unsigned int n, unsigned int offset) const override;
    void seekWrite(unsigned int offset, unsigned int origin) const override;
    unsigned int tellWrite() const override { return m_writePosition; }
    void copy(unsigned int offset, unsigned int length) const override;

    const std::vector<unsigned char>& input() const { return m_data; }
    const std::vector<unsigned char>& output() const { return m_output; }

private:
    std::vector<unsigned char> m_data;
    mutable unsigned int m_readPosition = 0;
    mutable unsigned int m_writePosition = 0;
    mutable std::vector<unsigned char> m_output;
};

} // namespace svtrengine
