// A LibreOffice-made presentation whose PNG picture (used on two slides) becomes a JPEG,
// driven through a stand-in package stream the way the presentation driver will drive it:
// the part gets a free name, every relationship follows, the content type is declared and
// LibreOffice still opens and shows the result.
#include "optim_TestSupport.h"

#include "TestSupport.h"
#include "foundation/Compatibility.h"
#include "optimize/OptimizableStreamImpl.h"
#include "package/OOXMLUtils.h"
#include "package/zip/ChilkatZip.h"
#include "records/PPTXOptimizedImageInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace svtrengine;
using namespace optimtest;

namespace {

// Writes pic.png (a photo-like gradient), pic.jpeg (the same picture as JPEG), other.jpeg
// (a different picture) and deck.fodp showing pic.png on two slides.
const char kMakeInputs[] = R"PY(
import sys, base64
import numpy as np
from PIL import Image
d = sys.argv[1]
h, w = 120, 160
y, x = np.mgrid[0:h, 0:w]
rng = np.random.default_rng(1)
img = np.stack([x * 255 // w, y * 255 // h, (x + y) * 255 // (w + h)], -1) + rng.integers(0, 20, (h, w, 3))
pic = Image.fromarray(np.clip(img, 0, 255).astype('uint8'))
pic.save(d + '/pic.png')
pic.save(d + '/pic.jpeg', quality=92)
Image.new('RGB', (8, 8), (200, 0, 0)).save(d + '/other.jpeg')
data = base64.b64encode(open(d + '/pic.png', 'rb').read()).decode()
frame = ('<draw:frame svg:x="2cm" svg:y="2cm" svg:width="16cm" svg:height="12cm"><draw:image>'
         '<office:binary-data>%s</office:binary-data></draw:image></draw:frame>' % data)
open(d + '/deck.fodp', 'w').write('''<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  <draw:page draw:name="page1">%s</draw:page>
  <draw:page draw:name="page2">%s</draw:page>
 </office:presentation></office:body></office:document>
''' % (frame, frame))
)PY";

// Adds a part to a zip file on disk, independently of the engine.
const char kAddPart[] = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'a', zipfile.ZIP_DEFLATED) as z:
    z.write(sys.argv[2], sys.argv[3])
)PY";

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

void copyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    if (!in || !out)
        throw std::runtime_error("copying " + from + " failed");
}

// What the presentation driver does with pictures, reduced to the picture parts: every PNG
// part becomes one picture whose result is the given JPEG.
class DeckStream : public OptimizableStreamImpl {
public:
    // Passes null for the last two base arguments. m_jpeg is constructed with true and receives a
    // byte copy of the given JPEG, so every picture made in Read can point its result at this one
    // file.
    DeckStream(const std::string& input, const std::string& output, const std::string& jpeg,
               std::vector<std::string>* log)
        : OptimizableStreamImpl(wide(input), wide(output), nullptr, nullptr), m_log(log), m_jpeg(true)
    {
        copyFile(jpeg, narrow(m_jpeg.name()));
    }

    // Extracts each PNG part under ppt/media/ into its own TempFile and wraps it in a
    // StandInPicture whose result is m_jpeg and whose format is JPEG. Each picture is paired with
    // its part name in a PPTXPicInfo, and Write later uses the stored index to fetch the picture
    // again.
    void Read() override
    {
        ChilkatZip zip(m_svstrInputPath);
        zip.Open();
        std::vector<svstring> names;
        zip.GetFileNamesInZip(names);
        for (const svstring& name : names) {
            // The first ten characters must be exactly ppt/media/ and the extension must be .png.
            // For example, ppt/media/image1.png is taken, while ppt/slides/slide1.xml and
            // ppt/media/image1.jpeg are skipped.
            if (name.compare(0, 10, L"ppt/media/") != 0 || OOXMLUtils::GetExtension(name) != L".png")
                continue;
            TempFile* part = new TempFile(true);
            zip.Extract(name, *part);
            // The picture's size is the extracted part's byte count, which is what the test later
            // expects TotalEffort to report.
            StandInPicture* picture = new StandInPicture(narrow(name), m_log, static_cast<unsigned int>(part->size()));
            picture->m_part = part;
            picture->m_result = &m_jpeg;
            picture->m_format = optfmt_JPG;
            PPTXPicInfo use;
            use.imagePath = name;
            // AddOptimizable returns the index the picture was stored under; keeping it in the
            // PPTXPicInfo is the only link from a part name back to its picture.
            use.imageIndex = AddOptimizable(picture);
            m_vPicInfos.push_back(use);
        }
        zip.Close();
    }

