// The Office version guards: PowerPoint 4 and 95 files are refused, and so are files of an
// Office newer than 16; files of Office 2007 to 16 and of LibreOffice pass. No check leaves
// a temporary file behind.
#include "FtypeTestSupport.h"

#include "package/NewVersion.h"
#include "package/OldVersion.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ZipExceptions.h"

#include <gtest/gtest.h>

#include <functional>

using namespace svtrengine;
using namespace ftypetest;

namespace {

// The fixed head of every extended-properties part used below. appXml adds a case's body and the
// closing tag, so the cases differ only in what follows the Application element.
const char* const kAppXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
    "<Application>Microsoft Office PowerPoint</Application>";

std::string appXml(const std::string& body)
{
    return kAppXmlHead + body + "</Properties>";
}

// The text goes inside a single AppVersion element exactly as given, so cases can supply white
// space, a word, a sign or nothing at all.
std::string appVersion(const std::string& text)
{
    return appXml("<AppVersion>" + text + "</AppVersion>");
}

// Runs the check; "refused" when it throws NewVersionException (whose texts are checked),
// "passed" when it returns, otherwise the exception's description.
std::string outcome(const std::function<void()>& check)
{
    // Taking the check as a std::function lets one classifier serve both the path-based and the
    // storage-based NewVersion constructors.
    try {
        check();
        return "passed";
    } catch (const NewVersionException& e) {
        // The wording is checked inside the handler, so a refusal with the wrong text still
        // returns "refused" but marks the test failed.
        EXPECT_EQ(L"File created by new version of Office [not yet supported]", e.description());
        return "refused";
    } catch (const Exception& e) {
        // Other engine exceptions become text instead of propagating, so the loop goes on and the
        // case fails as a mismatch. Exceptions not derived from Exception still leave the test.
        return "threw " + toUTF8(e.description());
    }
}

// Each case is a minimal package: a content-types entry, a presentation part and, when given,
// docProps/app.xml. Only a readable version of 17 or more is refused; 16.9999 still passes while
// both 17 and 17.0000 are refused.
TEST(NewVersionTest, PackageRefusedOnlyFromApplicationVersion17)
{
    struct Case {
        const char* name;
        const char* appXml;  // null: the package has no docProps/app.xml
        const char* expected;
    };
    // The texts live in named locals because Case keeps raw c_str pointers, which must stay valid
    // for as long as the table is used.
    const std::string v12 = appVersion("12.0000"), v14 = appVersion("14.0000"), v15 = appVersion("15.0000"),
                      v16 = appVersion("16.0000"), v16late = appVersion("16.9999"), v17 = appVersion("17.0000"),
                      v17bare = appVersion("17"), v99 = appVersion("99"), padded = appVersion("\n  17.0000\n"),
                      two = appXml("<AppVersion>17.0000</AppVersion><AppVersion>99</AppVersion>"),
                      none = appXml("<Pages>1</Pages>"), empty = appVersion(""), word = appVersion("sixteen"),
                      negative = appVersion("-20");
    const Case cases[] = {
        { "v12.pptx", v12.c_str(), "passed" },
        { "v14.pptx", v14.c_str(), "passed" },
        { "v15.pptx", v15.c_str(), "passed" },
        { "v16.pptx", v16.c_str(), "passed" },
        { "v16late.pptx", v16late.c_str(), "passed" },
        { "v17.pptx", v17.c_str(), "refused" },
        { "v17bare.pptx", v17bare.c_str(), "refused" },
        { "v99.pptx", v99.c_str(), "refused" },
        // White space around the number still reads as the number.
        { "padded.pptx", padded.c_str(), "refused" },
        // Several elements leave the version unknown.
        { "two.pptx", two.c_str(), "passed" },
        { "noelement.pptx", none.c_str(), "passed" },
        { "empty.pptx", empty.c_str(), "passed" },
        { "word.pptx", word.c_str(), "passed" },
        { "negative.pptx", negative.c_str(), "passed" },
        // The part is optional.
        { "noapp.pptx", nullptr, "passed" },
    };
    svtrtest::ScopedTempDir dir;
    std::vector<std::string> fixtures;
    for (const Case& c : cases) {
        ZipSpec zip{ dir.file(c.name), { { "[Content_Types].xml", "<Types/>" }, { "ppt/presentation.xml", "<p/>" } } };
        if (c.appXml)
            zip.entries.push_back({ "docProps/app.xml", c.appXml });
        fixtures.push_back(zipJson(zip));
    }
    // All packages go to the script in one list, so Python runs once for the whole table rather
    // than once per case.
    makeFixtures(dir.path(), fixtures);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The watch starts after the fixtures are written, so only files that the check itself
        // creates, in the engine's temporary folder or the fixture folder, count as leftovers.
        TempFileWatch watch(dir.path());
        // The check is entirely in the constructor: building and discarding a NewVersion is enough
        // to throw or pass.
        EXPECT_EQ(c.expected, outcome([&] { NewVersion check(wide(dir.file(c.name))); }));
        // gtest evaluates the streamed message only on failure, when the list is not empty, so
        // front() is never called on an empty vector.
        EXPECT_TRUE(watch.leftovers().empty()) << watch.leftovers().front();
    }
}

