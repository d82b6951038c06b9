// The Word package stream on small hand-made packages: the flatten question, a package with
// nothing to optimize, relationship extensions only for parts renamed to their plain name,
// embedded packages whose optimized copy was or was not written, and flattening the objects
// its reader found (which become pictures, which stay, ids, stacking, what is removed).
#include "DocxTestSupport.h"

#include "docx/DOCX.h"
#include "docx/DOCXDocument.h"
#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "package/xml/XMLExceptions.h"
#include "package/OOXMLUtils.h"
#include "package/zip/ChilkatZip.h"
#include "records/NestedInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace svtrengine;
using namespace docxtest;

namespace {

// Progress that counts how often the stream asks whether to flatten embedded objects and always
// answers no, so any objects are left as they are.
struct Asking : xlsxtest::Progress {
    int questions = 0;
    bool flattenEmbeddedObjects(const std::wstring&) override
    {
        ++questions;
        return false;
    }
};

// A picture whose optimization made a JPEG (format 3).
struct MadeJpeg : xlsxtest::RecordingImage {
    // Starts as a PNG with no data. The two overrides report that optimization changed the format
    // and produced a JPEG, which is the case ChangedFormat acts on.
    MadeJpeg() : RecordingImage(optfmt_PNG, nullptr, false) {}
    bool FormatChanged() const override { return true; }
    OPTImageFormat OptimizedFormat() const override { return optfmt_JPG; }
};

// Exposes the rename map, and adds embedded packages (name, bytes of the optimized copy, or
// no copy) and objects to what the main part gave.
class Probe : public DOCX {
public:
    using DOCX::DOCX;
    // Direct access to the stream's map from an image part's old name to its new one, so a test
    // can plant renames without optimizing any picture.
    std::map<svstring, svstring>& names() { return m_mapNewImageNames; }
    // Each entry is a part name and the bytes of its optimized copy. A null pointer means no
    // optimized copy is written at all.
    std::vector<std::pair<std::string, std::unique_ptr<std::string> > > packages;
    // When set, one default-constructed embedded picture record is appended after reading. That
    // record alone is enough to make the stream ask the flatten question.
    bool addObject = false;

protected:
    // Runs the real main-part read first and then appends the planted records, so they come after
    // anything the document itself produced.
    void ReadMainPart(DOCXDocument& document, ZipCompression* pZip, ICreateOptimizableImage* pFactory) override
    {
        DOCX::ReadMainPart(document, pZip, pFactory);
        for (const auto& package : packages) {
            std::shared_ptr<NestedInfo> info(new NestedInfo());
            info->partName = wide(package.first);
            // Every input copy gets 100 bytes, the same length as the parts the tests put into the
            // package.
            svtrtest::writeFile(narrow(info->inputFile->name()), std::string(100, 'x'));
            // Only packages given bytes get an output file. For the others the output file is
            // never created.
            if (package.second)
                svtrtest::writeFile(narrow(info->outputFile->name()), *package.second);
            m_vNestedInfos.push_back(info);
        }
        if (addObject)
            m_vEmbeddedPicInfos.emplace_back();
    }
};

// Fixture with a temporary folder, default settings and a progress that declines. make builds a
// minimal package whose main part holds one empty paragraph and whose relationships part is empty,
// then adds any extra parts.
class DOCXTest : public ::testing::Test {
protected:
    std::string make(const std::vector<std::pair<std::string, std::string> >& extra = {})
    {
        xlsxtest::Parts parts = {
            {"[Content_Types].xml",
             "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"png\" ContentType=\"image/png\"/></Types>"},
            {"_rels/.rels", relationships(xlsxtest::rel("rId1", "officeDocument", "word/document.xml"))},
            {"word/document.xml", document("<w:p/>")},
            {"word/_rels/document.xml.rels", relationships("")},
        };
        // Extra parts follow the four required ones, in the order given.
        parts.insert(parts.end(), extra.begin(), extra.end());
        return xlsxtest::makePackage(m_dir.path(), parts, "in.docx");
    }
    svtrtest::ScopedTempDir m_dir;
    xlsxtest::Settings m_settings;
    Asking m_progress;
};

// With no pictures, objects or nested packages, no question is asked and the three checked parts
// come out with the same text they went in with.
TEST_F(DOCXTest, NothingToOptimizeIsWrittenAsItWasWithoutAQuestion)
{
    const std::string input = make();
    const std::string output = m_dir.file("out.docx");
    Probe stream(wide(input), wide(output), &m_settings, &m_progress);
    stream.Read();
    // Optimize must report success even when there is nothing to change.
    ASSERT_TRUE(stream.Optimize(&m_settings, &m_progress));
    stream.Write();
    EXPECT_EQ(0, m_progress.questions);
    ChilkatZip in(wide(input)), out(wide(output));
    for (const char* part : {"[Content_Types].xml", "word/document.xml", "_rels/.rels"})
        EXPECT_EQ(svtrtest::partText(in, part), svtrtest::partText(out, part)) << part;
}

// Reading alone is enough: the planted object makes Read ask exactly once, before Optimize ever
// runs.
TEST_F(DOCXTest, ObjectsAskTheQuestionOnce)
{
    const std::string input = make();
    Probe stream(wide(input), wide(m_dir.file("out.docx")), &m_settings, &m_progress);
    stream.addObject = true;
    stream.Read();
    EXPECT_EQ(1, m_progress.questions);
}

// The root relationships name no officeDocument target, so Read finds no main part and throws
// UnexpectedStructureException.
TEST_F(DOCXTest, PackageWithoutMainPartFails)
{
    const std::string input = xlsxtest::makePackage(
        m_dir.path(), {{"_rels/.rels", relationships("")}, {"[Content_Types].xml", "<Types/>"}}, "bare.docx");
    DOCX stream(wide(input), wide(m_dir.file("out.docx")), &m_settings, &m_progress);
    EXPECT_THROW(stream.Read(), UnexpectedStructureException);
}

TEST_F(DOCXTest, ExtensionOnlyWhereThePartTookItsPlainName)
{
    const std::string input = make();
    Probe stream(wide(input), wide(m_dir.file("out.docx")), &m_settings, &m_progress);
    // a.png is renamed to its plain name with only the extension replaced. b.png is renamed to a
    // suffixed name.
    stream.names()[L"word/media/a.png"] = L"word/media/a.jpeg";
    stream.names()[L"word/media/b.png"] = L"word/media/b_1.jpeg"; // b.jpeg was taken
    MadeJpeg picture;
    PPTXPicInfo a, b;
    a.imagePath = L"word/media/a.png";
    a.relId = L"rId1";
    b.imagePath = L"word/media/b.png";
    b.relId = L"rId2";
    DOCX::FormatChanges changes;
    // The second call for the same relationship adds nothing. b's new name is not its plain form,
    // so b adds nothing either. The result is the single pair rId1 and ".jpeg".
    stream.ChangedFormat(&picture, a, &changes);
    stream.ChangedFormat(&picture, a, &changes);
    stream.ChangedFormat(&picture, b, &changes);
    ASSERT_EQ(1u, changes.size()) << "once, and none for the part on a free name";
    EXPECT_EQ(L"rId1", changes[0].first);
    EXPECT_EQ(L".jpeg", changes[0].second);
}

// Four nested packages, each 100 bytes in the input: one with no copy, one with an empty copy, one
// with a 200-byte copy and one with a 1-byte copy. Only the 1-byte copy, which is smaller than the
// original and not empty, replaces its part.
TEST_F(DOCXTest, EmbeddedPackageKeepsItsPartUnlessASmallerCopyWasWritten)
{
    const std::string original(100, 'x');
    const std::string input = make({{"word/embeddings/never.xlsx", original},
                                    {"word/embeddings/empty.xlsx", original},
                                    {"word/embeddings/larger.xlsx", original},
                                    {"word/embeddings/smaller.xlsx", original}});
    const std::string output = m_dir.file("out.docx");
    Probe stream(wide(input), wide(output), &m_settings, &m_progress);
    stream.packages.emplace_back("word/embeddings/never.xlsx", nullptr);
    stream.packages.emplace_back("word/embeddings/empty.xlsx", std::unique_ptr<std::string>(new std::string()));
    stream.packages.emplace_back("word/embeddings/larger.xlsx",
                                 std::unique_ptr<std::string>(new std::string(200, 'y')));
    stream.packages.emplace_back("word/embeddings/smaller.xlsx", std::unique_ptr<std::string>(new std::string("z")));
    stream.Read();
    ASSERT_TRUE(stream.Optimize(&m_settings, &m_progress));
    stream.Write();
    ChilkatZip out(wide(output));
    EXPECT_EQ(original, svtrtest::partText(out, "word/embeddings/never.xlsx"));
    EXPECT_EQ(original, svtrtest::partText(out, "word/embeddings/empty.xlsx"));
    EXPECT_EQ(original, svtrtest::partText(out, "word/embeddings/larger.xlsx"));
    EXPECT_EQ("z", svtrtest::partText(out, "word/embeddings/smaller.xlsx"));
}

// Progress that counts questions and always agrees to flatten.
struct Flattening : xlsxtest::Progress {
    int questions = 0;
    bool flattenEmbeddedObjects(const std::wstring&) override
    {
        ++questions;
        return true;
    }
};

// Builds a run holding a w:pict or w:object. Inside it is a VML shape that shows the preview
// picture rId1, optionally with a wrap element inside the shape, followed by an o:OLEObject with
// the given attributes.
std::string oleElement(const std::string& kind, const std::string& oleAttributes, const std::string& style,
                       const std::string& wrap = "")
{
    return "<w:r><w:" + kind + "><v:shape style=\"" + style + "\"><v:imagedata r:id=\"rId1\"/>" + wrap +
           "</v:shape><o:OLEObject " + oleAttributes + "/></w:" + kind + "></w:r>";
}

// A relationship of type oleObject from id to target.
std::string oleRel(const std::string& id, const std::string& target)
{
    return xlsxtest::rel(id, "oleObject", target);
}

TEST_F(DOCXTest, FlatteningTurnsEachObjectIntoThePictureItsCaseCalls)
{
    // Absolute position with a 1in left margin. 1in is 914400 EMUs, the left offset expected for
    // the anchored w:pict pictures.
    const char anchorStyle[] = "position:absolute;margin-left:1in;margin-top:0.5in;width:1in;height:1in;";
    const std::string body =
        "<w:p>" +
        // w:pict objects, z-indexes -3, 5 and -7: no wrap, wrap square (kept, sharing the first
        // one's relationship), wrap none and linked.
        oleElement("pict", "r:id=\"rId10\"", std::string(anchorStyle) + "z-index:-3") +
        oleElement("pict", "r:id=\"rId10\"", std::string(anchorStyle) + "z-index:5", "<w10:wrap type=\"square\"/>") +
        oleElement("pict", "r:id=\"rId13\"", std::string(anchorStyle) + "z-index:-7", "<w10:wrap type=\"none\"/>") +
        "</w:p><w:p>" +
        // w:object objects: an icon, a package, a lower-case "package" (whose payload the kept
        // w:pict shows too) and a floating one.
        oleElement("object", "r:id=\"rId11\" DrawAspect=\"Icon\"", "width:2in;height:1in") +
        oleElement("object", "r:id=\"rId12\" ProgID=\"Package\"", "width:2in;height:1in") +
        oleElement("object", "r:id=\"rId14\" ProgID=\"package\"", "width:2in;height:1in") +
        oleElement("object", "r:id=\"rId16\"", "position:absolute;margin-left:9pt;z-index:-1;width:2in;height:1in") +
        "</w:p>";
    // rId10 and rId14 both point at oleObject1.bin. rId13 is an external link with no part behind
    // it. No oleObject4 part exists.
    const std::string rels =
        imageRel("rId1", "media/a.png") + oleRel("rId10", "embeddings/oleObject1.bin") +
        oleRel("rId11", "embeddings/oleObject2.bin") +
        oleRel("rId12", "embeddings/oleObject3.bin") + oleRel("rId14", "embeddings/oleObject1.bin") +
        oleRel("rId16", "embeddings/oleObject5.bin") +
        "<Relationship Id=\"rId13\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "oleObject\" Target=\"file:///C:/linked.xlsx\" TargetMode=\"External\"/>";
    xlsxtest::Parts parts = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"png\" ContentType=\"image/png\"/><Default Extension=\"bin\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/></Types>"},
        {"_rels/.rels", relationships(xlsxtest::rel("rId1", "officeDocument", "word/document.xml"))},
        {"word/document.xml", document(body)},
        {"word/_rels/document.xml.rels", relationships(rels)},
        {"word/media/a.png", xlsxtest::pngBytes()},
    };
    // Payload parts exist only for the internal targets 1, 2, 3 and 5.
    for (int i : {1, 2, 3, 5})
        parts.emplace_back("word/embeddings/oleObject" + std::to_string(i) + ".bin", "payload");
    const std::string input = xlsxtest::makePackage(m_dir.path(), parts, "objects.docx");
    const std::string output = m_dir.file("out.docx");
    Flattening answering;
    {
        DOCX stream(wide(input), wide(output), &m_settings, &answering);
        stream.Read();
        ASSERT_TRUE(stream.Optimize(&m_settings, &answering));
        stream.Write();
    }
    // One answer covers all seven objects.
    EXPECT_EQ(1, answering.questions);

    ChilkatZip out(wide(output));
    xlsxtest::ParsedPart part(out, "word/document.xml");
    adapter::DOMDocument* doc = part.doc();
    EXPECT_EQ(1u, elements(doc, OOXMLUtils::svzNS_W, L"pict").size()) << "the wrapped w:pict stays";
    EXPECT_EQ(2u, elements(doc, OOXMLUtils::svzNS_W, L"object").size()) << "the icon and the package stay";
    const auto runs = elements(doc, OOXMLUtils::svzNS_W, L"r");
    // Every run survives: each either keeps its object or holds the drawing that replaced it.
    ASSERT_EQ(7u, runs.size());
    // The smallest floating z-index, -7, maps to relativeHeight 1024, and the others keep their
    // distance from it: -3 gives 1028 and -1 gives 1030. 9pt is 114300 EMUs. "(none)" means the
    // attribute is absent, as for the inline picture of run 5.
    struct Expected {
        int run;
        const char* frame; // "" when the run keeps its object
        const char* id;
        const char* relativeHeight;
        const char* behind;
        const char* left;
    };
    // Objects take ids from the last to the first: w:object ones from 1, w:pict ones from
    // 1 + the four w:object records. Floating objects of both kinds stack in one order: the
    // w:object at z-index -1 stays above the w:pict objects at -3 and -7.
    const Expected expected[] = {
        {0, "anchor", "6", "1028", "1", "914400"}, {1, "", "", "", "", ""},
        {2, "anchor", "5", "1024", "1", "914400"}, {3, "", "", "", "", ""},
        {4, "", "", "", "", ""},                   {5, "inline", "2", "(none)", "(none)", ""},
        {6, "anchor", "1", "1030", "1", "114300"},
    };
    // The run each new drawing stands in, in document order.
    std::map<int, adapter::DOMElement*> drawingOfRun;
    // Maps each new w:drawing to the run that holds it by comparing the underlying nodes. A run
    // that keeps its object gets no entry.
    for (adapter::DOMElement* drawing : elements(doc, OOXMLUtils::svzNS_W, L"drawing"))
        for (int r = 0; r < 7; ++r)
            if (drawing->getParentNode()->xercesNode() == runs[r]->xercesNode())
                drawingOfRun[r] = drawing;
    // Four runs are flattened: 0, 2, 5 and 6.
    EXPECT_EQ(4u, drawingOfRun.size());
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.run);
        // Each run holds exactly one child element, either its kept object or the drawing that
        // replaced it.
        EXPECT_EQ(1u, childNames(runs[e.run]).size());
        const auto found = drawingOfRun.find(e.run);
        if (*e.frame == '\0') {
            EXPECT_TRUE(found == drawingOfRun.end());
            continue;
        }
        ASSERT_TRUE(found != drawingOfRun.end());
        std::vector<adapter::DOMElement*> frames;
        // Both frame kinds are collected, so the count below catches a drawing that holds neither
        // or both.
        for (const wchar_t* kind : {L"anchor", L"inline"}) {
            adapter::DOMNodeList* list = found->second->getElementsByTagNameNS(OOXMLUtils::svzNS_WP, kind);
            for (unsigned long i = 0; i < list->getLength(); ++i)
                frames.push_back(dynamic_cast<adapter::DOMElement*>(list->item(i)));
        }
        ASSERT_EQ(1u, frames.size());
        adapter::DOMElement* frame = frames[0];
        ASSERT_NE(nullptr, frame);
        EXPECT_EQ(e.frame, narrow(frame->getLocalName()));
        EXPECT_EQ(e.relativeHeight, attribute(frame, "relativeHeight"));
        EXPECT_EQ(e.behind, attribute(frame, "behindDoc"));
        const auto docPr = frame->getElementsByTagNameNS(OOXMLUtils::svzNS_WP, L"docPr");
        ASSERT_EQ(1u, docPr->getLength());
        EXPECT_EQ(e.id, attribute(dynamic_cast<adapter::DOMElement*>(docPr->item(0)), "id"));
        EXPECT_EQ(1u, frame->getElementsByTagNameNS(OOXMLUtils::svzNS_DOC_P, L"pic")->getLength());
        EXPECT_EQ(1u, frame->getElementsByTagNameNS(OOXMLUtils::svzNS_A, L"blip")->getLength());
        // Only anchored frames carry offsets, and the first posOffset is the horizontal one.
        if (*e.left != '\0') {
            const auto offsets = frame->getElementsByTagNameNS(OOXMLUtils::svzNS_WP, L"posOffset");
            ASSERT_EQ(2u, offsets->getLength());
            EXPECT_EQ(e.left, narrow(adapter::toWide(offsets->item(0)->getTextContent())));
        }
    }

    // Relationships of flattened objects go, the linked one's included, unless a kept object
    // names them; so do their payloads unless a kept object of either kind shows them.
    const std::string relsText = svtrtest::partText(out, "word/_rels/document.xml.rels");
    // rId13 is the linked object, rId14 the lower-case package and rId16 the floating w:object.
    // All three were flattened, and no kept object names them.
    for (const char* gone : {"\"rId13\"", "\"rId14\"", "\"rId16\""})
        EXPECT_EQ(std::string::npos, relsText.find(gone)) << gone;
    // rId1 is still shown by the pictures, rId10 by the kept w:pict, and rId11 and rId12 by the
    // kept icon and package.
    for (const char* kept : {"\"rId1\"", "\"rId10\"", "\"rId11\"", "\"rId12\""})
        EXPECT_NE(std::string::npos, relsText.find(kept)) << kept;
    std::vector<svstring> names;
    out.Open();
    out.GetFileNamesInZip(names);
    out.Close();
    auto has = [&names](const wchar_t* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    // oleObject1.bin stays although rId14 is gone, because the kept w:pict still reaches it
    // through rId10.
    EXPECT_TRUE(has(L"word/embeddings/oleObject1.bin"));
    EXPECT_TRUE(has(L"word/embeddings/oleObject2.bin"));
    EXPECT_TRUE(has(L"word/embeddings/oleObject3.bin"));
    // oleObject5.bin was reached only by the flattened floating w:object, so it is removed.
    EXPECT_FALSE(has(L"word/embeddings/oleObject5.bin"));
    EXPECT_TRUE(has(L"word/media/a.png"));
}

