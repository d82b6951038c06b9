// Helpers of the presentation reader tests: the XML library started once per program,
// settings and progress stand-ins, a picture factory whose pictures record every use
// registered with them, a document stream over them, packages made from hand-written parts,
// and a walk over a package in the driver's order.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "NestedProbe.h"
#include "PackParts.h"
#include "TestSupport.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "foundation/Progress.h"
#include "foundation/Settings.h"
#include "foundation/TempFile.h"
#include "optimize/ICreateOptimizableImage.h"
#include "optimize/NestedStreamFactory.h"
#include "optimize/OptimizableStream.h"
#include "package/xml/XMLPlatform.h"
#include "package/zip/ChilkatZip.h"
#include "pptx/PPTXSlide.h"
#include "pptx/PackagePictureUses.h"
#include "pptx/Presentation.h"
#include "pptx/SlideLayoutMaster.h"
#include "records/NestedInfo.h"
#include "records/OOEmbeddedInfo.h"
#include "records/PPTXPicInfo.h"

namespace pptxtest {

using namespace svtrengine;
using Rect = SVRectangle<double>;

// Registered through g_xmlEnvironment, so googletest calls SetUp before the first test and
// TearDown after the last one, and a single initialize/terminate pair brackets every test that
// parses XML.
class XmlLibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { initializeXMLLibrary(); }
    void TearDown() override { terminateXMLLibrary(); }
};
// As an inline variable it has one definition across every translation unit that includes this
// header, so the environment is added once; googletest takes ownership of the environment object
// and deletes it.
inline ::testing::Environment* const g_xmlEnvironment =
    ::testing::AddGlobalTestEnvironment(new XmlLibraryEnvironment);

// Test paths stay in UTF-8 std::string and are converted wherever the engine wants an svstring;
// narrow converts back.
inline svstring wide(const std::string& s) { return fromUTF8Path(s); }
inline std::string narrow(const svstring& s) { return toUTF8Path(s); }

// The three public fields can be changed per test to steer cropping, resizing and the reported
// resolution; every other answer is fixed.
struct TestSettings : Settings {
    bool cropping = true;
    bool resizing = true;
    int dpi = 96;
    bool allowCropping() const override { return cropping; }
    bool allowResizing() const override { return resizing; }
    int dotsPerInch() const override { return dpi; }
    bool flattenEmbeddedObjects(std::wstring) const override { return false; }
    bool allowJpeg() const override { return false; }
    int jpegFileMinPixelSize() const override { return 0; }
    int jpegQualityJPEG() const override { return 8; }
    int jpegQuality() const override { return 8; }
    double jpegThreshold() const override { return 0.1; }
    bool preserveJPEGMetadata() const override { return false; }
    int targetHeight() const override { return 768; }
    int targetWidth() const override { return 1024; }
};

// Ignores every report, and update always answers false.
struct TestProgress : Progress {
    void fillBar() override {}
    bool flattenEmbeddedObjects(const std::wstring&) override { return false; }
    void size(unsigned int, bool) override {}
    bool update(unsigned int, bool) override { return false; }
};

// One use as registered with a picture.
struct Use {
    // Both rectangles are stored exactly as the reader passed them to CropTarget; nothing here
    // converts them.
    Rect crop;
    Rect target;
};

// A picture that records what the reader tells it.
class RecordingImage : public IOptimizableImage {
public:
    RecordingImage(OPTImageFormat format, TempFile* file, bool noJpeg) : format(format), file(file), noJpeg(noJpeg) {}
    // Looks a use up by the index CropTarget returned. An index never handed out, including a
    // negative one that wraps to a huge size_t, makes at() throw std::out_of_range.
    Rect Crop(int index) override { return uses.at(static_cast<size_t>(index)).crop; }
    bool CropChanged(int) const override { return false; }
    // Appends on every call without merging equal pairs and returns the new position: the first
    // call returns 0 and the third returns 2, so each index matches its place in uses.
    int CropTarget(Rect crop, Rect target) override
    {
        uses.push_back(Use{crop, target});
        return static_cast<int>(uses.size()) - 1;
    }
    // Keeps what the reader sets; dpi stays -1 if this is never called.
    void DotsPerInch(int value) override { dpi = value; }
    TempFile* GetTempFile() const override { return file; }
    // Does no work and reports success, so OptimizedImage hands back the unchanged original file.
    bool Optimize(Settings*, Progress*, STATUS*) override { return true; }
    bool Optimized() const override { return false; }
    TempFile* OptimizedImage() override { return file; }
    bool FormatChanged() const override { return false; }
    OPTImageFormat OptimizedFormat() const override { return format; }
    unsigned int OriginalSize() const override { return 0; }

