// Custom document properties over small packages, read back by an independent reader
// (testdata/filetag/inspect_package.py: Python's zipfile and ElementTree).
#include "parts/CustomProperties.h"

#include "PackageScripts.h"
#include "TestSupport.h"
#include "foundation/Compatibility.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ChilkatZip.h"

#include <gtest/gtest.h>

#include <map>

using namespace svtrengine;
using svtrtest::inspectPackage;
using svtrtest::makeZipPackage;

namespace {

// New properties are written with this fmtid, in upper case. A stored lower-case form is kept as
// it stands.
const std::string kFmtid = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";
// The value-type namespace in ElementTree's {uri} form, as the inspector reports types, e.g. the
// namespace followed by lpwstr.
const std::string kVt = "{http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes}";
const std::string kCustomRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";

// Defaults for rels and xml. withOverride adds the override for docProps/custom.xml, which goes
// with an existing custom part.
std::string contentTypes(bool withOverride)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>") +
           (withOverride ? "<Override PartName=\"/docProps/custom.xml\" "
                           "ContentType=\"application/vnd.openxmlformats-officedocument.custom-properties+xml\"/>"
                         : "") +
           "</Types>";
}

// One officeDocument relationship per given id, plus the custom-properties one under rId9 when
// withCustom is set.
std::string rels(const std::vector<std::string>& ids, bool withCustom)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const std::string& id : ids)
        s += "<Relationship Id=\"" + id +
             "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
             "Target=\"ppt/presentation.xml\"/>";
    if (withCustom)
        s += "<Relationship Id=\"rId9\" Type=\"" + kCustomRel + "\" Target=\"docProps/custom.xml\"/>";
    return s + "</Relationships>";
}

std::string custom(const std::string& properties)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Properties "
           "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
           "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">" +
           properties + "</Properties>";
}

// type is the vt element's local name. For example, property("Keep", 2, "k") gives pid 2 and a
// vt:lpwstr holding k.
std::string property(const std::string& name, int pid, const std::string& value, const std::string& type = "lpwstr",
                     const std::string& fmtid = kFmtid)
{
    return "<property fmtid=\"" + fmtid + "\" pid=\"" + std::to_string(pid) + "\" name=\"" + name + "\"><vt:" + type +
           ">" + value + "</vt:" + type + "></property>";
}

// Raw part text via unzip -p, for checks that the inspector's parsed view cannot show, such as
// namespace declarations.
std::string partText(const std::string& path, const std::string& part)
{
    return svtrtest::run("unzip -p " + svtrtest::shellQuote(path) + " " + svtrtest::shellQuote(part)).output;
}

TEST(TagCustomProperties, CreatesThePartItsRelationshipAndOverrideOnce)
{
    svtrtest::ScopedTempDir dir;
    const std::string path = dir.file("p.pptx");
    // No custom part, relationship or override exists yet, and the package has two officeDocument
    // ids.
    makeZipPackage(path, {{"[Content_Types].xml", contentTypes(false)}, {"_rels/.rels", rels({"rId1", "rId3"}, false)}});
    {
        ChilkatZip zip(fromUTF8Path(path));
        CustomProperties properties(zip);
        // exists loads the part. With none present, no property exists.
        EXPECT_FALSE(properties.exists(L"SveltraVersion"));
        properties[L"b"] = CustomProperty(L"lpwstr", L"abc");
        properties[L"A"] = CustomProperty(L"lpwstr", L"x");
        properties[L"a"] = CustomProperty(L"i4", L"7");
        // Indexing alone creates an entry that is never assigned, and it is not written: only
        // three properties come out.
        properties[L"never assigned"];
        properties.commit();
        properties.commit();  // nothing more: no second relationship or override
        zip.ZipAndClose(true);
    }
    // Properties come out in name order with A before a (byte order), and pids count up from 2 in
    // that order: A=2, a=3, b=4.
    EXPECT_EQ((std::vector<std::string>{"A|" + kFmtid + "|2|" + kVt + "lpwstr|x", "a|" + kFmtid + "|3|" + kVt + "i4|7",
                                        "b|" + kFmtid + "|4|" + kVt + "lpwstr|abc"}),
              inspectPackage(path, "custom"));
    std::vector<std::string> relationships = inspectPackage(path, "rels");
    ASSERT_EQ(3u, relationships.size());
    // rId1 and rId3 exist, so the largest number is 3 and the custom relationship is appended
    // third as rId4.
    EXPECT_EQ("rId4|" + kCustomRel + "|docProps/custom.xml", relationships[2]);
    EXPECT_EQ((std::vector<std::string>{
                  "/docProps/custom.xml|application/vnd.openxmlformats-officedocument.custom-properties+xml"}),
              inspectPackage(path, "types"));
    // Every element stands in its namespace: no undeclaring of the default namespace.
    EXPECT_EQ(std::string::npos, partText(path, "docProps/custom.xml").find("xmlns=\"\""));
    EXPECT_EQ(std::string::npos, partText(path, "_rels/.rels").find("xmlns=\"\""));
}

