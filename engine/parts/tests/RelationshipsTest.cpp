/*
 * Tests the reading and editing of a slide's relationships part over small zip packages that each
 * test builds. The fixture packs a content-types part, the slide relationships and any further
 * parts into one package, then opens it through ChilkatZip. Each slide() call creates a separate
 * Relationships object bound to the slide rels path over that zip. reopen writes the queued
 * changes with ZipAndClose and opens a new ChilkatZip, so tests that check persisted edits from a
 * fresh object call it before looking. The cases cover lookups by id and by type, the choice of
 * the next free id, retargeting, deletion, and failures on missing or malformed parts.
 */
#include "PartsTestSupport.h"

#include "TestSupport.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ChilkatZip.h"
#include "package/zip/ZipExceptions.h"
#include "parts/Relationships.h"
#include "records/OOEmbeddedInfo.h"

#include <gtest/gtest.h>

#include <memory>

using namespace svtrengine;
using namespace partstest;

namespace {

// Targets in this part resolve against ppt/slides, so "../media/x.png" names the part
// ppt/media/x.png.
const std::string kSlideRels = "ppt/slides/_rels/slide1.xml.rels";
// Type URIs that the lookups by type select on: SlideLayoutPath uses the layout type and
// DrawingPath uses the vml type.
const std::string kLayoutType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
const std::string kVmlType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";
const std::string kLinkType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
const std::string kOleType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/oleObject";

// TargetMode is written only for a non-empty mode, so rel("rId1", t, "x") has three attributes and
// rel(..., "External") has four.
std::string rel(const std::string& id, const std::string& type, const std::string& target,
                const std::string& mode = std::string())
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"" +
           (mode.empty() ? std::string() : " TargetMode=\"" + mode + "\"") + "/>";
}

// A slide's relationships as a typical package has them, plus the awkward cases: an external
// picture link with the same file name, a "NULL" target, a mode that only differs in case,
// a file of the same name in another folder and an id used twice.
std::string slideRels()
{
    // Order matters here: rId2 and rId8 share one target, and of the two rId9 entries a.bin comes
    // first.
    return relsPart(rel("rId1", kLayoutType, "../slideLayouts/slideLayout1.xml") +
                    rel("rId2", kImageType, "../media/image1.png") +
                    rel("rId3", kLinkType, "http://example.com/image1.png", "External") +
                    rel("rId4", kImageType, "NULL") + rel("rId5", kImageType, "../media/image2.png", "external") +
                    rel("rId6", kImageType, "../other/image1.png") + rel("rId7", kVmlType, "../drawings/vmlDrawing1.vml") +
                    rel("rId8", kImageType, "../media/image1.png") + rel("rId9", kOleType, "../embeddings/a.bin") +
                    rel("rId9", kOleType, "../embeddings/b.bin"));
}

// Members are destroyed in reverse order, so the open zip goes before the temporary folder does.
class RelationshipsTest : public ::testing::Test {
protected:
    // Builds a package with the slide relationships and the given further parts.
    void build(const std::string& slideRelsText, const Parts& more = Parts())
    {
        // The content-types part has no entries. The slide rels always come second, and the extra
        // parts follow in the order given.
        Parts parts = {{"[Content_Types].xml", "<Types xmlns=\"" + std::string(kTypesNs) + "\"/>"},
                       {kSlideRels, slideRelsText}};
        parts.insert(parts.end(), more.begin(), more.end());
        // A test that builds more than once overwrites folder/pkg.zip, and reset drops the zip of
        // the earlier build.
        m_path = makePackage(m_dir.path(), parts);
        m_zip.reset(new ChilkatZip(wide(m_path)));
    }
    // Writes the queued changes and opens the package again.
    void reopen()
    {
        // This writes the changes queued by Relationships objects, so that the new ChilkatZip
        // reads the package as written.
        m_zip->ZipAndClose(false);
        m_zip.reset(new ChilkatZip(wide(m_path)));
    }
    // Each call creates a separate object over the current zip, bound to the slide rels path.
    std::unique_ptr<Relationships> slide() { return std::unique_ptr<Relationships>(new Relationships(wide(kSlideRels), m_zip.get())); }

