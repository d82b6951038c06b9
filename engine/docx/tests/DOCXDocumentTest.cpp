// The main document part of a Word package: the picture scan (keys, ids, shared pictures,
// what is passed over), the object scans and embedded packages, the crop writer, the object
// writers by kind and position, and the VML anchor readers.
#include "DocxTestSupport.h"
#include "NestedProbe.h"

#include "docx/DOCX.h"
#include "docx/DOCXDocument.h"
#include "foundation/Exception.h"
#include "optimize/VmlDrawing.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMImpl.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ChilkatZip.h"
#include "records/NestedInfo.h"
#include "records/OOEmbeddedInfo.h"
#include "records/PPTXPicInfo.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>

using namespace svtrengine;
using namespace docxtest;

namespace {

// The part name every DOCXDocument here is built with; each record the reader makes is expected to
// carry it back as its partPath.
const wchar_t kMain[] = L"word/document.xml";

// Collects what one Read call reports: the stream and factory record the pictures made and their
// uses, and the two ids are read from the part once Read has returned.
struct Scan {
    xlsxtest::Stream stream;
    xlsxtest::RecordingFactory factory;
    std::vector<PPTXPicInfo> uses;
    // Stays -1 only if scan never reached LargestId; any part that was read sets it, to 0 when it
    // holds no drawing.
    long long largest = -1;
    long long objectBase = -1;
};

// Reads the part of a package made from the body and relationships.
void scan(Scan& result, const std::string& body, const std::string& rels, const std::vector<std::string>& pngs)
{
    // The package exists only in a directory scoped to this call, so the whole read happens here
    // and only the results are copied out into result.
    svtrtest::ScopedTempDir dir;
    const std::string path = package(dir.path(), document(body), rels, pngs);
    ChilkatZip zip(wide(path));
    DOCXDocument part(kMain, nullptr, nullptr);
    std::vector<std::shared_ptr<NestedInfo> > nested;
    std::vector<OOEmbeddedInfo> objects, picts;
    // The object lists and nested streams are dropped: callers of this helper check only drawing
    // uses and ids, while ObjectScan keeps the rest.
    part.Read(&result.stream, &zip, &result.uses, nested, objects, picts, &result.factory);
    result.largest = part.LargestId();
    // Read from the part after Read; in every case below it is one more than LargestId, such as 12
    // giving 13.
    result.objectBase = part.ObjectIdBase();
}

// The part after a writer ran on a package made from the body.
class Edited {
public:
    // The relationships are empty, so these packages suit the writers, which are handed their
    // records directly and do not resolve pictures.
    Edited(const std::string& body, const std::string& namespaces = kNamespaces)
    {
        m_path = package(m_dir.path(), document(body, namespaces), "");
        m_zip.reset(new ChilkatZip(wide(m_path)));
    }
    ZipCompression* zip() { return m_zip.get(); }
    // Parses the part again on each call, so writes made through zip() since the last call are
    // seen; the earlier parse is released when it is replaced.
    adapter::DOMDocument* part()
    {
        m_parsed.reset(new xlsxtest::ParsedPart(*m_zip, "word/document.xml"));
        return m_parsed->doc();
    }
    std::string text() { return svtrtest::partText(*m_zip, "word/document.xml"); }

private:
    svtrtest::ScopedTempDir m_dir;
    std::string m_path;
    std::unique_ptr<ZipCompression> m_zip;
    std::unique_ptr<xlsxtest::ParsedPart> m_parsed;
};

// A drawing whose docPr id is 12 but whose graphicData holds a chart and no blip: it makes no use,
// yet it takes a position in the keys and is the largest id of the first test.
const char kChart[] = "<w:r><w:drawing><wp:anchor><wp:docPr id=\"12\" name=\"chart\"/><a:graphic><a:graphicData "
                      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"/></a:graphic></wp:anchor>"
                      "</w:drawing></w:r>";

TEST(DOCXDocumentRead, KeysIdsAndSharedPictures)
{
    Scan s;
    // Five drawings in this order: a.png with id 5, the chart with id 12, b.png with id 3 and a
    // crop, a.png again with id 4, and rId9 with id 2, whose part is absent.
    const std::string body = drawing(5, "rId1") + kChart + drawing(3, "rId2", "<a:srcRect l=\"10000\"/>") +
                             drawing(4, "rId1") + drawing(2, "rId9");
    scan(s, body, imageRel("rId1", "media/a.png") + imageRel("rId2", "media/b.png") + imageRel("rId9", "media/gone.png"),
         {"word/media/a.png", "word/media/b.png"});
    // The largest id among all five, the chart's 12, not only those of pictures that were used.
    EXPECT_EQ(12, s.largest);
    EXPECT_EQ(13, s.objectBase);
    ASSERT_EQ(3u, s.uses.size());
    // Keys count every drawing: the chart and the missing picture included.
    EXPECT_EQ(L"pic:0:5", s.uses[0].subLocation);
    // Keys read "pic:" then the drawing's position among every drawing of the part, then the count
    // of drawings (5); drawing 1 is the chart and drawing 4 the missing picture, so the uses sit
    // at 0, 2 and 3.
    EXPECT_EQ(L"pic:2:5", s.uses[1].subLocation);
    EXPECT_EQ(L"pic:3:5", s.uses[2].subLocation);
    EXPECT_EQ(L"word/media/a.png", s.uses[0].imagePath);
    EXPECT_EQ(L"rId2", s.uses[1].relId);
    EXPECT_EQ(kMain, s.uses[1].partPath);
    // One picture per part: the second use of a.png shares it.
    EXPECT_EQ(2, s.factory.created);
    EXPECT_EQ(s.uses[0].imageIndex, s.uses[2].imageIndex);
    // Each further use of a shared picture takes the next crop index: the first a.png use gets 0
    // and the second gets 1.
    EXPECT_EQ(0, s.uses[0].cropIndex);
    EXPECT_EQ(1, s.uses[2].cropIndex);
    // a:srcRect counts in 1/100000 of the picture, so l="10000" becomes a left crop of 0.1.
    EXPECT_DOUBLE_EQ(0.1, s.stream.picture(s.uses[1].imageIndex).uses.at(0).crop.x1());
    EXPECT_DOUBLE_EQ(1.0, s.stream.picture(s.uses[0].imageIndex).uses.at(0).target.x2());
}

TEST(DOCXDocumentRead, DrawingsPassedOverStillCount)
{
    // One body per case, with the uses it should yield and the largest docPr id it holds.
    struct Case {
        const char* name;
        std::string body;
        std::size_t uses;
        long long largest;
    };
    // A single drawing holding two a:xfrm around one blip: it is passed over as a picture but its
    // id 8 still counts.
    const std::string group =
        "<w:r><w:drawing><wp:inline><wp:docPr id=\"8\" name=\"g\"/><a:graphic><a:graphicData><a:xfrm><a:off x=\"0\" "
        "y=\"0\"/><a:ext cx=\"9\" cy=\"9\"/></a:xfrm><a:blip r:embed=\"rId1\"/><a:xfrm><a:off x=\"0\" y=\"0\"/>"
        "<a:ext cx=\"9\" cy=\"9\"/></a:xfrm></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
    // A text frame whose text holds a picture: the frame's own id is its wp:docPr, the picture
    // inside is a use of its own, and the largest id counts both.
    const std::string frame = "<w:r><w:drawing><wp:anchor><wp:docPr id=\"1\" name=\"frame\"/><a:graphic>"
                              "<a:graphicData><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"9\" cy=\"9\"/></a:xfrm>"
                              "<w:txbxContent><w:p>" + drawing(6, "rId1") + "</w:p></w:txbxContent></a:graphicData>"
                              "</a:graphic></wp:anchor></w:drawing></w:r>";
    // Each case is passed over except the frame: an empty relationship id, a relationship whose
    // part is absent, a group, and two a:srcRect in one drawing; the part with no drawing has
    // largest 0 and base 1.
    const Case cases[] = {
        {"linked picture", drawing(4, ""), 0, 4},
        {"missing part", drawing(4, "rId9"), 0, 4},
        {"group of pictures", group, 0, 8},
        {"two crops", drawing(4, "rId1", "<a:srcRect l=\"1\"/><a:srcRect t=\"1\"/>"), 0, 4},
        {"text frame with a picture", frame, 1, 6},
        {"no drawing", "<w:p/>", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scan s;
        scan(s, c.body, imageRel("rId1", "media/a.png") + imageRel("rId9", "media/gone.png"), {"word/media/a.png"});
        EXPECT_EQ(c.uses, s.uses.size());
        EXPECT_EQ(c.largest, s.largest);
        // In every case the base lies one past the largest id, and that holds even when nothing
        // was used.
        EXPECT_EQ(c.largest + 1, s.objectBase);
    }
    // A plain drawing followed by the frame counts three drawings: the plain one at 0, the frame
    // at 1 and the picture inside the frame at 2, so the frame comes before its own content.
    Scan s;
    scan(s, drawing(1, "rId1") + std::string(frame), imageRel("rId1", "media/a.png"), {"word/media/a.png"});
    ASSERT_EQ(2u, s.uses.size());
    EXPECT_EQ(L"pic:0:3", s.uses[0].subLocation);
    EXPECT_EQ(L"pic:2:3", s.uses[1].subLocation);
}

TEST(DOCXDocumentRead, PartShownElsewhereKeepsEveryPixel)
{
    // a.png is also shown by a header and b.png by a VML picture of the main part; c.png's
    // VML copy in a fallback branch mirrors its drawing and d.png is only shown by drawings
    // (a ".rels" part outside a "_rels" folder names it, but no reader takes that for a
    // relationship part); e.png is also shown by a header whose relationship part is spelled
    // in capitals. A relationship part that cannot be read shows nothing.
    const std::string body =
        drawing(1, "rId1") + drawing(2, "rId2") + object("pict", "rId2") +
        "<w:r><mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
        "<mc:Choice Requires=\"wps\">" + drawing(3, "rId3") + "</mc:Choice><mc:Fallback>" + object("pict", "rId3") +
        "</mc:Fallback></mc:AlternateContent></w:r>" + drawing(4, "rId4") + drawing(5, "rId5");
    svtrtest::ScopedTempDir dir;
    // Built by hand because header and footer relationship parts have to sit beside the main one;
    // the footer's part is cut to 60 characters and cannot be read.
    xlsxtest::Parts parts = {
        {"_rels/.rels", relationships(xlsxtest::rel("rId1", "officeDocument", "word/document.xml"))},
        {"word/document.xml", document(body)},
        {"word/_rels/document.xml.rels", relationships(imageRel("rId1", "media/a.png") + imageRel("rId2", "media/b.png") +
                                                       imageRel("rId3", "media/c.png") + imageRel("rId4", "media/d.png") +
                                                       imageRel("rId5", "media/e.png"))},
        {"word/_rels/header1.xml.rels", relationships(imageRel("rId7", "media/a.png"))},
        {"word/header2.xml.rels", relationships(imageRel("rId7", "media/d.png"))},
        {"word/_RELS/header3.xml.RELS", relationships(imageRel("rId7", "media/e.png"))},
        {"word/_rels/footer1.xml.rels", relationships(imageRel("rId7", "media/d.png")).substr(0, 60)},
    };
    for (const char* png : {"word/media/a.png", "word/media/b.png", "word/media/c.png", "word/media/d.png", "word/media/e.png"})
        parts.emplace_back(png, xlsxtest::pngBytes());
    // All five uses come from the main part; the other relationship parts only decide whether a
    // picture is also shown elsewhere.
    ChilkatZip zip(wide(xlsxtest::makePackage(dir.path(), parts, "doc.docx")));
    Scan s;
    DOCXDocument part(kMain, nullptr, nullptr);
    std::vector<std::shared_ptr<NestedInfo> > nested;
    std::vector<OOEmbeddedInfo> objects, picts;
    part.Read(&s.stream, &zip, &s.uses, nested, objects, picts, &s.factory);
    ASSERT_EQ(5u, s.uses.size());
    // Per picture a to e: a (header), b (VML picture of this part) and e (capitalised relationship
    // part) are shown elsewhere; c (its VML copy is only a fallback) and d (no real relationship
    // part names it) are not.
    const bool unsized[] = {true, true, false, false, true};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(narrow(s.uses[i].imagePath));
        const std::vector<xlsxtest::Use>& uses = s.stream.picture(s.uses[i].imageIndex).uses;
        // A picture shown elsewhere holds two uses: first an unsized one, whose target x2 is
        // infinite, and then the drawing's own use, which is why the drawing's crop index is 1 and
        // not 0.
        ASSERT_EQ(unsized[i] ? 2u : 1u, uses.size());
        EXPECT_EQ(unsized[i], std::isinf(uses.front().target.x2()));
        EXPECT_EQ(unsized[i] ? 1 : 0, s.uses[i].cropIndex);
    }
}

TEST(DOCXDocumentRead, MalformedIdsFailThePart)
{
    // No docPr at all, a docPr without an id, a non-numeric id, a negative id, 4294967296 (one
    // past the largest unsigned 32-bit value), a far larger number, and two docPr in one drawing.
    const char* const bodies[] = {
        "<w:r><w:drawing><wp:inline><wp:extent cx=\"1\" cy=\"1\"/></wp:inline></w:drawing></w:r>",
        "<w:r><w:drawing><wp:inline><wp:docPr name=\"x\"/></wp:inline></w:drawing></w:r>",
        "<w:r><w:drawing><wp:inline><wp:docPr id=\"x7\"/></wp:inline></w:drawing></w:r>",
        "<w:r><w:drawing><wp:inline><wp:docPr id=\"-1\"/></wp:inline></w:drawing></w:r>",
        "<w:r><w:drawing><wp:inline><wp:docPr id=\"4294967296\"/></wp:inline></w:drawing></w:r>",
        "<w:r><w:drawing><wp:inline><wp:docPr id=\"99999999999\"/></wp:inline></w:drawing></w:r>",
        "<w:r><w:drawing><wp:inline><wp:docPr id=\"1\"/><wp:docPr id=\"2\"/></wp:inline></w:drawing></w:r>",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        Scan s;
        // Each of these fails the whole part, not just the drawing; no relationships or pictures
        // are needed to reach the check.
        EXPECT_THROW(scan(s, body, "", {}), UnexpectedStructureException);
    }
}

TEST(DOCXDocumentRead, IdsOfTheWholeUnsignedRangeGiveBasesPastThem)
{
    // wp:docPr ids are unsigned 32-bit numbers: the largest one read whole, and the bases
    // formed above it even past the last id (the writer keeps the objects that would need it).
    const std::string object = "<w:r><w:object><v:shape style=\"width:1in;height:1in\"><v:imagedata r:id=\"rId1\"/>"
                               "</v:shape><o:OLEObject r:id=\"rId10\"/></w:object></w:r>";
    const std::string pict = "<w:r><w:pict><v:shape style=\"width:1in;height:1in\"><v:imagedata r:id=\"rId1\"/>"
                             "</v:shape><o:OLEObject r:id=\"rId10\"/></w:pict></w:r>";
    const std::string rels = imageRel("rId1", "media/a.png") +
                             xlsxtest::rel("rId10", "oleObject", "embeddings/oleObject1.bin");
    // The largest signed 32-bit value, one past it, and the largest unsigned value, 4294967295.
    for (long long largest : {2147483647LL, 2147483648LL, 4294967295LL}) {
        SCOPED_TRACE(largest);
        svtrtest::ScopedTempDir dir;
        xlsxtest::Parts parts = {
            {"_rels/.rels", relationships(xlsxtest::rel("rId1", "officeDocument", "word/document.xml"))},
            {"word/document.xml",
             document("<w:r><w:drawing><wp:inline><wp:docPr id=\"" + std::to_string(largest) +
                      "\"/></wp:inline></w:drawing></w:r>" + object + object + pict)},
            {"word/_rels/document.xml.rels", relationships(rels)},
            {"word/media/a.png", xlsxtest::pngBytes()},
            {"word/embeddings/oleObject1.bin", "ole"},
        };
        ChilkatZip zip(wide(xlsxtest::makePackage(dir.path(), parts, "doc.docx")));
        Scan s;
        std::vector<std::shared_ptr<NestedInfo> > nested;
        std::vector<OOEmbeddedInfo> objects, picts;
        DOCXDocument part(kMain, nullptr, nullptr);
        part.Read(&s.stream, &zip, &s.uses, nested, objects, picts, &s.factory);
        // LargestId returns a long long, so 4294967295 comes back whole.
        EXPECT_EQ(largest, part.LargestId());
        ASSERT_EQ(2u, objects.size());
        ASSERT_EQ(1u, picts.size());
        EXPECT_EQ(largest + 1, objects[0].idBase);
        EXPECT_EQ(largest + 1, objects[1].idBase);
        // The pict base lies past the ids of the two objects: for largest 4294967295 the objects
        // start at 4294967296 and the pict at 4294967298.
        EXPECT_EQ(largest + 3, picts[0].idBase);
    }
}

// An object element of the kind around a VML shape: the o:OLEObject attributes (none when
// null: no o:OLEObject), the shape's style and inner markup (v:imagedata and w10:wrap).
std::string ole(const std::string& kind, const char* oleAttributes, const std::string& style,
                const std::string& inner)
{
    // The o:OLEObject follows the v:shape inside the object element; when oleAttributes is null it
    // is left out altogether, which is what the first w:object of the next test relies on.
    return "<w:r><w:" + kind + "><v:shape style=\"" + style + "\">" + inner + "</v:shape>" +
           (oleAttributes ? std::string("<o:OLEObject ") + oleAttributes + "/>" : std::string()) + "</w:" + kind +
           "></w:r>";
}

// crop is spliced into the v:imagedata element as raw attribute text, for example croptop="10%".
std::string preview(const std::string& relId, const std::string& crop = "")
{
    return "<v:imagedata r:id=\"" + relId + "\" " + crop + "/>";
}

// 2 by 1 inches, which at 914400 EMU per inch gives extents of 1828800 by 914400.
const char kShapeStyle[] = "width:2in;height:1in";

// Unlike Scan, keeps the object records of both kinds and the nested streams that Read fills in.
struct ObjectScan {
    xlsxtest::Stream stream;
    xlsxtest::RecordingFactory factory;
    std::vector<PPTXPicInfo> uses;
    std::vector<std::shared_ptr<NestedInfo> > nested;
    std::vector<OOEmbeddedInfo> objects, picts;
};

// Reads a package holding the body, the relationships and the parts given (name, bytes).
void scanObjects(ObjectScan& result, const std::string& body, const std::string& rels, const xlsxtest::Parts& extra)
{
    svtrtest::ScopedTempDir dir;
    xlsxtest::Parts parts = {
        {"_rels/.rels", relationships(xlsxtest::rel("rId1", "officeDocument", "word/document.xml"))},
        {"word/document.xml", document(body)},
        {"word/_rels/document.xml.rels", relationships(rels)},
    };
    // The extra parts go after the package's own relationships, the document and its relationship
    // part.
    parts.insert(parts.end(), extra.begin(), extra.end());
    ChilkatZip zip(wide(xlsxtest::makePackage(dir.path(), parts, "doc.docx")));
    DOCXDocument part(kMain, nullptr, nullptr);
    part.Read(&result.stream, &zip, &result.uses, result.nested, result.objects, result.picts, &result.factory);
}

// rId1 to rId4 are previews (rId3 points at bytes that are not a picture), rId10 is an embedded
// binary, rId11 and rId12 are embedded packages, and rId13 is an external link with no part.
const std::string kObjectRels =
    imageRel("rId1", "media/a.png") + imageRel("rId2", "media/b.png") + imageRel("rId3", "media/odd.bin") +
    imageRel("rId4", "media/c.png") + xlsxtest::rel("rId10", "oleObject", "embeddings/oleObject1.bin") +
    xlsxtest::rel("rId11", "package", "embeddings/sheet.xlsx") +
    xlsxtest::rel("rId12", "package", "embeddings/deck.pptx") +
    "<Relationship Id=\"rId13\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/oleObject\" "
    "Target=\"file:///C:/linked.xlsx\" TargetMode=\"External\"/>";

// odd.bin holds text, so a preview that points at it gets an unknown format and no picture.
const xlsxtest::Parts kObjectParts = {
    {"word/media/a.png", xlsxtest::pngBytes()},
    {"word/media/b.png", xlsxtest::pngBytes()},
    {"word/media/c.png", xlsxtest::pngBytes()},
    {"word/media/odd.bin", "not a picture"},
    {"word/embeddings/oleObject1.bin", "ole"},
    {"word/embeddings/sheet.xlsx", "PK sheet"},
    {"word/embeddings/deck.pptx", "PK deck"},
};

TEST(DOCXDocumentObjects, RecordsOfEachKindInTheirOrderWithTheirIdBases)
{
    svtrtest::NestedProbeScope probe;
    // Content shown, with the embedded binary as payload.
    const char content[] = "r:id=\"rId10\" ProgID=\"Word.Document.8\" DrawAspect=\"Content\"";
    // w:object 0 has no o:OLEObject and 1 two pictures: both passed over, both counted. The
    // elements passed over show c.png, which is then a part shown elsewhere.
    const std::string body =
        drawing(7, "rId1") + ole("object", nullptr, kShapeStyle, preview("rId4")) +
        ole("object", content, kShapeStyle, preview("rId4") + preview("rId4")) +
        ole("object", "r:id=\"rId11\" ProgID=\"Package\" DrawAspect=\"Content\"", kShapeStyle,
            preview("rId1", "croptop=\"10%\"")) +
        ole("object", "r:id=\"rId10\" ProgID=\"package\"", kShapeStyle, preview("rId2", "cropleft=\"6554f\" croptop=\"0f\"")) +
        ole("object", "r:id=\"rId13\" ProgID=\"Excel.Sheet.12\"", kShapeStyle, preview("rId4")) +
        ole("object", "r:id=\"rId12\" ProgID=\"PowerPoint.Show.12\"", kShapeStyle, preview("rId3")) +
        // w:pict: a linked object, wrap square, wrap none, an icon without wrap.
        ole("pict", "r:id=\"rId13\"", "position:absolute;margin-left:1in;z-index:-3;width:1in;height:1in",
            preview("rId2")) +
        ole("pict", "r:id=\"rId10\"", "position:absolute;z-index:5;width:1in;height:1in",
            preview("rId2") + "<w10:wrap type=\"square\"/>") +
        ole("pict", "r:id=\"rId10\"", "position:absolute;z-index:-7;width:1in;height:1in",
            preview("rId2") + "<w10:wrap type=\"none\"/>") +
        ole("pict", "r:id=\"rId10\" DrawAspect=\"Icon\"", "width:1in;height:1in", preview("rId1"));
    ObjectScan s;
    scanObjects(s, body, kObjectRels, kObjectParts);

    struct Expected {
        const char* key;
        int element;
        const char* payload;
        bool icon, keep;
        const char* extCx;
        double cropLeft, cropTop;
        int format;
        const char* wrap;
    };
    // ProgID "Package" gives an icon even with DrawAspect Content, while the lowercase "package"
    // does not; the deck is kept unflattened because its preview is unknown.
    const Expected objects[] = {
        {"pic:2:6", 2, "word/embeddings/sheet.xlsx", true, false, "1828800", 0, 0.1, optfmt_PNG, ""},
        {"pic:3:6", 3, "word/embeddings/oleObject1.bin", false, false, "1828800", 6554.0 / 65536, 0, optfmt_PNG, ""},
        {"pic:5:6", 5, "word/embeddings/deck.pptx", false, true, "1828800", 0, 0, optfmt_Unknown, ""},
    };
    // Pict 0 is linked: it has no payload but still becomes a record, unlike the linked w:object.
    // Of the picts, only pict 1, absolutely positioned with a square wrap, is kept.
    const Expected picts[] = {
        {"pic:0:4", 0, "", false, false, "914400", 0, 0, optfmt_PNG, ""},
        {"pic:1:4", 1, "word/embeddings/oleObject1.bin", false, true, "914400", 0, 0, optfmt_PNG, "square"},
        {"pic:2:4", 2, "word/embeddings/oleObject1.bin", false, false, "914400", 0, 0, optfmt_PNG, "none"},
        {"pic:3:4", 3, "word/embeddings/oleObject1.bin", true, false, "914400", 0, 0, optfmt_PNG, ""},
    };
    auto check = [](const std::vector<OOEmbeddedInfo>& records, const Expected* expected, std::size_t count,
                    int idBase) {
        ASSERT_EQ(count, records.size());
        for (std::size_t i = 0; i < count; ++i) {
            const OOEmbeddedInfo& r = records[i];
            const Expected& e = expected[i];
            SCOPED_TRACE(e.key);
            EXPECT_EQ(e.key, narrow(r.subLocation));
            EXPECT_EQ(e.element, r.elementIndex);
            EXPECT_EQ(idBase, r.idBase);
            EXPECT_EQ(e.payload, narrow(r.objectPartPath));
            // The name written for the object is its payload path, for linked ones the empty path.
            EXPECT_EQ(r.objectPartPath, r.cNvPrName);
            EXPECT_EQ(e.icon, r.showAsIcon);
            EXPECT_EQ(e.keep, r.keepUnflattened);
            EXPECT_EQ("0", narrow(r.offX));
            EXPECT_EQ("0", narrow(r.offY));
            EXPECT_EQ(e.extCx, narrow(r.extCx));
            EXPECT_EQ("914400", narrow(r.extCy));
            EXPECT_DOUBLE_EQ(e.cropLeft, r.crop.x1());
            EXPECT_NEAR(e.cropTop, r.crop.y1(), 1e-7);
            EXPECT_EQ(e.format, r.format);
            EXPECT_EQ(e.wrap, narrow(r.wrapType));
            EXPECT_EQ(kMain, r.partPath);
        }
    };
    // Objects start at 8, one past the drawing's id 7; picts start at 11, past the three object
    // records.
    check(s.objects, objects, 3, 8);
    check(s.picts, picts, 4, 8 + 3);

    // w:object objects carry no anchor; w:pict objects theirs.
    EXPECT_EQ(L"", s.objects[0].anchorLeft);
    // margin-left:1in gives 914400 EMU.
    EXPECT_EQ(L"914400", s.picts[0].anchorLeft);
    EXPECT_EQ(L"-3", s.picts[0].zIndex);
    EXPECT_EQ(L"rId13", s.picts[0].objectRelId);
    EXPECT_EQ(L"rId2", s.picts[0].relId);
    EXPECT_EQ(L"word/media/b.png", s.picts[0].imagePath);

    // One picture per part, whichever list or drawing showed it first: a.png (the drawing,
    // object 2, pict 3) and b.png (object 3, picts 0 to 2); the unknown preview made none.
    EXPECT_EQ(2, s.factory.created);
    ASSERT_EQ(1u, s.uses.size());
    const int a = s.uses[0].imageIndex;
    EXPECT_EQ(a, s.objects[0].imageIndex);
    EXPECT_EQ(a, s.picts[3].imageIndex);
    // Crop indexes follow the order of reading: the drawing first, then the object list, then the
    // pict list.
    EXPECT_EQ((std::vector<int>{0, 1, 2}), (std::vector<int>{s.uses[0].cropIndex, s.objects[0].cropIndex,
                                                              s.picts[3].cropIndex}));
    const int b = s.objects[1].imageIndex;
    EXPECT_NE(a, b);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b, s.picts[i].imageIndex);
        EXPECT_EQ(i + 1, s.picts[i].cropIndex);
    }
    // The unknown preview left both indexes at 0.
    EXPECT_EQ(0, s.objects[2].imageIndex);
    EXPECT_EQ(0, s.objects[2].cropIndex);
    // The object previews are sized uses, not parts shown elsewhere: no unsized use.
    const std::vector<xlsxtest::Use>& uses = s.stream.picture(a).uses;
    ASSERT_EQ(3u, uses.size());
    // The object preview's use has the shape's 2 by 1 inch size and its 10% top crop.
    EXPECT_DOUBLE_EQ(2.0, uses[1].target.x2());
    EXPECT_DOUBLE_EQ(1.0, uses[1].target.y2());
    EXPECT_DOUBLE_EQ(0.1, uses[1].crop.y1());

    // The presentation got its own stream, which read it at once; the spreadsheet did not.
    ASSERT_EQ(1u, s.nested.size());
    EXPECT_EQ(L"word/embeddings/deck.pptx", s.nested[0]->partName);
    // The probe saw one read, of exactly the 7 bytes of "PK deck".
    EXPECT_EQ((std::vector<std::size_t>{std::string("PK deck").size()}), svtrtest::NestedProbe::reads());
}

