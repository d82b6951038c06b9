// Client anchors measured over the columns and rows of a sheet: COLINFO widths, ROW heights
// and the sheet's defaults, each column and row counted once however far the anchor reaches.
#include "XlsTestSupport.h"

#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "xls/ExcelClientAnchorReader.h"

#include <gtest/gtest.h>

using namespace svtrengine;
using namespace xlstest;

namespace {

// Builds a COLINFO record whose third word is the width. In the cases below, 2560 measures 1050
// and 512 measures 210, against 840 for a column left at the default.
Bytes colinfo(uint16_t first, uint16_t last, uint16_t width) { return record(BIFFRecord::COLINFO, le16s({first, last, width, 15, 0, 0})); }
// Builds a ROW record whose fourth word is the height; the reader counts that word without its top
// bit.
Bytes row(uint16_t rw, uint16_t height) { return record(BIFFRecord::ROW, le16s({rw, 0, 4, height, 0, 0, 0x100, 0x0F})); }
Bytes drawing() { return record(BIFFRecord::MSODRAWING, Bytes(8, 0)); }

// The 18 bytes that readClientAnchor consumes: a leading word 2, then col1, dx1, row1, dy1, col2,
// dx2, row2, dy2 as little-endian words.
ExcelAnchor anchor(uint16_t col1, uint16_t dx1, uint16_t row1, uint16_t dy1, uint16_t col2, uint16_t dx2, uint16_t row2,
                   uint16_t dy2)
{
    const Bytes bytes = le16s({2, col1, dx1, row1, dy1, col2, dx2, row2, dy2});
    return ExcelAnchor::fromBytes(bytes.data());
}

// A workbook of the globals and one sheet holding the given records, then a drawing record.
struct Sheet {
    // Globals are a bare BOF and EOF, so the given records belong to the one sheet. read must come
    // before parseRowsAndColumns, which fills book.rows and book.columns from the records read.
    explicit Sheet(std::initializer_list<Bytes> records)
    {
        bytes = concat({bof(), eof(), bof()});
        for (const Bytes& r : records)
            bytes.insert(bytes.end(), r.begin(), r.end());
        bytes = concat({bytes, drawing(), eof()});
        stream.reset(new MemoryStreamPair(bytes.data(), bytes.size()));
        book.read(*stream);
        book.parseRowsAndColumns(*stream);
    }
    // The drawing is the second-last record, just before the sheet's closing EOF.
    const BIFFRecord* drawingRecord() const { return book.records.at(book.records.size() - 2).get(); }
    MSORECT measure(const ExcelAnchor& a) const
    {
        // The reader gets no anchor state, so each call measures on its own.
        ExcelClientAnchorReader reader(drawingRecord(), book.rows, book.columns, nullptr);
        return reader.measure(a);
    }
    // Members are destroyed in reverse order: the book goes before the stream, and the stream
    // before the bytes it reads from.
    Bytes bytes;
    std::unique_ptr<MemoryStreamPair> stream;
    TestWorkbook book;
};

} // namespace

// Columns split into 1024 parts of their width, and rows into 256 parts of their height. For
// example, dx 256 to 768 of a default 840 column gives 512/1024 × 840 = 420. dy 64 to 192 of a 255
// row gives 127, rounded down from 127.5.
TEST(ExcelClientAnchorReader, MeasuresCoveredPartsOfColumnsAndRows)
{
    const struct {
        const char* name;
        std::vector<Bytes> records;
        ExcelAnchor anchor;
        int32_t width;
        int32_t height;
    } cases[] = {
        {"within one default cell", {}, anchor(0, 256, 0, 64, 0, 768, 0, 192), 420, 127},
        {"COLINFO of 10 characters; the last column's 0 replaced by the default's 0",
         {colinfo(1, 2, 2560)}, anchor(1, 0, 0, 0, 2, 0, 0, 256), 1050, 255},
        {"dx1 1100 begins at the next column", {}, anchor(0, 1100, 0, 0, 2, 512, 0, 256), 840 + 420, 255},
        {"dx1 1024 stays in its column", {}, anchor(0, 1024, 0, 0, 1, 512, 0, 256), 0 + 420, 255},
        {"rows 32767 to 32768", {}, anchor(0, 0, 32767, 0, 0, 1024, 32768, 128), 840, 255 + 127},
        {"last row 65535", {}, anchor(0, 0, 65534, 0, 0, 1024, 65535, 256), 840, 510},
        {"last column 65535 after dx1 1100 on column 65535", {}, anchor(65535, 1100, 0, 0, 65535, 1024, 0, 256), 0, 255},
        {"col2 below col1, row2 below row1", {}, anchor(5, 0, 5, 0, 4, 512, 4, 128), 0, 0},
        {"overlapping COLINFOs add up", {colinfo(0, 5, 2560), colinfo(3, 3, 1280)},
         anchor(2, 0, 0, 0, 4, 0, 0, 256), 1050 + 1575 + 0, 255},
        {"a hidden column counts the default", {colinfo(1, 1, 0)}, anchor(0, 0, 0, 0, 2, 0, 0, 256), 840 + 840, 255},
        {"rows default to 300", {record(BIFFRecord::DEFAULTROWHEIGHT, {0, 0, 0x2C, 0x01}), row(1, 600)},
         anchor(0, 0, 0, 0, 0, 1024, 2, 128), 840, 300 + 600 + 150},
        {"ROW height without its flag bit", {row(0, 0x8000 | 400)}, anchor(0, 0, 0, 64, 0, 1024, 0, 192), 840, 200},
        {"DEFCOLWIDTH 10", {record(BIFFRecord::DEFCOLWIDTH, le16s({10}))}, anchor(0, 0, 0, 0, 1, 0, 0, 256), 1050, 255},
        {"an end before its begin covers nothing", {}, anchor(0, 768, 0, 192, 0, 256, 0, 64), 0, 0},
        {"signed offsets: dx2 0xFFFF is -1", {}, anchor(0, 0, 0, 0, 0, 0xFFFF, 0, 256), 0, 255},
        {"every column and row of the sheet",
         {colinfo(10, 19, 512), row(100, 1000), row(100, 10), row(200, 0)},
         anchor(0, 0, 0, 0, 65535, 1024, 65535, 256), 65526 * 840 + 10 * 210, 65535 * 255 + 1010},
    };
    // Sheet takes only an initializer_list, so the case's records are joined into one Bytes that
    // stands for all of them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes body;
        for (const Bytes& r : c.records)
            body.insert(body.end(), r.begin(), r.end());
        Sheet s({body});
        // Left and top are always 0; only the measured width and height vary.
        EXPECT_EQ(s.measure(c.anchor), (MSORECT{0, 0, c.width, c.height}));
    }
}

