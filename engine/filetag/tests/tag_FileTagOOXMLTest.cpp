// The package form of the tag: its three texts, and tagging small packages read back by an
// independent reader.
#include "filetag/FileTag.h"
#include "filetag/FileTagOOXML.h"

#include "TestSupport.h"
#include "foundation/Exception.h"
#include "foundation/SafeOutputFile.h"
#include "tag_Support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace svtrengine;
using namespace tagtest;

namespace {

TEST(TagPackageTexts, ParsesVersions)
{
    struct Case {
        const wchar_t* text;
        bool accepted;
        std::uint32_t major, minor, build;
        bool flag;
    };
    // A leading S sets the flag and D clears it. Any other letter, a missing letter, fewer or more
    // than three numbers, an empty number or a trailing dot fails. Other text after the third
    // number is ignored, as in D5.0.6b. 2147483647 is accepted while 2147483648 fails.
    const Case cases[] = {
        {L"S5.0.6", true, 5, 0, 6, true},          {L"D5.0.6", true, 5, 0, 6, false},
        {L"D5.0.6b", true, 5, 0, 6, false},        {L"D2147483647.0.6", true, 2147483647u, 0, 6, false},
        {L"X5.0.6", false, 0, 0, 0, false},        {L"5.0.6", false, 0, 0, 0, false},
        {L"D", false, 0, 0, 0, false},             {L"", false, 0, 0, 0, false},
        {L"D5.0", false, 0, 0, 0, false},          {L"D5.0.6.1", false, 0, 0, 0, false},
        {L"D5..6", false, 0, 0, 0, false},         {L"D5.0.6.", false, 0, 0, 0, false},
        {L"D.5.0", false, 0, 0, 0, false},         {L"D2147483648.0.6", false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        auto v = FileTagOOXML::parseVersion(c.text);
        ASSERT_EQ(c.accepted, v != nullptr) << std::string(c.text, c.text + wcslen(c.text));
        if (v) {
            EXPECT_EQ(c.major, v->major);
            EXPECT_EQ(c.minor, v->minor);
            EXPECT_EQ(c.build, v->build);
            EXPECT_EQ(c.flag, v->flag);
        }
    }
    // The default run's version is written as D, meaning no flag, followed by the three numbers.
    IFileTag::VersionInfo v = FileTag::createVersionInfo(false);
    EXPECT_EQ(L"D5.0.6", FileTagOOXML::formatVersion(v));
}

TEST(TagPackageTexts, ParsesSizesAndSettings)
{
    struct SizeCase {
        const wchar_t* text;
        bool accepted;
        std::uint64_t value;
    };
    // An empty text reads as zero. A value too large for a signed 64-bit number saturates at the
    // largest one. Any non-digit, a minus sign included, fails.
    const SizeCase sizes[] = {{L"123456", true, 123456},
                              {L"", true, 0},
                              {L"4294967298", true, (1ull << 32) + 2},
                              {L"99999999999999999999", true, 0x7FFFFFFFFFFFFFFFull},
                              {L"12a", false, 0},
                              {L"-5", false, 0}};
    for (const SizeCase& c : sizes) {
        auto s = FileTagOOXML::parseLastOptimizedSize(c.text);
        ASSERT_EQ(c.accepted, s != nullptr);
        if (s) {
            EXPECT_EQ(c.value, s->value());
        }
    }

    struct SettingsCase {
        const wchar_t* text;
        bool accepted;
    };
    // Fourteen hex digits in either case give the seven settings bytes. Twelve digits are too few
    // and sixteen too many, while a fifteenth digit, or a non-hex character after the fourteen, is
    // ignored. Formatting always writes upper case.
    const SettingsCase settings[] = {{L"E8000400038000", true},  {L"e8000400038000", true},
                                     {L"E80004000380", false},   {L"E80004000380001", true},
                                     {L"E800040003800011", false}, {L"E8000400038000x12", true}};
    for (const SettingsCase& c : settings) {
        auto s = FileTagOOXML::parseSettings(c.text);
        ASSERT_EQ(c.accepted, s != nullptr) << std::string(c.text, c.text + wcslen(c.text));
        if (s) {
            EXPECT_EQ(L"E8000400038000", FileTagOOXML::formatSettings(*s));
        }
    }
}

// Lists the package's custom properties one per line, with fields split by '|': the name first,
// then the fmtid, the pid and the type, as the counts below rely on.
std::vector<std::string> customLines(const std::string& path)
{
    return inspectPackage(path, "custom");
}

// Returns the text after the last '|' of the first line whose name matches exactly. The '|' added
// to the prefix stops a name from matching a longer one. "<absent>" marks a missing property.
std::string valueOf(const std::vector<std::string>& lines, const std::string& name)
{
    for (const std::string& line : lines)
        if (line.compare(0, name.size() + 1, name + "|") == 0)
            return line.substr(line.rfind('|') + 1);
    return "<absent>";
}

// Counts the lines that contain the needle anywhere.
int countOf(const std::vector<std::string>& lines, const std::string& needle)
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(needle) != std::string::npos; }));
}

