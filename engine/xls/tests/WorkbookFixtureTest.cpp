// The LibreOffice-made workbooks read through the compound-file streams with a test workbook
// and written back: the same stream, the same record positions as an independent walker, and
// the same anchors as the walker's arithmetic.
#include "TestSupport.h"
#include "XlsTestSupport.h"

#include "drawing/Properties.h"
#include "drawing/Record.h"
#include "storage/OLEStorage.h"
#include "storage/OLEStream.h"
#include "xls/ExcelClientAnchorReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

using namespace svtrengine;
using namespace xlstest;

namespace {

svstring wide(const std::string& s) { return svstring(s.begin(), s.end()); }

std::string fixture(const std::string& name) { return svtrtest::testdataDir() + "/xls/" + name; }

struct Walk {
    std::vector<std::tuple<unsigned int, unsigned int, unsigned int>> records; // offset, number, size
    std::map<unsigned int, std::pair<int, int>> anchors;                     // OPT body -> size
};

Walk walk(const std::string& file)
{
    const svtrtest::CommandResult r = svtrtest::run(
        std::string(svtrtest::python()) + " "
        + svtrtest::shellQuote(svtrtest::sourceDir() + "/engine/xls/tests/biff_walker.py") + " "
        + svtrtest::shellQuote(file));
    if (r.exitCode != 0)
        throw std::runtime_error("biff_walker.py: " + r.output);
    Walk w;
    std::istringstream lines(r.output);
    std::string kind;
    while (lines >> kind) {
        unsigned int a, b, c;
        lines >> a >> b >> c;
        if (kind == "record")
            w.records.emplace_back(a, b, c);
        else if (kind == "anchor")
            w.anchors[a] = {static_cast<int>(b), static_cast<int>(c)};
        else
            throw std::runtime_error("biff_walker.py printed " + kind);
    }
    return w;
}

// The shape property tables of the sheet drawings that are not joined, each measured by its
// drawing record with the Excel anchor reader and one anchor state for the whole workbook.
std::map<unsigned int, std::pair<int, int>> anchorsOf(TestWorkbook& book)
{
    std::map<unsigned int, std::pair<int, int>> out;
    ClientAnchorState state;
    MSOPOINT inch{1440, 1440};
    for (const auto& r : book.records) {
        if (!r->isRecordNumber(BIFFRecord::MSODRAWING) || r->joined())
            continue;
        r->createProperties(inch, book.rows, book.columns, &state);
        const RecordVector& records = r->drawingRecords();
        for (const Properties* shape : r->getProperties()) {
            // Shapes of a run joined in mid-drawing are measured too, but the walker does not.
            if (std::find(records.begin(), records.end(), shape->getRecord()) == records.end())
                continue;
            const MSORECT a = shape->anchor();
            out[shape->getRecord()->bitOffset()] = {a.right - a.left, a.bottom - a.top};
        }
    }
    return out;
}

struct Result {
    Bytes input;
    Bytes output;
    Walk walker;
    std::vector<std::tuple<unsigned int, unsigned int, unsigned int>> records;
    std::map<unsigned int, std::pair<int, int>> anchors;
    int sheets = 0;
    bool joinedGroup = false;
};

Result readAndWriteBack(const std::string& input)
{
    svtrtest::ScopedTempDir tmp;
    const std::string output = tmp.file("out.xls");
    Result result;
    {
        OLEStorage storage;
        storage.open(wide(input));
        storage.create(wide(output));
        // Stream names compare without case in a compound file; Excel's own is "Workbook",
        // some writers spell it "WORKBOOK".
        OLEStream stream;
        svstring name = L"Workbook";
        if (!stream.open(storage, name))
            name = L"WORKBOOK";
        if (!stream.open(storage, name) || !stream.create(storage, name))
            throw std::runtime_error("no Workbook stream");
        OLEStreamPair pair(stream);
        TestWorkbook book;
        book.read(pair);
        book.parseRowsAndColumns(pair);
        for (const auto& r : book.records) {
            // A drawing reads as one record; the walker lists what it absorbed one by one.
            for (const BIFFRecord::Span& span : r->spans())
                result.records.emplace_back(span.offset, span.number, span.size);
            if (r->isRecordNumber(BIFFRecord::MSODRAWINGGROUP))
                result.joinedGroup = r->joined();
        }
        result.anchors = anchorsOf(book);
        result.sheets = book.numSheets();
        book.write(pair);
        stream.close();
        storage.commit();
    }
    result.input = workbookStreamOf(input, tmp);
    result.output = workbookStreamOf(output, tmp);
    result.walker = walk(input);
    return result;
}

} // namespace

TEST(WorkbookFixtures, ReadAndWrittenBackAsTheyWere)
{
    for (const char* name : {"pictures.xls", "shapes.xls"}) {
        SCOPED_TRACE(name);
        const Result r = readAndWriteBack(fixture(name));
        EXPECT_TRUE(r.joinedGroup) << "the drawing group spans CONTINUE records";
        EXPECT_EQ(r.output.size(), r.input.size());
        EXPECT_TRUE(r.output == r.input) << "the Workbook stream is written back byte for byte";
        EXPECT_EQ(r.records, r.walker.records);
        EXPECT_EQ(r.anchors, r.walker.anchors);
    }
}