// Reads the anchor from a stream rather than from an ExcelAnchor, and checks that the state passed
// to the constructor comes back unchanged.
TEST(ExcelClientAnchorReader, ReadsEighteenBytesAndHandsOnTheWorkbooksAnchorState)
{
    Sheet sheet({});
    ClientAnchorState state;
    ExcelClientAnchorReader reader(sheet.drawingRecord(), sheet.book.rows, sheet.book.columns, &state);
    EXPECT_EQ(reader.recordSize(), 18u);
    EXPECT_EQ(reader.anchorState(), &state);

    // The trailing 0xAAAA word lies beyond the 18 anchor bytes and must stay unread.
    const Bytes body = le16s({2, 0, 256, 0, 64, 0, 768, 0, 192, 0xAAAA});
    MemoryInputStream in(body.data(), body.size());
    EXPECT_EQ(reader.readClientAnchor(in, 7), (MSORECT{0, 0, 420, 127}));
    EXPECT_EQ(in.tell(), 18) << "exactly the anchor is read";

    // One byte short of the anchor makes readClientAnchor throw rather than measure a partial
    // anchor.
    MemoryInputStream shortBody(body.data(), 17);
    try {
        reader.readClientAnchor(shortBody, 0);
        ADD_FAILURE() << "no exception";
    } catch (const IOException& e) {
        EXPECT_NE(e.description().find(L"Short read getting ExcelClientAnchor"), svstring::npos);
    }
}

TEST(ExcelClientAnchorReader, ADrawingBeforeTheFirstSheetMeasuresWithNewSheetDefaults)
{
    // A COLINFO, a ROW and the default sizes before any BOF, then a drawing: there is no sheet,
    // so none of them applies; a sheet that follows keeps its own records.
    const Bytes bytes = concat({colinfo(0, 3, 5120), row(0, 900), record(BIFFRecord::DEFCOLWIDTH, le16s({20})),
                                record(BIFFRecord::DEFAULTROWHEIGHT, le16s({0, 600})), drawing(), bof(), eof(), bof(),
                                colinfo(0, 3, 512), drawing(), eof()});
    MemoryStreamPair stream(bytes.data(), bytes.size());
    TestWorkbook book;
    book.read(stream);
    book.parseRowsAndColumns(stream);
    // Record order: COLINFO, ROW, DEFCOLWIDTH, DEFAULTROWHEIGHT, drawing (4), then BOF, EOF, BOF,
    // COLINFO, drawing (9), EOF.
    const BIFFRecord* early = book.records.at(4).get();
    const BIFFRecord* inSheet = book.records.at(9).get();
    ASSERT_TRUE(early->isRecordNumber(BIFFRecord::MSODRAWING));
    ASSERT_TRUE(inSheet->isRecordNumber(BIFFRecord::MSODRAWING));
    ASSERT_EQ(early->workSheet(), nullptr);
    const ExcelAnchor a = anchor(0, 0, 0, 0, 1, 0, 1, 0);
    // The early drawing has no sheet, so the COLINFO of 5120 and the ROW of 900 before it are
    // ignored and the defaults 840 and 255 apply. In the sheet, the COLINFO of 512 gives 210. A
    // null record measures like the early drawing.
    EXPECT_EQ(ExcelClientAnchorReader(early, book.rows, book.columns, nullptr).measure(a), (MSORECT{0, 0, 840, 255}));
    EXPECT_EQ(ExcelClientAnchorReader(inSheet, book.rows, book.columns, nullptr).measure(a), (MSORECT{0, 0, 210, 255}));
    EXPECT_EQ(ExcelClientAnchorReader(nullptr, book.rows, book.columns, nullptr).measure(a), (MSORECT{0, 0, 840, 255}));
}

TEST(ExcelClientAnchorReader, ShortColinfoAndRowRecordsDescribeNothing)
{
    // A COLINFO of two words and a ROW of three are still parsed into entries, but they carry no
    // width or height, so the anchor measures at the defaults.
    Sheet sheet({record(BIFFRecord::COLINFO, le16s({0, 5})), record(BIFFRecord::ROW, le16s({0, 0, 4}))});
    ASSERT_EQ(sheet.book.columns.size(), 1u);
    ASSERT_EQ(sheet.book.rows.size(), 1u);
    EXPECT_FALSE(sheet.book.columns[0]->covers(0));
    EXPECT_FALSE(sheet.book.rows[0]->valid());
    EXPECT_EQ(sheet.measure(anchor(0, 0, 0, 0, 1, 0, 1, 0)), (MSORECT{0, 0, 840, 255}));
}
