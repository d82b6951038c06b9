// The package parts on a presentation that LibreOffice wrote: a relationship added, a picture
// turned into a PNG part and retargeted, the content types completed; the result must reopen
// with everything in place, pass the zip test and open in LibreOffice.
#include "TestSupport.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/zip/ChilkatZip.h"
#include "parts/CommonUtilityXML.h"
#include "parts/ContentTypes.h"
#include "parts/Relationships.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <unistd.h>

using namespace svtrengine;
using svtrtest::run;
using svtrtest::shellQuote;

namespace {

// Copies each char into a wide char without decoding, which suits the ASCII paths and names used
// here.
svstring wide(const std::string& text)
{
    return svstring(text.begin(), text.end());
}

std::string narrow(const svstring& text)
{
    // Narrows by plain conversion of each wide char; used for the ASCII part names, ids and types
    // looked for in the rels text.
    return std::string(text.begin(), text.end());
}

// A reader of one slide that only loads it.
class SlideReader : public CommonUtilityXML {
public:
    // The base gets nullptr for both further arguments, and the zip is handed over through m_pZip
    // instead.
    SlideReader(const svstring& path, ZipCompression* zip) : CommonUtilityXML(path, nullptr, nullptr) { m_pZip = zip; }
    void Read(IOptimizableStream*, ZipCompression*, std::vector<PPTXPicInfo>*, std::vector<std::shared_ptr<NestedInfo> >&,
              std::vector<OOEmbeddedInfo>&, std::vector<OOEmbeddedInfo>&, ICreateOptimizableImage*) override
    {
        // Every argument is ignored; Read only loads the slide.
        load();
    }
    void Nested(std::vector<std::shared_ptr<NestedInfo> >&) override {}
    // Each call asks the loaded document again for the p:pic elements in the presentation
    // namespace, so load must have run first.
    adapter::DOMNodeList* pictures() { return m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_P, L"pic"); }
};

std::string entryText(const std::string& package, const std::string& name)
{
    // Reads the entry through Python's zipfile, apart from the engine's zip code. The exit code is
    // checked, but the output is returned either way.
    svtrtest::CommandResult result =
        run(std::string(svtrtest::python()) + " -c " +
            shellQuote("import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())") +
            " " + shellQuote(package) + " " + shellQuote(name));
    EXPECT_EQ(0, result.exitCode) << result.output;
    return result.output;
}

