// Word packages end to end: LibreOffice-made documents through svtr-handler (valid, smaller,
// every relationship and content type in place, the main part well-formed with its drawings,
// each picture part replaced once, the JPEG's crop re-expressed, rendering as the input does),
// failures and a cancel that write nothing, flattening an object into a picture, and a real
// document with attachments whose entries keep their content.
#include "../DocxTestSupport.h"

#include "docx/DOCX.h"
#include "docx/DOCXDocument.h"
#include "foundation/TempFile.h"
#include "optimize/ICreateOptimizableImage.h"
#include "optimize/IOptimizableImage.h"
#include "package/OOXMLUtils.h"
#include "package/xml/XMLPlatform.h"
#include "package/zip/ChilkatZip.h"
#include "package/zip/ZipCompression.h"
#include "records/OOEmbeddedInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace svtrengine;
using namespace docxtest;

namespace {

std::string quote(const std::string& text) { return svtrtest::shellQuote(text); }

svtrtest::CommandResult handler(const std::string& arguments)
{
    return svtrtest::run(std::string(SVTR_HANDLER) + " " + arguments);
}

// What check_package.py finds: problems, the main part's drawings and relationships.
struct PackageCheck {
    std::vector<std::string> problems;
    int drawings = -1;
    std::map<std::string, std::string> rels;
    std::map<std::string, std::string> entries; // name -> CRC-32 of the content
};

PackageCheck checkPackage(const std::string& path)
{
    const svtrtest::CommandResult result = svtrtest::run(std::string(svtrtest::python()) + " " +
                                                         quote(svtrtest::testdataDir() + "/docx/check_package.py") +
                                                         " " + quote(path));
    EXPECT_EQ(0, result.exitCode) << result.output;
    PackageCheck check;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 9, "drawings ") == 0) {
            check.drawings = std::stoi(line.substr(9));
        } else if (line.compare(0, 4, "rel ") == 0) {
            const std::string rest = line.substr(4);
            check.rels[rest.substr(0, rest.find(' '))] = rest.substr(rest.find(' ') + 1);
        } else if (line.compare(0, 6, "entry ") == 0) {
            const std::string rest = line.substr(6);
            check.entries[rest.substr(0, rest.rfind(' '))] = rest.substr(rest.rfind(' ') + 1);
        } else if (!line.empty()) {
            check.problems.push_back(line);
        }
    }
    return check;
}

std::string digestOf(const std::string& path)
{
    return svtrtest::run("sha256sum " + quote(path)).output.substr(0, 64);
}

std::vector<std::string> entryNames(const std::string& path)
{
    std::vector<std::string> names;
    std::istringstream lines(svtrtest::run("unzip -Z1 " + quote(path)).output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            names.push_back(line);
    return names;
}

std::string entry(const std::string& path, const std::string& name)
{
    return svtrtest::run("unzip -p " + quote(path) + " " + quote(name)).output;
}

class DocxE2ETest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        initializeXMLLibrary();
        ASSERT_NO_THROW(s_fixtures = svtrtest::generatedFixtures(svtrtest::testdataDir() + "/docx/make_fixtures.py"));
    }
    static std::string fixture(const std::string& name) { return s_fixtures + "/" + name; }

    static void expectRendersAlike(const std::vector<std::pair<std::string, std::string> >& pairs)
    {
        std::vector<std::string> files;
        for (const auto& p : pairs) {
            files.push_back(p.first);
            files.push_back(p.second);
        }
        svtrtest::prerender(files);
        for (const auto& p : pairs) {
            SCOPED_TRACE(p.second);
            const svtrtest::RenderComparison render = svtrtest::renderCompare(p.first, p.second);
            EXPECT_EQ(0, render.status) << render.report;
            EXPECT_GE(render.worst, 30.0) << render.report;
        }
    }

    static std::string s_fixtures;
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
        EXPECT_NE(std::string::npos, run.output.find("optimized=")) << run.output;
        EXPECT_LT(svtrtest::fileSize(output), svtrtest::fileSize(input));
        EXPECT_EQ(before, digestOf(input)) << "the input was changed";
        const svtrtest::CommandResult test = svtrtest::run("unzip -tq " + quote(output));
        EXPECT_EQ(0, test.exitCode) << test.output;
        const PackageCheck in = checkPackage(input), out = checkPackage(output);
        EXPECT_TRUE(out.problems.empty()) << out.problems.front();
        EXPECT_EQ(in.drawings, out.drawings);
        EXPECT_EQ(in.rels.size(), out.rels.size());
        // The progress log: the work announced, one update per picture, the bar filled.
        const std::string calls = svtrtest::run("cat " + quote(log)).output;
        EXPECT_EQ(0u, calls.find("size ")) << calls;
        EXPECT_NE(std::string::npos, calls.find("fillBar")) << calls;
        EXPECT_EQ(std::string::npos, calls.find("flattenEmbeddedObjects")) << "no objects are read yet";
        compared.emplace_back(input, output);
    }

    // pictures.docx: the PNG's one part became a JPEG under its plain new name, replaced once,
    // and all four relationships (two drawings, two VML fallbacks) follow it.
    const std::string output = m_out.file("out-pictures.docx");
    const PackageCheck out = checkPackage(output);
    for (const char* id : {"rId2", "rId3", "rId4", "rId5"})
        EXPECT_EQ("media/image1.jpeg", out.rels.at(id)) << id;
    const std::vector<std::string> names = entryNames(output);
    int media = 0;
    for (const std::string& name : names) {
        media += name.compare(0, 11, "word/media/") == 0;
        EXPECT_NE("word/media/image1.png", name);
    }
    EXPECT_EQ(3, media);
    // The JPEG shows a part of itself: cut to what is shown, its crop is re-expressed.
    const std::string part = entry(output, "word/document.xml");
    EXPECT_EQ(1, svtrtest::countOf(part, "srcRect")) << part;
    EXPECT_EQ(std::string::npos, part.find("l=\"1575\"")) << part;
    const std::string jpeg = entry(output, "word/media/image2.jpeg");
    EXPECT_LT(jpeg.size(), entry(fixture("pictures.docx"), "word/media/image2.jpeg").size());

    expectRendersAlike(compared);
}

