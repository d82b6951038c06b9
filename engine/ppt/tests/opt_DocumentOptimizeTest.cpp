// Optimizing the blips of LibreOffice-made presentations at the presentation's resolution
// (testdata/ppt/opt/make_fixtures.py), and flattening embedded spreadsheets. Every expected
// picture size is worked out here from the fixture's own geometry (centimetres on a
// 25.4 x 19.05 cm slide, pictures at 96 dpi), not from the records.
#include "PptFiles.h"
#include "opt_Support.h"

#include "drawing/Blip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace svtrengine;
using namespace opttest;

namespace {

const double slideWidthCm = 25.4, slideHeightCm = 19.05;

std::string fixture(const std::string& name)
{
    return svtrtest::testdataDir() + "/ppt/opt/" + name;
}

// One picture of pictures.ppt: its blip index, its size, how it is cut (cm of its natural
// size: 240 px = 6.35 cm) and the largest size at which a shape shows it.
struct Use {
    const char* name;
    int blip;
    int width, height;
    double cutLeft, cutTop, cutRight, cutBottom; // cm
    double shownWidth, shownHeight;              // cm
};

const Use uses[] = {
    {"plain", 1, 480, 360, 0, 0, 0, 0, 3, 2.25},
    {"cropped", 2, 480, 360, 2, 0.5, 1, 0.5, 4, 3},
    {"rotated", 3, 480, 360, 0, 0, 0, 0, 4, 3},
    {"grouped", 4, 480, 360, 0, 0, 0, 0, 3, 2.25},
    {"picture fill", 5, 480, 360, 0, 0, 0, 0, 4, 3},
    {"alpha", 6, 480, 360, 0, 0, 0, 0, 3, 2.25},
    {"metafile", 7, 48, 36, 0, 0, 0, 0, 1, 0.75},
    {"noise", 8, 60, 60, 0, 0, 0, 0, 5, 5},
};
const int textureBlip = 9;

struct Target {
    int width, height;
};

class PicturesFixture : public ::testing::TestWithParam<Target> {};

TEST_P(PicturesFixture, EveryBlipTakesTheSizeItsShapesNeed)
{
    const Target target = GetParam();
    OpenedPresentation p(fixture("pictures.ppt"));
    ASSERT_EQ(p.document->fbsePointers().size(), 9u);
    std::vector<unsigned int> sizes;
    for (int n = 1; n <= 9; ++n)
        sizes.push_back(p.blip(n)->size());
    const RasterImage textureBefore = pictureOf(*p.blip(textureBlip));

    TestSettings settings;
    // Pictures that compress this well stay PNG (a JPEG of them would be larger).
    settings.threshold = 0.1;
    settings.width = target.width;
    settings.height = target.height;
    TestProgress progress;
    ASSERT_TRUE(p.document->optimize(p.pictures.get(), &settings, &progress));
    // No embedded object: there is nothing to ask about, whatever the blips.
    EXPECT_TRUE(progress.asked.empty());

    // The box of the slide's shape within the target.
    const double aspect = slideWidthCm / slideHeightCm;
    double boxWidth = target.width, boxHeight = target.height;
    if (boxWidth / boxHeight > aspect)
        boxWidth = boxHeight * aspect;
    else
        boxHeight = boxWidth / aspect;

    for (const Use& u : uses) {
        SCOPED_TRACE(u.name);
        Blip& blip = *p.blip(u.blip);
        // Kept pixels of the cut, then the display size of the part shown, never enlarged.
        const double cmPerPixel = 6.35 / 240;
        const double keptWidth = u.width - (u.cutLeft + u.cutRight) / cmPerPixel;
        const double keptHeight = u.height - (u.cutTop + u.cutBottom) / cmPerPixel;
        const double expectedWidth = std::min(keptWidth, std::floor(u.shownWidth / slideWidthCm * boxWidth));
        const double expectedHeight = std::min(keptHeight, std::floor(u.shownHeight / slideHeightCm * boxHeight));
        if (expectedWidth < u.width || expectedHeight < u.height) {
            ASSERT_TRUE(blip.optimized()) << "a smaller picture is smaller";
        }
        if (!blip.optimized()) {
            EXPECT_EQ(blip.size(), sizes[static_cast<size_t>(u.blip - 1)]);
            continue;
        }
        EXPECT_LT(blip.size(), sizes[static_cast<size_t>(u.blip - 1)]);
        EXPECT_LT(blip.dataSize(), blip.orgDataSize());
        const RasterImage now = pictureOf(blip);
        EXPECT_NEAR(now.width(), expectedWidth, 1.0);
        EXPECT_NEAR(now.height(), expectedHeight, 1.0);
        if (std::string(u.name) == "alpha") {
            EXPECT_EQ(blip.blipType(), msoblipPNG);
            RasterImage alpha(now);
            EXPECT_TRUE(alpha.isTransparent());
        }
    }

    // The cropped picture's shape now cuts less than a pixel of the new picture.
    const Blip& cropped = *p.blip(2);
    ASSERT_EQ(cropped.propertiesPointers().size(), 1u);
    MSORECT crop;
    cropped.propertiesPointers()[0]->crop(crop);
    const RasterImage now = pictureOf(*p.blip(2));
    EXPECT_LE(std::abs(crop.left) / 65536.0 * now.width(), 0.6);
    EXPECT_LE(std::abs(crop.right) / 65536.0 * now.width(), 0.6);
    EXPECT_LE(std::abs(crop.top) / 65536.0 * now.height(), 0.6);
    EXPECT_LE(std::abs(crop.bottom) / 65536.0 * now.height(), 0.6);

    // The texture tiles at its own size: same size, same pixels (losslessly re-encoded at most).
    Blip& texture = *p.blip(textureBlip);
    RasterImage after = pictureOf(texture);
    EXPECT_EQ(after.width(), 64);
    EXPECT_EQ(after.height(), 64);
    EXPECT_LE(texture.size(), sizes[textureBlip - 1]);
    RasterImage before(textureBefore);
    before.tag() = after.tag();
    EXPECT_EQ(encoded(before, RasterImage::imgfmt_PNG), encoded(after, RasterImage::imgfmt_PNG));
}

INSTANTIATE_TEST_SUITE_P(Targets, PicturesFixture,
                         ::testing::Values(Target{1280, 720}, Target{1024, 1024}, Target{800, 600}),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST(DocumentOptimize, ProgressAnnouncesReportsAndCancels)
{
    OpenedPresentation p(fixture("pictures.ppt"));
    unsigned int total = 0;
    for (int n = 1; n <= 9; ++n)
        total += p.blip(n)->size();
    TestSettings settings;
    TestProgress progress;
    p.document->blipInfo(&progress, p.pictures.get());
    EXPECT_EQ(progress.announced, total);

    progress.cancelAt = 1;
    EXPECT_FALSE(p.document->optimize(p.pictures.get(), &settings, &progress));
    EXPECT_EQ(progress.updates.size(), 1u);
    for (int n = 2; n <= 9; ++n)
        EXPECT_FALSE(p.blip(n)->optimized()) << n;
}

TEST(DocumentOptimize, SharedEntriesAreOptimizedOnceForAllTheirShapes)
{
    // The rotated picture's entry made to show the plain picture: one blip, two entries.
    OpenedPresentation p(fixture("pictures.ppt"));
    FileBlipStoreEntry* first = p.document->fbsePointers()[0];
    FileBlipStoreEntry* second = p.document->fbsePointers()[2];
    Blip* blip = p.blip(1);
    second->blip(blip);
    TestSettings settings;
    settings.threshold = 0.1;
    TestProgress progress;
    ASSERT_TRUE(p.document->optimize(p.pictures.get(), &settings, &progress));
    ASSERT_TRUE(blip->optimized());
    EXPECT_EQ(second->blipSize(), first->blipSize());
    EXPECT_TRUE(second->rgbUid() == first->rgbUid());
    EXPECT_EQ(second->type(), first->type());
    // Sized for the larger use: 4 x 3 cm of the second entry's shape, not 3 x 2.25 cm.
    const RasterImage now = pictureOf(*blip);
    EXPECT_EQ(now.width(), static_cast<int>(4 / slideWidthCm * 960));
    EXPECT_EQ(now.height(), static_cast<int>(3 / slideHeightCm * 720));
    EXPECT_EQ(progress.updates.size(), 8u) << "the shared picture is reported once";
}

// The document's ExOleEmbed records and the persist entries of the objects' storages.
int count(const Document& d, uint16_t type)
{
    const std::vector<Record*> records = d.ptrRecord();
    return static_cast<int>(std::count_if(records.begin(), records.end(), [type](Record* r) { return r->type() == type; }));
}

const Properties* objectShape(const Document& d, int blipIndex, int nth)
{
    int seen = 0;
    for (const Properties* shape : d.propertiesPointers())
        if (shape->getBlipID() == blipIndex && shape->pid(Properties::pidPib) && seen++ == nth)
            return shape;
    return nullptr;
}

TEST(DocumentFlatten, OnlyTheObjectsLetGoAreFlattened)
{
    const struct {
        const char* name;
        std::vector<bool> answers;
        bool first, second;
    } cases[] = {
        {"first only", {true, false}, true, false},
        {"both", {true, true}, true, true},
        {"none", {false, false}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedPresentation p(fixture("embedded.ppt"));
        Document& d = *p.document;
        const Properties* shape1 = objectShape(d, 1, 0);
        const Properties* shape2 = objectShape(d, 1, 1);
        ASSERT_TRUE(shape1 && shape2);
        ASSERT_TRUE(shape1->opEqual(Properties::pidPictureId, 1));
        ASSERT_TRUE(shape2->opEqual(Properties::pidPictureId, 2));
        ASSERT_NE(d.persistDirectory()->entry(6), nullptr);
        ASSERT_NE(d.persistDirectory()->entry(7), nullptr);
        std::map<uint32_t, Record*> roots;
        for (UserEdits* e : d.persistDirectory()->uePointers())
            roots[e->persistId] = d.ptrRecord()[static_cast<size_t>(e->recordIndex)];

        TestSettings settings;
        TestProgress progress;
        progress.answers = c.answers;
        progress.answers.push_back(false); // the later question, asked for the preview
        ASSERT_TRUE(d.optimize(p.pictures.get(), &settings, &progress));

        // One question per object that may be flattened (LibreOffice names no program id),
        // then one for the blip store entry that previews them (blip 1), none for blip 2.
        ASSERT_EQ(progress.asked.size(), 2u + 1u);
        EXPECT_EQ(d.embeddedObjectIds(), (std::vector<int>{1, 2}));
        const bool flattened[] = {c.first, c.second};
        const Properties* shapes[] = {shape1, shape2};
        for (int i = 0; i < 2; ++i) {
            const int id = i + 1;
            const EmbObjProgIdPibPair& pair = d.embeddedObjects().at(id);
            EXPECT_EQ(pair.iPib, 1) << id;
            EXPECT_EQ(pair.fFlattened, flattened[i]) << id;
            // A flattened object's shape shows its preview as a plain picture; a kept one
            // keeps its object reference.
            EXPECT_EQ(shapes[i]->pid(Properties::pidPictureId), !flattened[i]) << id;
            EXPECT_EQ(shapes[i]->getBlipID(), 1) << id;
            EXPECT_EQ(d.persistDirectory()->entry(5 + static_cast<uint32_t>(id)) == nullptr, flattened[i]) << id;
        }
        // Both objects show the same preview: it stays lossless while either is kept.
        bool pngOnly = false;
        EXPECT_TRUE(d.optimizeBlipIndex(true, 1, pngOnly));
        EXPECT_EQ(pngOnly, !(c.first && c.second));
        const int kept = 2 - (c.first ? 1 : 0) - (c.second ? 1 : 0);
        EXPECT_EQ(count(d, 0x0FCC), kept);
        EXPECT_EQ(count(d, 0x0409), kept == 0 ? 0 : 1);
        for (UserEdits* e : d.persistDirectory()->uePointers())
            EXPECT_EQ(d.ptrRecord()[static_cast<size_t>(e->recordIndex)], roots[e->persistId]) << e->persistId;
        expectConsistent(d);
    }
}

TEST(DocumentFlatten, PreviewOfAKeptObjectMayOnlyBecomePng)
{
    OpenedPresentation p(fixture("embedded.ppt"));
    TestSettings settings;
    TestProgress progress;
    ASSERT_TRUE(p.document->optimize(p.pictures.get(), &settings, &progress));
    bool pngOnly = false;
    EXPECT_TRUE(p.document->optimizeBlipIndex(false, 1, pngOnly));
    EXPECT_TRUE(pngOnly);
    pngOnly = false;
    EXPECT_TRUE(p.document->optimizeBlipIndex(false, 2, pngOnly)) << "not a preview";
    EXPECT_FALSE(pngOnly);
}

} // namespace

namespace {
// Real presentations: every one that reads is optimized without an error escaping, no
// picture grows, each optimized picture decodes, and the record list stays consistent.
// Files that do not read (encrypted, older formats, damaged) are the reader's concern.
TEST(DocumentOptimize, CorpusPresentationsNeverGrowAPicture)
{
    const std::vector<std::string> files = svtrtest::pptFilesBelow(svtrtest::corpusDir());
    ASSERT_GE(files.size(), 20u) << "corpus missing at " << svtrtest::corpusDir();
    int optimizedDecks = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::unique_ptr<OpenedPresentation> p;
        try {
            p.reset(new OpenedPresentation(file, false));
        } catch (const std::exception&) {
            continue;
        } catch (const Exception&) {
            continue;
        }
        if (!p->usable)
            continue;
        std::vector<unsigned int> sizes;
        for (Blip* b : p->pictures->blips())
            sizes.push_back(b->size());
        TestSettings settings;
        settings.threshold = 0.1;
        TestProgress progress;
        progress.answers = {true};
        ASSERT_NO_THROW(EXPECT_TRUE(p->document->optimize(p->pictures.get(), &settings, &progress)));
        const std::vector<Blip*> blips = p->pictures->blips();
        bool any = false;
        for (size_t i = 0; i < blips.size(); ++i) {
            EXPECT_LE(blips[i]->size(), sizes[i]);
            if (!blips[i]->optimized())
                continue;
            any = true;
            EXPECT_LT(blips[i]->size(), sizes[i]);
            EXPECT_NO_THROW(pictureOf(*blips[i]));
        }
        optimizedDecks += any ? 1 : 0;
        expectConsistent(*p->document);
    }
    EXPECT_GE(optimizedDecks, 5);
}

} // namespace

namespace {

using namespace ppttest;

Bytes utf16(const std::string& s)
{
    Bytes out;
    for (char c : s) {
        out.push_back(static_cast<unsigned char>(c));
        out.push_back(0);
    }
    return out;
}

// A presentation with one embedded object (id 5, storage persist id 2) shown by one shape
// whose picture is blip 1: the ExOleObjAtom and the program id atom in either order.
struct ObjectDocument {
    ObjectDocument(uint32_t drawAspect, const std::string& progId, bool progIdFirst)
    {
        const Bytes object = atom(0x0FC3, le32({drawAspect, 0, 5, 0, 2, 0}));
        const Bytes name = atom(0x0FBA, utf16(progId), 2);
        const Bytes embed = progIdFirst ? container(0x0FCC, {atom(0x0FCD, Bytes(8, 0)), name, object})
                                        : container(0x0FCC, {atom(0x0FCD, Bytes(8, 0)), object, name});
        const Bytes list = container(0x0409, {atom(0x040A, le32({5})), embed});
        Bytes opt;
        put16(opt, 0x4104);
        put32(opt, 1);
        put16(opt, 267);
        put32(opt, 5);
        const Bytes shape = container(0xF004, {atom(0xF00A, le32({1025, 0x10 | 0xA00}), 0xC9, 2), atom(0xF00B, opt, 2, 3)});
        DocumentBytes d;
        const uint32_t doc = d.add(documentContainer(5760, 4320, {list, container(0xF002, {shape})}));
        const uint32_t storageAt = d.add(atom(0x1011, Bytes(20, 7), 1));
        const uint32_t edit = d.edit({{pdEntry(1, 2), {doc, storageAt}}}, 0);
        writeCompound(tmp.file("in.ppt"), {{L"PowerPoint Document", d.bytes}});
        presentation.reset(new OpenedPresentation(tmp.file("in.ppt"), edit));
    }
    Document& document() { return *presentation->document; }
    const Record* fsp()
    {
        for (const Record* r : document().ptrRecord())
            if (r->type() == 0xF00A)
                return r;
        return nullptr;
    }

