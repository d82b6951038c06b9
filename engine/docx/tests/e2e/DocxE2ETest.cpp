// Word packages end to end: LibreOffice-made documents through svtr-handler (valid, smaller,
// every relationship and content type in place, the main part well-formed with its drawings,
// each picture part replaced once, the JPEG's crop re-expressed, rendering as the input does),
// failures and a cancel that write nothing, objects flattened into pictures or kept (a
// presentation object with its package optimized, a wrapped floating object), and a real
// document with attachments: kept whole, or its content objects flattened.
#include "../DocxTestSupport.h"

#include "package/OOXMLUtils.h"
#include "package/xml/XMLPlatform.h"
#include "package/zip/ChilkatZip.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace svtrengine;
using namespace docxtest;

namespace {

// Wraps every path and argument the tests hand to the shell, so names with spaces or quotes reach
// the command as a single word.
std::string quote(const std::string& text) { return svtrtest::shellQuote(text); }

// Runs the built svtr-handler binary with the argument string appended after one space; the caller
// quotes each path inside that string.
svtrtest::CommandResult handler(const std::string& arguments)
{
    return svtrtest::run(std::string(SVTR_HANDLER) + " " + arguments);
}

// What check_package.py finds: problems, the main part's drawings and relationships.
struct PackageCheck {
    // Every non-empty output line that matches none of the three known prefixes lands here, so an
    // empty list means the script reported nothing unexpected.
    std::vector<std::string> problems;
    // Stays -1 when the script prints no "drawings" line.
    int drawings = -1;
    // Relationship id mapped to its target, as the script reports them for the main part.
    std::map<std::string, std::string> rels;
    std::map<std::string, std::string> entries; // name -> CRC-32 of the content
};

PackageCheck checkPackage(const std::string& path)
{
    // Runs check_package.py on the package and turns each line of its output into a field, keyed
    // by the line's prefix word.
    const svtrtest::CommandResult result = svtrtest::run(std::string(svtrtest::python()) + " " +
                                                         quote(svtrtest::testdataDir() + "/docx/check_package.py") +
                                                         " " + quote(path));
    // A non-zero exit from the script fails the test, but the output is still parsed so the
    // problems it printed can appear in later messages.
    EXPECT_EQ(0, result.exitCode) << result.output;
    PackageCheck check;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 9, "drawings ") == 0) {
            check.drawings = std::stoi(line.substr(9));
        } else if (line.compare(0, 4, "rel ") == 0) {
            const std::string rest = line.substr(4);
            // The id is the first word and the target is the rest, so "rel rId2 media/image1.jpeg"
            // maps rId2 to media/image1.jpeg.
            check.rels[rest.substr(0, rest.find(' '))] = rest.substr(rest.find(' ') + 1);
        } else if (line.compare(0, 6, "entry ") == 0) {
            const std::string rest = line.substr(6);
            // The split is at the last space, not the first, so an entry name that contains spaces
            // stays whole and the CRC is always the final word.
            check.entries[rest.substr(0, rest.rfind(' '))] = rest.substr(rest.rfind(' ') + 1);
        } else if (!line.empty()) {
            check.problems.push_back(line);
        }
    }
    return check;
}

std::string digestOf(const std::string& path)
{
    // sha256sum prints the 64 hex digits of the digest first, so the first 64 characters are the
    // digest alone.
    return svtrtest::run("sha256sum " + quote(path)).output.substr(0, 64);
}

std::vector<std::string> entryNames(const std::string& path)
{
    std::vector<std::string> names;
    // unzip -Z1 prints one entry name per line and nothing else.
    std::istringstream lines(svtrtest::run("unzip -Z1 " + quote(path)).output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            names.push_back(line);
    return names;
}

std::string entry(const std::string& path, const std::string& name)
{
    // unzip -p writes the entry's raw bytes to standard output, so the returned string is the
    // entry's content.
    return svtrtest::run("unzip -p " + quote(path) + " " + quote(name)).output;
}

class DocxE2ETest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so every test shares one set of generated fixtures.
    static void SetUpTestSuite()
    {
        initializeXMLLibrary();
        // The fixture script runs once here; if it throws, the assertion fails and the suite's
        // tests have no fixture folder to read from.
        ASSERT_NO_THROW(s_fixtures = svtrtest::generatedFixtures(svtrtest::testdataDir() + "/docx/make_fixtures.py"));
    }
    static std::string fixture(const std::string& name) { return s_fixtures + "/" + name; }

    static std::string s_fixtures;
    // A fresh temporary folder for each test, so output names may repeat from one test to the
    // next.
    svtrtest::ScopedTempDir m_out;
};