    OPTImageFormat format;
    TempFile* file;
    // Stored only so a test can check the flag the factory passed through.
    bool noJpeg;
    int dpi = -1;
    std::vector<Use> uses;
};

class RecordingFactory : public ICreateOptimizableImage {
public:
    // Each call builds a new RecordingImage holding exactly the format, file and flag it was
    // given.
    IOptimizableImage* CreateOptimizableImage(OPTImageFormat format, TempFile* part, bool noJpeg) override
    {
        return new RecordingImage(format, part, noJpeg);
    }
};

// The document stream the readers register with.
class TestStream : public OptimizableStream {
public:
    // The resolution DotsPerInch reports to every reader using this stream.
    explicit TestStream(int dpi = 77) : m_dpi(dpi) {}
    int DotsPerInch() override { return m_dpi; }
    // The dynamic_cast to a reference throws std::bad_cast if the entry at index is not a
    // RecordingImage.
    RecordingImage& image(int index) { return dynamic_cast<RecordingImage&>(*GetOptimizable(index)); }
    // Counts before delegating, so count() is the number of calls, whatever index the base class
    // returns for each.
    int AddOptimizable(IOptimizableImage* image) override
    {
        ++m_count;
        return OptimizableStream::AddOptimizable(image);
    }
    int count() const { return m_count; }

private:
    int m_dpi;
    int m_count = 0;
};

using svtrtest::NestedProbe;
using svtrtest::NestedProbeScope;

using svtrtest::Parts;

// Writes the parts into the folder and packs them, in order, into folder/pkg.pptx.
inline std::string makePackage(const std::string& folder, const Parts& parts)
{
    // The package is always named pkg.pptx inside the folder, so a folder holds one package.
    return svtrtest::packParts(folder, parts, folder + "/pkg.pptx");
}

// Namespace URIs for the p, a and r prefixes that the parts built below declare.
inline const char* const kP = "http://schemas.openxmlformats.org/presentationml/2006/main";
inline const char* const kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline const char* const kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Ends in a slash so rel can append a short type name: "slide" becomes ".../relationships/slide".
inline const std::string kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A relationship element of the given type (the last part of the type name).
inline std::string rel(const std::string& id, const std::string& type, const std::string& target)
{
    // Target is written as given, so it stays relative to the owning part, e.g.
    // "slides/slide1.xml" in ppt/_rels/presentation.xml.rels.
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRelType + type + "\" Target=\"" + target + "\"/>";
}

// Wraps Relationship elements that are already joined; an empty string gives a part with no
// relationships.
inline std::string relsPart(const std::string& relationships)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           relationships + "</Relationships>";
}

// A part of the given root element (p:sld, p:sldLayout, p:sldMaster) whose shape tree holds
// `tree`; `before` goes in front of the tree (a background), `after` after p:cSld.
inline std::string slidePart(const std::string& tree, const std::string& before = "",
                             const std::string& root = "p:sld", const std::string& after = "")
{
    // The group-shape properties that every spTree starts with are written here, so `tree` holds
    // only the shapes; mc is declared for parts that use markup-compatibility blocks.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + " xmlns:a=\"" + kA + "\" xmlns:p=\"" + kP +
           "\" xmlns:r=\"" + kR +
           "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><p:cSld>" + before +
           "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
           tree + "</p:spTree></p:cSld>" + after + "</" + root + ">";
}

// A picture element; `xfrm` is "x y cx cy" in EMU or "" for none; `fill` goes after the blip.
inline std::string pic(const std::string& relId, const std::string& xfrm, const std::string& fill = "<a:stretch/>",
                       const std::string& nvPr = "")
{
    std::string transform;
    // With an empty xfrm, spPr stays empty and the picture has no transform.
    if (!xfrm.empty()) {
        std::istringstream in(xfrm);
        std::string x, y, cx, cy;
        in >> x >> y >> cx >> cy;
        transform = "<a:xfrm><a:off x=\"" + x + "\" y=\"" + y + "\"/><a:ext cx=\"" + cx + "\" cy=\"" + cy +
                    "\"/></a:xfrm>";
    }
    // The cNvPr id is fixed at 2, so several pictures in one tree share it.
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"2\" name=\"\"/><p:cNvPicPr/><p:nvPr>" + nvPr +
           "</p:nvPr></p:nvPicPr><p:blipFill><a:blip r:embed=\"" + relId + "\"/>" + fill +
           "</p:blipFill><p:spPr>" + transform + "</p:spPr></p:pic>";
}

