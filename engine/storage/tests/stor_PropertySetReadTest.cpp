// Reading the document summary and user-defined property sets, including streams whose counts
// and lengths do not fit.
#include "stor_TestHelpers.h"

#include "storage/IPropertyStorage.h"
#include "storage/OLEStorage.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace svtrengine;
using namespace stortest;

namespace {

typedef std::string Bytes;

// Appends v as four little-endian bytes. For example, 0x12345678 gives 78 56 34 12.
void put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b += static_cast<char>(v >> (8 * i));
}

// Zero-pads to the next multiple of 4 bytes. A size already aligned, including 0, gets nothing.
void pad4(Bytes& b)
{
    while (b.size() % 4)
        b += '\0';
}

// Serialises a GUID in 16 bytes: Data1 as 4 little-endian bytes, then Data2 and Data3 as 2
// little-endian bytes each, then the 8 Data4 bytes unchanged.
Bytes guidBytes(const GUID& g)
{
    Bytes b;
    put32(b, g.Data1);
    b += static_cast<char>(g.Data2);
    b += static_cast<char>(g.Data2 >> 8);
    b += static_cast<char>(g.Data3);
    b += static_cast<char>(g.Data3 >> 8);
    b.append(reinterpret_cast<const char*>(g.Data4), 8);
    return b;
}

// A typed value is a 4-byte type, the payload, and zero padding to 4 bytes. vtI2, for example,
// gives 4 + 2 + 2 = 8 bytes.
Bytes typed(std::uint32_t type, const Bytes& payload)
{
    Bytes b;
    put32(b, type);
    b += payload;
    pad4(b);
    return b;
}
Bytes vtI2(std::int16_t v) { return typed(VT_I2, Bytes{static_cast<char>(v), static_cast<char>(v >> 8)}); }
Bytes vtI4(std::int32_t v)
{
    Bytes p;
    put32(p, static_cast<std::uint32_t>(v));
    return typed(VT_I4, p);
}
// The count includes the terminating zero. For "text" it is 5, and the value takes 4 + 4 + 5 = 13
// bytes, padded to 16.
Bytes vtLPSTR(const std::string& s)
{
    Bytes p;
    put32(p, static_cast<std::uint32_t>(s.size() + 1));
    return typed(VT_LPSTR, p + s + '\0');
}
// Widens each ASCII character to UTF-16LE by adding a zero byte. The count is in characters and
// includes the terminator, so "abc" gives 4.
Bytes vtLPWSTR(const std::string& ascii)
{
    Bytes p;
    put32(p, static_cast<std::uint32_t>(ascii.size() + 1));
    for (char c : ascii + '\0')
        p += Bytes{c, '\0'};
    return typed(VT_LPWSTR, p);
}
// Unlike the strings, the blob count is the plain byte length, with no terminator.
Bytes vtBlob(const Bytes& data)
{
    Bytes p;
    put32(p, static_cast<std::uint32_t>(data.size()));
    return typed(VT_BLOB, p + data);
}
// Holds an entry count, then for each entry its id and a name length that includes the terminator.
// Unicode names are UTF-16 and padded to 4 bytes one by one. ANSI names are packed unpadded, and
// only the whole dictionary is padded at the end.
Bytes dictionary(const std::vector<std::pair<std::uint32_t, std::string>>& names, bool unicode)
{
    Bytes b;
    put32(b, static_cast<std::uint32_t>(names.size()));
    for (const auto& n : names) {
        put32(b, n.first);
        if (unicode) {
            put32(b, static_cast<std::uint32_t>(n.second.size() + 1));
            Bytes name;
            for (char c : n.second + '\0')
                name += Bytes{c, '\0'};
            pad4(name);
            b += name;
        } else {
            put32(b, static_cast<std::uint32_t>(n.second.size() + 1));
            b += n.second + '\0';
        }
    }
    pad4(b);
    return b;
}

struct Section {
    GUID fmtid;
    std::vector<std::pair<std::uint32_t, Bytes>> properties;
    // The default of -1 makes sectionBytes write the computed size instead.
    std::int64_t declaredSize = -1;  // the size field, when it should not be the real size
};