    svtrtest::ScopedTempDir m_dir;
    std::string m_path;
    std::unique_ptr<ChilkatZip> m_zip;
};

TEST_F(RelationshipsTest, LookupsByIdResolveInternalTargetsOnly)
{
    build(slideRels());
    // raw is the expected GetTarget text and file is the expected GetTargetFile path.
    struct Case {
        const char* id;
        const char* raw;
        const char* file;
    };
    // GetTarget gives the Target text as written, but only for internal relationships.
    // GetTargetFile resolves that text against ppt/slides. A "NULL" target keeps its raw text yet
    // gives no file.
    const Case cases[] = {
        {"rId2", "../media/image1.png", "ppt/media/image1.png"},
        {"rId3", "", ""},                                         // external: passed over
        {"rId4", "NULL", ""},                                     // no part
        {"rId5", "../media/image2.png", "ppt/media/image2.png"},  // "external" is not "External"
        {"rId9", "../embeddings/a.bin", "ppt/embeddings/a.bin"},  // the first of a repeated id
        {"rId99", "", ""},
    };
    std::unique_ptr<Relationships> rels = slide();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(wide(c.raw), rels->GetTarget(wide(c.id)));
        EXPECT_EQ(wide(c.file), rels->GetTargetFile(wide(c.id)));
    }
}

TEST_F(RelationshipsTest, TargetListStaysAlignedWithIds)
{
    build(slideRels());
    // The vector starts non-empty to show that GetTargetFiles appends. It adds one entry per
    // requested id, and a repeated id is answered each time.
    std::vector<svstring> targets = {L"kept"};
    slide()->GetTargetFiles({L"rId2", L"rId99", L"rId3", L"rId4", L"rId2"}, &targets);
    // Trace: kept, then rId2 resolves to image1.png, rId99 is unknown, rId3 is external, rId4 is
    // NULL, and rId2 resolves again.
    const std::vector<svstring> expected = {L"kept", L"ppt/media/image1.png", L"", L"", L"", L"ppt/media/image1.png"};
    EXPECT_EQ(expected, targets);
}

TEST_F(RelationshipsTest, LookupsByType)
{
    const std::string base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Extra parts: the package rels, the presentation rels with a theme between two masters, and
    // layout rels whose targets are a folder and an empty string.
    build(slideRels(),
          {{"_rels/.rels", relsPart(rel("rId1", base + "extended-properties", "docProps/app.xml") +
                                    rel("rId2", base + "officeDocument", "ppt/presentation.xml"))},
           {"ppt/_rels/presentation.xml.rels",
            relsPart(rel("rId1", base + "slideMaster", "slideMasters/slideMaster1.xml") +
                     rel("rId2", base + "theme", "theme/theme1.xml") +
                     rel("rId3", base + "slideMaster", "slideMasters/slideMaster2.xml"))},
           {"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
            relsPart(rel("rId1", kLayoutType, "../slideLayouts/") + rel("rId2", kVmlType, ""))}});

    // The target in _rels/.rels comes back unchanged as the part path, and the officeDocument type
    // picks it.
    EXPECT_EQ(L"ppt/presentation.xml", Relationships(L"_rels/.rels", m_zip.get()).GetOfficeDocumentFile());
    std::vector<svstring> masters;
    // Masters come in document order and the theme is skipped. Their targets resolve against ppt/.
    Relationships(L"ppt/_rels/presentation.xml.rels", m_zip.get()).SlideMasterPaths(&masters);
    EXPECT_EQ((std::vector<svstring>{L"ppt/slideMasters/slideMaster1.xml", L"ppt/slideMasters/slideMaster2.xml"}),
              masters);

    std::unique_ptr<Relationships> rels = slide();
    EXPECT_EQ(L"ppt/slideLayouts/slideLayout1.xml", rels->SlideLayoutPath());
    EXPECT_EQ(L"ppt/drawings/vmlDrawing1.vml", rels->DrawingPath());
    // The slide rels has no officeDocument relationship, so the lookup gives an empty string
    // instead of failing.
    EXPECT_EQ(L"", rels->GetOfficeDocumentFile());

    // A folder or empty target is no part. setArchivePath rebinds and rereads.
    rels->setArchivePath(L"ppt/slideLayouts/_rels/slideLayout1.xml.rels");
    EXPECT_EQ(L"ppt/slideLayouts/_rels/slideLayout1.xml.rels", rels->getArchivePath());
    // From ppt/slideLayouts, "../slideLayouts/" names a folder and the vml target is empty.
    // Neither counts as a part, so both lookups are empty.
    EXPECT_EQ(L"", rels->SlideLayoutPath());
    EXPECT_EQ(L"", rels->DrawingPath());
}

