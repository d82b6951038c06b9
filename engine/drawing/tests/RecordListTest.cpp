/*
 * Tests RecordList, which reads a record stream into one flat vector of Record pointers in stream
 * order, gives each container its nesting level, grows or shrinks the lengths of the containers
 * around a record, and erases or replaces the records it owns. Most tests build streams with the
 * RecordBytes helpers, parse them through ParsedBytes and look records up by type and skip count.
 * HeaderList builds header-only records directly when a test needs lengths that no valid stream
 * would hold. Malformed input, whether crafted bytes or inconsistent headers, must end in an
 * IOException.
 */
#include "RecordBytes.h"

#include "drawing/RecordList.h"
#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace svtrengine;
using namespace drawingtest;

namespace {

// A slide: slide > drawing > drawing container > group > two shapes, then a second slide.
Bytes twoSlides()
{
    // The group's second 0xF004 holds the 0xF00B atom that the adjust test grows. Counting every
    // header, the first slide is 13 records: 03EE, 03EF, 040C, F002, F008, F003, and each F004
    // with its atoms. This is the count the offset test expects.
    const Bytes group = container(0xF003, {
        container(0xF004, {atom(0xF009, le32({0, 0, 100, 100}), 0, 1), atom(0xF00A, le32({1, 5}), 0, 2)}),
        container(0xF004, {atom(0xF00A, le32({2, 0}), 0, 2), opt({fopte(260, 1)}), atom(0xF010, le16({1, 2, 3, 4}))}),
    });
    const Bytes slide = container(0x03EE, {
        atom(0x03EF, Bytes(24, 0), 0, 2),
        container(0x040C, {container(0xF002, {atom(0xF008, le32({1, 2})), group})}),
    });
    // The second slide's 0x040C is an empty container, a zero-length case for the level reader,
    // and the trailing 0x0FF5 atom sits at the top level outside any container.
    const Bytes other = container(0x03EE, {atom(0x03EF, Bytes(24, 0), 0, 2), container(0x040C, {})});
    return concat({slide, other, atom(0x0FF5, Bytes(28, 1))});
}

// Records with only headers, as a list reads them.
struct HeaderList {
    // Each record gets only a header and no stream, so lengths need not match any bytes; the list
    // holds the pointers as its own.
    explicit HeaderList(std::initializer_list<RecordHeader> headers)
    {
        for (const RecordHeader& h : headers)
            list.records().push_back(new Record(h, nullptr));
    }
    RecordVector& records() { return list.records(); }
    RecordList list;
};

// Version 0xF marks a container and version 0 an atom. Lengths count the bytes after the 8-byte
// header, so cont(8) followed by leaf(0) is a complete container.
RecordHeader cont(uint32_t length, uint16_t type = 0xF004) { return RecordHeader::make(0xF, 0, type, length); }
RecordHeader leaf(uint32_t length, uint16_t type = 0xF00B) { return RecordHeader::make(0, 0, type, length); }

Bytes deeplyNested(int depth)
{
    // Each container holds exactly the next one: lengths add up, only the depth is wrong.
    Bytes out;
    // Every header is 8 bytes, so the stream is depth * 8 bytes long. Container i claims (depth -
    // 1 - i) * 8 bytes: for depth 3 the lengths are 16, 8 and 0.
    out.reserve(static_cast<size_t>(depth) * 8);
    for (int i = 0; i < depth; ++i) {
        const Bytes h = header(0xF, 0, 0xF004, static_cast<uint32_t>((depth - 1 - i) * 8));
        out.insert(out.end(), h.begin(), h.end());
    }
    return out;
}

} // namespace

TEST(RecordList, ReadsLevelsAndWritesTheSameBytes)
{
    ParsedBytes parsed(twoSlides());
    // The helper-built bytes must form a consistent tree before levels are checked; an empty
    // string from checkTree is the expected result.
    EXPECT_EQ(checkTree(parsed.records(), static_cast<uint32_t>(parsed.bytes.size())), "");
    // Containers count their depth from 1 at the top of the stream, whatever their type, while
    // atoms like 0xF00B and 0x0FF5 stay at 0 however deep they sit. The second 0xF004 is level 5
    // because it lies below 0x03EE, 0x040C, 0xF002 and 0xF003.
    const struct {
        uint16_t type;
        size_t skip;
        int level;
    } levels[] = {{0x03EE, 0, 1}, {0x040C, 0, 2}, {0xF002, 0, 3}, {0xF003, 0, 4}, {0xF004, 1, 5},
                  {0xF00B, 0, 0}, {0x03EE, 1, 1}, {0x040C, 1, 2}, {0x0FF5, 0, 0}};
    for (const auto& l : levels)
        EXPECT_EQ(parsed.first(l.type, l.skip)->containerLevel(), l.level) << std::hex << l.type;
    // Reading and then writing back must reproduce the input byte for byte.
    EXPECT_EQ(parsed.write(), parsed.bytes);
}

