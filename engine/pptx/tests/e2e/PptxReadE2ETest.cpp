// The readers on presentations made by LibreOffice (and small edits of them) and on the
// corpus: every picture use with its crop and display size, computed here by hand from the
// document the fixture was made from (centimetres; 2.54 cm to the inch).
#include "../PptxTestSupport.h"

#include "optimize/OptimizableImageFactory.h"

namespace pptxtest {
namespace {

// The fixtures of testdata/pptx/make_fixtures.py, made once per test run.
const std::string& fixtures()
{
    static const std::string made = svtrtest::generatedFixtures(svtrtest::testdataDir() + "/pptx/make_fixtures.py");
    return made;
}

Rect cm(double left, double top, double right, double bottom)
{
    return Rect(left / 2.54, top / 2.54, right / 2.54, bottom / 2.54);
}

// A 120 x 90 pixel picture at 96 pixels per inch is 3.175 x 2.38125 cm; the cropped frame
// cuts 2 cm left, 0.5 cm top, 1 cm right and 0.25 cm bottom.
const Rect kCropB(2 / 3.175, 0.5 / 2.38125, 1 / 3.175, 0.25 / 2.38125);
// LibreOffice writes crops rounded, some to three digits (0.21 for 0.209974).
const double kCropTolerance = 5e-5;

struct DeckReading {
    TestStream stream;
    RecordingFactory factory;
    ReadResult result;
    std::unique_ptr<ChilkatZip> zip;
    double width = 0;
    double height = 0;
    explicit DeckReading(const std::string& path, ICreateOptimizableImage* realFactory = nullptr, int dpi = 77)
        : stream(dpi)
    {
        zip.reset(new ChilkatZip(wide(path)));
        const std::vector<svstring> parts = partsInDriverOrder(*zip, &width, &height);
        readParts(*zip, stream, realFactory ? *realFactory : factory, parts, result, width, height);
    }
    const PPTXPicInfo& use(const std::string& part, const std::string& key)
    {
        const PPTXPicInfo* found = findUse(result.uses, part, key);
        if (!found)
            throw std::runtime_error("no use " + key + " in " + part);
        return *found;
    }
    const Use& registered(const PPTXPicInfo& info)
    {
        return stream.image(info.imageIndex).uses.at(static_cast<size_t>(info.cropIndex));
    }
};

const char* const kSlide1 = "ppt/slides/slide1.xml";
const char* const kSlide2 = "ppt/slides/slide2.xml";
const char* const kMaster = "ppt/slideMasters/slideMaster1.xml";

TEST(PptxReadE2ETest, LibreOfficeDeck)
{
    NestedProbeScope probe;
    DeckReading deck(fixtures() + "/deck.pptx");
    EXPECT_NEAR(10.0, deck.width, 1e-9);
    EXPECT_NEAR(7.5, deck.height, 1e-9);

    struct Expected {
        const char* part;
        const char* key;
        Rect crop;
        Rect target;
    };
    const Expected expected[] = {
        {kSlide1, "pic:0:4", Rect(), cm(2.54, 1.27, 2.54 + 5.08, 1.27 + 2.54)},  // A at top level
        {kSlide1, "pic:1:4", kCropB, cm(10, 1, 14, 4)},                          // B, cropped
        {kSlide1, "pic:2:4", Rect(), cm(2, 8, 6, 10)},                           // A in the group
        {kSlide1, "pic:3:4", Rect(), cm(7, 9, 10, 12)},                          // C in the group
        {kSlide2, "bkg:0:1", Rect(), Rect(0, 0, 10, 7.5)},                       // D, background
        {kMaster, "pic:0:1", Rect(), cm(20, 15, 22.54, 16.27)},                  // B on the master
    };
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), deck.result.uses.size());
    for (const Expected& e : expected) {
        SCOPED_TRACE(std::string(e.part) + " " + e.key);
        const Use& use = deck.registered(deck.use(e.part, e.key));
        EXPECT_RECT_NEAR(e.crop, use.crop, kCropTolerance);
        EXPECT_RECT_NEAR(e.target, use.target, 1e-6);
    }