    // Works on a copy of the input so the input package is never modified. The first archive
    // session replaces picture parts, renames those whose format changed and declares content
    // types. A second session, opened only after the first is committed, retargets relationships.
    // The finished copy is then copied to the output path.
    void Write() override
    {
        TempFile copy(true);
        copyFile(narrow(m_svstrInputPath), narrow(copy.name()));
        std::vector<PPTXOptimizedImageInfo> written;
        {
            ChilkatZip zip(copy.name());
            for (const PPTXPicInfo& use : m_vPicInfos) {
                IOptimizableImage* picture = GetOptimizable(use.imageIndex);
                // A picture that was not optimized, or whose part path is already in written, is
                // skipped. This way a part used by several slides is replaced and renamed only
                // once. PPTXOptImageInfoIt finds an entry by its imagePath.
                if (!picture->Optimized() ||
                    std::find_if(written.begin(), written.end(), PPTXOptImageInfoIt(use.imagePath)) != written.end())
                    continue;
                ReplaceImageWithOptImage(&zip, picture, use.imagePath);
                PPTXOptimizedImageInfo info;
                info.imagePath = use.imagePath;
                info.formatChanged = picture->FormatChanged();
                // The original extension is kept unless the format changed. In that case it comes
                // from the free name, for example image1.png becomes image1.jpeg, or image1_1.jpeg
                // when image1.jpeg already exists.
                info.newExtension = OOXMLUtils::GetExtension(use.imagePath);
                if (info.formatChanged)
                    info.newExtension = OOXMLUtils::GetExtension(RenameImageFileInArchive(&zip, picture, use));
                written.push_back(info);
            }
            // Receives the written list so that only extensions of pictures whose format changed
            // are declared; null stands for no created drawings.
            UpdateContentTypes(&zip, written, nullptr);
            zip.ZipAndClose(true);
        }
        {
            ChilkatZip zip(copy.name());
            // UpdateRels works from the old-to-new names recorded by RenameImageFileInArchive in
            // the first session, so it must run after every rename is done.
            UpdateRels(&zip);
            zip.ZipAndClose(true);
        }
        copyFile(narrow(copy.name()), narrow(m_svstrOutputPath));
    }

private:
    std::vector<std::string>* m_log; // outlives the stream and its pictures
    // The single result file shared by all pictures; it lives exactly as long as the stream.
    TempFile m_jpeg;
};

// The parameter says whether a part named ppt/media/image1.jpeg already exists, which forces the
// renamed picture onto image1_1.jpeg.
class PackageRoundTripTest : public ::testing::TestWithParam<bool> {};

