// Legacy VML drawings: finding an object's shape, reading and writing its preview crop,
// removing shapes, and deciding whether a shape is plain enough to become a picture.
#include "optim_TestSupport.h"

#include "TestSupport.h"
#include "optimize/VmlDrawing.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ChilkatZip.h"
#include "records/OOEmbeddedInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace svtrengine;
using namespace optimtest;

namespace {

// The VML part's name in the package; load() also pairs it with its relationships part.
const char kVmlPart[] = "ppt/drawings/vmlDrawing1.vml";

// The picture-frame shape type that shape() refers to through "#_x0000_t75"; it has no fill or
// line attributes.
const char kPlainType[] = "<v:shapetype id=\"_x0000_t75\" coordsize=\"21600,21600\" o:spt=\"75\">"
                          "<v:path o:extrusionok=\"f\"/></v:shapetype>\n";

// Wraps the shapes in a root element that declares the v, o and x prefixes, with the shape type
// placed before them; passing "" as shapetype leaves the type undefined.
std::string vml(const std::string& shapes, const std::string& shapetype = kPlainType)
{
    return "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\""
           " xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\n"
           "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"1\"/></o:shapelayout>\n" +
           shapetype + shapes + "</xml>";
}

// With no argument, the picture refers to rId1, the internal image relationship set up by load().
std::string imagedata(const std::string& attributes = "o:relid=\"rId1\"")
{
    return "<v:imagedata " + attributes + "/>";
}

// A shape with the given id, extra attributes and children.
std::string shape(const std::string& id, const std::string& attributes, const std::string& children)
{
    // Every shape made here points its type at the plain picture frame; tests that need other
    // types build their shapes by hand.
    return "<v:shape id=\"" + id + "\" type=\"#_x0000_t75\" " + attributes + ">" + children + "</v:shape>\n";
}

// Each test loads a fresh package into its own temporary directory and reads it through a new
// ChilkatZip and VmlDrawing.
class VmlDrawingTest : public ::testing::Test {
protected:
    // Packs the VML part with its relationships (rId1 a picture, rId9 external) and loads it.
    void load(const std::string& shapes, const std::string& shapetype = kPlainType)
    {
        package = dir.file("deck.pptx");
        // rId1 resolves to a part that exists; rId9 is external, so it has no part to resolve to.
        // The media part's bytes are not a real image, because these tests only follow the
        // reference.
        makePackage(package,
                    {{kVmlPart, vml(shapes, shapetype)},
                     {"ppt/drawings/_rels/vmlDrawing1.vml.rels",
                      relsPart(std::string("<Relationship Id=\"rId1\" Type=\"") + kImageType +
                               "\" Target=\"../media/image1.emf\"/><Relationship Id=\"rId9\" Type=\"" + kImageType +
                               "\" Target=\"http://example.com/a.png\" TargetMode=\"External\"/>")},
                     {"ppt/media/image1.emf", "EMF"}});
        // The zip must stay open for as long as the drawing is used, because Save() and later
        // reloads write to and read from this same object.
        zip.reset(new ChilkatZip(wide(package)));
        drawing.reset(new VmlDrawing);
        drawing->Load(zip.get(), wide(kVmlPart));
    }

    // Only the shape id and element index are set. The ACropIsWrittenToTheShapeItWasReadFrom test
    // shows that the index does not choose the shape.
    static OOEmbeddedInfo object(const std::string& shapeId, int elementIndex = 0)
    {
        OOEmbeddedInfo info;
        info.shapeId = wide(shapeId);
        info.elementIndex = elementIndex;
        return info;
    }

