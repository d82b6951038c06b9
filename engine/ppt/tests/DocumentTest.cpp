// Reading hand-built PowerPoint Document streams: the edit chain, the persist directory, the
// record tree of the persist objects, and what is parsed from it.
#include "PptBytes.h"
#include "TestSupport.h"

#include "drawing/DrawingExceptions.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "ppt/Document.h"
#include "storage/OLEStorage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace svtrengine;
using namespace ppttest;

namespace {

// A document stream in a compound file, opened.
struct OpenDocument {
    // The members are built before this body runs, in the order declared. So tmp exists for the
    // file name, and storage is opened before the Document is built on it. Calling read is left to
    // each test.
    explicit OpenDocument(const Bytes& stream)
    {
        writeCompound(tmp.file("doc.ppt"), {{L"PowerPoint Document", stream}});
        storage.open(wide(tmp.file("doc.ppt")));
        document.reset(new Document(storage));
    }
    svtrtest::ScopedTempDir tmp;
    OLEStorage storage;
    // The members are destroyed in reverse order: the document first, then the storage, then the
    // directory.
    std::unique_ptr<Document> document;
};

Bytes slide(uint32_t marker)
{
    // One container holding one atom with the marker. A slide object therefore gives two records,
    // and its root starts 8 bytes past its offset.
    return container(0x03EE, {atom(0x03EF, le32({marker}))});
}

Bytes fopte(uint16_t pid, uint32_t op)
{
    // Each property takes six bytes: a 16-bit id, then a 32-bit value.
    Bytes out;
    put16(out, pid);
    put32(out, op);
    return out;
}

Bytes opt(unsigned count, std::initializer_list<Bytes> entries)
{
    // The count goes into the instance field, separate from the bytes, so a table can claim more
    // entries than its body holds.
    return atom(0xF00B, concat(entries), count, 3);
}

// Expects read to fail with an IOException whose text holds message.
void expectFailure(const Bytes& stream, uint32_t edit, const wchar_t* message)
{
    OpenDocument d(stream);
    // The time limit makes a damaged chain that is walked without end fail here instead of
    // hanging.
    const auto start = std::chrono::steady_clock::now();
    try {
        d.document->read(edit);
        ADD_FAILURE() << "read";
    } catch (const IOException& e) {
        EXPECT_NE(e.description().find(message), svstring::npos) << toUTF8(e.description());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

} // namespace

TEST(Document, NewestEditWinsAndOlderIdsFollow)
{
    DocumentBytes d;
    const uint32_t doc1 = d.add(documentContainer(5760, 4320));
    const uint32_t slide2 = d.add(slide(2));
    const uint32_t slide5 = d.add(slide(5));
    // The older edit has a run of ids 1 and 2 (doc1, slide2) and a run of id 5 (slide5). The newer
    // one maps ids 1 and 5 anew and names the older edit as its predecessor.
    const uint32_t older = d.edit({{pdEntry(1, 2), {doc1, slide2}}, {pdEntry(5, 1), {slide5}}}, 0);
    const uint32_t doc1b = d.add(documentContainer(7680, 4320));
    const uint32_t slide5b = d.add(slide(55));
    const uint32_t newer = d.edit({{pdEntry(1, 1), {doc1b}}, {pdEntry(5, 1), {slide5b}}}, older);

    OpenDocument o(d.bytes);
    ASSERT_TRUE(o.document->read(newer));
    const std::vector<UserEdits*> entries = o.document->persistDirectory()->uePointers();
    ASSERT_EQ(entries.size(), 3u);
    // Entries of the newest edit come first. Id 2 follows, with its older offset, because only the
    // older edit names it.
    const uint32_t ids[] = {1, 5, 2}, offsets[] = {doc1b, slide5b, slide2};
    const std::vector<Record*> records = o.document->ptrRecord();
    // Each of the three objects reached is a container with one atom, so each gives two records.
    ASSERT_EQ(records.size(), 2u + 2 + 2);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i]->persistId, ids[i]);
        EXPECT_EQ(entries[i]->offset, offsets[i]);
        ASSERT_GE(entries[i]->recordIndex, 0);
        const Record* root = records[entries[i]->recordIndex];
        EXPECT_EQ(root->bitOffset(), offsets[i] + 8) << "the index names the object's root record";
        EXPECT_EQ(root->containerLevel(), 1);
    }
    // 7680 comes from doc1b, the document of the newer edit.
    EXPECT_EQ(o.document->slideSize().x, 7680);
    const UserEditAtom* edit = o.document->userEditAtom();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->offsetLastEdit, 0u);
    EXPECT_EQ(edit->docPersistIdRef, 1u);
    EXPECT_EQ(edit->persistIdSeed, 9u);
    EXPECT_EQ(edit->lastSlideIdRef, 0x100u);
}