TEST_F(DocxE2ETest, FailuresAndCancelWriteNothing)
{
    const std::string input = fixture("pictures.docx");
    svtrtest::writeFile(m_out.file("plain"), std::string("a regular file"));
    struct Case {
        const char* name;
        std::string arguments;
        std::string input;
        std::string output;
        int exitCode;
    };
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
        if (c.output != input) {
            EXPECT_FALSE(svtrtest::fileExists(c.output));
        }
    }
    EXPECT_EQ(before, digestOf(input));
    EXPECT_EQ("plain\n", svtrtest::run("ls -A " + quote(m_out.path())).output)
        << "nothing but the regular file is left in the output folder";
}

TEST_F(DocxE2ETest, CorpusDocumentsCompleteValidNoLargerAndAlike)
{
    const char* const names[] = {"office-sdk/Comment067.docx", "office-sdk/Of16-03.docx", "office-sdk/bookmark.docx",
                                 "office-sdk/picture_watermark_scale50.docx", "poi/WordWithAttachments.docx"};
    std::vector<std::pair<std::string, std::string> > compared;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string input = svtrtest::corpusDir() + "/" + name;
        const std::string output = m_out.file("corpus" + std::to_string(compared.size()) + ".docx");
        const svtrtest::CommandResult run = handler("-i " + quote(input) + " -o " + quote(output));
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_LE(svtrtest::fileSize(output), svtrtest::fileSize(input));
        EXPECT_EQ(0, svtrtest::run("unzip -tq " + quote(output)).exitCode);
        const PackageCheck in = checkPackage(input), out = checkPackage(output);
        EXPECT_TRUE(out.problems.empty()) << out.problems.front();
        EXPECT_EQ(in.drawings, out.drawings);
        compared.emplace_back(input, output);
    }
    expectRendersAlike(compared);
}

TEST_F(DocxE2ETest, DocumentWithAttachmentsKeepsEveryEntrysContent)
{
    // Its pictures are metafiles and its objects are not read yet: nothing is to change but
    // the compression of its entries.
    const std::string input = svtrtest::corpusDir() + "/poi/WordWithAttachments.docx";
    const std::string output = m_out.file("attachments.docx");
    const svtrtest::CommandResult run = handler("-i " + quote(input) + " -o " + quote(output));
    ASSERT_EQ(0, run.exitCode) << run.output;
    const PackageCheck in = checkPackage(input), out = checkPackage(output);
    EXPECT_EQ(in.entries, out.entries);
    EXPECT_LE(svtrtest::fileSize(output), svtrtest::fileSize(input));
    EXPECT_EQ(0, svtrtest::run("unzip -tq " + quote(output)).exitCode);
}

