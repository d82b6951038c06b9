// The package stream base on hand-made packages: the newer-Office guard, the encrypted
// test, renaming picture parts to free names, retargeting every relationship, declaring
// content types and asking whether a VML drawing is still used.
#include "optim_TestSupport.h"

#include "ForwardingZip.h"
#include "TestSupport.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "optimize/OptimizableStreamImpl.h"
#include "package/zip/ChilkatZip.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ZipExceptions.h"
#include "storage/CompoundFile.h"
#include "storage/OLEStorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace svtrengine;
using namespace optimtest;

namespace {

// A minimal concrete stream with an empty output path and null last arguments. Constructing one is
// enough to run the base's version guard and encryption test.
class PackageStream : public OptimizableStreamImpl {
public:
    explicit PackageStream(const std::string& input) : OptimizableStreamImpl(wide(input), L"", nullptr, nullptr) {}
};

// Builds docProps/app.xml text carrying the given AppVersion, which is the value the newer-Office
// guard is tested against.
std::string appPart(const std::string& version)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Properties xmlns=\"http://schemas."
           "openxmlformats.org/officeDocument/2006/extended-properties\"><Application>Microsoft Office PowerPoint"
           "</Application><AppVersion>" +
           version + "</AppVersion></Properties>";
}

// An archive that counts the replacements queued for each part and forwards everything.
class CountingZip : public svtrtest::ForwardingZip {
public:
    explicit CountingZip(const std::string& path) : ForwardingZip(wide(path)) {}
    // Records the name of each part replaced, then forwards the call. Tests use this to count
    // writes and to see which parts were rewritten.
    void ReplaceInArchive(const std::wstring& file, const std::wstring& name) override
    {
        replaced.push_back(narrow(name));
        ForwardingZip::ReplaceInArchive(file, name);
    }

    std::vector<std::string> replaced;
};

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

class OptimizableStreamImplTest : public ::testing::Test {
protected:
    // Builds a package whose [Content_Types].xml already declares png, followed by the given
    // parts. The counter gives each call its own file, e.g. deck1.pptx, then deck2.pptx.
    std::string package(const Parts& extra)
    {
        Parts parts{{"[Content_Types].xml", typesPart("<Default Extension=\"png\" ContentType=\"image/png\"/>")}};
        parts.insert(parts.end(), extra.begin(), extra.end());
        const std::string path = dir.file("deck" + std::to_string(++m_count) + ".pptx");
        makePackage(path, parts);
        return path;
    }

    svtrtest::ScopedTempDir dir;

private:
    int m_count = 0;
};