TEST(Document, LongerUserEditAtomIsReadForItsFirst28Bytes)
{
    DocumentBytes d;
    const uint32_t doc = d.add(documentContainer(100, 50));
    // The body is 32 bytes: the 28 laid out by edit, plus 4 padding bytes of 0xAB that must not
    // reach the atom's fields.
    const uint32_t edit = d.edit({{pdEntry(1, 1), {doc}}}, 0, 32);
    OpenDocument o(d.bytes);
    ASSERT_TRUE(o.document->read(edit));
    EXPECT_EQ(o.document->userEditAtom()->lastView, 1u);
    // reserved holds the 16-bit zero written as the last of the 28 bytes, not the padding.
    EXPECT_EQ(o.document->userEditAtom()->reserved, 0u);
}

TEST(Document, FirstObjectOtherThanTheDocumentIsNotRead)
{
    DocumentBytes d;
    const uint32_t s = d.add(slide(1));
    const uint32_t doc = d.add(documentContainer(100, 50));
    const uint32_t edit = d.edit({{pdEntry(1, 2), {s, doc}}}, 0);
    OpenDocument o(d.bytes);
    // Id 1 names the slide. read returns false and builds no records, yet the directory already
    // holds both ids.
    EXPECT_FALSE(o.document->read(edit));
    EXPECT_TRUE(o.document->ptrRecord().empty());
    EXPECT_EQ(o.document->persistDirectory()->size(), 2u);
}

