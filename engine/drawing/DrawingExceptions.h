// Exceptions of the Office drawing layer.
#pragma once

#include "foundation/Exception.h"

#include <cstdint>
#include <cwchar>
#include <type_traits>

namespace svtrengine {

// An expected value next to the one found, each written as ten zero-padded decimal digits:
// "expected 0000000016 found 0000000012".
template <typename T>
class UnexpectedValueErrorDetail : public ErrorDetail {
public:
    UnexpectedValueErrorDetail(T expected, T found) : m_expected(expected), m_found(found) {}
    int code() const override { return 0; }
    svstring description() const override
    {
        wchar_t text[64];
        std::swprintf(text, sizeof text / sizeof text[0], L"expected %010lu found %010lu",
                      asUnsigned(m_expected), asUnsigned(m_found));
        return text;
    }
    T expected() const { return m_expected; }
    T found() const { return m_found; }

private:
    // Signed values (record types) are shown as their unsigned 32-bit form.
    static unsigned long asUnsigned(T value)
    {
        if (std::is_signed<T>::value)
            return static_cast<uint32_t>(value);
        return static_cast<unsigned long>(value);
    }
    T m_expected;
    T m_found;
};

// A record of another type than the one the structure requires (while reading a group).
SVTR_DECLARE_EXCEPTION(RecordTypeException, Exception, L"Unexpected record type exception")
// A record too short for what it must hold (while reading a group).
SVTR_DECLARE_EXCEPTION(RecordSizeException, Exception, L"Unexpected record size exception")
// A shape's property table that runs past its record while it names a picture: the whole
// document is refused, since its pictures cannot be accounted for.
SVTR_DECLARE_EXCEPTION(PropertySizeException, Exception, L"Property record size exception")
// Any other malformed property table: only that shape is dropped by the drivers.
SVTR_DECLARE_EXCEPTION(PropertyRecordException, Exception, L"Property record exception")

} // namespace svtrengine
