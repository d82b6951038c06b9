#pragma once

#include "foundation/Streams.h"

namespace svtrengine {

// The first stream, then the second, as one stream. Once the second stream has been
// reached the first is never read again. Neither stream is owned. Seek is refused.
class SequenceInputStream : public InputStream {
public:
    SequenceInputStream(InputStream& first, InputStream& second);
    using InputStream::read;
    int read() override;
    unsigned long read(unsigned char* buffer, unsigned long n) override;
    unsigned long skip(unsigned long n) override;
    int tell() const override;
private:
    InputStream& m_first;
    InputStream& m_second;
    int m_current;
};

} // namespace svtrengine