TEST(TagCustomProperties, NumbersTheNewRelationshipAfterTheLargestRId)
{
    struct Case {
        std::vector<std::string> ids;
        std::string expected;
    };
    // Only digits after a case-exact "rId" count. rId3x counts as 3 and rIdy as nothing, while
    // RID9 and R5 count not at all. With no numbered id, or only rId0, the result is rId1.
    const Case cases[] = {{{"rId1", "rId2", "rId7"}, "rId8"},
                          {{"R5", "other"}, "rId1"},
                          {{"rId0"}, "rId1"},
                          {{"rId3x", "rIdy", "RID9"}, "rId4"}};
    for (const Case& c : cases) {
        svtrtest::ScopedTempDir dir;
        const std::string path = dir.file("p.pptx");
        makeZipPackage(path, {{"[Content_Types].xml", contentTypes(false)}, {"_rels/.rels", rels(c.ids, false)}});
        {
            ChilkatZip zip(fromUTF8Path(path));
            CustomProperties properties(zip);
            properties[L"k"] = CustomProperty(L"lpwstr", L"v");
            properties.commit();
            zip.ZipAndClose(true);
        }
        std::vector<std::string> relationships = inspectPackage(path, "rels");
        // Exactly one relationship is appended, after the given ones.
        ASSERT_EQ(c.ids.size() + 1, relationships.size());
        EXPECT_EQ(c.expected + "|" + kCustomRel + "|docProps/custom.xml", relationships.back()) << c.expected;
    }
}