    svtrtest::ScopedTempDir tmp;
    std::unique_ptr<OpenedPresentation> presentation;
};

TEST(DocumentFlatten, ProgramIdIconAndMarkDecide)
{
    const struct {
        const char* name;
        uint32_t drawAspect;
        std::string progId;
        bool progIdFirst, markedPresentation, answer;
        bool asked, removed, previewOptimized, previewPngOnly;
    } cases[] = {
        {"spreadsheet let go", 1, "Excel.Sheet.8", false, false, true, true, true, true, false},
        {"spreadsheet kept", 1, "Excel.Sheet.8", false, false, false, true, false, true, true},
        {"shown as an icon", 4, "Excel.Sheet.8", false, false, true, false, false, true, true},
        {"package", 1, "Package", false, false, true, false, false, true, true},
        {"package named before its object atom", 1, "Package", true, false, true, false, false, true, true},
        {"Acrobat kept", 1, "AcroExch.Document.7", false, false, false, true, false, false, true},
        {"Acrobat let go", 1, "AcroExch.Document.DC", false, false, true, true, true, true, false},
        {"optimized embedded presentation", 1, "PowerPoint.Show.8", false, true, true, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectDocument o(c.drawAspect, c.progId, c.progIdFirst);
        Document& d = o.document();
        for (Record* r : d.ptrRecord())
            if (r->type() == 0x0FCC)
                r->optimizedPPT(c.markedPresentation);
        const size_t records = d.ptrRecord().size();
        TestSettings settings;
        TestProgress progress;
        progress.answers = {c.answer};
        ASSERT_TRUE(d.optimize(o.presentation->pictures.get(), &settings, &progress));

        EXPECT_EQ(progress.asked, c.asked ? std::vector<std::wstring>{std::wstring(c.progId.begin(), c.progId.end())}
                                          : std::vector<std::wstring>{});
        EXPECT_EQ(d.persistDirectory()->entry(2) == nullptr, c.removed);
        EXPECT_EQ(count(d, 0x0FCC), c.removed ? 0 : 1);
        EXPECT_EQ(count(d, 0x0409), c.removed ? 0 : 1) << "the list goes with its last object";
        EXPECT_EQ(d.ptrRecord().size(), c.removed ? records - 6 : records);
        const Properties* shape = d.propertiesPointers().at(0);
        EXPECT_EQ(shape->pid(Properties::pidPictureId), !c.removed);
        ASSERT_NE(o.fsp(), nullptr);
        if (c.removed) {
            ASSERT_NE(o.fsp()->pvBits(), nullptr);
            EXPECT_EQ(static_cast<unsigned char>(o.fsp()->pvBits()[4]) & 0x10, 0) << "no longer an OLE shape";
        } else {
            EXPECT_EQ(o.fsp()->pvBits(), nullptr) << "a kept object's shape stays as read";
        }
        expectConsistent(d);

        bool pngOnly = false;
        EXPECT_EQ(d.optimizeBlipIndex(c.answer, 1, pngOnly), c.previewOptimized);
        EXPECT_EQ(pngOnly, c.previewPngOnly);
        if (!c.markedPresentation) {
            ASSERT_EQ(d.embeddedObjects().count(5), 1u);
            EXPECT_EQ(d.embeddedObjects().at(5).strProgId, std::wstring(c.progId.begin(), c.progId.end()));
        } else {
            EXPECT_TRUE(d.embeddedObjects().empty());
        }
    }
}

} // namespace