    svtrtest::ScopedTempDir dir;
    std::string package;
    std::unique_ptr<ChilkatZip> zip;
    std::unique_ptr<VmlDrawing> drawing;
};

std::string detailOf(const Exception& e)
{
    // An exception without a detail gives an empty string, so the comparison then fails with a
    // readable value instead of crashing.
    return e.detail() ? narrow(e.detail()->description()) : std::string();
}

TEST_F(VmlDrawingTest, FlattenCheckKeepsShapesThatAreMoreThanAPlainPicture)
{
    const std::string plainLock = "<o:lock v:ext=\"edit\" aspectratio=\"t\"/>";
    struct Case {
        const char* id;
        std::string attributes;
        std::string children;
        bool keep;
    };
    // Only the direct children and the shape's own attributes are examined. Fill and stroke count
    // as plain only when they are switched off with "f" or "false", and the match is
    // case-sensitive, so "False" keeps the shape. Locks count as plain only with the edit
    // extension or an aspect ratio of t. An unreadable crop such as croptop="x" does not keep the
    // shape.
    const Case cases[] = {
        {"plain", "style=\"width:10pt\" o:spid=\"_x0000_s1025\"",
         plainLock + "<v:fill o:detectmouseclick=\"t\"/>" +
             imagedata("o:relid=\"rId1\" o:title=\"\" cropleft=\"1f\" croptop=\"x\" cropright=\"2f\" cropbottom=\"3f\""),
         false},
        {"filled", "filled=\"f\"", imagedata(), true},
        {"stroked", "stroked=\"f\"", imagedata(), true},
        {"nsOnShape", "xmlns:w=\"urn:schemas-microsoft-com:office:word\"", imagedata(), true},
        {"nsOnFill", "", "<v:fill xmlns:w=\"urn:schemas-microsoft-com:office:word\"/>" + imagedata(), true},
        {"spacing", "", "\n  <!-- note -->\n  " + plainLock + "\n  " + imagedata() + "\n", false},
        {"path", "", "<v:path o:connecttype=\"rect\"/>" + imagedata(), true},
        {"textbox", "", "<v:textbox/>" + imagedata(), true},
        {"vlock", "", "<v:lock v:ext=\"edit\" position=\"false\" selection=\"f\" grouping=\"f\"/>" + imagedata(), false},
        {"fillOnF", "", "<v:fill on=\"f\"/>" + imagedata(), false},
        {"fillOnFalse", "", "<v:fill on=\"false\"/>" + imagedata(), false},
        {"fillOnT", "", "<v:fill on=\"t\"/>" + imagedata(), true},
        {"fillOnTrue", "", "<v:fill on=\"true\"/>" + imagedata(), true},
        {"fillOnFalseCapital", "", "<v:fill on=\"False\"/>" + imagedata(), true},
        {"fillColor", "", "<v:fill color=\"red\"/>" + imagedata(), true},
        {"strokeOnF", "", "<v:stroke on=\"f\"/>" + imagedata(), false},
        {"strokeOnT", "", "<v:stroke on=\"t\"/>" + imagedata(), true},
        {"strokeDmc", "", "<v:stroke o:detectmouseclick=\"t\"/>" + imagedata(), true},
        {"lockAspectF", "", "<o:lock aspectratio=\"f\"/>" + imagedata(), true},
        {"lockExtView", "", "<o:lock v:ext=\"view\"/>" + imagedata(), true},
        {"lockPositionT", "", "<o:lock position=\"t\"/>" + imagedata(), true},
        {"lockRotation", "", "<o:lock rotation=\"t\"/>" + imagedata(), true},
        {"grayT", "", imagedata("o:relid=\"rId1\" grayscale=\"t\""), true},
        {"grayF", "", imagedata("o:relid=\"rId1\" grayscale=\"f\" bilevel=\"false\""), false},
        {"bilevelTrue", "", imagedata("o:relid=\"rId1\" bilevel=\"true\""), true},
        {"barePicture", "", "<v:imagedata/>", false},
        {"gain", "", imagedata("o:relid=\"rId1\" gain=\"2\""), true},
        {"blacklevel", "", imagedata("o:relid=\"rId1\" blacklevel=\"1\""), true},
        {"nestedNotExamined", "",
         std::string("<o:lock v:ext=\"edit\"><v:textbox/></o:lock><v:fill><v:path/></v:fill>") +
             "<v:imagedata o:relid=\"rId1\"><v:textbox/></v:imagedata>",
         false},
    };
    // All cases are loaded as one part, so the lookup by id must pick the right shape among many.
    std::string shapes;
    for (const Case& c : cases)
        shapes += shape(c.id, c.attributes, c.children);
    load(shapes);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        OOEmbeddedInfo info = object(c.id);
        drawing->ImageData(info, false);
        // A picture with no o:relid still passes the flatten check, but it leaves imagePath empty.
        EXPECT_EQ(std::string(c.id) == "barePicture" ? L"" : L"ppt/media/image1.emf", info.imagePath);
        EXPECT_EQ(c.keep, info.keepUnflattened);
    }
}