TEST(DOCXDocumentObjects, FloatingObjectReadsItsAnchorAndWrap)
{
    struct Case {
        const char* name;
        std::string inner;
        const char* style;
        bool keep;
        const char* left;
        const char* z;
    };
    const Case cases[] = {
        {"wrapped", preview("rId1") + "<w10:wrap type=\"square\"/>",
         "position:absolute;margin-left:18pt;margin-top:0pt;z-index:-2;width:1in;height:1in", true, "228600", "-2"},
        {"no wrap", preview("rId1"), "position:absolute;margin-left:18pt;z-index:4;width:1in;height:1in", false,
         "228600", "4"},
        {"wrap none", preview("rId1") + "<w10:wrap type=\"none\"/>", "position:absolute;width:1in;height:1in", false,
         "0", ""},
        {"inline", preview("rId1") + "<w10:wrap type=\"square\"/>", "margin-left:18pt;width:1in;height:1in", false, "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectScan s;
        scanObjects(s, ole("object", "r:id=\"rId10\"", c.style, c.inner), kObjectRels, kObjectParts);
        ASSERT_EQ(1u, s.objects.size());
        EXPECT_EQ(c.keep, s.objects[0].keepUnflattened);
        EXPECT_EQ(c.left, narrow(s.objects[0].anchorLeft));
        EXPECT_EQ(c.z, narrow(s.objects[0].zIndex));
    }
}

TEST(DOCXDocumentObjects, WhatIsPassedOverAndWhatFailsThePart)
{
    struct Case {
        const char* name;
        std::string body;
        // The counts of w:object and w:pict records that are expected.
        std::size_t objects, picts; // SIZE_MAX: UnexpectedStructureException
    };
    const std::size_t fails = SIZE_MAX;
    const char sheet[] = "r:id=\"rId10\"";
    const Case cases[] = {
        {"linked w:object", ole("object", "r:id=\"rId13\"", kShapeStyle, preview("rId1")), 0, 0},
        {"w:object without relationship", ole("object", "ProgID=\"x\"", kShapeStyle, preview("rId1")), 0, 0},
        {"linked w:pict", ole("pict", "r:id=\"rId13\"", kShapeStyle, preview("rId1")), 0, 1},
        {"no picture", ole("pict", sheet, kShapeStyle, ""), 0, 0},
        {"missing preview part", ole("object", sheet, kShapeStyle, preview("rId9")), 0, 0},
        {"shape without size", ole("object", sheet, "width:2in", preview("rId1")), 0, 0},
        {"two o:OLEObject", "<w:r><w:object><v:shape style=\"width:1in;height:1in\">" + preview("rId1") +
                                "</v:shape><o:OLEObject r:id=\"rId10\"/><o:OLEObject r:id=\"rId10\"/></w:object></w:r>",
         fails, fails},
        {"no v:shape", "<w:r><w:object>" + preview("rId1") + "<o:OLEObject r:id=\"rId10\"/></w:object></w:r>", fails,
         fails},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectScan s;
        // rId9 points at media/gone.png, which is not among the parts, so the preview is missing.
        const std::string rels = kObjectRels + imageRel("rId9", "media/gone.png");
        if (c.objects == fails) {
            EXPECT_THROW(scanObjects(s, c.body, rels, kObjectParts), UnexpectedStructureException);
            continue;
        }
        scanObjects(s, c.body, rels, kObjectParts);
        EXPECT_EQ(c.objects, s.objects.size());
        EXPECT_EQ(c.picts, s.picts.size());
    }
}

TEST(DOCXDocumentObjects, ShapeNoPictureCanReplaceStaysAnObject)
{
    // Sizes of 2^31 EMU and more fit DrawingML's 64-bit coordinates; beyond its range, or at a
    // relative position DrawingML has no name for (the names are case-sensitive), the object
    // is read with its preview but stays an object.
    struct Case {
        const char* name;
        const char* kind;
        std::string style;
        bool keep;
        const char* extCx; // "" when not checked
        const char* z;
    };
    const std::string floating = "position:absolute;z-index:-4;height:1in;";
    const Case cases[] = {
        {"3000 inches wide", "object", "width:3000in;height:1in", false, "2743200000", ""},
        {"beyond DrawingML", "object", "width:30000000in;height:1in", true, "", ""},
        {"1e30pt wide", "object", "width:1e30pt;height:1in", true, "", ""},
        {"floating, 1e30pt wide", "object", floating + "width:1e30pt", true, "", "-4"},
        {"margin beyond 32 bits", "pict", floating + "width:1in;margin-left:3000in", true, "", "-4"},
        {"relative to the page", "pict", floating + "width:1in;mso-position-horizontal-relative:page", false, "914400",
         "-4"},
        {"relative to the Page", "pict", floating + "width:1in;mso-position-horizontal-relative:Page", true, "", "-4"},
        {"relative to the Line", "pict", floating + "width:1in;mso-position-vertical-relative:Line", true, "", "-4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectScan s;
        scanObjects(s, ole(c.kind, "r:id=\"rId10\"", c.style, preview("rId1")), kObjectRels, kObjectParts);
        // The list to check is chosen by the element's kind.
        const std::vector<OOEmbeddedInfo>& records = std::string(c.kind) == "pict" ? s.picts : s.objects;
        ASSERT_EQ(1u, records.size());
        const OOEmbeddedInfo& r = records[0];
        EXPECT_EQ(c.keep, r.keepUnflattened);
        if (*c.extCx != '\0') {
            EXPECT_EQ(c.extCx, narrow(r.extCx));
        }
        EXPECT_EQ(c.z, narrow(r.zIndex)) << "a kept object still stacks by its z-index";
        // Its preview is a sized use of its own, optimized like any other.
        EXPECT_EQ(optfmt_PNG, r.format);
        EXPECT_EQ(1u, s.stream.picture(r.imageIndex).uses.size());
    }
}

PPTXPicInfo use(const wchar_t* key)
{
    // Only partPath and subLocation are set, the two fields Write is given here to find a drawing.
    PPTXPicInfo info;
    info.partPath = kMain;
    info.subLocation = key;
    return info;
}

TEST(DOCXDocumentWrite, CropsGoIntoTheDrawingsTheirKeysName)
{
    // Four drawings, so the keys end in ":4"; drawings 0, 1 and 2 start with crops, and drawing 3
    // has none.
    Edited edited(drawing(1, "rId1", "<a:srcRect l=\"9000\" t=\"5000\"/>") +
                  drawing(2, "rId1", "<a:srcRect r=\"7\"/>") + drawing(3, "rId1", "<a:srcRect b=\"100\"/>") +
                  drawing(4, "rId1"));
    DOCXDocument part(kMain, nullptr, nullptr);
    // A left crop of 0.005 becomes l="500"; 0.000004, 0.000001 and 0.0000049 scale to 0.4, 0.1 and
    // 0.49 and all round to 0; drawing 3's crop is zero.
    part.Write(edited.zip(), {{use(L"pic:0:4"), SVRectangle<double>(0.005, 0, 0, 0)},
                              {use(L"pic:2:4"), SVRectangle<double>(0.000004, 0, 0.000001, 0.0000049)},
                              {use(L"pic:3:4"), SVRectangle<double>(0, 0, 0, 0)}});
    const auto rects = elements(edited.part(), OOXMLUtils::svzNS_A, L"srcRect");
    ASSERT_EQ(2u, rects.size()) << "the crop that rounds to nothing removes its a:srcRect";
    EXPECT_EQ("500", attribute(rects[0], "l"));
    // The writer replaces the whole a:srcRect: the t="5000" that was there before is gone because
    // the new top crop is 0.
    EXPECT_EQ("(none)", attribute(rects[0], "t"));
    EXPECT_EQ("(none)", attribute(rects[0], "r"));
    EXPECT_EQ("7", attribute(rects[1], "r")) << "drawing 1 is not in the list";

    Edited stale(drawing(1, "rId1") + drawing(2, "rId1"));
    DOCXDocument again(kMain, nullptr, nullptr);
    // The key names 3 drawings but the part holds 2, so the part no longer matches what was read.
    EXPECT_THROW(again.Write(stale.zip(), {{use(L"pic:0:3"), SVRectangle<double>(0.1, 0, 0, 0)}}),
                 UnexpectedStructureException);
    // Index 2 lies outside the two drawings.
    EXPECT_THROW(again.Write(stale.zip(), {{use(L"pic:2:2"), SVRectangle<double>(0.1, 0, 0, 0)}}),
                 UnexpectedStructureException);
}

OOEmbeddedInfo objectAt(int index)
{
    // A record for the element at index among those of its kind, with a preview relationship and
    // extents of 1 by 0.5 inch (914400 by 457200 EMU).
    OOEmbeddedInfo object;
    object.partPath = kMain;
    object.elementIndex = index;
    object.relId = L"rId5";
    object.cNvPrName = L"word/embeddings/oleObject1.bin";
    object.offX = L"0";
    object.offY = L"0";
    object.extCx = L"914400";
    object.extCy = L"457200";
    return object;
}

std::vector<adapter::DOMElement*> imageData(adapter::DOMDocument* doc)
{
    // Every v:imagedata in the part, in document order.
    return elements(doc, OOXMLUtils::svzNS_V, VmlDrawing::m_svz_imagedata);
}

TEST(DOCXDocumentWrite, KeptObjectCropByKindAndPosition)
{
    // Each element's v:imagedata names its own relationship, so that the test sees which
    // one was written.
    const std::string body = object("pict", "p0") + object("object", "o0", "croptop=\"5f\"") + object("pict", "p1") +
                             object("object", "o1", "croptop=\"7f\"");
    struct Case {
        const wchar_t* kind;
        int index;
        const char* written;
    };
    // The cases run out of document order, so a writer that counted across both kinds would hit
    // the wrong element.
    const Case cases[] = {{L"pict", 1, "p1"}, {L"object", 0, "o0"}, {L"object", 1, "o1"}, {L"pict", 0, "p0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        Edited edited(body);
        DOCXDocument part(kMain, nullptr, nullptr);
        // Crops of 0.001, 0, -0.25 and 0.5 in 1/65536 give 65.536 (rounded to 66), no top crop,
        // -16384 and 32768.
        part.WriteEmbedded(edited.zip(), objectAt(c.index), SVRectangle<double>(0.001, 0, -0.25, 0.5), c.kind);
        for (adapter::DOMElement* picture : imageData(edited.part())) {
            const std::string id = narrow(attributeNS(picture, OOXMLUtils::svzNS_R, L"id"));
            if (id != c.written) {
                EXPECT_EQ("(none)", attribute(picture, "cropleft")) << id;
                continue;
            }
            EXPECT_EQ("66f", attribute(picture, "cropleft"));
            // A zero crop removes the attribute, including the croptop that o0 and o1 started
            // with.
            EXPECT_EQ("(none)", attribute(picture, "croptop"));
            EXPECT_EQ("-16384f", attribute(picture, "cropright"));
            EXPECT_EQ("32768f", attribute(picture, "cropbottom"));
            // Read back by the one VML crop reader.
            const SVRectangle<double> crop = VmlDrawing::ReadCrop(picture);
            // 66/65536 is about 0.001007, within the tolerance.
            EXPECT_NEAR(0.001, crop.x1(), 0.00001);
            EXPECT_DOUBLE_EQ(-0.25, crop.x2());
        }
    }
    Edited missing(body);
    DOCXDocument part(kMain, nullptr, nullptr);
    // There are only two w:pict elements, so index 2 names none.
    EXPECT_THROW(part.WriteEmbedded(missing.zip(), objectAt(2), SVRectangle<double>(), L"pict"),
                 UnexpectedStructureException);
}

TEST(DOCXDocumentWrite, FlatteningReplacesTheElementInItsRunAndTakesTheNextId)
{
    // Four w:pict elements, the third empty, then one w:object, each in its own run of one
    // paragraph.
    const std::string body = "<w:p>" + object("pict", "p0") + object("pict", "p1") + "<w:r><w:pict/></w:r>" +
                             object("pict", "p3") + object("object", "o0") + "</w:p>";
    Edited edited(body);
    // Each flattened element takes the next id and advances it: 12 goes to the pict and 13 to the
    // object.
    long long nextId = 12;
    {
        DOCXDocument part(kMain, nullptr, nullptr);
        OOEmbeddedInfo object = objectAt(2);
        object.anchorLeft = L"100";
        object.anchorTop = L"200";
        object.zIndex = L"-3";
        // The record has anchor fields, so the pict becomes a wp:anchor; -7 is the smallest
        // z-index given.
        part.WriteFlattenedPict(edited.zip(), object, SVRectangle<double>(), -7, nextId);
    }
    {
        DOCXDocument part(kMain, nullptr, nullptr);
        // With no anchor fields the w:object becomes a wp:inline.
        part.WriteFlattened(edited.zip(), objectAt(0), SVRectangle<double>(), nextId);
    }
    EXPECT_EQ(14, nextId);
    adapter::DOMDocument* doc = edited.part();
    // The third w:pict (it held no object but counts) and the w:object are gone; the others stay.
    EXPECT_EQ(3u, elements(doc, OOXMLUtils::svzNS_W, L"pict").size());
    EXPECT_EQ(0u, elements(doc, OOXMLUtils::svzNS_W, L"object").size());
    const auto runs = elements(doc, OOXMLUtils::svzNS_W, L"r");
    ASSERT_EQ(5u, runs.size());
    EXPECT_EQ((std::vector<std::string>{"drawing"}), childNames(runs[2]));
    EXPECT_EQ((std::vector<std::string>{"drawing"}), childNames(runs[4]));
    const auto anchors = elements(doc, OOXMLUtils::svzNS_WP, L"anchor");
    ASSERT_EQ(1u, anchors.size());
    // z-index -3 against a smallest of -7 comes out as relativeHeight 1028.
    EXPECT_EQ("1028", attribute(anchors[0], "relativeHeight"));
    const auto docPrs = elements(doc, OOXMLUtils::svzNS_WP, L"docPr");
    ASSERT_EQ(2u, docPrs.size());
    EXPECT_EQ("12", attribute(docPrs[0], "id"));
    EXPECT_EQ("13", attribute(docPrs[1], "id"));
    EXPECT_EQ(1u, elements(doc, OOXMLUtils::svzNS_WP, L"inline").size());
}

TEST(DOCXDocumentWrite, NewDrawingTakesThePrefixTheRunUses)
{
    // The main namespace under another prefix, the drawing ones undeclared.
    const std::string namespaces = "xmlns:ww=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                                   "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
                                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // The v:imagedata is given r:id "x", a relationship that does not exist; the writer is handed
    // the record directly.
    const std::string body = "<ww:p><ww:r><ww:object><v:shape><v:imagedata r:id=\"x\"/></v:shape></ww:object>"
                             "</ww:r></ww:p>";
    // The default part uses w:, so this one is packed by hand.
    svtrtest::ScopedTempDir dir;
    const std::string path = package(dir.path(), "<?xml version=\"1.0\"?><ww:document " + namespaces + "><ww:body>" +
                                                     body + "</ww:body></ww:document>",
                                     "");
    ChilkatZip zip(wide(path));
    DOCXDocument part(kMain, nullptr, nullptr);
    long long nextId = 1;
    // The wp and pic namespaces are not declared on the root, yet the parse below finds docPr and
    // pic in them, so the writer declares what it uses.
    part.WriteFlattened(&zip, objectAt(0), SVRectangle<double>(), nextId);
    const std::string text = svtrtest::partText(zip, "word/document.xml");
    EXPECT_NE(std::string::npos, text.find("<ww:drawing")) << text;
    xlsxtest::ParsedPart parsed(zip, "word/document.xml");
    EXPECT_EQ(1u, elements(parsed.doc(), OOXMLUtils::svzNS_W, L"drawing").size());
    EXPECT_EQ(1u, elements(parsed.doc(), OOXMLUtils::svzNS_WP, L"docPr").size());
    EXPECT_EQ(1u, elements(parsed.doc(), OOXMLUtils::svzNS_DOC_P, L"pic").size());
}

TEST(DOCXDocumentAnchor, PositionStackingAndWrapFromTheVmlShape)
{
    struct Case {
        const char* style;
        const char* left; // nullptr: UnexpectedStructureException
        const char* top;
        const char* z;
        const char* h;
        const char* v;
    };
    const Case cases[] = {
        {"position:absolute;margin-left:1in;margin-top:0.0005in;z-index:-5;mso-position-horizontal-relative:page;"
         "mso-position-vertical-relative:text",
         "914400", "457", "-5", "page", "text"},
        {"width:10pt;height:10pt", "0", "0", "", "", ""},
        {"margin-left:-0.0005in;margin-top:72pt;z-index:auto", "-457", "914400", "auto", "", ""},
        {"margin-left:3000in", nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Edited edited(object("pict", "p0", "", c.style));
        DOCXDocument part(kMain, nullptr, nullptr);
        adapter::DOMElement* pict = elements(edited.part(), OOXMLUtils::svzNS_W, L"pict").at(0);
        OOEmbeddedInfo record;
        if (c.left == nullptr) {
            EXPECT_THROW(part.EOPictAnchor(record, pict), UnexpectedStructureException);
            continue;
        }
        part.EOPictAnchor(record, pict);
        EXPECT_EQ(c.left, narrow(record.anchorLeft));
        EXPECT_EQ(c.top, narrow(record.anchorTop));
        EXPECT_EQ(c.z, narrow(record.zIndex));
        EXPECT_EQ(c.h, narrow(record.horizontalRelative));
        EXPECT_EQ(c.v, narrow(record.verticalRelative));
    }

    Edited wraps("<w:r><w:pict><v:shape><w10:wrap/></v:shape></w:pict></w:r><w:r><w:pict><v:shape><w10:wrap "
                 "type=\"square\"/><w10:wrap type=\"tight\"/></v:shape></w:pict></w:r><w:r><w:pict><v:shape>"
                 "<w10:wrap type=\"topAndBottom\"/></v:shape></w:pict></w:r><w:r><w:pict/></w:r>");
    DOCXDocument part(kMain, nullptr, nullptr);
    const auto picts = elements(wraps.part(), OOXMLUtils::svzNS_W, L"pict");
    // A w10:wrap without a type gives an empty wrap, two wraps in one shape fail, a known type is
    // passed through, and a w:pict with no shape has no wrap.
    EXPECT_EQ(L"", part.EOWrapType(picts[0]));
    EXPECT_THROW(part.EOWrapType(picts[1]), UnexpectedStructureException);
    EXPECT_EQ(L"topAndBottom", part.EOWrapType(picts[2]));
    EXPECT_EQ(L"", part.EOWrapType(picts[3]));
    OOEmbeddedInfo record;
    // With no v:shape there is no style to anchor by.
    EXPECT_THROW(part.EOPictAnchor(record, picts[3]), UnexpectedStructureException);
}

TEST(DOCXMinZOrder, SmallestNegativeZIndex)
{
    auto objects = [](std::initializer_list<const wchar_t*> zs) {
        std::vector<OOEmbeddedInfo> list;
        for (const wchar_t* z : zs) {
            list.emplace_back();
            list.back().zIndex = z;
        }
        return list;
    };
    EXPECT_EQ(-7, DOCX::MinZOrder(objects({L"-3", L"5", L"-7"})));
    // Zero, empty and "auto" values are not negative, so the result is 0.
    EXPECT_EQ(0, DOCX::MinZOrder(objects({L"3", L"", L"auto"})));
    // "-x" is not a number and is skipped.
    EXPECT_EQ(-2, DOCX::MinZOrder(objects({L"-x", L"-2"})));
    // The smallest int is still read; one below it fails.
    EXPECT_EQ(INT_MIN, DOCX::MinZOrder(objects({L"-2147483648"})));
    EXPECT_THROW(DOCX::MinZOrder(objects({L"-2147483649"})), UnexpectedStructureException);
}

} // namespace
