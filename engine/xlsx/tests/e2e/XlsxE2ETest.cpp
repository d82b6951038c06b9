// Spreadsheet packages end to end through svtr-handler: the LibreOffice-made workbook with
// objects added as the 2010 spreadsheet application writes them, flattened and kept, with a
// cell comment beside the objects and with an Acrobat document; the corpus workbooks; and
// failed runs that leave no output. An output is checked by a package checker that is not the
// engine (zip, relationship targets, content types, namespace-aware parts) and rendered
// against its input.
#include "PackageTestSupport.h"
#include "PptFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string quote(const std::string& text) { return svtrtest::shellQuote(text); }

svtrtest::CommandResult handler(const std::string& arguments)
{
    return svtrtest::run(std::string(SVTR_HANDLER_PATH) + " --kind xlsx " + arguments);
}

// What check_package.py reports: its problems, its fact lines, and every entry's CRC-32.
struct Package {
    std::vector<std::string> problems;
    std::set<std::string> facts;
    std::map<std::string, std::string> entries;

    bool has(const std::string& fact) const { return facts.count(fact) != 0; }
    bool hasEntry(const std::string& name) const { return entries.count(name) != 0; }
    // The facts that start with the text.
    std::vector<std::string> startingWith(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const std::string& fact : facts)
            if (fact.compare(0, text.size(), text) == 0)
                found.push_back(fact);
        return found;
    }
    // The resolved target of a relationship, "" when there is none.
    std::string target(const std::string& source, const std::string& id) const
    {
        for (const std::string& fact : startingWith("rel " + source + " " + id + " "))
            return fact.substr(fact.rfind(' ') + 1);
        return "";
    }
};

Package checkPackage(const std::string& path)
{
    const svtrtest::CommandResult result = svtrtest::run(std::string(svtrtest::python()) + " " +
                                                         quote(svtrtest::testdataDir() + "/xlsx/check_package.py") +
                                                         " " + quote(path));
    EXPECT_EQ(0, result.exitCode) << result.output;
    Package package;
    static const char* const kFacts[] = {"children ", "drawing ", "rel ", "pic ", "shape ", "override ", "default "};
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        if (line.compare(0, 6, "entry ") == 0) {
            const std::string rest = line.substr(6);
            package.entries[rest.substr(0, rest.rfind(' '))] = rest.substr(rest.rfind(' ') + 1);
            continue;
        }
        bool fact = false;
        for (const char* prefix : kFacts)
            fact = fact || line.compare(0, std::string(prefix).size(), prefix) == 0;
        if (fact)
            package.facts.insert(line);
        else
            package.problems.push_back(line);
    }
    return package;
}

std::string entryText(const std::string& path, const std::string& name)
{
    return svtrtest::run("unzip -p " + quote(path) + " " + quote(name)).output;
}

std::string digestOf(const std::string& path)
{
    return svtrtest::run("sha256sum " + quote(path)).output.substr(0, 64);
}

// The run completed, the output is a valid package no larger than the input (its problems
// those the input had and the run left alone, none by default) and the input is untouched.
// Returns the output's report.
Package expectCompleted(const std::string& input, const std::string& output, const std::string& flatten,
                        const std::string& log, const std::vector<std::string>& inputProblems = {})
{
    const std::string before = digestOf(input);
    const svtrtest::CommandResult run =
        handler("--flatten " + flatten + " --log " + quote(log) + " -i " + quote(input) + " -o " + quote(output));
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(before, digestOf(input)) << "the input was changed";
    EXPECT_LE(svtrtest::fileSize(output), svtrtest::fileSize(input));
    const svtrtest::CommandResult test = svtrtest::run("unzip -tq " + quote(output));
    EXPECT_EQ(0, test.exitCode) << test.output;
    const Package package = checkPackage(output);
    EXPECT_EQ(inputProblems, package.problems);
    return package;
}

class XlsxE2ETest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_THROW(s_fixtures = svtrtest::generatedFixtures(svtrtest::testdataDir() + "/xlsx/make_fixtures.py"));
    }
    static std::string fixture(const std::string& name) { return s_fixtures + "/" + name; }

    static std::string s_fixtures;
    svtrtest::ScopedTempDir m_out;
};

std::string XlsxE2ETest::s_fixtures;

