// The presentation, slide-master and slide-layout readers on hand-written parts.
#include "PptxTestSupport.h"

#include "package/xml/XMLExceptions.h"
#include "pptx/SlideLayout.h"

namespace pptxtest {
namespace {

// Wraps body in a p:presentation root that declares the p and r namespaces.
std::string presentationPart(const std::string& body)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:presentation xmlns:p=\"") + kP +
           "\" xmlns:r=\"" + kR + "\">" + body + "</p:presentation>";
}

// 9144000 by 6858000 EMU, which at 914400 EMU per inch is 10 by 7.5 inches.
const std::string kSize = "<p:sldSz cx=\"9144000\" cy=\"6858000\"/>";

TEST(PresentationTest, ListsSlidesInPresentationOrderAndMastersInRelationshipOrder)
{
    svtrtest::ScopedTempDir dir;
    // The relationship part lists the slides in another order than p:sldIdLst; rId9 is
    // missing; master 2 is not named by p:sldMasterIdLst and comes first in the relationships.
    const std::string zipPath = makePackage(
        dir.path(),
        {{"ppt/presentation.xml",
          presentationPart("<p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
                           "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId4\"/><p:sldId id=\"257\" r:id=\"rId9\"/>"
                           "<p:sldId id=\"258\" r:id=\"rId3\"/></p:sldIdLst>" +
                           kSize)},
         {"ppt/_rels/presentation.xml.rels",
          relsPart(rel("rId2", "slideMaster", "slideMasters/slideMaster2.xml") +
                   rel("rId3", "slide", "slides/slide1.xml") + rel("rId4", "slide", "slides/slide2.xml") +
                   rel("rId1", "slideMaster", "slideMasters/slideMaster1.xml"))}});
    ChilkatZip zip(wide(zipPath));
    Presentation presentation(L"ppt/presentation.xml", &zip);

    // The list starts non-empty to show that getvSlides appends instead of replacing.
    std::vector<svstring> slides{L"before"};
    presentation.getvSlides(&slides);
    // Slides follow p:sldIdLst: rId4 gives slide2, rId9 has no relationship and leaves an empty
    // entry, and rId3 gives slide1. Targets relative to ppt/ come back rooted at ppt/.
    EXPECT_EQ((std::vector<svstring>{L"before", L"ppt/slides/slide2.xml", L"", L"ppt/slides/slide1.xml"}), slides);
    std::vector<svstring> masters;
    // Masters come in relationship-part order, and master 2 is included even though
    // p:sldMasterIdLst never names it.
    presentation.getSlideMasters(&masters);
    EXPECT_EQ((std::vector<svstring>{L"ppt/slideMasters/slideMaster2.xml", L"ppt/slideMasters/slideMaster1.xml"}),
              masters);
}

TEST(PresentationTest, SlideSizeInInches)
{
    struct Case {
        const char* cx;
        const char* cy;
        double width;
        double height;
    };
    // 12192000 / 914400 = 13.333... = 40/3 inches; the third case swaps the two sizes, so cx and
    // cy must not be mixed up.
    const Case cases[] = {{"9144000", "6858000", 10.0, 7.5}, {"12192000", "6858000", 40.0 / 3.0, 7.5},
                          {"6858000", "9144000", 7.5, 10.0}};
    for (const Case& c : cases) {
        svtrtest::ScopedTempDir dir;
        const std::string zipPath = makePackage(
            dir.path(), {{"ppt/presentation.xml", presentationPart(std::string("<p:sldSz cx=\"") + c.cx + "\" cy=\"" +
                                                                   c.cy + "\"/>")},
                         {"ppt/_rels/presentation.xml.rels", relsPart("")}});
        ChilkatZip zip(wide(zipPath));
        Presentation presentation(L"ppt/presentation.xml", &zip);
        EXPECT_NEAR(c.width, presentation.getTargetSize_cx(), 1e-6) << c.cx;
        EXPECT_NEAR(c.height, presentation.getTargetSize_cy(), 1e-6) << c.cy;
    }
}

TEST(PresentationTest, RefusesPartWithoutOneCompleteSlideSize)
{
    // Three bodies: no slide size, two slide sizes, and one size without cy.
    const char* bodies[] = {"", "<p:sldSz cx=\"9144000\" cy=\"6858000\"/><p:sldSz cx=\"9144000\" cy=\"6858000\"/>",
                            "<p:sldSz cx=\"9144000\"/>"};
    for (const char* body : bodies) {
        svtrtest::ScopedTempDir dir;
        const std::string zipPath =
            makePackage(dir.path(), {{"ppt/presentation.xml", presentationPart(body)},
                                     {"ppt/_rels/presentation.xml.rels", relsPart("")}});
        ChilkatZip zip(wide(zipPath));
        Presentation presentation(L"ppt/presentation.xml", &zip);
        EXPECT_THROW(presentation.getTargetSize_cx(), UnexpectedStructureException) << body;
        // A later query tries again and is refused again; nothing is listed twice.
        std::vector<svstring> slides;
        EXPECT_THROW(presentation.getvSlides(&slides), UnexpectedStructureException) << body;
    }
}

