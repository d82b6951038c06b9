// Small recording streams shared by the foundation's tests.
#pragma once

#include "foundation/Streams.h"

#include <vector>

namespace svtrtest {

// Reads from a byte vector and records every block request and its result.
class RecordingInputStream : public svtrengine::MemoryInputStream {
public:
    explicit RecordingInputStream(const std::vector<unsigned char>& bytes)
        : svtrengine::MemoryInputStream(bytes.data(), bytes.size()), m_bytes(bytes)
    {
    }
    using svtrengine::MemoryInputStream::read;
    unsigned long read(unsigned char* buffer, unsigned long n) override
    {
        unsigned long got = svtrengine::MemoryInputStream::read(buffer, n);
        requests.push_back(n);
        results.push_back(got);
        return got;
    }
    std::vector<unsigned long> requests;
    std::vector<unsigned long> results;
private:
    std::vector<unsigned char> m_bytes;
};

// Collects the bytes and records each block write and flush.
class RecordingOutputStream : public svtrengine::MemoryOutputStream {
public:
    using svtrengine::MemoryOutputStream::write;
    unsigned long write(unsigned char* buffer, unsigned long n) override
    {
        blocks.push_back(n);
        return svtrengine::MemoryOutputStream::write(buffer, n);
    }
    void flush() override { ++flushes; }
    std::vector<unsigned long> blocks;
    int flushes = 0;
};

inline std::vector<unsigned char> patternBytes(std::size_t n, unsigned seed = 1)
{
    std::vector<unsigned char> bytes(n);
    unsigned x = seed;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<unsigned char>(x >> 16);
    }
    return bytes;
}

} // namespace svtrtest
