/*
 * Checks FileBlipStoreEntry on byte images from the RecordBytes helpers: reading and validity,
 * field getters and setters, write-back, and records longer than the fixed 36 bytes. It also
 * checks CropData's visibility rules and how it writes a crop into a property table.
 */
#include "RecordBytes.h"

#include "drawing/CropData.h"
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/Properties.h"
#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <limits>

using namespace svtrengine;
using namespace drawingtest;

TEST(FileBlipStoreEntry, NewEntryAndValidity)
{
    FileBlipStoreEntry fresh;
    EXPECT_FALSE(fresh.valid());
    EXPECT_EQ(fresh.type(), msoblipUNKNOWN);
    // A fresh entry is invalid and still reports the fixed 36-byte size.
    EXPECT_EQ(fresh.size(), 36u);

    const struct {
        Bytes body;
        bool valid;
    } cases[] = {
        {fbseBody(5, 5, 100, 1, 0xFFFFFFFF), false},
        {fbseBody(5, 5, 100, 1, 0), true},
        {fbseBody(5, 5, 100, 0, 0), false},
        {fbseBody(0, 5, 100, 1, 0), false},
        {fbseBody(5, 0, 100, 1, 0), false},
    };
    for (const auto& c : cases) {
        MemoryInputStream in(c.body.data(), c.body.size());
        FileBlipStoreEntry entry;
        EXPECT_EQ(entry.read(&in), 36u);
        EXPECT_EQ(entry.valid(), c.valid);
    }
}

TEST(FileBlipStoreEntry, FieldsAndBlipType)
{
    // Three leading bytes make the read at offset 3 seek past them.
    const Bytes body = concat({{1, 2, 3}, fbseBody(5, 5, 1234, 2, 99)});
    MemoryInputStream in(body.data(), body.size());
    FileBlipStoreEntry entry;
    entry.read(&in, 3);
    entry.type(msoblipJPEG);
    EXPECT_EQ(entry.blipSize(), 1234u);
    EXPECT_EQ(entry.offset(), 99u);
    EXPECT_EQ(entry.rgbUid().bytes[15], 0xAF);

    // Setting type alone leaves the body bytes as read.
    entry.type(msoblipPNG);
    EXPECT_EQ(static_cast<unsigned char>(entry.data()[0]), 5);
    // blipType rewrites the first two body bytes and the type.
    entry.blipType(msoblipPNG);
    EXPECT_EQ(static_cast<unsigned char>(entry.data()[0]), 6);
    EXPECT_EQ(static_cast<unsigned char>(entry.data()[1]), 6);
    EXPECT_EQ(entry.type(), msoblipPNG);

    UID uid;
    for (int i = 0; i < 16; ++i)
        uid.bytes[i] = static_cast<unsigned char>(i);
    entry.rgbUid(uid);
    entry.blipSize(77);
    entry.offset(0x01020304);
    MemoryOutputStream out;
    EXPECT_EQ(entry.write(out), 36u);
    Bytes expected = fbseBody(6, 6, 77, 2, 0x01020304);
    // The new uid replaces body bytes 2 to 17 in the expected image.
    for (int i = 0; i < 16; ++i)
        expected[2 + i] = static_cast<unsigned char>(i);
    EXPECT_EQ(out.data(), expected);
}

TEST(FileBlipStoreEntry, LongerRecordKeepsItsNameAndLength)
{
    const Bytes name = {'p', 0, 'i', 0, 'c', 0, 0, 0};
    const Bytes body = concat({fbseBody(5, 5, 10, 1, 0, static_cast<uint8_t>(name.size())), name});
    const Bytes stream = concat({atom(0xF007, body, 5, 2), atom(0xF007, fbseBody(6, 6, 1, 1, 0), 6, 2)});
    ParsedBytes parsed(stream);
    const Record* first = parsed.first(0xF007);
    FileBlipStoreEntry entry;
    // The read returns the record's whole body length, not just the fixed part.
    EXPECT_EQ(entry.read(&parsed.in, first->bitOffset(), first->length()), body.size());
    // 36 fixed bytes plus the 8-byte name give 44.
    EXPECT_EQ(entry.recordLength(), 44u);
    entry.offset(1234);

    // A rebuilt record over the entry's body writes the name back.
    Record rebuilt(RecordHeader::make(2, 5, 0xF007, entry.recordLength()), entry.data());
    MemoryOutputStream out;
    rebuilt.write(out, parsed.in, true);
    Bytes expected = concat({fbseBody(5, 5, 10, 1, 1234, static_cast<uint8_t>(name.size())), name});
    EXPECT_EQ(out.data(), atom(0xF007, expected, 5, 2));

    FileBlipStoreEntry shortOne;
    // A length of 20 is shorter than the fixed part, 0xFFFFFF00 runs past the stream, and an
    // offset 10 bytes before the end leaves too few bytes.
    EXPECT_THROW(shortOne.read(&parsed.in, first->bitOffset(), 20), IOException);
    EXPECT_THROW(shortOne.read(&parsed.in, first->bitOffset(), 0xFFFFFF00u), IOException);
    EXPECT_THROW(shortOne.read(&parsed.in, static_cast<uint32_t>(stream.size()) - 10), IOException);
}

TEST(CropData, VisibilityAndWriteBack)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double l, t, r, b;
        bool visible;
    } cases[] = {
        {0.1, 0.0, 0.2, 0.0, true},
        {1.0, 0.0, 0.2, 0.0, false},
        {0.0, 0.0, 0.0, 1.5, false},
        {nan, 0.0, 0.0, 0.0, false},
    };
    // Crops of 1.0 or more and NaN values are not visible; small fractions are.
    for (const auto& c : cases)
        EXPECT_EQ(CropData(c.l, c.t, c.r, c.b, nullptr).isVisible(), c.visible) << c.l << " " << c.b;

    CropData none(0.1, 0.1, 0.1, 0.1, nullptr);
    // With no Properties, crop has nothing to change and must not fail.
    none.crop(); // nothing to write to

    const Bytes stream = container(0xF004, {atom(0xF00A, le32({1, 0}), 0, 2), opt({fopte(260, 1)})});
    ParsedBytes parsed(stream);
    Properties properties(parsed.in, parsed.first(0xF00B), parsed.first(0xF00A), MSOPOINT{10, 10}, 1, 1, nullptr);
    CropData crop(0.5, 0.0, 0.25, 0.0, &properties);
    // The copy is independent: changing its right edge leaves crop at 0.25.
    CropData copy = crop;
    copy.right(0.0);
    copy.crop();
    MSORECT rect;
    ASSERT_TRUE(properties.crop(rect));
    // Only the copy's values are written. A left of 0.5 becomes 0.5 × 65536 = 32768, and the right
    // that was set to 0 stays 0.
    EXPECT_EQ(rect, (MSORECT{32768, 0, 0, 0}));
    EXPECT_EQ(crop.right(), 0.25);
}
