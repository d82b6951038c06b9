// The workbook driver end to end in the process, on the LibreOffice fixtures, a corpus
// workbook with embedded objects and hand-built compound files; outputs are judged by the
// independent checker xls_check.py (olefile and xlrd).
#include "TestSupport.h"
#include "XlsDriverSupport.h"
#include "XlsTestSupport.h"

#include "api/CommandLine.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "package/OldVersion.h"
#include "storage/OLEStorage.h"
#include "storage/OLEStream.h"
#include "xls/BIFFRecord.h"
#include "xls/Excel.h"
#include "xls/WorkBook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace svtrengine;
using namespace xlstest;

namespace {

std::string fixture(const std::string& name) { return svtrtest::testdataDir() + "/xls/" + name; }
std::string embedded() { return svtrtest::corpusDir() + "/poi/WithEmbeddedObjects.xls"; }

// A compound file whose root holds one stream of that name and those bytes.
std::string compoundFile(const svtrtest::ScopedTempDir& tmp, const wchar_t* name, const Bytes& bytes)
{
    const std::string path = tmp.file("book.xls");
    OLEStorage out;
    out.create(fromUTF8Path(path));
    OLEStream stream;
    if (!stream.create(out, name))
        throw std::runtime_error("cannot create the stream");
    stream.write(bytes.data(), static_cast<unsigned int>(bytes.size()));
    stream.close();
    out.commit();
    return path;
}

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
        // Reading stopped at the FILEPASS right after the first BOF: nothing more was read.
        ASSERT_EQ(excel.workBook()->records().size(), 2u);
        EXPECT_TRUE(excel.workBook()->records()[1]->isRecordNumber(BIFFRecord::FILEPASS));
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