TEST(RecordList, AdjustGrowsEveryEnclosingContainerOnly)
{
    ParsedBytes parsed(twoSlides());
    RecordVector& records = parsed.records();
    std::vector<uint32_t> before;
    for (Record* r : records)
        before.push_back(r->length());
    // 0xF00B is an atom inside the second 0xF004, and its five enclosing containers are listed
    // from the root down.
    Record* opt = parsed.first(0xF00B);
    const std::vector<Record*> enclosing = {parsed.first(0x03EE), parsed.first(0x040C), parsed.first(0xF002),
                                            parsed.first(0xF003), parsed.first(0xF004, 1)};
    // Growing the atom by 6 bytes adds 6 to each enclosing container. The atom itself, its
    // siblings and the second slide keep their lengths.
    RecordList::adjustRecordLength(records, records.begin() + static_cast<std::ptrdiff_t>(parsed.indexOf(opt)), 6);
    for (size_t i = 0; i < records.size(); ++i) {
        const bool grows = std::find(enclosing.begin(), enclosing.end(), records[i]) != enclosing.end();
        EXPECT_EQ(records[i]->length(), before[i] + (grows ? 6 : 0)) << "record " << i;
    }
    // Starting at a container changes that container too.
    RecordList::adjustRecordLength(records, records.begin() + static_cast<std::ptrdiff_t>(parsed.indexOf(enclosing[3])), -6);
    // Shrinking from 0xF003 by 6 undoes the growth of 0xF003 and everything above it. The 0xF004
    // inside it keeps its +6, since only containers at or above the start change.
    EXPECT_EQ(enclosing[4]->length(), before[parsed.indexOf(enclosing[4])] + 6);
    EXPECT_EQ(enclosing[3]->length(), before[parsed.indexOf(enclosing[3])]);
    EXPECT_EQ(enclosing[0]->length(), before[0]);
}

TEST(RecordList, AdjustWithoutAContainerOrOutOfRangeChangesNothing)
{
    HeaderList atoms({leaf(4), leaf(6)});
    // With no container anywhere there is nothing to adjust, so both lengths stay as they were.
    RecordList::adjustRecordLength(atoms.records(), atoms.records().begin() + 1, 10);
    EXPECT_EQ(atoms.records()[0]->length(), 4u);
    EXPECT_EQ(atoms.records()[1]->length(), 6u);

    // setContainerLevels accepts this list because the list ends inside the outer container; the
    // 0xFFFFFFF0 length only serves to overflow.
    HeaderList nested({cont(0xFFFFFFF0u), cont(8), leaf(0)});
    RecordList::setContainerLevels(nested.records());
    // 0x20 fits in the inner container (8 + 0x20) but would take the outer one past 32 bits. The
    // throw comes before any length is written, so the inner one keeps 8.
    EXPECT_THROW(RecordList::adjustRecordLength(nested.records(), nested.records().begin() + 2, 0x20), IOException);
    EXPECT_EQ(nested.records()[1]->length(), 8u);
    // Shrinking by 9 would take the 8-byte inner container below zero, and again nothing changes.
    EXPECT_THROW(RecordList::adjustRecordLength(nested.records(), nested.records().begin() + 2, -9), IOException);
    EXPECT_EQ(nested.records()[1]->length(), 8u);
}

TEST(RecordList, SetContainerLevelReturnsTheLastRecordOfTheContainer)
{
    // The 0xF003 container's 16 bytes hold the next container's 8-byte header and the 8 bytes that
    // contain the zero-length atom at index 3. The atom at index 4 lies outside.
    HeaderList list({cont(0), cont(16, 0xF003), cont(8), leaf(0), leaf(0)});
    RecordVector& r = list.records();
    // An empty container is its own last record.
    EXPECT_EQ(RecordList::setContainerLevel(r.begin(), r.end(), 1), r.begin());
    EXPECT_EQ(r[0]->containerLevel(), 1);
    // The result points at the container's last record, here index 3.
    EXPECT_EQ(RecordList::setContainerLevel(r.begin() + 1, r.end(), 1), r.begin() + 3);
    EXPECT_EQ(r[2]->containerLevel(), 2);
    // Atoms inside a container get level 0; only the nested container gets the next level.
    EXPECT_EQ(r[3]->containerLevel(), 0);
    // A list that ends inside the container.
    HeaderList cut({cont(40), leaf(0)});
    // When the list ends before the container's length is used up, the result is end rather than
    // an exception.
    EXPECT_EQ(RecordList::setContainerLevel(cut.records().begin(), cut.records().end(), 1), cut.records().end());
}

