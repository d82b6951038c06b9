// The workbook, worksheet and drawing readers and the stacking rule on LibreOffice-made
// workbooks with objects added as the 2010 spreadsheet application writes them, and on a
// workbook of the corpus written by that application.
#include "../XlsxTestSupport.h"

#include "optimize/NestedStreamFactory.h"
#include "optimize/OptimizableStream.h"
#include "package/zip/ChilkatZip.h"
#include "parts/Relationships.h"
#include "records/NestedInfo.h"
#include "records/OOEmbeddedInfo.h"
#include "xlsx/XLSXDrawing.h"
#include "xlsx/XLSXSheet.h"
#include "xlsx/XLSXWorkBook.h"
#include "xlsx/XLSX_ZOrderCheck.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace svtrengine;
using namespace xlsxtest;

namespace {

// The stream of an embedded presentation: it only looks into the package it was given.
class NestedRecorder : public OptimizableStream {
public:
    // End-to-end tests of the workbook, worksheet and drawing readers and the stacking rule, on
    // generated fixture workbooks and one corpus workbook. Workbook finds the office document
    // through the package relationships and lists its sheets. It then reads each sheet, gathering
    // drawing parts, object records and nested packages, reads each drawing, and finally hands the
    // packages' z-order records to ZOrderCheck. For the whole suite NestedRecorder is registered
    // for the PPTX kind, so an embedded presentation is only opened to note whether it holds
    // ppt/presentation.xml. The tests check sheet order, picture uses and shared pictures, object
    // fields and which objects stay unflattened.
    explicit NestedRecorder(const svstring& input) : m_input(input) {}
    void Read() override
    {
        ChilkatZip zip(m_input);
        zip.Open();
        s_sawPresentation.push_back(zip.ExistsInArchive(L"ppt/presentation.xml"));
        zip.Close();
    }
    // Matches the factory's creation signature; only the input path is kept, and the other
    // arguments are ignored.
    static IOptimizableStream* Create(const svstring& input, const svstring&, svtrengine::Settings*,
                                      svtrengine::Progress*)
    {
        return new NestedRecorder(input);
    }
    // Shared by every instance. Each Workbook constructor clears it, so it reflects only the most
    // recent workbook.
    static std::vector<bool> s_sawPresentation;

private:
    svstring m_input;
};
std::vector<bool> NestedRecorder::s_sawPresentation;

// What the package stream's reading finds: sheets, then their drawings, then the rule.
struct Workbook {
    explicit Workbook(const std::string& path) : zip(wide(path))
    {
        // Cleared before reading, so the recorder's entries belong to this workbook alone.
        NestedRecorder::s_sawPresentation.clear();
        Relationships package(L"_rels/.rels", &zip);
        XLSXWorkBook workbook(package.GetOfficeDocumentFile(), &zip);
        workbook.get_sheets(&sheets);
        for (const svstring& sheet : sheets) {
            XLSXSheet reader(sheet, &zip, &settings, &progress);
            reader.Read(&stream, &drawings, nested, objects, pictObjects, &factory);
        }
        // Drawings are read only after every sheet, since the sheet reads are what fill the
        // drawings list.
        for (const svstring& drawing : drawings) {
            XLSXDrawing reader(drawing, &settings, &progress);
            reader.Read(&stream, &zip, &uses, nested, objects, pictObjects, &factory);
        }
        std::vector<NestedZorderInfo> zorders;
        // Only the z-order part of each nested record goes to the rule, which runs last over every
        // listed sheet.
        for (const auto& info : nested)
            zorders.push_back(info->zorder);
        XLSX_ZOrderCheck::ZOrderCheck(sheets, zorders, &objects);
    }
    // A linear search on position and sheet path; returns nullptr when no record matches, which
    // the tests assert against.
    const OOEmbeddedInfo* object(int elementIndex, const std::string& sheet) const
    {
        for (const OOEmbeddedInfo& o : objects)
            if (o.elementIndex == elementIndex && narrow(o.containerPartPath) == sheet)
                return &o;
        return nullptr;
    }

