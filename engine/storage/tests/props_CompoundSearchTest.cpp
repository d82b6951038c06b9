#include "props_CfbBuilder.h"

#include "TestSupport.h"
#include "storage/CompoundSearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using svtrengine::CompoundSearch;
using propstest::CfbBuilder;
using svtrtest::hexOf;

namespace {

const std::u16string kDsi = u"\x0005"
                            u"DocumentSummaryInformation";

// The file tag's two values as the property writer lays them out: "SVTAG", a 23-byte blob whose
// size chunk holds zero, then "SVTAG2", the same bytes as lower-case hexadecimal text.
std::vector<unsigned char> tagValues()
{
    const unsigned char tag[23] = {0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02,
                                   0x50, 0x60, 0x02, 0x07, 1, 2, 3, 4, 5, 6, 7};
    std::vector<unsigned char> v = {0x41, 0, 0, 0, 23, 0, 0, 0};
    v.insert(v.end(), tag, tag + 23);
    v.push_back(0);
    const unsigned char text[] = {0x1E, 0, 0, 0, 47, 0, 0, 0};
    v.insert(v.end(), text, text + 8);
    static const char hex[] = "0123456789abcdef";
    for (unsigned char b : tag) {
        v.push_back(hex[b >> 4]);
        v.push_back(hex[b & 15]);
    }
    v.push_back(0);
    v.push_back(0);
    return v;
}

// A stream of the given size with the tag's values at the offset and recognisable filler elsewhere.
std::vector<unsigned char> streamWithTag(std::size_t size, std::size_t offset)
{
    std::vector<unsigned char> s(size);
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<unsigned char>(i * 7 + 3);
    std::vector<unsigned char> v = tagValues();
    std::copy(v.begin(), v.end(), s.begin() + offset);
    return s;
}

// What the patch of 1,234,567 must leave in the stream.
std::vector<unsigned char> patchedBy1234567(std::vector<unsigned char> s, std::size_t offset)
{
    const unsigned char sizeBytes[8] = {0x87, 0xD6, 0x12, 0, 0, 0, 0, 0};
    const char* digits = "87D6120000000000";
    std::copy(sizeBytes, sizeBytes + 8, s.begin() + offset + 10);
    std::copy(digits, digits + 16, s.begin() + offset + 44);
    return s;
}

std::vector<unsigned char> buildFile(const std::vector<unsigned char>& dsi, std::size_t fillerBytes = 0,
                                     const std::u16string& dsiName = kDsi)
{
    CfbBuilder b;
    b.add(u"PowerPoint Document", std::vector<unsigned char>(700, 0xAB));
    b.add(dsiName, dsi);
    b.add(u"Small", std::vector<unsigned char>(100, 0xCD));
    if (fillerBytes)
        b.add(u"Filler", std::vector<unsigned char>(fillerBytes, 0xEE));
    return b.build();
}

std::string olefileStream(const std::string& path)
{
    std::string script = "import olefile,sys; sys.stdout.write(olefile.OleFileIO(sys.argv[1])"
                         ".openstream('\\x05DocumentSummaryInformation').read().hex())";
    svtrtest::CommandResult r = svtrtest::run(std::string(svtrtest::python()) + " -c " + svtrtest::shellQuote(script) +
                                              " " + svtrtest::shellQuote(path));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

struct PlacementCase {
    const char* name;
    std::size_t streamSize;
    std::size_t offset;
    std::size_t fillerBytes;
};

class PatchPlacement : public ::testing::TestWithParam<PlacementCase> {};

// The patch must change exactly the 24 bytes of the size and its digits, wherever the stream's
// chain puts them; the reference is the same file built from the expected stream content.
TEST_P(PatchPlacement, ChangesExactlyTheSizeBytesAndDigits)
{
    const PlacementCase& c = GetParam();
    svtrtest::ScopedTempDir dir;
    std::string path = dir.file("a.ppt");
    std::vector<unsigned char> dsi = streamWithTag(c.streamSize, c.offset);
    svtrtest::writeFile(path, buildFile(dsi, c.fillerBytes));

    CompoundSearch search(path);
    ASSERT_TRUE(search.IsValid());
    EXPECT_EQ(search.ReplaceFilesizeProperty(static_cast<std::uint32_t>(c.offset), 1234567), CompoundSearch::Patched);
    EXPECT_TRUE(search.Close());

    std::vector<unsigned char> expectedStream = patchedBy1234567(dsi, c.offset);
    std::vector<unsigned char> expectedFile = buildFile(expectedStream, c.fillerBytes);
    std::vector<unsigned char> actual = svtrtest::readFile(path);
    ASSERT_EQ(actual.size(), expectedFile.size());
    EXPECT_TRUE(actual == expectedFile);
    if (c.fillerBytes == 0) {  // an independent reader sees the patched stream
        EXPECT_EQ(olefileStream(path), hexOf(expectedStream));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Props, PatchPlacement,
    ::testing::Values(
        PlacementCase{"MiniStream", 300, 100, 0},
        // Offset 60 into a mini sector: the first size byte is 6 bytes into the next mini sector.
        PlacementCase{"MiniSectorPosition60", 300, 60, 0},
        PlacementCase{"SizeBytesStraddleMiniSectors", 300, 50, 0},
        PlacementCase{"DigitsStraddleMiniSectors", 300, 75, 0},
        // Mini sectors 7 and 8 lie in different sectors of the mini stream.
        PlacementCase{"StraddleMiniStreamSectors", 1500, 500, 0},
        PlacementCase{"RegularSector", 5000, 1000, 0},
        PlacementCase{"SizeBytesStraddleSectors", 5000, 1010, 0},
        // The size bytes end exactly at a sector boundary; the digits go on in the next sector.
        PlacementCase{"SizeBytesEndAtBoundary", 5000, 494, 0},
        PlacementCase{"DigitsStraddleSectors", 5000, 1480, 0},
        PlacementCase{"TagAtStreamEnd", 4100, 4100 - 88, 0},
        // More than 109 FAT sectors: the FAT is found through a DIFAT sector.
        PlacementCase{"FatListedInDifatSector", 5000, 1010, 7400000}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    CompoundSearch::Result expected;
    std::function<void(std::vector<unsigned char>& stream, std::size_t& offset)> editStream;
    std::function<void(std::vector<unsigned char>& file)> editFile;
};

std::uint32_t le32At(const std::vector<unsigned char>& f, std::size_t at)
{
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (static_cast<std::uint32_t>(f[at + 3]) << 24);
}
void put32At(std::vector<unsigned char>& f, std::size_t at, std::uint32_t v)
{
    for (int b = 0; b < 4; ++b)
        f[at + b] = static_cast<unsigned char>(v >> (8 * b));
}

class PatchRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Whatever does not check out, the file is left exactly as it was and the result says why.
TEST_P(PatchRefusal, LeavesTheFileUnchanged)
{
    const RefusalCase& c = GetParam();
    std::size_t offset = 1000;
    std::vector<unsigned char> dsi = streamWithTag(5000, offset);
    if (c.editStream)
        c.editStream(dsi, offset);
    std::vector<unsigned char> file = buildFile(dsi);
    if (c.editFile)
        c.editFile(file);
    svtrtest::ScopedTempDir dir;
    std::string path = dir.file("a.ppt");
    svtrtest::writeFile(path, file);

    CompoundSearch search(path);
    CompoundSearch::Result result = search.ReplaceFilesizeProperty(static_cast<std::uint32_t>(offset), 1234567);
    EXPECT_EQ(result, c.expected) << CompoundSearch::ResultText(result);
    search.Close();
    EXPECT_TRUE(svtrtest::readFile(path) == file);
}

// These small files have one FAT sector, the first sector of the file.
const std::size_t kFatAt = 512;

INSTANTIATE_TEST_SUITE_P(
    Props, PatchRefusal,
    ::testing::Values(
        RefusalCase{"NotABlob", CompoundSearch::UnexpectedContent,
                    [](std::vector<unsigned char>& s, std::size_t& o) { s[o] = 0x1E; }, nullptr},
        RefusalCase{"BlobTooLong", CompoundSearch::UnexpectedContent,
                    [](std::vector<unsigned char>& s, std::size_t& o) { s[o + 4] = 25; }, nullptr},
        RefusalCase{"NotTheSizeChunk", CompoundSearch::UnexpectedContent,
                    [](std::vector<unsigned char>& s, std::size_t& o) { s[o + 8] = 1; }, nullptr},
        RefusalCase{"TextTypeWrong", CompoundSearch::UnexpectedContent,
                    [](std::vector<unsigned char>& s, std::size_t& o) { s[o + 32] = 0x1F; }, nullptr},
        RefusalCase{"TextLengthWrong", CompoundSearch::UnexpectedContent,
                    [](std::vector<unsigned char>& s, std::size_t& o) { s[o + 36] = 46; }, nullptr},
        RefusalCase{"DigitsDisagreeWithBlob", CompoundSearch::UnexpectedContent,
                    [](std::vector<unsigned char>& s, std::size_t& o) { s[o + 45] = '1'; }, nullptr},
        RefusalCase{"OffsetShiftedByFour", CompoundSearch::UnexpectedContent,
                    [](std::vector<unsigned char>&, std::size_t& o) { o += 4; }, nullptr},
        RefusalCase{"OffsetPastStreamEnd", CompoundSearch::OutOfRange,
                    [](std::vector<unsigned char>&, std::size_t& o) { o = 4990; }, nullptr},
        RefusalCase{"OffsetFarBeyond", CompoundSearch::OutOfRange,
                    [](std::vector<unsigned char>&, std::size_t& o) { o = 0xFFFFFFF0u; }, nullptr},
        RefusalCase{"NoSuchStream", CompoundSearch::NoStream, nullptr,
                    [](std::vector<unsigned char>& f) {
                        // Rename the property-set stream: its first name unit is 0x0005.
                        for (std::size_t i = 0; i + 2 < f.size(); i += 128)
                            if (f[i] == 5 && f[i + 1] == 0 && f[i + 2] == 'D')
                                f[i] = 'X';
                    }},
        RefusalCase{"BadSignature", CompoundSearch::NotCompoundFile, nullptr,
                    [](std::vector<unsigned char>& f) { f[0] = 0; }},
        RefusalCase{"FatSectorBeyondFile", CompoundSearch::NotCompoundFile, nullptr,
                    [](std::vector<unsigned char>& f) { put32At(f, 76, 0x00100000); }},
        RefusalCase{"FatSectorCountBeyondFile", CompoundSearch::NotCompoundFile, nullptr,
                    [](std::vector<unsigned char>& f) { put32At(f, 44, 0x7FFFFFFF); }},
        RefusalCase{"DirectoryChainLoops", CompoundSearch::NotCompoundFile, nullptr,
                    [](std::vector<unsigned char>& f) {
                        std::uint32_t dir = le32At(f, 48);
                        put32At(f, kFatAt + 4 * dir, dir);
                    }},
        RefusalCase{"StreamChainLeavesTheFile", CompoundSearch::OutOfRange, nullptr,
                    [](std::vector<unsigned char>& f) {
                        // The stream is the second entry after the root; the tag lies in its
                        // second sector, so the first link must be followed.
                        std::size_t entry = (le32At(f, 48) + 1) * 512 + 2 * 128;
                        put32At(f, kFatAt + 4 * le32At(f, entry + 116), 0x00FFFFFF);
                    }},
        RefusalCase{"CutShort", CompoundSearch::NotCompoundFile, nullptr,
                    [](std::vector<unsigned char>& f) { f.resize(700); }}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Compound files compare names in upper case: a property set stream stored in other letters
// is the same stream.
TEST(PropsCompoundSearch, FindsThePropertySetStoredInOtherLetters)
{
    const std::u16string shouting = u"\x0005"
                                    u"DOCUMENTSUMMARYINFORMATION";
    const std::vector<unsigned char> dsi = streamWithTag(300, 100);
    svtrtest::ScopedTempDir dir;
    std::string path = dir.file("a.ppt");
    svtrtest::writeFile(path, buildFile(dsi, 0, shouting));
    CompoundSearch search(path);
    ASSERT_TRUE(search.IsValid());
    EXPECT_EQ(search.ReplaceFilesizeProperty(100, 1234567), CompoundSearch::Patched);
    EXPECT_TRUE(search.Close());
    EXPECT_TRUE(svtrtest::readFile(path) == buildFile(patchedBy1234567(dsi, 100), 0, shouting));
}

TEST(PropsCompoundSearch, MissingFileIsNotOpened)
{
    svtrtest::ScopedTempDir dir;
    CompoundSearch search(dir.file("absent.ppt"));
    EXPECT_FALSE(search.IsValid());
    EXPECT_EQ(search.ReplaceFilesizeProperty(0, 1), CompoundSearch::NotOpened);
    EXPECT_FALSE(svtrtest::fileExists(dir.file("absent.ppt")));
}

// Only the root storage's children are searched: a stream of that name inside a sub-storage
// (an embedded document) is not the document's property set.
TEST(PropsCompoundSearch, FindsOnlyStreamsReachableFromTheRoot)
{
    std::vector<unsigned char> file = buildFile(streamWithTag(300, 100));
    // Detach the stream list from the root: only entries reachable from the root count.
    put32At(file, (le32At(file, 48) + 1) * 512 + 76, 0xFFFFFFFF);
    svtrtest::ScopedTempDir dir;
    std::string path = dir.file("a.ppt");
    svtrtest::writeFile(path, file);
    CompoundSearch search(path);
    ASSERT_TRUE(search.IsValid());
    EXPECT_EQ(search.ReplaceFilesizeProperty(100, 1234567), CompoundSearch::NoStream);
    search.Close();
    EXPECT_TRUE(svtrtest::readFile(path) == file);
}

} // namespace
