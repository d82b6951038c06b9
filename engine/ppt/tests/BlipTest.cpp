// BLIP records read from and written to byte streams.
#include "PptBytes.h"

#include "drawing/FileBlipStoreEntry.h"
#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "foundation/TempFile.h"
#include "drawing/Blip.h"
#include "storage/OLEStream.h"

#include <gtest/gtest.h>

#include <memory>

using namespace svtrengine;
using namespace ppttest;

namespace {

// Two distinct identifiers, each 16 bytes of one repeated value, so a test can tell which one a
// blip matched.
const Bytes uid1(16, 0xA1), uid2(16, 0xB2);

// A record with its first identifier, optionally a second, the type's own header part
// (metafile header with storedSize, or tag byte, by the type) and data.
Bytes record(uint16_t type, unsigned instance, bool secondUid, const Bytes& data, uint32_t storedSize = 0)
{
    Bytes body = uid1;
    if (secondUid)
        body.insert(body.end(), uid2.begin(), uid2.end());
    // blipRecord's output loses its 8-byte record header and 16-byte identifier; only the part
    // after the identifier (metafile header or tag byte) is kept, so the identifiers are the ones
    // chosen here.
    const Bytes typePart = blipRecord(type, instance, 0, Bytes(), storedSize);
    body.insert(body.end(), typePart.begin() + 8 + 16, typePart.end());
    body.insert(body.end(), data.begin(), data.end());
    return atom(type, body, instance);
}

UID uid(const Bytes& bytes)
{
    // Callers pass 16 bytes, the size of u.bytes.
    UID u;
    std::copy(bytes.begin(), bytes.end(), u.bytes);
    return u;
}

// A blip read at offset of bytes (which must outlive it).
std::unique_ptr<Blip> readBlip(const Bytes& bytes, unsigned int offset = 0)
{
    std::unique_ptr<Blip> blip(new Blip());
    blip->read(new MemoryInputStream(bytes.data(), bytes.size()), offset);
    return blip;
}

Bytes writeBlip(Blip& blip, const Bytes& source, FileBlipStoreEntry* entry = nullptr, bool withData = true)
{
    MemoryInputStream in(source.data(), source.size());
    MemoryOutputStream out;
    OLEStream unused;
    // The data is copied from in, the source bytes; the count returned is the whole record with
    // data, or only its header without.
    const unsigned int result = blip.write(entry, out, unused, withData, &in);
    EXPECT_EQ(result, withData ? blip.size() : blip.headerSize());
    return out.data();
}

} // namespace

TEST(Blip, HeaderSizeFollowsTypeAndInstanceAndRecordsWriteBackUnchanged)
{
    // Header sizes in these cases: 8-byte record header plus 16-byte identifier is 24; a tag byte
    // makes 25, or 41 with a second identifier; a 34-byte metafile header makes 58 or 74; 0xF020
    // has no tag byte, so 24 or 40. The odd instance of each pair carries the second identifier.
    struct Case {
        uint16_t type;
        unsigned instance;
        bool secondUid;
        unsigned headerSize;
    } cases[] = {
        {0xF01D, 0x46A, false, 25}, {0xF01D, 0x46B, true, 41}, {0xF01E, 0x6E0, false, 25},
        {0xF01A, 0x3D4, false, 58}, {0xF01A, 0x3D5, true, 74}, {0xF01B, 0x217, true, 74},
        {0xF01C, 0x542, false, 58}, {0xF01F, 0x7A8, false, 25}, {0xF01F, 0x7A9, true, 41},
        {0xF029, 0x6E5, true, 41},  {0xF02A, 0x6E2, false, 25}, {0xF020, 0, false, 24},
        {0xF020, 1, true, 40},
    };
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type << " " << c.instance);
        const Bytes bytes = record(c.type, c.instance, c.secondUid, data);
        std::unique_ptr<Blip> blip = readBlip(bytes);
        EXPECT_EQ(blip->headerSize(), c.headerSize);
        EXPECT_EQ(blip->dataSize(), data.size());
        EXPECT_EQ(blip->orgDataSize(), data.size());
        EXPECT_EQ(blip->size(), bytes.size());
        EXPECT_EQ(blip->orgSize(), bytes.size());
        EXPECT_EQ(blip->dataPosition(), c.headerSize);
        EXPECT_FALSE(blip->raw());
        EXPECT_TRUE(blip->rgbUidEqual(uid(uid1)));
        EXPECT_EQ(blip->rgbUidEqual(uid(uid2)), c.secondUid);
        // Writing back reproduces the record byte for byte, and without data only its first
        // headerSize bytes.
        EXPECT_EQ(writeBlip(*blip, bytes), bytes);
        EXPECT_EQ(writeBlip(*blip, bytes, nullptr, false), Bytes(bytes.begin(), bytes.begin() + c.headerSize));
    }
}

TEST(Blip, MatchesTheOffsetItWasReadAt)
{
    // The record follows 1000 filler bytes, so its data starts at 1000 + 25 = 1025, which is not
    // the offset it matches.
    Bytes bytes(1000, 0x55);
    const Bytes rec = record(0xF01E, 0x6E0, false, {9, 9, 9});
    bytes.insert(bytes.end(), rec.begin(), rec.end());
    std::unique_ptr<Blip> blip = readBlip(bytes, 1000);
    EXPECT_TRUE(blip->offsetEqual(1000));
    EXPECT_FALSE(blip->offsetEqual(1025));
    EXPECT_EQ(blip->dataPosition(), 1025u);
    EXPECT_EQ(writeBlip(*blip, bytes), rec);
}

