#pragma once

#include "foundation/Exception.h"

namespace svtrengine {

// A stream ended before a fixed-size field was complete (thrown by NoEOFInputStream).
class UnexpectedEOFException : public IOException {
public:
    explicit UnexpectedEOFException(ErrorDetail* detail = nullptr) : IOException(detail) {}
    svstring typeDescription() const override { return L"Unexpected end of stream"; }
};

} // namespace svtrengine