std::string DocxE2ETest::s_fixtures;

TEST_F(DocxE2ETest, DocumentsThroughTheToolComeOutSmallerValidAndAlike)
{
    std::vector<std::pair<std::string, std::string> > compared;
    for (const std::string name : {"pictures.docx", "frame.docx"}) {
        SCOPED_TRACE(name);
        const std::string input = fixture(name);
        const std::string before = digestOf(input);
        const std::string output = m_out.file("out-" + name);
        const std::string log = m_out.file(name + ".log");
        const svtrtest::CommandResult run = handler("--log " + quote(log) + " -i " + quote(input) + " -o " +
                                                    quote(output));
        ASSERT_EQ(0, run.exitCode) << run.output;
        // The handler's console output must report an "optimized=" figure.
        EXPECT_NE(std::string::npos, run.output.find("optimized=")) << run.output;
        EXPECT_LT(svtrtest::fileSize(output), svtrtest::fileSize(input));
        // The digest taken before the run must match the one taken after, which proves the handler
        // never writes to its input.
        EXPECT_EQ(before, digestOf(input)) << "the input was changed";
        const svtrtest::CommandResult test = svtrtest::run("unzip -tq " + quote(output));
        EXPECT_EQ(0, test.exitCode) << test.output;
        const PackageCheck in = checkPackage(input), out = checkPackage(output);
        // gtest evaluates the streamed message only when the check fails, so front() is called
        // only when problems is non-empty.
        EXPECT_TRUE(out.problems.empty()) << out.problems.front();
        EXPECT_EQ(in.drawings, out.drawings);
        EXPECT_EQ(in.rels.size(), out.rels.size());
        // The progress log: the question (read with the part, before any work), the work
        // announced, one update per picture, the bar filled.
        const std::string calls = svtrtest::run("cat " + quote(log)).output;
        const std::string question = "flattenEmbeddedObjects -> no\n";
        // The log must start with the flatten question and "size " must follow it directly; that
        // question is 29 characters long, so "size " is expected at 29, or at 0 when the log does
        // not start with the question.
        EXPECT_EQ(calls.compare(0, question.size(), question) == 0 ? question.size() : 0, calls.find("size "))
            << calls;
        EXPECT_NE(std::string::npos, calls.find("fillBar")) << calls;
        // pictures.docx holds two objects: the question is asked once; frame.docx holds none.
        EXPECT_EQ(name == std::string("pictures.docx") ? 1 : 0, svtrtest::countOf(calls, "flattenEmbeddedObjects"))
            << calls;
        compared.emplace_back(input, output);
    }

    // pictures.docx: the PNG's one part became a JPEG under its plain new name, replaced once,
    // and all four relationships (two drawings, two VML fallbacks) follow it.
    const std::string output = m_out.file("out-pictures.docx");
    const PackageCheck out = checkPackage(output);
    // Four relationships point at one part, so the picture was replaced once and every reference
    // was moved to it, not duplicated.
    for (const char* id : {"rId2", "rId3", "rId4", "rId5"})
        EXPECT_EQ("media/image1.jpeg", out.rels.at(id)) << id;
    const std::vector<std::string> names = entryNames(output);
    int media = 0;
    for (const std::string& name : names) {
        // The comparison yields a bool, which adds 1 for each entry under word/media/.
        media += name.compare(0, 11, "word/media/") == 0;
        EXPECT_NE("word/media/image1.png", name);
    }
    EXPECT_EQ(4, media) << "two pictures and two object previews";
    // The JPEG shows a part of itself: cut to what is shown, its crop is re-expressed.
    const std::string part = entry(output, "word/document.xml");
    EXPECT_EQ(1, svtrtest::countOf(part, "srcRect")) << part;
    // The input's left crop value must be gone, because the picture is now cut to the part it
    // shows.
    EXPECT_EQ(std::string::npos, part.find("l=\"1575\"")) << part;
    const std::string jpeg = entry(output, "word/media/image2.jpeg");
    // Compared with the same entry in the fixture, the re-encoded and cut JPEG must be smaller.
    EXPECT_LT(jpeg.size(), entry(fixture("pictures.docx"), "word/media/image2.jpeg").size());

    // All input and output pairs are rendered and compared in one call, after the loop.
    svtrtest::expectRendersAlike(compared);
}

