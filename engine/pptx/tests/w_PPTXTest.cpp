// The package driver on small hand-made packages: the resolution, a picture shared by
// several parts and renamed, the flatten question, and outputs that are complete or absent.
#include "w_Support.h"

#include "foundation/Exception.h"
#include "optimize/NestedStreamFactory.h"
#include "pptx/PPTX.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace svtrengine;

namespace {

std::string makeDeck(const svtrtest::ScopedTempDir& dir, const std::string& name, const std::string& args = "")
{
    const std::string path = dir.file(name);
    const auto result = svtrtest::run(std::string(svtrtest::python()) + " " +
                                      svtrtest::shellQuote(svtrtest::testdataDir() + "/pptx/w_make_shared_picture_deck.py") +
                                      " " + svtrtest::shellQuote(path) + " " + args);
    if (result.exitCode != 0)
        throw std::runtime_error("deck generator failed: " + result.output);
    return path;
}

std::vector<std::string> folderEntries(const std::string& folder)
{
    const auto result = svtrtest::run("ls -A " + svtrtest::shellQuote(folder));
    std::vector<std::string> names;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);)
        names.push_back(line);
    return names;
}

class PptxDriverTest : public ::testing::Test {
protected:
    void SetUp() override { wtest::startXml(); }
    wtest::Settings m_settings;
    wtest::Progress m_progress;
    svtrtest::ScopedTempDir m_dir;
};

TEST_F(PptxDriverTest, ResolutionFitsTheSlideIntoTheTargetDisplay)
{
    struct Case {
        const char* slide; // cx cy in EMU
        int width, height, expected;
    };
    const Case cases[] = {
        {"9144000 6858000", 1024, 768, 102},  // equal aspects: the height decides (102.4)
        {"12192000 6858000", 1024, 768, 77},  // wide slide: the width decides (76.8)
        {"9144000 6858000", 1920, 1080, 144}, // wide screen: the height decides, not 192
        {"6858000 9144000", 1024, 768, 77},   // portrait (76.8)
        {"9144000 6858000", 1024, 0, 0},      // no target height: no resolution of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slide) + " on " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string deck = makeDeck(m_dir, "size.pptx", std::string(c.slide) + " --no-slides");
        m_settings.targetW = c.width;
        m_settings.targetH = c.height;
        PPTX stream(wtest::wide(deck), wtest::wide(m_dir.file("out.pptx")), &m_settings, &m_progress);
        stream.Read();
        EXPECT_EQ(c.expected, stream.DotsPerInch());
    }
}

TEST_F(PptxDriverTest, SharedPictureIsWrittenOnceAndEveryReferenceFollowsItsNewName)
{
    const std::string deck = makeDeck(m_dir, "shared.pptx");
    const std::string output = m_dir.file("small.pptx");
    PPTX stream(wtest::wide(deck), wtest::wide(output), &m_settings, &m_progress);
    stream.Read();
    ASSERT_TRUE(stream.Optimize(&m_settings, &m_progress));
    stream.Write();

    EXPECT_EQ(0, m_progress.questions) << "no embedded objects: no flatten question";
    EXPECT_EQ(0, svtrtest::run("unzip -tq " + svtrtest::shellQuote(output)).exitCode);
    EXPECT_LT(svtrtest::fileSize(output), svtrtest::fileSize(deck));

    // The photo became a JPEG; its plain new name belongs to another picture, so it took the
    // next free one, and every relationship (the unwalked notes slide's too) points at it.
    EXPECT_FALSE(wtest::hasEntry(output, "ppt/media/image1.png"));
    ASSERT_TRUE(wtest::hasEntry(output, "ppt/media/image1_1.jpeg"));
    EXPECT_EQ(std::string("\xFF\xD8"), wtest::zipEntry(output, "ppt/media/image1_1.jpeg").substr(0, 2));
    EXPECT_EQ(wtest::zipEntry(deck, "ppt/media/image1.jpeg"), wtest::zipEntry(output, "ppt/media/image1.jpeg"));
    for (const char* rels : {"ppt/slides/_rels/slide1.xml.rels", "ppt/slides/_rels/slide2.xml.rels",
                             "ppt/slides/_rels/slide3.xml.rels", "ppt/notesSlides/_rels/notesSlide1.xml.rels"}) {
        SCOPED_TRACE(rels);
        const std::string text = wtest::zipEntry(output, rels);
        EXPECT_EQ(1, wtest::countOf(text, "Target=\"../media/image1_1.jpeg\""));
        EXPECT_EQ(0, wtest::countOf(text, "image1.png"));
    }
    EXPECT_EQ(1, wtest::countOf(wtest::zipEntry(output, "ppt/slides/_rels/slide3.xml.rels"),
                                "Target=\"../media/image1.jpeg\""));
    EXPECT_EQ(1, wtest::countOf(wtest::zipEntry(output, "[Content_Types].xml"), "Extension=\"jpeg\""));
}