// The object reader is not there yet: this stream fills the object list for the Calc object
// of pictures.docx as the reader would, its preview registered as a picture.
class FlatteningDOCX : public DOCX {
public:
    using DOCX::DOCX;

protected:
    void ReadMainPart(DOCXDocument& document, ZipCompression* pZip, ICreateOptimizableImage* pFactory) override
    {
        DOCX::ReadMainPart(document, pZip, pFactory);
        OOEmbeddedInfo object;
        object.imagePath = L"word/media/image3.png";
        object.relId = L"rId9";
        object.partPath = L"word/document.xml";
        object.objectPartPath = L"word/embeddings/oleObject1.xlsx";
        object.objectRelId = L"rId8";
        object.elementIndex = 0;
        object.idBase = document.ObjectIdBase();
        object.cNvPrName = object.objectPartPath;
        object.offX = L"0";
        object.offY = L"0";
        object.extCx = L"2879725"; // 226.75 pt
        object.extCy = L"1080135"; // 85.05 pt
        std::unique_ptr<TempFile> preview(new TempFile(true));
        ASSERT_TRUE(OOXMLUtils::GetImageFormat(pZip, object, *preview));
        IOptimizableImage* picture = pFactory->CreateOptimizableImage(static_cast<OPTImageFormat>(object.format), preview.release(), false);
        object.imageIndex = AddOptimizable(picture);
        object.cropIndex = picture->CropTarget(SVRectangle<double>(), SVRectangle<double>(0, 0, 226.75 / 72, 85.05 / 72));
        m_vEmbeddedInfos.push_back(object);
    }
};

TEST_F(DocxE2ETest, FlattenedObjectBecomesAnInlinePictureOfItsPreview)
{
    const std::string input = fixture("pictures.docx");
    const std::string output = m_out.file("flat.docx");
    svtrengine::PSettings settings;
    struct Answering : xlsxtest::Progress {
        int questions = 0;
        bool flattenEmbeddedObjects(const std::wstring&) override
        {
            ++questions;
            return true;
        }
    } answering;
    {
        FlatteningDOCX stream(wide(input), wide(output), &settings, &answering);
        stream.Read();
        ASSERT_TRUE(stream.Optimize(&settings, &answering));
        stream.Write();
    }
    EXPECT_EQ(1, answering.questions);
    const PackageCheck check = checkPackage(output);
    EXPECT_TRUE(check.problems.empty()) << check.problems.front();
    EXPECT_EQ(0u, check.rels.count("rId8")) << "the payload's relationship goes";
    EXPECT_EQ(1u, check.rels.count("rId9")) << "the preview's stays";
    EXPECT_EQ(4, check.drawings);
    for (const std::string& name : entryNames(output))
        EXPECT_NE("word/embeddings/oleObject1.xlsx", name);

    // The object's run now holds a picture of its preview, the first id above the part's own.
    ChilkatZip zip(wide(output));
    xlsxtest::ParsedPart part(zip, "word/document.xml");
    EXPECT_EQ(0u, elements(part.doc(), OOXMLUtils::svzNS_W, L"object").size());
    adapter::DOMElement* flattened = nullptr;
    for (adapter::DOMElement* docPr : elements(part.doc(), OOXMLUtils::svzNS_WP, L"docPr"))
        if (attribute(docPr, "id") == "4")
            flattened = docPr;
    ASSERT_NE(nullptr, flattened);
    adapter::DOMNode* frame = flattened->getParentNode();
    EXPECT_EQ(L"inline", svstring(frame->getLocalName()));
    EXPECT_EQ(L"drawing", svstring(frame->getParentNode()->getLocalName()));
    EXPECT_EQ(L"r", svstring(frame->getParentNode()->getParentNode()->getLocalName()));
    adapter::DOMElement* blip =
        dynamic_cast<adapter::DOMElement*>(frame)->getElementsByTagNameNS(OOXMLUtils::svzNS_A, L"blip")->item(0) != nullptr
            ? dynamic_cast<adapter::DOMElement*>(
                  dynamic_cast<adapter::DOMElement*>(frame)->getElementsByTagNameNS(OOXMLUtils::svzNS_A, L"blip")->item(0))
            : nullptr;
    ASSERT_NE(nullptr, blip);
    EXPECT_EQ(L"rId9", attributeNS(blip, OOXMLUtils::svzNS_R, L"embed"));

    expectRendersAlike({{input, output}});
}

} // namespace