TEST_F(RelationshipsTest, NextRelIdAndFileIsInUse)
{
    struct Case {
        std::vector<std::string> ids;
        const char* next;
    };
    // The number is read after skipping three characters of each id, and the largest number plus
    // one is used. For example, rId3, rId10 and rIdx (counted as 0) give rId11.
    const Case cases[] = {
        {{}, "rId1"},
        {{"rId2", "rId7"}, "rId8"},
        {{"rId3", "rId10", "rIdx"}, "rId11"},
        {{"image5", "rId"}, "rId1"},          // "ge5" and "" carry no number
        {{"", "ab", "rId4"}, "rId5"},         // short ids count as 0 instead of failing
        {{"rId-7", "rId 2"}, "rId3"},         // never below 0; leading blanks allowed
        {{"rId2147483647"}, "rId2147483648"}, // no wrap into a taken id
    };
    for (const Case& c : cases) {
        std::string body;
        for (const std::string& id : c.ids)
            body += rel(id, kImageType, "../media/x.png");
        // Each case rebuilds the package in the same folder, replacing pkg.zip and the zip object.
        build(relsPart(body));
        SCOPED_TRACE(c.next);
        std::unique_ptr<Relationships> rels = slide();
        EXPECT_EQ(wide(c.next), rels->NextRelId());
        // In these cases FileIsInUse follows whether any Relationship element exists, including
        // elements with empty or odd ids.
        EXPECT_EQ(!c.ids.empty(), rels->FileIsInUse());
    }
}

TEST_F(RelationshipsTest, MissingOrBrokenPartFailsEveryTime)
{
    // The slide rels is valid but empty, slide2's rels is cut off mid-tag, and slide9's rels does
    // not exist.
    build(relsPart(""), {{"ppt/slides/_rels/slide2.xml.rels", "<Relationships"}});
    Relationships missing(L"ppt/slides/_rels/slide9.xml.rels", m_zip.get());
    EXPECT_THROW(missing.FileIsInUse(), EntryInZipNotFoundException);
    // Calling a second time shows that a failed load is not remembered as an empty part: the call
    // throws again.
    EXPECT_THROW(missing.FileIsInUse(), EntryInZipNotFoundException);
    Relationships broken(L"ppt/slides/_rels/slide2.xml.rels", m_zip.get());
    // The malformed part throws both on a lookup by id and on allocating an id.
    EXPECT_THROW(broken.GetTarget(L"rId1"), svXMLException);
    EXPECT_THROW(broken.NextRelId(), svXMLException);
}