TEST(PresentationTest, EmptySlideListStillListsMastersAndPartIsReadOnce)
{
    svtrtest::ScopedTempDir dir;
    const std::string zipPath =
        makePackage(dir.path(), {{"ppt/presentation.xml", presentationPart("<p:sldIdLst/>" + kSize)},
                                 {"ppt/_rels/presentation.xml.rels",
                                  relsPart(rel("rId1", "slideMaster", "slideMasters/slideMaster1.xml"))}});
    ChilkatZip zip(wide(zipPath));
    Presentation presentation(L"ppt/presentation.xml", &zip);
    std::vector<svstring> slides;
    // Asking for the slide list loads the part.
    presentation.getvSlides(&slides);
    EXPECT_TRUE(slides.empty());

    // Change the part behind the reader's back: the answers come from the first load.
    svtrtest::writeFile(dir.file("other.xml"), presentationPart("<p:sldSz cx=\"914400\" cy=\"914400\"/>"));
    // The archive is reopened before the replacement; the new part alone would give a slide of 1
    // by 1 inch.
    zip.Open();
    zip.ReplaceInArchive(wide(dir.file("other.xml")), L"ppt/presentation.xml");
    std::vector<svstring> masters;
    presentation.getSlideMasters(&masters);
    // Both the master list and the 10-inch width come from the first load, not from the replaced
    // part.
    EXPECT_EQ(std::vector<svstring>{L"ppt/slideMasters/slideMaster1.xml"}, masters);
    EXPECT_DOUBLE_EQ(10.0, presentation.getTargetSize_cx());
}

TEST(PresentationTest, MissingPartFails)
{
    svtrtest::ScopedTempDir dir;
    const std::string zipPath = makePackage(dir.path(), {{"ppt/other.xml", "<x/>"}});
    ChilkatZip zip(wide(zipPath));
    Presentation presentation(L"ppt/presentation.xml", &zip);
    // Only the base Exception type is expected here, not a specific one.
    EXPECT_THROW(presentation.getTargetSize_cx(), Exception);
}

TEST(SlideLayoutMasterTest, ListsLayoutsInTheMastersOrderOnly)
{
    svtrtest::ScopedTempDir dir;
    const std::string zipPath = makePackage(
        dir.path(),
        {{"ppt/slideMasters/slideMaster1.xml",
          slidePart("", "", "p:sldMaster",
                    "<p:sldLayoutIdLst><p:sldLayoutId id=\"1\" r:id=\"rId3\"/><p:sldLayoutId id=\"2\" r:id=\"rId1\"/>"
                    "<p:sldLayoutId id=\"3\" r:id=\"rId7\"/><p:sldLayoutId id=\"4\" r:id=\"rId2\"/></p:sldLayoutIdLst>")},
         {"ppt/slideMasters/_rels/slideMaster1.xml.rels",
          relsPart(rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") +
                   rel("rId2", "slideLayout", "../slideLayouts/slideLayout2.xml") +
                   rel("rId3", "slideLayout", "../slideLayouts/slideLayout3.xml") +
                   rel("rId4", "slideLayout", "../slideLayouts/slideLayout4.xml"))}});
    ChilkatZip zip(wide(zipPath));
    SlideLayoutMaster master(L"ppt/slideMasters/slideMaster1.xml", &zip);
    std::vector<svstring> layouts;
    // Layouts follow p:sldLayoutIdLst order, and "../slideLayouts/..." targets resolve against
    // ppt/slideMasters to ppt/slideLayouts.
    master.getvSlideLayouts(&layouts);
    // rId7 has no relationship: its place stays, empty; layout 4 is not in the list.
    EXPECT_EQ((std::vector<svstring>{L"ppt/slideLayouts/slideLayout3.xml", L"ppt/slideLayouts/slideLayout1.xml", L"",
                                     L"ppt/slideLayouts/slideLayout2.xml"}),
              layouts);
}

// Builds a shape whose nvPr holds `nvPr` (usually a p:ph), whose spPr holds `spPr` and whose cNvPr
// holds `cNvPrExtra`.
std::string layoutShape(const std::string& nvPr, const std::string& spPr, const std::string& cNvPrExtra = "")
{
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"s\">" + cNvPrExtra + "</p:cNvPr><p:cNvSpPr/><p:nvPr>" + nvPr +
           "</p:nvPr></p:nvSpPr><p:spPr>" + spPr + "</p:spPr></p:sp>";
}

