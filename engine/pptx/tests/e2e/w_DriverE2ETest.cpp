// The package driver end to end on LibreOffice-made decks and real decks of the corpus:
// outputs are valid packages, smaller, and render as their inputs do; crops written back,
// flattened objects, embedded presentations and a cancel.
#include "../w_Support.h"

#include "foundation/Exception.h"
#include "optimize/NestedStreamFactory.h"
#include "pptx/PPTX.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace svtrengine;

namespace {

class DriverE2ETest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        wtest::startXml();
        NestedStreamFactory::Register(NestedStreamFactory::kind_PPTX, &PPTX::Create);
        // Made once per test run, shared with the other test programs: read, never changed.
        ASSERT_NO_THROW(s_decks = svtrtest::generatedFixtures(svtrtest::testdataDir() + "/pptx/w_make_decks.py"));
    }
    static void TearDownTestSuite() { NestedStreamFactory::Register(NestedStreamFactory::kind_PPTX, nullptr); }

    static std::string deck(const std::string& name) { return s_decks + "/" + name; }
    static std::string corpus(const std::string& name) { return svtrtest::corpusDir() + "/" + name; }

    // Runs the driver as the run object does; true when the output was written.
    bool optimize(const std::string& input, const std::string& output)
    {
        PPTX stream(wtest::wide(input), wtest::wide(output), &m_settings, &m_progress);
        stream.Read();
        if (!stream.Optimize(&m_settings, &m_progress))
            return false;
        stream.Write();
        return true;
    }

    // Renders every input and output of a test with one LibreOffice start before they are compared.
    static void prerender(const std::vector<std::pair<std::string, std::string>>& pairs)
    {
        std::vector<std::string> files;
        for (const auto& p : pairs) {
            files.push_back(p.first);
            files.push_back(p.second);
        }
        svtrtest::prerender(files);  // what fails to render fails the comparison below
    }

    static void expectValidAndAlike(const std::string& input, const std::string& output)
    {
        const auto test = svtrtest::run("unzip -tq " + svtrtest::shellQuote(output));
        EXPECT_EQ(0, test.exitCode) << test.output;
        const svtrtest::RenderComparison render = svtrtest::renderCompare(input, output);
        EXPECT_EQ(0, render.status) << render.report;
        EXPECT_GE(render.worst, 30.0) << render.report;
    }

    static std::string s_decks;
    wtest::Settings m_settings;
    wtest::Progress m_progress;
    svtrtest::ScopedTempDir m_out;
};

std::string DriverE2ETest::s_decks;

TEST_F(DriverE2ETest, DecksComeOutSmallerAndShowTheSame)
{
    struct Case {
        std::string input;
        bool gains; // false: nothing to gain, the output may not grow
    };
    const Case cases[] = {
        {deck("pictures.pptx"), true},
        {deck("nested.pptx"), true},
        {corpus("shapecrawler/059_crop-images.pptx"), true},
        {corpus("python-pptx/shp-picture.pptx"), true},
        {corpus("python-pptx/dml-fill.pptx"), false}, // its picture fills a shape: not sized, kept
        {corpus("tika/testPPT_2imgs.pptx"), false},
    };
    std::vector<std::pair<std::string, std::string>> compared;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string output = m_out.file("out" + std::to_string(compared.size()) + ".pptx");
        ASSERT_TRUE(optimize(c.input, output));
        if (c.gains)
            EXPECT_LT(svtrtest::fileSize(output), svtrtest::fileSize(c.input));
        else
            EXPECT_LE(svtrtest::fileSize(output), svtrtest::fileSize(c.input));
        compared.emplace_back(c.input, output);
        // A second run finds nothing more that grows the deck.
        const std::string again = m_out.file("again.pptx");
        ASSERT_TRUE(optimize(output, again));
        EXPECT_LE(svtrtest::fileSize(again), svtrtest::fileSize(output));
    }
    prerender(compared);
    for (const auto& c : compared) {
        SCOPED_TRACE(c.first);
        expectValidAndAlike(c.first, c.second);
    }
}

TEST_F(DriverE2ETest, CroppedPictureIsCutAndItsCropWrittenBack)
{
    const std::string output = m_out.file("out.pptx");
    ASSERT_TRUE(optimize(deck("pictures.pptx"), output));
    // The JPEG shown with a crop now holds only the part shown, so its a:srcRect is gone.
    const std::string slide = wtest::zipEntry(output, "ppt/slides/slide2.xml");
    EXPECT_EQ(0, wtest::countOf(slide, "srcRect")) << slide;
    expectValidAndAlike(deck("pictures.pptx"), output);
}

