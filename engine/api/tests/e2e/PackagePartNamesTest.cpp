// Packages whose part names are spelled unlike their references, and packages with stray
// relationship parts (testdata/parts/make_odd_parts.py), through every package road:
// spreadsheets and Word documents through svtr-handler, the presentation through the command
// line. Each completes; its output keeps the stored spellings and the stray parts, passes the
// package checks with no problem its input did not have, and renders like its input.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef SVTR_CLI_PATH
#error "SVTR_CLI_PATH must name the command-line program"
#endif
#ifndef SVTR_HANDLER_PATH
#error "SVTR_HANDLER_PATH must name svtr-handler"
#endif

namespace {

using svtrtest::shellQuote;

std::string fixtures()
{
    return svtrtest::generatedFixtures(svtrtest::testdataDir() + "/parts/make_odd_parts.py");
}

// Runs the road of the package's kind.
svtrtest::CommandResult optimize(const std::string& kind, const std::string& in, const std::string& out)
{
    const std::string program = kind == "pptx" ? shellQuote(SVTR_CLI_PATH)
                                               : shellQuote(SVTR_HANDLER_PATH) + " --kind " + kind;
    return svtrtest::run(program + " -i " + shellQuote(in) + " -o " + shellQuote(out));
}

// What testdata/parts/package_check.py finds: its problems, and every entry's CRC-32.
struct Checked {
    std::vector<std::string> problems;
    std::map<std::string, std::string> entries;
};

Checked check(const std::string& package)
{
    const svtrtest::CommandResult r = svtrtest::run(std::string(svtrtest::python()) + " " +
                                                    shellQuote(svtrtest::testdataDir() + "/parts/package_check.py") +
                                                    " " + shellQuote(package));
    EXPECT_EQ(0, r.exitCode) << r.output;
    Checked checked;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 6, "entry ") == 0)
            checked.entries[line.substr(6, line.rfind(' ') - 6)] = line.substr(line.rfind(' ') + 1);
        else if (!line.empty())
            checked.problems.push_back(line.substr(0, line.find(" (")));
    }
    return checked;
}

// LibreOffice looks parts up byte for byte: it is shown copies whose entries are named as
// their references spell them.
std::string respelled(const std::string& package, const std::string& copy)
{
    const svtrtest::CommandResult r = svtrtest::run(std::string(svtrtest::python()) + " " +
                                                    shellQuote(svtrtest::testdataDir() + "/parts/respell_parts.py") +
                                                    " " + shellQuote(package) + " " + shellQuote(copy));
    EXPECT_EQ(0, r.exitCode) << r.output;
    return copy;
}

TEST(PackagePartNames, OddlyNamedAndStrayPartsComeOutValidAndAlike)
{
    const struct {
        const char* file;
        const char* kind;
        std::vector<std::string> same;     // entries the output keeps byte for byte
        std::vector<std::string> changed;  // entries it keeps under their names, rewritten
        std::vector<std::string> gone;     // the picture, replaced by a smaller one under another name
        std::vector<std::string> problems; // the input's own, which the output keeps
    } cases[] = {
        {"names.xlsx", "xlsx", {"xl/worksheets/Sheet1.xml", "xl/worksheets/_rels/sheet1.xml.rels"},
         {"xl/drawings/_rels/Drawing1.xml.rels"}, {"xl/media/Image1.png"}, {}},
        {"names.docx", "docx", {"word/Document.xml"}, {"word/_rels/document.xml.rels"}, {"word/media/IMAGE1.png"}, {}},
        {"names.pptx", "pptx", {"ppt/slides/Slide1.xml", "ppt/slides/_rels/slide1.xml.rels"}, {"ppt/media/Image1.jpeg"},
         {}, {}},
        {"stray.xlsx", "xlsx", {"xl/_rels/orphan.xml.rels", "xl/worksheets/sheet1.xml.rels"},
         {"xl/drawings/_rels/drawing1.xml.rels"}, {"xl/media/image1.png"},
         {"not well-formed: xl/_rels/orphan.xml.rels"}},
        {"stray.docx", "docx", {"word/_rels/orphan.xml.rels", "word/document.xml.rels"},
         {"word/_rels/document.xml.rels"}, {"word/media/image1.png"}, {"not well-formed: word/_rels/orphan.xml.rels"}},
    };
    svtrtest::ScopedTempDir dir;
    std::vector<std::pair<std::string, std::string> > compared;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string in = fixtures() + "/" + c.file;
        const std::string out = dir.file(std::string("out-") + c.file);
        const svtrtest::CommandResult run = optimize(c.kind, in, out);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_LT(svtrtest::fileSize(out), svtrtest::fileSize(in));
        const svtrtest::CommandResult zipTest = svtrtest::run("unzip -tq " + shellQuote(out));
        EXPECT_EQ(0, zipTest.exitCode) << zipTest.output;

        const Checked before = check(in), after = check(out);
        EXPECT_EQ(c.problems, before.problems);
        EXPECT_EQ(c.problems, after.problems);
        for (const std::string& name : c.same) {
            ASSERT_EQ(1u, after.entries.count(name)) << name;
            EXPECT_EQ(before.entries.at(name), after.entries.at(name)) << name;
        }
        for (const std::string& name : c.changed) {
            ASSERT_EQ(1u, after.entries.count(name)) << name;
            EXPECT_NE(before.entries.at(name), after.entries.at(name)) << name;
        }
        for (const std::string& name : c.gone) {
            ASSERT_EQ(1u, before.entries.count(name)) << name;
            EXPECT_EQ(0u, after.entries.count(name)) << name;
        }
        compared.emplace_back(respelled(in, dir.file(std::string("in-") + c.file)),
                              respelled(out, dir.file(std::string("respelled-") + c.file)));
    }

    svtrtest::expectRendersAlike(compared);
}

TEST(PackagePartNames, StrictPackagesAreRefusedByName)
{
    svtrtest::ScopedTempDir dir;
    for (const char* kind : {"xlsx", "docx"}) {
        SCOPED_TRACE(kind);
        const std::string strict = dir.file(std::string("strict.") + kind);
        const svtrtest::CommandResult made = svtrtest::run(
            std::string(svtrtest::python()) + " " + shellQuote(svtrtest::testdataDir() + "/ftype/make_strict_package.py") +
            " " + shellQuote(fixtures() + "/names." + kind) + " " + shellQuote(strict));
        ASSERT_EQ(0, made.exitCode) << made.output;
        const std::string out = dir.file(std::string("out.") + kind);
        const svtrtest::CommandResult run = optimize(kind, strict, out);
        EXPECT_EQ(2, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("Strict Open XML is not supported")) << run.output;
        EXPECT_FALSE(svtrtest::fileExists(out));
    }
}

} // namespace