    ChilkatZip zip;
    xlsxtest::Settings settings;
    xlsxtest::Progress progress;
    Stream stream;
    RecordingFactory factory;
    std::vector<svstring> sheets;
    std::vector<svstring> drawings;
    std::vector<PPTXPicInfo> uses;
    std::vector<std::shared_ptr<NestedInfo> > nested;
    std::vector<OOEmbeddedInfo> objects;
    std::vector<OOEmbeddedInfo> pictObjects;
};

const std::string S1 = "xl/worksheets/sheet1.xml";
const std::string S2 = "xl/worksheets/sheet2.xml";
const std::string S3 = "xl/worksheets/sheet3.xml";

std::vector<std::string> narrowAll(const std::vector<svstring>& texts)
{
    std::vector<std::string> out;
    for (const svstring& t : texts)
        out.push_back(narrow(t));
    return out;
}

// The tolerance of 1e-5 matches expectations written to five decimals in inches.
void expectRect(const SVRectangle<double>& expected, const SVRectangle<double>& actual, const std::string& what)
{
    EXPECT_NEAR(expected.x1(), actual.x1(), 1e-5) << what;
    EXPECT_NEAR(expected.y1(), actual.y1(), 1e-5) << what;
    EXPECT_NEAR(expected.x2(), actual.x2(), 1e-5) << what;
    EXPECT_NEAR(expected.y2(), actual.y2(), 1e-5) << what;
}

// Converts points to inches at 72 per inch. For example, points(64, 12.8, 128, 64) gives 0.8889,
// 0.1778, 2.6667 and 1.0667.
SVRectangle<double> points(double x, double y, double w, double h)
{
    return SVRectangle<double>(x / 72, y / 72, (x + w) / 72, (y + h) / 72);
}


class ReadersE2ETest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The registration is static and lasts the whole suite; TearDownTestSuite clears it with
        // nullptr.
        NestedStreamFactory::Register(NestedStreamFactory::kind_PPTX, &NestedRecorder::Create);
        // Made once a run for every test process (the tool tests read the same books).
        s_books = svtrtest::generatedFixtures(svtrtest::testdataDir() + "/xlsx/make_fixtures.py");
    }
    static void TearDownTestSuite() { NestedStreamFactory::Register(NestedStreamFactory::kind_PPTX, nullptr); }
    static std::string book(const std::string& name) { return s_books + "/" + name; }

    static std::string s_books;
};

std::string ReadersE2ETest::s_books;

TEST_F(ReadersE2ETest, SheetsDrawingsAndPictureUses)
{
    Workbook w(book("objects.xlsx"));
    EXPECT_EQ(std::vector<std::string>({S1, S2, S3}), narrowAll(w.sheets));
    EXPECT_EQ(std::vector<std::string>({"xl/drawings/drawing1.xml", "xl/drawings/drawing2.xml"}),
              narrowAll(w.drawings));

    ASSERT_EQ(3u, w.uses.size());
    const PPTXPicInfo& png1 = w.uses[0];
    const PPTXPicInfo& png2 = w.uses[1];
    const PPTXPicInfo& jpeg = w.uses[2];
    EXPECT_EQ("pic:0:1", narrow(png1.subLocation));
    EXPECT_EQ("pic:0:2", narrow(png2.subLocation));
    EXPECT_EQ("pic:1:2", narrow(jpeg.subLocation));
    EXPECT_EQ("xl/drawings/drawing1.xml", narrow(png1.partPath));
    EXPECT_EQ("xl/drawings/drawing2.xml", narrow(png2.partPath));
    // One picture for the PNG that both drawing parts name.
    EXPECT_EQ("xl/media/image1.png", narrow(png1.imagePath));
    EXPECT_EQ(png1.imagePath, png2.imagePath);
    EXPECT_EQ(png1.imageIndex, png2.imageIndex);
    // The two uses of the shared PNG get crop indices 0 and 1 on the same picture, in the order
    // the drawings were read.
    EXPECT_EQ(0, png1.cropIndex);
    EXPECT_EQ(1, png2.cropIndex);
    EXPECT_EQ(optfmt_PNG, png1.format);
    // Only the use that created a picture carries its format. A later use of the same picture
    // keeps 0, and the shared_preview case shows the same thing.
    EXPECT_EQ(0, png2.format);
    EXPECT_EQ(optfmt_JPG, jpeg.format);
    EXPECT_NE(png1.imageIndex, jpeg.imageIndex);
    expectRect(SVRectangle<double>(0.01575, 0.04199, 0.06299, 0.06299),
               w.stream.picture(jpeg.imageIndex).Crop(jpeg.cropIndex), "the JPEG's crop");
    EXPECT_EQ(2u, w.stream.picture(png1.imageIndex).uses.size());
    // Four previews, the PNG and the JPEG.
    EXPECT_EQ(6, w.factory.created);
}

