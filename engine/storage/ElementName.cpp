#include "storage/ElementName.h"

#include <cstddef>

namespace svtrengine {

namespace {

// Undecodable input becomes a value no character has, one per byte or unit, so that it only
// ever equals itself.
const char32_t undecodable = 0x110000;

// Pairs laid out as upper case at the even and lower case at the odd code point.
bool evenOddPair(char32_t c, char32_t first, char32_t last)
{
    return c >= first && c <= last && (c & 1) != 0;
}

// Pairs laid out as upper case at the odd and lower case at the even code point.
bool oddEvenPair(char32_t c, char32_t first, char32_t last)
{
    return c >= first && c <= last && (c & 1) == 0;
}

// The next character of a UTF-8 name at i (advanced past it).
char32_t nextUtf8(const std::string& s, std::size_t& i)
{
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        ++i;
        return undecodable + lead;
    }
    if (s.size() - i < length) {
        ++i;
        return undecodable + lead;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return undecodable + lead;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates are no characters.
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return undecodable + lead;
    }
    i += length;
    return c;
}

// The next character of a UTF-16 name at i (advanced past it); a lone surrogate stands for
// itself.
char32_t nextUtf16(const std::u16string& s, std::size_t& i)
{
    const char16_t unit = s[i++];
    if (unit >= 0xD800 && unit <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
        const char16_t low = s[i++];
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
    }
    return unit;
}

template <typename Text, typename Next>
bool sameNames(const Text& a, const Text& b, Next next)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (elementNameUpper(next(a, i)) != elementNameUpper(next(b, j)))
            return false;
    return i == a.size() && j == b.size();
}

char32_t nextUtf32(const std::wstring& s, std::size_t& i)
{
    return static_cast<char32_t>(s[i++]);
}

} // namespace

char32_t elementNameUpper(char32_t c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 0x20 : c;
    if (c < 0x100) {
        if (c == 0xB5)
            return 0x39C; // micro sign: capital mu
        if (c == 0xFF)
            return 0x178;
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
            return c - 0x20;
        return c;
    }
    if (c < 0x180) {
        if (c == 0x131)
            return 'I'; // dotless i
        if (c == 0x17F)
            return 'S'; // long s
        if (evenOddPair(c, 0x100, 0x12F) || evenOddPair(c, 0x132, 0x137) || evenOddPair(c, 0x14A, 0x177))
            return c - 1;
        if (oddEvenPair(c, 0x139, 0x148) || oddEvenPair(c, 0x179, 0x17E))
            return c - 1;
        return c;
    }
    if (c >= 0x370 && c < 0x400) {
        if (c == 0x3AC)
            return 0x386;
        if (c >= 0x3AD && c <= 0x3AF)
            return c - 0x25;
        if (c == 0x3C2)
            return 0x3A3; // final sigma
        if (c >= 0x3B1 && c <= 0x3CB)
            return c - 0x20;
        if (c == 0x3CC)
            return 0x38C;
        if (c == 0x3CD || c == 0x3CE)
            return c - 0x3F;
        return c;
    }
    if (c >= 0x400 && c < 0x530) {
        if (c >= 0x430 && c <= 0x44F)
            return c - 0x20;
        if (c >= 0x450 && c <= 0x45F)
            return c - 0x50;
        if (c == 0x4CF)
            return 0x4C0;
        if (evenOddPair(c, 0x460, 0x481) || evenOddPair(c, 0x48A, 0x4BF) || evenOddPair(c, 0x4D0, 0x52F))
            return c - 1;
        if (oddEvenPair(c, 0x4C1, 0x4CE))
            return c - 1;
        return c;
    }
    if (c >= 0x561 && c <= 0x586)
        return c - 0x30;
    if (c >= 0xFF41 && c <= 0xFF5A)
        return c - 0x20;
    return c;
}

bool sameElementName(const std::string& a, const std::string& b)
{
    return sameNames(a, b, nextUtf8);
}

bool sameElementName(const std::u16string& a, const std::u16string& b)
{
    return sameNames(a, b, nextUtf16);
}

bool sameElementName(const std::wstring& a, const std::wstring& b)
{
    return sameNames(a, b, nextUtf32);
}

bool elementNameStartsWith(const std::wstring& name, const std::wstring& prefix)
{
    return name.size() >= prefix.size() && sameElementName(name.substr(0, prefix.size()), prefix);
}

} // namespace svtrengine
