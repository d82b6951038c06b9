// One stream of the input compound file paired with the stream of the same role in the output,
// with positioned reads and writes that throw on failure, bulk copies from input to output,
// and adapters that present either side as the engine's byte streams.
#pragma once

#include "foundation/Streams.h"
#include "foundation/svstring.h"
#include "storage/IStorage.h"

#include <cstdint>

namespace svtrengine {

class OLEStorage;

class OLEStream {
public:
    OLEStream();
    // Releases both streams (the write stream is not closed here: see close()).
    virtual ~OLEStream();
    OLEStream(const OLEStream&) = delete;
    OLEStream& operator=(const OLEStream&) = delete;

    // Opens stream name of the storage's read storage and records its size; false when absent.
    bool open(const OLEStorage& storage, const svstring& name);
    // Creates stream name in the storage's write storage; false when it cannot be created.
    bool create(const OLEStorage& storage, const svstring& name);
    // A read stream is open.
    bool valid() const;
    // The read stream holds at least n bytes (a negative n: true).
    bool sizeValid(int n) const;
    // The read stream's size.
    std::uint64_t size() const { return m_nSize; }

    // Reads n bytes at the read position. IOException "reading stream" on a storage failure,
    // "reading 0 bytes from stream" when nothing could be read (a read past the end).
    void read(void* buffer, unsigned int n, unsigned int* count = nullptr) const;
    // Writes n bytes at the write position. IOException "writing stream".
    void write(const void* buffer, unsigned int n) const;
    // Moves the write position to offset, then writes. IOException "setting seek pointer".
    void write(const void* buffer, unsigned int n, unsigned int offset) const;
    // Moves the read / write position (origin 0 start, 1 current, 2 end).
    void seek(unsigned int offset, unsigned int origin) const;
    void seekWrite(unsigned int offset, unsigned int origin) const;
    unsigned int tell() const;
    unsigned int tellWrite() const;
    // Copies length bytes of the read stream from offset to the write position; the count.
    unsigned int copy(unsigned int offset, unsigned int length) const;
    // Copies the read stream from offset to its end to the write position.
    void copy(unsigned int offset) const;
    // Ends the write stream's data. IOException "closing stream" when it cannot be ended.
    void close();

    IStream* readStream() const { return m_pRStream; }
    IStream* writeStream() const { return m_pWStream; }

private:
    void seekStream(IStream* stream, unsigned int offset, unsigned int origin) const;
    unsigned int tellStream(IStream* stream) const;

    IStream* m_pRStream;
    IStream* m_pWStream;
    std::uint64_t m_nSize;
};

// The read side of an OLEStream as an InputStream: short counts near the end, -1 / 0 at the
// end, never an exception for reaching the end.
class OLEStreamInputStream : public InputStream {
public:
    explicit OLEStreamInputStream(OLEStream& stream);
    int read() override;
    unsigned long read(unsigned char* buffer, unsigned long n) override;
    void seek(int offset, int origin) override;
    int tell() const override;

private:
    OLEStream& m_stream;
};

// The write side of an OLEStream as an OutputStream.
class OLEStreamOutputStream : public OutputStream {
public:
    explicit OLEStreamOutputStream(OLEStream& stream);
    unsigned long write(unsigned char* buffer, unsigned long n) override;
    void write(int byte) override;

private:
    OLEStream& m_stream;
};

} // namespace svtrengine
