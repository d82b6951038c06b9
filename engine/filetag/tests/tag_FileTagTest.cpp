// The settings record, the version and size helpers and the tagging loop.
#include "filetag/FileTag.h"

#include "TestSupport.h"
#include "tag_Support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace svtrengine;
using tagtest::FixedSettings;

namespace {

// Copies the vector's bytes into a ByteString, so the tests can pass braced byte lists straight to
// decode.
ByteString bytesOf(std::vector<unsigned char> v)
{
    return ByteString(v.data(), static_cast<unsigned long>(v.size()));
}

std::vector<unsigned char> vectorOf(const ByteString& b)
{
    return std::vector<unsigned char>(b.begin(), b.end());
}

// Sets every field in the argument order the case tables use, so no case depends on the defaults
// of IFileTag::SettingsInfo.
IFileTag::SettingsInfo settings(bool jpeg, bool resize, bool crop, bool flatten, std::uint32_t quality,
                                std::uint32_t width, std::uint32_t height, std::uint32_t dpi)
{
    IFileTag::SettingsInfo s;
    s.allowJpeg = jpeg;
    s.allowResizing = resize;
    s.allowCropping = crop;
    s.flattenEmbeddedObjects = flatten;
    s.jpegQuality = quality;
    s.targetWidth = width;
    s.targetHeight = height;
    s.dotsPerInch = dpi;
    return s;
}

struct EncodeCase {
    const char* what;
    IFileTag::SettingsInfo info;
    std::vector<unsigned char> bytes;
};

TEST(TagSettingsRecord, EncodesFlagsNibbleAndLittleEndianWords)
{
    // Byte 0 holds jpeg, resizing, cropping and flattening in bits 7 to 4 and the quality in the
    // low nibble. Quality 8 with the first three flags gives 0xE8, quality 16 leaves only the
    // flatten bit 0x10, and 21 keeps 21 & 15 = 5. Width, height and dpi follow as 16-bit
    // little-endian words, so 1024 is 00 04 and 0x12345 is cut to 45 23.
    const EncodeCase cases[] = {
        {"example", settings(true, true, true, false, 8, 1024, 768, 128), {0xE8, 0x00, 0x04, 0x00, 0x03, 0x80, 0x00}},
        {"command line quality", settings(true, true, true, false, 6, 1024, 768, 128),
         {0xE6, 0x00, 0x04, 0x00, 0x03, 0x80, 0x00}},
        {"quality 16 keeps no bit", settings(false, false, false, true, 16, 0, 0, 0), {0x10, 0, 0, 0, 0, 0, 0}},
        {"quality 21 is 5", settings(false, false, false, false, 21, 0, 0, 0), {0x05, 0, 0, 0, 0, 0, 0}},
        {"words cut to 16 bits", settings(false, true, false, false, 0, 65536 + 100, 0x12345, 0xFFFF),
         {0x40, 100, 0, 0x45, 0x23, 0xFF, 0xFF}},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(c.bytes, vectorOf(c.info.encode())) << c.what;
}

TEST(TagSettingsRecord, DecodesSevenBytesOnly)
{
    IFileTag::SettingsInfo info;
    // 0x9F splits into the jpeg bit 0x80, the flatten bit 0x10 and quality 15; then 100, 0 is
    // width 100 and 00 03 is height 768.
    ASSERT_TRUE(info.decode(bytesOf({0x9F, 100, 0, 0x00, 0x03, 0x80, 0x00})));
    EXPECT_TRUE(info.allowJpeg);
    EXPECT_FALSE(info.allowResizing);
    EXPECT_FALSE(info.allowCropping);
    EXPECT_TRUE(info.flattenEmbeddedObjects);
    EXPECT_EQ(15u, info.jpegQuality);
    EXPECT_EQ(100u, info.targetWidth);
    EXPECT_EQ(768u, info.targetHeight);
    EXPECT_EQ(128u, info.dotsPerInch);

    // Any length other than seven must fail and leave the record as it was. The test checks this
    // by comparing the record's encoding with that of the untouched original.
    for (unsigned long length : {0ul, 6ul, 8ul}) {
        IFileTag::SettingsInfo kept = info;
        EXPECT_FALSE(kept.decode(ByteString(std::vector<unsigned char>(length, 0xFF).data(), length))) << length;
        EXPECT_EQ(vectorOf(info.encode()), vectorOf(kept.encode())) << length;
    }
    // An all-zero record is still accepted and clears every flag, so decode overwrites the record
    // rather than merging into it.
    ASSERT_TRUE(info.decode(bytesOf({0, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(std::vector<unsigned char>(7, 0), vectorOf(info.encode()));
    EXPECT_FALSE(info.allowJpeg || info.allowResizing || info.allowCropping || info.flattenEmbeddedObjects);
}

TEST(TagHelpers, SettingsVersionAndSize)
{
    FixedSettings run;
    run.quality = 6;
    run.flatten = true;
    IFileTag::SettingsInfo info;
    // The fixed answers turn on jpeg, resizing and cropping, and the test adds flatten, giving a
    // flag nibble of 0xF. With quality 6 in the low nibble the first byte is 0xF6.
    FileTag::convertSettings(&run, info);
    EXPECT_EQ((std::vector<unsigned char>{0xF6, 0x00, 0x04, 0x00, 0x03, 0x80, 0x00}), vectorOf(info.encode()));

    // The test expects version 5.0.6, with the flag following the argument.
    IFileTag::VersionInfo v = FileTag::createVersionInfo(false);
    EXPECT_EQ(5u, v.major);
    EXPECT_EQ(0u, v.minor);
    EXPECT_EQ(6u, v.build);
    EXPECT_FALSE(v.flag);
    EXPECT_TRUE(FileTag::createVersionInfo(true).flag);

    // 2^32 + 2 splits into a low 32-bit word of 2 and a high word of 1.
    IFileTag::LastOptimizedSize s = FileTag::toLastOptimizedSize((std::int64_t(1) << 32) + 2);
    EXPECT_EQ(2u, s.low);
    EXPECT_EQ(1u, s.high);
}

TEST(TagHelpers, FileSizeIsZeroForMissingOrEmptyFiles)
{
    svtrtest::ScopedTempDir dir;
    // A missing file reports 0, the same as an empty one, so a size of 0 does not tell the two
    // apart.
    EXPECT_EQ(0, FileTag::fileSize(tagtest::wide(dir.file("missing"))));
    svtrtest::writeFile(dir.file("empty"), std::string());
    EXPECT_EQ(0, FileTag::fileSize(tagtest::wide(dir.file("empty"))));
    svtrtest::writeFile(dir.file("some"), std::string(1234, 'x'));
    EXPECT_EQ(1234, FileTag::fileSize(tagtest::wide(dir.file("some"))));
}

// A tag whose save rewrites its file at a size chosen by the test.
class ResizingTag : public IFileTag {
public:
    ResizingTag(std::string path, std::function<std::size_t(int)> sizeAfterSave)
        : m_path(std::move(path)), m_sizeAfterSave(std::move(sizeAfterSave))
    {
    }
    // Returns whatever size the tag was last given, so the loop under test reads back its own
    // earlier write.
    bool lastOptimizedSize(LastOptimizedSize* size) override
    {
        *size = m_size;
        return true;
    }
    void lastOptimizedSize(const LastOptimizedSize& size) override { m_size = size; }
    // Each save records the size stored in the tag at that moment. It then rewrites the file at
    // the length the test's function gives for this save count, starting at 1 for the first save,
    // so the save itself can change the file's size.
    void save() override
    {
        ++saves;
        recorded.push_back(m_size.value());
        svtrtest::writeFile(m_path, std::string(m_sizeAfterSave(saves), 't'));
    }
    bool settingsInfo(SettingsInfo* s) override
    {
        *s = m_settings;
        return true;
    }
    void settingsInfo(const SettingsInfo& s) override { m_settings = s; }
    bool versionInfo(VersionInfo* v) override
    {
        *v = m_version;
        return true;
    }
    void versionInfo(const VersionInfo& v) override { m_version = v; }

    int saves = 0;
    std::vector<std::uint64_t> recorded;
    SettingsInfo m_settings;
    VersionInfo m_version;

private:
    std::string m_path;
    std::function<std::size_t(int)> m_sizeAfterSave;
    LastOptimizedSize m_size;
};

TEST(TagVersionAndSize, SavesAgainOnlyWhenTheSaveChangedTheSize)
{
    struct Case {
        const char* what;
        std::function<std::size_t(int)> sizeAfterSave;
        std::vector<std::uint64_t> recorded;
    };
    // With a 100-byte file the first save always records 100. If the size differs afterwards, the
    // loop stores the new size and saves once more. It stops after that second save even when the
    // size changes again, as in the last case, which records 110 and then writes 120.
    const Case cases[] = {
        {"unchanged by saving", [](int) { return std::size_t(100); }, {100}},
        {"grows once", [](int) { return std::size_t(130); }, {100, 130}},
        {"keeps growing: two passes at most", [](int n) { return std::size_t(100 + 10 * n); }, {100, 110}},
    };
    for (const Case& c : cases) {
        svtrtest::ScopedTempDir dir;
        std::string path = dir.file("f");
        svtrtest::writeFile(path, std::string(100, 'x'));
        auto tag = std::make_shared<ResizingTag>(path, c.sizeAfterSave);
        FixedSettings run;
        FileTag::tagVersionAndSize(tagtest::wide(path), false, tag, &run);
        EXPECT_EQ(c.recorded, tag->recorded) << c.what;
        // Each run must also store build 6 of the version and the FixedSettings defaults, whose
        // encoded first byte is 0xE8.
        EXPECT_EQ(6u, tag->m_version.build) << c.what;
        EXPECT_EQ(0xE8, tag->m_settings.encode()[0]) << c.what;
    }
}

} // namespace
