// Office 97-2003 files made by LibreOffice, copied through the storage and stream pairs the way
// a document driver copies them, come out with the same storages, streams and bytes, and
// LibreOffice opens the copies.
#include "../stor_TestHelpers.h"

#include "storage/CompoundFile.h"
#include "storage/OLEStorage.h"

#include <gtest/gtest.h>

using namespace svtrengine;
using namespace stortest;

namespace {

const wchar_t* const kDriverStreams[] = {
    L"Current User", L"Pictures", L"PowerPoint Document", L"Workbook", L"Data", L"1Table", L"0Table",
    L"WordDocument", L"\x0005" L"DocumentSummaryInformation",
};

class OfficeCopyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fixtures = new svtrtest::ScopedTempDir;
        svtrtest::CommandResult r = svtrtest::run(
            svtrtest::shellQuote(svtrtest::testdataDir() + "/storage/make_fixtures.sh") + " " +
            svtrtest::shellQuote(fixtures->path()));
        ASSERT_EQ(0, r.exitCode) << r.output;
    }
    static void TearDownTestSuite()
    {
        delete fixtures;
        fixtures = nullptr;
    }

    // Copies a compound file: the streams a driver writes itself through stream pairs, all the
    // rest through copyInterfaces.
    static void copyThroughPairs(const std::string& input, const std::string& output)
    {
        OLEStorage pair;
        pair.open(fromUTF8Path(input));
        pair.create(fromUTF8Path(output));
        pair.copyInterfaces(false, false, nullptr);
        for (const wchar_t* name : kDriverStreams) {
            Stream stream(name);
            if (!stream.oleStream().open(pair, name))
                continue;
            stream.create(pair);
            stream.oleStream().copy(0);
            stream.close();
        }
        pair.commit();
    }

    static svtrtest::ScopedTempDir* fixtures;
    svtrtest::ScopedTempDir dir;
};

svtrtest::ScopedTempDir* OfficeCopyTest::fixtures = nullptr;

TEST_F(OfficeCopyTest, CopiesListTheSameAndOpenInLibreOffice)
{
    std::vector<std::string> copies;
    for (const char* name : {"deck.ppt", "note.doc", "table.xls"}) {
        SCOPED_TRACE(name);
        std::string input = fixtures->file(name);
        std::string output = dir.file(std::string("copy-") + name);
        copyThroughPairs(input, output);
        std::string expected = oleListing(input);
        EXPECT_NE(std::string::npos, expected.find("stream [\"\\u0005DocumentSummaryInformation\"]")) << expected;
        EXPECT_EQ(expected, oleListing(output));
        copies.push_back(output);
    }

    std::string command = "soffice -env:UserInstallation=file://" + dir.path() +
                          "/profile --headless --convert-to pdf --outdir " + svtrtest::shellQuote(dir.path());
    for (const std::string& copy : copies)
        command += " " + svtrtest::shellQuote(copy);
    svtrtest::CommandResult r = svtrtest::run(command);
    EXPECT_EQ(0, r.exitCode) << r.output;
    // LibreOffice falls back to plain text for a file it cannot read as Office 97-2003, so the
    // rendered text of each copy must be the document's own.
    struct Rendered {
        const char* pdf;
        const char* text;
    } rendered[] = {{"copy-deck.pdf", "Second slide"}, {"copy-note.pdf", "a short Word 97-2003 document"},
                    {"copy-table.pdf", "beta"}};
    for (const Rendered& each : rendered) {
        SCOPED_TRACE(each.pdf);
        ASSERT_TRUE(svtrtest::fileExists(dir.file(each.pdf))) << r.output;
        svtrtest::CommandResult text = svtrtest::run("pdftotext " + svtrtest::shellQuote(dir.file(each.pdf)) + " -");
        EXPECT_EQ(0, text.exitCode) << text.output;
        EXPECT_NE(std::string::npos, text.output.find(each.text)) << text.output;
    }
    svtrtest::CommandResult info = svtrtest::run("pdfinfo " + svtrtest::shellQuote(dir.file("copy-deck.pdf")));
    std::size_t pages = info.output.find("Pages:");
    ASSERT_NE(std::string::npos, pages) << info.output;
    EXPECT_EQ(2, std::stoi(info.output.substr(pages + 6))) << info.output;  // the two slides
    EXPECT_NE(std::string::npos, info.output.find("Impress")) << info.output;  // read as a presentation
}

} // namespace