TEST_F(PptxDriverTest, FolderEntriesAreLeftOutAndEveryPartStays)
{
    // Folder entries name no part: each costs two headers and nothing reads them.
    const std::string deck = makeDeck(m_dir, "folders.pptx", "--folders");
    const std::string output = m_dir.file("small.pptx");
    PPTX stream(wtest::wide(deck), wtest::wide(output), &m_settings, &m_progress);
    stream.Read();
    ASSERT_TRUE(stream.Optimize(&m_settings, &m_progress));
    stream.Write();

    const std::string list = std::string(svtrtest::python()) +
                             " -c 'import sys,zipfile;print(*zipfile.ZipFile(sys.argv[1]).namelist(),sep=chr(10))' ";
    const auto in = svtrtest::run(list + svtrtest::shellQuote(deck));
    const auto out = svtrtest::run(list + svtrtest::shellQuote(output));
    ASSERT_EQ(0, in.exitCode);
    ASSERT_EQ(0, out.exitCode);
    ASSERT_NE(std::string::npos, in.output.find("ppt/slides/_rels/\n")) << "the fixture has folder entries";
    EXPECT_EQ(std::string::npos, out.output.find("/\n")) << out.output;
    std::istringstream parts(in.output);
    for (std::string name; std::getline(parts, name);) {
        if (name.empty() || name.back() == '/' || name == "ppt/media/image1.png")
            continue; // the photo became image1_1.jpeg
        EXPECT_NE(std::string::npos, out.output.find(name + "\n")) << name;
    }
    EXPECT_EQ(0, svtrtest::run("unzip -tq " + svtrtest::shellQuote(output)).exitCode);
}

// A stream whose gathered picture uses can be counted.
class CountingPPTX : public PPTX {
public:
    using PPTX::PPTX;
    std::size_t Uses() const { return m_vPicInfos.size(); }
};

// Every entry of a package but the presentation part, with a digest of its bytes.
std::string entriesBesidesPresentation(const std::string& package)
{
    const auto result = svtrtest::run(std::string(svtrtest::python()) +
                                      " -c 'import sys,zipfile,hashlib;z=zipfile.ZipFile(sys.argv[1]);"
                                      "print(*sorted(n+\" \"+hashlib.sha1(z.read(n)).hexdigest() for n in z.namelist()"
                                      " if n!=\"ppt/presentation.xml\"),sep=chr(10))' " +
                                      svtrtest::shellQuote(package));
    return result.exitCode == 0 ? result.output : "listing failed: " + result.output;
}

TEST_F(PptxDriverTest, SlidesTheListNamesManyTimesAreReadOnce)
{
    // Each slide read once per mention would repeat its uses and rewrite its crops each time.
    const std::string once = makeDeck(m_dir, "once.pptx");
    const std::string repeated = makeDeck(m_dir, "repeated.pptx", "--repeat-ids=40");
    ASSERT_EQ(3 * 40, wtest::countOf(wtest::zipEntry(repeated, "ppt/presentation.xml"), "<p:sldId "));
    std::size_t uses[2] = {0, 0};
    std::string outputs[2];
    const std::string decks[2] = {once, repeated};
    for (int i = 0; i < 2; ++i) {
        outputs[i] = m_dir.file("out" + std::to_string(i) + ".pptx");
        CountingPPTX stream(wtest::wide(decks[i]), wtest::wide(outputs[i]), &m_settings, &m_progress);
        stream.Read();
        uses[i] = stream.Uses();
        ASSERT_TRUE(stream.Optimize(&m_settings, &m_progress));
        stream.Write();
    }
    EXPECT_EQ(4u, uses[0]) << "three slides, the third with a second picture";
    EXPECT_EQ(uses[0], uses[1]);
    // The list stays as it was; everything else comes out as from the deck naming each slide once.
    EXPECT_EQ(0, svtrtest::run("unzip -tq " + svtrtest::shellQuote(outputs[1])).exitCode);
    EXPECT_EQ(wtest::zipEntry(repeated, "ppt/presentation.xml"), wtest::zipEntry(outputs[1], "ppt/presentation.xml"));
    EXPECT_EQ(entriesBesidesPresentation(outputs[0]), entriesBesidesPresentation(outputs[1]));
}

