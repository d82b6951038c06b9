/*
 * Tests the base class's geometry, crop, picture-reference, number and nested-package helpers
 * against small slide packages built in a temporary folder. The string helpers build slide XML
 * from lengths in inches, converted to EMU text. The fixture zips a package, opens it through
 * ChilkatZip and loads the slide part through TestReader, which only opens up the base's protected
 * members. Each test finds shapes by their cNvPr name and compares the results with expected
 * rectangles, strings or exceptions. The write-back tests also zip the archive and reopen it, so
 * they check the part text as it was stored.
 */
#include "PartsTestSupport.h"

#include "TestSupport.h"
#include "foundation/Streams.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMNamedNodeMapAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ChilkatZip.h"
#include "parts/CommonUtilityXML.h"
#include "records/NestedInfo.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <limits>
#include <memory>

using namespace svtrengine;
using namespace partstest;

namespace {

const std::string kSlide = "ppt/slides/slide1.xml";
// English Metric Units per inch, the DrawingML length unit.
const long long kInch = 914400;

// EMU text of a length in inches.
std::string emu(double inches)
{
    // llround rounds halves away from zero, so 0.5 inch gives "457200" exactly and fractional
    // inputs never truncate.
    return std::to_string(static_cast<long long>(std::llround(inches * kInch)));
}

// The extra content (chOff/chExt for groups) goes after a:ext inside the transform. The attribute
// text is pasted straight after the tag name, so it must begin with a space, as in "
// rot=\"5400000\"".
std::string xfrm(double x, double y, double cx, double cy, const std::string& more = std::string(),
                 const std::string& attributes = std::string())
{
    return "<a:xfrm" + attributes + "><a:off x=\"" + emu(x) + "\" y=\"" + emu(y) + "\"/><a:ext cx=\"" + emu(cx) +
           "\" cy=\"" + emu(cy) + "\"/>" + more + "</a:xfrm>";
}

// The first four values place the group on its parent; the last four give the child coordinate
// space that is mapped onto that placement.
std::string groupXfrm(double x, double y, double cx, double cy, double chx, double chy, double chcx, double chcy)
{
    return xfrm(x, y, cx, cy,
                "<a:chOff x=\"" + emu(chx) + "\" y=\"" + emu(chy) + "\"/><a:chExt cx=\"" + emu(chcx) + "\" cy=\"" +
                    emu(chcy) + "\"/>");
}

// The name is what named() searches for. An empty spPr gives a picture with no transform, and
// blipFill content is pasted in unchanged.
std::string pic(const std::string& name, const std::string& spPr, const std::string& blipFill = std::string())
{
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"2\" name=\"" + name + "\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>" +
           "<p:blipFill>" + blipFill + "</p:blipFill><p:spPr>" + spPr + "</p:spPr></p:pic>";
}

// cNvPrInner goes inside the group's own cNvPr, which lets a test put an extension list ahead of
// the group transform, as Office writes it.
std::string group(const std::string& grpSpPr, const std::string& children,
                  const std::string& cNvPrInner = std::string())
{
    return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"g\">" + cNvPrInner +
           "</p:cNvPr><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>" + grpSpPr + "</p:grpSpPr>" + children +
           "</p:grpSp>";
}

// Besides the a, r and p namespaces, the root declares an unrelated "o" namespace. Tests use it to
// build lookalike elements that must not be taken for DrawingML or PresentationML ones.
std::string slide(const std::string& shapes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
           "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" xmlns:o=\"urn:other\">"
           "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr/>" +
           shapes + "</p:spTree></p:cSld></p:sld>";
}

// The smallest reader: the base's operations on a part it loads on demand.
class TestReader : public CommonUtilityXML {
public:
    // The archive pointer is set after the base constructor runs, so load() reads the part from
    // this archive; a null archive suits tests that never load.
    TestReader(const svstring& path, ZipCompression* zip) : CommonUtilityXML(path, nullptr, nullptr) { m_pZip = zip; }
    // The reading entry points do nothing; the tests call the base helpers directly on the loaded
    // document.
    void Read(IOptimizableStream*, ZipCompression*, std::vector<PPTXPicInfo>*, std::vector<std::shared_ptr<NestedInfo> >&,
              std::vector<OOEmbeddedInfo>&, std::vector<OOEmbeddedInfo>&, ICreateOptimizableImage*) override
    {
    }
    void Nested(std::vector<std::shared_ptr<NestedInfo> >&) override {}