TEST_F(DOCXTest, ObjectsPastTheLastIdStayObjects)
{
    // Two w:object objects sharing a payload and a w:pict object after a picture whose id is
    // the largest: the w:object pictures take ids from largest + 1 (the last object first),
    // the w:pict one from largest + 3; an object whose id would pass 4294967295 stays.
    const std::string body = "<w:p>" + drawing(0, "rId1") + oleElement("object", "r:id=\"rId10\"", "width:1in;height:1in") +
                             oleElement("object", "r:id=\"rId10\"", "width:1in;height:1in") +
                             oleElement("pict", "r:id=\"rId11\"", "position:absolute;width:1in;height:1in") + "</w:p>";
    struct Case {
        const char* largest;
        std::vector<std::string> ids; // the new pictures' ids in document order
        std::size_t objects, picts;  // what stays
    };
    // With largest 2147483647, all three objects flatten, including ids past the signed range.
    // With 4294967294, only one id is left; it goes to the second w:object, so the first w:object
    // and the w:pict stay. With 4294967295, nothing can flatten.
    const Case cases[] = {
        {"2147483647", {"2147483649", "2147483648", "2147483650"}, 0, 0},
        {"4294967294", {"4294967295"}, 1, 1},
        {"4294967295", {}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largest);
        std::string text = body;
        // Only the drawing's docPr carries id="0", and the drawing comes first in the body, so the
        // first match is the one to replace.
        const std::string placeholder = "id=\"0\"";
        text.replace(text.find(placeholder), placeholder.size(), std::string("id=\"") + c.largest + "\"");
        const xlsxtest::Parts parts = {
            {"[Content_Types].xml",
             "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"png\" ContentType=\"image/png\"/></Types>"},
            {"_rels/.rels", relationships(xlsxtest::rel("rId1", "officeDocument", "word/document.xml"))},
            {"word/document.xml", document(text)},
            {"word/_rels/document.xml.rels",
             relationships(imageRel("rId1", "media/a.png") + oleRel("rId10", "embeddings/oleObject1.bin") +
                           oleRel("rId11", "embeddings/oleObject2.bin"))},
            {"word/media/a.png", xlsxtest::pngBytes()},
            {"word/embeddings/oleObject1.bin", "payload 1"},
            {"word/embeddings/oleObject2.bin", "payload 2"},
        };
        const std::string input = xlsxtest::makePackage(m_dir.path(), parts, std::string("in-") + c.largest + ".docx");
        const std::string output = m_dir.file(std::string("out-") + c.largest + ".docx");
        Flattening answering;
        {
            DOCX stream(wide(input), wide(output), &m_settings, &answering);
            stream.Read();
            ASSERT_TRUE(stream.Optimize(&m_settings, &answering));
            stream.Write();
        }
        ChilkatZip out(wide(output));
        xlsxtest::ParsedPart part(out, "word/document.xml");
        std::vector<std::string> ids;
        // The docPr elements come in document order: the existing picture first, then the new
        // ones.
        for (adapter::DOMElement* docPr : elements(part.doc(), OOXMLUtils::svzNS_WP, L"docPr"))
            ids.push_back(attribute(docPr, "id"));
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(c.largest, ids.front()) << "the picture keeps its id";
        EXPECT_EQ(c.ids, std::vector<std::string>(ids.begin() + 1, ids.end()));
        EXPECT_EQ(c.objects, elements(part.doc(), OOXMLUtils::svzNS_W, L"object").size());
        EXPECT_EQ(c.picts, elements(part.doc(), OOXMLUtils::svzNS_W, L"pict").size());
        // What an object that stays names stays with it.
        const std::string rels = svtrtest::partText(out, "word/_rels/document.xml.rels");
        // rId10 is named by both w:object runs, so it stays while either of them stays.
        EXPECT_EQ(c.objects != 0, rels.find("\"rId10\"") != std::string::npos);
        EXPECT_EQ(c.picts != 0, rels.find("\"rId11\"") != std::string::npos);
        std::vector<svstring> names;
        out.Open();
        out.GetFileNamesInZip(names);
        out.Close();
        auto has = [&names](const wchar_t* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
        // The payload parts follow their relationships.
        EXPECT_EQ(c.objects != 0, has(L"word/embeddings/oleObject1.bin"));
        EXPECT_EQ(c.picts != 0, has(L"word/embeddings/oleObject2.bin"));
    }
}

} // namespace
