/*
 * Tests the conversions between UTF-32 svstring, UTF-8 and UTF-16LE, and the Windows-named helpers
 * this platform supplies: number parsing, temp paths, code-page conversions and temp file names.
 * The general conversions stop at the first fault and keep the prefix before it. The path and name
 * variants throw IOException instead, so a shortened name never reaches the file system. The file
 * functions are then checked to refuse such names rather than open a truncated path.
 */
#include "TestSupport.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>

using namespace svtrengine;

namespace {

// Copies a std::string's bytes, embedded zeros included, into the vector<char> form that the
// UTF-16 functions take.
std::vector<char> bytes(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

// Builds a wide string around one code unit given as a number. This allows characters beyond the
// 16-bit range, and invalid values, that a wide literal could not hold.
svstring withChar(const wchar_t* before, wchar_t c, const wchar_t* after)
{
    svstring s(before);
    s.push_back(c);
    return s + after;
}

TEST(TextConversion, RoundTripsAcrossUtf8Utf16AndUtf32)
{
    struct Case {
        svstring text;
        std::string utf8;
        std::string utf16le;
    } cases[] = {
        {L"", "", ""},
        {L"abc", "abc", std::string("a\0b\0c\0", 6)},
        {L"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC", std::string("\xE9\x00\xAC\x20", 4)},
        {withChar(L"x", 0x1F600, L"y"), "x\xF0\x9F\x98\x80y", std::string("x\0\x3D\xD8\x00\xDEy\0", 8)},
        {withChar(L"", 0x10FFFF, L""), "\xF4\x8F\xBF\xBF", std::string("\xFF\xDB\xFF\xDF", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(toUTF8(c.text), c.utf8);
        EXPECT_EQ(toUTF32(c.utf8), c.text);
        EXPECT_EQ(toUTF8Path(c.text), c.utf8);
        EXPECT_EQ(fromUTF8Path(c.utf8), c.text);

        std::vector<char> utf16 = toUTF16(c.text);
        // toUTF16 appends a two-byte zero terminator after the code units, so the result must be
        // at least 2 bytes longer than the expected encoding.
        ASSERT_GE(utf16.size(), c.utf16le.size() + 2);
        EXPECT_EQ(std::string(utf16.data(), c.utf16le.size()), c.utf16le);
        EXPECT_EQ(utf16[c.utf16le.size()], 0);  // usable as a zero-terminated string
        EXPECT_EQ(utf16[c.utf16le.size() + 1], 0);
        EXPECT_EQ(fromUTF16(utf16), c.text);
        EXPECT_EQ(fromUTF16(bytes(c.utf16le)), c.text);
        EXPECT_EQ(toUTF16Name(c.text), bytes(c.utf16le));
        EXPECT_EQ(fromUTF16Name(bytes(c.utf16le)), c.text);

        std::u16string units;
        // Rebuilds char16_t units from little-endian byte pairs as low | high << 8. For example,
        // the bytes 0x61 0x00 give the unit 0x0061.
        for (std::size_t i = 0; i + 1 < c.utf16le.size(); i += 2)
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(c.utf16le[i]) |
                                                  static_cast<unsigned char>(c.utf16le[i + 1]) << 8));
        // The char16_t pointer form reads up to the zero unit that c_str() supplies.
        EXPECT_EQ(fromUTF16(units.c_str()), c.text);
        EXPECT_EQ(fromUTF16CString(units.c_str()), bytes(c.utf16le));
    }
}

TEST(TextConversion, GeneralTextKeepsThePrefixBeforeAFault)
{
    // An embedded zero ends the conversion like any other fault, so only "ab" comes out.
    EXPECT_EQ(toUTF8(svstring(L"ab\0cd", 5)), "ab");
    EXPECT_EQ(toUTF8(withChar(L"ab", 0xD800, L"cd")), "ab");
    EXPECT_EQ(toUTF8(withChar(L"ab", 0x110000, L"cd")), "ab");
    EXPECT_EQ(toUTF32("ab\xFF" "cd"), L"ab");
    EXPECT_EQ(toUTF32("ab\xE2\x82"), L"ab");  // cut short
    EXPECT_EQ(fromUTF16(bytes(std::string("a\0\x00\xD8" "b\0", 6))), L"a");  // lone high surrogate
    EXPECT_EQ(fromUTF16(bytes(std::string("a\0\x00\xDC" "b\0", 6))), L"a");  // lone low surrogate
    // Empty input gives an empty string. toUTF16 of an empty string still returns the two zero
    // terminator bytes.
    EXPECT_EQ(fromUTF16(std::vector<char>()), L"");
    std::vector<char> empty16 = toUTF16(L"");
    ASSERT_GE(empty16.size(), 2u);
    EXPECT_EQ(empty16[0], 0);
    EXPECT_EQ(empty16[1], 0);
}

TEST(TextConversion, PathsAndNamesRefuseWhatCannotBeConverted)
{
    struct WideCase {
        const char* name;
        svstring text;
    } wideCases[] = {
        {"embedded zero", svstring(L"dir/a\0b", 7)},
        {"lone surrogate", withChar(L"a", 0xDC00, L"b")},
        {"beyond U+10FFFF", withChar(L"a", 0x110000, L"")},
        {"negative wchar_t", withChar(L"a", static_cast<wchar_t>(-1), L"")},
    };
    // Each bad wide string is refused by both the path and the name conversion, rather than cut
    // off at the bad character.
    for (const auto& c : wideCases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(toUTF8Path(c.text), IOException);
        EXPECT_THROW(toUTF16Name(c.text), IOException);
    }
    struct NarrowCase {
        const char* name;
        std::string text;
    } narrowCases[] = {
        {"invalid byte", "a\xFF" "b"},
        {"overlong slash", "a\xC0\xAF" "b"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"cut short", "a\xE2\x82"},
        {"embedded zero", std::string("a\0b", 3)},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
    };
    for (const auto& c : narrowCases) {
        SCOPED_TRACE(c.name);
        // Besides requiring an IOException, the check requires a detail with a non-empty
        // description, so a caller can report why the name was refused.
        try {
            fromUTF8Path(c.text);
            ADD_FAILURE() << "converted";
        } catch (const IOException& e) {
            ASSERT_NE(e.detail(), nullptr);
            EXPECT_FALSE(e.detail()->description().empty());
        }
    }
    // fromUTF16Name refuses all three of these: a trailing high surrogate with no partner, an odd
    // byte count, and an embedded zero unit.
    EXPECT_THROW(fromUTF16Name(bytes(std::string("a\0\x00\xD8", 4))), IOException);
    EXPECT_THROW(fromUTF16Name(bytes(std::string("a\0b", 3))), IOException);  // odd length
    EXPECT_THROW(fromUTF16Name(bytes(std::string("a\0\0\0", 4))), IOException);
}

TEST(TextConversion, FileFunctionsNeverOpenAShortenedName)
{
    // Shortening "<dir>/a<bad>" at the bad character would open the neighbouring file "a".
    svtrtest::ScopedTempDir dir;
    svtrtest::writeFile(dir.file("a"), std::string("x"));
    const svstring good = fromUTF8Path(dir.file("a"));
    // Each bad path is the good path plus a tail that cannot be converted, so cutting at the fault
    // would reach the real file "a".
    const svstring bad[] = {good + wchar_t(0xD800), good + svstring(L"\0b", 2)};
    for (const auto& path : bad) {
        // errno is reset first, so an EILSEQ can only come from _wfopen's refusal.
        errno = 0;
        EXPECT_EQ(_wfopen(path, L"rb"), nullptr);
        EXPECT_EQ(errno, EILSEQ);
        struct stat st;
        EXPECT_EQ(_tstat(path, &st), -1);
        EXPECT_FALSE(DeleteFile(path));
    }
    // The file still exists, which shows that DeleteFile did not act on a shortened name.
    EXPECT_TRUE(svtrtest::fileExists(dir.file("a")));
    FILE* f = _wfopen(good, L"rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(DeleteFile(good.c_str()));
    EXPECT_FALSE(svtrtest::fileExists(dir.file("a")));
}

TEST(TextConversion, ConvertHandlesOtherEncodingsAndUnknownOnes)
{
    std::vector<char> in = bytes("caf\xC3\xA9"), out;
    // The target encoding comes first: the UTF-8 input "é" becomes the single byte 0xE9. out is
    // read as a C string, so the output must end with a zero byte.
    convert("ISO-8859-1", "UTF-8", in, out);
    EXPECT_EQ(std::string(out.data()), "caf\xE9");

    std::vector<char> untouched = bytes("keep");
    // An unknown encoding leaves out exactly as it was, rather than emptied.
    convert("NO-SUCH-ENCODING", "UTF-8", in, untouched);
    EXPECT_EQ(untouched, bytes("keep"));
}

TEST(WindowsFunctions, NumberParsing)
{
    struct Case {
        const wchar_t* text;
        int asInt;
        long asLong;
    } cases[] = {
        {L"12px", 12, 12},
        {L"px", 0, 0},
        {L"  -7", -7, -7},
        {L"99999999999", INT_MAX, 99999999999L},     // clamped, not wrapped
        {L"-99999999999", INT_MIN, -99999999999L},
    };
    for (const auto& c : cases) {
        // The trace uses the long value, since the wide input text cannot be streamed directly.
        SCOPED_TRACE(testing::Message() << c.asLong);
        // Each parser skips leading spaces, takes a sign, stops at the first non-digit and gives 0
        // when no digit comes first. Only _wtoi is limited to the int range.
        EXPECT_EQ(_wtoi(c.text), c.asInt);
        EXPECT_EQ(_wtol(c.text), c.asLong);
        EXPECT_EQ(_wtoi64(c.text), c.asLong);
    }
    // _wtof returns a float, so it equals 0.1f. Widened to double it differs from the double 0.1,
    // which shows that the result carries only float precision.
    EXPECT_EQ(_wtof(L"0.1"), 0.1f);
    EXPECT_NE(static_cast<double>(_wtof(L"0.1")), 0.1);
    EXPECT_EQ(_wtof(L"2.5e1x"), 25.0f);
}

TEST(WindowsFunctions, SmallHelpers)
{
    wchar_t buffer[8];
    std::wmemset(buffer, L'#', 8);
    // GetTempPath copies at most the given count, so a count of 3 leaves "/tm" with no terminator,
    // and the fourth '#' is untouched. With a count of 8, "/tmp/" fits and the rest is
    // zero-filled, which is why buffer[7] is zero.
    GetTempPath(3, buffer);
    EXPECT_EQ(svstring(buffer, 4), L"/tm#");  // no terminator, as wcsncpy
    GetTempPath(8, buffer);
    EXPECT_EQ(svstring(buffer), L"/tmp/");
    EXPECT_EQ(buffer[7], L'\0');

    EXPECT_EQ(min(3u, 5u), 3u);
    EXPECT_EQ(min(5u, 5u), 5u);
    EXPECT_EQ(GetLastError(), 0u);

    PROPVARIANT v;
    v.vt = VT_LPSTR;
    // vt was first set to a non-empty type, so a reset to VT_EMPTY is visibly the work of
    // PropVariantInit.
    PropVariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(sizeof(SYSTEMTIME), 16u);

    wchar_t untouched[4] = L"abc";
    // FormatMessage returns 0 and writes nothing into the buffer, so no system message text is
    // produced here.
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, untouched, 4, nullptr), 0u);
    EXPECT_EQ(svstring(untouched), L"abc");
}

TEST(WindowsFunctions, CodePageConversionsAreUtf8)
{
    char narrow[8];
    // The result of 3 counts 'a' and the two bytes of é but not the terminator. The terminator is
    // still written, since narrow compares equal as a C string.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"a\u00E9", -1, narrow, 8, nullptr, nullptr), 3);
    EXPECT_STREQ(narrow, "a\xC3\xA9");
    // Only whole characters fit: the two-byte one is left out.
    std::memset(narrow, '#', sizeof narrow);
    // With 2 bytes of room, 'a' fits but é's two bytes do not. Only 1 is returned, and the byte
    // after 'a' is zero.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"a\u00E9", 2, narrow, 2, nullptr, nullptr), 1);
    EXPECT_EQ(narrow[0], 'a');
    EXPECT_EQ(narrow[1], '\0');
    const svstring invalid = withChar(L"a", 0xD800, L"");
    // A lone surrogate gives -1, not 0.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, invalid.c_str(), -1, narrow, 8, nullptr, nullptr), -1);

    wchar_t wide[8];
    // CP_THREAD_ACP is treated as UTF-8 too. The result of 2 counts the characters without the
    // terminator.
    EXPECT_EQ(MultiByteToWideChar(CP_THREAD_ACP, 0, "a\xC3\xA9", -1, wide, 8), 2);
    EXPECT_EQ(svstring(wide), L"a\u00E9");
    // The byte 0xFF starts no UTF-8 sequence, so the conversion gives -1.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a\xFF", -1, wide, 8), -1);
}

TEST(WindowsFunctions, TempFileNamesAreFreshAndUncreated)
{
    wchar_t first[1024], second[1024];
    // The returned count is the UTF-8 byte length of the name written, not its count of wide
    // characters.
    UINT n = GetTempFileName(L"./", L"svt", 0, first);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(n, toUTF8Path(first).size());
    ASSERT_GT(GetTempFileName(L"./", L"svt", 0, second), 0u);
    EXPECT_NE(svstring(first), svstring(second));
    struct stat st;
    // A name is only chosen: no file is created at it, and two calls give different names.
    EXPECT_EQ(_tstat(first, &st), -1);
    // A null output buffer gives 0.
    EXPECT_EQ(GetTempFileName(L"./", L"svt", 0, nullptr), 0u);
}

} // namespace
