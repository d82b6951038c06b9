// A presentation package written by LibreOffice goes through a driver's round of changes.
#include "package/zip/ChilkatZip.h"

#include "TestSupport.h"
#include "ZipTestSupport.h"
#include "foundation/Compatibility.h"

#include <gtest/gtest.h>

#include <string>

using namespace svtrengine;
using namespace ziptest;

namespace {

// A flat OpenDocument presentation with two pages, each holding one text box; the office converter
// turns it into the pptx under test, and both phrases are looked for again in the final PDF.
const char kDeck[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  <draw:page draw:name="page1"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="3cm">
   <draw:text-box><text:p>Hello zip</text:p></draw:text-box></draw:frame></draw:page>
  <draw:page draw:name="page2"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="3cm">
   <draw:text-box><text:p>Second slide</text:p></draw:text-box></draw:frame></draw:page>
 </office:presentation></office:body></office:document>
)";

TEST(ChilkatZipPackage, LibreOfficeDeckSurvivesReplaceRenameRemove)
{
    svtrtest::ScopedTempDir dir;
    svtrtest::writeFile(dir.file("deck.fodp"), std::string(kDeck));
    // The converter writes deck.pptx beside the source in dir; its output is shown only when no
    // pptx appeared.
    svtrtest::CommandResult made = svtrtest::officeConvert(dir.file("deck.fodp"), "pptx", dir.path(), dir.file("profile"));
    std::string deck = dir.file("deck.pptx");
    ASSERT_TRUE(svtrtest::fileExists(deck)) << made.output;
    // This listing, taken before any change, is the reference every untouched entry is compared
    // against after saving.
    Listing before = listZip(deck);
    ASSERT_EQ(1u, before.entries.count("ppt/slides/slide1.xml"));

    // slide and rels keep the extracted text of the two parts rewritten below.
    std::string slide, rels;
    {
        // The archive object is scoped so it is gone before listZip, unzip and the converter read
        // the file.
        ChilkatZip zip(wide(deck));
        zip.Open();
        std::vector<std::wstring> names;
        zip.GetFileNamesInZip(names);
        for (const std::wstring& name : names) {  // a driver reads every part first
            TempFile part;
            zip.Extract(name, part);
            if (name == L"ppt/slides/slide1.xml")
                slide = fileText(toUTF8Path(part.name()));
            if (name == L"_rels/.rels")
                rels = fileText(toUTF8Path(part.name()));
        }
        std::string::size_type at = slide.find("Hello zip");
        ASSERT_NE(std::string::npos, at);
        // 9 is the length of "Hello zip", so only that phrase is swapped for "Hello again".
        slide.replace(at, 9, "Hello again");
        svtrtest::writeFile(dir.file("slide1.xml"), slide);
        zip.ReplaceInArchive(wide(dir.file("slide1.xml")), L"ppt/slides/slide1.xml");

        // The package stays consistent: its relationships follow the renamed and removed parts.
        std::string::size_type core = rels.find("<Relationship Id=\"rId1\"");
        ASSERT_NE(std::string::npos, core);
        // Erases the rId1 Relationship element from its opening tag through its closing "/>",
        // hence the two characters added past the found position.
        rels.erase(core, rels.find("/>", core) + 2 - core);
        at = rels.find("docProps/app.xml");
        ASSERT_NE(std::string::npos, at);
        // 16 is the length of "docProps/app.xml", so the path is replaced in place by the renamed
        // one.
        rels.replace(at, 16, "docProps/app-renamed.xml");
        svtrtest::writeFile(dir.file("rels"), rels);
        // The edited relationships go in under the existing part name; the data SHA-1 check after
        // saving confirms the stored bytes are exactly this text.
        zip.AddFileToArchive(wide(dir.file("rels")), L"_rels/.rels");
        zip.RenameArchive(L"docProps/app.xml", L"docProps/app-renamed.xml");
        zip.RemoveFromArchive(L"docProps/core.xml");
        zip.ZipAndClose(true);
    }

    Listing after = listZip(deck);
    EXPECT_TRUE(after.intact);
    svtrtest::CommandResult unzip = svtrtest::run("unzip -t -q " + svtrtest::shellQuote(deck) + " 2>&1");
    EXPECT_EQ(0, unzip.exitCode) << unzip.output;
    // One entry fewer: core.xml is removed, while app.xml is renamed and the slide and
    // relationships keep their names.
    EXPECT_EQ(before.entries.size() - 1, after.entries.size());
    EXPECT_EQ(0u, after.entries.count("docProps/core.xml"));
    EXPECT_EQ(0u, after.entries.count("docProps/app.xml"));
    // The replaced slide carries 1980-01-01 00:00:00, the earliest date a zip header can hold,
    // rather than the converter's stamp.
    EXPECT_EQ("1980-01-01 00:00:00", after.entries["ppt/slides/slide1.xml"].date);
    EXPECT_EQ(sha1(rels), after.entries["_rels/.rels"].dataSha1);
    // Every other entry, followed under its new name when renamed, must come through with the same
    // stored bytes, CRC, method and date, so untouched parts are neither recompressed nor
    // restamped.
    for (const auto& item : before.entries) {
        std::string name = item.first == "docProps/app.xml" ? "docProps/app-renamed.xml" : item.first;
        if (name == "docProps/core.xml" || name == "ppt/slides/slide1.xml" || name == "_rels/.rels")
            continue;
        SCOPED_TRACE(name);
        ASSERT_EQ(1u, after.entries.count(name));
        const EntryInfo& is = after.entries[name];
        EXPECT_EQ(item.second.rawSha1, is.rawSha1);
        EXPECT_EQ(item.second.crc, is.crc);
        EXPECT_EQ(item.second.method, is.method);
        EXPECT_EQ(item.second.date, is.date);
    }

    // Converting the edited package to PDF and extracting its text checks that the office suite
    // still reads it and shows the new phrase beside the untouched second slide.
    svtrtest::CommandResult pdf = svtrtest::officeConvert(deck, "pdf", dir.path(), dir.file("profile"));
    ASSERT_TRUE(svtrtest::fileExists(dir.file("deck.pdf"))) << pdf.output;
    svtrtest::CommandResult text = svtrtest::run("pdftotext " + svtrtest::shellQuote(dir.file("deck.pdf")) + " - 2>&1");
    EXPECT_NE(std::string::npos, text.output.find("Hello again")) << text.output;
    EXPECT_NE(std::string::npos, text.output.find("Second slide")) << text.output;
}

} // namespace