// The record numbers of a read workbook, in order.
std::vector<unsigned int> numbersOf(const Result& r)
{
    std::vector<unsigned int> out;
    for (const auto& record : r.records)
        out.push_back(std::get<1>(record));
    return out;
}

TEST(WorkbookFixtures, TwoSheetWorkbookAndItsAnchors)
{
    const Result r = readAndWriteBack(fixture("pictures.xls"));
    EXPECT_EQ(r.sheets, 2);
    // What the workbook is made of: the sheets' BOUNDSHEETs before the drawing group, read as
    // one record with its CONTINUE records and followed by SST and EXTSST; no INDEX; each
    // picture an MSODRAWING followed by a 26-byte OBJ.
    const std::vector<unsigned int> numbers = numbersOf(r);
    const auto group = std::find(numbers.begin(), numbers.end(), BIFFRecord::MSODRAWINGGROUP);
    ASSERT_NE(group, numbers.end());
    EXPECT_EQ(std::count(numbers.begin(), group, BIFFRecord::BOUNDSHEET), 2);
    EXPECT_EQ(std::count(group, numbers.end(), BIFFRecord::BOUNDSHEET), 0);
    EXPECT_GT(std::get<2>(r.records[group - numbers.begin()]), 8224u + 4 + 4);
    ASSERT_LT(group + 2, numbers.end());
    EXPECT_EQ(*(group + 1), 0x00FCu); // SST
    EXPECT_NE(std::find(group, numbers.end(), 0x00FFu), numbers.end()); // EXTSST
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), BIFFRecord::INDEX), 0);
    int drawings = 0;
    for (size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] != BIFFRecord::MSODRAWING)
            continue;
        ++drawings;
        EXPECT_EQ(numbers[i + 1], BIFFRecord::OBJ);
        EXPECT_EQ(std::get<2>(r.records[i + 1]), 26u + 4);
    }
    EXPECT_EQ(drawings, 3);
    // One picture table each: 320 x 240, 96 x 64 and 240 x 320 pixels at 15 twips a pixel. The
    // sheets' COLINFO records give 2186/256 characters a column at 105 twips a character, so
    // widths come out near 3/4 of the displayed size; heights are the rows' own.
    const std::pair<int, int> pixels[] = {{320, 240}, {96, 64}, {240, 320}};
    ASSERT_EQ(r.anchors.size(), 3u);
    size_t i = 0;
    for (const auto& anchor : r.anchors) {
        SCOPED_TRACE(i);
        const int width = pixels[i].first * 15;
        const int height = pixels[i].second * 15;
        EXPECT_NEAR(anchor.second.second, height, 5);
        EXPECT_NEAR(anchor.second.first, width * 3 / 4, width / 100);
        ++i;
    }
}

TEST(WorkbookFixtures, ShapesInGroupsTakeTheirGroupsClientAnchor)
{
    const Result r = readAndWriteBack(fixture("shapes.xls"));
    // The text box: a ClientTextbox in an MSODRAWING of its own, then its text object and the
    // two CONTINUE records of its text and formatting runs.
    const std::vector<unsigned int> numbers = numbersOf(r);
    const auto txo = std::find(numbers.begin(), numbers.end(), 0x01B6u);
    ASSERT_NE(txo, numbers.end());
    ASSERT_LT(txo + 2, numbers.end());
    EXPECT_EQ(*(txo - 1), BIFFRecord::MSODRAWING);
    EXPECT_EQ(*(txo + 1), BIFFRecord::CONTINUE);
    EXPECT_EQ(*(txo + 2), BIFFRecord::CONTINUE);
    // The text box, the outer group and its shapes (the nested group and its pictures carry
    // ChildAnchors), and the lone picture.
    ASSERT_EQ(r.anchors.size(), 7u);
    std::vector<std::pair<int, int>> sizes;
    for (const auto& anchor : r.anchors)
        sizes.push_back(anchor.second);
    for (size_t i = 2; i < 6; ++i)
        EXPECT_EQ(sizes[i], sizes[1]) << i;
    EXPECT_NE(sizes[6], sizes[1]);
    // 5 x 4 cm: 2268 twips high.
    EXPECT_NEAR(sizes[6].second, 2268, 5);
}

TEST(WorkbookFixtures, CorpusWorkbooksReadAndWrittenBackAsTheyWere)
{
    // Workbooks that no one here wrote: Excel's own records, its joins and its drawings.
    int count = 0;
    for (const std::string& file : corpusWorkbooks()) {
        SCOPED_TRACE(file);
        ++count;
        const Result r = readAndWriteBack(file);
        EXPECT_TRUE(r.output == r.input) << "the Workbook stream is written back byte for byte";
        EXPECT_EQ(r.records, r.walker.records);
        EXPECT_EQ(r.anchors, r.walker.anchors);
    }
    EXPECT_GT(count, 0);
}
