// Whole workbooks through the developer tool svtr-handler (--kind xls), judged by LibreOffice
// (renders the same, or at least opens with the same pages) and by the independent checker
// xls_check.py: the LibreOffice fixtures, a corpus workbook flattened, every .xls of the
// shared corpus, and the runs that must leave no output (encrypted, cancelled, old versions of
// Excel and Word).
#include "TestSupport.h"
#include "XlsDriverSupport.h"
#include "XlsTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#ifndef SVTR_HANDLER_PATH
#error "SVTR_HANDLER_PATH must name the developer tool svtr-handler"
#endif

using namespace xlstest;

namespace {

// One run of the tool: its exit status (0 completed, 2 failed or cancelled, 3 encrypted) and
// what it printed.
svtrtest::CommandResult handler(const std::string& in, const std::string& out, bool flatten = false,
                                int cancelAfter = 0)
{
    std::string command = svtrtest::shellQuote(SVTR_HANDLER_PATH) + " --kind xls --flatten " + (flatten ? "yes" : "no");
    if (cancelAfter > 0)
        command += " --cancel-after " + std::to_string(cancelAfter);
    return svtrtest::run(command + " -i " + svtrtest::shellQuote(in) + " -o " + svtrtest::shellQuote(out));
}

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
    // The LibreOffice fixtures, among them a drawing that goes on in a CONTINUE record after a
    // text object (its cropped picture is shown whole by a later shape), and a corpus workbook
    // laid out as other writers do: its drawing group before its BOUNDSHEET, or its INDEX
    // naming no DEFCOLWIDTH.
    const std::string relaid = svtrtest::generatedFixtures(svtrtest::testdataDir() + "/xls/relayout.py",
                                                           svtrtest::shellQuote(svtrtest::corpusDir()));
    svtrtest::ScopedTempDir tmp;
    std::vector<std::pair<std::string, std::string>> compared;
    for (const std::string& in : {fixture("pictures.xls"), fixture("shapes.xls"), fixture("textcontinued.xls"),
                                  relaid + "/groupfirst.xls", relaid + "/noxf.xls"}) {
        SCOPED_TRACE(in);
        const std::string out = tmp.file("out" + std::to_string(compared.size()) + ".xls");
        const svtrtest::CommandResult run = handler(in, out);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_LT(svtrtest::fileSize(out), svtrtest::fileSize(in));
        const Check before = check(in), after = check(out);
        EXPECT_EQ(after.status, 0) << after.report;
        EXPECT_EQ(after.sheets, before.sheets);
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
    const svtrtest::CommandResult run = handler(in, out, true);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("flattened=MBD001805CA\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("flattened=MBD001805CB"), std::string::npos) << run.output;
    const Check before = check(in), after = check(out);
    EXPECT_EQ(after.status, 0) << after.report;
    EXPECT_EQ(after.sheets, before.sheets);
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
        const svtrtest::CommandResult run = handler(in, out);
        if (run.exitCode != 0) {
            std::cout << "refused: " << in << ": " << run.output << "\n";
            // A clean refusal: encrypted, or failed with a reason; no output either way.
            EXPECT_TRUE(run.exitCode == 3 || (run.exitCode == 2 && !run.output.empty())) << run.output;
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

TEST(ExcelE2E, EncryptedAndCancelledRunsLeaveNoOutput)
{
    svtrtest::ScopedTempDir tmp;
    const std::string out = tmp.file("out.xls");
    const svtrtest::CommandResult encrypted = handler(fixture("protected.xls"), out, true);
    EXPECT_EQ(encrypted.exitCode, 3) << encrypted.output;
    EXPECT_FALSE(svtrtest::fileExists(out));
    const svtrtest::CommandResult cancelled =
        handler(svtrtest::corpusDir() + "/poi/WithEmbeddedObjects.xls", out, true, 1);
    EXPECT_EQ(cancelled.exitCode, 2) << cancelled.output;
    EXPECT_EQ(cancelled.output.find("flattened="), std::string::npos) << cancelled.output;
    EXPECT_FALSE(svtrtest::fileExists(out));
}

TEST(ExcelE2E, OldWorkbooksAndDocumentsAreRefusedInTheirOwnProgramsName)
{
    // An Excel 5.0/95 workbook (its stream is "Book") and a Word 6/95 document (nFib 0x65): the
    // tool says which program's old version it refused, and writes nothing.
    Bytes word(512, 0);
    word[0] = 0xEC;
    word[1] = 0xA5;
    word[2] = 0x65;
    const struct {
        const char* kind;
        const wchar_t* stream;
        Bytes bytes;
        const char* says;
    } cases[] = {{"xls", L"Book", concat({bof(), eof()}), "Old version of Excel"},
                 {"doc", L"WordDocument", word, "Old version of Word"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        svtrtest::ScopedTempDir tmp;
        const std::string in = compoundFile(tmp, c.stream, c.bytes), out = tmp.file("out");
        const svtrtest::CommandResult run = svtrtest::run(svtrtest::shellQuote(SVTR_HANDLER_PATH) + " --kind " + c.kind
                                                          + " -i " + svtrtest::shellQuote(in) + " -o "
                                                          + svtrtest::shellQuote(out));
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_EQ(run.output.rfind(std::string("svtr-handler: ") + c.says, 0), 0u) << run.output;
        EXPECT_EQ(run.output.find("PowerPoint"), std::string::npos) << run.output;
        EXPECT_FALSE(svtrtest::fileExists(out));
    }
}