TEST_F(DocxE2ETest, FailuresAndCancelWriteNothing)
{
    const std::string input = fixture("pictures.docx");
    // A regular file at this path makes any output path beneath it impossible to create, and it
    // also serves as input that is not a package.
    svtrtest::writeFile(m_out.file("plain"), std::string("a regular file"));
    struct Case {
        const char* name;
        std::string arguments;
        std::string input;
        std::string output;
        int exitCode;
    };
    // Exit code 2 covers the I/O failures and the cancel, 3 the encrypted package and 1 a bad
    // command line.
    const Case cases[] = {
        {"output below a regular file", "", input, m_out.file("plain/out.docx"), 2},
        {"cancelled", "--cancel-after 1 ", input, m_out.file("cancelled.docx"), 2},
        {"output is the input", "", input, input, 2},
        {"not a package", "", m_out.file("plain"), m_out.file("bad-out.docx"), 2},
        {"encrypted package", "", svtrtest::corpusDir() + "/tika/testPPT_protected_passtika.pptx",
         m_out.file("encrypted.docx"), 3},
        {"wrong use", "--flatten maybe ", input, m_out.file("use.docx"), 1},
    };
    const std::string before = digestOf(input);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const svtrtest::CommandResult run =
            handler(c.arguments + "-i " + quote(c.input) + " -o " + quote(c.output));
        EXPECT_EQ(c.exitCode, run.exitCode) << run.output;
        // When the output path is the input itself, the file must survive, so its existence is not
        // checked here; its digest is checked after the loop.
        if (c.output != input) {
            EXPECT_FALSE(svtrtest::fileExists(c.output));
        }
    }
    EXPECT_EQ(before, digestOf(input));
    // ls -A also lists hidden files, so even a leftover temporary file would break this equality.
    EXPECT_EQ("plain\n", svtrtest::run("ls -A " + quote(m_out.path())).output)
        << "nothing but the regular file is left in the output folder";
}

TEST_F(DocxE2ETest, CorpusDocumentsCompleteValidNoLargerAndAlike)
{
    // Five corpus documents; the last one also has tests of its own further down.
    const char* const names[] = {"office-sdk/Comment067.docx", "office-sdk/Of16-03.docx", "office-sdk/bookmark.docx",
                                 "office-sdk/picture_watermark_scale50.docx", "poi/WordWithAttachments.docx"};
    std::vector<std::pair<std::string, std::string> > compared;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string input = svtrtest::corpusDir() + "/" + name;
        // The output is numbered by the count of pairs added so far, giving corpus0.docx through
        // corpus4.docx.
        const std::string output = m_out.file("corpus" + std::to_string(compared.size()) + ".docx");
        const svtrtest::CommandResult run = handler("-i " + quote(input) + " -o " + quote(output));
        ASSERT_EQ(0, run.exitCode) << run.output;
        // Less than or equal, because a corpus document may have nothing to shrink.
        EXPECT_LE(svtrtest::fileSize(output), svtrtest::fileSize(input));
        EXPECT_EQ(0, svtrtest::run("unzip -tq " + quote(output)).exitCode);
        const PackageCheck in = checkPackage(input), out = checkPackage(output);
        EXPECT_TRUE(out.problems.empty()) << out.problems.front();
        EXPECT_EQ(in.drawings, out.drawings);
        compared.emplace_back(input, output);
    }
    svtrtest::expectRendersAlike(compared);
}

TEST_F(DocxE2ETest, DocumentWithAttachmentsKeepsEveryEntrysContent)
{
    // Its pictures are metafiles and its objects stay objects (flatten no): nothing is to
    // change but the compression of its entries.
    const std::string input = svtrtest::corpusDir() + "/poi/WordWithAttachments.docx";
    const std::string output = m_out.file("attachments.docx");
    const svtrtest::CommandResult run = handler("-i " + quote(input) + " -o " + quote(output));
    ASSERT_EQ(0, run.exitCode) << run.output;
    const PackageCheck in = checkPackage(input), out = checkPackage(output);
    // Equal maps of name to CRC mean that no entry was added, removed or changed in content; only
    // its compression may differ.
    EXPECT_EQ(in.entries, out.entries);
    EXPECT_LE(svtrtest::fileSize(output), svtrtest::fileSize(input));
    EXPECT_EQ(0, svtrtest::run("unzip -tq " + quote(output)).exitCode);
}