TEST(Document, DamagedChainsAndDirectoriesFailInBoundedTime)
{
    const Bytes doc = documentContainer(100, 50);
    const uint32_t docSize = static_cast<uint32_t>(doc.size());
    // Each edit below: a directory of one entry (16 bytes), then the user edit (36 bytes).
    const uint32_t pdSize = 16, editSize = 36;

    struct Case {
        const char* what;
        std::function<uint32_t(DocumentBytes&)> build;
        const wchar_t* message;
    } cases[] = {
        {"edit naming itself", [&](DocumentBytes& d) {
             d.add(doc);
             // Layout: the document at 0, the directory at docSize, and this edit at docSize + 16,
             // which is the lastEdit it gives.
             return d.edit({{pdEntry(1, 1), {0}}}, docSize + pdSize);
         }, L"Loop detected in Persistent Directory"},
        {"older edit naming the newer one", [&](DocumentBytes& d) {
             d.add(doc);
             // The older edit lies at docSize + 16, the newer directory at docSize + 52 and the
             // newer edit at docSize + 68. That last offset is the one the older edit names.
             const uint32_t older = d.edit({{pdEntry(1, 1), {0}}}, docSize + 2 * pdSize + editSize);
             return d.edit({{pdEntry(1, 1), {0}}}, older);
         }, L"Loop detected in Persistent Directory"},
        {"ids wrapping past 0xFFFFF", [&](DocumentBytes& d) {
             d.add(doc);
             // A run of two starting at 0xFFFFF reaches 0x100000, which is past twenty bits.
             return d.edit({{pdEntry(0xFFFFF, 2), {0, 0}}}, 0);
         }, L"Persist id out of range"},
        {"persist id 0", [&](DocumentBytes& d) {
             d.add(doc);
             return d.edit({{pdEntry(0, 1), {0}}}, 0);
         }, L"Persist id out of range"},
        {"run longer than the stream", [&](DocumentBytes& d) {
             d.add(doc);
             // The run claims 4095 offsets, which is 16380 bytes, but the directory holds only
             // one.
             return d.edit({{pdEntry(1, 4095), {0}}}, 0);
         }, L"Persistent Directory larger than its stream"},
        {"no user edit at the offset", [&](DocumentBytes& d) {
             d.add(doc);
             d.edit({{pdEntry(1, 1), {0}}}, 0);
             // Offset 8 is the DocumentContainer's first child, an atom of another type.
             return 0u + 8;
         }, L"Error reading User Edit Atom"},
        {"user edit beyond the stream", [&](DocumentBytes& d) {
             d.add(doc);
             return 0x7FFFFFF0u;
         }, L"beyond the end"},
        {"no user edit at all", [&](DocumentBytes& d) {
             d.add(doc);
             d.edit({{pdEntry(1, 1), {0}}}, 0);
             // An offset of 0 is reported as having no user edit at all.
             return 0u;
         }, L"No User Edit Atom"},
        {"directory offset naming another record", [&](DocumentBytes& d) {
             d.add(doc);
             const uint32_t edit = d.edit({{pdEntry(1, 1), {0}}}, 0);
             // These are the low two bytes of offsetPersistDirectory, found after lastSlideIdRef,
             // the version, the minor and major versions, and lastEdit. docSize is under 65536, so
             // the upper bytes are already zero and the offset becomes 0.
             d.bytes[edit + 8 + 12] = 0; // offsetPersistDirectory -> the DocumentContainer
             d.bytes[edit + 8 + 13] = 0;
             return edit;
         }, L"Error reading Persistent Directory"},
        {"root container overrun by its child", [&](DocumentBytes& d) {
             Bytes bad = atom(0x03E8, atom(0x03E9, Bytes(12, 0)), 0, 0xF);
             // This is the low byte of the length: 16 instead of the 20 that the child atom takes
             // (8 header bytes and 12 body bytes).
             bad[4] = 16; // a 16-byte container holding a 20-byte atom
             d.add(bad);
             return d.edit({{pdEntry(1, 1), {0}}}, 0);
         }, L"overrun"},
        {"one object named by every id", [&](DocumentBytes& d) {
             d.add(documentContainer(100, 50, {Bytes(2000, 0)}));
             // The container is 2056 bytes, and the stream is 2116 (2056, plus 24 for the
             // directory, plus 36 for the edit). Three objects at offset 0 add up to 6168, more
             // than the stream.
             return d.edit({{pdEntry(1, 3), {0, 0, 0}}}, 0);
         }, L"Persist objects larger than their stream"},
        {"empty directory", [&](DocumentBytes& d) {
             d.add(doc);
             // With no entries, the directory atom has an empty body.
             return d.edit({}, 0);
         }, L"Empty Persistent Directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentBytes d;
        const uint32_t edit = c.build(d);
        expectFailure(d.bytes, edit, c.message);
    }
}

TEST(Document, BlipStoreEntriesAndShapesAreCollected)
{
    // Two entries: type 5 at offset 0 with one reference, and type 6 at offset 100 with no
    // references.
    const Bytes store = container(0xF000, {container(0xF001, {fbse(5, 0xA1, 100, 1, 0), fbse(6, 0xB2, 80, 0, 100)}, 2)});
    // The middle table claims two entries but holds one entry and a single byte, 7 of the 12 bytes
    // two entries take. Its only entry is property 4, not 260.
    const Bytes shapes = container(0xF004, {
        opt(2, {fopte(4, 0), fopte(260, 1)}),      // a picture
        opt(2, {fopte(4, 0), Bytes(1, 0)}),        // a table running past its record
        opt(1, {fopte(260, 2)}),
    });
    DocumentBytes d;
    const uint32_t doc = d.add(documentContainer(640, 480, {store, shapes}));
    const uint32_t edit = d.edit({{pdEntry(1, 1), {doc}}}, 0);
    OpenDocument o(d.bytes);
    ASSERT_TRUE(o.document->read(edit));

    const std::vector<FileBlipStoreEntry*> entries = o.document->fbsePointers();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->type(), msoblipJPEG);
    EXPECT_EQ(entries[1]->type(), msoblipPNG);
    EXPECT_EQ(entries[1]->offset(), 100u);
    EXPECT_TRUE(entries[0]->valid());
    EXPECT_FALSE(entries[1]->valid());

    const std::vector<Properties*> props = o.document->propertiesPointers();
    ASSERT_EQ(props.size(), 2u) << "the malformed table is dropped, the next shape kept";
    // The ids are the values of property 260 in the first and third tables.
    EXPECT_EQ(props[0]->getBlipID(), 1);
    EXPECT_EQ(props[1]->getBlipID(), 2);
    EXPECT_EQ(props[0]->anchor(), (MSORECT{0, 0, 640, 480})) << "the slide size is the default anchor";
}

