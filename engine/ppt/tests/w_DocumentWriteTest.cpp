// Writing the PowerPoint Document stream as one full save: a stream saved incrementally is
// written back with every persist object once, in persist-id order, one persist directory and
// one user edit, and the written stream reads again with every object where the directory says.
#include "PptBytes.h"
#include "TestSupport.h"
#include "w_Support.h"

#include "drawing/FileBlipStoreEntry.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "foundation/TempFile.h"
#include "ppt/Document.h"
#include "storage/OLEStorage.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace svtrengine;
using namespace ppttest;

namespace {

// The blip store: two FBSE records, the second with 6 name bytes after its 36-byte body.
Bytes blipStore()
{
    Bytes named = fbse(6, 0x22, 100, 1, 0);
    const Bytes name = {'n', 0, 'm', 0, 0, 0};
    named.insert(named.end(), name.begin(), name.end());
    named[4] = static_cast<unsigned char>(36 + name.size());
    return container(0xF000, {container(0xF001, {fbse(5, 0x11, 200, 1, 0), named}, 2)});
}

struct Saved {
    Bytes stream;
    uint32_t offsetToCurrentEdit = 0;
};

// Reads the stream, lets edit change the document, writes it into a new file.
template <typename Edit>
Saved save(const Bytes& stream, uint32_t currentEdit, const svtrtest::ScopedTempDir& tmp, Edit edit)
{
    const std::string in = tmp.file("in.ppt"), out = tmp.file("out.ppt");
    writeCompound(in, {{L"PowerPoint Document", stream}});
    Saved saved;
    {
        OLEStorage storage;
        storage.open(wide(in));
        Document doc(storage);
        EXPECT_TRUE(doc.read(currentEdit));
        edit(doc);
        storage.create(wide(out));
        doc.updateFBSE();
        doc.updateProperties();
        saved.offsetToCurrentEdit = doc.offsetToCurrentEdit();
        doc.write(storage);
        doc.close();
        storage.commit();
    }
    saved.stream = readStream(out, L"PowerPoint Document");
    return saved;
}

// The types of the persist objects of a stream as the directory of its newest edit says.
std::map<uint32_t, uint16_t> persistTypes(const Bytes& stream, uint32_t currentEdit, const svtrtest::ScopedTempDir& tmp,
                                          UserEditAtom* edit = nullptr)
{
    const std::string path = tmp.file("check.ppt");
    writeCompound(path, {{L"PowerPoint Document", stream}});
    OLEStorage storage;
    storage.open(wide(path));
    Document doc(storage);
    EXPECT_TRUE(doc.read(currentEdit));
    std::map<uint32_t, uint16_t> types;
    for (const UserEdits* e : doc.persistDirectory()->uePointers())
        types[e->persistId] = static_cast<uint16_t>(stream.at(e->offset + 2) | stream.at(e->offset + 3) << 8);
    if (edit)
        *edit = *doc.userEditAtom();
    return types;
}

} // namespace

TEST(DocumentWrite, IncrementalSavesBecomeOneFullSave)
{
    svtrtest::ScopedTempDir tmp;
    // Ids 1, 2, 3 in the first edit; the second lists the document again (first, as PowerPoint
    // does), a newer copy of 2, and adds 7 and 8.
    DocumentBytes doc;
    const uint32_t d = doc.add(documentContainer(5760, 4320, {blipStore()}));
    const uint32_t slideOld = doc.add(container(0x03EE, {atom(0x03EF, le32({1}))}));
    const uint32_t notes = doc.add(container(0x03F0, {atom(0x03F1, le32({2}))}));
    const uint32_t first = doc.edit({{pdEntry(1, 3), {d, slideOld, notes}}}, 0);
    const uint32_t slideNew = doc.add(container(0x03EE, {atom(0x03EF, le32({0xBEEF, 3}))}));
    const uint32_t storage7 = doc.add(atom(0x1011, Bytes(10, 0x77)));
    const uint32_t atom8 = doc.add(atom(0x0FBA, {'x', 0}));
    const uint32_t second = doc.edit({{pdEntry(1, 2), {d, slideNew}}, {pdEntry(7, 2), {storage7, atom8}}}, first);

    const Saved saved = save(doc.bytes, second, tmp, [](Document&) {});

    // Root lengths: the document, the newer slide (8 + 8), notes (8 + 4), 10 and 2.
    const uint32_t documentLength = get32(doc.bytes, d + 4);
    const uint32_t roots = documentLength + 16 + 12 + 10 + 2;
    EXPECT_EQ(roots + 40 + 8 + 28, saved.offsetToCurrentEdit);

    const auto top = wtest::topLevelRecords(saved.stream);
    ASSERT_EQ(7u, top.size());
    const std::vector<uint16_t> order = {0x03E8, 0x03EE, 0x03F0, 0x1011, 0x0FBA, 0x1772, 0x0FF5};
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], top[i].second) << i;
    EXPECT_EQ(saved.offsetToCurrentEdit, top[6].first);
    EXPECT_EQ(28u, get32(saved.stream, top[5].first + 4));  // two runs, five offsets
    // The newer copy of the slide is the one written.
    EXPECT_EQ(0xBEEFu, get32(saved.stream, top[1].first + 16));

    UserEditAtom edit;
    const auto types = persistTypes(saved.stream, saved.offsetToCurrentEdit, tmp, &edit);
    EXPECT_EQ((std::map<uint32_t, uint16_t>{{1, 0x03E8}, {2, 0x03EE}, {3, 0x03F0}, {7, 0x1011}, {8, 0x0FBA}}), types);
    EXPECT_EQ(0u, get32(saved.stream, top[6].first + 16));  // offsetLastEdit
    EXPECT_EQ(1u, edit.docPersistIdRef);
    EXPECT_EQ(8u, edit.persistIdSeed);
    EXPECT_EQ(top[5].first, edit.offsetPersistDirectory);
    EXPECT_EQ(0x100u, edit.lastSlideIdRef);
    EXPECT_EQ(3, edit.majorVersion);
}

