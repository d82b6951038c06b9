/*
 * Tests which declarations ContentTypes reports, that its additions reach the archive only through
 * Write and are not duplicated, and that a missing or broken part throws. The fixture builds a
 * package with a [Content_Types].xml from text and a presentation part. reopen zips the archive
 * and opens it again, so checks read the stored part. typesText lowercases that part, so counts
 * ignore the letter case of element names, attribute names, extensions and part names.
 */
#include "PartsTestSupport.h"

#include "TestSupport.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ChilkatZip.h"
#include "package/zip/ZipExceptions.h"
#include "parts/ContentTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>

using namespace svtrengine;
using namespace partstest;

namespace {

// The expected content types of the custom-properties override and of the overrides that
// add_drawingFiles writes.
const std::string kCustomType = "application/vnd.openxmlformats-officedocument.custom-properties+xml";
const std::string kDrawingType = "application/vnd.openxmlformats-officedocument.drawing+xml";

std::string typesPart(const std::string& body)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"") + kTypesNs + "\">" + body +
           "</Types>";
}

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

class ContentTypesTest : public ::testing::Test {
protected:
    void build(const std::string& types)
    {
        m_path = makePackage(m_dir.path(), {{"[Content_Types].xml", types}, {"ppt/presentation.xml", "<p/>"}});
        m_zip.reset(new ChilkatZip(wide(m_path)));
    }
    void reopen()
    {
        m_zip->ZipAndClose(false);
        m_zip.reset(new ChilkatZip(wide(m_path)));
    }
    std::string typesText() { return lower(partText(*m_zip, "[Content_Types].xml")); }

    svtrtest::ScopedTempDir m_dir;
    std::string m_path;
    std::unique_ptr<ChilkatZip> m_zip;
};

// Extensions match whatever their letter case; "jpg" is another extension than "jpeg";
// elements outside the content-types namespace are not declarations.
TEST_F(ContentTypesTest, PresenceOfDeclarations)
{
    build(typesPart("<Default Extension=\"JPEG\" ContentType=\"image/jpeg\"/>"
                    "<Default Extension=\"Png\" ContentType=\"image/png\"/>"
                    "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                    "<Default Extension=\"pptx\" ContentType=\"x\"/>"
                    "<o:Default xmlns:o=\"urn:other\" Extension=\"gif\" ContentType=\"image/gif\"/>"
                    "<Override PartName=\"/docProps/mine.xml\" ContentType=\"" +
                    kCustomType + "\"/>"));
    ContentTypes types(m_zip.get());
    struct Case {
        const char* name;
        // A pointer to member lets one table drive every has_ query.
        bool (ContentTypes::*has)();
        bool expected;
    };
    const Case cases[] = {
        {"jpeg", &ContentTypes::has_jpeg, true}, {"png", &ContentTypes::has_png, true},
        {"gif", &ContentTypes::has_gif, false},  {"tiff", &ContentTypes::has_tiff, false},
        {"emf", &ContentTypes::has_emf, false},  {"bmp", &ContentTypes::has_bmp, false},
        {"pptx", &ContentTypes::has_pptx, true}, {"docx", &ContentTypes::has_docx, false},
        {"xlsx", &ContentTypes::has_xlsx, false}, {"custom", &ContentTypes::has_customProperties, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, (types.*c.has)()) << c.name;
}

// After Write, "JPEG" still has a single Default and "jpg" keeps its own, for seven Defaults in
// all. A repeated png, custom part or drawing name is added once. DRAWING1 matches the existing
// drawing1 override, and the result is a single override for that name carrying the drawing type.
// The drawing names have no leading slash and are written with one.
TEST_F(ContentTypesTest, AdditionsAreWrittenOnceAndOnlyOnWrite)
{
    build(typesPart("<Default Extension=\"JPEG\" ContentType=\"image/jpeg\"/>"
                    "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
                    "<Override PartName=\"/xl/drawings/drawing1.xml\" ContentType=\"old\"/>"));
    {
        // Destroyed without Write: nothing reaches the archive.
        ContentTypes types(m_zip.get());
        types.add_png();
        // The addition is visible to has_png in memory before anything is written.
        EXPECT_TRUE(types.has_png());
    }
    EXPECT_EQ(0, countOf(typesText(), "extension=\"png\""));
    {
        ContentTypes types(m_zip.get());
        types.add_jpeg(); // "JPEG" is already declared
        types.add_png();
        types.add_png();
        types.add_gif();
        types.add_tiff();
        types.add_emf();
        types.add_bmp();
        types.add_customProperties(L"/docProps/custom.xml");
        types.add_customProperties(L"/docProps/custom.xml");
        const std::vector<svstring> drawings = {L"xl/drawings/drawing2.xml", L"xl/drawings/drawing2.xml",
                                                L"xl/drawings/DRAWING1.xml"};
        types.add_drawingFiles(&drawings);
        types.Write();
    }
    reopen();
    const std::string text = typesText();
    struct Count {
        const char* element;
        std::vector<std::string> attributes;
        int expected;
    };
    const Count counts[] = {
        {"default", {"extension=\"jpeg\""}, 1},
        {"default", {"extension=\"jpg\""}, 1},
        {"default", {"extension=\"png\"", "contenttype=\"image/png\""}, 1},
        {"default", {"extension=\"gif\"", "contenttype=\"image/gif\""}, 1},
        {"default", {"extension=\"tiff\"", "contenttype=\"image/tiff\""}, 1},
        {"default", {"extension=\"emf\"", "contenttype=\"image/x-emf\""}, 1},
        {"default", {"extension=\"bmp\"", "contenttype=\"image/bitmap\""}, 1},
        {"default", {}, 7},
        {"override", {"partname=\"/docprops/custom.xml\"", "contenttype=\"" + kCustomType + "\""}, 1},
        {"override", {"partname=\"/xl/drawings/drawing2.xml\"", "contenttype=\"" + kDrawingType + "\""}, 1},
        {"override", {"partname=\"/xl/drawings/drawing1.xml\"", "contenttype=\"" + kDrawingType + "\""}, 1},
        {"override", {}, 3},
    };
    for (const Count& c : counts)
        EXPECT_EQ(c.expected, countElements(text, c.element, c.attributes)) << c.element << " " << c.attributes.size();
    // The additions belong to the root's namespace: no undeclaring of it.
    EXPECT_EQ(0, countOf(text, "xmlns=\"\""));

    // A new object reads the part as zipped, so the additions survive a round trip.
    ContentTypes again(m_zip.get());
    EXPECT_TRUE(again.has_png());
    EXPECT_TRUE(again.has_bmp());
    EXPECT_TRUE(again.has_customProperties());
}

// A missing part throws EntryInZipNotFoundException for both queries and additions. Unparsable
// text throws svXMLException on the second call as well, so a failed read is not remembered as
// loaded.
TEST_F(ContentTypesTest, MissingOrBrokenPartFailsEveryTime)
{
    m_path = makePackage(m_dir.path(), {{"ppt/presentation.xml", "<p/>"}});
    m_zip.reset(new ChilkatZip(wide(m_path)));
    ContentTypes missing(m_zip.get());
    EXPECT_THROW(missing.has_png(), EntryInZipNotFoundException);
    EXPECT_THROW(missing.add_png(), EntryInZipNotFoundException);

    build("<Types");
    ContentTypes broken(m_zip.get());
    EXPECT_THROW(broken.has_jpeg(), svXMLException);
    EXPECT_THROW(broken.has_jpeg(), svXMLException);
}

} // namespace
