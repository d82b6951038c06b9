#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Streams.h"

namespace svtrengine {

// Reads the inner stream ahead of its reader on request, so that a decoder can see that the
// input holds the data a header announces before it allocates for what the header claims.
// What is read ahead is held in memory, which grows only with the bytes that arrive, and is
// delivered first. The inner stream is not owned. Seek is refused.
class ReadAheadInputStream : public InputStream {
public:
    explicit ReadAheadInputStream(InputStream& inner) : m_in(inner) {}
    using InputStream::read;
    int read() override;
    unsigned long read(unsigned char* buffer, unsigned long n) override;
    unsigned long skip(unsigned long n) override;
    // The inner stream's position less what is held.
    int tell() const override;

    // Makes sure that the next n bytes are held; false when the stream ends first (what did
    // arrive stays held).
    bool readAhead(uint64_t n);
    // The bytes held, in stream order: valid until the next call that reads.
    const unsigned char* held() const { return m_held.data() + m_taken; }
    uint64_t heldSize() const { return m_held.size() - m_taken; }
    // Bytes delivered to the reader (read or skipped) since construction.
    uint64_t consumed() const { return m_consumed; }

private:
    InputStream& m_in;
    std::vector<unsigned char> m_held;
    std::size_t m_taken = 0;  // bytes of m_held already delivered
    uint64_t m_consumed = 0;
};

} // namespace svtrengine
