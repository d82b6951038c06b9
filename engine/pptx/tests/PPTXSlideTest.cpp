// The slide part reader on hand-written packages: keys, sharing, placeholders, backgrounds,
// uses that cannot be sized, embedded objects and packages, unresolvable references.
#include "ForwardingZip.h"
#include "PptxTestSupport.h"

#include "package/xml/XMLExceptions.h"

#include <map>

namespace pptxtest {
namespace {

// EMU per inch, the unit of every offset and extent in the parts.
const long kIn = 914400;

// Truncates toward zero: 1.5 inches gives "1371600".
std::string emu(double inches)
{
    return std::to_string(static_cast<long>(inches * kIn));
}

// The offset and extent in EMU as one space-separated string, handed to pic as a picture's
// position.
std::string box(double x, double y, double cx, double cy)
{
    return emu(x) + " " + emu(y) + " " + emu(cx) + " " + emu(cy);
}

const std::string kSlideRels = "ppt/slides/_rels/";
const std::string kImage = rel("rId1", "image", "../media/image1.png");
const std::string kLayoutRel = rel("rId9", "slideLayout", "../slideLayouts/slideLayout1.xml");

// Each package declares two slides, a layout and a notes slide in its content types, and always
// carries two PNG parts. The content types go in front of the given parts, and the temporary
// directory owns the written file.
struct Package {
    svtrtest::ScopedTempDir dir;
    std::string path;
    explicit Package(Parts parts)
    {
        parts.insert(parts.begin(), {"[Content_Types].xml",
                                     contentTypes({{"ppt/slides/slide1.xml", "slide+xml"},
                                                   {"ppt/slides/slide2.xml", "slide+xml"},
                                                   {"ppt/slideLayouts/slideLayout1.xml", "slideLayout+xml"},
                                                   {"ppt/notesSlides/notesSlide1.xml", "notesSlide+xml"}})});
        parts.push_back({"ppt/media/image1.png", pngBytes(1)});
        parts.push_back({"ppt/media/image2.png", pngBytes(2)});
        path = makePackage(dir.path(), parts);
    }
};

// Opens the package and reads the listed parts in the given order through one readParts call; the
// archive is kept as a member so it outlives the reading.
struct Reading {
    TestStream stream;
    RecordingFactory factory;
    ReadResult result;
    std::unique_ptr<ChilkatZip> zip;
    Reading(const Package& package, const std::vector<std::string>& parts)
    {
        zip.reset(new ChilkatZip(wide(package.path)));
        std::vector<svstring> names;
        for (const std::string& part : parts)
            names.push_back(wide(part));
        readParts(*zip, stream, factory, names, result);
    }
};

TEST(PPTXSlideTest, KeysCountEveryPictureElementAndSkipObjectPreviews)
{
    // A picture inside an embedded object's frame: it takes a place in the count of pictures, but
    // no use is expected for it.
    const std::string frame =
        "<p:graphicFrame><p:nvGraphicFramePr/><p:xfrm/><a:graphic><a:graphicData uri=\"ole\">"
        "<p:oleObj r:id=\"rId5\" progId=\"Excel.Sheet.12\"><p:embed/>" +
        pic("rId1", box(0, 0, 1, 1)) + "</p:oleObj></a:graphicData></a:graphic></p:graphicFrame>";
    const std::string tree =
        pic("rId1", box(0, 0, 1, 1)) + frame + "<p:grpSp><p:nvGrpSpPr/><p:grpSpPr/>" + pic("rId1", box(1, 0, 1, 1)) +
        pic("rId1", box(2, 0, 1, 1)) + "</p:grpSp>" + pic("rId1", box(3, 0, 1, 1)) +
        "<mc:AlternateContent><mc:Choice Requires=\"p14\">" + pic("rId1", box(4, 0, 1, 1)) + "</mc:Choice><mc:Fallback>" +
        pic("rId1", box(5, 0, 1, 1)) + "</mc:Fallback></mc:AlternateContent>";
    Package package({{"ppt/slides/slide1.xml", slidePart(tree)}, {kSlideRels + "slide1.xml.rels", relsPart(kImage)}});
    Reading reading(package, {"ppt/slides/slide1.xml"});

    std::vector<std::string> keys;
    for (const PPTXPicInfo& use : reading.result.uses)
        keys.push_back(narrow(use.subLocation));
    // Keys number every p:pic in the part in document order, seven in all. The object's picture
    // takes index 1 without a use, and both branches of the alternate content count.
    EXPECT_EQ((std::vector<std::string>{"pic:0:7", "pic:2:7", "pic:3:7", "pic:4:7", "pic:5:7", "pic:6:7"}), keys);
    ASSERT_EQ(1, reading.stream.count());
    RecordingImage& image = reading.stream.image(0);
    EXPECT_EQ(optfmt_PNG, image.format);
    EXPECT_FALSE(image.noJpeg);
    EXPECT_EQ(77, image.dpi) << "the picture gets the stream's resolution";
    // The fourth use is the picture at box(3, 0, 1, 1): left 3 and top 0 plus an extent of 1 give
    // (3, 0, 4, 1).
    EXPECT_RECT_NEAR(Rect(3, 0, 4, 1), image.uses[3].target, 1e-9);
    // Without a legacy drawing the object registers no preview, so the picture is also
    // shown where nothing sized it: six sized uses and one unsized.
    ASSERT_EQ(7u, image.uses.size());
    EXPECT_EQ(1, unsizedCount(image));
}

TEST(PPTXSlideTest, OnePictureForAPartUsedAcrossParts)
{
    // Slide 2 refers to the same part by an absolute target and the layout by a relative one; both
    // must resolve to the one path.
    Package package({{"ppt/slides/slide1.xml", slidePart(pic("rId1", box(1, 1, 2, 1)))},
                     {kSlideRels + "slide1.xml.rels", relsPart(kImage)},
                     {"ppt/slides/slide2.xml", slidePart(pic("rId3", box(0, 0, 4, 2)))},
                     {kSlideRels + "slide2.xml.rels", relsPart(rel("rId3", "image", "/ppt/media/image1.png"))},
                     {"ppt/slideLayouts/slideLayout1.xml", slidePart(pic("rId1", box(0, 0, 1, 1)), "", "p:sldLayout")},
                     {"ppt/slideLayouts/_rels/slideLayout1.xml.rels", relsPart(kImage)}});
    Reading reading(package, {"ppt/slides/slide1.xml", "ppt/slides/slide2.xml", "ppt/slideLayouts/slideLayout1.xml"});

    ASSERT_EQ(1, reading.stream.count());
    const std::vector<PPTXPicInfo>& uses = reading.result.uses;
    ASSERT_EQ(3u, uses.size());
    for (size_t i = 0; i < uses.size(); ++i) {
        EXPECT_EQ(L"ppt/media/image1.png", uses[i].imagePath);
        EXPECT_EQ(0, uses[i].imageIndex);
        EXPECT_EQ(static_cast<int>(i), uses[i].cropIndex);
        // Only the first use reads the picture's format; the later uses of the same picture leave
        // it 0, and their crop indices count up from 0.
        EXPECT_EQ(i == 0 ? optfmt_PNG : 0, uses[i].format) << "only the first use sniffs the part";
    }
    EXPECT_EQ(L"rId3", uses[1].relId);
    EXPECT_EQ(L"ppt/slides/slide2.xml", uses[1].partPath);
    EXPECT_RECT_NEAR(Rect(0, 0, 4, 2), reading.stream.image(0).uses[1].target, 1e-9);
}

TEST(PPTXSlideTest, PlaceholderPicturesTakeTheLayoutsPosition)
{
    // The layout's picture placeholder sits at (1, 1) inches with a size of 2 by 1.5, so the
    // rectangle it passes on is (1, 1, 3, 2.5).
    const std::string layout = slidePart(
        "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"pic\" idx=\"1\"/></p:nvPr>"
        "</p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" + emu(1) + "\" y=\"" + emu(1) + "\"/><a:ext cx=\"" + emu(2) +
            "\" cy=\"" + emu(1.5) + "\"/></a:xfrm></p:spPr></p:sp>",
        "", "p:sldLayout");
    struct Case {
        const char* name;
        std::string picture;
        bool registered;
        Rect target;
    };
    // A picture with its own transform keeps it even when zero-sized and even when the layout has
    // no shape of its idx. With neither a transform nor a matching layout shape, or with two
    // transforms, no use is expected.
    const Case cases[] = {
        {"matching placeholder", pic("rId1", "", "<a:stretch/>", "<p:ph type=\"pic\" idx=\"1\"/>"), true,
         Rect(1, 1, 3, 2.5)},
        {"no layout shape of that idx", pic("rId1", "", "<a:stretch/>", "<p:ph type=\"pic\" idx=\"5\"/>"), false, Rect()},
        {"own degenerate transform", pic("rId1", box(2, 2, 0, 0), "<a:stretch/>", "<p:ph type=\"pic\" idx=\"5\"/>"),
         true, Rect(2, 2, 2, 2)},
        {"neither transform nor placeholder", pic("rId1", ""), false, Rect()},
        {"two transforms", pic("rId1", box(0, 0, 1, 1), "<a:stretch/><a:xfrm/>"), false, Rect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Package package({{"ppt/slides/slide1.xml", slidePart(c.picture)},
                         {kSlideRels + "slide1.xml.rels", relsPart(kImage + kLayoutRel)},
                         {"ppt/slideLayouts/slideLayout1.xml", layout}});
        Reading reading(package, {"ppt/slides/slide1.xml"});
        ASSERT_EQ(c.registered ? 1u : 0u, reading.result.uses.size());
        if (c.registered)
            EXPECT_RECT_NEAR(c.target, reading.stream.image(0).uses[0].target, 1e-9);
    }

    // A layout whose placeholder shape holds two p:ph is refused, and with it the slide.
    {
        // The layout shape holds two p:ph; the exception raised while matching the slide's
        // placeholder ends the whole reading.
        Package refused({{"ppt/slides/slide1.xml",
                          slidePart(pic("rId1", "", "<a:stretch/>", "<p:ph type=\"pic\" idx=\"1\"/>"))},
                         {kSlideRels + "slide1.xml.rels", relsPart(kImage + kLayoutRel)},
                         {"ppt/slideLayouts/slideLayout1.xml",
                          slidePart("<p:sp><p:nvSpPr><p:nvPr><p:ph type=\"pic\" idx=\"1\"/><p:ph idx=\"2\"/></p:nvPr>"
                                    "</p:nvSpPr></p:sp>",
                                    "", "p:sldLayout")}});
        EXPECT_THROW(Reading(refused, {"ppt/slides/slide1.xml"}), UnexpectedStructureException);
    }

    // A layout's own placeholder picture has no layout to inherit from.
    Package onLayout({{"ppt/slideLayouts/slideLayout1.xml",
                       slidePart(pic("rId1", "", "<a:stretch/>", "<p:ph type=\"pic\" idx=\"1\"/>"), "", "p:sldLayout")},
                      {"ppt/slideLayouts/_rels/slideLayout1.xml.rels", relsPart(kImage)}});
    Reading reading(onLayout, {"ppt/slideLayouts/slideLayout1.xml"});
    EXPECT_TRUE(reading.result.uses.empty());
}

TEST(PPTXSlideTest, Background)
{
    // srcRect values are thousandths of a percent: l 10000 and b 25000 give crop fractions of 0.1
    // left and 0.25 bottom.
    const std::string stretched =
        "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId1\"/><a:srcRect l=\"10000\" b=\"25000\"/><a:stretch/>"
        "</a:blipFill></p:bgPr></p:bg>";
    const std::string tiled =
        "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId1\"/><a:tile/></a:blipFill></p:bgPr></p:bg>";
    struct Case {
        const char* name;
        std::string background;
        bool registered;
    };
    // More than one background, a tiled fill, or no background at all must each leave the slide
    // with no use.
    const Case cases[] = {{"one background", stretched, true},
                          {"two backgrounds", stretched + stretched, false},
                          {"tiled", tiled, false},
                          {"none", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Package package({{"ppt/slides/slide1.xml", slidePart("", c.background)},
                         {kSlideRels + "slide1.xml.rels", relsPart(kImage)}});
        Reading reading(package, {"ppt/slides/slide1.xml"});
        ASSERT_EQ(c.registered ? 1u : 0u, reading.result.uses.size());
        if (!c.registered)
            continue;
        EXPECT_EQ(L"bkg:0:1", reading.result.uses[0].subLocation);
        EXPECT_RECT_NEAR(Rect(0.1, 0, 0, 0.25), reading.stream.image(0).uses[0].crop, 1e-9);
        // A background is expected to target the whole slide, 10 by 7.5 inches.
        EXPECT_RECT_NEAR(Rect(0, 0, 10, 7.5), reading.stream.image(0).uses[0].target, 1e-9);
    }
}

// Slide 2 shows image1 in a plain picture element; each case adds a use of image1 that no
// reader can size. The picture must then carry exactly one unsized use besides its sized one.
TEST(PPTXSlideTest, AUseThatCannotBeSizedKeepsThePictureWhole)
{
    // This shape has a transform, but its fill is tiled, so the picture still has no size.
    const std::string tiledShape =
        "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>"
        "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/></a:xfrm><a:blipFill><a:blip r:embed=\"rId1\"/>"
        "<a:tile/></a:blipFill></p:spPr></p:sp>";
    // No transform: a shape fill has no picture rectangle to read.
    const std::string shapeFill =
        "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>"
        "<a:blipFill><a:blip r:embed=\"rId1\"/><a:stretch/></a:blipFill></p:spPr></p:sp>";
    struct Case {
        const char* name;
        std::string slide1Tree; // read before slide 2
        std::string slide2Extra; // read after the sized use
        std::string notesRels;   // the relationship part of a notes slide showing image1 ("" for none)
        int unsized;
    };
    const std::string notes = "ppt/notesSlides/_rels/notesSlide1.xml.rels";
    // However many unsized uses a case adds, the picture gets exactly one unsized use.
    const Case cases[] = {
        {"nothing else", "", "", "", 0},
        {"tiled shape fill in an earlier part", tiledShape, "", "", 1},
        {"shape fill after the picture", "", shapeFill, "", 1},
        {"tiled picture element", pic("rId1", box(0, 0, 1, 1), "<a:tile/>"), "", "", 1},
        {"notes slide", "", "", notes, 1},
        {"notes slide, its relationship part spelled in capitals", "", "", "ppt/notesSlides/_RELS/notesSlide1.xml.RELS",
         1},
        // Not a relationship part: no reader sees its relationships.
        {"notes slide, its relationships outside a _rels folder", "", "", "ppt/notesSlides/notesSlide1.xml.rels", 0},
        {"picture with two crops", "", pic("rId1", box(0, 0, 1, 1), "<a:srcRect l=\"1\"/><a:srcRect t=\"1\"/>"),
         "", 1},
        {"placeholder without position", pic("rId1", "", "<a:stretch/>", "<p:ph type=\"pic\" idx=\"9\"/>"), "", "",
         1},
        {"two such uses", tiledShape + shapeFill, shapeFill, notes, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parts parts{{"ppt/slides/slide1.xml", slidePart(c.slide1Tree)},
                    {kSlideRels + "slide1.xml.rels", relsPart(kImage)},
                    {"ppt/slides/slide2.xml", slidePart(pic("rId1", box(1, 1, 2, 1), "<a:srcRect l=\"50000\"/>") +
                                                        c.slide2Extra)},
                    {kSlideRels + "slide2.xml.rels", relsPart(kImage)}};
        // The notes slide is added only in cases that name its relationship part; it is never
        // among the parts read, so only the scan can see it.
        if (!c.notesRels.empty()) {
            parts.push_back({"ppt/notesSlides/notesSlide1.xml", slidePart(pic("rId1", box(0, 0, 5, 5)), "", "p:notes")});
            parts.push_back({c.notesRels, relsPart(kImage)});
        }
        Package package(parts);
        Reading reading(package, {"ppt/slides/slide1.xml", "ppt/slides/slide2.xml"});

        ASSERT_EQ(1, reading.stream.count());
        // When slide2Extra adds a p:pic, the part holds two pictures, and the key of the sized use
        // ends in 2.
        const int pictures = c.slide2Extra.find("<p:pic>") != std::string::npos ? 2 : 1;
        const PPTXPicInfo* sized =
            findUse(reading.result.uses, "ppt/slides/slide2.xml", "pic:0:" + std::to_string(pictures));
        ASSERT_NE(nullptr, sized);
        RecordingImage& image = reading.stream.image(0);
        // l 50000 is half the width, so the crop is (0.5, 0, 0, 0); box(1, 1, 2, 1) gives the
        // target (1, 1, 3, 2).
        EXPECT_RECT_NEAR(Rect(0.5, 0, 0, 0), image.uses.at(static_cast<size_t>(sized->cropIndex)).crop, 1e-9);
        EXPECT_RECT_NEAR(Rect(1, 1, 3, 2), image.uses.at(static_cast<size_t>(sized->cropIndex)).target, 1e-9);
        EXPECT_EQ(c.unsized, unsizedCount(image));
        // The picture holds every use the readers report plus the unsized one, when there is one.
        EXPECT_EQ(image.uses.size(), reading.result.uses.size() + static_cast<size_t>(c.unsized));
    }
}

TEST(PPTXSlideTest, UnresolvableReferencesAreSkipped)
{
    // In turn: an empty id, an id with no relationship, a target that is not in the package, an
    // external target, and a target that names no part.
    const std::string tree = pic("", box(0, 0, 1, 1)) + pic("rId7", box(0, 0, 1, 1)) + pic("rId2", box(0, 0, 1, 1)) +
                             pic("rId3", box(0, 0, 1, 1)) + pic("rId4", box(0, 0, 1, 1));
    Package package({{"ppt/slides/slide1.xml", slidePart(tree)},
                     {kSlideRels + "slide1.xml.rels",
                      relsPart(rel("rId2", "image", "../media/missing.png") +
                               "<Relationship Id=\"rId3\" Type=\"" + kRelType +
                               "image\" Target=\"http://example.com/a.png\" TargetMode=\"External\"/>" +
                               rel("rId4", "image", "NULL"))},
                     // A custom XML item whose relationship part is no XML at all: not needed, no failure.
                     {"customXml/item1.xml", "not xml"},
                     {"customXml/_rels/item1.xml.rels", "not xml either"},
                     // A slide without a relationship part refers to nothing.
                     {"ppt/slides/slide2.xml", slidePart(pic("rId1", box(0, 0, 1, 1)))}});
    // Slide 2 has no relationship part, so its rId1 resolves to nothing and yields no use.
    Reading reading(package, {"ppt/slides/slide1.xml", "ppt/slides/slide2.xml"});
    EXPECT_TRUE(reading.result.uses.empty());
    EXPECT_EQ(0, reading.stream.count());
}

TEST(PPTXSlideTest, MissingOrMalformedPartFails)
{
    Package package(Parts{{"ppt/slides/slide1.xml", "<p:sld"}});
    // A malformed part and an absent part both throw; each attempt opens the archive afresh.
    for (const char* part : {"ppt/slides/slide1.xml", "ppt/slides/slide9.xml"}) {
        ChilkatZip zip(wide(package.path));
        TestStream stream;
        RecordingFactory factory;
        ReadResult result;
        EXPECT_THROW(readParts(zip, stream, factory, {wide(part)}, result), Exception) << part;
    }
}

// A frame at (1, 2) inches, 3 by 1.5 in size; the lock elements, if any, go inside
// p:cNvGraphicFramePr.
std::string oleFrame(int id, const std::string& object, const std::string& locks = "")
{
    return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Object " +
           std::to_string(id) + "\"/><p:cNvGraphicFramePr>" + locks +
           "</p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"" + emu(1) + "\" y=\"" + emu(2) +
           "\"/><a:ext cx=\"" + emu(3) + "\" cy=\"" + emu(1.5) +
           "\"/></p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/presentationml/2006/ole\">" +
           object + "</a:graphicData></a:graphic></p:graphicFrame>";
}

std::string oleObj(const std::string& spid, const std::string& relId, const std::string& progId,
                   const std::string& extra = "")
{
    // The spid links the object to the VML shape of the same id, and r:id names its payload.
    return "<p:oleObj spid=\"" + spid + "\" r:id=\"" + relId + "\" progId=\"" + progId + "\"" + extra +
           "><p:embed/></p:oleObj>";
}

// o:relid resolves through the drawing's own relationship part; the crop attributes are appended
// to v:imagedata as given.
std::string vmlShape(const std::string& id, const std::string& relId, const std::string& crop = "")
{
    return "<v:shape id=\"" + id + "\" type=\"#_x0000_t75\" style=\"position:absolute\"><v:imagedata o:relid=\"" +
           relId + "\" o:title=\"\"" + crop + "/></v:shape>";
}

TEST(PPTXSlideTest, EmbeddedObjects)
{
    NestedProbeScope probe;
    const std::string table =
        "<p:graphicFrame><p:nvGraphicFramePr/><p:xfrm/><a:graphic><a:graphicData uri=\"table\"><a:tbl/></a:graphicData>"
        "</a:graphic></p:graphicFrame>";
    const std::string alternate =
        "<mc:AlternateContent><mc:Choice Requires=\"v\">" + oleObj("_x0000_s1", "rId3", "PowerPoint.Show.12") +
        "</mc:Choice><mc:Fallback>" + oleObj("_x0000_s99", "rId3", "Other") + "</mc:Fallback></mc:AlternateContent>";
    // The table frame takes element index 0. Frames 15 and 16 are expected to yield no object,
    // leaving five objects from frames 10 to 14.
    const std::string tree =
        table + oleFrame(10, alternate, "<a:graphicFrameLocks noChangeAspect=\"0\"/>") +
        oleFrame(11, oleObj("_x0000_s2", "rId4", "Package")) +
        oleFrame(12, oleObj("_x0000_s3", "rId4", "AcroExch.Document.DC")) +
        oleFrame(13, oleObj("_x0000_s4", "rId4", "acrobat document", " showAsIcon=\"1\"")) +
        oleFrame(14, oleObj("_x0000_s5", "rId4", "Word.Document.12")) +      // unknown preview format
        oleFrame(15, oleObj("_x0000_s404", "rId4", "Word.Document.12")) +    // no such shape
        oleFrame(16, oleObj("_x0000_s6", "rId8", "Word.Document.12")) +      // payload missing
        pic("rId1", box(0, 0, 1, 1));
    const std::string vml =
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\">" +
        vmlShape("_x0000_s1", "rId1", " croptop=\"6554f\" cropright=\"32768f\"") + vmlShape("_x0000_s99", "rId2") +
        vmlShape("_x0000_s2", "rId2") + vmlShape("_x0000_s3", "rId2") + vmlShape("_x0000_s4", "rId2") +
        vmlShape("_x0000_s5", "rId3") + vmlShape("_x0000_s6", "rId2") + "</xml>";
    Package package(
        {{"ppt/slides/slide1.xml", slidePart(tree)},
         {kSlideRels + "slide1.xml.rels",
          relsPart(kImage + rel("rId2", "vmlDrawing", "../drawings/vmlDrawing1.vml") +
                   rel("rId3", "package", "../embeddings/deck.pptx") +
                   rel("rId4", "oleObject", "../embeddings/oleObject1.bin") +
                   rel("rId8", "oleObject", "../embeddings/gone.bin"))},
         {"ppt/drawings/vmlDrawing1.vml", vml},
         {"ppt/drawings/_rels/vmlDrawing1.vml.rels",
          relsPart(rel("rId1", "image", "../media/image1.png") + rel("rId2", "image", "../media/image2.png") +
                   rel("rId3", "image", "../media/image3.gif"))},
         {"ppt/media/image3.gif", "GIF89a-not-optimizable"},
         {"ppt/embeddings/deck.pptx", "PK\x03\x04 a presentation"},
         {"ppt/embeddings/oleObject1.bin", "object"}});
    Reading reading(package, {"ppt/slides/slide1.xml"});

    // The presentation in both branches of the alternate content is read once.
    ASSERT_EQ(1u, reading.result.nested.size());
    EXPECT_EQ(L"ppt/embeddings/deck.pptx", reading.result.nested[0]->partName);
    EXPECT_EQ((std::vector<size_t>{19}), NestedProbe::reads());

    const std::vector<OOEmbeddedInfo>& objects = reading.result.objects;
    ASSERT_EQ(5u, objects.size());
    const OOEmbeddedInfo& show = objects[0];
    // The table frame counts as element 0, so the object in frame 10 is element 1.
    EXPECT_EQ(1, show.elementIndex) << "the table frame counts";
    EXPECT_EQ(L"ppt/slides/slide1.xml", show.containerPartPath);
    EXPECT_EQ(L"ppt/drawings/vmlDrawing1.vml", show.partPath);
    EXPECT_EQ(L"_x0000_s1", show.shapeId) << "attributes come from the mc:Choice branch";
    EXPECT_EQ(L"rId3", show.objectRelId);
    EXPECT_EQ(L"ppt/embeddings/deck.pptx", show.objectPartPath);
    EXPECT_EQ(L"10", show.cNvPrId);
    EXPECT_EQ(L"Object 10", show.cNvPrName);
    EXPECT_EQ(L"0", show.noChangeAspect);
    EXPECT_EQ(emu(1), narrow(show.offX));
    EXPECT_EQ(emu(2), narrow(show.offY));
    EXPECT_EQ(emu(3), narrow(show.extCx));
    EXPECT_EQ(emu(1.5), narrow(show.extCy));
    EXPECT_TRUE(show.keepUnflattened) << "an embedded presentation stays an object";
    EXPECT_EQ(L"ppt/media/image1.png", show.imagePath);
    EXPECT_EQ(L"rId1", show.relId);
    EXPECT_EQ(L"../media/image1.png", show.imageTarget);
    EXPECT_TRUE(show.subLocation.empty());

    struct Flags {
        bool showAsIcon;
        bool isAcrobat;
    };
    // Expected per object, in frame order: the presentation has neither flag, the package shows as
    // an icon, AcroExch is Acrobat, a lower-case "acrobat document" progId with showAsIcon counts
    // only as an icon, and the Word document has neither.
    const Flags flags[] = {{false, false}, {true, false}, {false, true}, {true, false}, {false, false}};
    for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(flags[i].showAsIcon, objects[i].showAsIcon) << i;
        EXPECT_EQ(flags[i].isAcrobat, objects[i].isAcrobat) << i;
    }
    EXPECT_EQ(L"1", objects[1].noChangeAspect) << "no lock element";

    // image1: the picture element on the slide and the presentation's preview share one
    // picture, made without JPEG because a preview uses it; image2: the previews of three
    // objects; image3 (GIF) is recorded but makes no picture.
    ASSERT_EQ(2, reading.stream.count());
    RecordingImage& shared = reading.stream.image(show.imageIndex);
    EXPECT_TRUE(shared.noJpeg);
    ASSERT_EQ(2u, shared.uses.size());
    const Use& preview = shared.uses.at(static_cast<size_t>(show.cropIndex));
    // Crops written with the "f" suffix are in 65536ths: croptop 6554f gives 6554/65536 from the
    // top, and cropright 32768f gives 0.5 from the right.
    EXPECT_RECT_NEAR(Rect(0, 6554.0 / 65536, 0.5, 0), preview.crop, 1e-9);
    // The preview is expected to fill the object's frame: (1, 2) plus 3 by 1.5 gives (1, 2, 4,
    // 3.5).
    EXPECT_RECT_NEAR(Rect(1, 2, 4, 3.5), preview.target, 1e-9);
    EXPECT_EQ(show.imageIndex, reading.result.uses.at(0).imageIndex);
    // The package and Acrobat objects both preview image2 and so share one picture, which is
    // expected to carry three uses.
    EXPECT_EQ(objects[1].imageIndex, objects[2].imageIndex);
    EXPECT_TRUE(reading.stream.image(objects[1].imageIndex).noJpeg);
    EXPECT_EQ(3u, reading.stream.image(objects[1].imageIndex).uses.size());
    // The Word object's preview is the GIF, which is expected to make no picture and to keep an
    // unknown format.
    EXPECT_EQ(optfmt_Unknown, objects[4].format);
}

// Forwards to the package and counts the extractions of each part.
class CountingZip : public svtrtest::ForwardingZip {
public:
    explicit CountingZip(const std::string& path) : ForwardingZip(wide(path)) {}
    void Extract(const std::wstring& name, TempFile& file) override
    {
        // The count is keyed by part name so the test can check each picture part on its own.
        ++extractions[narrow(name)];
        ForwardingZip::Extract(name, file);
    }

    std::map<std::string, int> extractions;
};

// The format of a new picture is read from the file it is made from: a picture element's part
// and an object's preview are each extracted once.
TEST(PPTXSlideTest, APicturePartIsExtractedOnce)
{
    const std::string vml =
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\">" +
        vmlShape("_x0000_s2", "rId2") + "</xml>";
    Package package(
        {{"ppt/slides/slide1.xml",
          slidePart(pic("rId1", box(0, 0, 1, 1)) + oleFrame(11, oleObj("_x0000_s2", "rId4", "Package")) +
                    pic("rId1", box(1, 0, 1, 1)))},
         {kSlideRels + "slide1.xml.rels",
          relsPart(kImage + rel("rId2", "vmlDrawing", "../drawings/vmlDrawing1.vml") +
                   rel("rId4", "oleObject", "../embeddings/oleObject1.bin"))},
         {"ppt/drawings/vmlDrawing1.vml", vml},
         {"ppt/drawings/_rels/vmlDrawing1.vml.rels", relsPart(rel("rId2", "image", "../media/image2.png"))},
         {"ppt/embeddings/oleObject1.bin", "object"}});
    CountingZip zip(package.path);
    TestStream stream;
    RecordingFactory factory;
    ReadResult result;
    readParts(zip, stream, factory, {L"ppt/slides/slide1.xml"}, result);

    ASSERT_EQ(2, stream.count());
    ASSERT_EQ(1u, result.objects.size());
    EXPECT_EQ(optfmt_PNG, result.objects[0].format);
    ASSERT_EQ(2u, result.uses.size());
    EXPECT_EQ(optfmt_PNG, result.uses[0].format);
    const struct {
        const char* part;
        int imageIndex;
        std::string bytes;
    } pictures[] = {{"ppt/media/image1.png", result.uses[0].imageIndex, pngBytes(1)},
                    {"ppt/media/image2.png", result.objects[0].imageIndex, pngBytes(2)}};
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.part);
        // The format is read from the extracted copy; a second extraction of the part would mean
        // the format was sniffed separately.
        EXPECT_EQ(1, zip.extractions[p.part]);
        RecordingImage& image = stream.image(p.imageIndex);
        EXPECT_EQ(optfmt_PNG, image.format);
        const std::vector<unsigned char> held = svtrtest::readFile(toUTF8Path(image.file->name()));
        // The picture's file must hold the whole part, byte for byte.
        EXPECT_EQ(p.bytes, std::string(held.begin(), held.end())) << "the picture holds the whole part";
    }
}

TEST(PPTXSlideTest, NoVmlDrawingMeansNoObjects)
{
    // The slide's relationships name no vmlDrawing, so neither an object nor a use of the picture
    // inside p:oleObj is expected.
    Package package({{"ppt/slides/slide1.xml",
                      slidePart(oleFrame(10, "<p:oleObj spid=\"_x0000_s1\" r:id=\"rId4\" progId=\"Word.Document.12\">"
                                             "<p:embed/>" + pic("rId1", box(1, 2, 3, 1.5)) + "</p:oleObj>"))},
                     {kSlideRels + "slide1.xml.rels",
                      relsPart(kImage + rel("rId4", "oleObject", "../embeddings/oleObject1.bin"))},
                     {"ppt/embeddings/oleObject1.bin", "object"}});
    Reading reading(package, {"ppt/slides/slide1.xml"});
    EXPECT_TRUE(reading.result.objects.empty());
    EXPECT_TRUE(reading.result.uses.empty());
    EXPECT_EQ(0, reading.stream.count());
}

} // namespace
} // namespace pptxtest