TEST(TagPackage, TagsAPackageOnceAndRetagsWithoutDuplicates)
{
    svtrtest::ScopedTempDir dir;
    std::string path = dir.file("p.pptx");
    // An earlier run's tag, a property of another program, and a vector property.
    std::string props = lpwstr("SveltraVersion", 2, "D1.2.3") + lpwstr("SveltraLastOptimized", 3, "77") +
                        lpwstr("Client", 4, "Acme") +
                        "<property fmtid=\"" + std::string(kFmtid) +
                        "\" pid=\"9\" name=\"Tags\"><vt:vector size=\"2\" baseType=\"lpwstr\">"
                        "<vt:lpwstr>one</vt:lpwstr><vt:lpwstr>two</vt:lpwstr></vt:vector></property>";
    makeZipPackage(path, {{"[Content_Types].xml", contentTypesXml(true)},
                       {"_rels/.rels", relsXml({"rId1"}, true)},
                       {"docProps/custom.xml", customXml(props)}});
    FixedSettings run;
    FileTag::tagFile(wide(path), &run, false);

    std::vector<std::string> lines = customLines(path);
    EXPECT_EQ("D5.0.6", valueOf(lines, "SveltraVersion"));
    EXPECT_EQ("E8000400038000", valueOf(lines, "SveltraSettings"));
    std::int64_t recorded = std::stoll(valueOf(lines, "SveltraLastOptimized"));
    // The recorded size is written inside the package and so changes the package's size. It is
    // therefore only checked to lie within the 512 bytes that isAlreadOptimized accepts.
    EXPECT_LE(std::llabs(recorded - static_cast<std::int64_t>(svtrtest::fileSize(path))), 512);
    EXPECT_EQ("Acme", valueOf(lines, "Client"));
    EXPECT_EQ("one,two", valueOf(lines, "Tags"));
    EXPECT_NE(0, countOf(lines, "|9|{" + std::string(kVtNs) + "}vector|")) << "the vector keeps its id and type";
    // Five properties remain: the earlier tag's two, replaced in place, the new settings, and the
    // two foreign ones, with nothing duplicated.
    EXPECT_EQ(5u, lines.size()) << ::testing::PrintToString(lines);
    // Replaced in place: the earlier tag's ids stay, the new property takes one above 9.
    EXPECT_EQ(1, countOf(lines, "SveltraVersion|" + std::string(kFmtid) + "|2|"));
    EXPECT_EQ(1, countOf(lines, "SveltraSettings|" + std::string(kFmtid) + "|10|"));
    EXPECT_EQ(2u, inspectPackage(path, "rels").size());
    EXPECT_EQ(1u, inspectPackage(path, "types").size());
    EXPECT_TRUE(FileTag::isAlreadOptimized(wide(path)));

    // A second run with quality 6 rewrites the same properties. The count stays five, and the
    // settings text changes from E8000400038000 to E6000400038000.
    run.quality = 6;
    FileTag::tagFile(wide(path), &run, false);
    lines = customLines(path);
    EXPECT_EQ(5u, lines.size()) << ::testing::PrintToString(lines);
    EXPECT_EQ("E6000400038000", valueOf(lines, "SveltraSettings"));
    EXPECT_EQ("one,two", valueOf(lines, "Tags"));
}

// The run object's road: the package is only read, and the tagged package goes into the
// pending file of a SafeOutputFile, which then replaces the output.
TEST(TagPackage, TagsIntoAnotherFileAndLeavesThePackageAsItWas)
{
    svtrtest::ScopedTempDir dir;
    std::string path = dir.file("p.pptx");
    std::string output = dir.file("tagged.pptx");
    makeZipPackage(path, {{"[Content_Types].xml", contentTypesXml(true)},
                          {"_rels/.rels", relsXml({"rId1"}, true)},
                          {"docProps/custom.xml", customXml(lpwstr("Client", 2, "Acme"))},
                          {"ppt/presentation.xml", std::string(3000, 'p')}});
    // A byte copy of the source, used below to show that tagging into another file leaves the
    // source unchanged.
    const std::vector<unsigned char> before = svtrtest::readFile(path);
    FixedSettings run;
    {
        SafeOutputFile pending(wide(output));
        FileTag::tagFile(wide(path), pending.path(), &run, false);
        pending.commit();
    }
    EXPECT_EQ(before, svtrtest::readFile(path));
    EXPECT_EQ(1u, customLines(path).size());  // the source still holds its one property only
    std::vector<std::string> lines = customLines(output);
    EXPECT_EQ("D5.0.6", valueOf(lines, "SveltraVersion"));
    EXPECT_EQ("Acme", valueOf(lines, "Client"));
    // The size the tag records is the tagged file's own.
    EXPECT_EQ(std::to_string(svtrtest::fileSize(output)), valueOf(lines, "SveltraLastOptimized"));
    EXPECT_TRUE(FileTag::isAlreadOptimized(wide(output)));
    EXPECT_FALSE(FileTag::isAlreadOptimized(wide(path)));
    // unzip -tq tests every entry of the tagged archive, and exit code 0 means none failed.
    svtrtest::CommandResult test = svtrtest::run("unzip -tq " + svtrtest::shellQuote(output) + " 2>&1");
    EXPECT_EQ(0, test.exitCode) << test.output;
    // Nothing is left beside the output but the two packages.
    svtrtest::CommandResult listing = svtrtest::run("ls -A " + svtrtest::shellQuote(dir.path()));
    EXPECT_EQ("p.pptx\ntagged.pptx\n", listing.output);
}