TEST_F(ReadersE2ETest, ObjectsPackagesAndTheStackingRule)
{
    Workbook w(book("objects.xlsx"));
    // Four object records across sheet2 and sheet3. The deck is read as a nested package and adds
    // no record.
    ASSERT_EQ(4u, w.objects.size());

    // The deck: a package read by its own stream, no object record.
    ASSERT_EQ(1u, w.nested.size());
    const NestedInfo& deck = *w.nested[0];
    EXPECT_EQ("xl/embeddings/Presentation1.pptx", narrow(deck.partName));
    EXPECT_EQ(3, deck.zorder.zOrder);
    EXPECT_EQ(S2, narrow(deck.zorder.sheetPath));
    expectRect(points(0, 409.6, 128, 102.4), deck.zorder.rect, "the deck's rectangle");
    // The recorder was created once and found the presentation part inside the embedded package.
    EXPECT_EQ(std::vector<bool>({true}), NestedRecorder::s_sawPresentation);

    struct Expected {
        std::string sheet;
        int index;
        const char* shape;
        const char* payload;
        const char* preview;
        SVRectangle<double> rect;
        const char* anchor;
        // The object's own anchor: the same cells, offsets in EMU; none in the plain form.
        const char* objectAnchor;
        bool icon;
        bool keep;
    };
    // Object 5 lies above the deck (z 3) and its rectangle (y 460.8 to 563.2 pt) overlaps the
    // deck's (409.6 to 512 pt), so it stays. The sheet3 objects carry no own anchor.
    const Expected expected[] = {
        {S2, 1, "_x0000_s1025", "oleObject1.bin", "preview1.png", points(64, 12.8, 128, 64), "1, 0, 1, 0, 3, 0, 6, 0",
         "1, 0, 1, 0, 3, 0, 6, 0", false, false},
        // Above the deck and overlapping it: stays an object.
        {S2, 5, "_x0000_s1027", "oleObject2.bin", "preview3.png", points(64, 460.8, 128, 102.4),
         "1, 0, 36, 0, 3, 0, 44, 0", "1, 0, 36, 0, 3, 0, 44, 0", true, true},
        {S3, 0, "_x0000_s2049", "oleObject3.bin", "preview4.png", points(0, 38.4, 128, 64), "0, 0, 3, 0, 2, 0, 8, 0",
         "", false, false},
        {S3, 1, "_x0000_s2050", "oleObject4.bin", "preview5.png", points(0, 140.8, 128, 64),
         "0, 0, 11, 0, 2, 0, 16, 0", "", false, false},
    };
    for (const Expected& e : expected) {
        const OOEmbeddedInfo* o = w.object(e.index, e.sheet);
        ASSERT_NE(nullptr, o) << e.sheet << " " << e.index;
        EXPECT_EQ(e.shape, narrow(o->shapeId));
        EXPECT_EQ(std::string("xl/embeddings/") + e.payload, narrow(o->objectPartPath));
        EXPECT_EQ(std::string("xl/media/") + e.preview, narrow(o->imagePath));
        EXPECT_EQ(std::string("../media/") + e.preview, narrow(o->imageTarget));
        EXPECT_EQ(e.sheet == S2 ? "xl/drawings/vmlDrawing1.vml" : "xl/drawings/vmlDrawing2.vml", narrow(o->partPath));
        // anchorText keeps the VML element's text as written, including the newline and
        // indentation before the numbers.
        EXPECT_EQ("\n    " + std::string(e.anchor), narrow(o->anchorText));
        EXPECT_EQ(e.objectAnchor, narrow(o->objectAnchorText));
        EXPECT_EQ(optfmt_PNG, o->format);
        EXPECT_EQ(e.icon, o->showAsIcon) << e.shape;
        EXPECT_FALSE(o->isAcrobat);
        EXPECT_EQ(e.keep, o->keepUnflattened) << e.shape;
        expectRect(e.rect, o->shapeRect, e.shape);
        EXPECT_EQ(0, o->cropIndex);
        // Each preview part is a picture of its own with exactly one use.
        EXPECT_EQ(1u, w.stream.picture(o->imageIndex).uses.size());
        EXPECT_EQ(optfmt_PNG, w.stream.picture(o->imageIndex).format);
    }
    // Each object shows a preview of its own.
    for (std::size_t i = 0; i < w.objects.size(); ++i)
        for (std::size_t j = i + 1; j < w.objects.size(); ++j)
            EXPECT_NE(w.objects[i].imageIndex, w.objects[j].imageIndex);
}

