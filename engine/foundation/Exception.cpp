/*
 * Gives each error detail its code and description text, and builds an exception's description as
 * its type text followed by its detail's text in brackets. makesvstring widens narrow texts such
 * as strerror messages by decoding them as UTF-8.
 */
#include "foundation/Exception.h"

#include "foundation/Compatibility.h"

#include <cstdint>
#include <cstring>
#include <sstream>

namespace svtrengine {

ErrorDetail::~ErrorDetail() {}

StringErrorDetail::StringErrorDetail(const svstring& text) : m_text(text) {}
int StringErrorDetail::code() const { return 0; }
svstring StringErrorDetail::description() const { return m_text; }

ErrnoErrorDetail::ErrnoErrorDetail(int errorNumber) : m_errno(errorNumber) {}
int ErrnoErrorDetail::code() const { return m_errno; }
svstring ErrnoErrorDetail::description() const
{
    std::wostringstream out;
    // strerror gives a narrow text, so it is widened through makesvstring.
    out << L"errno(" << m_errno << L") - " << makesvstring(std::strerror(m_errno));
    return out.str();
}

HRESULTErrorDetail::HRESULTErrorDetail(int resultCode, const svstring& text) : m_hr(resultCode), m_text(text) {}
int HRESULTErrorDetail::code() const { return m_hr; }
svstring HRESULTErrorDetail::description() const
{
    svstring system;
    const std::uint32_t code = static_cast<std::uint32_t>(m_hr);
    // A system text is looked up only when the facility field (bits 16 to 28) is 7; the low 16
    // bits are then passed to FormatMessage.
    if (((code >> 16) & 0x1FFF) == 7) {
        wchar_t* message = nullptr;
        DWORD n = FormatMessage(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code & 0xFFFF, 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
        if (n != 0 && message != nullptr) {
            system = L" - " + svstring(message);
            // With FORMAT_MESSAGE_ALLOCATE_BUFFER, FormatMessage allocates the text itself, so it
            // must be released with LocalFree.
            LocalFree(message);
        }
    }
    std::wostringstream out;
    // The code is printed as its unsigned 32-bit pattern in hexadecimal, so an m_hr of -1 shows as
    // "HRESULT(ffffffff)".
    out << L"HRESULT(" << std::hex << code << L")" << system;
    if (!m_text.empty())
        out << L" - " << m_text;
    return out.str();
}

DualErrorDetail::DualErrorDetail(const ErrorDetail* first, const ErrorDetail* second)
    : m_first(first), m_second(second)
{
}
DualErrorDetail::~DualErrorDetail()
{
    delete m_first;
    delete m_second;
}
int DualErrorDetail::code() const { return 0; }
svstring DualErrorDetail::description() const
{
    svstring text = L"[";
    // A null detail leaves its slot empty; a null first gives "[,second]".
    if (m_first)
        text += m_first->description();
    text += L",";
    if (m_second)
        text += m_second->description();
    text += L"]";
    return text;
}

Exception::Exception(ErrorDetail* detail) : m_detail(detail) {}
Exception::~Exception() {}
svstring Exception::typeDescription() const { return L"General exception"; }
int Exception::code() const { return m_detail ? m_detail->code() : 0; }
svstring Exception::description() const
{
    std::wostringstream out;
    out << typeDescription();
    if (m_detail)
        out << L" [" << m_detail->description() << L"]";
    return out.str();
}

namespace {

// Decodes one UTF-8 sequence at s (NUL-terminated); returns its length, 0 when invalid.
std::size_t decodeUtf8(const unsigned char* s, char32_t& out)
{
    unsigned char c = s[0];
    if (c < 0x80) {
        out = c;
        return 1;
    }
    std::size_t len;
    char32_t cp, min;
    // The lead byte sets the sequence length, its payload bits and the smallest value that length
    // may carry. The pair 0xC0 0x80 decodes to 0, which is below 0x80, so it is rejected as
    // overlong.
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; min = 0x10000; }
    else return 0;
    for (std::size_t i = 1; i < len; ++i) {
        // The NUL terminator fails this test, so a truncated sequence stops here and is never read
        // past.
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    out = cp;
    return len;
}

} // namespace

svstring makesvstring(const char* text)
{
    svstring result;
    if (!text)
        return result;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        char32_t cp;
        std::size_t n = decodeUtf8(s, cp);
        if (n == 0) {
            result.push_back(L'\xFFFD');
            // Only the bad lead byte is skipped, so decoding resumes at the very next byte.
            ++s;
        } else {
            result.push_back(static_cast<wchar_t>(cp));
            s += n;
        }
    }
    return result;
}

} // namespace svtrengine