TEST(RecordList, LevelsRefuseOverrunAndDeepNesting)
{
    // The outer 24 bytes cannot hold the inner container's 8-byte header plus its 24 bytes.
    HeaderList overrun({cont(24, 0x03E8), cont(24), leaf(0), leaf(0)});
    try {
        RecordList::setContainerLevels(overrun.records());
        FAIL() << "no exception";
    } catch (const IOException& e) {
        EXPECT_NE(e.description().find(L"Container length overrun"), svstring::npos);
    }

    RecordList deep;
    const int depth = 100000;
    // The lengths match exactly, so the refusal can only come from the nesting depth.
    for (int i = 0; i < depth; ++i)
        deep.records().push_back(new Record(cont(static_cast<uint32_t>((depth - 1 - i) * 8)), nullptr));
    EXPECT_THROW(RecordList::setContainerLevels(deep.records()), IOException);
}

TEST(RecordList, CraftedStreamsEndInAnIOException)
{
    // Each stream is wrong in one way: a body, root, child or header that runs past what holds it,
    // or nesting that is too deep. The 4 GiB root checks that a length beyond the stream is
    // refused rather than read.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"atom past the stream's end", concat({header(0, 0, 0x0FF5, 28), Bytes(20, 0)})},
        {"root claiming 4 GiB", concat({header(0xF, 0, 0x03E8, 0xFFFFFFFF), atom(1, {})})},
        {"child past its container", concat({header(0xF, 0, 0x03E8, 16), header(0, 0, 0x03E9, 12), Bytes(12, 0)})},
        {"child container past its container", concat({header(0xF, 0, 0x03E8, 24), header(0xF, 0, 0xF004, 24), atom(1, {}), atom(2, {})})},
        {"header cut short", concat({atom(0x0FF5, Bytes(4, 0)), {1, 2, 3}})},
        {"100000 nested containers", deeplyNested(100000)},
    };
    for (const auto& c : cases) {
        MemoryInputStream in(c.bytes.data(), c.bytes.size());
        RecordList list;
        // The size passed is the true byte count, so every error has to come from the headers
        // themselves.
        EXPECT_THROW(RecordList::readStream(in, static_cast<uint32_t>(c.bytes.size()), list.records()), IOException)
            << c.what;
    }
}

TEST(RecordList, ReadsOneTreeAtAnOffset)
{
    const Bytes bytes = twoSlides();
    MemoryInputStream in(bytes.data(), bytes.size());
    RecordList first;
    // Only the first 0x03EE tree is read, starting at offset 0, and the result is the offset just
    // past it.
    const uint32_t end = RecordList::readRecordTree(in, 0, static_cast<uint32_t>(bytes.size()), first.records());
    EXPECT_EQ(first.records().size(), 13u);
    RecordList second;
    const uint32_t secondEnd = RecordList::readRecordTree(in, end, static_cast<uint32_t>(bytes.size()), second.records());
    // The returned end is the start plus the root's 8-byte header and its length.
    EXPECT_EQ(secondEnd, end + 8 + second.records()[0]->length());
    EXPECT_EQ(second.records()[0]->type(), 0x03EE);
    // Four bytes remain, which is too few for an 8-byte header.
    EXPECT_THROW(RecordList::readRecordTree(in, static_cast<uint32_t>(bytes.size()) - 4,
                                            static_cast<uint32_t>(bytes.size()), second.records()),
                 IOException);
}

TEST(RecordList, EraseAndReplaceOwnTheRecordsTheyDrop)
{
    // The list owns its records: what erase and replace drop is deleted (the sanitizer build
    // reports a leak otherwise), and ranges outside the list change nothing.
    ParsedBytes parsed(twoSlides());
    RecordList& list = parsed.list;
    const size_t size = list.records().size();
    Record* kept = list.records()[1];
    // An index equal to the size, or a count running past the end, throws and leaves the list as
    // it was.
    EXPECT_THROW(list.erase(size, 1), IOException);
    EXPECT_THROW(list.erase(1, size), IOException);
    EXPECT_THROW(list.replace(size, std::unique_ptr<Record>(new Record())), IOException);
    EXPECT_EQ(list.records().size(), size);

    // erase takes a start index and a count. Records 2 and 3 go, and record 1 stays the same
    // object.
    list.erase(2, 2);
    ASSERT_EQ(list.records().size(), size - 2);
    EXPECT_EQ(list.records()[1], kept);
    std::unique_ptr<Record> fresh(new Record());
    Record* placed = fresh.get();
    // The list takes the new record out of the unique_ptr, and the old record 1 is dropped.
    list.replace(1, std::move(fresh));
    EXPECT_EQ(list.records()[1], placed);
    // A count of zero erases nothing.
    list.erase(0, 0);
    EXPECT_EQ(list.records().size(), size - 2);
}