TEST(TagPackage, ReadsOnlyLpwstrPropertiesAndSaveWithoutLoadingWritesNothing)
{
    svtrtest::ScopedTempDir dir;
    std::string path = dir.file("p.pptx");
    // The version is an lpstr rather than an lpwstr, so the reader skips it. The size and the
    // lower-case settings are lpwstr values and are read.
    std::string props = "<property fmtid=\"" + std::string(kFmtid) +
                        "\" pid=\"2\" name=\"SveltraVersion\"><vt:lpstr>D5.0.6</vt:lpstr></property>" +
                        lpwstr("SveltraLastOptimized", 3, "1234") + lpwstr("SveltraSettings", 4, "e8000400038000");
    makeZipPackage(path, {{"[Content_Types].xml", contentTypesXml(true)},
                       {"_rels/.rels", relsXml({"rId1"}, true)},
                       {"docProps/custom.xml", customXml(props)}});
    const std::vector<unsigned char> before = svtrtest::readFile(path);
    {
        // Saving a tag that was only opened, with no record set, leaves the file byte for byte as
        // it was.
        FileTagOOXML untouched(wide(path));
        untouched.save();
    }
    EXPECT_EQ(before, svtrtest::readFile(path));

    FileTagOOXML tag(wide(path));
    IFileTag::VersionInfo version;
    IFileTag::LastOptimizedSize size;
    IFileTag::SettingsInfo settings;
    EXPECT_FALSE(tag.versionInfo(&version));
    ASSERT_TRUE(tag.lastOptimizedSize(&size));
    EXPECT_EQ(1234u, size.value());
    ASSERT_TRUE(tag.settingsInfo(&settings));
    // The lower-case settings text is read into the same record, whose target width is 1024.
    EXPECT_EQ(1024u, settings.targetWidth);
    EXPECT_FALSE(FileTag::isAlreadOptimized(wide(path)));  // no version
}

TEST(TagPackage, AlreadyOptimizedWithin512Bytes)
{
    // Stored entries: the package's size does not depend on the digits, only on their count.
    svtrtest::ScopedTempDir dir;
    // Zero-padding to ten digits keeps the digit count fixed, and with it the stored package's
    // size, for every recorded value.
    auto build = [&](const std::string& path, long long recorded) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%010lld", recorded);
        makeZipPackage(path,
                    {{"[Content_Types].xml", contentTypesXml(true)},
                     {"_rels/.rels", relsXml({"rId1"}, true)},
                     {"docProps/custom.xml",
                      customXml(lpwstr("SveltraVersion", 2, "D5.0.6") + lpwstr("SveltraLastOptimized", 3, digits))}},
                    0);
    };
    std::string probe = dir.file("probe.pptx");
    // The probe records 0 only to measure the size every package built here will have.
    build(probe, 0);
    const long long size = static_cast<long long>(svtrtest::fileSize(probe));
    // A difference of 512 either way is accepted and 513 is not, so the tolerance includes its
    // bound.
    for (long long delta : {-513, -512, 0, 512, 513}) {
        std::string path = dir.file("d" + std::to_string(delta) + ".pptx");
        build(path, size + delta);
        ASSERT_EQ(size, static_cast<long long>(svtrtest::fileSize(path)));
        EXPECT_EQ(std::llabs(delta) <= 512, FileTag::isAlreadOptimized(wide(path))) << delta;
    }
}

TEST(TagPackage, NotAPackageFailsAndLeavesTheFile)
{
    svtrtest::ScopedTempDir dir;
    std::string path = dir.file("p.pptx");
    svtrtest::writeFile(path, std::string("not a zip at all"));
    FixedSettings run;
    // Content that is not a zip makes tagFile throw, and the file keeps its original content.
    EXPECT_THROW(FileTag::tagFile(wide(path), &run, false), Exception);
    const std::vector<unsigned char> after = svtrtest::readFile(path);
    EXPECT_EQ(std::string("not a zip at all"), std::string(after.begin(), after.end()));
}

} // namespace
