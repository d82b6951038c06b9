// Input adapters used in front of picture and metafile data.
#pragma once

#include "foundation/Streams.h"
#include "picture/UnexpectedEOFException.h"

namespace svtrengine {

// Every short read or skip throws UnexpectedEOFException, so fixed-size fields can be read
// without testing counts. Bytes delivered before the end stay in the caller's buffer.
class NoEOFInputStream : public InputStreamDecorator {
public:
    explicit NoEOFInputStream(InputStream& inner) : InputStreamDecorator(inner) {}
    using InputStreamDecorator::read;
    int read() override;
    unsigned long read(unsigned char* buffer, unsigned long n) override;
    unsigned long skip(unsigned long n) override;
    void close() override {}
    void open() override {}
};

} // namespace svtrengine