TEST_F(VmlDrawingTest, AMalformedPreviewShapeKeepsItsObjectEmbeddedAndUnchanged)
{
    // fillOnly has its picture only inside a fill, none has no picture, and two has two pictures.
    // Each of these makes the preview ambiguous.
    load(shape("fillOnly", "", "<v:fill>" + imagedata() + "</v:fill>") + shape("none", "", "<o:lock/>") +
         shape("two", "", imagedata() + imagedata()));
    for (const char* id : {"fillOnly", "none", "two"}) {
        SCOPED_TRACE(id);
        OOEmbeddedInfo info = object(id);
        info.relId = L"before";
        // ImageData marks each of these as kept without touching relId or imagePath.
        drawing->ImageData(info, false);
        EXPECT_TRUE(info.keepUnflattened);
        EXPECT_EQ(L"before", info.relId);
        EXPECT_EQ(L"", info.imagePath);
    }

    // The check on its own reports the missing picture child, unless the object is kept already.
    OOEmbeddedInfo notKept = object("fillOnly");
    try {
        // Called directly on an object that is not yet kept, the check throws instead of setting
        // the flag, and keepUnflattened stays false.
        drawing->CheckCanFlattenShape(notKept, drawing->ShapeElement(notKept));
        FAIL() << "a shape without its own picture passed";
    } catch (const UnexpectedStructureException& e) {
        EXPECT_EQ("pImagedata != NULL", detailOf(e));
    }
    EXPECT_FALSE(notKept.keepUnflattened);
    OOEmbeddedInfo kept = object("none");
    kept.keepUnflattened = true;
    // An object that is already kept returns early, so the shape without a picture raises nothing.
    drawing->CheckCanFlattenShape(kept, drawing->ShapeElement(kept));
    EXPECT_TRUE(kept.keepUnflattened);
}

TEST_F(VmlDrawingTest, ShapesAreFoundByIdOrElseBySpidAndTheFirstMatchWins)
{
    // Each shape has a distinct cropleft so the test can tell which one was found: 1f for the
    // first, up to 5f for the shape with only prefixed v:id and plain spid attributes.
    load(shape("first", "o:spid=\"_x0000_s1025\"", imagedata("o:relid=\"rId1\" cropleft=\"1f\"")) +
         shape("_x0000_s1025", "", imagedata("o:relid=\"rId1\" cropleft=\"2f\"")) +
         shape("dup", "", imagedata("o:relid=\"rId1\" cropleft=\"3f\"")) +
         shape("dup", "", imagedata("o:relid=\"rId1\" cropleft=\"4f\"")) +
         "<v:shape v:id=\"prefixed\" spid=\"plainspid\" o:spid=\"_x0000_s2000\">" +
         imagedata("o:relid=\"rId1\" cropleft=\"5f\"") + "</v:shape>");
    struct Case {
        const char* shapeId;
        double left; // 0 when no shape matches
    };
    // Shapes are checked in document order, each by id and then by o:spid, so the first shape's
    // o:spid wins over the second shape's id. Neither v:id nor an unprefixed spid is matched.
    const Case cases[] = {
        {"first", 1}, {"_x0000_s1025", 1} /* o:spid of an earlier shape */, {"dup", 3}, {"_x0000_s2000", 5}, {"prefixed", 0}, {"plainspid", 0},
        {"", 0}, // an object without a shape id has no shape, even where shapes lack ids
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shapeId);
        OOEmbeddedInfo info = object(c.shapeId);
        drawing->ImageData(info, false);
        // A crop is stored in 1/65536 units, so 1f reads as 1/65536. A left of 0 stands for no
        // match: the crop stays zero and the path stays empty.
        EXPECT_DOUBLE_EQ(c.left / 65536, info.crop.x1());
        EXPECT_EQ(c.left == 0 ? L"" : L"ppt/media/image1.emf", info.imagePath);
    }

    // Only the first "dup" shape is removed, so the next lookup falls through to the second one,
    // whose cropleft is 4f.
    drawing->RemoveFlattenedShapeElement(object("dup"));
    OOEmbeddedInfo second = object("dup");
    drawing->ImageData(second, false);
    EXPECT_DOUBLE_EQ(4.0 / 65536, second.crop.x1());
}