// One line per level of a chain of packages each embedding the next: the extension of the
// level's picture, and whether the level's package bytes are those of the same level in `before`.
std::vector<std::string> chainLevels(const std::string& before, const std::string& after)
{
    const char* script =
        "import sys,zipfile,io\n"
        "def levels(path):\n"
        "    data, out = open(path, 'rb').read(), []\n"
        "    while data is not None:\n"
        "        z = zipfile.ZipFile(io.BytesIO(data))\n"
        "        media = [n.rsplit('.', 1)[1] for n in z.namelist() if n.startswith('ppt/media/')]\n"
        "        out.append((','.join(media), data))\n"
        "        inner = [n for n in z.namelist() if n.startswith('ppt/embeddings/')]\n"
        "        data = z.read(inner[0]) if inner else None\n"
        "    return out\n"
        "a, b = levels(sys.argv[1]), levels(sys.argv[2])\n"
        "print(len(a), len(b))\n"
        "for (_, x), (media, y) in zip(a, b): print(media, 'as read' if x == y else 'rewritten')\n";
    const auto result = svtrtest::run(std::string(svtrtest::python()) + " -c " + svtrtest::shellQuote(script) + " " +
                                      svtrtest::shellQuote(before) + " " + svtrtest::shellQuote(after));
    std::vector<std::string> lines;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(PptxDriverTest, PackagesNestedDeeperThanEightLevelsStayAsRead)
{
    // Eleven packages below the deck, each inside the one before: each level costs its copy
    // and its stream while every level above it is open, so the chain ends eight levels down.
    struct Registration {
        Registration() { NestedStreamFactory::Register(NestedStreamFactory::kind_PPTX, &PPTX::Create); }
        ~Registration() { NestedStreamFactory::Register(NestedStreamFactory::kind_PPTX, nullptr); }
    } registration;
    const std::string deck = m_dir.file("chain.pptx");
    const auto made = svtrtest::run(std::string(svtrtest::python()) + " " +
                                    svtrtest::shellQuote(svtrtest::testdataDir() + "/pptx/w_make_nested_chain.py") +
                                    " " + svtrtest::shellQuote(deck) + " 11");
    ASSERT_EQ(0, made.exitCode) << made.output;
    const std::string output = m_dir.file("out.pptx");
    PPTX stream(wtest::wide(deck), wtest::wide(output), &m_settings, &m_progress);
    stream.Read();
    ASSERT_TRUE(stream.Optimize(&m_settings, &m_progress));
    stream.Write();

    std::vector<std::string> expected{"12 12"};
    for (int level = 0; level <= 8; ++level)
        expected.push_back("jpeg rewritten");
    for (int level = 9; level <= 11; ++level)
        expected.push_back("png as read");
    EXPECT_EQ(expected, chainLevels(deck, output));
}

// The picture's pixel size in a package, read by PIL.
std::pair<int, int> pictureSize(const std::string& package, const std::string& part)
{
    const auto result = svtrtest::run(std::string(svtrtest::python()) +
                                      " -c 'import sys,zipfile,io;from PIL import Image;"
                                      "print(*Image.open(io.BytesIO(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))).size)' " +
                                      svtrtest::shellQuote(package) + " " + svtrtest::shellQuote(part));
    std::pair<int, int> size(0, 0);
    std::istringstream(result.output) >> size.first >> size.second;
    return size;
}

// An attribute of the first element with the tag in the text, 0 when absent.
double cropEdge(const std::string& xml, const std::string& name)
{
    const std::string::size_type rect = xml.find("<a:srcRect");
    if (rect == std::string::npos)
        return 0;
    const std::string tag = xml.substr(rect, xml.find('>', rect) - rect);
    const std::string::size_type at = tag.find(" " + name + "=\"");
    return at == std::string::npos ? 0 : std::stod(tag.substr(at + name.size() + 3)) / 100000.0;
}

TEST_F(PptxDriverTest, CroppedBackgroundShowsTheSamePartOfItsPicture)
{
    const std::string deck = makeDeck(m_dir, "bg.pptx", "--background");
    const std::string output = m_dir.file("small.pptx");
    PPTX stream(wtest::wide(deck), wtest::wide(output), &m_settings, &m_progress);
    stream.Read();
    ASSERT_TRUE(stream.Optimize(&m_settings, &m_progress));
    stream.Write();
    EXPECT_LT(svtrtest::fileSize(output), svtrtest::fileSize(deck));

    // The middle half of an 800x600 picture is shown: whatever was cut from the pixels, the
    // picture's size less its written crop must still be that 400x600 region's shape, and
    // the crop must be written once.
    const std::string slide = wtest::zipEntry(output, "ppt/slides/slide1.xml");
    const std::string bg = slide.substr(slide.find("<p:bg>"), slide.find("</p:bg>") - slide.find("<p:bg>"));
    EXPECT_LE(wtest::countOf(bg, "<a:srcRect"), 1);
    const std::string rels = wtest::zipEntry(output, "ppt/slides/_rels/slide1.xml.rels");
    const std::string::size_type rel = rels.find("Id=\"rId9\"");
    ASSERT_NE(std::string::npos, rel);
    const std::string::size_type target = rels.find("Target=\"../media/", rel) + 17;
    const std::string part = "ppt/media/" + rels.substr(target, rels.find('"', target) - target);
    const std::pair<int, int> size = pictureSize(output, part);
    ASSERT_GT(size.first, 0) << part;
    const double shownWidth = size.first * (1 - cropEdge(bg, "l") - cropEdge(bg, "r"));
    const double shownHeight = size.second * (1 - cropEdge(bg, "t") - cropEdge(bg, "b"));
    EXPECT_NEAR(400.0 / 600.0, shownWidth / shownHeight, 0.01) << bg << " " << size.first << "x" << size.second;
    EXPECT_LT(size.first, 800) << "the hidden sides were cut away";
}

TEST_F(PptxDriverTest, TheOutputIsNeverTheInput)
{
    const std::string deck = makeDeck(m_dir, "deck.pptx");
    const auto original = svtrtest::readFile(deck);
    ASSERT_EQ(0, ::symlink(deck.c_str(), m_dir.file("link.pptx").c_str()));
    ASSERT_EQ(0, ::link(deck.c_str(), m_dir.file("hard.pptx").c_str()));
    for (const std::string& output : {deck, m_dir.file("link.pptx"), m_dir.file("hard.pptx"),
                                      m_dir.path() + "/./deck.pptx"}) {
        SCOPED_TRACE(output);
        PPTX stream(wtest::wide(deck), wtest::wide(output), &m_settings, &m_progress);
        stream.Read();
        ASSERT_TRUE(stream.Optimize(&m_settings, &m_progress));
        EXPECT_THROW(stream.Write(), Exception);
        EXPECT_EQ(original, svtrtest::readFile(deck));
    }
}

TEST_F(PptxDriverTest, AFailedWriteLeavesNoOutputBehind)
{
    const std::string deck = makeDeck(m_dir, "deck.pptx");
    svtrtest::ScopedTempDir outDir;

    // An output that cannot be created (its folder is a regular file).
    {
        PPTX stream(wtest::wide(deck), wtest::wide(deck + "/out.pptx"), &m_settings, &m_progress);
        stream.Read();
        ASSERT_TRUE(stream.Optimize(&m_settings, &m_progress));
        EXPECT_THROW(stream.Write(), Exception);
    }
    // A failure after reading (the input is gone): an existing output stays as it was, and
    // nothing else is left beside it.
    const std::string output = outDir.file("out.pptx");
    svtrtest::writeFile(output, std::string("previous output"));
    const std::string moved = m_dir.file("moved.pptx");
    {
        PPTX stream(wtest::wide(deck), wtest::wide(output), &m_settings, &m_progress);
        stream.Read();
        ASSERT_TRUE(stream.Optimize(&m_settings, &m_progress));
        ASSERT_EQ(0, ::rename(deck.c_str(), moved.c_str()));
        EXPECT_THROW(stream.Write(), Exception);
    }
    EXPECT_EQ(std::vector<std::string>{"out.pptx"}, folderEntries(outDir.path()));
    const auto bytes = svtrtest::readFile(output);
    EXPECT_EQ("previous output", std::string(bytes.begin(), bytes.end()));
}

TEST_F(PptxDriverTest, ACancelledRunStopsBeforeAnythingIsWritten)
{
    const std::string deck = makeDeck(m_dir, "deck.pptx");
    const std::string output = m_dir.file("out.pptx");
    m_progress.cancelAt = 1;
    PPTX stream(wtest::wide(deck), wtest::wide(output), &m_settings, &m_progress);
    stream.Read();
    EXPECT_FALSE(stream.Optimize(&m_settings, &m_progress));
    EXPECT_FALSE(svtrtest::fileExists(output));
}

} // namespace
