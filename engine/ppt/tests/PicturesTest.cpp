// The Pictures stream of hand-built presentations: blips read for the blip store entries,
// shapes attached, and the stream written anew with every entry pointing at its picture.
#include "PptBytes.h"
#include "TestSupport.h"

#include "drawing/Properties.h"
#include "foundation/TempFile.h"
#include "ppt/Document.h"
#include "ppt/Pictures.h"
#include "storage/OLEStorage.h"

#include <gtest/gtest.h>

#include <memory>

using namespace svtrengine;
using namespace ppttest;

namespace {

// A PNG record of `size` bytes in all, its identifier filled with uidByte.
Bytes png(unsigned char uidByte, uint32_t size)
{
    // 8 header bytes, 16 identifier bytes and one 0xFF byte make 25, so the record is size bytes
    // in all. size must be at least 25.
    return blipRecord(0xF01E, 0x6E0, uidByte, Bytes(size - 25, uidByte));
}

Bytes pictureShape(uint32_t blipIndex)
{
    Bytes body;
    put16(body, 260);
    put32(body, blipIndex);
    // A one-entry table whose property 260 holds blipIndex, counted from 1 into the blip store
    // entries: 1 shows the first entry's picture.
    return container(0xF004, {atom(0xF00B, body, 1, 3)});
}

// A presentation whose document holds the blip store entries and shapes given, with a
// Pictures stream, opened and read.
struct Presentation {
    Presentation(const std::vector<Bytes>& entries, const Bytes& pictures, const std::vector<uint32_t>& shapes = {})
    {
        Bytes store;
        for (const Bytes& e : entries)
            store.insert(store.end(), e.begin(), e.end());
        // The blip store container counts its entries in its instance. The picture shapes are
        // appended after it, not inside it.
        Bytes drawing = atom(0xF000, atom(0xF001, store, static_cast<unsigned>(entries.size()), 0xF), 0, 0xF);
        for (uint32_t s : shapes) {
            const Bytes shape = pictureShape(s);
            drawing.insert(drawing.end(), shape.begin(), shape.end());
        }
        DocumentBytes d;
        const uint32_t doc = d.add(documentContainer(5760, 4320, {drawing}));
        const uint32_t edit = d.edit({{pdEntry(1, 1), {doc}}}, 0);
        writeCompound(tmp.file("in.ppt"), {{L"PowerPoint Document", d.bytes}, {L"Pictures", pictures}});
        storage.open(wide(tmp.file("in.ppt")));
        document.reset(new Document(storage));
        // The document is read first and Pictures is read with it, so the entries and shapes exist
        // when blips are matched.
        EXPECT_TRUE(document->read(edit));
        stream.reset(new Pictures(storage));
        stream->read(document.get());
    }
    Bytes write()
    {
        // The same storage that holds the input is given the output file.
        storage.create(wide(tmp.file("out.ppt")));
        stream->write(storage, document.get());
        stream->close();
        storage.commit();
        return readStream(tmp.file("out.ppt"), L"Pictures");
    }
    // at() throws on an index past the last entry.
    FileBlipStoreEntry* entry(size_t n) { return document->fbsePointers().at(n); }

    svtrtest::ScopedTempDir tmp;
    OLEStorage storage;
    std::unique_ptr<Document> document;
    std::unique_ptr<Pictures> stream;
};

} // namespace

TEST(Pictures, BlipsAreReadForValidEntriesWithTheShapesShowingThem)
{
    const Bytes a = png(0xA, 100), c = png(0xC, 80);
    Presentation p({fbse(6, 0xA, 100, 1, 0), fbse(6, 0xB, 50, 1, 0xFFFFFFFF), fbse(6, 0xC, 80, 2, 100)},
                   concat({a, c}), {3, 1, 3, 2});
    // Entry 2 has offset 0xFFFFFFFF and no record. The other two lie at 0 and 100 in the stream of
    // a then c, so two blips result.
    const std::vector<Blip*> blips = p.stream->blips();
    ASSERT_EQ(blips.size(), 2u);
    EXPECT_TRUE(blips[1]->offsetEqual(100));
    // Shapes 3, 1, 3 and 2 mean shapes[0] and shapes[2] show entry 3, and shapes[1] shows entry 1.
    // shapes[3] shows entry 2, which has no blip.
    const std::vector<Properties*> shapes = p.document->propertiesPointers();
    EXPECT_EQ(blips[0]->propertiesPointers(), (std::vector<Properties*>{shapes[1]}));
    EXPECT_EQ(blips[1]->propertiesPointers(), (std::vector<Properties*>{shapes[0], shapes[2]}));
    EXPECT_EQ(p.stream->getBlip(p.entry(2)), blips[1]);
    EXPECT_EQ(p.entry(2)->blip(), blips[1]);
    EXPECT_EQ(p.stream->getBlip(p.entry(1)), nullptr) << "an entry with no record of its own";

    MSORECT anchor{1, 2, 3, 4};
    // Given no place to write, anchor returns false. Given one, it copies the anchor of the first
    // shape that shows the blip.
    EXPECT_FALSE(blips[1]->anchor(nullptr));
    ASSERT_TRUE(blips[1]->anchor(&anchor));
    EXPECT_EQ(anchor, shapes[0]->anchor());
    EXPECT_FALSE(blips[0]->preserveAspect());
    // A blip with no shapes has no anchor to give.
    Blip alone;
    EXPECT_FALSE(alone.anchor(&anchor));
}