// A section is its size and property count (8 bytes), then 8 bytes per property (id and offset
// from the section start), then the values. The first value therefore sits at 8 + 8n, which is 24
// for two properties.
Bytes sectionBytes(const Section& s)
{
    Bytes table, values;
    std::uint32_t at = 8 + 8 * static_cast<std::uint32_t>(s.properties.size());
    for (const auto& p : s.properties) {
        put32(table, p.first);
        put32(table, at + static_cast<std::uint32_t>(values.size()));
        values += p.second;
    }
    Bytes b;
    put32(b, s.declaredSize >= 0 ? static_cast<std::uint32_t>(s.declaredSize)
                                 : 8 + static_cast<std::uint32_t>(table.size() + values.size()));
    put32(b, static_cast<std::uint32_t>(s.properties.size()));
    return b + table + values;
}

// The header is 8 fixed bytes, 16 zero bytes and a 4-byte section count, followed by 20 bytes per
// section (GUID and offset). With one section, the offset field is at 28 + 16 = 44 and the section
// itself starts at 28 + 20 = 48.
Bytes propertySetStream(const std::vector<Section>& sections)
{
    Bytes header("\xFE\xFF\x00\x00\x0A\x00\x02\x00", 8);
    header += Bytes(16, '\0');
    put32(header, static_cast<std::uint32_t>(sections.size()));
    Bytes body;
    std::uint32_t at = 28 + 20 * static_cast<std::uint32_t>(sections.size());
    for (const Section& s : sections) {
        header += guidBytes(s.fmtid);
        put32(header, at + static_cast<std::uint32_t>(body.size()));
        body += sectionBytes(s);
    }
    return header + body;
}

const std::wstring kStreamName = std::wstring(L"\x0005") + L"DocumentSummaryInformation";

class PropertySetReadTest : public ::testing::Test {
protected:
    // Writes a compound file holding the stream and reads the specs from it.
    int read(const Bytes& stream, REFFMTID fmtid, std::vector<PROPSPEC>& specs, std::vector<PROPVARIANT>& values)
    {
        std::string path = dir.file("props.cfb");
        buildCompoundFile(path, {{kStreamName, stream}});
        OLEStorage pair;
        pair.open(fromUTF8Path(path));
        IPropertySetStorage sets(pair.pRStorage(), nullptr);
        IPropertyStorage* properties = nullptr;
        EXPECT_EQ(0, sets.Open(fmtid, 0x10, &properties));
        values.resize(specs.size());
        for (PROPVARIANT& v : values)
            PropVariantInit(&v);
        int r = properties->ReadMultiple(static_cast<ULONG>(specs.size()), specs.data(), values.data());
        delete properties;
        return r;
    }

    // Only LPSTR and BLOB payloads are freed. The other types these tests read back hold no
    // allocation.
    void free(std::vector<PROPVARIANT>& values)
    {
        for (PROPVARIANT& v : values) {
            if (v.vt == VT_LPSTR)
                delete[] v.pszVal;
            else if (v.vt == VT_BLOB)
                delete[] v.blob.pBlobData;
        }
    }

    // The spec points at the caller's string without copying it, so the name must outlive the
    // spec.
    static PROPSPEC byName(const wchar_t* name)
    {
        PROPSPEC s;
        s.ulKind = PRSPEC_LPWSTR;
        s.lpwstr = const_cast<wchar_t*>(name);
        return s;
    }

    static PROPSPEC byId(PROPID id)
    {
        PROPSPEC s;
        s.ulKind = PRSPEC_PROPID;
        s.propid = id;
        return s;
    }

    // The value as text for comparison: "I2:5", "I4:-7", "LPSTR:abc", "BLOB:3:xyz", "EMPTY".
    static std::string show(const PROPVARIANT& v)
    {
        switch (v.vt) {
        case VT_EMPTY:
            return "EMPTY";
        case VT_I2:
            return "I2:" + std::to_string(v.iVal);
        case VT_I4:
            return "I4:" + std::to_string(v.lVal);
        case VT_LPSTR:
            return "LPSTR:" + std::string(v.pszVal);
        case VT_BLOB:
            return "BLOB:" + std::to_string(v.blob.cbSize) + ":" +
                   std::string(reinterpret_cast<const char*>(v.blob.pBlobData), v.blob.cbSize);
        default:
            return "other";
        }
    }

    svtrtest::ScopedTempDir dir;
};

// Puts the dictionary and a code page first: 1200 for the Unicode dictionary form, 1252 for the
// ANSI form. The given values follow.
Section userSection(bool unicode, const std::vector<std::pair<std::uint32_t, std::string>>& names,
                    const std::vector<std::pair<std::uint32_t, Bytes>>& values)
{
    Section s{FMTID_UserDefinedProperties, {}};
    s.properties.push_back({PID_DICTIONARY, dictionary(names, unicode)});
    s.properties.push_back({PID_CODEPAGE, vtI2(static_cast<std::int16_t>(unicode ? 1200 : 1252))});
    for (const auto& v : values)
        s.properties.push_back(v);
    return s;
}