// The main document part of a package, parsed.
struct MainPart {
    // parsed is built from zip, so zip must stay declared before parsed, since members are
    // initialized in declaration order.
    explicit MainPart(const std::string& package) : zip(wide(package)), parsed(zip, "word/document.xml") {}
    std::vector<adapter::DOMElement*> all(const wchar_t* ns, const wchar_t* name)
    {
        return elements(parsed.doc(), ns, name);
    }
    ChilkatZip zip;
    xlsxtest::ParsedPart parsed;
};

int flattenQuestions(const std::string& log)
{
    // Counts how often the question name appears in the progress log the handler wrote.
    return svtrtest::countOf(svtrtest::run("cat " + quote(log)).output, "flattenEmbeddedObjects");
}

TEST_F(DocxE2ETest, ObjectsFlattenedOrKeptThroughTheTool)
{
    struct Run {
        const char* input;
        const char* flatten;
    };
    // floating.docx runs both ways, so the kept object can be compared between them below.
    const Run runs[] = {{"pictures.docx", "yes"}, {"floating.docx", "yes"}, {"floating.docx", "no"}};
    std::vector<std::pair<std::string, std::string> > compared;
    for (const Run& r : runs) {
        SCOPED_TRACE(std::string(r.input) + " flatten " + r.flatten);
        // Names such as yes-pictures.docx and no-floating.docx are read back by name after the
        // loop.
        const std::string output = m_out.file(std::string(r.flatten) + "-" + r.input);
        const std::string log = output + ".log";
        const svtrtest::CommandResult run = handler("--flatten " + std::string(r.flatten) + " --log " + quote(log) +
                                                    " -i " + quote(fixture(r.input)) + " -o " + quote(output));
        ASSERT_EQ(0, run.exitCode) << run.output;
        // Each run must ask the flatten question exactly once, whatever the answer given on the
        // command line.
        EXPECT_EQ(1, flattenQuestions(log));
        EXPECT_EQ(0, svtrtest::run("unzip -tq " + quote(output)).exitCode);
        const PackageCheck check = checkPackage(output);
        EXPECT_TRUE(check.problems.empty()) << check.problems.front();
        compared.emplace_back(fixture(r.input), output);
    }

    // pictures.docx, flatten yes: the Calc object is an inline picture of its preview with the
    // first id above the part's three, its payload and relationship gone; the presentation
    // stays an object, its package replaced by a smaller valid one.
    const std::string flat = m_out.file("yes-pictures.docx");
    const PackageCheck in = checkPackage(fixture("pictures.docx")), out = checkPackage(flat);
    // One new drawing, for the flattened Calc object.
    EXPECT_EQ(in.drawings + 1, out.drawings);
    // rId8 must be gone from the flattened output.
    EXPECT_EQ(0u, out.rels.count("rId8"));
    EXPECT_EQ("media/image3.jpeg", out.rels.at("rId9")) << "the preview stays, optimized";
    EXPECT_EQ("embeddings/oleObject2.pptx", out.rels.at("rId10"));
    // Only one relationship fewer: the preview stays, now used by the new picture.
    EXPECT_EQ(in.rels.size() - 1, out.rels.size());
    EXPECT_EQ(0u, out.entries.count("word/embeddings/oleObject1.xlsx"));
    const std::string deck = m_out.file("deck.pptx");
    svtrtest::writeFile(deck, entry(flat, "word/embeddings/oleObject2.pptx"));
    // The embedded presentation is written out on its own, so its size can be compared and unzip
    // can test it as a package.
    EXPECT_LT(svtrtest::fileSize(deck), entry(fixture("pictures.docx"), "word/embeddings/oleObject2.pptx").size());
    EXPECT_EQ(0, svtrtest::run("unzip -tq " + quote(deck)).exitCode);

    MainPart part(flat);
    const auto objects = part.all(OOXMLUtils::svzNS_W, L"object");
    // Only the presentation is left as a w:object, and it still holds its o:OLEObject.
    ASSERT_EQ(1u, objects.size());
    EXPECT_EQ(1u, objects[0]->getElementsByTagNameNS(OOXMLUtils::svzNS_O, L"OLEObject")->getLength());
    adapter::DOMElement* flattened = nullptr;
    // The new picture is found by its docPr id 4, the first id above the part's three.
    for (adapter::DOMElement* docPr : part.all(OOXMLUtils::svzNS_WP, L"docPr"))
        if (attribute(docPr, "id") == "4")
            flattened = docPr;
    ASSERT_NE(nullptr, flattened);
    // Walks up from docPr, expecting wp:inline, then w:drawing, then w:r, each in its namespace.
    adapter::DOMNode* frame = flattened->getParentNode();
    EXPECT_EQ(L"inline", svstring(frame->getLocalName()));
    EXPECT_EQ(OOXMLUtils::svzNS_WP, adapter::toWide(frame->xercesNode()->getNamespaceURI()));
    adapter::DOMNode* drawing = frame->getParentNode();
    EXPECT_EQ(L"drawing", svstring(drawing->getLocalName()));
    EXPECT_EQ(OOXMLUtils::svzNS_W, adapter::toWide(drawing->xercesNode()->getNamespaceURI()));
    EXPECT_EQ(L"r", svstring(drawing->getParentNode()->getLocalName()));
    adapter::DOMElement* frameElement = dynamic_cast<adapter::DOMElement*>(frame);
    EXPECT_EQ(1u, frameElement->getElementsByTagNameNS(OOXMLUtils::svzNS_DOC_P, L"pic")->getLength());
    adapter::DOMNodeList* blips = frameElement->getElementsByTagNameNS(OOXMLUtils::svzNS_A, L"blip");
    ASSERT_EQ(1u, blips->getLength());
    // The picture's blip must embed rId9, the preview that was already there, rather than a new
    // part.
    EXPECT_EQ(L"rId9", attributeNS(dynamic_cast<adapter::DOMElement*>(blips->item(0)), OOXMLUtils::svzNS_R, L"embed"));

    // floating.docx: the wrapped object stays an object, flattened or not; its preview is
    // optimized (a JPEG now) and cut to what it shows, and the fraction of a pixel left over
    // is written in 65536ths: the percent form is gone.
    std::map<std::string, std::string> floatingRels = checkPackage(fixture("floating.docx")).rels;
    // The expected relationships are the input's, with only rId3 retargeted to the JPEG preview.
    floatingRels["rId3"] = "media/image1.jpeg";
    for (const char* name : {"yes-floating.docx", "no-floating.docx"}) {
        SCOPED_TRACE(name);
        MainPart kept(m_out.file(name));
        EXPECT_EQ(1u, kept.all(OOXMLUtils::svzNS_W, L"object").size());
        // No w:drawing in either output, so flattening left the wrapped object alone.
        EXPECT_EQ(0u, kept.all(OOXMLUtils::svzNS_W, L"drawing").size());
        const PackageCheck check = checkPackage(m_out.file(name));
        EXPECT_EQ(floatingRels, check.rels);
        EXPECT_EQ(1u, check.entries.count("word/embeddings/oleObject1.xlsx"));
        const auto previews = kept.all(OOXMLUtils::svzNS_V, L"imagedata");
        ASSERT_EQ(1u, previews.size());
        int written = 0;
        for (const char* edge : {"cropleft", "croptop", "cropright", "cropbottom"}) {
            const std::string value = attribute(previews[0], edge);
            // A crop edge reported as "(none)" was not written and is skipped.
            if (value == "(none)")
                continue;
            ++written;
            // Only the last character may be something other than a digit or minus, and it must be
            // 'f': "-327f" passes, while "5.2f" fails at index 1 and "12%" fails on its last
            // character.
            EXPECT_TRUE(value.size() > 1 && value.back() == 'f' &&
                        value.find_first_not_of("-0123456789") == value.size() - 1)
                << edge << "=" << value;
        }
        // At least one edge must carry a crop, since the preview was cut.
        EXPECT_GT(written, 0);
    }

    svtrtest::expectRendersAlike(compared);
}