TEST_F(ReadersE2ETest, Variants)
{
    {
        SCOPED_TRACE("sheets named rId3, rId1, rId2");
        Workbook w(book("sheet_order.xlsx"));
        EXPECT_EQ(std::vector<std::string>({S1, S2, S3}), narrowAll(w.sheets));
        // The relationship ids run out of order, yet the sheets still come out in element order
        // and all four objects are found.
        EXPECT_EQ(4u, w.objects.size());
    }
    {
        SCOPED_TRACE("no VML relationship: no object records, the package still read");
        Workbook w(book("no_vml.xlsx"));
        EXPECT_TRUE(w.objects.empty());
        ASSERT_EQ(1u, w.nested.size());
        EXPECT_EQ(3, w.nested[0]->zorder.zOrder);
        // The deck's z order is still read, but with no VML its rectangle stays empty.
        EXPECT_TRUE(w.nested[0]->zorder.rect.empty());
        EXPECT_EQ(std::vector<bool>({true}), NestedRecorder::s_sawPresentation);
        // The drawing pictures do not depend on the VML, so all three uses remain.
        EXPECT_EQ(3u, w.uses.size());
    }
    {
        SCOPED_TRACE("an object whose shape or preview is missing stays an object");
        Workbook w(book("lost_shape.xlsx"));
        const OOEmbeddedInfo* lost = w.object(0, S3);
        ASSERT_NE(nullptr, lost);
        EXPECT_TRUE(lost->keepUnflattened);
        EXPECT_TRUE(lost->imagePath.empty());
        EXPECT_EQ(optfmt_Unknown, lost->format);
        const OOEmbeddedInfo* other = w.object(1, S3);
        ASSERT_NE(nullptr, other);
        EXPECT_FALSE(other->keepUnflattened);
        const OOEmbeddedInfo* x = w.object(1, S2);
        ASSERT_NE(nullptr, x);
        EXPECT_TRUE(x->keepUnflattened);
        EXPECT_TRUE(x->imagePath.empty());
        EXPECT_EQ(optfmt_Unknown, x->format);
        // Only the preview is missing for X, so the rectangle still comes from its VML shape.
        expectRect(points(64, 12.8, 128, 64), x->shapeRect, "X keeps its shape's rectangle");
        // With two previews missing, four pictures are created instead of six.
        EXPECT_EQ(4, w.factory.created);
    }
    {
        SCOPED_TRACE("a preview that is also a drawing picture is one picture");
        Workbook w(book("shared_preview.xlsx"));
        const OOEmbeddedInfo* x = w.object(1, S2);
        ASSERT_NE(nullptr, x);
        EXPECT_EQ("xl/media/image1.png", narrow(x->imagePath));
        // The object registered first on the shared picture (crop 0), and the two drawing uses
        // follow as crops 1 and 2. The picture is created once, five in all.
        EXPECT_EQ(x->imageIndex, w.uses[0].imageIndex);
        EXPECT_EQ(x->imageIndex, w.uses[1].imageIndex);
        EXPECT_EQ(0, x->cropIndex);
        EXPECT_EQ(1, w.uses[0].cropIndex);
        EXPECT_EQ(2, w.uses[1].cropIndex);
        EXPECT_EQ(0, w.uses[0].format);
        EXPECT_EQ(5, w.factory.created);
    }
    {
        SCOPED_TRACE("a cell comment beside the objects");
        Workbook w(book("comment.xlsx"));
        ASSERT_NE(nullptr, w.object(0, S3));
        ASSERT_NE(nullptr, w.object(1, S3));
        // The comment's shape sits among the VML shapes, yet object 1 still finds its own shape.
        EXPECT_EQ("_x0000_s2050", narrow(w.object(1, S3)->shapeId));
    }
}