TEST(Pictures, AnEntryTakesTheFirstBlipMatchingItsIdentifierOrItsOffset)
{
    const Bytes a = png(0xA, 100), c = png(0xC, 80);
    // Entries 3 and 4 name one picture by identifier and size and lie at the other's offset:
    // whichever of the two matches comes first in the blip store wins.
    Presentation p({fbse(6, 0xA, 100, 1, 0), fbse(6, 0xC, 80, 1, 100), fbse(6, 0xA, 100, 1, 100),
                    fbse(6, 0xC, 80, 1, 0), fbse(6, 0xC, 100, 1, 0xFFFFFFFF)},
                   concat({a, c}), {});
    const std::vector<Blip*> blips = p.stream->blips();
    ASSERT_EQ(blips.size(), 4u);
    EXPECT_EQ(p.stream->getBlip(p.entry(0)), blips[0]);
    EXPECT_EQ(p.stream->getBlip(p.entry(1)), blips[1]);
    EXPECT_EQ(p.stream->getBlip(p.entry(2)), blips[0]) << "the identifier's blip comes first";
    EXPECT_EQ(p.stream->getBlip(p.entry(3)), blips[0]) << "the offset's blip comes first";
    // Entry 4 carries c's identifier but a size of 100, while c is 80 bytes.
    EXPECT_EQ(p.stream->getBlip(p.entry(4)), nullptr) << "an identifier whose size differs is no match";
}

TEST(Pictures, WrittenStreamHoldsEachPictureOnceAndEntriesPointAtThem)
{
    // a2 shares a's identifier byte 0xA but is 60 bytes long.
    const Bytes a = png(0xA, 100), b = png(0xB, 50), c = png(0xC, 80), a2 = png(0xA, 60);
    // A WMF of 108 bytes whose metafile header stores 40 of its 50 data bytes: cut to 98.
    const Bytes wmf = blipRecord(0xF01B, 0x216, 0xD, Bytes(50, 0xD), 40);
    // 98 bytes keep the 58-byte head before the data plus 40 data bytes. The length word becomes
    // 90, which is 98 less the header.
    Bytes cutWmf(wmf.begin(), wmf.begin() + 98);
    cutWmf[4] = 90;
    struct Case {
        const char* what;
        std::vector<Bytes> entries;
        Bytes input;
        std::vector<uint32_t> offsets;  // after writing
        Bytes output;
    } cases[] = {
        {"three pictures", {fbse(6, 0xA, 100, 1, 0), fbse(6, 0xB, 50, 1, 100), fbse(6, 0xC, 80, 1, 150)},
         concat({a, b, c}), {0, 100, 150}, concat({a, b, c})},
        {"pictures in another order than their entries",
         {fbse(6, 0xC, 80, 1, 150), fbse(6, 0xA, 100, 1, 0)}, concat({a, b, c}), {0, 80}, concat({c, a})},
        {"same identifier and size written once", {fbse(6, 0xA, 100, 1, 0), fbse(6, 0xA, 100, 1, 100)},
         concat({a, a}), {0, 0}, a},
        {"same identifier, another size", {fbse(6, 0xA, 100, 1, 0), fbse(6, 0xA, 60, 1, 100)},
         concat({a, a2}), {0, 100}, concat({a, a2})},
        {"WMF cut to its stored size", {fbse(3, 0xD, 108, 1, 0), fbse(6, 0xB, 50, 1, 108)}, concat({wmf, b}),
         {0, 98}, concat({cutWmf, b})},
        {"no valid entry", {fbse(6, 0xA, 100, 0, 0xFFFFFFFF)}, a, {0xFFFFFFFF}, Bytes()},
        {"entry without references still describing its record", {fbse(6, 0xB, 50, 0, 100), fbse(6, 0xA, 100, 1, 0)},
         concat({a, b}), {0, 50}, concat({b, a})},
        {"entry without references pointing at another record",
         {fbse(6, 0xB, 50, 0, 0), fbse(6, 0xC, 80, 0, 5000), fbse(6, 0xA, 100, 1, 0)}, a,
         {0xFFFFFFFF, 0xFFFFFFFF, 0}, a},
    };
    // Records are written in the order of the entries that describe them, and each record once. In
    // the second case b, which no entry names, is left out, and c goes to 0. An entry with no
    // references is kept while its identifier, size and offset still match a record.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Presentation p(c.entries, c.input);
        EXPECT_EQ(p.write(), c.output);
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(p.entry(i)->offset(), c.offsets[i]);
            // Entries left without a picture get offset 0xFFFFFFFF, a cRef of 0, and lose
            // validity.
            if (c.offsets[i] == 0xFFFFFFFF) {
                EXPECT_EQ(p.entry(i)->cRef(), 0u);
                EXPECT_FALSE(p.entry(i)->valid());
            }
        }
    }
}