TEST_F(VmlDrawingTest, CropTextsAndPictureReferencesAreRead)
{
    struct Case {
        const char* text;
        double value;
    };
    // A value ending in "f" is divided by 65536, so 16384f gives 0.25. A plain number is taken as
    // a fraction, and a percentage is divided by 100, so 12.5% gives 0.125. A bare "f", an empty
    // value or unreadable text reads as 0.
    const Case cases[] = {
        {"16384f", 0.25}, {"65536f", 1}, {"-655f", -655.0 / 65536}, {"f", 0}, {"0.25", 0.25}, {"", 0},
        {"x", 0},
        {"50%", 0.5},     {"12.5%", 0.125},
    };
    std::string shapes;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        shapes += shape("c" + std::to_string(i), "", imagedata(std::string("o:relid=\"rId1\" croptop=\"") +
                                                               cases[i].text + "\""));
    shapes += shape("edges", "", imagedata("o:relid=\"rId1\" cropleft=\"1f\" croptop=\"2f\" cropright=\"3f\" "
                                           "cropbottom=\"4f\""));
    // rId9 is an external relationship and rId5 does not exist; neither one resolves to a part.
    shapes += shape("external", "", imagedata("o:relid=\"rId9\""));
    shapes += shape("unknown", "", imagedata("o:relid=\"rId5\""));
    load(shapes);

    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(cases[i].text);
        OOEmbeddedInfo info = object("c" + std::to_string(i));
        drawing->ImageData(info, false);
        EXPECT_DOUBLE_EQ(cases[i].value, info.crop.y1());
    }
    OOEmbeddedInfo edges = object("edges");
    drawing->ImageData(edges, false);
    EXPECT_DOUBLE_EQ(1.0 / 65536, edges.crop.x1());
    EXPECT_DOUBLE_EQ(2.0 / 65536, edges.crop.y1());
    EXPECT_DOUBLE_EQ(3.0 / 65536, edges.crop.x2());
    EXPECT_DOUBLE_EQ(4.0 / 65536, edges.crop.y2());
    // relId and imageTarget keep the relationship's own values, while imagePath is the target
    // resolved against the drawing's folder.
    EXPECT_EQ(L"rId1", edges.relId);
    EXPECT_EQ(L"../media/image1.emf", edges.imageTarget);

    for (const char* id : {"external", "unknown"}) {
        SCOPED_TRACE(id);
        OOEmbeddedInfo info = object(id);
        drawing->ImageData(info, false);
        // The id is still copied, but no path or target is filled in.
        EXPECT_EQ(id == std::string("external") ? L"rId9" : L"rId5", info.relId);
        EXPECT_EQ(L"", info.imagePath);
        EXPECT_EQ(L"", info.imageTarget);
    }

    OOEmbeddedInfo missing = object("nowhere");
    missing.imagePath = L"untouched";
    // A shape id that matches nothing leaves every field of the object as it was.
    drawing->ImageData(missing, false);
    EXPECT_EQ(L"untouched", missing.imagePath);
}

