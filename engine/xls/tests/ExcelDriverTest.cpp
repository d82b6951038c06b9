// The workbook driver end to end in the process, on the LibreOffice fixtures, a corpus
// workbook with embedded objects and hand-built compound files; outputs are judged by the
// independent checker xls_check.py (olefile and xlrd).
#include "TestSupport.h"
#include "XlsDriverSupport.h"
#include "XlsTestSupport.h"

#include "api/CommandLine.h"
#include "drawing/Blip.h"
#include "drawing/FileBlipStoreEntry.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "package/OldVersion.h"
#include "xls/BIFFRecord.h"
#include "xls/Excel.h"
#include "xls/WorkBook.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace svtrengine;
using namespace xlstest;

namespace {

std::string fixture(const std::string& name) { return svtrtest::testdataDir() + "/xls/" + name; }
std::string embedded() { return svtrtest::corpusDir() + "/poi/WithEmbeddedObjects.xls"; }

std::string narrowName(const svstring& name)
{
    std::string out;
    for (wchar_t c : name)
        out += c >= 0x20 && c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// The data lengths of the OBJ records of a workbook's stream, in stream order.
std::vector<unsigned int> objLengths(const std::string& file)
{
    svtrtest::ScopedTempDir tmp;
    const Bytes stream = workbookStreamOf(file, tmp);
    std::vector<unsigned int> out;
    for (size_t at = 0; at + 4 <= stream.size();) {
        const unsigned int number = stream[at] | stream[at + 1] << 8, length = stream[at + 2] | stream[at + 3] << 8;
        if (number == BIFFRecord::OBJ)
            out.push_back(length);
        at += 4 + length;
    }
    return out;
}

} // namespace

TEST(ExcelDriver, FixturesComeOutSmallerWithEveryStoredPositionAtItsRecord)
{
    for (const char* name : {"pictures.xls", "shapes.xls"}) {
        SCOPED_TRACE(name);
        svtrtest::ScopedTempDir tmp;
        const std::string in = fixture(name), out = tmp.file("out.xls");
        PSettings settings;
        DriverProgress progress;
        const DriverRun run = runExcel(in, out, settings, progress);
        ASSERT_EQ(run.outcome, DriverRun::Completed) << run.error;
        EXPECT_GT(progress.announced, 0u);
        ASSERT_TRUE(svtrtest::fileExists(out));
        EXPECT_LT(svtrtest::fileSize(out), svtrtest::fileSize(in));
        const Check before = check(in), after = check(out);
        EXPECT_EQ(after.status, 0) << after.report;
        EXPECT_EQ(after.sheets, before.sheets);
        ASSERT_EQ(after.boundsheets.size(), before.boundsheets.size());
        ASSERT_EQ(after.extsst.size(), before.extsst.size());
        // The drawing group shrank by n: every BOUNDSHEET and EXTSST position, all of them
        // behind it, moved by -n (the sheet drawings did not change size).
        const long long n = static_cast<long long>(before.group) - static_cast<long long>(after.group);
        EXPECT_GT(n, 0);
        for (size_t i = 0; i < before.boundsheets.size(); ++i)
            EXPECT_EQ(after.boundsheets[i], before.boundsheets[i] - n) << i;
        for (size_t i = 0; i < before.extsst.size(); ++i)
            EXPECT_EQ(after.extsst[i], before.extsst[i] - n) << i;
        const Streams a = streams(in), b = streams(out);
        EXPECT_EQ(b.at(L"\005DocumentSummaryInformation"), a.at(L"\005DocumentSummaryInformation"));
        EXPECT_EQ(b.size(), a.size());
    }
}

TEST(ExcelDriver, OtherWritersLayoutsComeOutWithEveryStoredPositionAtItsRecord)
{
    // A sheet drawing that goes on in a CONTINUE record after a text object's text and runs;
    // a drawing group before the BOUNDSHEET records; an INDEX naming no DEFCOLWIDTH (ibXF 0)
    // before DBCELL records that the shrinking drawing group moves.
    const std::string relaid = svtrtest::generatedFixtures(svtrtest::testdataDir() + "/xls/relayout.py",
                                                           svtrtest::shellQuote(svtrtest::corpusDir()));
    for (const std::string& in : {fixture("textcontinued.xls"), relaid + "/groupfirst.xls", relaid + "/noxf.xls"}) {
        SCOPED_TRACE(in);
        svtrtest::ScopedTempDir tmp;
        const std::string out = tmp.file("out.xls");
        PSettings settings;
        DriverProgress progress;
        const DriverRun run = runExcel(in, out, settings, progress);
        ASSERT_EQ(run.outcome, DriverRun::Completed) << run.error;
        const Check before = check(in), after = check(out);
        ASSERT_EQ(before.status, 0) << before.report;
        EXPECT_EQ(after.status, 0) << after.report;
        EXPECT_FALSE(after.sheets.empty()) << after.report;
        EXPECT_EQ(after.sheets, before.sheets);
        // The drawing group shrank by n; the sheets and the shared strings lie behind it.
        const long long n = static_cast<long long>(before.group) - static_cast<long long>(after.group);
        EXPECT_GT(n, 0);
        ASSERT_EQ(after.boundsheets.size(), before.boundsheets.size());
        for (size_t i = 0; i < before.boundsheets.size(); ++i)
            EXPECT_EQ(after.boundsheets[i], before.boundsheets[i] - n) << i;
        ASSERT_EQ(after.extsst.size(), before.extsst.size());
        for (size_t i = 0; i < before.extsst.size(); ++i)
            EXPECT_EQ(after.extsst[i], before.extsst[i] - n) << i;
    }
}

TEST(ExcelDriver, APictureShownAgainAfterATextBoxKeepsWhatBothShapesShow)
{
    // textcontinued.xls: blip 1 shown cropped, then a text box, then shown whole by a shape
    // whose records go on in a CONTINUE record after the text. Both shapes must be read, so
    // that the picture keeps what either shows.
    svtrtest::ScopedTempDir tmp;
    Excel excel(fromUTF8Path(fixture("textcontinued.xls")), fromUTF8Path(tmp.file("out.xls")));
    const std::vector<FileBlipStoreEntry*>& entries = excel.workBook()->fbse();
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_NE(entries[0]->blip(), nullptr);
    EXPECT_EQ(entries[0]->blip()->propertiesPointers().size(), 2u);
    EXPECT_TRUE(excel.workBook()->blipsToKeep().empty());
}

namespace {

// A workbook stream of one sheet holding rows of 64 cells (BLANK, RK and NUMBER records of 10,
// 14 and 18 bytes in turn), each row with its ROW record.
Bytes cellsWorkbook(uint16_t rows)
{
    Bytes boundsheet = {0, 0, 0, 0, 0, 0, 1, 0, 'C'};
    const size_t globals = bof().size() + record(BIFFRecord::BOUNDSHEET, boundsheet).size() + eof().size();
    for (int i = 0; i < 4; ++i)
        boundsheet[i] = static_cast<unsigned char>(globals >> (8 * i));
    Bytes stream = concat({bof(), record(BIFFRecord::BOUNDSHEET, boundsheet), eof(), bof()});
    auto append = [&stream](const Bytes& r) { stream.insert(stream.end(), r.begin(), r.end()); };
    for (uint16_t row = 0; row < rows; ++row) {
        append(record(BIFFRecord::ROW, le16s({row, 0, 64, 255, 0, 0, 0x100, 0x0F})));
        for (uint16_t column = 0; column < 64; ++column) {
            Bytes cell = le16s({row, column, 15});
            if (column % 3 == 0) {
                append(record(0x0201, cell)); // BLANK
            } else if (column % 3 == 1) {
                put32(cell, 0x3FF00000u);
                append(record(0x027E, cell)); // RK: 1.0
            } else {
                cell.resize(cell.size() + 8, 0);
                append(record(0x0203, cell)); // NUMBER: 0.0
            }
        }
    }
    append(eof());
    return stream;
}

long long heapGrowth(std::size_t since)
{
    return static_cast<long long>(svtrtest::heapBytes()) - static_cast<long long>(since);
}

} // namespace

TEST(ExcelDriver, AStreamOfManySmallRecordsCostsMemoryNearItsSize)
{
    // 102,400 cell records and 1,600 ROW records, no drawing: while the workbook is read,
    // optimized and written, the heap grows by at most four times the stream (the records
    // were once held one object each, some 400 bytes a record), and the stream is written
    // back as it was.
    svtrtest::ScopedTempDir tmp;
    const std::string in = compoundFile(tmp, L"Workbook", cellsWorkbook(1600)), out = tmp.file("out.xls");
    const long long cap = 4 * static_cast<long long>(svtrtest::fileSize(in)) + (2 << 20);
    const std::size_t start = svtrtest::heapBytes();
    {
        Excel excel(fromUTF8Path(in), fromUTF8Path(out));
        EXPECT_LE(heapGrowth(start), cap);
        PSettings settings;
        DriverProgress progress;
        excel.blipInfo(&progress);
        ASSERT_TRUE(excel.optimize(&settings, &progress));
        EXPECT_LE(heapGrowth(start), cap);
        excel.write();
        EXPECT_LE(heapGrowth(start), cap);
    }
    EXPECT_EQ(streams(out).at(L"Workbook"), streams(in).at(L"Workbook"));
}

TEST(ExcelDriver, SettingsThatForbidEveryChangeLeaveEveryStreamAsItWas)
{
    // No crop, no resize, no JPEG: what may still change is a PNG re-encoded without loss
    // when that is smaller (LibreOffice's PNGs are), and with it the drawing group's length.
    const struct {
        std::string file;
        bool pngReencoded;
    } cases[] = {{fixture("pictures.xls"), true}, {fixture("shapes.xls"), true}, {embedded(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        svtrtest::ScopedTempDir tmp;
        const std::string out = tmp.file("out.xls");
        FrozenSettings settings;
        DriverProgress progress;
        const DriverRun run = runExcel(c.file, out, settings, progress);
        ASSERT_EQ(run.outcome, DriverRun::Completed) << run.error;
        const Streams input = streams(c.file);
        Streams output = streams(out);
        EXPECT_EQ(output.at(L"Workbook") != input.at(L"Workbook"), c.pngReencoded);
        output[L"Workbook"] = input.at(L"Workbook");
        EXPECT_EQ(output, input);
        const Check before = check(c.file), after = check(out);
        EXPECT_EQ(after.status, 0) << after.report;
        EXPECT_EQ(after.sheets, before.sheets);
        EXPECT_EQ(pixels(out), pixels(c.file));
    }
}

TEST(ExcelDriver, EmbeddedObjectsStayUnlessTheUserAllowsFlattening)
{
    const std::string in = embedded();
    const Check before = check(in);
    ASSERT_EQ(before.status, 0) << before.report;
    ASSERT_EQ(before.boundsheets.size(), 3u);
    const Streams input = streams(in);
    {
        SCOPED_TRACE("declined");
        svtrtest::ScopedTempDir tmp;
        const std::string out = tmp.file("out.xls");
        PSettings settings;
        DriverProgress progress(false);
        const DriverRun run = runExcel(in, out, settings, progress);
        ASSERT_EQ(run.outcome, DriverRun::Completed) << run.error;
        EXPECT_EQ(progress.questions, 1);
        EXPECT_TRUE(run.flattened.empty());
        const Check after = check(out);
        EXPECT_EQ(after.status, 0) << after.report;
        EXPECT_EQ(after.sheets, before.sheets);
        // Every stream as it was, the workbook's only where a preview was re-encoded.
        Streams output = streams(out);
        if (output.at(L"Workbook") != input.at(L"Workbook"))
            EXPECT_LT(after.group, before.group);
        output[L"Workbook"] = input.at(L"Workbook");
        EXPECT_EQ(output, input);
    }
    {
        SCOPED_TRACE("accepted");
        svtrtest::ScopedTempDir tmp;
        const std::string out = tmp.file("out.xls");
        FrozenSettings settings; // only the flattening changes the workbook
        DriverProgress progress(true);
        const DriverRun run = runExcel(in, out, settings, progress);
        ASSERT_EQ(run.outcome, DriverRun::Completed) << run.error;
        EXPECT_EQ(progress.questions, 1);
        EXPECT_EQ(run.flattened, std::vector<svstring>{L"MBD001805CA"});
        const Check after = check(out);
        EXPECT_EQ(after.status, 0) << after.report;
        EXPECT_EQ(after.sheets, before.sheets);
        // The flattened object's OBJ record went from 78 to 38 bytes: the sheets behind it
        // start 40 bytes earlier.
        ASSERT_EQ(after.boundsheets.size(), 3u);
        EXPECT_EQ(after.boundsheets[0], before.boundsheets[0]);
        EXPECT_EQ(after.boundsheets[1], before.boundsheets[1] - 40);
        EXPECT_EQ(after.boundsheets[2], before.boundsheets[2] - 40);
        EXPECT_EQ(after.extsst, before.extsst);
        const Streams output = streams(out);
        for (const auto& stream : input) {
            const bool gone = stream.first.compare(0, 12, L"MBD001805CA/") == 0;
            EXPECT_EQ(output.count(stream.first), gone ? 0u : 1u) << narrowName(stream.first);
            if (!gone && stream.first != L"Workbook")
                EXPECT_EQ(output.at(stream.first), stream.second) << narrowName(stream.first);
        }
        // The OBJ records of both objects: the flattened one cut to 38 bytes, the icon kept.
        const std::vector<unsigned int> objs = objLengths(out);
        const std::vector<unsigned int> was = objLengths(in);
        ASSERT_EQ(objs.size(), was.size());
        int cut = 0;
        for (size_t i = 0; i < objs.size(); ++i) {
            if (objs[i] != was[i]) {
                EXPECT_EQ(objs[i], 38u);
                ++cut;
            }
        }
        EXPECT_EQ(cut, 1);
    }
}

TEST(ExcelDriver, OldAndMissingWorkbookStreams)
{
    svtrtest::ScopedTempDir tmp;
    const Bytes book = concat({bof(), eof()});
    {
        const std::string path = compoundFile(tmp, L"Book", book);
        try {
            Excel excel(fromUTF8Path(path), fromUTF8Path(tmp.file("out.xls")));
            ADD_FAILURE() << "an Excel 95 workbook was read";
        } catch (const OldVersionException& e) {
            EXPECT_NE(e.description().find(L"Old version of Excel"), svstring::npos);
        }
    }
    {
        const std::string path = compoundFile(tmp, L"Other", book);
        try {
            Excel excel(fromUTF8Path(path), fromUTF8Path(tmp.file("out.xls")));
            ADD_FAILURE() << "a file without workbook was read";
        } catch (const OldVersionException&) {
            ADD_FAILURE() << "a file without workbook taken for an old one";
        } catch (const IOException& e) {
            EXPECT_NE(e.description().find(L"Error opening stream [Book]"), svstring::npos);
        }
    }
    EXPECT_FALSE(svtrtest::fileExists(tmp.file("out.xls")));
}

TEST(ExcelDriver, AWorkbookWithoutDrawingGroupAnnouncesNothingAndIsCopied)
{
    svtrtest::ScopedTempDir tmp;
    const Bytes bytes = concat({bof(), eof(), bof(), record(0x0208, Bytes(16, 0)), eof()});
    const std::string in = compoundFile(tmp, L"Workbook", bytes), out = tmp.file("out.xls");
    PSettings settings;
    DriverProgress progress;
    const DriverRun run = runExcel(in, out, settings, progress);
    ASSERT_EQ(run.outcome, DriverRun::Completed) << run.error;
    EXPECT_EQ(progress.announced, 0u);
    EXPECT_EQ(progress.updates, 0);
    EXPECT_EQ(progress.questions, 0) << "no \\001CompObj, no question";
    EXPECT_EQ(streams(out), streams(in));
}

TEST(ExcelDriver, ACancelAfterTheFirstBlipFlattensNothingAndWritesNothing)
{
    svtrtest::ScopedTempDir tmp;
    const std::string out = tmp.file("out.xls");
    PSettings settings;
    DriverProgress progress(true, 1);
    const DriverRun run = runExcel(embedded(), out, settings, progress);
    EXPECT_EQ(run.outcome, DriverRun::Cancelled) << run.error;
    EXPECT_EQ(progress.updates, 1);
    EXPECT_TRUE(run.flattened.empty());
    EXPECT_FALSE(svtrtest::fileExists(out));
}

TEST(ExcelDriver, AFailedWriteLeavesNoFileAndTheInputIsNeverTheOutput)
{
    svtrtest::ScopedTempDir tmp;
    const std::string in = tmp.file("in.xls");
    svtrtest::writeFile(in, svtrtest::readFile(fixture("shapes.xls")));
    svtrtest::writeFile(tmp.file("plain"), std::string("a file"));
    PSettings settings;
    for (const std::string& out : {tmp.file("plain") + "/out.xls", in}) {
        SCOPED_TRACE(out);
        DriverProgress progress;
        const DriverRun run = runExcel(in, out, settings, progress);
        EXPECT_EQ(run.outcome, DriverRun::Failed);
        EXPECT_FALSE(run.error.empty());
    }
    EXPECT_EQ(svtrtest::readFile(in), svtrtest::readFile(fixture("shapes.xls")));
    EXPECT_EQ(svtrtest::run("ls -A " + svtrtest::shellQuote(tmp.path())).output, "in.xls\nplain\n");
}

TEST(ExcelDriver, APasswordProtectedWorkbookIsReportedAndNotWritten)
{
    svtrtest::ScopedTempDir tmp;
    const std::string out = tmp.file("out.xls");
    {
        Excel excel(fromUTF8Path(fixture("protected.xls")), fromUTF8Path(out));
        EXPECT_TRUE(excel.passwordProtected());
        // Reading stopped at the FILEPASS right after the first BOF: it is the last record
        // read, and nothing after it was.
        ASSERT_EQ(excel.workBook()->records().size(), 1u);
        EXPECT_TRUE(excel.workBook()->records()[0]->isRecordNumber(BIFFRecord::FILEPASS));
        EXPECT_EQ(excel.workBook()->records()[0]->headerOffset(), 20u);
        EXPECT_TRUE(excel.workBook()->fbse().empty());
        EXPECT_EQ(excel.workBook()->numSheets(), 0);
    }
    PSettings settings;
    DriverProgress progress(true);
    const DriverRun run = runExcel(fixture("protected.xls"), out, settings, progress);
    EXPECT_EQ(run.outcome, DriverRun::Encrypted) << run.error;
    EXPECT_EQ(progress.questions, 0);
    EXPECT_FALSE(svtrtest::fileExists(out));
}

TEST(ExcelDriver, TheCheckerFindsMisplacedPositions)
{
    // A BOUNDSHEET pointing between records and an EXTSST bucket outside its SST: the checker
    // must say so, or its passing verdicts on outputs say nothing.
    svtrtest::ScopedTempDir tmp;
    Bytes boundsheet;
    put32(boundsheet, 7);
    boundsheet.insert(boundsheet.end(), {0, 0, 1, 0, 'A'});
    Bytes sst;
    put32(sst, 1);
    put32(sst, 1);
    sst.insert(sst.end(), {1, 0, 0, 'x'});
    Bytes extsst = le16s({8});
    put32(extsst, 3);
    put16(extsst, 12);
    put16(extsst, 0);
    const Bytes bytes = concat({bof(), record(BIFFRecord::BOUNDSHEET, boundsheet), record(0x00FC, sst),
                                record(BIFFRecord::EXTSST, extsst), eof(), bof(), eof()});
    const Check c = check(compoundFile(tmp, L"Workbook", bytes));
    EXPECT_NE(c.status, 0) << c.report;
    ASSERT_EQ(c.bad.size(), 2u) << c.report;
    EXPECT_NE(c.bad[0].find("BOUNDSHEET"), std::string::npos) << c.report;
    EXPECT_NE(c.bad[1].find("EXTSST"), std::string::npos) << c.report;
}

namespace {

// The records of a workbook of two sheets, each with an INDEX naming its DEFCOLWIDTH and two row
// blocks (a ROW, a BLANK cell and a DBCELL giving the distance back to its ROW), with every
// stored position right, and where the records storing positions lie.
struct TwoSheets {
    Bytes stream;
    std::vector<size_t> boundsheets, indexes, dbcells; // header offsets
};

TwoSheets twoSheets()
{
    TwoSheets t;
    auto sheetName = [](uint32_t position, char name) {
        Bytes data;
        put32(data, position);
        data.insert(data.end(), {0, 0, 1, 0, static_cast<unsigned char>(name)});
        return record(BIFFRecord::BOUNDSHEET, data);
    };
    const size_t globals = bof().size() + 2 * sheetName(0, 'A').size() + eof().size();
    // Each sheet: BOF, INDEX (12 bytes, ibXF, two DBCELL positions), DEFCOLWIDTH, two blocks.
    const Bytes row = record(BIFFRecord::ROW, le16s({0, 0, 1, 255, 0, 0, 0x100, 0x0F}));
    const Bytes blank = record(0x0201, le16s({0, 0, 15}));
    const size_t indexSize = 4 + 12 + 12, blockSize = row.size() + blank.size() + 4 + 6;
    const size_t sheetSize = bof().size() + indexSize + 6 + 2 * blockSize + eof().size();
    t.stream = concat({bof(), sheetName(static_cast<uint32_t>(globals), 'A'),
                       sheetName(static_cast<uint32_t>(globals + sheetSize), 'B'), eof()});
    t.boundsheets = {bof().size(), bof().size() + sheetName(0, 'A').size()};
    for (int sheet = 0; sheet < 2; ++sheet) {
        const size_t start = t.stream.size();
        const size_t index = start + bof().size(), defcolwidth = index + indexSize;
        const size_t block1 = defcolwidth + 6, block2 = block1 + blockSize;
        const size_t cell1 = block1 + row.size() + blank.size(), cell2 = block2 + row.size() + blank.size();
        Bytes indexData = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
        for (size_t v : {defcolwidth, cell1, cell2})
            put32(indexData, static_cast<uint32_t>(v));
        Bytes dbcell;
        put32(dbcell, static_cast<uint32_t>(cell1 - block1));
        put16(dbcell, 0);
        t.stream = concat({t.stream, bof(), record(BIFFRecord::INDEX, indexData), record(BIFFRecord::DEFCOLWIDTH, le16s({8})),
                           row, blank, record(0x00D7, dbcell), row, blank, record(0x00D7, dbcell), eof()});
        t.indexes.push_back(index);
        t.dbcells.insert(t.dbcells.end(), {cell1, cell2});
    }
    return t;
}

void store32(Bytes& stream, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        stream.at(at + i) = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

TEST(ExcelDriver, TheCheckerFindsPositionsOfTheWrongRecord)
{
    // Positions at records of the right kind, but not the right ones: a BOUNDSHEET at the
    // other sheet's BOF, an INDEX naming a DBCELL of the other sheet, or missing one of its
    // own, a DBCELL whose first row is no ROW record. Unchanged, the workbook is sound.
    const struct {
        const char* name;
        std::function<void(TwoSheets&)> mess;
        std::vector<std::string> bad;
    } cases[] = {
        {"sound", [](TwoSheets&) {}, {}},
        {"BOUNDSHEETs swapped",
         [](TwoSheets& t) {
             const uint32_t a = at32(t.stream, t.boundsheets[0] + 4), b = at32(t.stream, t.boundsheets[1] + 4);
             store32(t.stream, t.boundsheets[0] + 4, b);
             store32(t.stream, t.boundsheets[1] + 4, a);
         },
         {"BOUNDSHEET", "BOUNDSHEET"}},
        {"INDEX naming the other sheet's DBCELL",
         [](TwoSheets& t) { store32(t.stream, t.indexes[0] + 4 + 20, static_cast<uint32_t>(t.dbcells[2])); },
         {"INDEX"}},
        {"INDEX naming its first DBCELL twice",
         [](TwoSheets& t) { store32(t.stream, t.indexes[1] + 4 + 20, static_cast<uint32_t>(t.dbcells[2])); },
         {"INDEX"}},
        {"INDEX naming the other sheet's DEFCOLWIDTH",
         [](TwoSheets& t) { store32(t.stream, t.indexes[1] + 4 + 12, at32(t.stream, t.indexes[0] + 4 + 12)); },
         {"INDEX"}},
        {"DBCELL's first row off by its cell",
         [](TwoSheets& t) { store32(t.stream, t.dbcells[3] + 4, at32(t.stream, t.dbcells[3] + 4) - 20); },
         {"DBCELL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        svtrtest::ScopedTempDir tmp;
        TwoSheets t = twoSheets();
        c.mess(t);
        const Check result = check(compoundFile(tmp, L"Workbook", t.stream));
        EXPECT_EQ(result.status != 0, !c.bad.empty()) << result.report;
        ASSERT_EQ(result.bad.size(), c.bad.size()) << result.report;
        for (size_t i = 0; i < c.bad.size(); ++i)
            EXPECT_NE(result.bad[i].find(c.bad[i]), std::string::npos) << result.report;
    }
}
