// The compound-file form of the tag: chunks read from "SVTAG" or "SVTAG2", written back, and
// the in-place size patch landing on the size.
#include "filetag/FileTag.h"
#include "filetag/FileTagOLE.h"

#include "TestSupport.h"
#include "foundation/Exception.h"
#include "storage/CompoundSearch.h"
#include "storage/IStorage.h"
#include "tag_Support.h"

#include <gtest/gtest.h>

using namespace svtrengine;
using namespace tagtest;

namespace {

typedef std::vector<unsigned char> Bytes;

// A complete tag of three chunks, each a type byte, a length byte and that many data bytes. Type 0
// holds an eight-byte little-endian size (00 10 then zeros gives 4096). Type 1 holds two version
// bytes (0x50 0x60 reads as 5.0.6 without the flag). Type 2 holds seven settings bytes.
const Bytes kExample = {0x00, 0x08, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02,
                        0x50, 0x60, 0x02, 0x07, 0xE8, 0x00, 0x04, 0x00, 0x03, 0x80, 0x00};

// Concatenates the parts in the order given, so chunk sequences can be built from pieces.
Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes vectorOf(const ByteString& b)
{
    return Bytes(b.begin(), b.end());
}

// Opens the input, and an output that receives a copy of it, for the duration of a test step.
class StoragePair {
public:
    // Opens the input read-only. An empty output name skips the output, leaving out() null for
    // tests that only read. Otherwise the output is created, replacing any file of that name, and
    // filled with a full copy of the input before any tag is written.
    StoragePair(const std::string& input, const std::string& output)
    {
        EXPECT_EQ(0, StgOpenStorage(input, nullptr, STGM_READ, nullptr, 0, &m_in));
        if (!output.empty()) {
            EXPECT_EQ(0, StgCreateDocfile(output, STGM_CREATE | STGM_READWRITE, 0, &m_out));
            EXPECT_EQ(0, m_in->CopyTo(0, nullptr, nullptr, m_out));
        }
    }
    // Closing in the destructor is what lets a test read the output back once the block holding
    // the pair has ended.
    ~StoragePair() { finish(); }
    // Writes the output file.
    void finish()
    {
        // The output is released before the input, and only the output's release result is checked
        // to be zero.
        if (m_out) {
            EXPECT_EQ(0, m_out->Release());
            delete m_out;
            m_out = nullptr;
        }
        if (m_in) {
            m_in->Release();
            delete m_in;
            m_in = nullptr;
        }
    }
    IStorage* in() const { return m_in; }
    IStorage* out() const { return m_out; }

private:
    IStorage* m_in = nullptr;
    IStorage* m_out = nullptr;
};

// One reading scenario. The tag sits either in the binary "SVTAG" property or as hex text in
// "SVTAG2", and the remaining fields give the expected results.
struct ReadCase {
    const char* what;
    const Bytes* blob;          // "SVTAG"
    const char* text;           // "SVTAG2"
    bool hasSize, hasVersion, hasSettings;
    std::uint64_t size;
    IFileTag::VersionInfo version;
    // How many chunks of unknown type the reader is expected to keep.
    std::size_t carried;
};

TEST(TagCompound, ReadsChunksFromEitherProperty)
{
    const Bytes versionOnly = {0x01, 0x02, 0x5F, 0x61};
    const Bytes withOther = join({{0x07, 0x03, 0xAA, 0xBB, 0xCC}, kExample});
    // A type 0 chunk of four bytes and a type 2 chunk of six do not match the eight and seven
    // bytes the known chunks need. Both are skipped, so only the trailing version chunk is taken.
    const Bytes wrongLengths = {0x00, 0x04, 1, 2, 3, 4, 0x02, 0x06, 1, 2, 3, 4, 5, 6, 0x01, 0x02, 0x50, 0x60};
    // After the version chunk, a type 0 chunk announces nine bytes but only five follow. The walk
    // stops there, and the version already read is kept.
    const Bytes cutShort = join({{0x01, 0x02, 0x50, 0x60}, {0x00, 0x09, 1, 2, 3, 4, 5}});
    // A lone type byte with no length byte after it does not form a chunk and is dropped.
    const Bytes trailingByte = join({{0x01, 0x02, 0x50, 0x60}, {0x00}});
    const std::string exampleText = svtrtest::hexOf(kExample);
    std::string upper = exampleText;
    for (char& c : upper)
        c = static_cast<char>(toupper(c));
    // The text cases carry kExample as hex digits, and either case of digit is read. An odd digit
    // count or a non-hex pair rejects the whole text, so no chunk at all is found.
    const ReadCase cases[] = {
        {"example blob", &kExample, nullptr, true, true, true, 4096, {5, 0, 6, false}, 0},
        {"version nibbles and flag", &versionOnly, nullptr, false, true, false, 0, {5, 15, 6, true}, 0},
        {"other chunk carried", &withOther, nullptr, true, true, true, 4096, {5, 0, 6, false}, 1},
        {"known chunks of wrong length ignored", &wrongLengths, nullptr, false, true, false, 0, {5, 0, 6, false}, 0},
        {"chunk past the end ends the walk", &cutShort, nullptr, false, true, false, 0, {5, 0, 6, false}, 0},
        {"trailing byte ignored", &trailingByte, nullptr, false, true, false, 0, {5, 0, 6, false}, 0},
        {"text only", nullptr, exampleText.c_str(), true, true, true, 4096, {5, 0, 6, false}, 0},
        {"upper-case text", nullptr, upper.c_str(), true, true, true, 4096, {5, 0, 6, false}, 0},
        {"odd-length text", nullptr, "0008001", false, false, false, 0, {}, 0},
        {"text with zz", nullptr, "0108zz60", false, false, false, 0, {}, 0},
    };
    for (const ReadCase& c : cases) {
        svtrtest::ScopedTempDir dir;
        makeCompoundFile(dir.file("base.ppt"), true);
        // Blob cases are stored in "SVTAG" with no text, and text cases in "SVTAG2" with no blob.
        std::string text = c.text ? c.text : "";
        addUserProperties(dir.file("base.ppt"), dir.file("in.ppt"), c.blob ? "SVTAG" : "SVTAG2", c.blob,
                          c.blob ? nullptr : &text);
        StoragePair pair(dir.file("in.ppt"), "");
        // With no output storage, the tag here is only read.
        FileTagOLE tag(pair.in(), nullptr);
        IFileTag::LastOptimizedSize size;
        IFileTag::VersionInfo version;
        IFileTag::SettingsInfo settings;
        ASSERT_EQ(c.hasSize, tag.lastOptimizedSize(&size)) << c.what;
        ASSERT_EQ(c.hasVersion, tag.versionInfo(&version)) << c.what;
        ASSERT_EQ(c.hasSettings, tag.settingsInfo(&settings)) << c.what;
        if (c.hasSize) {
            EXPECT_EQ(c.size, size.value()) << c.what;
        }
        if (c.hasVersion) {
            EXPECT_EQ(c.version.major, version.major) << c.what;
            EXPECT_EQ(c.version.minor, version.minor) << c.what;
            EXPECT_EQ(c.version.build, version.build) << c.what;
            EXPECT_EQ(c.version.flag, version.flag) << c.what;
        }
        if (c.hasSettings) {
            EXPECT_EQ((Bytes{0xE8, 0x00, 0x04, 0x00, 0x03, 0x80, 0x00}), vectorOf(settings.encode())) << c.what;
        }
        EXPECT_EQ(c.carried, tag.carriedChunks().size()) << c.what;
        if (c.blob) {
            // Re-encoding reproduces kExample exactly when all three known chunks are present. For
            // "other chunk carried" this also shows that the type 7 chunk is left out of the bytes
            // once a size is present.
            EXPECT_EQ(c.hasSize && c.hasVersion && c.hasSettings, vectorOf(tag.tagBytes()) == kExample) << c.what;
        }
    }
}

TEST(TagCompound, LaysOutChunksKnownFirst)
{
    svtrtest::ScopedTempDir dir;
    makeCompoundFile(dir.file("in.ppt"), true);
    StoragePair pair(dir.file("in.ppt"), "");
    FileTagOLE tag(pair.in(), nullptr);
    // A storage with no tag yields no chunks, so the encoding is empty.
    EXPECT_EQ(0u, tag.tagBytes().length());
    IFileTag::VersionInfo version;
    version.major = 17;
    version.minor = 3;
    version.build = 6;
    version.flag = true;
    tag.versionInfo(version);
    // Only the version chunk is laid out. 0x13 holds the low four bits of major 17 (that is, 1)
    // and minor 3, and 0x61 holds build 6 and the set flag.
    EXPECT_EQ((Bytes{0x01, 0x02, 0x13, 0x61}), vectorOf(tag.tagBytes()));
}

// Without a size, chunks of other types follow the known ones; with a size they would move
// its digits away from where the patch writes (even a short tag would), so they are left out.
TEST(TagCompound, CarriesOtherChunksOnlyWhereThePatchStillFindsTheSize)
{
    const Bytes other = {0x07, 0x03, 0xAA, 0xBB, 0xCC};
    svtrtest::ScopedTempDir dir;
    makeCompoundFile(dir.file("base.ppt"), true);
    const Bytes input = join({other, {0x01, 0x02, 0x50, 0x60}});
    addUserProperties(dir.file("base.ppt"), dir.file("in.ppt"), "SVTAG", &input, nullptr);
    StoragePair pair(dir.file("in.ppt"), "");
    FileTagOLE tag(pair.in(), nullptr);
    IFileTag::VersionInfo version;
    ASSERT_TRUE(tag.versionInfo(&version));
    // The known version chunk comes first and the other chunk follows it, reversing the input's
    // order.
    EXPECT_EQ(join({{0x01, 0x02, 0x50, 0x60}, other}), vectorOf(tag.tagBytes()));
    tag.lastOptimizedSize(FileTag::toLastOptimizedSize(0));
    // Once a size is set, the size chunk leads with eight zero bytes and the other chunk is gone.
    EXPECT_EQ(join({{0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0}, {0x01, 0x02, 0x50, 0x60}}), vectorOf(tag.tagBytes()));
}

TEST(TagCompound, SaveWithoutRecordsWritesNothing)
{
    svtrtest::ScopedTempDir dir;
    makeCompoundFile(dir.file("in.ppt"), true);
    {
        StoragePair pair(dir.file("in.ppt"), dir.file("out.ppt"));
        FileTagOLE tag(pair.in(), pair.out());
        IFileTag::VersionInfo version;
        EXPECT_FALSE(tag.versionInfo(&version));
        // Set by hand so the check below shows that save, with no records, returns without
        // touching the offset.
        tag.m_nPropertyOffset = 77;
        tag.save();
        EXPECT_EQ(77u, tag.propertyOffset());
    }
    std::map<std::string, std::string> props = oleProperties(dir.file("out.ppt"));
    // Neither property is written, so the output holds only what was copied from the input.
    EXPECT_EQ(0u, props.count("SVTAG"));
    EXPECT_EQ(0u, props.count("SVTAG2"));
}

// What the presentation writer does: tag the output, write it, patch the final size in.
struct PatchCase {
    const char* what;
    const Bytes* earlierTag;  // the input's "SVTAG", if any
};

TEST(TagCompound, SizePatchLandsOnTheTagWhateverTheInputCarried)
{
    // kExample followed by a type 7 chunk and an empty type 9 chunk. None of these extra chunks
    // may show up in the new tag.
    const Bytes withOther = join({kExample, {0x07, 0x03, 0xAA, 0xBB, 0xCC}, {0x09, 0x00}});
    const PatchCase cases[] = {{"no earlier tag", nullptr}, {"earlier tag", &kExample}, {"earlier tag with other chunks", &withOther}};
    for (const PatchCase& c : cases) {
        svtrtest::ScopedTempDir dir;
        std::string input = dir.file("in.ppt"), output = dir.file("out.ppt");
        // Without an earlier tag, the base file is the input itself. Otherwise the tag is added to
        // a copy, which becomes the input.
        makeCompoundFile(c.earlierTag ? dir.file("base.ppt") : input, true);
        if (c.earlierTag)
            addUserProperties(dir.file("base.ppt"), input, "SVTAG", c.earlierTag, nullptr);
        std::uint32_t offset = 0;
        {
            StoragePair pair(input, output);
            FixedSettings run;
            std::shared_ptr<FileTagOLE> tag =
                FileTag::createFileTagOLE(OLEFileTagStorage(pair.in(), pair.out()), &run, false);
            tag->save();
            // Read before the pair closes. The patch below uses this offset to find where the size
            // bytes were written.
            offset = tag->propertyOffset();
            EXPECT_NE(0u, offset) << c.what;
        }
        std::map<std::string, std::string> before = oleProperties(output);
        // Before the patch, the size chunk holds eight zero bytes and the rest is kExample's
        // version and settings chunks, whatever the input's tag held.
        EXPECT_EQ("blob:" + svtrtest::hexOf(join({{0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0}, Bytes(kExample.begin() + 10, kExample.end())})),
                  before["SVTAG"])
            << c.what;

        // Taken from the finished output, after the block above closed the pair and wrote the
        // file.
        const std::uint64_t size = svtrtest::fileSize(output);
        CompoundSearch search(output);
        EXPECT_EQ(CompoundSearch::Patched, search.ReplaceFilesizeProperty(offset, size)) << c.what;
        EXPECT_TRUE(search.Close());

        std::map<std::string, std::string> after = oleProperties(output);
        Bytes expected = kExample;
        // The size lands little-endian in bytes 2 to 9. For example, a size of 0x5200 puts 0x00 in
        // byte 2 and 0x52 in byte 3.
        for (int i = 0; i < 8; ++i)
            expected[2 + i] = static_cast<unsigned char>(size >> (8 * i));
        EXPECT_EQ("blob:" + svtrtest::hexOf(expected), after["SVTAG"]) << c.what;
        std::string text = after["SVTAG2"];
        ASSERT_GT(text.size(), 4u + 46u) << c.what;
        // The text form holds the same 23 bytes as 46 hex digits after a four-character prefix.
        // The digits are lower-cased so their case does not affect the comparison.
        std::string digits = text.substr(4, 46);
        for (char& ch : digits)
            ch = static_cast<char>(tolower(ch));
        EXPECT_EQ(svtrtest::hexOf(expected), digits) << c.what;
        EXPECT_EQ(":47", text.substr(text.size() - 3)) << c.what;
    }
}

TEST(TagCompound, InputWithoutPropertySetStreamGetsNoTag)
{
    svtrtest::ScopedTempDir dir;
    // False builds the input without the property set stream. Save then writes no tag, and the
    // offset stays zero.
    makeCompoundFile(dir.file("in.ppt"), false);
    {
        StoragePair pair(dir.file("in.ppt"), dir.file("out.ppt"));
        FixedSettings run;
        std::shared_ptr<FileTagOLE> tag = FileTag::createFileTagOLE(OLEFileTagStorage(pair.in(), pair.out()), &run, false);
        tag->save();
        EXPECT_EQ(0u, tag->propertyOffset());
    }
    EXPECT_EQ(0u, oleProperties(dir.file("out.ppt")).count("SVTAG"));
}

TEST(TagCompound, DecodesChunksWithinTheBytesLeft)
{
    const unsigned char bytes[] = {0x02, 0x01, 0xAB, 0x05, 0x03, 0x01};
    const unsigned char* cursor = bytes;
    std::uint64_t left = sizeof bytes;
    std::uint8_t type = 0;
    std::uint64_t length = 0;
    const unsigned char* data = nullptr;
    ASSERT_TRUE(FileTagOLE::decodeChunk(&cursor, &left, &type, &length, &data));
    EXPECT_EQ(2, type);
    EXPECT_EQ(1u, length);
    // Data points into the caller's buffer right after the two header bytes, not at a copy.
    EXPECT_EQ(bytes + 2, data);
    // The cursor now sits on the type 5 chunk, which announces three bytes while only one is left,
    // so decoding fails.
    EXPECT_FALSE(FileTagOLE::decodeChunk(&cursor, &left, &type, &length, &data));  // 3 announced, 1 left

    FileTagVariant variant(bytes, 2);
    PROPVARIANT value;
    PropVariantInit(&value);
    // The string form is the bytes as lower-case hex digits, two per byte.
    variant.getString(&value);
    ASSERT_EQ(VT_LPSTR, value.vt);
    EXPECT_STREQ("0201", value.pszVal);
    FileTagVariant::freeValue(&value);
    // With zero bytes there is nothing to put in a blob, so the value is left empty.
    FileTagVariant empty(bytes, 0);
    empty.getBLOB(&value);
    EXPECT_EQ(VT_EMPTY, value.vt);
}

} // namespace