TEST(TagCustomProperties, CommitChangesOnlyWhatTheMapChanged)
{
    svtrtest::ScopedTempDir dir;
    const std::string path = dir.file("p.pptx");
    // A lower-case copy of the fmtid. Version, stored with it, is still taken into the map, while
    // Foreign, with another fmtid, is not.
    std::string lower = kFmtid;
    for (char& ch : lower)
        ch = static_cast<char>(tolower(ch));
    const std::string other = "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}";
    // Version has the lower-case fmtid, Foreign has another fmtid and pid 40, List holds a vector,
    // and Date is a filetime. Dup appears twice with pids 6 and 7, and Gone is removed later.
    const std::string parts =
        property("Version", 2, "1.0", "lpwstr", lower) + property("Foreign", 40, "f", "lpwstr", other) +
        "<property fmtid=\"" + kFmtid +
        "\" pid=\"5\" name=\"List\"><vt:vector size=\"2\" baseType=\"lpwstr\"><vt:lpwstr>a</vt:lpwstr>"
        "<vt:lpwstr>b</vt:lpwstr></vt:vector></property>" +
        property("Date", 3, "2020-01-01T00:00:00Z", "filetime") + property("Dup", 6, "first") +
        property("Dup", 7, "second") + property("Gone", 8, "g");
    makeZipPackage(path, {{"[Content_Types].xml", contentTypes(true)},
                       {"_rels/.rels", rels({"rId1"}, true)},
                       {"docProps/custom.xml", custom(parts)}});
    {
        ChilkatZip zip(fromUTF8Path(path));
        CustomProperties properties(zip);
        // Names are case-sensitive, so version does not find Version.
        EXPECT_FALSE(properties.exists(L"version"));
        EXPECT_FALSE(properties.exists(L"Foreign"));
        ASSERT_TRUE(properties.exists(L"Version"));
        EXPECT_EQ(L"1.0", properties[L"Version"].propertyValue());
        // Of two properties with the same name, the later one (pid 7) is the one read.
        EXPECT_EQ(L"second", properties[L"Dup"].propertyValue());
        EXPECT_EQ(L"vector", properties[L"List"].propertyType());
        // A vector's type name is read but its value is not. The vector is written back unchanged,
        // as a,b.
        EXPECT_EQ(L"", properties[L"List"].propertyValue());
        properties[L"Version"] = CustomProperty(L"lpwstr", L"2.0");
        properties[L"Dup"] = CustomProperty(L"lpwstr", L"third");
        properties.remove(L"Gone");
        // New gets pid 41, one past the largest pid in the part. That pid is Foreign's 40, even
        // though Foreign is not in the map.
        properties[L"New"] = CustomProperty(L"lpwstr", L"n");
        properties.commit();
        zip.ZipAndClose(true);
    }
    // Stored properties keep their document order and New comes last. Only the Dup with pid 7
    // remains, and Foreign is kept unchanged.
    EXPECT_EQ((std::vector<std::string>{
                  "Version|" + lower + "|2|" + kVt + "lpwstr|2.0", "Foreign|" + other + "|40|" + kVt + "lpwstr|f",
                  "List|" + kFmtid + "|5|" + kVt + "vector|a,b",
                  "Date|" + kFmtid + "|3|" + kVt + "filetime|2020-01-01T00:00:00Z",
                  "Dup|" + kFmtid + "|7|" + kVt + "lpwstr|third", "New|" + kFmtid + "|41|" + kVt + "lpwstr|n"}),
              inspectPackage(path, "custom"));
    // The part already had its relationship and override, so commit adds neither.
    EXPECT_EQ(2u, inspectPackage(path, "rels").size());
    EXPECT_EQ(1u, inspectPackage(path, "types").size());
}

TEST(TagCustomProperties, NothingIsWrittenBeforeLoadingAndABadPartStaysUnloaded)
{
    svtrtest::ScopedTempDir dir;
    const std::string path = dir.file("p.pptx");
    makeZipPackage(path, {{"[Content_Types].xml", contentTypes(true)},
                       {"_rels/.rels", rels({"rId1"}, true)},
                       {"docProps/custom.xml", custom(property("Keep", 2, "k"))}});
    // The whole file's bytes, to show that nothing is written when no load has happened.
    const std::vector<unsigned char> before = svtrtest::readFile(path);
    {
        ChilkatZip zip(fromUTF8Path(path));
        CustomProperties properties(zip);
        // Neither remove nor commit loads the part, so the package is closed without changes.
        properties.remove(L"Keep");
        properties.commit();
        zip.ZipAndClose(true);
        EXPECT_TRUE(properties.exists(L"Keep"));  // the removal came before the part was read
    }
    EXPECT_EQ(before, svtrtest::readFile(path));

    // The custom part is now truncated XML.
    makeZipPackage(path, {{"[Content_Types].xml", contentTypes(true)},
                       {"_rels/.rels", rels({"rId1"}, true)},
                       {"docProps/custom.xml", "<Properties><property"}});
    ChilkatZip zip(fromUTF8Path(path));
    CustomProperties properties(zip);
    EXPECT_THROW(properties.exists(L"Keep"), svXMLException);
    // Indexing throws as well after exists failed, so the failed load was not kept as loaded.
    EXPECT_THROW(properties[L"Keep"], svXMLException);
}

} // namespace
