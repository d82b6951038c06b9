// The file tag's round trip through compound files: properties set and committed into an
// output file, the file written, its size patched in place, and everything read back by an
// independent reader (olefile).
#include "props_TagWrite.h"

#include "TestSupport.h"
#include "foundation/Exception.h"
#include "storage/CompoundSearch.h"
#include "storage/OLEUserDefinedProperties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

using namespace propstest;
using svtrengine::CompoundSearch;
using svtrengine::OLEUserDefinedProperties;
using svtrtest::hexOf;

namespace {

// The leading character with value 5 is part of the stream's name; the literal is split because
// 'D' is a hex digit and would otherwise extend the \x escape.
const std::wstring kDsi = L"\x0005"
                          L"DocumentSummaryInformation";

// Builds a new compound file at path holding one top-level stream per pair, in the order given;
// each stream is written whole in one Write call.
void writeCompound(const std::string& path, const std::vector<std::pair<std::wstring, Bytes>>& streams)
{
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage), 0);
    for (const auto& s : streams) {
        IStream* stream = nullptr;
        ASSERT_EQ(storage->CreateStream(s.first.c_str(), STGM_CREATE | STGM_WRITE, 0, 0, &stream), 0);
        ULONG written = 0;
        ASSERT_EQ(stream->Write(s.second.data(), static_cast<ULONG>(s.second.size()), &written), 0);
        ASSERT_NE(stream->Close(), 0);
        // Each interface object the storage layer hands out is released and then deleted by the
        // caller, here and in every helper below.
        stream->Release();
        delete stream;
    }
    ASSERT_EQ(storage->Release(), 0);
    delete storage;
}

// The stream's bytes, or an empty vector when there is none.
Bytes readStream(const std::string& path, const std::wstring& name)
{
    // The stream's size comes from Stat and the buffer is sized to it before one Read. A missing
    // file, a missing stream and an existing but empty stream all give the same empty result.
    IStorage* storage = nullptr;
    EXPECT_EQ(StgOpenStorage(path, nullptr, STGM_READ, nullptr, 0, &storage), 0);
    Bytes bytes;
    IStream* stream = nullptr;
    if (storage && storage->OpenStream(name.c_str(), nullptr, STGM_READ, 0, &stream) == 0) {
        STATSTG stat;
        stream->Stat(&stat, STATFLAG_NONAME);
        bytes.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
        ULONG got = 0;
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
        stream->Release();
        delete stream;
    }
    if (storage) {
        storage->Release();
        delete storage;
    }
    return bytes;
}

// Property 1 is the section's code page, 1252 here; property 23 is an I4 value.
Bytes docSummary() { return section({{1, vtI2(1252)}, {23, vtI4(0x000C0000)}}); }
// The dictionary names ids 2 and 3, but id 3 ("Scan") is only added when bigValue is non-empty, so
// the default section has a dictionary entry without a value. Property 1 gives code page 1200.
Bytes userSection(const Bytes& bigValue = Bytes())
{
    std::vector<std::pair<std::uint32_t, Bytes>> p = {
        {0, dictionary({{2, "Company"}, {3, "Scan"}}, true)}, {1, vtI2(1200)}, {2, vtLpstr("Acme")}};
    if (!bigValue.empty())
        p.emplace_back(3, vtBlob(bigValue));
    return section(p);
}

// When hasStream is false, no property set stream is written and dsi is never called, so it may be
// nullptr.
struct InputCase {
    const char* name;
    bool hasStream;
    std::function<Bytes()> dsi;
    std::vector<std::string> keptLines;  // further lines the reader must still find
};

class PropsTagRoundTrip : public ::testing::TestWithParam<InputCase> {};