int count(const std::string& text, const std::string& needle)
{
    int n = 0;
    // The search restarts one past each hit, so overlapping matches count.
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

TEST(PackagePartsE2E, EditedLibreOfficePackageReopensAndOpens)
{
    svtrtest::ScopedTempDir dir;
    // The script is expected to leave deck.pptx and replacement.png in the folder. The edits go to
    // a copy.
    svtrtest::CommandResult made = run(std::string(svtrtest::python()) + " " +
                                       shellQuote(svtrtest::testdataDir() + "/parts/make_picture_deck.py") + " " +
                                       shellQuote(dir.path()));
    ASSERT_EQ(0, made.exitCode) << made.output;
    const std::string package = dir.file("edited.pptx");
    ASSERT_EQ(0, run("cp " + shellQuote(dir.file("deck.pptx")) + " " + shellQuote(package)).exitCode);

    const svstring slidePath = L"ppt/slides/slide1.xml";
    // The rels path of slide1, used by each Relationships object below.
    const svstring slideRels = OOXMLUtils::GetRelsForArchivePath(slidePath);
    svstring oldPath, newPath, pictureId, addedId;
    {
        ChilkatZip zip(wide(package));
        EXPECT_EQ(L"ppt/presentation.xml", Relationships(L"_rels/.rels", &zip).GetOfficeDocumentFile());

        SlideReader slide(slidePath, &zip);
        slide.load();
        ASSERT_EQ(1u, slide.pictures()->getLength());
        adapter::DOMNode* picture = slide.pictures()->item(0);
        // The picture was placed at 2 cm, 2 cm with a size of 8 cm by 6 cm.
        const SVRectangle<double> target = slide.GetTarget(picture);
        EXPECT_NEAR(2 / 2.54, target.x1(), 1e-6);
        EXPECT_NEAR(2 / 2.54, target.y1(), 1e-6);
        EXPECT_NEAR(10 / 2.54, target.x2(), 1e-6);
        EXPECT_NEAR(8 / 2.54, target.y2(), 1e-6);
        pictureId = slide.GetImageRef(picture);
        // The picture's part path is found through its relationship id in the slide rels.
        oldPath = slide.GetImagePath(slidePath, pictureId);
        ASSERT_EQ(L"ppt/media/", oldPath.substr(0, 10));
        // The picture must not already be a PNG, so that the replacement really changes the part
        // name.
        ASSERT_NE(L".png", OOXMLUtils::GetExtension(oldPath));
        newPath = OOXMLUtils::ReplaceExtension(oldPath, L".png");

        Relationships rels(slideRels, &zip);
        // A second relationship to the PNG is added under the next free id, beside the picture's
        // own relationship.
        addedId = rels.NextRelId();
        // Relative to ppt/slides, "../media/" plus the file name resolves to newPath.
        rels.AddTypeTarget(addedId, Relationships::svzTYPE_I, L"../media/" + OOXMLUtils::GetFilename(newPath));

        // The archive edits run between Open and CommitAndClose: the PNG goes in under the new
        // name and the old part is removed.
        zip.Open();
        zip.ReplaceInArchive(wide(dir.file("replacement.png")), newPath);
        zip.RemoveFromArchive(oldPath);
        zip.CommitAndClose();
        // A fresh object retargets after the commit, so each internal relationship to oldPath, the
        // picture's included, now names newPath.
        Relationships(slideRels, &zip).ModifyTarget(oldPath, newPath);

        // The PNG default is added and written before the final ZipAndClose writes the package.
        ContentTypes types(&zip);
        types.add_png();
        types.Write();
        zip.ZipAndClose(false);
    }

    {
        // After reopening from disk, both the picture's id and the added id must resolve to the
        // PNG.
        ChilkatZip zip(wide(package));
        Relationships rels(slideRels, &zip);
        EXPECT_EQ(newPath, rels.GetTargetFile(pictureId));
        EXPECT_EQ(newPath, rels.GetTargetFile(addedId));
        EXPECT_NE(L"", rels.SlideLayoutPath());
        zip.Open();
        EXPECT_TRUE(zip.ExistsInArchive(newPath));
        EXPECT_FALSE(zip.ExistsInArchive(oldPath));
        EXPECT_TRUE(ContentTypes(&zip).has_png());
    }
    const std::string relsText = entryText(package, narrow(slideRels));
    // Found by id and type as written, whatever the attribute order.
    int added = 0;
    // Each start tag is cut at its next '>' and must carry both the added id and the image type,
    // in any attribute order. Exactly one tag should.
    for (std::size_t at = relsText.find("<Relationship "); at != std::string::npos;
         at = relsText.find("<Relationship ", at + 1)) {
        const std::string tag = relsText.substr(at, relsText.find('>', at) - at);
        added += count(tag, " Id=\"" + narrow(addedId) + "\"") && count(tag, " Type=\"" + narrow(Relationships::svzTYPE_I) + "\"");
    }
    EXPECT_EQ(1, added)
        << relsText;
    std::string types = entryText(package, "[Content_Types].xml");
    // The text is lowercased so the Extension attribute matches however its name or value is
    // cased.
    std::transform(types.begin(), types.end(), types.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(1, count(types, "extension=\"png\"")) << types;

    // unzip -t checks each entry's data against its stored CRC.
    svtrtest::CommandResult tested = run("unzip -t " + shellQuote(package));
    EXPECT_EQ(0, tested.exitCode) << tested.output;

    // The profile folder name carries the process id, so each test process has its own. The folder
    // is removed whether or not the conversion worked.
    const std::string profile = "/tmp/svtr-parts-e2e-" + std::to_string(getpid());
    svtrtest::CommandResult converted = svtrtest::officeConvert(package, "pdf", dir.path(), profile);
    run("rm -rf " + shellQuote(profile));
    EXPECT_EQ(0, converted.exitCode) << converted.output;
    // The converted file takes the package's base name and must not be empty.
    ASSERT_TRUE(svtrtest::fileExists(dir.file("edited.pdf"))) << converted.output;
    EXPECT_GT(svtrtest::fileSize(dir.file("edited.pdf")), 0u);
}

} // namespace
