// Detection and the version guards on real files that LibreOffice writes
// (testdata/ftype/make_office_files.sh), and on packages and compound files derived from
// them: a signed package, encrypted packages, PowerPoint 4 and 95 files, a plain zip.
#include "../FtypeTestSupport.h"

#include "package/FileType.h"
#include "package/NewVersion.h"
#include "package/OldVersion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

using namespace svtrengine;
using namespace ftypetest;

namespace {

// The files are made once for the whole suite in SetUpTestSuite and reached through the static
// members by every test.
class OfficeFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder is held on the heap so that it outlives single tests; TearDownTestSuite
        // removes it.
        s_dir.reset(new svtrtest::ScopedTempDir);
        const std::string d = s_dir->path() + "/";
        // LibreOffice makes the files once per test run; each test program works on its own copy.
        try {
            const std::string made = svtrtest::generatedFixtures(svtrtest::testdataDir() + "/ftype/make_office_files.sh");
            // The generated folder is shared by the test run, so its files are copied into this
            // suite's own folder before anything is derived from them.
            for (const auto& entry : std::filesystem::directory_iterator(made))
                std::filesystem::copy_file(entry.path(), d + entry.path().filename().string());
            s_made = true;
        } catch (const std::exception& e) {
            // When generation throws, the reason is kept and setup stops early. Each test then
            // fails in SetUp with that report, instead of the suite failing while it sets up.
            s_made = false;
            s_report = e.what();
            return;
        }
        // The second item names slides.pptx together with an extra empty
        // _xmlsignatures/origin.sigs entry for signed.pptx, which the detection table expects as
        // ftSignedOXML.
        makeFixtures(s_dir->path(),
                     { zipJson({ d + "bundle.zip", { { "readme.txt", "two office files" } } }),
                       "{\"path\": " + jsonString(d + "signed.pptx") + ", \"addzip\": [" +
                           jsonString(d + "slides.pptx") + ", [[\"_xmlsignatures/origin.sigs\", \"\"]]]}" });
        // Encrypted packages keep the package's bytes in a stream; only the stream's name
        // matters to detection.
        const std::vector<unsigned char> pptx = svtrtest::readFile(d + "slides.pptx");
        // Both encrypted files get identical streams. The table expects ftPPTX for the .pptx name
        // and ftEncryptedOXML for the .docx name, so the file name takes part in the verdict.
        const std::vector<StreamSpec> encrypted = {
            { L"EncryptionInfo", std::string(64, '\x04') },
            { L"EncryptedPackage", std::string(pptx.begin(), pptx.end()) },
        };
        buildCompoundFile(d + "encrypted.pptx", encrypted);
        buildCompoundFile(d + "encrypted.docx", encrypted);
        // The fill bytes only give the streams content; the old-version checks depend on the
        // stream names.
        buildCompoundFile(d + "pp40.ppt", { { L"PP40", std::string(512, '\x01') } });
        buildCompoundFile(d + "header.ppt", { { L"Header", std::string(64, '\x02') },
                                              { L"PowerPoint Document", std::string(512, '\x03') } });
        // The fixed seed gives the same 10000 bytes on every run, so a failure on random.bin can
        // be reproduced.
        std::mt19937 generator(7);
        std::string noise;
        for (int i = 0; i < 10000; ++i)
            noise += static_cast<char>(generator() & 0xFF);
        svtrtest::writeFile(d + "random.bin", noise);
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    // An ASSERT failure in SetUp skips the test body, so no test runs without the generated files.
    void SetUp() override { ASSERT_TRUE(s_made) << "LibreOffice could not make the files:\n" << s_report; }

    static std::string file(const std::string& name) { return s_dir->file(name); }

    static std::unique_ptr<svtrtest::ScopedTempDir> s_dir;
    static bool s_made;
    static std::string s_report;
};

std::unique_ptr<svtrtest::ScopedTempDir> OfficeFilesTest::s_dir;
bool OfficeFilesTest::s_made = false;
std::string OfficeFilesTest::s_report;

// For each file, the test checks the detected type, whether it counts as an encrypted package, and
// that detection left no temporary files.
TEST_F(OfficeFilesTest, DetectionTable)
{
    struct Case {
        const char* file;
        int type;
    };
    const Case cases[] = {
        { "slides.pptx", FileType::ftPPTX },
        { "text.docx", FileType::ftDOCX },
        { "table.xlsx", FileType::ftXLSX },
        { "slides.ppt", FileType::ftPPT },
        { "text.doc", FileType::ftDOC },
        { "table.xls", FileType::ftXLS },
        { "slides.pdf", FileType::ftPDF },
        { "slides.jpg", FileType::ftJPEG },
        { "slides.png", FileType::ftUnsupported },
        { "slides.odp", FileType::ftUnsupported },
        { "bundle.zip", FileType::ftZIP },
        { "signed.pptx", FileType::ftSignedOXML },
        { "encrypted.pptx", FileType::ftPPTX },
        { "encrypted.docx", FileType::ftEncryptedOXML },
        { "pp40.ppt", FileType::ftPPT },
        { "header.ppt", FileType::ftPPT },
        { "random.bin", FileType::ftUnsupported },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempFileWatch watch(s_dir->path());
        // A throw counts as one failure, and the loop goes on to the remaining files.
        try {
            EXPECT_EQ(c.type, FileType(wide(file(c.file))).Type());
        } catch (const Exception& e) {
            ADD_FAILURE() << "threw " << toUTF8(e.description());
        }
        // Exactly encrypted.pptx and encrypted.docx begin with "encrypted". Both must report
        // IsEncryptedOXML, although Type() tells them apart.
        const bool encrypted = std::string(c.file).find("encrypted") == 0;
        EXPECT_EQ(encrypted, FileType::IsEncryptedOXML(wide(file(c.file))));
        EXPECT_TRUE(watch.leftovers().empty()) << watch.leftovers().front();
    }
}

TEST_F(OfficeFilesTest, VersionGuards)
{
    // LibreOffice writes application version 15.0000 into its packages.
    for (const char* name : { "slides.pptx", "text.docx", "table.xlsx", "signed.pptx" }) {
        SCOPED_TRACE(name);
        TempFileWatch watch(s_dir->path());
        // This uses the path-based constructor; the compound files below go through an opened
        // storage.
        EXPECT_NO_THROW(NewVersion check(wide(file(name))));
        EXPECT_TRUE(watch.leftovers().empty()) << watch.leftovers().front();
    }
    struct Case {
        const char* file;
        bool old;
    };
    const Case cases[] = {
        { "slides.ppt", false }, { "text.doc", false }, { "table.xls", false },
        { "pp40.ppt", true },    { "header.ppt", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // One opened storage serves NewVersion and then OldVersion, in that order. The old-version
        // verdict is therefore read after the new-version check has already used the storage.
        OLEStorage storage;
        storage.open(wide(file(c.file)));
        EXPECT_NO_THROW(NewVersion check(storage));
        if (c.old)
            EXPECT_THROW(OldVersion check(storage), OldVersionException);
        else
            EXPECT_NO_THROW(OldVersion check(storage));
    }
}

} // namespace