TEST_F(VmlDrawingTest, GeometryComesFromTheStyleAndTheAnchor)
{
    // With true as the second argument, ImageData also reads the geometry from the style and the
    // cell anchor from x:ClientData.
    load(shape("sheet", "style=\"position:absolute;margin-left:72pt;margin-top:36pt;width:144pt;height:1in\"",
               imagedata() + "<x:ClientData ObjectType=\"Pict\"><x:Anchor>1, 15, 2, 10, 4, 15, 6, 10</x:Anchor>"
                             "</x:ClientData>") +
         shape("nostyle", "", imagedata() + "<x:ClientData><x:Anchor>0, 0, 0, 0, 1, 0, 1, 0</x:Anchor></x:ClientData>") +
         shape("noanchor", "style=\"width:72pt;height:72pt\"", imagedata()) +
         shape("twopictures", "", imagedata() + imagedata() + "<x:ClientData><x:Anchor>0</x:Anchor></x:ClientData>"));

    OOEmbeddedInfo sheet = object("sheet");
    drawing->ImageData(sheet, true);
    // Points are converted to inches at 72 per inch, and the right and bottom edges add width and
    // height to the margins: 72pt plus 144pt gives 1 to 3, and 36pt plus 1in gives 0.5 to 1.5.
    EXPECT_DOUBLE_EQ(1, sheet.shapeRect.x1());
    EXPECT_DOUBLE_EQ(0.5, sheet.shapeRect.y1());
    EXPECT_DOUBLE_EQ(3, sheet.shapeRect.x2());
    EXPECT_DOUBLE_EQ(1.5, sheet.shapeRect.y2());
    // The anchor is kept as the element's raw text, not parsed.
    EXPECT_EQ(L"1, 15, 2, 10, 4, 15, 6, 10", sheet.anchorText);
    EXPECT_FALSE(sheet.keepUnflattened); // workbooks get no flatten check here

    OOEmbeddedInfo noStyle = object("nostyle");
    drawing->ImageData(noStyle, true);
    // Without a style there is no rectangle, even when the shape has an anchor.
    EXPECT_TRUE(noStyle.shapeRect.empty());

    // No anchor gives no cells (the object may have its own); the rest is read.
    OOEmbeddedInfo noAnchor = object("noanchor");
    drawing->ImageData(noAnchor, true);
    EXPECT_EQ(L"", noAnchor.anchorText);
    // Without margins the left edge is 0, so a width of 72pt ends at 1 inch.
    EXPECT_DOUBLE_EQ(1, noAnchor.shapeRect.x2());
    EXPECT_EQ(L"ppt/media/image1.emf", noAnchor.imagePath);
    EXPECT_FALSE(noAnchor.keepUnflattened);

    // Two pictures: no preview can be told, the object stays as it was.
    OOEmbeddedInfo two = object("twopictures");
    two.relId = L"before";
    drawing->ImageData(two, true);
    EXPECT_TRUE(two.keepUnflattened);
    EXPECT_EQ(L"before", two.relId);
    EXPECT_EQ(L"", two.imagePath);
    // The anchor is still read although the shape is kept for having two pictures.
    EXPECT_EQ(L"0", two.anchorText);
}

