// Conversions between the engine's wide strings (UTF-32) and the XML library's 16-bit
// strings (UTF-16). Written by hand rather than through iconv because the DOM facade converts
// every name and value it passes: these are hot paths.
#pragma once

#include "foundation/svstring.h"

#include <xercesc/util/XercesDefs.hpp>

#include <vector>

namespace adapter {

// A zero-terminated UTF-16 copy of a wide text. A code point that UTF-16 cannot carry (a
// surrogate or a value above U+10FFFF) becomes U+FFFD.
class XMLChString {
public:
    explicit XMLChString(const wchar_t* text);
    explicit XMLChString(const svstring& text);
    const XMLCh* c_str() const { return m_units.data(); }
    operator const XMLCh*() const { return m_units.data(); }
private:
    void append(const wchar_t* text, std::size_t length);
    std::vector<XMLCh> m_units;
};

// The wide form of a zero-terminated UTF-16 text; null gives the empty string. A lone
// surrogate becomes U+FFFD.
svstring toWide(const XMLCh* text);

} // namespace adapter
