// The record-list edits of the document stream: removing records and containers and
// inserting records keep every container's length the sum of its children and every
// persist entry naming its root record.
#include "opt_Support.h"

#include <gtest/gtest.h>

using namespace svtrengine;
using namespace ppttest;
using opttest::expectConsistent;

namespace {

// Persist object 1: DocumentContainer { DocumentAtom, 0x0FF0 { 0x0FF1 { a(4), a(6), a(8) } },
// 0x0FF2 { } }; persist object 2: a slide container { a(2) }.
struct EditedDocument {
    EditedDocument()
    {
        const Bytes inner = container(0x0FF1, {atom(0x0FA0, Bytes(4, 1)), atom(0x0FA1, Bytes(6, 2)),
                                               atom(0x0FA2, Bytes(8, 3))});
        DocumentBytes d;
        const uint32_t doc = d.add(documentContainer(5760, 4320, {container(0x0FF0, {inner}), container(0x0FF2, {})}));
        const uint32_t slide = d.add(container(0x03EE, {atom(0x0FA3, Bytes(2, 4))}));
        const uint32_t edit = d.edit({{pdEntry(1, 2), {doc, slide}}}, 0);
        writeCompound(tmp.file("in.ppt"), {{L"PowerPoint Document", d.bytes}});
        storage.open(wide(tmp.file("in.ppt")));
        document.reset(new Document(storage));
        EXPECT_TRUE(document->read(edit));
    }
    Record* at(size_t i) const { return document->ptrRecord().at(i); }
    int position(uint16_t type) const
    {
        const std::vector<Record*> records = document->ptrRecord();
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i]->type() == type)
                return static_cast<int>(i);
        return -1;
    }
    Record* slideRoot() const
    {
        return at(static_cast<size_t>(document->persistDirectory()->entry(2)->recordIndex));
    }

    svtrtest::ScopedTempDir tmp;
    OLEStorage storage;
    std::unique_ptr<Document> document;
};

TEST(RecordEdit, RemovingAnAtomShrinksEveryEnclosingContainer)
{
    EditedDocument d;
    const int first = d.position(0x0FA0);
    const uint32_t docLength = d.at(0)->length(), outer = d.at(2)->length(), inner = d.at(3)->length();
    Record* slide = d.slideRoot();
    const size_t count = d.document->ptrRecord().size();

    EXPECT_EQ(d.document->removeRecord(first, true), first);
    EXPECT_EQ(d.at(static_cast<size_t>(first))->type(), 0x0FA1);
    EXPECT_EQ(d.document->ptrRecord().size(), count - 1);
    EXPECT_EQ(d.at(3)->length(), inner - 12);
    EXPECT_EQ(d.at(2)->length(), outer - 12);
    EXPECT_EQ(d.at(0)->length(), docLength - 12);
    EXPECT_EQ(d.slideRoot(), slide);
    expectConsistent(*d.document);

    // The last child of the inner container.
    d.document->removeRecord(d.position(0x0FA2), true);
    EXPECT_EQ(d.at(3)->length(), 14u);
    EXPECT_EQ(d.slideRoot(), slide);
    expectConsistent(*d.document);
}

TEST(RecordEdit, RemovingAContainerTakesItsRecordsAndItsHeader)
{
    EditedDocument d;
    const uint32_t docLength = d.at(0)->length();
    const uint32_t outerSize = 8 + d.at(2)->length();
    Record* slide = d.slideRoot();
    Record* after = d.at(static_cast<size_t>(d.position(0x0FF2)));

    const int next = d.document->removeContainer(d.position(0x0FF0));
    EXPECT_EQ(d.at(static_cast<size_t>(next)), after);
    EXPECT_EQ(d.position(0x0FF1), -1);
    EXPECT_EQ(d.position(0x0FA1), -1);
    EXPECT_EQ(d.at(0)->length(), docLength - outerSize);
    EXPECT_EQ(d.slideRoot(), slide);
    expectConsistent(*d.document);

    // An empty container goes with its header alone; the nested containers that closed just
    // before it are not its parents.
    d.document->removeContainer(d.position(0x0FF2));
    EXPECT_EQ(d.at(0)->length(), docLength - outerSize - 8);
    expectConsistent(*d.document);
}

TEST(RecordEdit, InsertedRecordsJoinTheContainerThatReachesThem)
{
    EditedDocument d;
    Record* slide = d.slideRoot();
    unsigned char body[4] = {1, 2, 3, 4};
    auto make = [&body](uint16_t type) { return new Record(RecordHeader::make(0, 0, type, 4), reinterpret_cast<char*>(body)); };

    // Into an empty container, then after the record just inserted: both are its children.
    const uint32_t docLength = d.at(0)->length();
    int at = d.position(0x0FF2) + 1;
    at = d.document->insertRecord(at, make(0x0FB0));
    d.document->insertRecord(at, make(0x0FB1));
    const Record* empty = d.at(static_cast<size_t>(d.position(0x0FF2)));
    EXPECT_EQ(empty->length(), 24u);
    EXPECT_EQ(d.at(0)->length(), docLength + 24);
    EXPECT_EQ(d.slideRoot(), slide);
    expectConsistent(*d.document);

    // Right after the last child of the nested containers: the innermost one grows.
    const uint32_t inner = d.at(3)->length();
    d.document->insertRecord(d.position(0x0FA2) + 1, make(0x0FB2));
    EXPECT_EQ(d.at(3)->length(), inner + 12);
    EXPECT_EQ(d.slideRoot(), slide);
    expectConsistent(*d.document);

    // Before a persist object's root: a record of its own at the top level.
    const int root = d.document->persistDirectory()->entry(2)->recordIndex;
    d.document->insertRecord(root, make(0x0FB3));
    EXPECT_EQ(d.slideRoot(), slide);
    expectConsistent(*d.document);
}

TEST(RecordEdit, PositionsOutsideTheListAreRefused)
{
    EditedDocument d;
    const int size = static_cast<int>(d.document->ptrRecord().size());
    EXPECT_THROW(d.document->removeRecord(size, true), IOException);
    EXPECT_THROW(d.document->removeContainer(-1), IOException);
    EXPECT_THROW(d.document->insertRecord(size + 1, new Record()), IOException);
    EXPECT_EQ(static_cast<int>(d.document->ptrRecord().size()), size);
}

} // namespace