TEST_F(VmlDrawingTest, ShapeLookFromTheShapeItsChildrenAndItsType)
{
    // The picture frame type as Office writes it, with fill and line off; a type of our own
    // that turns only the line off.
    const std::string types = "<v:shapetype id=\"_x0000_t75\" o:spt=\"75\" filled=\"f\" stroked=\"f\">"
                              "<v:stroke joinstyle=\"miter\"/></v:shapetype>"
                              "<v:shapetype id=\"lineless\" stroked=\"f\"/>";
    struct Case {
        const char* id;
        std::string type; // the shape's "type" attribute, none when empty
        std::string attributes;
        std::string children;
        const char* fill; // "" none; nullptr: the look cannot be drawn, the object stays
        const char* line;
        long long width;
    };
    const Case cases[] = {
        {"excelObject", "#_x0000_t75",
         "filled=\"t\" fillcolor=\"window [65]\" stroked=\"t\" strokecolor=\"windowText [64]\"",
         "<v:fill color2=\"window [65]\"/>", "FFFFFF", "000000", 9525},
        {"pictureFrame", "#_x0000_t75", "", "", "", "", 0},
        {"frameFilled", "#_x0000_t75", "filled=\"true\" fillcolor=\"#FF8000\"", "", "FF8000", "", 0},
        {"plainShape", "", "", "", "FFFFFF", "000000", 9525},
        {"undefinedFrame", "#_x0000_t999", "", "", "FFFFFF", "000000", 9525},
        {"notAReference", "_x0000_t75", "", "", "FFFFFF", "000000", 9525},
        {"typeOfOurOwn", "#lineless", "fillcolor=\"Red\"", "", "FF0000", "", 0},
        {"childOverridesAttribute", "", "filled=\"t\" strokeweight=\"1pt\"",
         "<v:fill on=\"false\"/><v:stroke color=\"rgb(1, 2, 255)\" weight=\"3pt\"/>", "", "0102FF", 38100},
        {"shortHex", "", "fillcolor=\"#abc\" strokecolor=\"navy\" strokeweight=\"12\"", "", "AABBCC", "000080", 12},
        {"pixels", "", "strokeweight=\"2px\"", "", "FFFFFF", "000000", 19050},
        {"unknownBoolean", "#_x0000_t75", "filled=\"maybe\"", "", "", "", 0},
        {"hiddenUnreadableColour", "", "filled=\"f\" fillcolor=\"fill darken(118)\" stroked=\"f\"", "", "", "", 0},
        {"gradient", "", "", "<v:fill type=\"gradient\" color2=\"blue\"/>", nullptr, nullptr, 0},
        {"derivedColour", "", "strokecolor=\"fill darken(118)\"", "", nullptr, nullptr, 0},
        {"negativeWeight", "", "strokeweight=\"-1pt\"", "", nullptr, nullptr, 0},
        {"weightUnknownUnit", "", "strokeweight=\"2furlongs\"", "", nullptr, nullptr, 0},
        {"badHex", "", "fillcolor=\"#12345\"", "", nullptr, nullptr, 0},
        {"rgbOutOfRange", "", "fillcolor=\"rgb(256,0,0)\"", "", nullptr, nullptr, 0},
    };
    // Shapes are written by hand so that the type attribute can be left out or set to any text.
    std::string shapes;
    for (const Case& c : cases)
        shapes += "<v:shape id=\"" + std::string(c.id) + "\"" + (c.type.empty() ? "" : " type=\"" + c.type + "\"") + " " +
                  c.attributes + ">" + c.children + imagedata() + "</v:shape>\n";
    load(shapes, types);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        OOEmbeddedInfo info = object(c.id);
        drawing->ImageData(info, true);
        EXPECT_EQ(L"ppt/media/image1.emf", info.imagePath) << "the preview is read all the same";
        // Only an unreadable look keeps the object; the colours are compared just for objects that
        // stay flattenable.
        EXPECT_EQ(c.fill == nullptr, info.keepUnflattened);
        if (c.fill == nullptr)
            continue;
        EXPECT_EQ(c.fill, narrow(info.fillColor));
        EXPECT_EQ(c.line, narrow(info.lineColor));
        // The width is 0 whenever the line is off, as in pictureFrame, where the type sets stroked
        // to f.
        EXPECT_EQ(c.width, info.lineWidth);
    }

    // A part that names the picture frame type without defining it means Office's own.
    load("<v:shape id=\"bare\" type=\"#_x0000_t75\">" + imagedata() + "</v:shape>", "");
    // The empty shapetype argument leaves the picture frame undefined, and the shape then reads
    // with no fill and no line.
    OOEmbeddedInfo bare = object("bare");
    drawing->ImageData(bare, true);
    EXPECT_FALSE(bare.keepUnflattened);
    EXPECT_EQ(L"", bare.fillColor);
    EXPECT_EQ(L"", bare.lineColor);
}