// The input holds a 3000-byte main stream and, per case, a property set stream. It is tagged into
// a copy, the copy's size is patched into the tag at the offset the commit reported, and the
// result is read back by the independent reader.
TEST_P(PropsTagRoundTrip, CommitsPatchesAndReadsBack)
{
    const InputCase& c = GetParam();
    svtrtest::ScopedTempDir dir;
    std::string in = dir.file("in.ppt"), out = dir.file("out.ppt");
    std::vector<std::pair<std::wstring, Bytes>> streams = {{L"PowerPoint Document", Bytes(3000, 0x11)}};
    if (c.hasStream)
        streams.emplace_back(kDsi, c.dsi());
    writeCompound(in, streams);

    TagWrite w = writeTag(in, out);
    // The size is taken before patching; the check after Close shows the patch changes no length,
    // so this size is also the file's final size that patchedTagLine expects.
    std::uint64_t size = svtrtest::fileSize(out);
    CompoundSearch search(out);
    CompoundSearch::Result result = search.ReplaceFilesizeProperty(w.offset, size);
    EXPECT_TRUE(search.Close());
    EXPECT_EQ(svtrtest::fileSize(out), size);
    std::string lines = readBack(out);

    // Without a property set stream, the commit writes nothing, the patch reports NoStream, and
    // the reader must not report the stream.
    if (!c.hasStream) {
        EXPECT_FALSE(w.written);
        EXPECT_EQ(result, CompoundSearch::NoStream);
        EXPECT_EQ(lines.find("dsi=yes"), std::string::npos) << lines;
        return;
    }
    ASSERT_TRUE(w.written);
    EXPECT_EQ(result, CompoundSearch::Patched);
    EXPECT_NE(lines.find(patchedTagLine(size) + "\n"), std::string::npos) << lines;
    // The text carries the same bytes, the size's digits in upper case.
    std::string text = hexOf(tagBytes());
    // Sixteen hex digits plus the terminating zero that snprintf writes after the last pair.
    char digits[17];
    for (int i = 0; i < 8; ++i)
        std::snprintf(digits + 2 * i, 3, "%02X", static_cast<unsigned>((size >> (8 * i)) & 0xFF));
    // The size chunk is tag bytes 2 to 9, which are hex characters 4 to 19. The size goes in least
    // significant byte first, so a size of 0x1234 gives "3412000000000000".
    text.replace(4, 16, digits);
    EXPECT_NE(lines.find("user:SVTAG2=str:" + text + "\n"), std::string::npos) << lines;
    for (const std::string& kept : c.keptLines)
        EXPECT_NE(lines.find(kept + "\n"), std::string::npos) << kept << "\n" << lines;
}

