// The Word package stream on small hand-made packages: the flatten question, a package with
// nothing to optimize, relationship extensions only for parts renamed to their plain name,
// and embedded packages whose optimized copy was or was not written.
#include "DocxTestSupport.h"

#include "docx/DOCX.h"
#include "docx/DOCXDocument.h"
#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ChilkatZip.h"
#include "records/NestedInfo.h"

#include <gtest/gtest.h>

#include <memory>

using namespace svtrengine;
using namespace docxtest;

namespace {

struct Asking : xlsxtest::Progress {
    int questions = 0;
    bool flattenEmbeddedObjects(const std::wstring&) override
    {
        ++questions;
        return false;
    }
};

// A picture whose optimization made a JPEG (format 3).
struct MadeJpeg : xlsxtest::RecordingImage {
    MadeJpeg() : RecordingImage(optfmt_PNG, nullptr, false) {}
    bool FormatChanged() const override { return true; }
    OPTImageFormat OptimizedFormat() const override { return optfmt_JPG; }
};

// Exposes the rename map, and adds embedded packages (name, bytes of the optimized copy, or
// no copy) and objects to what the main part gave.
class Probe : public DOCX {
public:
    using DOCX::DOCX;
    std::map<svstring, svstring>& names() { return m_mapNewImageNames; }
    std::vector<std::pair<std::string, std::unique_ptr<std::string> > > packages;
    bool addObject = false;

protected:
    void ReadMainPart(DOCXDocument& document, ZipCompression* pZip, ICreateOptimizableImage* pFactory) override
    {
        DOCX::ReadMainPart(document, pZip, pFactory);
        for (const auto& package : packages) {
            std::shared_ptr<NestedInfo> info(new NestedInfo());
            info->partName = wide(package.first);
            svtrtest::writeFile(narrow(info->inputFile->name()), std::string(100, 'x'));
            if (package.second)
                svtrtest::writeFile(narrow(info->outputFile->name()), *package.second);
            m_vNestedInfos.push_back(info);
        }
        if (addObject)
            m_vEmbeddedPicInfos.emplace_back();
    }
};

class DOCXTest : public ::testing::Test {
protected:
    std::string make(const std::vector<std::pair<std::string, std::string> >& extra = {})
    {
        xlsxtest::Parts parts = {
            {"[Content_Types].xml",
             "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"png\" ContentType=\"image/png\"/></Types>"},
            {"_rels/.rels", relationships(xlsxtest::rel("rId1", "officeDocument", "word/document.xml"))},
            {"word/document.xml", document("<w:p/>")},
            {"word/_rels/document.xml.rels", relationships("")},
        };
        parts.insert(parts.end(), extra.begin(), extra.end());
        return xlsxtest::makePackage(m_dir.path(), parts, "in.docx");
    }
    svtrtest::ScopedTempDir m_dir;
    xlsxtest::Settings m_settings;
    Asking m_progress;
};

TEST_F(DOCXTest, NothingToOptimizeIsWrittenAsItWasWithoutAQuestion)
{
    const std::string input = make();
    const std::string output = m_dir.file("out.docx");
    Probe stream(wide(input), wide(output), &m_settings, &m_progress);
    stream.Read();
    ASSERT_TRUE(stream.Optimize(&m_settings, &m_progress));
    stream.Write();
    EXPECT_EQ(0, m_progress.questions);
    ChilkatZip in(wide(input)), out(wide(output));
    for (const char* part : {"[Content_Types].xml", "word/document.xml", "_rels/.rels"})
        EXPECT_EQ(svtrtest::partText(in, part), svtrtest::partText(out, part)) << part;
}

TEST_F(DOCXTest, ObjectsAskTheQuestionOnce)
{
    const std::string input = make();
    Probe stream(wide(input), wide(m_dir.file("out.docx")), &m_settings, &m_progress);
    stream.addObject = true;
    stream.Read();
    EXPECT_EQ(1, m_progress.questions);
}

TEST_F(DOCXTest, PackageWithoutMainPartFails)
{
    const std::string input = xlsxtest::makePackage(
        m_dir.path(), {{"_rels/.rels", relationships("")}, {"[Content_Types].xml", "<Types/>"}}, "bare.docx");
    DOCX stream(wide(input), wide(m_dir.file("out.docx")), &m_settings, &m_progress);
    EXPECT_THROW(stream.Read(), UnexpectedStructureException);
}

TEST_F(DOCXTest, ExtensionOnlyWhereThePartTookItsPlainName)
{
    const std::string input = make();
    Probe stream(wide(input), wide(m_dir.file("out.docx")), &m_settings, &m_progress);
    stream.names()[L"word/media/a.png"] = L"word/media/a.jpeg";
    stream.names()[L"word/media/b.png"] = L"word/media/b_1.jpeg"; // b.jpeg was taken
    MadeJpeg picture;
    PPTXPicInfo a, b;
    a.imagePath = L"word/media/a.png";
    a.relId = L"rId1";
    b.imagePath = L"word/media/b.png";
    b.relId = L"rId2";
    DOCX::FormatChanges changes;
    stream.ChangedFormat(&picture, a, &changes);
    stream.ChangedFormat(&picture, a, &changes);
    stream.ChangedFormat(&picture, b, &changes);
    ASSERT_EQ(1u, changes.size()) << "once, and none for the part on a free name";
    EXPECT_EQ(L"rId1", changes[0].first);
    EXPECT_EQ(L".jpeg", changes[0].second);
}

TEST_F(DOCXTest, EmbeddedPackageKeepsItsPartUnlessASmallerCopyWasWritten)
{
    const std::string original(100, 'x');
    const std::string input = make({{"word/embeddings/never.xlsx", original},
                                    {"word/embeddings/empty.xlsx", original},
                                    {"word/embeddings/larger.xlsx", original},
                                    {"word/embeddings/smaller.xlsx", original}});
    const std::string output = m_dir.file("out.docx");
    Probe stream(wide(input), wide(output), &m_settings, &m_progress);
    stream.packages.emplace_back("word/embeddings/never.xlsx", nullptr);
    stream.packages.emplace_back("word/embeddings/empty.xlsx", std::unique_ptr<std::string>(new std::string()));
    stream.packages.emplace_back("word/embeddings/larger.xlsx",
                                 std::unique_ptr<std::string>(new std::string(200, 'y')));
    stream.packages.emplace_back("word/embeddings/smaller.xlsx", std::unique_ptr<std::string>(new std::string("z")));
    stream.Read();
    ASSERT_TRUE(stream.Optimize(&m_settings, &m_progress));
    stream.Write();
    ChilkatZip out(wide(output));
    EXPECT_EQ(original, svtrtest::partText(out, "word/embeddings/never.xlsx"));
    EXPECT_EQ(original, svtrtest::partText(out, "word/embeddings/empty.xlsx"));
    EXPECT_EQ(original, svtrtest::partText(out, "word/embeddings/larger.xlsx"));
    EXPECT_EQ("z", svtrtest::partText(out, "word/embeddings/smaller.xlsx"));
}

} // namespace