TEST_F(VmlDrawingTest, ACropIsWrittenToTheShapeItWasReadFrom)
{
    // The object is the third graphic frame of its slide (elementIndex 2) but its shape is
    // the second here, found by o:spid; other shapes come first and after.
    load(shape("_x0000_s1025", "", imagedata("o:relid=\"rId1\" cropleft=\"7f\"")) +
         shape("shape2", "o:spid=\"_x0000_s1026\"",
               imagedata("o:relid=\"rId1\" cropleft=\"100f\" cropright=\"100f\" cropbottom=\"9f\"")) +
         shape("_x0000_s1027", "", imagedata("o:relid=\"rId1\" cropleft=\"8f\"")));
    // The shape is chosen by o:spid alone; elementIndex 2 does not point at the third shape.
    const OOEmbeddedInfo target = object("_x0000_s1026", 2);
    // Each edge is multiplied by 65536 and rounded: 0.1 gives 6553.6, which rounds to 6554, and
    // -0.01 gives -655. An edge of 0, or one such as 1/262144 that rounds to 0, removes its
    // attribute, which clears the 100f and 9f written before.
    drawing->CropRect(target, SVRectangle<double>(0.1, -0.01, 0, 1.0 / 262144));
    drawing->Save();

    // The text is read back from the saved zip, so this checks what Save() wrote, not the drawing
    // held in memory.
    const std::string written = partText(*zip, kVmlPart);
    EXPECT_EQ(1, countOf(written, "cropleft=\"6554f\"")) << written;
    EXPECT_EQ(1, countOf(written, "croptop=\"-655f\"")) << written;
    EXPECT_EQ(0, countOf(written, "cropright=")) << written;
    EXPECT_EQ(0, countOf(written, "cropbottom=")) << written;
    // The neighbouring shapes keep their own crops, which shows that the write touched only the
    // matched shape.
    EXPECT_EQ(1, countOf(written, "cropleft=\"7f\"")) << written;
    EXPECT_EQ(1, countOf(written, "cropleft=\"8f\"")) << written;

    // A new drawing loaded from the saved part reads the written values back as the fractions that
    // were stored.
    VmlDrawing reloaded;
    reloaded.Load(zip.get(), wide(kVmlPart));
    OOEmbeddedInfo info = object("_x0000_s1026");
    reloaded.ImageData(info, false);
    EXPECT_DOUBLE_EQ(6554.0 / 65536, info.crop.x1());
    EXPECT_DOUBLE_EQ(-655.0 / 65536, info.crop.y1());
    EXPECT_DOUBLE_EQ(0, info.crop.x2());
    EXPECT_DOUBLE_EQ(0, info.crop.y2());

    try {
        // Writing a crop for a shape id that matches nothing throws, and the detail names the
        // missing element.
        drawing->CropRect(object("absent"), SVRectangle<double>(0.1, 0, 0, 0));
        FAIL() << "a crop was written for a shape that is not there";
    } catch (const UnexpectedStructureException& e) {
        EXPECT_EQ("pIDataElement", detailOf(e));
    }
}

TEST_F(VmlDrawingTest, RemovingShapesEmptiesThePartAndItsPictureReferences)
{
    // Shape b's picture has no o:relid, so it reads as a reference to the empty id.
    load(shape("a", "", imagedata("o:relid=\"rId1\"")) + shape("b", "", imagedata("")));
    EXPECT_TRUE(drawing->FileIsInUse());
    EXPECT_TRUE(drawing->ImageReferenced(L"rId1"));
    EXPECT_TRUE(drawing->ImageReferenced(L""));
    EXPECT_FALSE(drawing->ImageReferenced(L"rId2"));

    // Removing an id that matches nothing changes nothing; the part stays in use while any shape
    // is left.
    drawing->RemoveFlattenedShapeElement(object("nothing"));
    drawing->RemoveFlattenedShapeElement(object("a"));
    EXPECT_TRUE(drawing->FileIsInUse());
    EXPECT_FALSE(drawing->ImageReferenced(L"rId1"));
    drawing->RemoveFlattenedShapeElement(object("b"));
    // Removing the last shape leaves the part unused, and the state holds after Save() and after
    // reloading from the zip.
    EXPECT_FALSE(drawing->FileIsInUse());
    drawing->Save();
    EXPECT_FALSE(drawing->FileIsInUse());

    VmlDrawing reloaded;
    reloaded.Load(zip.get(), wide(kVmlPart));
    EXPECT_FALSE(reloaded.FileIsInUse());
}

} // namespace