TEST(Blip, EmptyAndShortRecordsAreKeptAsTheyStand)
{
    struct Case {
        const char* what;
        Bytes bytes;
        bool raw;
    } cases[] = {
        {"empty", header(0, 0x6E0, 0xF01E, 0), false},
        {"shorter than its identifiers", atom(0xF01D, Bytes(10, 7), 0x46A), true},
        {"EMF without its metafile header", atom(0xF01A, Bytes(30, 7), 0x3D4), true},
        {"second identifier cut short", atom(0xF01E, Bytes(20, 7), 0x6E1), true},
    };
    // Records too short for their header parts are read as raw, with the whole body (size minus 8)
    // as data; an empty record is not raw. Either way they are written back unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Blip> blip = readBlip(c.bytes);
        EXPECT_EQ(blip->raw(), c.raw);
        EXPECT_EQ(blip->size(), c.bytes.size());
        EXPECT_EQ(blip->dataSize(), c.bytes.size() - 8);
        EXPECT_TRUE(blip->offsetEqual(0));
        EXPECT_EQ(writeBlip(*blip, c.bytes), c.bytes);
    }
}

TEST(Blip, RecordsTheStreamDoesNotHoldAreRefused)
{
    const Bytes full = record(0xF01E, 0x6E0, false, Bytes(100, 1));
    struct Case {
        const char* what;
        Bytes bytes;
        unsigned int offset;
    } cases[] = {
        {"data cut short", Bytes(full.begin(), full.end() - 1), 0},
        {"header cut short", Bytes(full.begin(), full.begin() + 5), 0},
        {"offset past the end", full, static_cast<unsigned int>(full.size())},
        {"offset beyond int", full, 0x80000000u},
    };
    // Each case asks for bytes the stream lacks: one data byte missing, 5 of the 8 header bytes,
    // an offset at the very end, or an offset of 2^31; read throws IOException.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Blip blip;
        EXPECT_THROW(blip.read(new MemoryInputStream(c.bytes.data(), c.bytes.size()), c.offset), IOException);
    }
}

TEST(Blip, WmfIsCutToItsStoredSizeOnlyWhenThatIsBelowTheDataPresent)
{
    const Bytes data(50, 0x3C); // header 58 + data 50: length 100
    struct Case {
        uint32_t storedSize;
        uint32_t length;
    } cases[] = {{40, 90}, {50, 100}, {70, 100}, {0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedSize);
        const Bytes bytes = record(0xF01B, 0x216, false, data, c.storedSize);
        std::unique_ptr<Blip> blip = readBlip(bytes);
        FileBlipStoreEntry entry;
        entry.blipSize(108);
        const Bytes out = writeBlip(*blip, bytes, &entry);
        EXPECT_EQ(blip->size(), c.length + 8);
        EXPECT_EQ(entry.blipSize(), c.length + 8);
        ASSERT_EQ(out.size(), c.length + 8);
        EXPECT_EQ(get32(out, 4), c.length);
        // The cut keeps a prefix: every written byte after the record header matches the input.
        EXPECT_TRUE(std::equal(out.begin() + 8, out.end(), bytes.begin() + 8));
    }
}

TEST(Blip, CommittedPictureReplacesTheDataAndDescribesItsEntry)
{
    // An EMF with two identifiers (header 74) becomes a PNG with one (header 25), so the header
    // shrinks by 49.
    const Bytes emf = record(0xF01A, 0x3D5, true, Bytes(300, 0x77), 300);
    std::unique_ptr<Blip> blip = readBlip(emf);
    const Bytes png = {0x89, 'P', 'N', 'G', 1, 2, 3};
    {
        // The PNG bytes go to the file named by secondCandidate, which commit then takes as the
        // record's new data.
        TempFileOutputStream file(blip->secondCandidate());
        file.write(const_cast<unsigned char*>(png.data()), png.size());
        file.close();
    }
    FileBlipStoreEntry entry;
    entry.blipType(msoblipEMF);
    const UID newUid = uid(Bytes(16, 0xC3));
    blip->commit(&entry, msoblipPNG, false, newUid);

    EXPECT_TRUE(blip->optimized());
    EXPECT_EQ(blip->headerReduction(), 74u - 25);
    EXPECT_EQ(blip->size(), 25u + png.size());
    EXPECT_EQ(entry.type(), msoblipPNG);
    EXPECT_EQ(entry.data()[0], msoblipPNG);
    EXPECT_EQ(entry.blipSize(), blip->size());
    EXPECT_EQ(entry.rgbUid(), newUid);
    EXPECT_FALSE(blip->rgbUidEqual(uid(uid2))) << "one identifier after the commit";

    // The written record has type 0xF01E, instance 0x6E0 and length 17 + 7: the new 16-byte
    // identifier, the 0xFF tag byte and the PNG bytes.
    const Bytes expected = concat({header(0, 0x6E0, 0xF01E, static_cast<uint32_t>(17 + png.size())), Bytes(16, 0xC3),
                                   Bytes{0xFF}, png});
    EXPECT_EQ(writeBlip(*blip, emf), expected);

    // A blip that was never read cannot be committed: commit throws IOException.
    Blip other;
    EXPECT_THROW(other.commit(nullptr, msoblipEMF, true, newUid), IOException);
}