// The first element of the name below the node, or null.
adapter::DOMElement* firstBelow(adapter::DOMElement* node, const wchar_t* ns, const wchar_t* name)
{
    adapter::DOMNodeList* list = node->getElementsByTagNameNS(ns, name);
    // The search covers all descendants, and the first one in document order is returned.
    return list->getLength() == 0 ? nullptr : dynamic_cast<adapter::DOMElement*>(list->item(0));
}

TEST_F(DocxE2ETest, HandEditedObjectCasesFlattenAsTheirTableSays)
{
    // objects.docx holds one case a paragraph; objects.cases says, per line, the case's name,
    // a tab and what flattening must leave.
    std::vector<std::pair<std::string, std::map<std::string, std::string> > > cases;
    // A line such as "a\tkept=object rel-kept=rId5" gives the name a and the map {kept: object,
    // rel-kept: rId5}.
    std::istringstream lines(svtrtest::run("cat " + quote(fixture("objects.cases"))).output);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        std::map<std::string, std::string> expected;
        std::istringstream tokens(line.substr(line.find('\t') + 1));
        for (std::string token; tokens >> token;)
            expected[token.substr(0, token.find('='))] = token.substr(token.find('=') + 1);
        cases.emplace_back(line.substr(0, line.find('\t')), expected);
    }
    // The file must describe exactly nine cases, one for each paragraph of objects.docx.
    ASSERT_EQ(9u, cases.size());

    const std::string output = m_out.file("objects-flat.docx");
    const std::string log = output + ".log";
    const svtrtest::CommandResult run =
        handler("--flatten yes --log " + quote(log) + " -i " + quote(fixture("objects.docx")) + " -o " + quote(output));
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1, flattenQuestions(log));
    EXPECT_EQ(0, svtrtest::run("unzip -tq " + quote(output)).exitCode);
    const PackageCheck check = checkPackage(output);
    EXPECT_TRUE(check.problems.empty()) << check.problems.front();
    // At least one case keeps an object that points at this workbook, so flattening the others
    // must not remove it.
    EXPECT_EQ(1u, check.entries.count("word/embeddings/oleObject1.xlsx")) << "kept objects still show it";

    MainPart part(output);
    const auto paragraphs = part.all(OOXMLUtils::svzNS_W, L"p");
    // The paragraphs and the table lines are matched by position, so their counts must agree.
    ASSERT_EQ(cases.size(), paragraphs.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        const std::map<std::string, std::string>& e = cases[i].second;
        adapter::DOMElement* p = paragraphs[i];
        adapter::DOMElement* drawing = firstBelow(p, OOXMLUtils::svzNS_W, L"drawing");
        // The value of kept or untouched names the w: element that must still be in the paragraph,
        // with no w:drawing beside it.
        for (const char* kind : {"kept", "untouched"}) {
            if (e.count(kind) == 0)
                continue;
            EXPECT_EQ(nullptr, drawing);
            // Kept (an object that stays) or untouched (no object the reader collects): the
            // element is still there and nothing took its place.
            EXPECT_NE(nullptr, firstBelow(p, OOXMLUtils::svzNS_W, wide(e.at(kind)).c_str()));
        }
        if (e.count("drawing") != 0) {
            ASSERT_NE(nullptr, drawing);
            EXPECT_EQ(nullptr, firstBelow(p, OOXMLUtils::svzNS_W, L"object"));
            EXPECT_EQ(nullptr, firstBelow(p, OOXMLUtils::svzNS_W, L"pict"));
            // The value of drawing names the wp element that frames the picture, for example
            // inline or anchor.
            adapter::DOMElement* frame = firstBelow(drawing, OOXMLUtils::svzNS_WP, wide(e.at("drawing")).c_str());
            ASSERT_NE(nullptr, frame);
            ASSERT_NE(nullptr, firstBelow(frame, OOXMLUtils::svzNS_DOC_P, L"pic"));
            adapter::DOMElement* blip = firstBelow(frame, OOXMLUtils::svzNS_A, L"blip");
            ASSERT_NE(nullptr, blip);
            // Every flattened case shows the same preview, rId3.
            EXPECT_EQ(L"rId3", attributeNS(blip, OOXMLUtils::svzNS_R, L"embed"));
            for (const char* name : {"relativeHeight", "behindDoc"})
                if (e.count(name) != 0) {
                    EXPECT_EQ(e.at(name), attribute(frame, name)) << name;
                }
            adapter::DOMElement* extent = firstBelow(frame, OOXMLUtils::svzNS_WP, L"extent");
            ASSERT_NE(nullptr, extent);
            for (const char* name : {"cx", "cy"})
                if (e.count(name) != 0) {
                    EXPECT_EQ(e.at(name), attribute(extent, name)) << name;
                }
            adapter::DOMElement* rect = firstBelow(frame, OOXMLUtils::svzNS_A, L"srcRect");
            for (const char* name : {"l", "t"})
                if (e.count(name) != 0) {
                    // A crop value that the table expects requires an a:srcRect.
                    ASSERT_NE(nullptr, rect);
                    EXPECT_EQ(e.at(name), attribute(rect, name)) << name;
                }
            if (e.count("posH") != 0) {
                adapter::DOMElement* position = firstBelow(frame, OOXMLUtils::svzNS_WP, L"positionH");
                ASSERT_NE(nullptr, position);
                adapter::DOMElement* offset = firstBelow(position, OOXMLUtils::svzNS_WP, L"posOffset");
                ASSERT_NE(nullptr, offset);
                // The horizontal offset is compared as the text of wp:posOffset.
                EXPECT_EQ(e.at("posH"), narrow(adapter::toWide(offset->getTextContent())));
            }
        }
        if (e.count("rel-gone") != 0) {
            // A relationship id that flattening must have removed from the package.
            EXPECT_EQ(0u, check.rels.count(e.at("rel-gone")));
        }
        if (e.count("rel-kept") != 0) {
            EXPECT_EQ(1u, check.rels.count(e.at("rel-kept")));
        }
    }
}