TEST_F(RelationshipsTest, AddedRelationshipIsFoundAfterReopening)
{
    struct Case {
        const char* name;
        std::string part;
    };
    // The second case puts the root and its child in a prefixed namespace, and the added
    // relationship must be found after reopening in both forms.
    const Case cases[] = {
        {"default namespace", relsPart(rel("rId1", kLayoutType, "../slideLayouts/slideLayout1.xml"))},
        {"prefixed root", "<pr:Relationships xmlns:pr=\"" + std::string(kRelsNs) + "\">" +
                              "<pr:Relationship Id=\"rId1\" Type=\"" + kLayoutType +
                              "\" Target=\"../slideLayouts/slideLayout1.xml\"/></pr:Relationships>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(c.part);
        {
            std::unique_ptr<Relationships> rels = slide();
            // The part holds only rId1, so the next id is rId2.
            const svstring id = rels->NextRelId();
            EXPECT_EQ(L"rId2", id);
            // The target is relative to ppt/slides, so it resolves to ppt/media/image3.png.
            rels->AddTypeTarget(id, wide(kImageType), L"../media/image3.png");
            // The object that added it sees it too.
            EXPECT_EQ(L"ppt/media/image3.png", rels->GetTargetFile(L"rId2"));
        }
        // rels is destroyed at the end of the block above, before reopen writes and reopens the
        // package.
        reopen();
        std::unique_ptr<Relationships> rels = slide();
        EXPECT_EQ(L"ppt/media/image3.png", rels->GetTargetFile(L"rId2"));
        EXPECT_EQ(L"ppt/slideLayouts/slideLayout1.xml", rels->SlideLayoutPath());
        // Both rId1 and the added rId2 are read back, so the next id moves on to rId3.
        EXPECT_EQ(L"rId3", rels->NextRelId());
    }
}

TEST_F(RelationshipsTest, RetargetMovesOnlyThatPartAndLeavesLinksAlone)
{
    build(slideRels());
    // ModifyTarget takes resolved part paths, and it rewrites the relative Target of each internal
    // relationship that resolves to the old path.
    slide()->ModifyTarget(L"ppt/media/image1.png", L"ppt/media/image1.jpeg");
    reopen();
    std::unique_ptr<Relationships> rels = slide();
    // rId2 and rId8 both resolved to ppt/media/image1.png, so both move. rId6 has the same file
    // name in another folder and keeps its target.
    EXPECT_EQ(L"../media/image1.jpeg", rels->GetTarget(L"rId2"));
    EXPECT_EQ(L"../media/image1.jpeg", rels->GetTarget(L"rId8"));
    EXPECT_EQ(L"../other/image1.png", rels->GetTarget(L"rId6"));
    const std::string text = partText(*m_zip, kSlideRels);
    // The external link ends in the same file name but is left as it was.
    EXPECT_EQ(1, countOf(text, "Target=\"http://example.com/image1.png\""));
    EXPECT_EQ(0, countOf(text, "Target=\"../media/image1.png\""));
}

TEST_F(RelationshipsTest, RetargetOfAnUnusedPathWritesNothing)
{
    build(slideRels());
    // Each call below names an unused path, an external id or an unknown id, and the part text
    // must stay identical.
    const std::string before = partText(*m_zip, kSlideRels);
    slide()->ModifyTarget(L"ppt/media/image9.png", L"ppt/media/image9.jpeg");
    slide()->ModifyTargetExtension(L"rId3", L".jpeg"); // external
    slide()->ModifyTargetExtension(L"rId99", L".jpeg");
    slide()->DeleteRelationship(L"rId99");
    slide()->RemoveDrawingPath(L"ppt/drawings/vmlDrawing9.vml");
    EXPECT_EQ(before, partText(*m_zip, kSlideRels));
}

TEST_F(RelationshipsTest, EditsAreWrittenBack)
{
    build(slideRels());
    {
        std::unique_ptr<Relationships> rels = slide();
        rels->DeleteRelationship(L"rId9"); // the first of the two only
        rels->RemoveDrawingPath(L"ppt/drawings/vmlDrawing1.vml");
        rels->ModifyTargetExtension(L"rId5", L".jpeg");
        // Several ids in one call: rId2 becomes .tiff, while the external rId3 and the unknown
        // rId99 are passed over.
        rels->ModifyTargetExtensions({{L"rId2", L".tiff"}, {L"rId3", L".tiff"}, {L"rId99", L".tiff"}});
    }
    {
        // ModifyTypeTarget finds objectRelId and sets its target to imageTarget. After the
        // deletion above, that id is the remaining b.bin entry.
        OOEmbeddedInfo object;
        object.objectRelId = L"rId9";
        object.imageTarget = L"../media/image7.emf";
        slide()->ModifyTypeTarget(object);
    }
    reopen();
    std::unique_ptr<Relationships> rels = slide();
    EXPECT_EQ(L"../media/image2.jpeg", rels->GetTarget(L"rId5"));
    EXPECT_EQ(L"../media/image1.tiff", rels->GetTarget(L"rId2"));
    EXPECT_EQ(L"", rels->DrawingPath());
    EXPECT_EQ(L"../media/image7.emf", rels->GetTarget(L"rId9"));
    const std::string text = partText(*m_zip, kSlideRels);
    EXPECT_EQ(0, countOf(text, "a.bin"));
    EXPECT_EQ(0, countOf(text, "b.bin"));
    EXPECT_EQ(1, countOf(text, "Target=\"http://example.com/image1.png\""));
    // Of the ten elements, the deleted rId9 (a.bin) and the vml drawing are gone, which leaves 8.
    EXPECT_EQ(8, countOf(text, "<Relationship "));
    // The closing quote keeps longer type URIs from matching. Five image relationships were there
    // before; rId9 now has the image type too, which gives 6.
    EXPECT_EQ(6, countOf(text, kImageType + std::string("\"")));
}

// One object asked by id before and after each of its own changes answers from the document
// as it is now: a removed id is gone (or falls to the next relationship of that id), an
// added one is found, and retargets show at once.
TEST_F(RelationshipsTest, LookupsByIdFollowTheObjectsOwnChanges)
{
    build(slideRels());
    std::unique_ptr<Relationships> rels = slide();
    // Before any change, the first of the two rId9 entries answers.
    EXPECT_EQ(L"../embeddings/a.bin", rels->GetTarget(L"rId9"));
    EXPECT_EQ(L"../media/image1.png", rels->GetTarget(L"rId2"));
    EXPECT_EQ(L"", rels->GetTarget(L"rId10"));

    rels->DeleteRelationship(L"rId9");
    // Deleting rId9 removes only the first entry, so the lookup falls through to b.bin.
    EXPECT_EQ(L"../embeddings/b.bin", rels->GetTarget(L"rId9"));
    rels->DeleteRelationship(L"rId2");
    EXPECT_EQ(L"", rels->GetTarget(L"rId2"));
    // rId10 was unknown before, so the added relationship is the only one with that id.
    rels->AddTypeTarget(L"rId10", wide(kImageType), L"../media/image10.png");
    EXPECT_EQ(L"ppt/media/image10.png", rels->GetTargetFile(L"rId10"));
    rels->ModifyTargetExtensions({{L"rId10", L".jpeg"}});
    EXPECT_EQ(L"../media/image10.jpeg", rels->GetTarget(L"rId10"));
    OOEmbeddedInfo object;
    object.objectRelId = L"rId9";
    object.imageTarget = L"../media/image7.emf";
    rels->ModifyTypeTarget(object);
    EXPECT_EQ(L"../media/image7.emf", rels->GetTarget(L"rId9"));
    std::vector<svstring> targets;
    // rId2 is deleted, rId9 is retargeted, and rId10 is added and given a new extension. The batch
    // lookup reflects all three.
    rels->GetTargetFiles({L"rId2", L"rId9", L"rId10"}, &targets);
    const std::vector<svstring> expected = {L"", L"ppt/media/image7.emf", L"ppt/media/image10.jpeg"};
    EXPECT_EQ(expected, targets);
}

} // namespace