TEST(Pictures, EntriesSharingAReplacedPictureDescribeTheNewOne)
{
    const Bytes a = png(0xA, 100), b = png(0xB, 50);
    // Entries 1 and 3 point at the same record; entry 2 at another.
    Presentation p({fbse(6, 0xA, 100, 1, 0), fbse(6, 0xB, 50, 1, 100), fbse(6, 0xA, 100, 1, 0)}, concat({a, b}));
    // Replaced through the last entry: the first one is written first and must describe
    // the new picture all the same.
    Blip* blip = p.stream->getBlip(p.entry(2));
    ASSERT_NE(blip, nullptr);
    const Bytes jpeg(30, 0xEE);
    {
        // The new picture's bytes go into the blip's first candidate temporary file before commit
        // takes them up.
        TempFileOutputStream out(blip->firstCandidate());
        out.write(const_cast<unsigned char*>(jpeg.data()), jpeg.size());
        out.close();
    }
    UID uid;
    std::fill(uid.bytes, uid.bytes + 16, 0xD4);
    // Committed through entry 2 with type JPEG and an all-0xD4 identifier. Entry 0 shares the
    // record, so it must follow.
    blip->commit(p.entry(2), msoblipJPEG, true, uid);

    const Bytes out = p.write();
    // The 47-byte body is 16 identifier bytes, the 0xFF byte and 30 data bytes; with the header,
    // the record is 55 bytes.
    const Bytes newRecord = concat({header(0, 0x46A, 0xF01D, 17 + 30), Bytes(16, 0xD4), Bytes{0xFF}, jpeg});
    EXPECT_EQ(out, concat({newRecord, b}));
    for (size_t i : {0u, 2u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.entry(i)->offset(), 0u);
        EXPECT_EQ(p.entry(i)->blipSize(), newRecord.size());
        EXPECT_EQ(p.entry(i)->type(), msoblipJPEG);
        EXPECT_EQ(p.entry(i)->rgbUid(), uid);
    }
    // b moves to right after the new 55-byte record.
    EXPECT_EQ(p.entry(1)->offset(), newRecord.size());
}

TEST(Pictures, PresentationWithoutPicturesStreamReadsNoBlips)
{
    svtrtest::ScopedTempDir tmp;
    DocumentBytes d;
    const uint32_t doc = d.add(documentContainer(5760, 4320));
    const uint32_t edit = d.edit({{pdEntry(1, 1), {doc}}}, 0);
    writeCompound(tmp.file("in.ppt"), {{L"PowerPoint Document", d.bytes}});
    OLEStorage storage;
    storage.open(wide(tmp.file("in.ppt")));
    Document document(storage);
    ASSERT_TRUE(document.read(edit));
    Pictures pictures(storage);
    // The file has no Pictures stream, so the stream is not valid even before read.
    EXPECT_FALSE(pictures.valid());
    pictures.read(&document);
    EXPECT_TRUE(pictures.blips().empty());
}