TEST_F(DocxE2ETest, DocumentWithAttachmentsFlattensItsContentObjects)
{
    const std::string input = svtrtest::corpusDir() + "/poi/WordWithAttachments.docx";
    const std::string output = m_out.file("attachments-flat.docx");
    const svtrtest::CommandResult run = handler("--flatten yes -i " + quote(input) + " -o " + quote(output));
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(0, svtrtest::run("unzip -tq " + quote(output)).exitCode);
    const PackageCheck in = checkPackage(input), out = checkPackage(output);
    EXPECT_TRUE(out.problems.empty()) << out.problems.front();

    // The Word 97-2003 document, the Excel 97-2003 workbook and the Excel workbook shown as
    // content become pictures; the package and the icon stay.
    const std::vector<std::string> payloads = {"rId15", "rId19", "rId21"};
    std::map<std::string, std::string> expectedRels = in.rels, expectedEntries = in.entries;
    for (const std::string& id : payloads) {
        ASSERT_EQ(1u, in.rels.count(id)) << id;
        // Each payload's target, under word/, must be an entry of the input, and it must leave the
        // package along with its relationship.
        EXPECT_EQ(1u, expectedEntries.erase("word/" + in.rels.at(id))) << id;
        expectedRels.erase(id);
    }
    EXPECT_EQ(expectedRels, out.rels);
    for (const auto& e : expectedEntries)
        EXPECT_EQ(1u, out.entries.count(e.first)) << e.first;
    // Together with the loop above, equal sizes mean the output holds exactly the expected entries
    // and nothing more.
    EXPECT_EQ(expectedEntries.size(), out.entries.size());
    // One new drawing for each of the three payloads.
    EXPECT_EQ(in.drawings + 3, out.drawings);

    MainPart part(output);
    std::vector<std::string> kept;
    for (adapter::DOMElement* object : part.all(OOXMLUtils::svzNS_W, L"object")) {
        adapter::DOMNode* ole = object->getElementsByTagNameNS(OOXMLUtils::svzNS_O, L"OLEObject")->item(0);
        ASSERT_NE(nullptr, ole);
        kept.push_back(attribute(dynamic_cast<adapter::DOMElement*>(ole), "ProgID") + "/" +
                       attribute(dynamic_cast<adapter::DOMElement*>(ole), "DrawAspect"));
    }
    // In document order: the package shown as content, then the Word 97-2003 document shown as an
    // icon.
    EXPECT_EQ((std::vector<std::string>{"Package/Content", "Word.Document.8/Icon"}), kept);
    std::vector<std::string> ids;
    for (adapter::DOMElement* docPr : part.all(OOXMLUtils::svzNS_WP, L"docPr"))
        ids.push_back(attribute(docPr, "id"));
    // The new docPr ids run from 3 down to 1 in document order, so the last object received id 1.
    EXPECT_EQ((std::vector<std::string>{"3", "2", "1"}), ids) << "ids from the last object to the first";

    std::string printed;
    // The flattened output must convert to PDF; a non-empty returned path shows that it did, and
    // the converter's output appears if it did not.
    EXPECT_NE("", svtrtest::convertedCopy(output, "pdf", m_out.path(), &printed)) << printed;
}

