// BIFF records over hand-built streams: joining drawing records with their CONTINUE records,
// sizes, the end of the workbook, the records that report to the workbook, and the writes.
#include "XlsTestSupport.h"

#include "foundation/Exception.h"
#include "foundation/Streams.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

using namespace svtrengine;
using namespace xlstest;

namespace {

const uint16_t kBOF = BIFFRecord::BOF;
const uint16_t kEOF = BIFFRecord::EOFRECORD;
const uint16_t kCONTINUE = BIFFRecord::CONTINUE;
const uint16_t kDRAWING = BIFFRecord::MSODRAWING;
const uint16_t kGROUP = BIFFRecord::MSODRAWINGGROUP;


// The data of records without their headers, in order.
Bytes dataOf(std::initializer_list<Bytes> records)
{
    Bytes out;
    for (const Bytes& r : records)
        out.insert(out.end(), r.begin() + 4, r.end());
    return out;
}

Bytes withoutLast(Bytes bytes, size_t n)
{
    bytes.resize(bytes.size() - n);
    return bytes;
}

Bytes readAll(InputStream& in)
{
    Bytes out;
    unsigned char buffer[4096];
    unsigned long got;
    while ((got = in.read(buffer, sizeof buffer)) != 0)
        out.insert(out.end(), buffer, buffer + got);
    return out;
}

struct JoinCase {
    const char* name;
    std::vector<Bytes> drawing; // the drawing record and what follows it before the EOF
    size_t joinedRecords;       // how many of them the first record takes in (1: itself alone)
    bool joined;
};

} // namespace

TEST(BIFFRecord, DrawingRecordsJoinOnlyWhatContinuesThem)
{
    const Bytes obj = patterned(BIFFRecord::OBJ, 26, 9);
    const JoinCase cases[] = {
        {"8223 bytes: not joined", {patterned(kDRAWING, 8223, 1)}, 1, false},
        {"8224 bytes alone", {patterned(kDRAWING, 8224, 1)}, 1, true},
        {"8224 + 8224 + 100",
         {patterned(kDRAWING, 8224, 1), patterned(kCONTINUE, 8224, 2), patterned(kCONTINUE, 100, 3)}, 3, true},
        {"8224 + empty CONTINUE", {patterned(kDRAWING, 8224, 1), record(kCONTINUE, {})}, 2, true},
        {"8224 + empty CONTINUE + another CONTINUE",
         {patterned(kDRAWING, 8224, 1), record(kCONTINUE, {}), patterned(kCONTINUE, 10, 4)}, 2, true},
        {"8224 followed by an OBJ", {patterned(kDRAWING, 8224, 1), obj}, 1, true},
        {"group 8224 + group 500 (own number)", {patterned(kGROUP, 8224, 1), patterned(kGROUP, 500, 5)}, 2, true},
        {"group 8224 + 8224 + OBJ", {patterned(kGROUP, 8224, 1), patterned(kCONTINUE, 8224, 6), obj}, 2, true},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = bof();
        const unsigned int drawingAt = static_cast<unsigned int>(stream.size());
        std::vector<unsigned int> expectedOffsets = {0, drawingAt};
        Bytes joinedData;
        unsigned int drawingSize = 0;
        for (size_t i = 0; i < c.drawing.size(); ++i) {
            if (i >= c.joinedRecords)
                expectedOffsets.push_back(static_cast<unsigned int>(stream.size()));
            stream.insert(stream.end(), c.drawing[i].begin(), c.drawing[i].end());
            if (i < c.joinedRecords) {
                drawingSize += static_cast<unsigned int>(c.drawing[i].size());
                joinedData.insert(joinedData.end(), c.drawing[i].begin() + 4, c.drawing[i].end());
            }
        }
        expectedOffsets.push_back(static_cast<unsigned int>(stream.size()));
        stream = concat({stream, eof()});

        MemoryStreamPair in(stream.data(), stream.size());
        TestWorkbook book;
        book.read(in);
        EXPECT_EQ(book.offsets(), expectedOffsets);
        const BIFFRecord& drawing = *book.records.at(1);
        EXPECT_EQ(drawing.joined(), c.joined);
        EXPECT_EQ(drawing.size(), drawingSize);
        EXPECT_EQ(drawing.dataOffset(), c.joined ? 0u : drawingAt + 4);
        if (c.joined) {
            // The joined data holds the records' data without their headers, read from 0.
            drawing.seek(0, 0);
            EXPECT_EQ(drawing.tell(), 0u);
            EXPECT_EQ(readAll(*drawing.getInputStream()), joinedData);
        }
        // Written back unchanged, the stream is the same, run by run.
        book.write(in);
        EXPECT_EQ(in.output(), stream);
    }
}