    using CommonUtilityXML::WritePart;
    adapter::DOMDocument* document() { return m_pXMLDoc; }
    // The element of the given local name whose p:cNvPr (or the element itself) is named so.
    adapter::DOMNode* named(const wchar_t* localName, const std::string& name)
    {
        // Any namespace matches here. For a group, its own cNvPr comes before those of its
        // children in document order, so item(0) names the group and not a child.
        adapter::DOMNodeList* list = m_pXMLDoc->getElementsByTagNameNS(L"*", localName);
        for (unsigned long i = 0; i < list->getLength(); ++i) {
            adapter::DOMElement* element = dynamic_cast<adapter::DOMElement*>(list->item(i));
            adapter::DOMNodeList* names = element->getElementsByTagNameNS(L"*", L"cNvPr");
            adapter::DOMElement* cNvPr = names->getLength() ? dynamic_cast<adapter::DOMElement*>(names->item(0)) : element;
            if (svstring(cNvPr->getAttribute(L"name")) == wide(name))
                return element;
        }
        // An unmatched name throws rather than returning null, so a misspelt case fails loudly.
        throw std::runtime_error("no element named " + name);
    }
};

class CommonUtilityXMLTest : public ::testing::Test {
protected:
    // Each call builds a new package from the slide plus any extra parts, then replaces the
    // archive and the reader. It loads the slide at once, so callers can query the document
    // straight away.
    TestReader& open(const std::string& slideText, const Parts& more = Parts())
    {
        Parts parts = {{kSlide, slideText}};
        parts.insert(parts.end(), more.begin(), more.end());
        m_path = makePackage(m_dir.path(), parts);
        m_zip.reset(new ChilkatZip(wide(m_path)));
        m_reader.reset(new TestReader(wide(kSlide), m_zip.get()));
        m_reader->load();
        return *m_reader;
    }