TEST_F(OptimizableStreamImplTest, OnlyPackagesOfANewerOfficeThanVersion16AreRefused)
{
    struct Case {
        const char* version; // null: no docProps/app.xml
        bool refused;
    };
    // A package with no app.xml and versions up to 16.0300 are accepted; 17.0000 makes the
    // constructor throw NewVersionException.
    const Case cases[] = {
        {nullptr, false}, {"12.0000", false}, {"15.0000", false}, {"16.0300", false}, {"17.0000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "no app.xml");
        Parts parts{{"ppt/presentation.xml", "<p/>"}};
        if (c.version)
            parts.push_back({"docProps/app.xml", appPart(c.version)});
        const std::string path = package(parts);
        if (c.refused) {
            EXPECT_THROW(PackageStream stream(path), NewVersionException);
        } else {
            PackageStream stream(path);
            EXPECT_FALSE(stream.Encrypted());
        }
    }
}

// The file is an OLE compound file holding EncryptionInfo and EncryptedPackage streams rather than
// a zip. It has no app.xml, and the constructor must still succeed so that Encrypted can report
// true.
TEST_F(OptimizableStreamImplTest, AnEncryptedPackageIsRecognisedWithoutTheVersionCheck)
{
    const std::string path = dir.file("locked.pptx");
    {
        OLEStorage storage;
        storage.create(wide(path));
        for (const wchar_t* name : {L"EncryptionInfo", L"EncryptedPackage"}) {
            svtrengine::Stream stream(name);
            stream.create(storage);
            stream.write("0123456789abcdef", 16);
            stream.close();
        }
        storage.commit();
    }
    PackageStream stream(path);
    EXPECT_TRUE(stream.Encrypted());
}

TEST_F(OptimizableStreamImplTest, TheMainPartIsTheOfficeDocumentTargetAndAStrictPackageIsRefusedByName)
{
    const std::string office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
    const std::string strict = "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
    auto relationship = [](const std::string& type) {
        return "<Relationship Id=\"rId1\" Type=\"" + type + "\" Target=\"xl/workbook.xml\"/>";
    };
    const struct {
        const char* name;
        std::string rels;
        const wchar_t* part;   // nullptr: refused
        const wchar_t* reason;
    } cases[] = {
        {"transitional", relationship(office), L"xl/workbook.xml", nullptr},
        {"no main part", "", nullptr, L"package without a workbook part"},
        {"Strict", relationship(strict), nullptr, L"Strict Open XML is not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh package with its own _rels/.rels. The string passed to MainPart
        // is the reason expected when no main part exists, while a Strict package is refused with
        // its own reason.
        ChilkatZip zip(wide(package({{"_rels/.rels", relsPart(c.rels)}, {"xl/workbook.xml", "<workbook/>"}})));
        try {
            const svstring part = OptimizableStreamImpl::MainPart(&zip, L"package without a workbook part");
            ASSERT_NE(nullptr, c.part) << "accepted: " << narrow(part);
            EXPECT_EQ(c.part, part);
        } catch (const UnexpectedStructureException& e) {
            EXPECT_EQ(nullptr, c.part);
            EXPECT_EQ(c.reason, e.detail()->description());
        }
    }
}

TEST_F(OptimizableStreamImplTest, APictureWhoseFormatChangedGetsAFreeName)
{
    struct Case {
        const char* part;
        OPTImageFormat format;
        std::vector<std::string> existing;
        const char* expected;
    };
    // Cases cover: a new extension taken from the format (JPG gives .jpeg); numbered suffixes _1,
    // _2 on a clash; a clash test that ignores case (IMAGE3.JPEG); a name that is only a folder
    // prefix (image3.jpeg/x.xml), which does not count as taken; and other formats (BMP to PNG).
    const Case cases[] = {
        {"ppt/media/image3.png", optfmt_JPG, {}, "ppt/media/image3.jpeg"},
        {"ppt/media/image3.png", optfmt_JPG, {"ppt/media/image3.jpeg"}, "ppt/media/image3_1.jpeg"},
        {"ppt/media/image3.png", optfmt_JPG, {"ppt/media/image3.jpeg", "ppt/media/image3_1.jpeg"},
         "ppt/media/image3_2.jpeg"},
        {"ppt/media/image3.png", optfmt_JPG, {"ppt/media/IMAGE3.JPEG"}, "ppt/media/image3_1.jpeg"},
        {"ppt/media/image3.png", optfmt_JPG, {"ppt/media/image3.jpeg/x.xml"}, "ppt/media/image3.jpeg"},
        {"ppt/media/picture.bmp", optfmt_PNG, {"ppt/media/picture.png"}, "ppt/media/picture_1.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Parts parts{{c.part, "original picture"}};
        for (const std::string& name : c.existing)
            parts.push_back({name, "other part " + name});
        const std::string path = package(parts);
        {
            PackageStream stream(path);
            ChilkatZip zip(wide(path));
            StandInPicture picture("p", nullptr, 1);
            picture.m_format = c.format;
            PPTXPicInfo use;
            use.imagePath = wide(c.part);
            EXPECT_EQ(wide(c.expected), stream.RenameImageFileInArchive(&zip, &picture, use));
            // NewImageNames maps each renamed part's old name to its new one, with one entry per
            // part.
            ASSERT_EQ(1u, stream.NewImageNames().size());
            EXPECT_EQ(wide(c.expected), stream.NewImageNames().at(wide(c.part)));
            // The rename reaches the file only once the archive is zipped and closed, which is why
            // the checks below run after this block.
            zip.ZipAndClose(true);
        }
        const std::vector<std::string> names = zipNames(path);
        EXPECT_FALSE(contains(names, c.part));
        // The original picture's bytes move to the new name, and every pre-existing part keeps its
        // own content.
        EXPECT_EQ("original picture", zipEntry(path, c.expected));
        for (const std::string& name : c.existing)
            EXPECT_EQ("other part " + name, zipEntry(path, name));
    }
}

TEST_F(OptimizableStreamImplTest, RenamesInOneRunNeverCollideAndAreMadeOncePerPart)
{
    const std::string path = package({{"ppt/media/a.png", "png"}, {"ppt/media/a.bmp", "bmp"}});
    PackageStream stream(path);
    ChilkatZip zip(wide(path));
    StandInPicture picture("p", nullptr, 1);
    picture.m_format = optfmt_JPG;
    PPTXPicInfo png, bmp;
    png.imagePath = L"ppt/media/a.png";
    bmp.imagePath = L"ppt/media/a.bmp";
    EXPECT_EQ(L"ppt/media/a.jpeg", stream.RenameImageFileInArchive(&zip, &picture, png));
    EXPECT_EQ(L"ppt/media/a_1.jpeg", stream.RenameImageFileInArchive(&zip, &picture, bmp));
    EXPECT_EQ(L"ppt/media/a.jpeg", stream.RenameImageFileInArchive(&zip, &picture, png));
    zip.ZipAndClose(true);
    std::vector<std::string> names = zipNames(path);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"[Content_Types].xml", "ppt/media/a.jpeg", "ppt/media/a_1.jpeg"}), names);
}