// The cases cover no stream, a set without a user-defined section, the user-defined section listed
// first, and a large user-defined section listed second. Each kept line checks that an existing
// property survives the commit.
INSTANTIATE_TEST_SUITE_P(
    Props, PropsTagRoundTrip,
    ::testing::Values(
        InputCase{"NoPropertySetStream", false, nullptr, {}},
        InputCase{"NoUserSection", true, [] { return propertySet({{kDocSummaryId, docSummary()}}); }, {}},
        InputCase{"UserSectionFirst", true,
                  [] { return propertySet({{kUserDefinedId, userSection()}, {kDocSummaryId, docSummary()}}); },
                  {"user:Company=str:Acme"}},
        // Over 4 KiB: the stream leaves the mini stream and the patch goes through the FAT.
        InputCase{"UserSectionOver4KiB", true,
                  [] {
                      return propertySet({{kDocSummaryId, docSummary()}, {kUserDefinedId, userSection(Bytes(5000, 0x5A))}});
                  },
                  {"user:Company=str:Acme", "user:Scan=blob:" + hexOf(Bytes(5000, 0x5A))}}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// Setting the same properties on the output again gives the same stream.
TEST(PropsUserDefined, SettingTheSamePropertiesTwiceGivesTheSameBytes)
{
    // The second run tags a file that already carries SVTAG and SVTAG2. An equal offset and
    // byte-identical streams show that setting them again replaces their values without growing
    // the stream.
    svtrtest::ScopedTempDir dir;
    writeCompound(dir.file("in.ppt"), {{kDsi, propertySet({{kDocSummaryId, docSummary()}, {kUserDefinedId, userSection()}})}});
    TagWrite first = writeTag(dir.file("in.ppt"), dir.file("once.ppt"));
    TagWrite second = writeTag(dir.file("once.ppt"), dir.file("twice.ppt"));
    ASSERT_TRUE(first.written && second.written);
    EXPECT_EQ(first.offset, second.offset);
    Bytes once = readStream(dir.file("once.ppt"), kDsi);
    EXPECT_FALSE(once.empty());
    EXPECT_TRUE(once == readStream(dir.file("twice.ppt"), kDsi));
}

// A stream that does not hold together reaches the output exactly as it was.
TEST(PropsUserDefined, InconsistentStreamIsCopiedUnchanged)
{
    svtrtest::ScopedTempDir dir;
    Bytes dsi = propertySet({{kDocSummaryId, docSummary()}, {kUserDefinedId, userSection()}});
    // The first section's offset field sits at byte 44 after the 28-byte header and a 16-byte
    // FMTID. The second section's offset field is 20 bytes further on, and +2 is its third
    // little-endian byte, so 0x10 there adds 0x100000.
    dsi[44 + 20 + 2] = 0x10;  // the user section's offset now lies a megabyte past the end
    dsi.resize(dsi.size() + 8000, 0x33);  // big enough for regular sectors
    writeCompound(dir.file("in.ppt"), {{kDsi, dsi}});
    TagWrite w = writeTag(dir.file("in.ppt"), dir.file("out.ppt"));
    EXPECT_FALSE(w.written);
    EXPECT_TRUE(readStream(dir.file("out.ppt"), kDsi) == dsi);
}

// PropVariantInit leaves the value as VT_EMPTY, which the read tests use to see whether
// getProperty filled it.
PROPVARIANT emptyValue()
{
    PROPVARIANT v;
    PropVariantInit(&v);
    return v;
}

// expectedResult is getProperty's return value, which follows whether the property set stream
// exists. Whether the name was found shows only in expectedType.
struct ReadCase {
    const char* name;
    bool hasStream;
    const wchar_t* property;
    bool expectedResult;
    VARTYPE expectedType;
};

class PropsGetProperty : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PropsGetProperty, ReportsPresenceByResultAndType)
{
    const ReadCase& c = GetParam();
    svtrtest::ScopedTempDir dir;
    std::vector<std::pair<std::wstring, Bytes>> streams = {{L"PowerPoint Document", Bytes(10, 1)}};
    if (c.hasStream)
        streams.emplace_back(kDsi, propertySet({{kDocSummaryId, docSummary()}, {kUserDefinedId, userSection()}}));
    writeCompound(dir.file("in.ppt"), streams);
    IStorage* in = nullptr;
    ASSERT_EQ(StgOpenStorage(dir.file("in.ppt"), nullptr, STGM_READ, nullptr, 0, &in), 0);
    {
        // A null output storage is enough for reading; only the input is consulted.
        OLEUserDefinedProperties bag(in, nullptr);
        PROPVARIANT v = emptyValue();
        EXPECT_EQ(bag.getProperty(c.property, &v), c.expectedResult);
        EXPECT_EQ(v.vt, c.expectedType);
        if (v.vt == VT_LPSTR) {
            EXPECT_STREQ(v.pszVal, "Acme");
            delete[] v.pszVal;  // the reader's text belongs to the caller
        }
    }
    in->Release();
    delete in;
}

// Matching is case-sensitive here: "company" finds nothing, yet getProperty still returns true
// because the stream exists.
INSTANTIATE_TEST_SUITE_P(Props, PropsGetProperty,
                         ::testing::Values(ReadCase{"Present", true, L"Company", true, VT_LPSTR},
                                           ReadCase{"OtherCase", true, L"company", true, VT_EMPTY},
                                           ReadCase{"Absent", true, L"SVTAG", true, VT_EMPTY},
                                           ReadCase{"NoStream", false, L"Company", false, VT_EMPTY}),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// With no output storage, a set value and a commit must neither throw nor report written values,
// and the input file must stay byte for byte the same.
TEST(PropsUserDefined, CommitWithoutOutputStorageWritesNothing)
{
    svtrtest::ScopedTempDir dir;
    writeCompound(dir.file("in.ppt"), {{kDsi, propertySet({{kDocSummaryId, docSummary()}})}});
    Bytes before = svtrtest::readFile(dir.file("in.ppt"));
    IStorage* in = nullptr;
    ASSERT_EQ(StgOpenStorage(dir.file("in.ppt"), nullptr, STGM_READ, nullptr, 0, &in), 0);
    {
        OLEUserDefinedProperties bag(in, nullptr);
        PROPVARIANT v = emptyValue();
        v.vt = VT_I4;
        v.lVal = 5;
        bag.setProperty(L"N", v);
        EXPECT_NO_THROW(bag.commit());
        EXPECT_FALSE(bag.valuesWritten());
    }
    in->Release();
    delete in;
    EXPECT_TRUE(svtrtest::readFile(dir.file("in.ppt")) == before);
}

} // namespace