    svtrtest::ScopedTempDir m_dir;
    std::string m_path;
    std::unique_ptr<ChilkatZip> m_zip;
    // Declared after m_zip, so it is destroyed first; the reader holds a raw pointer to that
    // archive.
    std::unique_ptr<TestReader> m_reader;
};

// Corners are compared in inches with a 1e-6 tolerance, which absorbs the EMU rounding in emu().
void expectRect(double x1, double y1, double x2, double y2, const SVRectangle<double>& r)
{
    const double tolerance = 1e-6;
    EXPECT_NEAR(x1, r.x1(), tolerance);
    EXPECT_NEAR(y1, r.y1(), tolerance);
    EXPECT_NEAR(x2, r.x2(), tolerance);
    EXPECT_NEAR(y2, r.y2(), tolerance);
}

// Rectangles are (x1, y1, x2, y2) in inches. For "rotated", the rotation and flip attributes do
// not change the rectangle.
TEST_F(CommonUtilityXMLTest, DisplayRectanglesInInches)
{
    const std::string extLst =
        "<a:extLst><a:ext uri=\"{FF2B5EF4-FFF2-40B4-BE49-F238E27FC236}\"><o:creationId id=\"1\"/></a:ext></a:extLst>";
    TestReader& reader = open(slide(
        pic("top", xfrm(1, 2, 3, 1)) +
        pic("rotated", xfrm(1, 2, 3, 1, "", " rot=\"5400000\" flipH=\"1\"")) +
        // Doubles every child length.
        group(groupXfrm(0, 0, 2, 2, 0, 0, 1, 1), pic("in one group", xfrm(0.5, 0.5, 0.5, 0.5))) +
        // Outer: child space (0,0)+(2,2) onto (1,1)+(4,4), factor 2. Inner, within the outer's
        // child space: (0,0)+(2,2) onto (1,0)+(1,1), factor 0.5.
        group(groupXfrm(1, 1, 4, 4, 0, 0, 2, 2),
              group(groupXfrm(1, 0, 1, 1, 0, 0, 2, 2), pic("nested", xfrm(2, 2, 1, 1)))) +
        // As Office writes groups: an extension list in the group's non-visual properties,
        // ahead of its transform. Child space (1,1)+(1,1) onto (1,1)+(2,2): factor 2.
        group(groupXfrm(1, 1, 2, 2, 1, 1, 1, 1), pic("extLst group", xfrm(1.5, 1.5, 0.5, 0.5)), extLst) +
        // A zero child extent does not scale; the offsets still apply.
        group(groupXfrm(1, 0, 2, 2, 0, 0, 0, 0), pic("zero child extent", xfrm(1, 1, 1, 1))) +
        // A group without a transform of its own leaves its children where they are.
        group("", pic("untransformed group", xfrm(1, 2, 1, 1))) +
        "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"frame\"/></p:nvGraphicFramePr>"
        "<p:xfrm><a:off x=\"" + emu(0.5) + "\" y=\"0\"/><a:ext cx=\"" + emu(2) + "\" cy=\"" + emu(1) +
        "\"/></p:xfrm></p:graphicFrame>" +
        "<o:GrpSp><p:grpSpPr>" + groupXfrm(5, 5, 2, 2, 0, 0, 1, 1) + "</p:grpSpPr>" +
        pic("not a group", xfrm(1, 1, 1, 1)) + "</o:GrpSp>" +
        pic("no transform", "") +
        pic("no offset", "<a:xfrm><a:ext cx=\"1\" cy=\"1\"/></a:xfrm>") +
        pic("two transforms", xfrm(1, 1, 1, 1) + xfrm(2, 2, 1, 1))));

    // Each case names an element's local name and shape name, with the rectangle expected from
    // GetTarget.
    struct Case {
        const char* localName;
        const char* name;
        double x1, y1, x2, y2;
    };
    // "zero child extent": group offset (1,0) plus child offset (1,1) at scale 1 gives
    // (2,1)-(3,2). "not a group" sits in an o:GrpSp, which is outside the PresentationML
    // namespace, so its transform is ignored. A missing, offset-less or doubled transform yields
    // the all-zero rectangle and does not throw.
    const Case cases[] = {
        {"pic", "top", 1, 2, 4, 3},
        {"pic", "rotated", 1, 2, 4, 3},
        {"pic", "in one group", 1, 1, 2, 2},
        // inner: x = (2 - 0) * 0.5 + 1 = 2, y = 2 * 0.5 + 0 = 1, size 0.5;
        // outer: x = 2 * 2 + 1 = 5, y = 1 * 2 + 1 = 3, size 1.
        {"pic", "nested", 5, 3, 6, 4},
        // x = (1.5 - 1) * 2 + 1 = 2, size 1.
        {"pic", "extLst group", 2, 2, 3, 3},
        {"pic", "zero child extent", 2, 1, 3, 2},
        {"pic", "untransformed group", 1, 2, 2, 3},
        {"graphicFrame", "frame", 0.5, 0, 2.5, 1},
        {"pic", "not a group", 1, 1, 2, 2},
        {"pic", "no transform", 0, 0, 0, 0},
        {"pic", "no offset", 0, 0, 0, 0},
        {"pic", "two transforms", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const svstring localName = wide(c.localName);
        expectRect(c.x1, c.y1, c.x2, c.y2, reader.GetTarget(reader.named(localName.c_str(), c.name)));
    }
}

// A transform with an offset but no extent, a group transform without chOff/chExt, and an offset
// without x each throw UnexpectedStructureException. This differs from the missing pieces that
// quietly give zero above.
TEST_F(CommonUtilityXMLTest, MalformedTransformsAreStructureErrors)
{
    TestReader& reader = open(slide(
        pic("offset without extent", "<a:xfrm><a:off x=\"1\" y=\"1\"/></a:xfrm>") +
        group(xfrm(0, 0, 1, 1), pic("group without child extent", xfrm(1, 1, 1, 1))) +
        pic("no x", "<a:xfrm><a:off y=\"1\"/><a:ext cx=\"1\" cy=\"1\"/></a:xfrm>")));
    for (const char* name : {"offset without extent", "group without child extent", "no x"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(reader.GetTarget(reader.named(L"pic", name)), UnexpectedStructureException);
    }
}

TEST_F(CommonUtilityXMLTest, CropsAndPictureReferences)
{
    TestReader& reader = open(
        slide(pic("plain", "", "<a:blip r:embed=\"rId2\"/>") +
              pic("left", "", "<a:blip r:embed=\"rId3\"/><a:srcRect l=\"25000\"/>") +
              pic("all", "", "<a:blip/><a:srcRect l=\"-10000\" t=\"1\" r=\"50000\" b=\"100000\"/>") +
              pic("two blips", "", "<a:blip r:embed=\"rId2\"/><a:blip r:embed=\"rId3\"/>") +
              pic("two crops", "", "<a:srcRect l=\"1\"/><a:srcRect/>")),
        {{"ppt/slides/_rels/slide1.xml.rels",
          relsPart("<Relationship Id=\"rId2\" Type=\"" + std::string(kImageType) + "\" Target=\"../media/image1.png\"/>" +
                   "<Relationship Id=\"rId3\" Type=\"" + kImageType +
                   "\" Target=\"http://example.com/a.png\" TargetMode=\"External\"/>")}});
    expectRect(0, 0, 0, 0, reader.GetCrop(reader.named(L"pic", "plain")));
    expectRect(0.25, 0, 0, 0, reader.GetCrop(reader.named(L"pic", "left")));
    expectRect(-0.1, 0.00001, 0.5, 1, reader.GetCrop(reader.named(L"pic", "all")));
    EXPECT_THROW(reader.GetCrop(reader.named(L"pic", "two crops")), UnexpectedStructureException);

    // GetImageRef yields the r:embed of a single blip; a blip without r:embed, or two blips, give
    // "".
    EXPECT_EQ(L"rId2", reader.GetImageRef(reader.named(L"pic", "plain")));
    EXPECT_EQ(L"", reader.GetImageRef(reader.named(L"pic", "all")));
    EXPECT_EQ(L"", reader.GetImageRef(reader.named(L"pic", "two blips")));
    EXPECT_TRUE(reader.HasElement(reader.named(L"pic", "left"), L"http://schemas.openxmlformats.org/drawingml/2006/main",
                                  L"srcRect"));
    EXPECT_FALSE(reader.HasOffElement(reader.named(L"pic", "plain")));

    // The image target is resolved through the slide's relationship part, so "../media/image1.png"
    // becomes ppt/media/image1.png. An external target and an unknown id both give "".
    EXPECT_EQ(L"ppt/media/image1.png", reader.GetImagePath(wide(kSlide), L"rId2"));
    EXPECT_EQ(L"", reader.GetImagePath(wide(kSlide), L"rId3"));
    EXPECT_EQ(L"", reader.GetImagePath(wide(kSlide), L"rId4"));
}

// Each edge is scaled by 100000 and rounded. l=0 removes the existing attribute; 0.123456 gives
// 12346; -0.5 adds r="-50000"; 0.000001 rounds to 0, so b is never added.
TEST_F(CommonUtilityXMLTest, CropWriteBackReachesTheArchive)
{
    TestReader& reader = open(slide(pic("p", "", "<a:srcRect l=\"100\" t=\"200\"/>")));
    adapter::DOMElement* rect = dynamic_cast<adapter::DOMElement*>(
        reader.document()->getElementsByTagNameNS(L"http://schemas.openxmlformats.org/drawingml/2006/main", L"srcRect")
            ->item(0));
    struct Case {
        const wchar_t* name;
        double edge;
    };
    const Case cases[] = {{L"l", 0}, {L"t", 0.123456}, {L"r", -0.5}, {L"b", 0.000001}};
    for (const Case& c : cases)
        reader.UpdateCropAttribute(rect->getAttributes(), c.name,
                                   CommonUtilityXML::LongDoubleToLong(c.edge * 100000), rect->hasAttribute(c.name));
    // WritePart replaces the part in the archive's queue, which the following load() reads back
    // before the archive is zipped.
    reader.WritePart();

    // A second load reads the part as replaced in the archive.
    reader.load();
    adapter::DOMElement* again = dynamic_cast<adapter::DOMElement*>(
        reader.document()->getElementsByTagNameNS(L"http://schemas.openxmlformats.org/drawingml/2006/main", L"srcRect")
            ->item(0));
    EXPECT_FALSE(again->hasAttribute(L"l"));
    EXPECT_EQ(svstring(L"12346"), again->getAttribute(L"t"));
    EXPECT_EQ(svstring(L"-50000"), again->getAttribute(L"r"));
    EXPECT_FALSE(again->hasAttribute(L"b"));
    m_zip->ZipAndClose(false);
    ChilkatZip reopened(wide(m_path));
    // The serialiser's attribute order is not fixed, so either order counts; exactly one srcRect
    // must match.
    EXPECT_EQ(1, countOf(partText(reopened, kSlide), "<a:srcRect r=\"-50000\" t=\"12346\"/>") +
                     countOf(partText(reopened, kSlide), "<a:srcRect t=\"12346\" r=\"-50000\"/>"));
}

// LongDoubleToLong rounds halves away from zero, clamps to the 32-bit range and maps NaN to 0. The
// minimum is written as -2147483647 - 1 so the literal itself does not overflow.
TEST(CommonUtilityXMLStatic, NumbersKeysAndEmptyCrops)
{
    struct Rounding {
        double in;
        int out;
    };
    const Rounding roundings[] = {{0.5, 1},         {-0.5, -1},       {2.5, 3},       {-2.5, -3},
                                  {2.4999, 2},      {-0.4, 0},        {-0.0, 0},      {3e9, 2147483647},
                                  {-3e9, -2147483647 - 1}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Rounding& r : roundings)
        EXPECT_EQ(r.out, CommonUtilityXML::LongDoubleToLong(r.in)) << r.in;
    EXPECT_EQ(L"-2147483648", CommonUtilityXML::LongToString(-2147483647 - 1));
    EXPECT_EQ(L"1234567", CommonUtilityXML::LongToString(1234567));

    // A reader with no archive is enough here, because these helpers never read the part.
    TestReader reader(L"ppt/slides/slide1.xml", nullptr);
    // An edge counts as zero up to a magnitude of at least 4e-6 and below 1e-5, in either sign.
    EXPECT_TRUE(reader.Empty(SVRectangle<double>(0.000001, -0.000004, 0, 0)));
    EXPECT_FALSE(reader.Empty(SVRectangle<double>(0, 0, 0, 0.00001)));
    EXPECT_FALSE(reader.Empty(SVRectangle<double>(-0.00001, 0, 0, 0)));

    // Sub-location keys are "pic" or "bkg", a colon, the first number, a colon and the second
    // number; an unknown type value gives "".
    EXPECT_EQ(L"pic:2:5", reader.GetInsertedPictureSubLocation(2, 5, CommonUtilityXML::ipt_Pic));
    EXPECT_EQ(L"bkg:0:1", reader.GetInsertedPictureSubLocation(0, 1, CommonUtilityXML::ipt_Background));
    EXPECT_EQ(L"", reader.GetInsertedPictureSubLocation(0, 1, static_cast<CommonUtilityXML::InsertedPicType>(2)));

    struct Split {
        const wchar_t* key;
        std::vector<svstring> pieces;
    };
    // split appends to the vector and keeps earlier entries; a trailing colon adds an empty last
    // piece, and a key with no colon adds nothing.
    const Split splits[] = {{L"pic:2:5", {L"pic", L"2", L"5"}}, {L"a:b:", {L"a", L"b", L""}}, {L"nocolon", {}}};
    for (const Split& s : splits) {
        std::vector<svstring> pieces = {L"kept"};
        reader.split(s.key, &pieces);
        std::vector<svstring> expected = {L"kept"};
        expected.insert(expected.end(), s.pieces.begin(), s.pieces.end());
        EXPECT_EQ(expected, pieces);
    }
}

// The output replaces the embedded package only when it is strictly shorter. The "original" case
// is the same length and gives the same text either way, while the longer output is dropped.
TEST_F(CommonUtilityXMLTest, NestedPackageIsPutBackOnlyWhenSmaller)
{
    struct Case {
        const char* output;
        const char* expected;
    } cases[] = {{"small", "small"}, {"original", "original"}, {"much larger output", "original"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        open(slide(""), {{"ppt/embeddings/deck.pptx", "original"}});
        NestedInfo nested;
        nested.partName = L"ppt/embeddings/deck.pptx";
        // The archive is opened only for the extraction, which fills the record's input file with
        // the stored bytes.
        m_zip->Open();
        m_zip->Extract(nested.partName, *nested.inputFile);
        m_zip->Close();
        {
            TempFileOutputStream out(nested.outputFile.get());
            out.write(reinterpret_cast<unsigned char*>(const_cast<char*>(c.output)), std::strlen(c.output));
            out.close();
        }
        // WriteNested is given the archive as an argument, so a reader with no path or archive of
        // its own is enough.
        TestReader(L"", nullptr).WriteNested(m_zip.get(), &nested);
        m_zip->ZipAndClose(false);
        ChilkatZip reopened(wide(m_path));
        EXPECT_EQ(c.expected, partText(reopened, "ppt/embeddings/deck.pptx"));
    }
}

} // namespace