TEST(BIFFRecord, RunsOfRecordsSplitAt8224Bytes)
{
    // 8224 + 8224 + 100 joined, then written as a fresh run and as a run continuing data.
    const Bytes stream = concat({patterned(kGROUP, 8224, 1), patterned(kCONTINUE, 8224, 2),
                                 patterned(kCONTINUE, 100, 3), eof()});
    const Bytes data = dataOf({patterned(kGROUP, 8224, 1), patterned(kCONTINUE, 8224, 2), patterned(kCONTINUE, 100, 3)});
    MemoryStreamPair in(stream.data(), stream.size());
    TestWorkbook book;
    BIFFRecord group(in, 0, &book);
    ASSERT_EQ(group.size(), 3 * 4 + data.size());

    struct Case {
        unsigned long n;
        bool continues;
        std::vector<std::pair<uint16_t, uint16_t>> headers;
    } cases[] = {
        {16548, false, {{kGROUP, 8224}, {kCONTINUE, 8224}, {kCONTINUE, 100}}},
        {16548, true, {{kCONTINUE, 8224}, {kCONTINUE, 8224}, {kCONTINUE, 100}}},
        {8224, false, {{kGROUP, 8224}}},
        {8225, false, {{kGROUP, 8224}, {kCONTINUE, 1}}},
        {0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + (c.continues ? " continuing" : " starting"));
        MemoryInputStream source(data.data(), data.size());
        MemoryStreamPair out(stream.data(), stream.size());
        group.write(out, source, c.n, c.continues);
        Bytes expected;
        size_t from = 0;
        for (const auto& h : c.headers) {
            put16(expected, h.first);
            put16(expected, h.second);
            expected.insert(expected.end(), data.begin() + from, data.begin() + from + h.second);
            from += h.second;
        }
        EXPECT_EQ(out.output(), expected);
    }
    // A source that ends before n bytes is an error, not a short record.
    MemoryInputStream shortSource(data.data(), 100);
    MemoryStreamPair out(stream.data(), stream.size());
    EXPECT_THROW(group.write(out, shortSource, 200, false), IOException);
}

