/*
 * These tests check PropertySetRewrite::RewriteDocSummaryStream. Input streams are built with the
 * propertySet and section helpers, named values are passed in through Properties, and the output
 * is taken apart with parse and names. The checks cover the byte layout of a new user-defined
 * section, the order of the output's sections, in-place replacement, and that a second rewrite
 * gives the same stream. They also cover where the grown section is placed for a reader that cuts
 * values at the section offset, how new names get identifiers, and which inputs are copied
 * unchanged. A Properties object must outlive each rewrite call, because its specs and values
 * point into its own storage.
 */
#include "props_PropertySetBytes.h"

#include "storage/PropertySetRewrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>

using namespace propstest;

namespace {

// Named values to write; keeps the names, texts and blob bytes alive for the call.
class Properties {
public:
    // The bytes are copied into m_blobs, and the value points at that copy. Each setter appends
    // one spec and one value, so the two arrays stay parallel, and returns *this so calls can
    // chain.
    Properties& blob(const std::wstring& name, const Bytes& data)
    {
        PROPVARIANT v = start(name, VT_BLOB);
        m_blobs.push_back(data);
        v.blob.cbSize = static_cast<ULONG>(data.size());
        v.blob.pBlobData = m_blobs.back().data();
        m_values.push_back(v);
        return *this;
    }
    Properties& text(const std::wstring& name, const std::string& s)
    {
        PROPVARIANT v = start(name, VT_LPSTR);
        m_texts.push_back(s);
        // pszVal points at the deque's copy, which std::string keeps null-terminated.
        v.pszVal = &m_texts.back()[0];
        m_values.push_back(v);
        return *this;
    }
    Properties& i2(const std::wstring& name, short value)
    {
        PROPVARIANT v = start(name, VT_I2);
        v.iVal = value;
        m_values.push_back(v);
        return *this;
    }
    // Writes a double of 1.5 under any type; it is used with a type the rewrite does not support.
    Properties& other(const std::wstring& name, VARTYPE type)
    {
        PROPVARIANT v = start(name, type);
        v.dblVal = 1.5;
        m_values.push_back(v);
        return *this;
    }