// A transform with offset and extent in EMU.
std::string xfrm(long x, long y, long cx, long cy)
{
    return "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" +
           std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm>";
}

TEST(SlideLayoutTest, PlaceholderRectangle)
{
    // EMU per inch, so the expected rectangles below are in inches, given as left, top, right and
    // bottom.
    const long in = 914400;
    const std::string title = layoutShape("<p:ph type=\"title\"/>", xfrm(0, 0, 10 * in, in));
    // Placed at (1, 1) inches with a size of 2 by 1.5 inches, so its rectangle is (1, 1, 3, 2.5).
    const std::string picture = layoutShape("<p:ph type=\"pic\" idx=\"1\"/>", xfrm(in, in, 2 * in, 3 * in / 2));
    struct Case {
        const char* name;
        std::string tree;
        PlaceHolderInfo ph;
        Rect expected;
    };
    // A type or idx mismatch gives an empty Rect, and of two matching shapes the first wins. An
    // empty type and idx matches the shape without a p:ph, not the title: 2 inches in and 1 inch
    // square, hence (2, 0, 3, 1). A match without a:off gives an empty Rect. An extension list in
    // cNvPr or a surrounding group does not hide the shape.
    const Case cases[] = {
        {"picture placeholder", title + picture, {L"pic", L"1"}, Rect(1, 1, 3, 2.5)},
        {"title, no idx", title + picture, {L"title", L""}, Rect(0, 0, 10, 1)},
        {"type differs", title + picture, {L"body", L"1"}, Rect()},
        {"first of two wins", picture + layoutShape("<p:ph type=\"pic\" idx=\"1\"/>", xfrm(0, 0, in, in)),
         {L"pic", L"1"}, Rect(1, 1, 3, 2.5)},
        {"no placeholder matches empty type and idx",
         title + layoutShape("", xfrm(2 * in, 0, in, in)) + picture, {L"", L""}, Rect(2, 0, 3, 1)},
        {"matching shape without a:off", layoutShape("<p:ph type=\"pic\" idx=\"1\"/>", ""), {L"pic", L"1"}, Rect()},
        {"extension list before the transform",
         layoutShape("<p:ph type=\"pic\" idx=\"1\"/>", xfrm(in, in, 2 * in, 3 * in / 2),
                     "<a:extLst><a:ext uri=\"{X}\"/></a:extLst>"),
         {L"pic", L"1"}, Rect(1, 1, 3, 2.5)},
        {"shape inside a group", "<p:grpSp><p:nvGrpSpPr/><p:grpSpPr/>" + picture + "</p:grpSp>", {L"pic", L"1"},
         Rect(1, 1, 3, 2.5)},
    };
    for (const Case& c : cases) {
        svtrtest::ScopedTempDir dir;
        const std::string zipPath =
            makePackage(dir.path(), {{"ppt/slideLayouts/slideLayout1.xml", slidePart(c.tree, "", "p:sldLayout")}});
        ChilkatZip zip(wide(zipPath));
        SlideLayout layout(L"ppt/slideLayouts/slideLayout1.xml", &zip);
        // Labels any failure with the case name.
        SCOPED_TRACE(c.name);
        EXPECT_RECT_NEAR(c.expected, layout.GetTarget(c.ph), 1e-9);
    }
}

TEST(SlideLayoutTest, RefusesMalformedPlaceholderShapes)
{
    const long in = 914400;
    // A single shape carrying two p:ph elements.
    const std::string twoPlaceholders = layoutShape("<p:ph type=\"pic\" idx=\"1\"/><p:ph type=\"pic\" idx=\"2\"/>",
                                                    xfrm(in, in, in, in));
    // An a:xfrm with an offset but no extent; the next one has an offset without y.
    const std::string noExt = layoutShape("<p:ph type=\"pic\" idx=\"1\"/>", "<a:xfrm><a:off x=\"1\" y=\"1\"/></a:xfrm>");
    const std::string noY = layoutShape("<p:ph type=\"pic\" idx=\"1\"/>",
                                        "<a:xfrm><a:off x=\"1\"/><a:ext cx=\"1\" cy=\"1\"/></a:xfrm>");
    for (const std::string& tree : {twoPlaceholders, noExt, noY}) {
        svtrtest::ScopedTempDir dir;
        const std::string zipPath =
            makePackage(dir.path(), {{"ppt/slideLayouts/slideLayout1.xml", slidePart(tree, "", "p:sldLayout")}});
        ChilkatZip zip(wide(zipPath));
        SlideLayout layout(L"ppt/slideLayouts/slideLayout1.xml", &zip);
        // Each malformed match throws instead of returning a partial rectangle.
        EXPECT_THROW(layout.GetTarget(PlaceHolderInfo{L"pic", L"1"}), UnexpectedStructureException) << tree;
    }
}

} // namespace
} // namespace pptxtest
