#pragma once

#include "foundation/Streams.h"

namespace svtrengine {

// Copies every byte read (or skipped) through it to the target. Neither stream is owned.
class TeeInputStream : public InputStreamDecorator {
public:
    TeeInputStream(InputStream& inner, OutputStream& target) : InputStreamDecorator(inner), m_target(target) {}
    using InputStreamDecorator::read;
    int read() override;
    unsigned long read(unsigned char* buffer, unsigned long n) override;
private:
    OutputStream& m_target;
};

} // namespace svtrengine