    PropertySetRewrite::Outcome rewrite(const Bytes& input, Bytes& output, ULONG& valueOffset, WORD& codePage)
    {
        // Specs and values are passed as parallel arrays of m_specs.size() items; valueOffset and
        // codePage come back as outputs.
        return PropertySetRewrite::RewriteDocSummaryStream(input, static_cast<ULONG>(m_specs.size()), m_specs.data(),
                                                           m_values.data(), output, valueOffset, codePage);
    }
    // A result other than Rewritten is recorded as a test failure, but the output is still
    // returned, so the caller's own checks run as well.
    Bytes rewrite(const Bytes& input)
    {
        Bytes output;
        ULONG offset = 0;
        WORD codePage = 0;
        EXPECT_EQ(rewrite(input, output, offset, codePage), PropertySetRewrite::Rewritten);
        return output;
    }

private:
    // Zeroing the whole PROPVARIANT leaves unused union bytes zero. PRSPEC_LPWSTR names the
    // property by string, not by identifier.
    PROPVARIANT start(const std::wstring& name, VARTYPE type)
    {
        m_names.push_back(name);
        PROPSPEC spec;
        spec.ulKind = PRSPEC_LPWSTR;
        spec.lpwstr = &m_names.back()[0];
        m_specs.push_back(spec);
        PROPVARIANT v;
        std::memset(&v, 0, sizeof v);
        v.vt = type;
        return v;
    }
    // push_back on a deque keeps existing elements in place, so pointers handed out earlier stay
    // valid as more are added. m_specs and m_values may reallocate, since nothing points into
    // them.
    std::deque<std::wstring> m_names;
    std::deque<std::string> m_texts;
    std::deque<Bytes> m_blobs;
    std::vector<PROPSPEC> m_specs;
    std::vector<PROPVARIANT> m_values;
};

Bytes tag23()
{
    return {0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x50, 0x60, 0x02, 0x07, 9, 9, 9, 9, 9, 9, 9};
}
// These are tag23's 23 bytes written as hexadecimal, two characters each.
const std::string kTagText = "0008000000000000000001025060020709090909090909";  // 46 characters

Bytes docSummarySection()
{
    // The section is 68 bytes: 32 of header and table, then 8 + 8 + 20 of values, where the
    // 17-byte text is padded to 20. kSecondSection relies on this size.
    return section({{1, vtI2(1252)}, {23, vtI4(0x000C0000)}, {2, vtLpstr("Category")}});
}

Properties fileTag()
{
    Properties p;
    p.blob(L"SVTAG", tag23()).text(L"SVTAG2", kTagText);
    return p;
}

// The worked layout of a new user-defined section holding the file tag's two properties.
TEST(PropsRewrite, NewUserSectionHasTheDocumentedLayout)
{
    // With one section, the section list ends and the section starts at 48. With the second
    // section the list ends at 68, where the first section is then expected.
    Bytes input = propertySet({{kDocSummaryId, docSummarySection()}});
    Properties p = fileTag();
    Bytes output;
    ULONG valueOffset = 0;
    WORD codePage = 0;
    ASSERT_EQ(p.rewrite(input, output, valueOffset, codePage), PropertySetRewrite::Rewritten);

    EXPECT_TRUE(Bytes(output.begin(), output.begin() + 24) == Bytes(input.begin(), input.begin() + 24));
    EXPECT_EQ(get32(output, 24), 2u);
    std::vector<ParsedSection> s = parse(output);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(s[0].fmtid == kDocSummaryId);
    EXPECT_EQ(s[0].offset, 68u);
    EXPECT_TRUE(s[0].bytes == docSummarySection());
    EXPECT_TRUE(s[1].fmtid == kUserDefinedId);

    const ParsedSection& u = s[1];
    // 200 = 48 of header and table for five properties + 48 of dictionary + 8 for the code page +
    // 8 for the locale + 32 for the blob + 56 for the text, matching the offsets below.
    EXPECT_EQ(u.size, 200u);
    EXPECT_EQ(u.ids, (std::vector<std::uint32_t>{0, 1, 0x80000000u, 3, 4}));
    EXPECT_EQ(u.offsets, (std::map<std::uint32_t, std::uint32_t>{{0, 48}, {1, 96}, {0x80000000u, 104}, {3, 112}, {4, 144}}));
    Bytes dictionaryBytes = {2, 0, 0, 0, 3, 0, 0, 0, 6, 0, 0, 0, 'S', 0, 'V', 0, 'T', 0, 'A', 0, 'G', 0, 0, 0,
                             4, 0, 0, 0, 7, 0, 0, 0, 'S', 0, 'V', 0, 'T', 0, 'A', 0, 'G', 0, '2', 0, 0, 0, 0, 0};
    EXPECT_TRUE(u.values.at(0) == dictionaryBytes);
    // The code page, 1200, stored as a two-byte integer; the same value comes back through
    // codePage.
    EXPECT_TRUE(u.values.at(1) == (Bytes{0x02, 0, 0, 0, 0xB0, 0x04, 0, 0}));
    EXPECT_TRUE(u.values.at(0x80000000u) == (Bytes{0x13, 0, 0, 0, 0x09, 0x04, 0, 0}));
    EXPECT_EQ(u.values.at(3).size(), 32u);
    EXPECT_TRUE(u.values.at(3) == vtBlob(tag23()));
    EXPECT_EQ(u.values.at(4).size(), 56u);
    EXPECT_TRUE(u.values.at(4) == vtLpstr(kTagText));
    // valueOffset counts from the stream start and lands on the blob's type word.
    EXPECT_EQ(valueOffset, u.offset + 112);
    EXPECT_EQ(codePage, 1200);
    EXPECT_EQ(output.size() % 4, 0u);
}

TEST(PropsRewrite, UserSectionListedFirstEndsUpLast)
{
    Bytes user = section({{0, dictionary({{2, "Other"}}, true)}, {1, vtI2(1200)}, {2, vtI4(7)}});
    Bytes input = propertySet({{kUserDefinedId, user}, {kDocSummaryId, docSummarySection()}});
    std::vector<ParsedSection> s = parse(fileTag().rewrite(input));
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(s[0].fmtid == kDocSummaryId);
    EXPECT_TRUE(s[0].bytes == docSummarySection());
    EXPECT_TRUE(s[1].fmtid == kUserDefinedId);
    // The existing name keeps identifier 2; the new names take 3 and 4.
    EXPECT_EQ(names(s[1], true), (std::map<std::uint32_t, std::string>{{2, "Other"}, {3, "SVTAG"}, {4, "SVTAG2"}}));
    EXPECT_TRUE(s[1].values.at(2) == vtI4(7));
}

// An input that already carries the tag: the two keep their identifiers, the other properties
// keep identifiers and bytes, and rewriting again gives the same stream (the old values are
// not carried along).
TEST(PropsRewrite, ReplacesExistingPropertiesInPlace)
{
    Bytes oldBlob = tag23();
    // One changed byte tells the old blob apart from the new one.
    oldBlob[2] = 0x55;
    Bytes user = section({{0, dictionary({{2, "Company"}, {5, "SVTAG"}, {6, "SVTAG2"}, {7, "Big"}}, true)},
                          {1, vtI2(1200)},
                          {2, vtLpstr("Acme")},
                          {5, vtBlob(oldBlob)},
                          {6, vtLpstr("00")},
                          {7, vtBlob(Bytes(5000, 0x77))},
                          {0x80000000u, vtI4(1033)}});
    Bytes input = propertySet({{kDocSummaryId, docSummarySection()}, {kUserDefinedId, user}});
    Properties p = fileTag();
    Bytes once = p.rewrite(input);
    // Rewriting the output must give the same bytes: the old tag values are replaced, not kept
    // alongside.
    Bytes twice = p.rewrite(once);
    EXPECT_TRUE(once == twice);

    ParsedSection before = parse(input)[1], after = parse(once)[1];
    EXPECT_EQ(names(after, true), names(before, true));
    for (std::uint32_t kept : {1u, 2u, 7u, 0x80000000u})
        EXPECT_TRUE(after.values.at(kept) == before.values.at(kept)) << kept;
    EXPECT_TRUE(after.values.at(5) == vtBlob(tag23()));
    EXPECT_TRUE(after.values.at(6) == vtLpstr(kTagText));
    // The old blob (32 bytes) and the "00" text (11 bytes padded to 12) are removed, and the new
    // 32 and 56 are added: the section grows by 44.
    EXPECT_EQ(after.size, before.size - vtBlob(oldBlob).size() - vtLpstr("00").size() + 32 + 56);
}

// LibreOffice's PowerPoint import cuts each value of the user-defined section to (section
// size - section offset) when the size is the larger, in unsigned arithmetic, and builds its
// hyperlink list from what is left. What that reader gets of each value.
std::map<std::uint32_t, Bytes> asReadByLibreOffice(const ParsedSection& u)
{
    std::map<std::uint32_t, Bytes> cut;
    for (const auto& v : u.values) {
        std::size_t length = v.second.size();
        // E.g. a size of 1424 and an offset of 136 cut every value to at most 1288 bytes. When the
        // size is below the offset, the unsigned difference would wrap, so nothing is cut.
        if (u.size >= u.offset)
            length = std::min<std::size_t>(length, u.size - u.offset);
        cut[v.first].assign(v.second.begin(), v.second.begin() + length);
    }
    return cut;
}

// AfterTheFirst: the user section sits directly after the first section. SameCut: it is moved
// later so that size minus offset equals the input's. PastItsSize: it is moved past its own size,
// so that reader cuts nothing.
enum class Place { AfterTheFirst, SameCut, PastItsSize };

struct PlacementCase {
    const char* name;
    Bytes docSummary;
    Bytes user;  // empty: the input has no user-defined section
    Place place;
};
// gtest prints a parameter through this function, so a case shows by its name rather than as raw
// bytes.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

Bytes hyperlinkList()
{
    // Varied filler, so a copy that is shifted or cut does not compare equal.
    Bytes links(1352);
    for (std::size_t i = 0; i < links.size(); ++i)
        links[i] = static_cast<unsigned char>(i * 7 + 1);
    return links;
}
Bytes longDocSummary() { return section({{1, vtI2(1252)}, {2, vtLpstr(std::string(400, 'c'))}}); }
Bytes eightBitUser(const Bytes& value)
{
    // An 8-bit dictionary whose identifier 2 holds the blob. The section is 32 of table + 24 of
    // dictionary + 8 for the code page + the blob's 8 + value size, padded.
    return section({{0, dictionary({{2, "_PID_HLINKS"}}, false)}, {1, vtI2(1255)}, {2, vtBlob(value)}});
}

class PropsRewritePlacement : public ::testing::TestWithParam<PlacementCase> {};

// The values of the input's section, the hyperlink list above all, reach that reader from the
// output exactly as they did from the input, although the section grew by the tag.
TEST_P(PropsRewritePlacement, AReaderThatCutsAtTheSectionOffsetGetsWhatItGotFromTheInput)
{
    const PlacementCase& c = GetParam();
    Bytes input = c.user.empty() ? propertySet({{kDocSummaryId, c.docSummary}})
                                 : propertySet({{kDocSummaryId, c.docSummary}, {kUserDefinedId, c.user}});
    Properties p = fileTag();
    Bytes output;
    ULONG valueOffset = 0;
    WORD codePage = 0;
    ASSERT_EQ(p.rewrite(input, output, valueOffset, codePage), PropertySetRewrite::Rewritten);
    std::vector<ParsedSection> s = parse(output);
    ASSERT_EQ(s.size(), 2u);
    const ParsedSection& u = s[1];
    EXPECT_TRUE(s[0].bytes == c.docSummary);
    const std::uint32_t after = s[0].offset + s[0].size;
    EXPECT_EQ(u.offset % 4, 0u);
    // The gap between the two sections must be zero bytes.
    EXPECT_TRUE(std::all_of(output.begin() + after, output.begin() + u.offset, [](unsigned char b) { return b == 0; }));
    EXPECT_EQ(output.size(), static_cast<std::size_t>(u.offset) + u.size);

    if (!c.user.empty()) {
        const ParsedSection before = parse(input)[1];
        // The hyperlink value is compared twice: as the cutting reader sees it, and in full.
        EXPECT_TRUE(asReadByLibreOffice(u).at(2) == asReadByLibreOffice(before).at(2));
        EXPECT_TRUE(u.values.at(2) == before.values.at(2));
    }
    switch (c.place) {
    case Place::AfterTheFirst:
        EXPECT_EQ(u.offset, after);
        break;
    case Place::SameCut: {
        const ParsedSection before = parse(input)[1];
        EXPECT_GT(u.offset, after);
        EXPECT_EQ(u.size - u.offset, before.size - before.offset);
        break;
    }
    case Place::PastItsSize:
        EXPECT_GT(u.offset, after);
        EXPECT_GT(u.offset, u.size);
        break;
    }

    // The new values are where the caller patches them, and a second rewrite is the same stream.
    std::uint32_t blobId = 0;
    // A new section gets a UTF-16 dictionary, while an input's 8-bit dictionary stays 8-bit.
    for (const auto& n : names(u, c.user.empty()))
        if (n.second == "SVTAG")
            blobId = n.first;
    ASSERT_NE(blobId, 0u);
    ASSERT_EQ(valueOffset, u.offset + u.offsets.at(blobId));
    EXPECT_TRUE(Bytes(output.begin() + valueOffset, output.begin() + valueOffset + 32) == vtBlob(tag23()));
    EXPECT_TRUE(p.rewrite(output) == output);
}

INSTANTIATE_TEST_SUITE_P(
    Props, PropsRewritePlacement,
    ::testing::Values(
        // The shape of a deck with hyperlinks: a link list larger than the offset of its section,
        // which that reader therefore cuts.
        PlacementCase{"CutHyperlinksKeepTheirCut", docSummarySection(), eightBitUser(hyperlinkList()), Place::SameCut},
        // A section that starts past its size is read whole; grown by the tag past its natural
        // offset, it still is.
        PlacementCase{"WholeSectionStaysWhole", docSummarySection(), eightBitUser(Bytes(60, 0x33)), Place::PastItsSize},
        PlacementCase{"SmallSectionStaysAfterTheFirst", longDocSummary(), eightBitUser(Bytes(60, 0x33)),
                      Place::AfterTheFirst},
        // Nothing of the input to keep: the new section follows the first one.
        PlacementCase{"NewSectionFollowsTheFirst", docSummarySection(), Bytes(), Place::AfterTheFirst}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

struct IdentifierCase {
    const char* name;
    std::vector<std::pair<std::uint32_t, Bytes>> properties;
    bool unicode;
    std::map<std::uint32_t, std::string> expectedNames;
    std::uint32_t newId;  // where the written value must be
};

class PropsRewriteIdentifiers : public ::testing::TestWithParam<IdentifierCase> {};

TEST_P(PropsRewriteIdentifiers, NewNamesTakeFreeIdentifiers)
{
    const IdentifierCase& c = GetParam();
    Bytes input = propertySet({{kDocSummaryId, docSummarySection()}, {kUserDefinedId, section(c.properties)}});
    Properties p;
    p.i2(L"New", 9);
    ParsedSection u = parse(p.rewrite(input))[1];
    EXPECT_EQ(names(u, c.unicode), c.expectedNames);
    EXPECT_TRUE(u.values.at(c.newId) == vtI2(9));
}

INSTANTIATE_TEST_SUITE_P(
    Props, PropsRewriteIdentifiers,
    ::testing::Values(
        // Identifiers 0, 1, 2 and 4 in use: the counter starts at 4 and skips it.
        IdentifierCase{"SkipsUsedIdentifier",
                       {{0, dictionary({{2, "A"}, {4, "B"}}, true)}, {1, vtI2(1200)}, {2, vtI4(1)}, {4, vtI4(2)}},
                       true,
                       {{2, "A"}, {4, "B"}, {5, "New"}}, 5},
        // Names match exactly: "new" stays and "New" is added.
        IdentifierCase{"CaseMatters",
                       {{0, dictionary({{2, "new"}}, true)}, {1, vtI2(1200)}, {2, vtI4(1)}},
                       true,
                       {{2, "new"}, {3, "New"}}, 3},
        // An 8-bit dictionary stays 8-bit, with no padding between names.
        IdentifierCase{"EightBitDictionary",
                       {{0, dictionary({{2, "Odd"}, {3, "Even"}}, false)}, {1, vtI2(1252)}, {2, vtI4(1)}, {3, vtI4(2)}},
                       false,
                       {{2, "Odd"}, {3, "Even"}, {4, "New"}}, 4},
        // A section with neither dictionary nor code page never hands out 1, the code page's.
        IdentifierCase{"NoDictionaryNorCodePage", {{0x80000000u, vtI4(1033)}}, false, {{2, "New"}}, 2},
        // The same name twice: the higher identifier is the one replaced.
        IdentifierCase{"DuplicateNameReplacesHighest",
                       {{0, dictionary({{2, "New"}, {3, "New"}}, true)}, {1, vtI2(1200)}, {2, vtI4(1)}, {3, vtI4(2)}},
                       true,
                       {{2, "New"}, {3, "New"}}, 3}),
    [](const ::testing::TestParamInfo<IdentifierCase>& info) { return std::string(info.param.name); });

TEST(PropsRewrite, SameNameTwiceIsWrittenOnceWithTheLastValue)
{
    Bytes input = propertySet({{kDocSummaryId, docSummarySection()}});
    Properties p;
    // "A" is written first with 1, then "B", then "A" again with 2.
    p.i2(L"A", 1).text(L"B", "b").i2(L"A", 2);
    ParsedSection u = parse(p.rewrite(input))[1];
    // "A" takes identifier 3 from its first appearance but holds the value of its last.
    EXPECT_EQ(names(u, true), (std::map<std::uint32_t, std::string>{{3, "A"}, {4, "B"}}));
    EXPECT_TRUE(u.values.at(3) == vtI2(2));
}

struct DamageCase {
    const char* name;
    std::function<Bytes()> input;
};

class PropsRewriteDamage : public ::testing::TestWithParam<DamageCase> {};

// Whatever does not fit leaves the caller to copy the input unchanged; no rewrite is produced.
TEST_P(PropsRewriteDamage, IsNotRewritten)
{
    Bytes output;
    // Starting at 99 shows that the refusal resets the offset to 0.
    ULONG valueOffset = 99;
    WORD codePage = 0;
    Properties p = fileTag();
    EXPECT_EQ(p.rewrite(GetParam().input(), output, valueOffset, codePage), PropertySetRewrite::CopiedUnchanged);
    EXPECT_TRUE(output.empty());
    EXPECT_EQ(valueOffset, 0u);
}

Bytes withUser(const Bytes& user) { return propertySet({{kDocSummaryId, docSummarySection()}, {kUserDefinedId, user}}); }
Bytes set32(Bytes b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    return b;
}
Bytes goodUser() { return section({{0, dictionary({{2, "A"}}, true)}, {1, vtI2(1200)}, {2, vtI4(1)}}); }
// 28 bytes of header and 40 of a two-entry section list, then the 68-byte first section.
const std::size_t kSecondSection = 28 + 40 + 68;  // after the 68-byte doc summary section

INSTANTIATE_TEST_SUITE_P(
    Props, PropsRewriteDamage,
    ::testing::Values(
        DamageCase{"ShorterThanHeader", [] { return Bytes(20, 0); }},
        DamageCase{"SectionCountPastEnd", [] { return set32(withUser(goodUser()), 24, 1000); }},
        DamageCase{"SectionOffsetPastEnd", [] { return set32(withUser(goodUser()), 44, 100000); }},
        DamageCase{"SectionSizePastEnd", [] { return set32(withUser(goodUser()), 68, 4000); }},
        DamageCase{"UserSectionSizePastEnd", [] { return set32(withUser(goodUser()), kSecondSection, 4000); }},
        DamageCase{"PropertyCountPastSection", [] { return set32(withUser(goodUser()), kSecondSection + 4, 50); }},
        DamageCase{"PropertyOffsetPastSection", [] { return set32(withUser(goodUser()), kSecondSection + 28, 900); }},
        DamageCase{"DictionaryNamePastSection",
                   [] { return set32(withUser(goodUser()), kSecondSection + 32 + 8, 0x40000000); }},
        DamageCase{"DuplicateIdentifier", [] { return set32(withUser(goodUser()), kSecondSection + 24, 1); }},
        DamageCase{"TwoUserSections",
                   [] {
                       // This stream has no document summary section at all.
                       return propertySet({{kUserDefinedId, goodUser()}, {kUserDefinedId, goodUser()}});
                   }},
        DamageCase{"EmptyStream", [] { return Bytes(); }}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST(PropsRewrite, UnsupportedValueTypeIsNotWritten)
{
    // This check backs the 68 that kSecondSection assumes.
    ASSERT_EQ(docSummarySection().size(), 68u);
    Properties p;
    p.other(L"Real", VT_R8);
    Bytes output;
    ULONG valueOffset = 0;
    WORD codePage = 0;
    EXPECT_EQ(p.rewrite(propertySet({{kDocSummaryId, docSummarySection()}}), output, valueOffset, codePage),
              PropertySetRewrite::CopiedUnchanged);
}

} // namespace