TEST(Document, TableNamingAPictureAndRunningPastItsRecordRefusesTheDocument)
{
    // Here property 260 is the first entry of the short table, and the read throws instead of
    // dropping the table.
    const Bytes shapes = container(0xF004, {opt(2, {fopte(260, 1), Bytes(1, 0)})});
    DocumentBytes d;
    const uint32_t doc = d.add(documentContainer(640, 480, {shapes}));
    const uint32_t edit = d.edit({{pdEntry(1, 1), {doc}}}, 0);
    OpenDocument o(d.bytes);
    EXPECT_THROW(o.document->read(edit), PropertySizeException);
}

TEST(Document, ShapesTakeTheScalesOfTheGroupsEnclosingThem)
{
    // spid 1024 with flags 0x201, the same flags that the inner group's own shape carries.
    const Bytes flagsGroup = le32({1024, 0x201});
    auto shape = [](uint32_t spid) {
        return container(0xF004, {atom(0xF00A, le32({spid, 0xA00}), 0, 2), opt(1, {fopte(260, 1)}),
                                  atom(0xF00F, le32({0, 0, 10, 10}))});
    };
    // Outer group: inner rectangle 100 x 100 shown 200 x 300 (ClientAnchor: top, left, right, bottom).
    Bytes clientAnchor;
    for (int16_t v : {0, 0, 200, 300})
        put16(clientAnchor, static_cast<uint16_t>(v));
    // Inner group: a 10 x 10 rectangle shown at 50 x 50, a scale of 5, holding shape 1026.
    const Bytes inner = container(0xF003, {
        container(0xF004, {atom(0xF009, le32({0, 0, 10, 10})), atom(0xF00A, le32({1025, 0x201}), 0, 2),
                           atom(0xF00F, le32({0, 0, 50, 50}))}),
        shape(1026),
    });
    // Outer group: 100 x 100 shown at 200 x 300, a scale of 2 across and 3 down, holding the inner
    // group and shape 1027.
    const Bytes outer = container(0xF003, {
        container(0xF004, {atom(0xF009, le32({0, 0, 100, 100})), atom(0xF00A, flagsGroup, 0, 2),
                           atom(0xF010, clientAnchor)}),
        inner,
        shape(1027),
    });
    DocumentBytes d;
    const uint32_t doc = d.add(documentContainer(5760, 4320, {outer}));
    const uint32_t edit = d.edit({{pdEntry(1, 1), {doc}}}, 0);
    OpenDocument o(d.bytes);
    ASSERT_TRUE(o.document->read(edit));
    const std::vector<Properties*> props = o.document->propertiesPointers();
    // Only the two shapes with a property table are counted; the group shapes have none.
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0]->anchor(), (MSORECT{0, 0, 100, 150})) << "both groups: x 2 * 5, y 3 * 5";
    EXPECT_EQ(props[1]->anchor(), (MSORECT{0, 0, 20, 30})) << "the outer group only";
}

TEST(Document, RecordIndexesFollowAnEdit)
{
    DocumentBytes d;
    const uint32_t doc = d.add(documentContainer(100, 50));
    const uint32_t s = d.add(slide(1));
    const uint32_t edit = d.edit({{pdEntry(1, 2), {doc, s}}}, 0);
    OpenDocument o(d.bytes);
    ASSERT_TRUE(o.document->read(edit));
    UserEdits* slideEntry = o.document->persistDirectory()->entry(2u);
    // Records 0 and 1 are the document container and its atom; record 2 is the slide's root.
    ASSERT_EQ(slideEntry->recordIndex, 2);
    // Roots placed after position 1 move up by one: the slide's 2 becomes 3, while the document's
    // 0 stays.
    o.document->adjustRecordIndex(1, 1);
    EXPECT_EQ(slideEntry->recordIndex, 3);
    EXPECT_EQ(o.document->persistDirectory()->entry(1u)->recordIndex, 0);
    o.document->adjustRecordIndex(3, -1);
    EXPECT_EQ(slideEntry->recordIndex, 3) << "only roots after the position move";
}
