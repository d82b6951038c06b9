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
