/*
 * Converts between wide text and UTF-16 one code unit at a time. Code points above U+FFFF are
 * split into surrogate pairs, well-formed pairs are joined back, and anything unpaired or out of
 * range becomes U+FFFD.
 */
#include "package/xml/XMLStrings.h"

#include <cwchar>

namespace adapter {

XMLChString::XMLChString(const wchar_t* text)
{
    append(text, text ? std::wcslen(text) : 0);
}

XMLChString::XMLChString(const svstring& text)
{
    append(text.data(), text.size());
}

void XMLChString::append(const wchar_t* text, std::size_t length)
{
    m_units.reserve(length + 1);
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned long c = static_cast<unsigned long>(text[i]);
        if (c < 0x10000) {
            const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
            m_units.push_back(static_cast<XMLCh>(surrogate ? 0xFFFD : c));
        } else if (c <= 0x10FFFF) {
            // Example: U+1F600 gives v = 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and
            // the low unit is 0xDC00 + 0x200 = 0xDE00.
            const unsigned long v = c - 0x10000;
            m_units.push_back(static_cast<XMLCh>(0xD800 + (v >> 10)));
            m_units.push_back(static_cast<XMLCh>(0xDC00 + (v & 0x3FF)));
        } else {
            m_units.push_back(static_cast<XMLCh>(0xFFFD));
        }
    }
    m_units.push_back(0);
}

svstring toWide(const XMLCh* text)
{
    svstring result;
    if (!text)
        return result;
    for (const XMLCh* p = text; *p; ++p) {
        const unsigned int u = *p;
        // Reading p[1] stays in bounds even at the last unit: it is then the terminator, which
        // fails the low-surrogate test.
        if (u >= 0xD800 && u <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            const unsigned int low = p[1];
            result.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
            ++p;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            result.push_back(static_cast<wchar_t>(0xFFFD));
        } else {
            result.push_back(static_cast<wchar_t>(u));
        }
    }
    return result;
}

} // namespace adapter