const std::string S2 = "xl/worksheets/sheet2.xml";
const std::string S3 = "xl/worksheets/sheet3.xml";
const std::string VML1 = "xl/drawings/vmlDrawing1.vml";
const std::string VML2 = "xl/drawings/vmlDrawing2.vml";

TEST_F(XlsxE2ETest, WorkbooksThroughTheToolComeOutValidAndAlike)
{
    const std::string objects = fixture("objects.xlsx");
    const std::string comment = fixture("comment.xlsx");
    const std::string flattened = m_out.file("flattened.xlsx");
    const std::string commented = m_out.file("commented.xlsx");
    const std::string kept = m_out.file("kept.xlsx");
    const std::string acrobat = m_out.file("acrobat.xlsx");
    const std::string log = m_out.file("run.log");

    const Package in = checkPackage(objects);
    {
        SCOPED_TRACE("flattened");
        const Package out = expectCompleted(objects, flattened, "yes", log);
        EXPECT_LT(svtrtest::fileSize(flattened), svtrtest::fileSize(objects));
        EXPECT_EQ(1, svtrtest::countOf(svtrtest::run("cat " + quote(log)).output, "flattenEmbeddedObjects -> yes"));

        // The shared PNG: replaced once, both drawing parts on its one new part, its type declared.
        const std::string shared = out.target("xl/drawings/drawing1.xml", "rId1");
        EXPECT_EQ(shared, out.target("xl/drawings/drawing2.xml", "rId1"));
        ASSERT_NE("", shared);
        EXPECT_NE(in.entries.at("xl/media/image1.png"), out.entries.count("xl/media/image1.png") != 0
                                                            ? out.entries.at("xl/media/image1.png")
                                                            : std::string("renamed"));
        EXPECT_EQ(1u, std::count_if(out.entries.begin(), out.entries.end(), [](const std::pair<const std::string, std::string>& e) {
                      return e.first.compare(0, 16, "xl/media/image1.") == 0;
                  }));
        EXPECT_TRUE(out.has("default " + shared.substr(shared.rfind('.') + 1))) << shared;

        // X: a picture right after its block in sheet 2's drawing, at its cells; its element,
        // shape, payload and relationship gone.
        const std::vector<std::string> xPics = out.startingWith("pic xl/drawings/drawing2.xml 1028 ");
        ASSERT_EQ(1u, xPics.size());
        EXPECT_NE(std::string::npos, xPics[0].find(" _x0000_s1025 1,0,1,0-3,0,6,0")) << xPics[0];
        const std::string xEmbed = xPics[0].substr(std::string("pic xl/drawings/drawing2.xml 1028 ").size());
        // It shows X's preview, under the name its optimized picture took.
        EXPECT_EQ(0u, out.target("xl/drawings/drawing2.xml", xEmbed.substr(0, xEmbed.find(' '))).find("xl/media/preview1."));
        const std::string sheet2 = entryText(flattened, S2);
        EXPECT_EQ(0, svtrtest::countOf(sheet2, "shapeId=\"1025\""));
        EXPECT_EQ(2, svtrtest::countOf(sheet2, "shapeId=\"1027\""));
        EXPECT_TRUE(out.startingWith("shape " + VML1 + " _x0000_s1025 ").empty());
        EXPECT_FALSE(out.hasEntry("xl/embeddings/oleObject1.bin"));
        EXPECT_EQ("", out.target(S2, "rIdObjX"));
        // Y, above the deck, stays an object; the deck stays, optimized into a valid package.
        EXPECT_EQ(1u, out.startingWith("shape " + VML1 + " _x0000_s1027 ").size());
        EXPECT_EQ(in.entries.at("xl/embeddings/oleObject2.bin"), out.entries.at("xl/embeddings/oleObject2.bin"));
        EXPECT_EQ("xl/embeddings/oleObject2.bin", out.target(S2, "rIdObjY"));
        ASSERT_TRUE(out.hasEntry("xl/embeddings/Presentation1.pptx"));
        EXPECT_NE(in.entries.at("xl/embeddings/Presentation1.pptx"), out.entries.at("xl/embeddings/Presentation1.pptx"));
        const std::string deck = m_out.file("deck.pptx");
        svtrtest::run("unzip -p " + quote(flattened) + " xl/embeddings/Presentation1.pptx > " + quote(deck));
        EXPECT_EQ(0, svtrtest::run("unzip -tq " + quote(deck)).exitCode);
        EXPECT_TRUE(out.has("children " + S2 +
                            " sheetPr,dimension,sheetViews,sheetFormatPr,sheetData,printOptions,pageMargins,pageSetup,"
                            "headerFooter,drawing,legacyDrawing,oleObjects"));

        // Sheet 3: a new drawing part under its first object's former id, two pictures, and
        // neither objects nor legacy drawing left.
        EXPECT_TRUE(out.has("drawing " + S3 + " rIdObj1"));
        EXPECT_EQ("xl/drawings/drawing3.xml", out.target(S3, "rIdObj1"));
        EXPECT_NE(std::string::npos, entryText(flattened, "xl/worksheets/_rels/sheet3.xml.rels")
                                         .find("Target=\"../drawings/drawing3.xml\""));
        EXPECT_TRUE(out.hasEntry("xl/drawings/_rels/drawing3.xml.rels"));
        EXPECT_TRUE(out.has("override xl/drawings/drawing3.xml"));
        EXPECT_TRUE(out.has("pic xl/drawings/drawing3.xml 1 rIdObj1 - 0,0,3,0-2,0,8,0"));
        const std::vector<std::string> second = out.startingWith("pic xl/drawings/drawing3.xml 2 ");
        ASSERT_EQ(1u, second.size());
        EXPECT_EQ(std::string::npos, second[0].find(" rIdObj1 ")) << "the second picture needs a fresh id";
        EXPECT_NE(std::string::npos, second[0].find(" 0,0,11,0-2,0,16,0")) << second[0];
        EXPECT_TRUE(out.startingWith("children " + S3)[0].find("oleObjects") == std::string::npos);
        EXPECT_TRUE(out.startingWith("children " + S3)[0].find("legacyDrawing") == std::string::npos);
        EXPECT_EQ("", out.target(S3, "rIdVml"));
        EXPECT_FALSE(out.hasEntry(VML2));
        EXPECT_FALSE(out.hasEntry("xl/drawings/_rels/vmlDrawing2.vml.rels"));
        EXPECT_FALSE(out.hasEntry("xl/embeddings/oleObject3.bin"));
        EXPECT_FALSE(out.hasEntry("xl/embeddings/oleObject4.bin"));
    }
    {
        SCOPED_TRACE("flattened beside a cell comment");
        const Package out = expectCompleted(comment, commented, "yes", m_out.file("comment.log"));
        const std::string children = out.startingWith("children " + S3)[0];
        EXPECT_EQ(std::string::npos, children.find("oleObjects")) << children;
        EXPECT_NE(std::string::npos, children.find("legacyDrawing")) << children;
        EXPECT_EQ(VML2, out.target(S3, "rIdVml"));
        EXPECT_EQ(std::vector<std::string>({"shape " + VML2 + " _x0000_s2051 -"}), out.startingWith("shape " + VML2));
    }
    {
        SCOPED_TRACE("kept");
        const Package out = expectCompleted(objects, kept, "no", m_out.file("kept.log"));
        for (const std::string& part : {S2, S3, VML1, std::string("xl/embeddings/oleObject1.bin")})
            EXPECT_EQ(in.entries.at(part), out.entries.at(part)) << part;
        EXPECT_EQ(in.startingWith("shape " + VML1), out.startingWith("shape " + VML1));
        EXPECT_EQ(in.startingWith("shape " + VML2 + " _x0000_s2049 "), out.startingWith("shape " + VML2 + " _x0000_s2049 "));
        // The cropped preview was cut to whole pixels: what is left of its crop is written, in
        // 65536ths, on the object's own shape.
        ASSERT_EQ(std::vector<std::string>({"shape " + VML2 + " _x0000_s2050 10000f,5000f,0,0"}),
                  in.startingWith("shape " + VML2 + " _x0000_s2050 "));
        const std::vector<std::string> cropped = out.startingWith("shape " + VML2 + " _x0000_s2050 ");
        ASSERT_EQ(1u, cropped.size());
        const std::string crop = cropped[0].substr(cropped[0].rfind(' ') + 1);
        EXPECT_NE("10000f,5000f,0,0", crop);
        EXPECT_NE("0,0,0,0", crop);
        std::istringstream edges(crop);
        for (std::string edge; std::getline(edges, edge, ',');)
            EXPECT_TRUE(edge == "0" || (edge.size() > 1 && edge.back() == 'f' &&
                                        edge.find_first_not_of("0123456789") == edge.size() - 1))
                << crop;
        // X's preview optimized: its part changed (renamed or not) and is still reached.
        const std::string preview = out.target(VML1, "rId1");
        ASSERT_NE("", preview);
        EXPECT_TRUE(preview != "xl/media/preview1.png" ||
                    out.entries.at(preview) != in.entries.at("xl/media/preview1.png"));
    }
    {
        SCOPED_TRACE("kept, X an Acrobat document");
        const Package out = expectCompleted(fixture("acrobat.xlsx"), acrobat, "no", m_out.file("acrobat.log"));
        EXPECT_EQ("xl/media/preview1.png", out.target(VML1, "rId1"));
        EXPECT_EQ(in.entries.at("xl/media/preview1.png"), out.entries.at("xl/media/preview1.png"));
        EXPECT_NE(in.entries.at("xl/media/preview4.png"), out.entries.count("xl/media/preview4.png")
                                                              ? out.entries.at("xl/media/preview4.png")
                                                              : std::string("renamed"));
    }

    // Every corpus workbook, flattened: completes, valid, no larger, renders alike.
    std::vector<std::pair<std::string, std::string> > compared = {
        {objects, flattened}, {comment, commented}, {objects, kept}};
    std::vector<std::string> opened;
    int n = 0;
    for (const std::string& input : svtrtest::filesBelow(svtrtest::corpusDir(), ".xlsx")) {
        SCOPED_TRACE(input);
        const std::string output = m_out.file("corpus" + std::to_string(n++) + ".xlsx");
        const Package out = expectCompleted(input, output, "yes", m_out.file("corpus.log"));
        if (input.find("bug64512_embed.xlsx") != std::string::npos) {
            const std::string drawing = "xl/drawings/drawing1.xml";
            const std::vector<std::string> pics = out.startingWith("pic " + drawing + " 1027 ");
            ASSERT_EQ(1u, pics.size());
            // At the cells of its own anchor: the VML one counts its offsets in device units.
            EXPECT_NE(std::string::npos, pics[0].find(" rId4 _x0000_s1025 1,0,1,0-4,384810,3,156210")) << pics[0];
            EXPECT_EQ("xl/media/image1.emf", out.target(drawing, "rId4"));
            EXPECT_FALSE(out.hasEntry("xl/embeddings/oleObject1.bin"));
            EXPECT_EQ("", out.target("xl/worksheets/sheet1.xml", "rId4"));
            EXPECT_TRUE(out.hasEntry("xl/embeddings/oleObject2.bin"));
            EXPECT_EQ(1u, out.startingWith("shape " + VML1 + " _x0000_s1026 ").size());
            EXPECT_EQ("xl/media/image1.emf", out.target(VML1, "rId1"));
            opened.push_back(output);
        } else {
            compared.push_back(std::make_pair(input, output));
        }
    }
    ASSERT_EQ(1u, opened.size()) << "bug64512_embed.xlsx is not in the corpus";

    std::vector<std::string> files = opened;
    for (const auto& pair : compared) {
        files.push_back(pair.first);
        files.push_back(pair.second);
    }
    const std::vector<std::string> failed = svtrtest::prerender(files);
    for (const std::string& output : opened)
        EXPECT_EQ(failed.end(), std::find(failed.begin(), failed.end(), output)) << "LibreOffice cannot open " << output;
    for (const auto& pair : compared) {
        SCOPED_TRACE(pair.second);
        const svtrtest::RenderComparison render = svtrtest::renderCompare(pair.first, pair.second);
        EXPECT_EQ(0, render.status) << render.report;
        EXPECT_GE(render.worst, 30.0) << render.report;
    }
}