TEST_P(PackageRoundTripTest, APngTurnedJpegIsRenamedRetargetedDeclaredAndStillShown)
{
    const bool nameTaken = GetParam();
    svtrtest::ScopedTempDir dir;
    // Runs the embedded Python script with the temp directory as its argument. stderr is merged
    // into the output so that a failure shows up in the assertion message.
    const svtrtest::CommandResult inputs =
        svtrtest::run(std::string(svtrtest::python()) + " -c " + svtrtest::shellQuote(kMakeInputs) + " " +
                      svtrtest::shellQuote(dir.path()) + " 2>&1");
    ASSERT_EQ(0, inputs.exitCode) << inputs.output;
    std::string made;  // what LibreOffice printed; the deck is made once per run for both cases
    const std::string deck = svtrtest::convertedCopy(dir.file("deck.fodp"), "pptx", dir.path(), &made);
    ASSERT_EQ(dir.file("deck.pptx"), deck) << made;
    // The converted package is expected to store the picture once as image1.png, even though two
    // slides show it.
    ASSERT_TRUE(contains(zipNames(deck), "ppt/media/image1.png"));
    // Puts an unrelated JPEG at the name the rename would otherwise pick, using Python's zipfile
    // so the engine plays no part in it.
    if (nameTaken) {
        const svtrtest::CommandResult added =
            svtrtest::run(std::string(svtrtest::python()) + " -c " + svtrtest::shellQuote(kAddPart) + " " +
                          svtrtest::shellQuote(deck) + " " + svtrtest::shellQuote(dir.file("other.jpeg")) +
                          " ppt/media/image1.jpeg 2>&1");
        ASSERT_EQ(0, added.exitCode) << added.output;
    }
    const std::string expected = nameTaken ? "ppt/media/image1_1.jpeg" : "ppt/media/image1.jpeg";

    // Referencing parts before the run.
    std::vector<std::string> users;
    // Before the run, records every .rels part that mentions media/image1.png; each of them must
    // point to the new name afterwards.
    for (const std::string& name : zipNames(deck)) {
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".rels") == 0 &&
            zipEntry(deck, name).find("media/image1.png") != std::string::npos)
            users.push_back(name);
    }
    ASSERT_GE(users.size(), 2u); // both slides

    const std::string output = dir.file("out.pptx");
    std::vector<std::string> log;
    {
        DeckStream stream(deck, output, dir.file("pic.jpeg"), &log);
        ASSERT_FALSE(stream.Encrypted());
        stream.Read();
        // The effort equals the byte size of the one PNG part, which shows the shared picture was
        // read once and not once per slide.
        EXPECT_EQ(zipEntry(deck, "ppt/media/image1.png").size(), stream.TotalEffort());
        ASSERT_TRUE(stream.Optimize(nullptr, nullptr));
        stream.Write();
    }
    // Expects exactly one Optimize and one deletion. The single picture is optimized once and
    // destroyed along with the stream at the end of the block above.
    EXPECT_EQ((std::vector<std::string>{"ppt/media/image1.png.Optimize", "ppt/media/image1.png.deleted"}), log);

    const std::vector<std::string> names = zipNames(output);
    EXPECT_FALSE(contains(names, "ppt/media/image1.png"));
    ASSERT_TRUE(contains(names, expected));
    const std::vector<unsigned char> jpeg = svtrtest::readFile(dir.file("pic.jpeg"));
    // The renamed part must hold exactly the bytes of the prepared JPEG, because every picture's
    // result is m_jpeg.
    EXPECT_EQ(std::string(jpeg.begin(), jpeg.end()), zipEntry(output, expected));
    if (nameTaken) {
        const std::vector<unsigned char> other = svtrtest::readFile(dir.file("other.jpeg"));
        // The pre-existing image1.jpeg must keep the other picture's bytes and must not be
        // overwritten.
        EXPECT_EQ(std::string(other.begin(), other.end()), zipEntry(output, "ppt/media/image1.jpeg"));
    }
    // No relationship part anywhere, including ones not collected in users, may still name
    // image1.png.
    for (const std::string& name : names) {
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".rels") == 0) {
            EXPECT_EQ(std::string::npos, zipEntry(output, name).find("image1.png")) << name;
        }
    }
    for (const std::string& name : users) {
        const std::string rels = zipEntry(output, name);
        // expected.substr(10) drops the ppt/media/ prefix, so the check looks for, e.g.,
        // "../media/image1_1.jpeg" with its quotes.
        EXPECT_NE(std::string::npos, rels.find("\"../media/" + expected.substr(10) + "\"")) << name << rels;
    }
    const std::string types = zipEntry(output, "[Content_Types].xml");
    // Exactly one Default for the jpeg extension is expected, so declaring the new type must not
    // add a duplicate.
    EXPECT_EQ(1, countOf(types, "Extension=\"jpeg\"")) << types;

    // unzip -t tests every entry of the output archive and exits non-zero on any damaged entry.
    const svtrtest::CommandResult unzip = svtrtest::run("unzip -t -q " + svtrtest::shellQuote(output) + " 2>&1");
    EXPECT_EQ(0, unzip.exitCode) << unzip.output;
    // Renders both packages and compares them. A zero status and two pages mean the output still
    // shows the picture on both slides.
    const svtrtest::RenderComparison shown = svtrtest::renderCompare(deck, output);
    EXPECT_EQ(0, shown.status) << shown.report;
    EXPECT_EQ(2, shown.pages) << shown.report;
}

// Runs the test once with a free target name and once with a taken one.
INSTANTIATE_TEST_SUITE_P(FreeOrTakenName, PackageRoundTripTest, ::testing::Bool());

} // namespace