// A content-types part declaring png, emf, vml and the given overrides (part name, type suffix).
inline std::string contentTypes(const std::vector<std::pair<std::string, std::string> >& overrides = {})
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                       "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/>"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>";
    // Each override names a part without its leading slash, which is added here:
    // {"ppt/slides/slide1.xml", "slide+xml"} gives ContentType ...presentationml.slide+xml.
    for (const auto& o : overrides)
        text += "<Override PartName=\"/" + o.first +
                "\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml." + o.second + "\"/>";
    return text + "</Types>";
}

// A small PNG (a real signature, enough to be sniffed).
inline std::string pngBytes(int seed = 0)
{
    // The explicit length keeps exactly the eight signature bytes.
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    // The seed makes picture contents differ: seed 3 appends "picture-3".
    bytes += "picture-" + std::to_string(seed);
    return bytes;
}

// What reading gave: the lists the driver keeps.
struct ReadResult {
    // Every picture use the parts report, in reading order.
    std::vector<PPTXPicInfo> uses;
    std::vector<std::shared_ptr<NestedInfo> > nested;
    std::vector<OOEmbeddedInfo> objects;
    std::vector<OOEmbeddedInfo> unused;
};

// Reads the parts in order with one package-wide record of picture uses, as the driver does.
inline void readParts(ZipCompression& zip, IOptimizableStream& stream, ICreateOptimizableImage& factory,
                      const std::vector<svstring>& parts, ReadResult& result, double width = 10, double height = 7.5)
{
    // One record shared by all parts, so a picture registered while reading an earlier part is
    // already known to later ones; reading the same parts in another order can change what is
    // recorded.
    PackagePictureUses uses(&zip);
    for (const svstring& part : parts) {
        // width and height are the slide size in inches; the defaults of 10 by 7.5 match a 9144000
        // by 6858000 EMU slide.
        PPTXSlide slide(part, nullptr, nullptr, width, height);
        slide.SetPictureUses(&uses);
        // Results accumulate in result across all parts, and nothing is cleared between parts.
        slide.Read(&stream, &zip, &result.uses, result.nested, result.objects, result.unused, &factory);
    }
}

// The driver's order: slides, masters, each master's layouts.
inline std::vector<svstring> partsInDriverOrder(ZipCompression& zip, double* width = nullptr, double* height = nullptr)
{
    std::vector<svstring> parts;
    Presentation presentation(L"ppt/presentation.xml", &zip);
    // Width and height are optional outputs in inches, filled only when a pointer is given.
    if (width)
        *width = presentation.getTargetSize_cx();
    if (height)
        *height = presentation.getTargetSize_cy();
    // Slides are appended in presentation order; a slide id without a relationship leaves an empty
    // entry in its place.
    presentation.getvSlides(&parts);
    std::vector<svstring> masters;
    presentation.getSlideMasters(&masters);
    // All masters come after all slides, and each master's layouts follow after them, grouped by
    // master in master order.
    parts.insert(parts.end(), masters.begin(), masters.end());
    for (const svstring& master : masters) {
        SlideLayoutMaster reader(master, &zip);
        reader.getvSlideLayouts(&parts);
    }
    return parts;
}

// Returns the first use whose part path and sub-location equal the given UTF-8 strings, or nullptr
// if none does.
inline const PPTXPicInfo* findUse(const std::vector<PPTXPicInfo>& uses, const std::string& part, const std::string& key)
{
    for (const PPTXPicInfo& use : uses)
        if (use.partPath == wide(part) && use.subLocation == wide(key))
            return &use;
    return nullptr;
}

inline bool isUnsized(const Use& use)
{
    // True for a use with an empty crop and a target running from the origin to infinity in both
    // directions, that is, one registered without any size.
    return use.crop.empty() && use.target.x1() == 0 && use.target.y1() == 0 && std::isinf(use.target.x2()) &&
           std::isinf(use.target.y2());
}

inline int unsizedCount(const RecordingImage& image)
{
    int n = 0;
    for (const Use& use : image.uses)
        n += isUnsized(use) ? 1 : 0;
    return n;
}

// Copies both rectangles once, so each argument expression is evaluated a single time; the
// do/while(0) form lets the macro stand as one statement, and the streamed label tells which edge
// failed.
#define EXPECT_RECT_NEAR(expected, actual, tolerance)                 \
    do {                                                              \
        const ::svtrengine::SVRectangle<double> e_ = (expected);      \
        const ::svtrengine::SVRectangle<double> a_ = (actual);        \
        EXPECT_NEAR(e_.x1(), a_.x1(), tolerance) << "left";           \
        EXPECT_NEAR(e_.y1(), a_.y1(), tolerance) << "top";            \
        EXPECT_NEAR(e_.x2(), a_.x2(), tolerance) << "right";          \
        EXPECT_NEAR(e_.y2(), a_.y2(), tolerance) << "bottom";         \
    } while (0)

} // namespace pptxtest