TEST_F(DriverE2ETest, EmbeddedPresentationIsOptimizedToo)
{
    const std::string output = m_out.file("out.pptx");
    ASSERT_TRUE(optimize(deck("nested.pptx"), output));
    const std::string inner = m_out.file("inner.pptx");
    svtrtest::writeFile(inner, wtest::zipEntry(output, "ppt/embeddings/inner.pptx"));
    EXPECT_LT(svtrtest::fileSize(inner), svtrtest::fileSize(deck("pictures.pptx")) / 2);
    expectValidAndAlike(deck("pictures.pptx"), inner);
    EXPECT_EQ(0, m_progress.questions) << "the inner deck holds no object previews";
}

TEST_F(DriverE2ETest, FlattenedObjectBecomesAPicture)
{
    const std::string input = corpus("tika/testPPT_oleWorkbook.pptx");
    std::vector<std::pair<std::string, std::string>> compared;
    for (bool flatten : {true, false}) {
        SCOPED_TRACE(flatten ? "flattened" : "kept");
        m_progress = wtest::Progress();
        m_progress.flatten = flatten;
        const std::string output = m_out.file(flatten ? "flat.pptx" : "kept.pptx");
        ASSERT_TRUE(optimize(input, output));
        EXPECT_EQ(1, m_progress.questions);
        const std::string slide = wtest::zipEntry(output, "ppt/slides/slide2.xml");
        const std::string rels = wtest::zipEntry(output, "ppt/slides/_rels/slide2.xml.rels");
        if (flatten) {
            EXPECT_EQ(0, wtest::countOf(slide, "oleObj"));
            EXPECT_EQ(1, wtest::countOf(slide, "<p:pic>"));
            EXPECT_FALSE(wtest::hasEntry(output, "ppt/embeddings/oleObject1.bin"));
            EXPECT_FALSE(wtest::hasEntry(output, "ppt/drawings/vmlDrawing1.vml"));
            EXPECT_EQ(0, wtest::countOf(rels, "vmlDrawing"));
            EXPECT_EQ(0, wtest::countOf(rels, "oleObject"));
        } else {
            EXPECT_NE(0, wtest::countOf(slide, "oleObj"));
            EXPECT_EQ(wtest::zipEntry(input, "ppt/embeddings/oleObject1.bin"),
                      wtest::zipEntry(output, "ppt/embeddings/oleObject1.bin"));
        }
        compared.emplace_back(input, output);
    }
    prerender(compared);
    for (const auto& c : compared) {
        SCOPED_TRACE(c.first + " -> " + c.second);
        expectValidAndAlike(c.first, c.second);
    }
}

TEST_F(DriverE2ETest, DecksWithObjectsStayValidFlattenedOrKept)
{
    std::vector<std::pair<std::string, std::string>> compared;
    for (const std::string& input :
         {corpus("tika/testWPSAttachment.pptx"), corpus("tika/testPPT_embeded.pptx"),
          corpus("tika/testPPT_EmbeddedPDF.pptx"), corpus("python-pptx/shp-access-ole-object.pptx")}) {
        for (bool flatten : {false, true}) {
            SCOPED_TRACE(input + (flatten ? " flattened" : " kept"));
            m_progress = wtest::Progress();
            m_progress.flatten = flatten;
            const std::string output = m_out.file("out" + std::to_string(compared.size()) + ".pptx");
            ASSERT_TRUE(optimize(input, output));
            EXPECT_EQ(1, m_progress.questions);
            EXPECT_LE(svtrtest::fileSize(output), svtrtest::fileSize(input));
            compared.emplace_back(input, output);
        }
    }
    prerender(compared);
    for (const auto& c : compared) {
        SCOPED_TRACE(c.first + " -> " + c.second);
        expectValidAndAlike(c.first, c.second);
    }
}

TEST_F(DriverE2ETest, ACancelLeavesNoOutput)
{
    // A cancel while the deck's own pictures are optimized, and one while the embedded
    // deck's are (its output, too, must not reach the outer package).
    const std::pair<std::string, int> cases[] = {{deck("pictures.pptx"), 2}, {deck("nested.pptx"), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        m_progress = wtest::Progress();
        m_progress.cancelAt = c.second;
        const std::string output = m_out.file("cancelled.pptx");
        EXPECT_FALSE(optimize(c.first, output));
        EXPECT_FALSE(svtrtest::fileExists(output));
    }
}

} // namespace
