// Whole workbooks through the workbook driver, judged by LibreOffice (renders the same, or at
// least opens with the same pages) and by the independent checker xls_check.py: the
// LibreOffice fixtures, a corpus workbook flattened, and every .xls of the shared corpus.
#include "TestSupport.h"
#include "XlsDriverSupport.h"
#include "XlsTestSupport.h"

#include "api/CommandLine.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

using namespace svtrengine;
using namespace xlstest;

namespace {

std::string fixture(const std::string& name) { return svtrtest::testdataDir() + "/xls/" + name; }

// Renders every input and output with one LibreOffice start, then compares each pair: the
// same pages, each at 30 dB or better.
void expectRendersAlike(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::vector<std::string> files;
    for (const auto& p : pairs) {
        files.push_back(p.first);
        files.push_back(p.second);
    }
    svtrtest::prerender(files); // what fails to render fails the comparison that follows
    for (const auto& c : pairs) {
        SCOPED_TRACE(c.first);
        const svtrtest::RenderComparison render = svtrtest::renderCompare(c.first, c.second);
        EXPECT_EQ(render.status, 0) << render.report;
        EXPECT_GE(render.worst, 30.0) << render.report;
        EXPECT_GT(render.pages, 0);
    }
}

} // namespace

TEST(ExcelE2E, FixturesRenderTheSameAfterOptimizing)
{
    svtrtest::ScopedTempDir tmp;
    std::vector<std::pair<std::string, std::string>> compared;
    for (const char* name : {"pictures.xls", "shapes.xls"}) {
        SCOPED_TRACE(name);
        const std::string in = fixture(name), out = tmp.file(std::string("out-") + name);
        PSettings settings;
        DriverProgress progress;
        const DriverRun run = runExcel(in, out, settings, progress);
        ASSERT_EQ(run.outcome, DriverRun::Completed) << run.error;
        EXPECT_LT(svtrtest::fileSize(out), svtrtest::fileSize(in));
        compared.emplace_back(in, out);
    }
    expectRendersAlike(compared);
}

TEST(ExcelE2E, AFlattenedWorkbookOpensWithTheSamePages)
{
    // LibreOffice draws the live object, not its preview: no bar on the pictures, only that
    // the workbook opens and prints the same pages.
    svtrtest::ScopedTempDir tmp;
    const std::string in = svtrtest::corpusDir() + "/poi/WithEmbeddedObjects.xls", out = tmp.file("out.xls");
    PSettings settings;
    DriverProgress progress(true);
    const DriverRun run = runExcel(in, out, settings, progress);
    ASSERT_EQ(run.outcome, DriverRun::Completed) << run.error;
    ASSERT_FALSE(run.flattened.empty());
    const svtrtest::RenderComparison render = svtrtest::renderCompare(in, out, 0.0);
    EXPECT_EQ(render.status, 0) << render.report;
    EXPECT_GT(render.pages, 0);
}

TEST(ExcelE2E, EveryCorpusWorkbookCompletesSoundAndRendersTheSame)
{
    svtrtest::ScopedTempDir tmp;
    std::vector<std::pair<std::string, std::string>> compared;
    int n = 0;
    for (const std::string& in : corpusWorkbooks()) {
        SCOPED_TRACE(in);
        const std::string out = tmp.file("out" + std::to_string(n++) + ".xls");
        PSettings settings;
        DriverProgress progress;
        const DriverRun run = runExcel(in, out, settings, progress);
        if (run.outcome != DriverRun::Completed) {
            std::cout << "refused: " << in << ": " << run.error << "\n";
            // A clean refusal: a reason, and no output.
            EXPECT_TRUE(run.outcome == DriverRun::Encrypted || !run.error.empty());
            EXPECT_FALSE(svtrtest::fileExists(out));
            continue;
        }
        EXPECT_LE(svtrtest::fileSize(out), svtrtest::fileSize(in));
        const Check before = check(in), after = check(out);
        EXPECT_FALSE(after.sheets.empty()) << after.report;
        EXPECT_EQ(after.sheets, before.sheets);
        // Faults of the input's own (a walk the checker cannot follow) may stay; none is added.
        EXPECT_LE(after.bad.size(), before.bad.size()) << after.report;
        EXPECT_EQ(after.boundsheets.size(), before.boundsheets.size());
        compared.emplace_back(in, out);
    }
    EXPECT_FALSE(compared.empty());
    expectRendersAlike(compared);
}