TEST_F(PropertySetReadTest, UserDefinedPropertiesByNameInBothDictionaryForms)
{
    // Names of 1 to 6 characters: their UTF-16 forms need 0 or 2 bytes of padding.
    std::vector<std::pair<std::uint32_t, std::string>> names = {
        {2, "A"}, {3, "AB"}, {4, "ABC"}, {5, "SVTAG"}, {6, "SVTAG2"}, {7, "Wide"}};
    std::vector<std::pair<std::uint32_t, Bytes>> values = {
        {2, vtI2(-5)}, {3, vtI4(70000)}, {4, vtLPSTR("text")}, {5, vtBlob(Bytes("b\0b", 3))}, {6, vtLPSTR("")},
        {7, vtLPWSTR("abc")}};
    for (bool unicode : {true, false}) {
        SCOPED_TRACE(unicode);
        // The user-defined section is placed second, after a document summary section.
        Bytes stream = propertySetStream({{FMTID_DocSummaryInformation, {{23, vtI4(0xF0000)}}},
                                          userSection(unicode, names, values)});
        std::vector<PROPSPEC> specs = {byName(L"A"),      byName(L"AB"),     byName(L"ABC"),  byName(L"SVTAG"),
                                       byName(L"SVTAG2"), byName(L"Wide"),   byName(L"svtag"), byName(L"Missing"),
                                       byName(L"AB"),     byId(3)};
        std::vector<PROPVARIANT> got;
        ASSERT_EQ(0, read(stream, FMTID_UserDefinedProperties, specs, got));
        std::vector<std::string> shown;
        for (const PROPVARIANT& v : got)
            shown.push_back(show(v));
        // Per these expectations, "svtag" does not find "SVTAG", so names match case-sensitively,
        // and a repeated name gives the same value again. The wide string comes back as LPSTR:abc.
        // Asking for id 3 by number gives EMPTY.
        std::vector<std::string> expected = {"I2:-5",  "I4:70000", "LPSTR:text", std::string("BLOB:3:b\0b", 10),
                                             "LPSTR:", "LPSTR:abc", "EMPTY",     "EMPTY",
                                             "I4:70000", "EMPTY"};
        EXPECT_EQ(expected, shown);
        free(got);
    }
}