TEST_F(OptimizableStreamImplTest, EveryRelationshipToARenamedPartFollowsIt)
{
    const std::string image = std::string(" Type=\"") + kImageType + "\"";
    // The parts below cover relative and absolute targets, an external URL, a target relative to
    // an unrelated folder, a _RELS folder with different case, .rels files that are not
    // relationship parts, and two relationship parts that cannot be parsed.
    const std::string path = package({
        {"ppt/media/image1.png", "png"},
        {"ppt/media/image1.jpeg", "an unrelated jpeg"},
        {"ppt/media/image2.png", "png2"},
        {"ppt/slides/_rels/slide1.xml.rels",
         relsPart("<Relationship Id=\"rId2\"" + image + " Target=\"../media/image1.png\"/>"
                  "<Relationship Id=\"rId3\"" + image + " Target=\"../media/image2.png\"/>"
                  "<Relationship Id=\"rId4\"" + image +
                  " Target=\"http://example.com/media/image1.png\" TargetMode=\"External\"/>")},
        {"ppt/slides/_rels/slide2.xml.rels",
         relsPart("<Relationship Id=\"rId1\"" + image + " Target=\"/ppt/media/image1.png\"/>")},
        {"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
         relsPart("<Relationship Id=\"rId7\"" + image + " Target=\"../media/image1.png\"/>")},
        {"ppt/other/_rels/part.xml.rels",
         relsPart("<Relationship Id=\"rId1\"" + image + " Target=\"image1.png\"/>")},
        // slide3.xml's relationship part under another spelling of its name.
        {"ppt/slides/_RELS/slide3.xml.RELS",
         relsPart("<Relationship Id=\"rId1\"" + image + " Target=\"../media/image1.png\"/>")},
        // No relationship parts: outside a "_rels" folder, or in a folder below one.
        {"ppt/slides/slide4.xml.rels",
         relsPart("<Relationship Id=\"rId1\"" + image + " Target=\"../media/image1.png\"/>")},
        {"ppt/slides/_rels/old/slide5.xml.rels",
         relsPart("<Relationship Id=\"rId1\"" + image + " Target=\"../media/image1.png\"/>")},
        // Relationship parts that cannot be read.
        {"ppt/slides/_rels/slide6.xml.rels", "<Relationships><Relationship Id=\"rId1\" Target=\"../media/ima"},
        {"ppt/slides/_rels/slide7.xml.rels", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
    });
    {
        PackageStream stream(path);
        // With nothing renamed yet, UpdateRels accepts a null archive, which shows it does no
        // archive work at all.
        stream.UpdateRels(nullptr); // nothing renamed: the archive is not touched

        CountingZip zip(path);
        StandInPicture picture("p", nullptr, 1);
        picture.m_format = optfmt_JPG;
        PPTXPicInfo use;
        use.imagePath = L"ppt/media/image1.png";
        // image1.jpeg already exists in the package, so the free name is image1_1.jpeg.
        ASSERT_EQ(L"ppt/media/image1_1.jpeg", stream.RenameImageFileInArchive(&zip, &picture, use));
        stream.UpdateRels(&zip);
        // Exactly four parts are rewritten: slide1, slide2, slideLayout1 and slide3 under _RELS.
        // slide4, slide5, part.xml.rels and the unreadable slide6 and slide7 are left as they
        // were, without any exception.
        std::sort(zip.replaced.begin(), zip.replaced.end());
        EXPECT_EQ((std::vector<std::string>{"ppt/slideLayouts/_rels/slideLayout1.xml.rels", "ppt/slides/_RELS/slide3.xml.RELS",
                                            "ppt/slides/_rels/slide1.xml.rels", "ppt/slides/_rels/slide2.xml.rels"}),
                  zip.replaced);
        zip.ZipAndClose(true);
    }
    const std::string slide1 = zipEntry(path, "ppt/slides/_rels/slide1.xml.rels");
    EXPECT_EQ(1, countOf(slide1, "Target=\"../media/image1_1.jpeg\"")) << slide1;
    EXPECT_EQ(1, countOf(slide1, "Target=\"../media/image2.png\"")) << slide1;
    // The external URL also ends in media/image1.png, but it is not a part of the package and
    // stays as written.
    EXPECT_EQ(1, countOf(slide1, "Target=\"http://example.com/media/image1.png\"")) << slide1;
    EXPECT_EQ(1, countOf(zipEntry(path, "ppt/slides/_rels/slide2.xml.rels"), "Target=\"/ppt/media/image1_1.jpeg\""));
    EXPECT_EQ(1, countOf(zipEntry(path, "ppt/slideLayouts/_rels/slideLayout1.xml.rels"),
                         "Target=\"../media/image1_1.jpeg\""));
    // Resolved from ppt/other/, the target image1.png names ppt/other/image1.png, a different
    // part, so it is not retargeted.
    EXPECT_EQ(1, countOf(zipEntry(path, "ppt/other/_rels/part.xml.rels"), "Target=\"image1.png\""));
    EXPECT_EQ(1, countOf(zipEntry(path, "ppt/slides/_RELS/slide3.xml.RELS"), "Target=\"../media/image1_1.jpeg\""));
    EXPECT_EQ(1, countOf(zipEntry(path, "ppt/slides/slide4.xml.rels"), "Target=\"../media/image1.png\""));
    EXPECT_EQ(1, countOf(zipEntry(path, "ppt/slides/_rels/old/slide5.xml.rels"), "Target=\"../media/image1.png\""));
    EXPECT_EQ("<Relationships><Relationship Id=\"rId1\" Target=\"../media/ima",
              zipEntry(path, "ppt/slides/_rels/slide6.xml.rels"));
    EXPECT_EQ("an unrelated jpeg", zipEntry(path, "ppt/media/image1.jpeg"));
    // The renamed part keeps the original PNG bytes; renaming moves a part and never converts its
    // content.
    EXPECT_EQ("png", zipEntry(path, "ppt/media/image1_1.jpeg"));
}

TEST_F(OptimizableStreamImplTest, ContentTypesAreDeclaredOnlyForPicturesThatChangedFormat)
{
    auto info = [](const char* path, const char* extension, bool changed) {
        PPTXOptimizedImageInfo i;
        i.imagePath = wide(path);
        i.newExtension = wide(extension);
        i.formatChanged = changed;
        return i;
    };
    struct Case {
        const char* name;
        std::vector<PPTXOptimizedImageInfo> written;
        std::vector<svstring> drawings;
        int writes;
        // writes counts replacements of [Content_Types].xml, and the other fields count matches in
        // the resulting text.
        int jpegDefaults, pngDefaults, tiffDefaults, drawingOverrides;
    };
    // The fixture always declares png, so pngDefaults stays at 1. Two JPEGs add a single Default
    // in one write. An unchanged format, .bmp, upper-case .JPEG or an already declared png write
    // nothing. tiff gets its own Default, and a created drawing adds an Override for its part
    // name.
    const Case cases[] = {
        {"two jpegs", {info("a.png", ".jpeg", true), info("b.bmp", ".jpeg", true)}, {}, 1, 1, 1, 0, 0},
        {"png already declared", {info("a.bmp", ".png", true)}, {}, 0, 0, 1, 0, 0},
        {"format unchanged", {info("a.jpeg", ".jpeg", false)}, {}, 0, 0, 1, 0, 0},
        {"no declarable extension", {info("a.png", ".bmp", true), info("b.png", ".JPEG", true)}, {}, 0, 0, 1, 0, 0},
        {"tiff", {info("a.png", ".tiff", true)}, {}, 1, 0, 1, 1, 0},
        {"nothing", {}, {}, 0, 0, 1, 0, 0},
        {"created drawing", {}, {L"xl/drawings/drawing2.xml"}, 1, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = package({});
        PackageStream stream(path);
        CountingZip zip(path);
        std::vector<svstring> drawings = c.drawings;
        stream.UpdateContentTypes(&zip, c.written, &drawings);
        EXPECT_EQ(c.writes, static_cast<int>(zip.replaced.size()));
        // Reads [Content_Types].xml back through the archive that received any replacement.
        const std::string types = partText(zip, "[Content_Types].xml");
        EXPECT_EQ(c.jpegDefaults, countOf(types, "Extension=\"jpeg\"")) << types;
        EXPECT_EQ(c.pngDefaults, countOf(types, "Extension=\"png\"")) << types;
        EXPECT_EQ(c.tiffDefaults, countOf(types, "Extension=\"tiff\"")) << types;
        EXPECT_EQ(c.drawingOverrides, countOf(types, "PartName=\"/xl/drawings/drawing2.xml\"")) << types;
    }
}

TEST_F(OptimizableStreamImplTest, VmlDrawingUseIsAnsweredFromTheParts)
{
    const std::string vmlNs = "xmlns:v=\"urn:schemas-microsoft-com:vml\"";
    const std::string path = package({
        {"ppt/drawings/used.vml", "<xml " + vmlNs + "><v:shape id=\"s\"/></xml>"},
        {"ppt/drawings/empty.vml", "<xml " + vmlNs + "><v:shapetype id=\"t\"/></xml>"},
        {"ppt/drawings/_rels/used.vml.rels",
         relsPart(std::string("<Relationship Id=\"rId1\" Type=\"") + kImageType + "\" Target=\"../media/a.png\"/>")},
        {"ppt/drawings/_rels/empty.vml.rels", relsPart("")},
    });
    PackageStream stream(path);
    ChilkatZip zip(wide(path));
    // used.vml holds a v:shape, while empty.vml has only a v:shapetype, which the check does not
    // treat as use.
    EXPECT_TRUE(stream.VmlFileInUse(&zip, L"ppt/drawings/used.vml"));
    EXPECT_FALSE(stream.VmlFileInUse(&zip, L"ppt/drawings/empty.vml"));
    // A .rels part counts as in use when it holds a relationship; an empty one does not.
    EXPECT_TRUE(stream.VmlRelsFileInUse(&zip, L"ppt/drawings/_rels/used.vml.rels"));
    EXPECT_FALSE(stream.VmlRelsFileInUse(&zip, L"ppt/drawings/_rels/empty.vml.rels"));
    // A missing VML part throws EntryInZipNotFoundException instead of being reported as unused.
    EXPECT_THROW(stream.VmlFileInUse(&zip, L"ppt/drawings/missing.vml"), EntryInZipNotFoundException);
}

} // namespace