TEST_F(ReadersE2ETest, CorpusWorkbookWithPackageObjects)
{
    Workbook w(svtrtest::corpusDir() + "/poi/bug64512_embed.xlsx");
    EXPECT_EQ(std::vector<std::string>({S1}), narrowAll(w.sheets));
    EXPECT_EQ(std::vector<std::string>({"xl/drawings/drawing1.xml"}), narrowAll(w.drawings));
    EXPECT_TRUE(w.uses.empty());
    EXPECT_TRUE(w.nested.empty());
    ASSERT_EQ(2u, w.objects.size());
    const OOEmbeddedInfo& first = w.objects[0];
    const OOEmbeddedInfo& second = w.objects[1];
    // The two records sit at positions 1 and 3; positions 0 and 2 belong to elements that yield no
    // record.
    EXPECT_EQ(1, first.elementIndex);
    EXPECT_EQ(3, second.elementIndex);
    EXPECT_EQ(L"_x0000_s1025", first.shapeId);
    EXPECT_EQ(L"_x0000_s1026", second.shapeId);
    // One picture for the EMF preview both show.
    EXPECT_EQ(L"xl/media/image1.emf", first.imagePath);
    EXPECT_EQ(first.imagePath, second.imagePath);
    EXPECT_EQ(optfmt_EMF, first.format);
    EXPECT_EQ(first.imageIndex, second.imageIndex);
    EXPECT_EQ(0, first.cropIndex);
    EXPECT_EQ(1, second.cropIndex);
    // Both objects use one EMF preview, so one picture is created and the two objects get crops 0
    // and 1.
    EXPECT_EQ(1, w.factory.created);
    EXPECT_FALSE(first.showAsIcon);  // "Package"
    EXPECT_TRUE(second.showAsIcon);  // "Package2"
    EXPECT_FALSE(first.keepUnflattened);
    EXPECT_FALSE(second.keepUnflattened);
    EXPECT_EQ(L"xl/embeddings/oleObject1.bin", first.objectPartPath);
    EXPECT_EQ(L"xl/embeddings/oleObject2.bin", second.objectPartPath);
    // The object's own anchor, whose offsets are EMU; its VML x:Anchor counts device units.
    EXPECT_EQ(L"1, 0, 1, 0, 4, 384810, 3, 156210", first.objectAnchorText);

    // A separate XLSXSheet over the same archive answers CNvPrId without Read being called on it
    // first.
    XLSXSheet sheet(wide(S1), &w.zip, &w.settings, &w.progress);
    EXPECT_EQ(1027, sheet.CNvPrId(L"xl/drawings/drawing1.xml"));
}

} // namespace