TEST(DocumentWrite, BlipStoreEntriesAreWrittenWithTheirWholeBodiesAndLaterChanges)
{
    svtrtest::ScopedTempDir tmp;
    uint32_t currentEdit = 0;
    const Bytes input = wtest::documentStream(documentContainer(5760, 4320, {blipStore()}), {}, currentEdit);
    const Saved saved = save(input, currentEdit, tmp, [](Document& doc) {
        std::vector<FileBlipStoreEntry*> entries = doc.fbsePointers();
        ASSERT_EQ(2u, entries.size());
        entries[0]->blipType(static_cast<MSOBLIPTYPE>(6));
        entries[0]->offset(0x1234);
        entries[1]->offset(0x5678);
    });
    // The document object is written first, at the same size as read.
    const uint32_t length = get32(input, 4);
    ASSERT_EQ(length, get32(saved.stream, 4));
    const Bytes object(saved.stream.begin(), saved.stream.begin() + 8 + length);
    const Bytes original(input.begin(), input.begin() + 8 + length);
    // Find the two FBSE records at the places they had.
    std::vector<size_t> at;
    for (size_t i = 0; i + 4 <= original.size(); ++i)
        if (original[i + 2] == 0x07 && original[i + 3] == 0xF0)
            at.push_back(i);
    ASSERT_EQ(2u, at.size());
    EXPECT_EQ(0x62u, object[at[0]]);           // version 2, instance: the new type 6
    EXPECT_EQ(36u, get32(object, at[0] + 4));
    EXPECT_EQ(6u, object[at[0] + 8]);           // btWin32 follows the type
    EXPECT_EQ(0x1234u, get32(object, at[0] + 8 + 28));
    EXPECT_EQ(42u, get32(object, at[1] + 4));  // name bytes kept
    EXPECT_EQ(0x5678u, get32(object, at[1] + 8 + 28));
    EXPECT_EQ(Bytes(original.begin() + at[1] + 44, original.begin() + at[1] + 50),
              Bytes(object.begin() + at[1] + 44, object.begin() + at[1] + 50));
    // Everything else of the object is as read.
    Bytes a = original, b = object;
    for (size_t i = 0; i < 8 + 36; ++i)
        a[at[0] + i] = b[at[0] + i] = 0;
    for (size_t i = 8 + 28; i < 8 + 32; ++i)
        a[at[1] + i] = b[at[1] + i] = 0;
    EXPECT_EQ(a, b);
}

TEST(DocumentWrite, ObjectsWithoutPersistEntryAreLeftOutAndTheSeedFollowsTheWrittenIds)
{
    svtrtest::ScopedTempDir tmp;
    uint32_t currentEdit = 0;
    const Bytes input = wtest::documentStream(documentContainer(5760, 4320),
                                              {atom(0x0FBA, {'a', 0}), atom(0x1011, Bytes(5, 1))}, currentEdit);
    const Saved saved = save(input, currentEdit, tmp, [](Document& doc) { doc.persistDirectory()->removePDEntry(3); });
    UserEditAtom edit;
    const auto types = persistTypes(saved.stream, saved.offsetToCurrentEdit, tmp, &edit);
    EXPECT_EQ((std::map<uint32_t, uint16_t>{{1, 0x03E8}, {2, 0x0FBA}}), types);
    EXPECT_EQ(2u, edit.persistIdSeed);
    EXPECT_EQ(4u, wtest::topLevelRecords(saved.stream).size());
}

TEST(DocumentWrite, BodyThatDiffersFromItsRecordedLengthFailsTheWrite)
{
    svtrtest::ScopedTempDir tmp;
    uint32_t currentEdit = 0;
    const Bytes input = wtest::documentStream(documentContainer(5760, 4320), {atom(0x1011, Bytes(5, 1))}, currentEdit);
    writeCompound(tmp.file("in.ppt"), {{L"PowerPoint Document", input}});
    OLEStorage storage;
    storage.open(wide(tmp.file("in.ppt")));
    Document doc(storage);
    ASSERT_TRUE(doc.read(currentEdit));
    Record* stg = doc.ptrRecord()[doc.persistDirectory()->entry(2)->recordIndex];
    ASSERT_EQ(0x1011, stg->type());
    svtrtest::writeFile(toUTF8Path(stg->tempFile()->name()), std::string(9, 'x'));  // 9 bytes, recLen 5
    storage.create(wide(tmp.file("out.ppt")));
    EXPECT_THROW(doc.write(storage), IOException);
}