    // One picture per part: A, B, C, D.
    EXPECT_EQ(4, deck.stream.count());
    EXPECT_EQ(deck.use(kSlide1, "pic:0:4").imageIndex, deck.use(kSlide1, "pic:2:4").imageIndex);
    EXPECT_EQ(deck.use(kSlide1, "pic:1:4").imageIndex, deck.use(kMaster, "pic:0:1").imageIndex);
    // C also fills a shape, tiled: not to be cropped or scaled.
    for (int i = 0; i < deck.stream.count(); ++i)
        EXPECT_EQ(i == deck.use(kSlide1, "pic:3:4").imageIndex ? 1 : 0, unsizedCount(deck.stream.image(i))) << i;

    // The embedded presentation is a nested package; the spreadsheet is not. LibreOffice
    // writes no legacy drawing, so the objects are not listed.
    ASSERT_EQ(1u, deck.result.nested.size());
    EXPECT_EQ(".pptx", narrow(deck.result.nested[0]->partName).substr(narrow(deck.result.nested[0]->partName).size() - 5));
    EXPECT_EQ(1u, NestedProbe::reads().size());
    EXPECT_TRUE(deck.result.objects.empty());
}

// The real picture decision over what the reader registered: pictures shown small are scaled
// down, but the tiled picture keeps all its pixels.
TEST(PptxReadE2ETest, TiledPictureIsNeitherCroppedNorScaled)
{
    OptimizableImageFactory factory;
    const int dpi = 20;
    DeckReading deck(fixtures() + "/deck.pptx", &factory, dpi);
    TestSettings settings;
    TestProgress progress;

    auto pixels = [&](int index) {
        IOptimizableImage* image = deck.stream.GetOptimizable(index);
        EXPECT_TRUE(image->Optimize(&settings, &progress, nullptr));
        EXPECT_TRUE(image->Optimized()) << "the fixture stores the picture uncompressed";
        EXPECT_EQ(optfmt_PNG, image->OptimizedFormat());
        const std::vector<unsigned char> png = svtrtest::readFile(narrow(image->OptimizedImage()->name()));
        EXPECT_GE(png.size(), 24u);
        auto be32 = [&](size_t at) { return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3]; };
        return std::make_pair(be32(16), be32(20));
    };
    // A (200 x 100) is shown at most 2 x 1 inches: at 20 pixels per inch, 40 x 20.
    EXPECT_EQ(std::make_pair(40, 20), pixels(deck.use(kSlide1, "pic:0:4").imageIndex));
    // C (160 x 160) is shown at 3 x 3 cm in the group (24 pixels) and tiled in a shape.
    EXPECT_EQ(std::make_pair(160, 160), pixels(deck.use(kSlide1, "pic:3:4").imageIndex));
}

TEST(PptxReadE2ETest, PlaceholderPictureOnLayoutPosition)
{
    DeckReading deck(fixtures() + "/placeholder.pptx");
    // Slide 2 holds LibreOffice's two object previews first, then the two placeholder pictures.
    const PPTXPicInfo& placed = deck.use(kSlide2, "pic:2:4");
    EXPECT_RECT_NEAR(Rect(0.1, 0, 0.2, 0), deck.registered(placed).crop, 1e-9);
    EXPECT_RECT_NEAR(Rect(1, 1, 3, 2.5), deck.registered(placed).target, 1e-9);
    EXPECT_EQ(deck.use(kSlide1, "pic:0:4").imageIndex, placed.imageIndex);
    // Idx 14 has no layout shape: no sized use, and its picture (the background's) is kept whole.
    EXPECT_EQ(nullptr, findUse(deck.result.uses, kSlide2, "pic:3:4"));
    EXPECT_EQ(1, unsizedCount(deck.stream.image(deck.use(kSlide2, "bkg:0:1").imageIndex)));
    EXPECT_EQ(0, unsizedCount(deck.stream.image(placed.imageIndex)));
}