// Every unreadable input must surface as its own read error, never as NewVersionException and
// never as a silent pass.
TEST(NewVersionTest, PackageReadFailuresPassUnchanged)
{
    svtrtest::ScopedTempDir dir;
    makeFixtures(dir.path(), {
        zipJson({ dir.file("emptypart.pptx"), { { "ppt/presentation.xml", "<p/>" }, { "docProps/app.xml", "" } } }),
        zipJson({ dir.file("broken.pptx"), { { "docProps/app.xml", "<Properties><AppVersion>17" } } }),
    });
    // This file is written directly rather than by the script, so it is plain text and not a zip.
    // missing.pptx is never written at all.
    svtrtest::writeFile(dir.file("text.pptx"), "not a zip archive at all");

    struct Case {
        const char* name;
        std::function<bool(const Exception&)> isExpected;
    };
    // Each predicate accepts a case by dynamic_cast on the exception's type. The missing file
    // accepts either an IOException or a ZipException.
    const Case cases[] = {
        { "text.pptx", [](const Exception& e) { return dynamic_cast<const ZipFileNotFoundException*>(&e); } },
        { "missing.pptx", [](const Exception& e) { return dynamic_cast<const IOException*>(&e) ||
                                                          dynamic_cast<const ZipException*>(&e); } },
        { "emptypart.pptx", [](const Exception& e) { return dynamic_cast<const ZeroSizeXMLException*>(&e); } },
        { "broken.pptx", [](const Exception& e) { return dynamic_cast<const svXMLException*>(&e); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFileWatch watch(dir.path());
        try {
            NewVersion check(wide(dir.file(c.name)));
            // Reached only when the constructor returned without throwing.
            ADD_FAILURE() << "no exception";
        } catch (const NewVersionException& e) {
            ADD_FAILURE() << "refused as newer: " << toUTF8(e.description());
        } catch (const Exception& e) {
            EXPECT_TRUE(c.isExpected(e)) << toUTF8(e.description());
        }
        EXPECT_TRUE(watch.leftovers().empty()) << watch.leftovers().front();
    }
}

// A case's label shows the split of its value: the major number is in the upper 16 bits. 0x110000
// is 17 << 16 and is refused. 0x10FFFF has 16 above and 65535 below, and still passes, so the
// lower half never tips the result.
TEST(NewVersionTest, CompoundFileRefusedOnlyFromDocumentVersion17)
{
    struct Case {
        const char* what;
        bool hasSummary;
        std::uint32_t version;
        const char* expected;
    };
    const Case cases[] = {
        { "14.0", true, 0xE0000, "passed" },
        { "15.0", true, 0xF0000, "passed" },
        { "16.0", true, 0x100000, "passed" },
        { "16.65535", true, 0x10FFFF, "passed" },
        { "17.0", true, 0x110000, "refused" },
        { "32767.0", true, 0x7FFF0000, "refused" },
        { "no document summary", false, 0, "passed" },
    };
    svtrtest::ScopedTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("version.ppt");
        std::vector<StreamSpec> streams = { { L"PowerPoint Document", "ppt" } };
        if (c.hasSummary)
            streams.push_back({ documentSummaryName(), documentSummaryWithVersion(c.version) });
        buildCompoundFile(path, streams);
        // The watch starts after the compound file is built, so the file the test writes itself is
        // not a leftover.
        TempFileWatch watch(dir.path());
        EXPECT_EQ(c.expected, outcome([&] {
                      // The storage is opened inside the lambda, so a failure to open is also
                      // classified by outcome rather than ending the test.
                      OLEStorage storage;
                      storage.open(wide(path));
                      NewVersion check(storage);
                  }));
        EXPECT_TRUE(watch.leftovers().empty()) << watch.leftovers().front();
    }
}

// Only the exact stream names PP40 and Header mark an old file; PP400 and Headers do not. An empty
// PP40 stream is refused too, so the name alone decides, not the content.
TEST(OldVersionTest, PowerPoint4And95StreamsAreRefused)
{
    struct Case {
        const char* what;
        std::vector<StreamSpec> streams;
        bool refused;
    };
    const Case cases[] = {
        { "PowerPoint 4", { { L"PP40", "pp4" } }, true },
        { "PowerPoint 95", { { L"Header", "h" }, { L"PowerPoint Document", "ppt" } }, true },
        { "empty PP40 stream", { { L"PP40", "" } }, true },
        { "PowerPoint 97-2003", { { L"PowerPoint Document", "ppt" }, { L"Current User", "u" } }, false },
        { "a stream whose name only starts alike", { { L"PP400", "x" }, { L"Headers", "x" } }, false },
    };
    svtrtest::ScopedTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("old.ppt");
        buildCompoundFile(path, c.streams);
        OLEStorage storage;
        // The open is outside the try, so an open failure leaves the test instead of counting as a
        // pass or a refusal.
        storage.open(wide(path));
        try {
            OldVersion check(storage);
            // Reached only when constructing OldVersion did not throw.
            EXPECT_FALSE(c.refused);
        } catch (const OldVersionException& e) {
            EXPECT_TRUE(c.refused);
            EXPECT_EQ(L"Old version of PowerPoint [Old version of PowerPoint]", e.description());
        }
    }
}

// The storage was never opened. OldVersion must report a general read error here, not take the
// file for an old one.
TEST(OldVersionTest, StorageWithoutInputIsAnError)
{
    OLEStorage storage;
    try {
        OldVersion check(storage);
        ADD_FAILURE() << "no exception";
    } catch (const OldVersionException&) {
        ADD_FAILURE() << "taken for an old file";
    } catch (const Exception& e) {
        EXPECT_EQ(L"General exception [Invalid read stream handle]", e.description());
    }
}

} // namespace