// isNewVersion reads property 23 of the document summary and compares it with the 0xF0000 passed
// in. 0xF0000 and 0x100000 count as new and 0xE0000 does not. Without property 23 or without the
// stream, the result is false.
TEST_F(PropertySetReadTest, DocumentVersionDecidesNewVersion)
{
    struct Case {
        const char* what;
        bool hasStream;
        std::vector<std::pair<std::uint32_t, Bytes>> properties;
        bool newVersion;
    } cases[] = {
        {"15.0", true, {{23, vtI4(0xF0000)}}, true},
        {"16.0", true, {{23, vtI4(0x100000)}}, true},
        {"14.0", true, {{23, vtI4(0xE0000)}}, false},
        {"no property 23", true, {{22, vtI4(0x100000)}}, false},
        {"no stream", false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.file("version.cfb");
        std::vector<Element> elements = {{L"WordDocument", "w"}};
        if (c.hasStream)
            elements.push_back({kStreamName, propertySetStream({{FMTID_DocSummaryInformation, c.properties}})});
        buildCompoundFile(path, elements);
        OLEStorage pair;
        pair.open(fromUTF8Path(path));
        EXPECT_EQ(c.newVersion, pair.isNewVersion(0xF0000));
    }
}

TEST_F(PropertySetReadTest, AbsentSectionsStreamsAndIdentifiers)
{
    Bytes summaryOnly = propertySetStream({{FMTID_DocSummaryInformation, {{23, vtI4(0x100000)}}}});
    std::vector<PROPSPEC> specs = {byName(L"SVTAG")};
    std::vector<PROPVARIANT> got;
    // A stream without the user-defined section still reads with result 0 and leaves the value
    // EMPTY.
    EXPECT_EQ(0, read(summaryOnly, FMTID_UserDefinedProperties, specs, got));
    EXPECT_EQ(VT_EMPTY, got[0].vt);

    static const FMTID other = {0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
    specs = {byId(23)};
    // For a format id absent from the stream, Open still succeeds, but ReadMultiple returns 1 and
    // the value stays EMPTY.
    EXPECT_EQ(1, read(summaryOnly, other, specs, got));
    EXPECT_EQ(VT_EMPTY, got[0].vt);

    std::string path = dir.file("nostream.cfb");
    buildCompoundFile(path, {{L"WordDocument", "w"}});
    OLEStorage pair;
    pair.open(fromUTF8Path(path));
    IPropertyStorage properties(pair.pRStorage(), nullptr, FMTID_DocSummaryInformation);
    PROPVARIANT value;
    PropVariantInit(&value);
    PROPSPEC spec = byId(23);
    // Without the property-set stream at all, ReadMultiple also returns 1 and leaves the value
    // EMPTY.
    EXPECT_EQ(1, properties.ReadMultiple(1, &spec, &value));
    EXPECT_EQ(VT_EMPTY, value.vt);
}

TEST_F(PropertySetReadTest, CountsAndLengthsBeyondTheSectionLeaveValuesUnset)
{
    // Overwrites bytes 4 to 7 of a typed value, the count or length that follows the 4-byte type.
    auto withCount = [](Bytes value, std::uint32_t count) {
        Bytes c;
        put32(c, count);
        value.replace(4, 4, c);
        return value;
    };
    std::vector<std::pair<std::uint32_t, std::string>> names = {{2, "Tag"}};
    struct Case {
        const char* what;
        Bytes stream;
        const char* expected;
    } cases[] = {
        {"string longer than the section", propertySetStream({userSection(true, names, {{2, withCount(vtLPSTR("abc"), 0xFFFFFFF0u)}})}),
         "EMPTY"},
        {"blob longer than the section", propertySetStream({userSection(true, names, {{2, withCount(vtBlob("xyz"), 1000)}})}),
         "EMPTY"},
        {"wide string longer than the section",
         propertySetStream({userSection(true, names, {{2, withCount(vtLPWSTR("abc"), 0x80000001u)}})}), "EMPTY"},
        {"dictionary with too many entries",
         [&] {
             Section s = userSection(true, names, {{2, vtI4(9)}});
             Bytes d = s.properties[0].second;
             Bytes c;
             put32(c, 0x7FFFFFFF);
             // Bytes 0 to 3 of the dictionary hold its entry count.
             d.replace(0, 4, c);
             s.properties[0].second = d;
             return propertySetStream({s});
         }(),
         "EMPTY"},
        {"dictionary name longer than the section",
         [&] {
             Section s = userSection(false, names, {{2, vtI4(9)}});
             Bytes d = s.properties[0].second;
             Bytes c;
             put32(c, 0x40000000);
             // In the ANSI dictionary, bytes 8 to 11 hold the length of the first name, after the
             // count and the id.
             d.replace(8, 4, c);
             s.properties[0].second = d;
             return propertySetStream({s});
         }(),
         "EMPTY"},
        {"property table larger than the section",
         [&] {
             Bytes b = propertySetStream({userSection(true, names, {{2, vtI4(9)}})});
             Bytes c;
             put32(c, 0x20000000);
             // The section starts at 48, so 48 + 4 is its property count.
             b.replace(48 + 4, 4, c);
             return b;
         }(),
         "EMPTY"},
        {"section size past the end of the stream: read up to the end",
         [&] {
             Section s = userSection(true, names, {{2, vtI4(9)}});
             s.declaredSize = 0x7FFFFF00;
             return propertySetStream({s});
         }(),
         "I4:9"},
        {"section list longer than the stream",
         [&] {
             Bytes b = propertySetStream({userSection(true, names, {{2, vtI4(9)}})});
             Bytes c;
             put32(c, 0x10000000);
             // Offset 24 is the header's section count. The expected I4:9 shows that the one real
             // section is still read.
             b.replace(24, 4, c);
             return b;
         }(),
         "I4:9"},
        {"section offset past the end", [&] {
             Bytes b = propertySetStream({userSection(true, names, {{2, vtI4(9)}})});
             Bytes c;
             put32(c, 0xFFFFFFF0u);
             // Offset 44 is the first section's offset field, here moved past the end of the
             // stream.
             b.replace(44, 4, c);
             return b;
         }(),
         "EMPTY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PROPSPEC> specs = {byName(L"Tag")};
        std::vector<PROPVARIANT> got;
        // Every case still expects ReadMultiple to return 0, even where the value is left EMPTY.
        EXPECT_EQ(0, read(c.stream, FMTID_UserDefinedProperties, specs, got));
        EXPECT_EQ(c.expected, show(got[0]));
        free(got);
    }
}

} // namespace