TEST_F(XlsxE2ETest, FailedRunsLeaveNoOutput)
{
    const std::string input = fixture("objects.xlsx");
    const std::string before = digestOf(input);
    struct Case {
        const char* what;
        std::string output;
        std::string options;
    };
    const std::string copy = m_out.file("copy.xlsx");
    svtrtest::run("cp " + quote(input) + " " + quote(copy));
    const Case cases[] = {
        {"a folder that cannot hold it", "/dev/full/out.xlsx", "--flatten yes"},
        {"the input itself", copy, "--flatten yes"},
        {"cancelled", m_out.file("cancelled.xlsx"), "--flatten yes --cancel-after 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = c.output == copy ? copy : input;
        const svtrtest::CommandResult run = handler(c.options + " -i " + quote(source) + " -o " + quote(c.output));
        EXPECT_EQ(2, run.exitCode) << run.output;
        if (c.output == copy)
            EXPECT_EQ(before, digestOf(copy)) << "the input was written";
        else
            EXPECT_FALSE(svtrtest::fileExists(c.output));
    }
    EXPECT_EQ(before, digestOf(input));
    // Nothing was left beside the outputs either.
    EXPECT_EQ("copy.xlsx\n", svtrtest::run("ls " + quote(m_out.path())).output);
}

TEST_F(XlsxE2ETest, HandWrittenObjectCasesCompleteValidAndAlike)
{
    // make_handwritten.py: shapes no picture can take the place of, a VML drawing that is not
    // XML, and objects drawn with and without a fill and a line.
    const std::string dir = svtrtest::generatedFixtures(svtrtest::testdataDir() + "/xlsx/make_handwritten.py");
    const std::string S1 = "xl/worksheets/sheet1.xml";
    struct Case {
        const char* name;
        const char* flatten;
        std::vector<std::string> pictures; // the "pic" facts of the output
        std::vector<std::string> shapes;   // the VML shapes of sheet 1 that stay
    };
    const std::vector<std::string> allShapes = {"_x0000_s1025", "_x0000_s1026", "_x0000_s1027", "_x0000_s1028",
                                                "_x0000_s1029"};
    const Case cases[] = {
        // Only the plain object (at the bottom of the stack) becomes a picture.
        {"shapes.xlsx", "yes", {"pic xl/drawings/drawing1.xml 1 rIdO1 - 1,0,1,0-3,0,5,0"},
         {"_x0000_s1026", "_x0000_s1027", "_x0000_s1028", "_x0000_s1029"}},
        {"shapes.xlsx", "no", {}, allShapes},
        // Sheet 1's legacy drawing cannot be read: its object stays; sheet 2's goes on.
        {"broken_vml.xlsx", "yes", {"pic xl/drawings/drawing1.xml 1 rIdO1 - 1,0,1,0-3,0,5,0"}, {}},
        {"broken_vml.xlsx", "no", {}, {}},
        {"frames.xlsx", "yes",
         {"pic xl/drawings/drawing1.xml 1 rIdO1 - 1,0,1,0-5,0,11,0", "pic xl/drawings/drawing1.xml 2 rId1 - 6,0,1,0-8,0,6,0",
          "pic xl/drawings/drawing1.xml 3 rId2 - 6,0,8,0-8,0,14,0"},
         {}},
        {"frames.xlsx", "no", {}, {"_x0000_s1025", "_x0000_s1026", "_x0000_s1027"}},
    };
    std::vector<std::pair<std::string, std::string> > compared;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " flatten " + c.flatten);
        const std::string input = dir + "/" + c.name;
        const std::string output = m_out.file(std::string(c.flatten) + "-" + c.name);
        // A part that was malformed in the input is left as it was; nothing else may be.
        const Package in = checkPackage(input);
        EXPECT_EQ(std::string(c.name) == "broken_vml.xlsx" ? 1u : 0u, in.problems.size());
        const Package out = expectCompleted(input, output, c.flatten, output + ".log", in.problems);
        EXPECT_EQ(c.pictures, out.startingWith("pic "));
        std::vector<std::string> shapes;
        for (const std::string& fact : out.startingWith("shape " + VML1 + " "))
            shapes.push_back(fact.substr(fact.find(' ', 6) + 1, fact.rfind(' ') - fact.find(' ', 6) - 1));
        EXPECT_EQ(c.shapes, shapes);
        if (std::string(c.name) == "broken_vml.xlsx") {
            for (const std::string& part : {S1, VML1})
                EXPECT_EQ(in.entries.at(part), out.entries.at(part)) << part;
        }
        if (std::string(c.name) == "frames.xlsx" && std::string(c.flatten) == "yes") {
            // The default frame draws nothing around its preview; the others what their shapes drew.
            const std::string drawing = entryText(output, "xl/drawings/drawing1.xml");
            EXPECT_EQ(2, svtrtest::countOf(drawing, "noFill")) << drawing;
            for (const char* colour : {"FFFFFF", "000000", "FFB040", "800000"})
                EXPECT_EQ(1, svtrtest::countOf(drawing, std::string("val=\"") + colour + "\"")) << colour;
        }
        compared.emplace_back(input, output);
    }
    svtrtest::expectRendersAlike(compared);
}

} // namespace
