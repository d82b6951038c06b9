/*
 * Exercises ImageTag, a byte string whose first byte holds four flags in its low nibble and a JPEG
 * quality in its high nibble, while any later bytes are carried unchanged. Per the cases, bit 0
 * marks already optimized, bit 1 no JPEG, bit 2 no resize and bit 3 no optimize. Copies,
 * assignment, re-initialisation and get are checked for independence and bounds.
 */
#include <gtest/gtest.h>

#include <vector>

#include "picture/ImageTag.h"

using svtrengine::ImageTag;

namespace {

std::vector<unsigned char> bytesOf(const ImageTag& t) {
    return t.size() ? std::vector<unsigned char>(t.data(), t.data() + t.size()) : std::vector<unsigned char>();
}

TEST(ImageTag, EmptyTagReadsAllClear) {
    ImageTag t;
    EXPECT_EQ(t.size(), 0u);
    EXPECT_EQ(t.data(), nullptr);
    EXPECT_FALSE(t.isMarkedAlreadyOptimized());
    EXPECT_FALSE(t.isMarkedNoJPEG());
    EXPECT_FALSE(t.isMarkedNoResize());
    EXPECT_FALSE(t.isMarkedNoOptimize());
    EXPECT_EQ(t.jpegQuality(), 0);
    const unsigned char b = 1;
    // A non-null pointer with length zero still gives an empty tag.
    ImageTag fromZero(&b, 0);
    EXPECT_EQ(fromZero.size(), 0u);
}

TEST(ImageTag, FlagQueriesReadByteZero) {
    const unsigned char bytes[] = {0x8A, 0x01};
    ImageTag t(bytes, 2);
    EXPECT_FALSE(t.isMarkedAlreadyOptimized());
    EXPECT_TRUE(t.isMarkedNoJPEG());
    EXPECT_FALSE(t.isMarkedNoResize());
    EXPECT_TRUE(t.isMarkedNoOptimize());
    EXPECT_EQ(t.jpegQuality(), 8);
}

TEST(ImageTag, SettersChangeOnlyTheirBitsAndKeepFurtherBytes) {
    struct Case {
        const char* name;
        std::vector<unsigned char> before;
        void (*apply)(ImageTag&);
        std::vector<unsigned char> after;
    };
    // A setter on an empty tag creates one byte. Quality keeps only its low four bits: 17 & 15 = 1
    // gives 0x10, and -1 gives 0xF, so 0x03 becomes 0xF3.
    const Case cases[] = {
        {"clearing a flag on an empty tag gives one zero byte", {}, [](ImageTag& t) { t.setAlreadyOptimized(false); }, {0x00}},
        {"quality on an empty tag", {}, [](ImageTag& t) { t.setJpegQuality(9); }, {0x90}},
        {"quality keeps the flags", {0x35}, [](ImageTag& t) { t.setJpegQuality(9); }, {0x95}},
        {"quality takes the low four bits: 17", {0x00}, [](ImageTag& t) { t.setJpegQuality(17); }, {0x10}},
        {"quality takes the low four bits: -1", {0x03}, [](ImageTag& t) { t.setJpegQuality(-1); }, {0xF3}},
        {"no JPEG on a three-byte tag", {0x81, 0x12, 0x34}, [](ImageTag& t) { t.setNoJPEG(true); }, {0x83, 0x12, 0x34}},
        {"no resize", {0x01}, [](ImageTag& t) { t.setNoResize(true); }, {0x05}},
        {"no optimize off", {0xFF}, [](ImageTag& t) { t.setNoOptimize(false); }, {0xF7}},
        {"already optimized on", {0x40, 0x09}, [](ImageTag& t) { t.setAlreadyOptimized(true); }, {0x41, 0x09}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageTag t(c.before.data(), c.before.size());
        c.apply(t);
        EXPECT_EQ(bytesOf(t), c.after);
    }
}

TEST(ImageTag, CopiesAreIndependent) {
    const unsigned char bytes[] = {0x81, 0x12, 0x34};
    ImageTag source(bytes, 3);
    ImageTag copy(source);
    ImageTag assigned;
    assigned = source;
    source.setNoResize(true);
    EXPECT_EQ(bytesOf(copy), (std::vector<unsigned char>{0x81, 0x12, 0x34}));
    EXPECT_EQ(bytesOf(assigned), (std::vector<unsigned char>{0x81, 0x12, 0x34}));
    copy.setJpegQuality(2);
    assigned.init(nullptr, 0);
    EXPECT_EQ(bytesOf(source), (std::vector<unsigned char>{0x85, 0x12, 0x34}));
    EXPECT_EQ(assigned.size(), 0u);

    // Self-assignment through a reference must leave the bytes intact.
    ImageTag& alias = source;
    source = alias;
    EXPECT_EQ(bytesOf(source), (std::vector<unsigned char>{0x85, 0x12, 0x34}));
    // Re-initialising from the tag's own bytes.
    source.init(source.data() + 1, 2);
    EXPECT_EQ(bytesOf(source), (std::vector<unsigned char>{0x12, 0x34}));
}

TEST(ImageTag, GetRefusesASmallBufferWithoutWriting) {
    const unsigned char bytes[] = {1, 2, 3};
    ImageTag t(bytes, 3);
    unsigned char buf[4] = {9, 9, 9, 9};
    // get fails and leaves the buffer untouched when it is smaller than the tag; on success it
    // copies exactly size() bytes, leaving buf[3] as it was.
    EXPECT_FALSE(t.get(buf, 2));
    EXPECT_EQ(buf[0], 9);
    EXPECT_TRUE(t.get(buf, 3));
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 4), (std::vector<unsigned char>{1, 2, 3, 9}));
}

} // namespace