TEST(PptxReadE2ETest, EmbeddedObjectsWithLegacyPreviews)
{
    NestedProbeScope probe;
    DeckReading deck(fixtures() + "/objects.pptx");

    // The presentation stands in both branches of its alternate content: read once.
    ASSERT_EQ(1u, deck.result.nested.size());
    EXPECT_EQ(1u, NestedProbe::reads().size());

    const std::vector<OOEmbeddedInfo>& objects = deck.result.objects;
    ASSERT_EQ(3u, objects.size());
    EXPECT_EQ((std::vector<int>{1, 2, 3}),
              (std::vector<int>{objects[0].elementIndex, objects[1].elementIndex, objects[2].elementIndex}));
    EXPECT_TRUE(objects[0].keepUnflattened);
    EXPECT_EQ(L"_x0000_s2050", objects[0].shapeId);
    EXPECT_EQ(L"0", objects[0].noChangeAspect);
    EXPECT_TRUE(objects[1].showAsIcon);
    EXPECT_TRUE(objects[2].isAcrobat);

    // The presentation's preview is picture A, also shown on slide 1: one picture, three uses,
    // never JPEG. The VML crop is 6554/65536 at the top and 13107/65536 on the right; the
    // frame lies at (1, 0.5) inches, 3 x 2 inches.
    const OOEmbeddedInfo& show = objects[0];
    EXPECT_EQ(deck.use(kSlide1, "pic:0:4").imageIndex, show.imageIndex);
    RecordingImage& a = deck.stream.image(show.imageIndex);
    EXPECT_TRUE(a.noJpeg);
    EXPECT_EQ(3u, a.uses.size());
    EXPECT_RECT_NEAR(Rect(0, 6554.0 / 65536, 13107.0 / 65536, 0), a.uses.at(static_cast<size_t>(show.cropIndex)).crop,
                     1e-9);
    EXPECT_RECT_NEAR(Rect(1, 0.5, 4, 2.5), a.uses.at(static_cast<size_t>(show.cropIndex)).target, 1e-9);
    // The two other objects share their EMF preview.
    EXPECT_EQ(optfmt_EMF, objects[1].format);
    EXPECT_EQ(objects[1].imageIndex, objects[2].imageIndex);
    EXPECT_TRUE(deck.stream.image(objects[1].imageIndex).noJpeg);
    EXPECT_EQ(0, unsizedCount(deck.stream.image(objects[1].imageIndex)));
}

TEST(PptxReadE2ETest, PictureAlsoShownInNotesIsKeptWhole)
{
    DeckReading deck(fixtures() + "/notes.pptx");
    const PPTXPicInfo& cropped = deck.use(kSlide1, "pic:1:4");
    RecordingImage& b = deck.stream.image(cropped.imageIndex);
    EXPECT_EQ(3u, b.uses.size());
    EXPECT_EQ(1, unsizedCount(b));
    EXPECT_RECT_NEAR(kCropB, deck.registered(cropped).crop, kCropTolerance);
}

// Real decks read completely; every use names a picture and one of its crop targets.
TEST(PptxReadE2ETest, CorpusDecks)
{
    struct Deck {
        const char* file;
        int croppedUses; // -1: not counted
    };
    const Deck decks[] = {
        {"shapecrawler/059_crop-images.pptx", 4}, {"python-pptx/shp-picture.pptx", -1},
        {"shapecrawler/031.pptx", -1},            {"python-pptx/ph-populated-placeholders.pptx", -1},
        {"python-pptx/dml-fill.pptx", -1},        {"python-pptx/shp-access-ole-object.pptx", -1},
        {"poi/bug64693.pptx", -1},                {"tika/testWPSAttachment.pptx", -1},
        {"poi/60810.pptx", -1},                   {"tika/testPPT_EmbeddedPDF.pptx", -1},
    };
    for (const Deck& d : decks) {
        SCOPED_TRACE(d.file);
        std::unique_ptr<DeckReading> deck;
        ASSERT_NO_THROW(deck.reset(new DeckReading(svtrtest::corpusDir() + "/" + d.file)));
        int cropped = 0;
        for (const PPTXPicInfo& info : deck->result.uses) {
            ASSERT_LT(info.imageIndex, deck->stream.count());
            const Use& use = deck->registered(info);
            cropped += use.crop.empty() ? 0 : 1;
            EXPECT_GE(use.target.width(), 0);
            EXPECT_GE(use.target.height(), 0);
        }
        for (const OOEmbeddedInfo& object : deck->result.objects) {
            if (object.format != optfmt_Unknown) {
                EXPECT_LT(object.cropIndex, static_cast<int>(deck->stream.image(object.imageIndex).uses.size()));
            }
        }
        if (d.croppedUses >= 0) {
            EXPECT_EQ(d.croppedUses, cropped);
        }
    }
}

} // namespace
} // namespace pptxtest