TEST_F(DocxE2ETest, HandWrittenObjectCasesCompleteValidAndAlike)
{
    // make_handwritten.py: drawing ids at the end of the signed and of the unsigned range,
    // shapes no picture can replace, objects of both kinds stacked across each other.
    const std::string dir = svtrtest::generatedFixtures(svtrtest::testdataDir() + "/docx/make_handwritten.py");
    struct Case {
        const char* name;
        const char* flatten;
        // The ids sit at the ends of the 32-bit ranges: 4294967295 is the largest unsigned value
        // and 2147483647 the largest signed one, so flattening ids_signed.docx gives the next
        // object 2147483648.
        std::vector<std::string> ids; // every wp:docPr id of the output, in document order
        std::size_t objects, picts;   // the object elements that stay
    };
    const Case cases[] = {
        {"ids_top.docx", "yes", {"4294967295"}, 1, 0},
        {"ids_top.docx", "no", {"4294967295"}, 1, 0},
        {"ids_signed.docx", "yes", {"2147483647", "2147483648"}, 0, 0},
        {"ids_signed.docx", "no", {"2147483647"}, 1, 0},
        {"shapes.docx", "yes", {"1"}, 2, 0},
        {"shapes.docx", "no", {}, 3, 0},
        // The w:object list numbers from 1, the w:pict list after it, each from its last.
        {"stacking.docx", "yes", {"3", "2", "1"}, 0, 0},
        {"stacking.docx", "no", {}, 1, 2},
    };
    // Each case's input and output are rendered and compared together once the loop ends.
    std::vector<std::pair<std::string, std::string> > compared;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " flatten " + c.flatten);
        const std::string input = dir + "/" + c.name;
        const std::string output = m_out.file(std::string(c.flatten) + "-" + c.name);
        const std::string before = digestOf(input);
        const svtrtest::CommandResult run =
            handler("--flatten " + std::string(c.flatten) + " -i " + quote(input) + " -o " + quote(output));
        ASSERT_EQ(0, run.exitCode) << run.output;
        // As in the first test, the input's digest must not change.
        EXPECT_EQ(before, digestOf(input));
        EXPECT_LE(svtrtest::fileSize(output), svtrtest::fileSize(input));
        EXPECT_EQ(0, svtrtest::run("unzip -tq " + quote(output)).exitCode);
        const PackageCheck check = checkPackage(output);
        EXPECT_TRUE(check.problems.empty()) << check.problems.front();

        MainPart part(output);
        std::vector<std::string> ids;
        std::map<std::string, std::string> heights; // id -> relativeHeight of its wp:anchor
        for (adapter::DOMElement* docPr : part.all(OOXMLUtils::svzNS_WP, L"docPr")) {
            ids.push_back(attribute(docPr, "id"));
            // Keyed by id; the parent of docPr is the frame element (wp:anchor for a floating
            // picture), whose relativeHeight is read here.
            heights[ids.back()] =
                attribute(dynamic_cast<adapter::DOMElement*>(docPr->getParentNode()), "relativeHeight");
        }
        EXPECT_EQ(c.ids, ids);
        // Counts the w:object and w:pict elements that remain after the run.
        EXPECT_EQ(c.objects, part.all(OOXMLUtils::svzNS_W, L"object").size());
        EXPECT_EQ(c.picts, part.all(OOXMLUtils::svzNS_W, L"pict").size());
        if (std::string(c.name) == "stacking.docx" && std::string(c.flatten) == "yes") {
            // Red (the w:object, id 1) above blue (2) above green (3), as their z-indexes say.
            EXPECT_GT(std::stol(heights["1"]), std::stol(heights["2"]));
            EXPECT_GT(std::stol(heights["2"]), std::stol(heights["3"]));
        }
        compared.emplace_back(input, output);
    }
    svtrtest::expectRendersAlike(compared);
}

} // namespace
