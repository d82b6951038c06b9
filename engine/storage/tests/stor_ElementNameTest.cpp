// How element names compare: the character-by-character upper-case comparison compound files
// use, in the three encodings the storage layer meets names in.
#include "storage/ElementName.h"

#include <gtest/gtest.h>

using namespace svtrengine;

namespace {

// Encodes each code point as 1 to 4 UTF-8 bytes by the standard range limits 0x80, 0x800 and
// 0x10000. For example, U+00E9 becomes C3 A9.
std::string utf8(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Code points above 0xFFFF become a surrogate pair built from the value minus 0x10000. For
// example, U+1F600 gives 0xF600, whose high ten bits 0x3D and low ten bits 0x200 make D83D and
// DE00.
std::u16string utf16(const std::u32string& text)
{
    std::u16string out;
    for (char32_t c : text) {
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

TEST(ElementName, ComparesUpperCasedInEveryEncoding)
{
    struct Case {
        const char* what;
        std::u32string a;
        std::u32string b;
        bool same;
    } cases[] = {
        {"ASCII", U"Workbook", U"WORKBOOK", true},
        {"ASCII mixed", U"\x05SummaryInformation", U"\x05summaryINFORMATION", true},
        {"different letters", U"Workbook", U"Workbool", false},
        {"prefix only", U"Book", U"Books", false},
        {"empty", U"", U"", true},
        {"digits and spaces are themselves", U"1Table 2", U"1TABLE 2", true},
        {"not a letter: @ and `", U"@", U"`", false},
        {"Latin-1", U"R\u00e9sum\u00e9", U"R\u00c9SUM\u00c9", true},
        {"y with diaeresis", U"\u00ff", U"\u0178", true},
        {"sharp s has no single upper case", U"\u00df", U"SS", false},
        {"division sign is no letter", U"\u00f7", U"\u00d7", false},
        {"Latin Extended-A pairs", U"\u0142\u00f3d\u017a", U"\u0141\u00d3D\u0179", true},
        {"dotless i", U"\u0131", U"I", true},
        {"dotted capital I is not i", U"\u0130", U"i", false},
        {"Greek with final sigma", U"\u03bb\u03cc\u03b3\u03bf\u03c2", U"\u039b\u038c\u0393\u039f\u03a3", true},
        {"Cyrillic", U"\u0434\u0430\u043d\u043d\u044b\u0435 \u0451", U"\u0414\u0410\u041d\u041d\u042b\u0415 \u0401", true},
        {"Armenian", U"\u0561", U"\u0531", true},
        {"full-width Latin", U"\uff41", U"\uff21", true},
        {"outside the basic plane", U"\U0001F600", U"\U0001F600", true},
        {"different characters outside the basic plane", U"\U0001F600", U"\U0001F601", false},
    };
    // Each case runs in both argument orders and in UTF-8, UTF-16 and wide strings, so the result
    // must be symmetric and must not depend on the encoding.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.same, sameElementName(utf8(c.a), utf8(c.b)));
        EXPECT_EQ(c.same, sameElementName(utf8(c.b), utf8(c.a)));
        EXPECT_EQ(c.same, sameElementName(utf16(c.a), utf16(c.b)));
        // The wide strings are widened one code point per element, without surrogate pairs.
        EXPECT_EQ(c.same, sameElementName(std::wstring(c.a.begin(), c.a.end()), std::wstring(c.b.begin(), c.b.end())));
    }
}

// Malformed UTF-8 is not decoded leniently: such bytes equal only an identical byte sequence,
// never the letter or '/' they resemble.
TEST(ElementName, UndecodableBytesOnlyEqualThemselves)
{
    // A lone continuation byte, a cut-off sequence, an overlong '/' and an encoded surrogate.
    for (const std::string& bad : {std::string("\x80"), std::string("A\xC3"), std::string("\xC0\xAF"),
                                   std::string("\xED\xA0\x80")}) {
        SCOPED_TRACE(bad.size());
        EXPECT_TRUE(sameElementName(bad, bad));
        EXPECT_FALSE(sameElementName(bad, std::string("A")));
        EXPECT_FALSE(sameElementName(bad, std::string("/")));
    }
    // A lone surrogate in UTF-16 is a unit of its own.
    EXPECT_TRUE(sameElementName(std::u16string(u"a\xD800"), std::u16string(u"A\xD800")));
    // Two different lone surrogates stay different units, while in the line above a letter next to
    // a lone surrogate still upper-cases.
    EXPECT_FALSE(sameElementName(std::u16string(u"\xD800"), std::u16string(u"\xDC00")));
}

// The prefix match ignores case the same way, must start at the first character, and fails when
// the name is shorter than the prefix.
TEST(ElementName, PrefixesCompareTheSameWay)
{
    EXPECT_TRUE(elementNameStartsWith(L"objectpool", L"ObjectPool"));
    EXPECT_TRUE(elementNameStartsWith(L"MBD0001A2B3", L"mbd"));
    EXPECT_FALSE(elementNameStartsWith(L"MB", L"MBD"));
    EXPECT_FALSE(elementNameStartsWith(L"XMBD", L"MBD"));
}

} // namespace