TEST(BIFFRecord, ClrRequiredCountsRecordsOf8224Bytes)
{
    const std::pair<unsigned int, unsigned int> cases[] = {{0, 0}, {1, 1}, {8224, 1}, {8225, 2}, {16448, 2},
                                                          {16449, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(BIFFRecord::clrRequired(c.first), c.second) << c.first;
}

TEST(BIFFRecord, EndOfFileOnlyWhereNothingOrZeroFollows)
{
    const struct {
        const char* name;
        Bytes after;
        bool end;
    } cases[] = {
        {"at the end of the stream", {}, true},
        {"before a BOF", bof(), false},
        {"before zero bytes", Bytes(20, 0), true},
        {"before one stray byte", Bytes{0x09}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = concat({eof(), c.after});
        MemoryStreamPair in(stream.data(), stream.size());
        TestWorkbook book;
        BIFFRecord r(in, 0, &book);
        EXPECT_EQ(r.endOfFile(in), c.end);
    }
    // An EOF record with data of its own: what follows is looked for after that data.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", EOF with 2 data bytes");
        const Bytes stream = concat({record(kEOF, {0x09, 0x08}), c.after});
        MemoryStreamPair in(stream.data(), stream.size());
        TestWorkbook book;
        BIFFRecord r(in, 0, &book);
        EXPECT_EQ(r.endOfFile(in), c.end);
    }
    // Only an EOF record ends the workbook.
    const Bytes stream = bof();
    MemoryStreamPair in(stream.data(), stream.size());
    TestWorkbook book;
    EXPECT_FALSE(BIFFRecord(in, 0, &book).endOfFile(in));
}

TEST(BIFFRecord, FilePassMarksTheWorkbookAndReadsNothingMore)
{
    // Its length runs past the end: nothing of the record beyond its header is read.
    Bytes stream = concat({bof(), record(BIFFRecord::FILEPASS, Bytes(54, 0xAB))});
    stream.resize(stream.size() - 20);
    MemoryStreamPair in(stream.data(), stream.size());
    TestWorkbook book;
    book.read(in);
    EXPECT_TRUE(book.passwordProtected);
    ASSERT_EQ(book.records.size(), 2u);
    EXPECT_EQ(book.records[1]->dataOffset(), 0u);
    EXPECT_TRUE(book.records[1]->isRecordNumber(BIFFRecord::FILEPASS));
}

TEST(BIFFRecord, StoredPositionsShiftByTheDeltaWhereTheRecordWasWritten)
{
    // A BOUNDSHEET storing 5000, then 200 bytes of other records, then an INDEX of 24 bytes
    // whose words from data offset 12 on are its DEFCOLWIDTH position (0 when it names none)
    // and two DBCELL positions. The caller says where each record lies in the output: the
    // BOUNDSHEET need not have stayed in place (a drawing group before it changed), and the
    // INDEX need not have moved by the delta of the positions it stores.
    const struct {
        int delta;
        unsigned int boundsheetAt, indexAt;
        uint32_t defcolwidth;
    } cases[] = {{100, 20, 239 - 100, 6000}, {-100, 20 + 100, 239 + 100, 6000}, {100, 20 - 12, 239 - 112, 0},
                 {-40, 20, 239, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.delta) + " at " + std::to_string(c.boundsheetAt) + ", "
                     + std::to_string(c.indexAt) + " ibXF " + std::to_string(c.defcolwidth));
        Bytes boundsheet;
        put32(boundsheet, 5000);
        boundsheet.insert(boundsheet.end(), {0, 0, 3, 0, 'A', 'B', 'C'});
        Bytes index = {0, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0};
        for (uint32_t v : {c.defcolwidth, 6100u, 6200u})
            put32(index, v);
        const Bytes stream = concat({bof(), record(BIFFRecord::BOUNDSHEET, boundsheet), patterned(0x00E0, 200, 0),
                                     record(BIFFRecord::INDEX, index), eof()});
        MemoryStreamPair in(stream.data(), stream.size());
        TestWorkbook book;
        book.read(in);
        ASSERT_EQ(book.records.size(), 5u);
        BIFFRecord& sheet = *book.records[1];
        BIFFRecord& idx = *book.records[3];
        ASSERT_EQ(idx.headerOffset(), 239u);
        ASSERT_TRUE(sheet.adjustableOffsets());
        ASSERT_TRUE(idx.adjustableOffsets());
        EXPECT_FALSE(book.records[2]->adjustableOffsets());
        EXPECT_EQ(sheet.offset(), 5000u);
        EXPECT_EQ(idx.offset(), c.defcolwidth);

        book.write(in);
        sheet.write(in, c.delta, c.boundsheetAt);
        idx.write(in, c.delta, c.indexAt);
        // Only the stored positions are written, each into the record where it was written.
        Bytes expected = stream;
        auto patch = [&expected](size_t at, uint32_t value) {
            if (expected.size() < at + 4)
                expected.resize(at + 4, 0);
            for (int i = 0; i < 4; ++i)
                expected[at + i] = static_cast<unsigned char>(value >> (8 * i));
        };
        patch(c.boundsheetAt + 4, 5000u - c.delta);
        if (c.defcolwidth != 0)
            patch(c.indexAt + 4 + 12, c.defcolwidth - c.delta);
        patch(c.indexAt + 4 + 16, 6100u - c.delta);
        patch(c.indexAt + 4 + 20, 6200u - c.delta);
        EXPECT_EQ(in.output(), expected);
    }
}

TEST(BIFFRecord, ExtsstBucketPositionsShiftWithTheRecord)
{
    // An EXTSST of two 8-byte buckets {position, offset in its record, reserved} after 100
    // bytes of other records: each bucket's position becomes delta smaller, written where the
    // record lies in the output (here delta bytes earlier).
    Bytes extsst = le16s({8});
    for (uint32_t v : {7000u, 7300u}) {
        put32(extsst, v);
        put16(extsst, 12);
        put16(extsst, 0);
    }
    const Bytes stream = concat({bof(), patterned(0x00E0, 100, 0), record(BIFFRecord::EXTSST, extsst), eof()});
    const unsigned int data = 20 + 104 + 4;
    for (int delta : {100, -100}) {
        SCOPED_TRACE(delta);
        MemoryStreamPair in(stream.data(), stream.size());
        TestWorkbook book;
        book.read(in);
        ASSERT_EQ(book.records.size(), 4u);
        BIFFRecord& ext = *book.records[2];
        ASSERT_TRUE(ext.adjustableOffsets());
        EXPECT_EQ(ext.offset(), 7000u);
        book.write(in);
        ext.write(in, delta, ext.headerOffset() - delta);
        // Only the positions are written, where the record lies in the output; the offsets
        // within records are left as they are.
        Bytes expected = stream;
        const unsigned int moved = data - delta;
        for (int k = 0; k < 2; ++k) {
            const size_t at = moved + 2 + 8 * k;
            if (expected.size() < at + 4)
                expected.resize(at + 4, 0);
            const uint32_t value = (k == 0 ? 7000u : 7300u) - delta;
            for (int i = 0; i < 4; ++i)
                expected[at + i] = static_cast<unsigned char>(value >> (8 * i));
        }
        EXPECT_EQ(in.output(), expected);
    }
    // Without a bucket there is nothing to move.
    const Bytes empty = concat({record(BIFFRecord::EXTSST, le16s({8})), eof()});
    MemoryStreamPair in(empty.data(), empty.size());
    TestWorkbook book;
    book.read(in);
    EXPECT_FALSE(book.records[0]->adjustableOffsets());
}

TEST(BIFFRecord, ShortBoundsheetAndIndexStoreNoPosition)
{
    const Bytes stream = concat({record(BIFFRecord::BOUNDSHEET, {1, 2, 3}), record(BIFFRecord::INDEX, Bytes(15, 7)), eof()});
    MemoryStreamPair in(stream.data(), stream.size());
    TestWorkbook book;
    book.read(in);
    for (int i : {0, 1}) {
        EXPECT_FALSE(book.records[i]->adjustableOffsets());
        EXPECT_EQ(book.records[i]->offset(), 0u);
    }
    book.write(in);
    book.records[0]->write(in, 100, 0);
    book.records[1]->write(in, 100, 0);
    EXPECT_EQ(in.output(), stream);
}

TEST(BIFFRecord, FlattenedObjKeeps38BytesEndingInAnEmptyEndSubrecord)
{
    const Bytes obj = patterned(BIFFRecord::OBJ, 120, 1);
    const Bytes stream = concat({obj, record(BIFFRecord::OBJ, Bytes(38, 5)), eof()});
    MemoryStreamPair in(stream.data(), stream.size());
    TestWorkbook book;
    book.read(in);
    BIFFRecord& big = *book.records[0];
    BIFFRecord& small = *book.records[1];
    EXPECT_TRUE(big.cutToPicture());
    EXPECT_FALSE(big.cutToPicture());   // once only
    EXPECT_FALSE(small.cutToPicture()); // nothing to cut
    EXPECT_FALSE(book.records[2]->cutToPicture());
    EXPECT_EQ(big.sizeChangedBy(), 82);
    EXPECT_TRUE(big.optimized());
    EXPECT_FALSE(small.optimized());
    EXPECT_EQ(big.size(), 120u + 4) << "the bytes it occupies in the input";

    big.write(in);
    Bytes expected = record(BIFFRecord::OBJ, Bytes(obj.begin() + 4, obj.begin() + 4 + 38));
    std::fill(expected.end() - 4, expected.end(), 0);
    EXPECT_EQ(in.output(), expected);
}

TEST(BIFFRecord, DefaultSizesGoToTheCurrentSheetOnly)
{
    const Bytes stream = concat({
        // Before any BOF: kept as read, nothing to set.
        record(BIFFRecord::DEFCOLWIDTH, le16s({12})),
        record(BIFFRecord::DEFAULTROWHEIGHT, le16s({0, 400})),
        bof(), eof(), // the globals
        bof(),        // sheet 1
        record(BIFFRecord::DEFCOLWIDTH, {10}), // too short: ignored
        record(BIFFRecord::DEFAULTROWHEIGHT, {0, 0, 0x2C, 0x01}),
        eof(),
        bof(), // sheet 2
        record(BIFFRecord::DEFCOLWIDTH, le16s({10})),
        record(BIFFRecord::DEFAULTROWHEIGHT, {0, 0, 0x2C}), // too short: ignored
        eof(),
    });
    MemoryStreamPair in(stream.data(), stream.size());
    TestWorkbook book;
    book.read(in);
    ASSERT_EQ(book.records.size(), 12u);
    ASSERT_EQ(book.sheets.size(), 2u);
    EXPECT_EQ(book.records[0]->workSheet(), nullptr);
    EXPECT_EQ(book.records[2]->workSheet(), nullptr) << "a BOF belongs to the sheet before it";
    EXPECT_EQ(book.records[4]->workSheet(), nullptr);
    EXPECT_EQ(book.records[5]->workSheet(), book.sheets[0].get());
    EXPECT_EQ(book.sheets[0]->defaultColWidth(), 8);
    EXPECT_EQ(book.sheets[0]->defaultRowHeight(), 300);
    EXPECT_EQ(book.sheets[1]->defaultColWidth(), 10);
    EXPECT_EQ(book.sheets[1]->defaultRowHeight(), 255);
    book.write(in);
    EXPECT_EQ(in.output(), stream);
}

TEST(BIFFRecord, RecordsBeyondTheEndOfTheStreamThrow)
{
    const struct {
        const char* name;
        Bytes stream;
    } cases[] = {
        {"a header cut short", {0x09, 0x08, 0x10}},
        {"data cut short", withoutLast(patterned(0x00E0, 20, 0), 1)},
        {"a joined CONTINUE cut short", withoutLast(concat({patterned(kDRAWING, 8224, 0), patterned(kCONTINUE, 50, 0)}), 10)},
        {"a workbook without EOF", concat({bof(), patterned(0x00E0, 20, 0)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStreamPair in(c.stream.data(), c.stream.size());
        TestWorkbook book;
        try {
            book.read(in);
            ADD_FAILURE() << "no exception";
        } catch (const IOException& e) {
            EXPECT_NE(e.description().find(L"reading 0 bytes from stream"), svstring::npos);
        }
    }
}
