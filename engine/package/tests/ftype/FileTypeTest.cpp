// File-type detection over small files of every kind: packages, encrypted packages, compound
// files of each Office program, pictures, zips, PDFs and unrecognisable bytes.
#include "FtypeTestSupport.h"

#include "foundation/DebugLog.h"
#include "package/FileType.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

using namespace svtrengine;
using namespace ftypetest;

namespace {

// Repeatable filler: the generator is reseeded on each call, so equal counts give equal bytes, and
// a longer call starts with the bytes of a shorter one (random.bin's first 4096 bytes equal the
// encrypted payload). Each byte is the low eight bits of one 32-bit draw.
std::string randomBytes(std::size_t count)
{
    std::mt19937 generator(20261214);
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Builds every fixture in one scratch folder, then checks each case's code, that Supported agrees
// with it, the encryption answer, and that detection left no temporary file behind.
TEST(FileTypeTest, DetectionTable)
{
    svtrtest::ScopedTempDir dir;
    // The folder old.zip made next lets old.zip/data be a zip inside a folder whose own name looks
    // like a zip; the table expects the folder unsupported and the file inside it a zip.
    const std::string d = dir.path() + "/";
    ::mkdir((d + "old.zip").c_str(), 0700);
    // The minimal content-types part and PresentationML main part shared by several packages;
    // notoffice.pptx and slides.odp show that a package needs both [Content_Types].xml and its
    // kind's main part to count.
    const std::pair<std::string, std::string> types = { "[Content_Types].xml", "<Types/>" };
    const std::pair<std::string, std::string> presentation = { "ppt/presentation.xml", "<p/>" };
    // Zip entries list each member as name and text; image entries ask for a picture in the given
    // format, so photo-named.png is a JPEG under a .png name and picture.png a PNG. mixed.pptx,
    // holding two main parts, is expected to be a Word package, and backup.jar is refused although
    // its content equals backup.zip's.
    makeFixtures(dir.path(), {
        zipJson({ d + "deck.pptx", { types, presentation } }),
        zipJson({ d + "letter.docx", { types, { "word/document.xml", "<w/>" } } }),
        zipJson({ d + "sheet.xlsx", { types, { "xl/workbook.xml", "<x/>" } } }),
        zipJson({ d + "signed.pptx", { types, presentation, { "_xmlsignatures/origin.sigs", "" } } }),
        zipJson({ d + "mixed.pptx", { types, presentation, { "word/document.xml", "<w/>" } } }),
        zipJson({ d + "backup.zip", { { "notes.txt", "hello" } } }),
        zipJson({ d + "backup.jar", { { "notes.txt", "hello" } } }),
        zipJson({ d + "BACKUP.ZIP", { { "notes.txt", "hello" } } }),
        zipJson({ d + "old.zip/data", { { "notes.txt", "hello" } } }),
        zipJson({ d + "notoffice.pptx", { types, { "ppt/slides/slide1.xml", "<s/>" } } }),
        zipJson({ d + "slides.odp", { { "mimetype", "application/vnd.oasis.opendocument.presentation" },
                                      { "content.xml", "<c/>" } } }),
        "{\"path\": " + jsonString(d + "photo.jpg") + ", \"image\": \"jpeg\"}",
        "{\"path\": " + jsonString(d + "photo-named.png") + ", \"image\": \"jpeg\"}",
        "{\"path\": " + jsonString(d + "picture.png") + ", \"image\": \"png\"}",
    });
    const std::vector<unsigned char> jpeg = svtrtest::readFile(d + "photo.jpg");
    // The first 20 bytes of the good JPEG: a correct signature with nothing after it, which the
    // table expects to be unsupported.
    svtrtest::writeFile(d + "cut.jpg", std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + 20));

    const std::string encrypted = randomBytes(4096);
    // The same two streams under four names: only the extension, in any letter case, tells a
    // presentation (ftPPTX) from the other encrypted packages (ftEncryptedOXML).
    const std::vector<StreamSpec> encryptedStreams = { { L"EncryptionInfo", "info" }, { L"EncryptedPackage", encrypted } };
    buildCompoundFile(d + "locked.pptx", encryptedStreams);
    buildCompoundFile(d + "locked.PPSX", encryptedStreams);
    buildCompoundFile(d + "locked.docx", encryptedStreams);
    buildCompoundFile(d + "locked.xlsx", encryptedStreams);
    buildCompoundFile(d + "presentation.ppt", { { L"Current User", "u" }, { L"PowerPoint Document", "ppt" } });
    // PowerPoint 4 and 95 storages are still detected as ftPPT; refusing them is left to the
    // old-version guard.
    buildCompoundFile(d + "pp4.ppt", { { L"PP40", "pp4" } });
    buildCompoundFile(d + "pp95.ppt", { { L"Header", "h" }, { L"PowerPoint Document", "ppt" } });
    buildCompoundFile(d + "document.doc", { { L"WordDocument", "w" }, { L"1Table", "t" } });
    buildCompoundFile(d + "workbook.xls", { { L"Workbook", "b" } });
    buildCompoundFile(d + "book.xls", { { L"Book", "b" } });
    // Stream names compare without regard to case, as in every compound file.
    buildCompoundFile(d + "shouting.xls", { { L"WORKBOOK", "b" } });
    buildCompoundFile(d + "shouting.ppt", { { L"POWERPOINT DOCUMENT", "p" } });
    // Holds both a Workbook and a WordDocument stream and is expected as ftDOC, so the Word stream
    // takes precedence.
    buildCompoundFile(d + "both.doc", { { L"Workbook", "b" }, { L"WordDocument", "w" } });
    buildCompoundFile(d + "other.ppt", { { L"Contents", "c" } });
    buildCompoundFile(d + "other.zip", { { L"Contents", "c" } });
    // The %PDF signature alone decides: four bytes suffice, three do not, and lowercase does not
    // match.
    svtrtest::writeFile(d + "report.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    svtrtest::writeFile(d + "short.pdf", "%PDF");
    svtrtest::writeFile(d + "three.pdf", "%PD");
    svtrtest::writeFile(d + "lower.pdf", "%pdf-1.4");
    svtrtest::writeFile(d + "random.bin", randomBytes(8192));
    // An empty file with a package name must come back unsupported without throwing.
    svtrtest::writeFile(d + "empty.pptx", "");

    // What one file is expected to give: the code from Type and the answer of IsEncryptedOXML.
    struct Case {
        const char* file;
        int type;
        bool encrypted;
    };
    // missing.pptx is never created, so a file that does not exist must also give ftUnsupported.
    const Case cases[] = {
        { "deck.pptx", FileType::ftPPTX, false },
        { "letter.docx", FileType::ftDOCX, false },
        { "sheet.xlsx", FileType::ftXLSX, false },
        { "signed.pptx", FileType::ftSignedOXML, false },
        { "mixed.pptx", FileType::ftDOCX, false },
        { "backup.zip", FileType::ftZIP, false },
        { "backup.jar", FileType::ftUnsupported, false },
        { "BACKUP.ZIP", FileType::ftZIP, false },
        { "old.zip/data", FileType::ftZIP, false },
        { "notoffice.pptx", FileType::ftUnsupported, false },
        { "slides.odp", FileType::ftUnsupported, false },
        { "photo.jpg", FileType::ftJPEG, false },
        { "photo-named.png", FileType::ftJPEG, false },
        { "picture.png", FileType::ftUnsupported, false },
        { "cut.jpg", FileType::ftUnsupported, false },
        // An encrypted package can only be told by its name.
        { "locked.pptx", FileType::ftPPTX, true },
        { "locked.PPSX", FileType::ftPPTX, true },
        { "locked.docx", FileType::ftEncryptedOXML, true },
        { "locked.xlsx", FileType::ftEncryptedOXML, true },
        { "presentation.ppt", FileType::ftPPT, false },
        { "pp4.ppt", FileType::ftPPT, false },
        { "pp95.ppt", FileType::ftPPT, false },
        { "document.doc", FileType::ftDOC, false },
        { "workbook.xls", FileType::ftXLS, false },
        { "book.xls", FileType::ftXLS, false },
        { "shouting.xls", FileType::ftXLS, false },
        { "shouting.ppt", FileType::ftPPT, false },
        { "both.doc", FileType::ftDOC, false },
        { "other.ppt", FileType::ftUnsupported, false },
        // A compound file is no zip, whatever its name.
        { "other.zip", FileType::ftUnsupported, false },
        { "report.pdf", FileType::ftPDF, false },
        { "short.pdf", FileType::ftPDF, false },
        { "three.pdf", FileType::ftUnsupported, false },
        { "lower.pdf", FileType::ftUnsupported, false },
        { "random.bin", FileType::ftUnsupported, false },
        { "empty.pptx", FileType::ftUnsupported, false },
        { "missing.pptx", FileType::ftUnsupported, false },
        { "old.zip", FileType::ftUnsupported, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const svstring path = wide(d + c.file);
        TempFileWatch watch(dir.path());
        // An exception is recorded as a failure and the loop goes on with the next file.
        try {
            FileType type(path);
            EXPECT_EQ(c.type, type.Type());
            EXPECT_EQ(c.type != FileType::ftUnsupported, type.Supported());
        } catch (const Exception& e) {
            ADD_FAILURE() << "threw " << toUTF8(e.description());
        }
        EXPECT_EQ(c.encrypted, FileType::IsEncryptedOXML(path));
        // The streamed front() is evaluated only when the expectation fails, that is when the list
        // is not empty.
        EXPECT_TRUE(watch.leftovers().empty()) << watch.leftovers().front();
    }

    // A path without a UTF-8 form (a lone surrogate) names no file: unsupported, no exception.
    const svstring unconvertible = wide(d) + svstring(1, static_cast<wchar_t>(0xD800)) + L".pptx";
    EXPECT_EQ(FileType::ftUnsupported, FileType(unconvertible).Type());
    EXPECT_FALSE(FileType::IsEncryptedOXML(unconvertible));
}

} // namespace

// libjpeg's word on a damaged JPEG given to the detection stays off standard error and goes
// to the debug log when one is named.
TEST(FileTypeTest, JpegWarningsGoToTheDebugLogOnly)
{
    svtrtest::ScopedTempDir dir;
    std::vector<unsigned char> jpeg = svtrtest::readFile(svtrtest::testdataDir() + "/picture/rgb.jpg");
    // Bytes 0-1 are the start-of-image marker, 2-3 the first segment's marker and 4-5 its
    // big-endian length, which counts itself but not the marker; with a length of 16 the next
    // marker starts at offset 4 + 16 = 20.
    const std::size_t second = 4 + ((std::size_t(jpeg[4]) << 8) | jpeg[5]);  // after SOI and the first segment
    // One stray zero byte before that marker is the damage libjpeg reports as one extraneous byte.
    jpeg.insert(jpeg.begin() + std::ptrdiff_t(second), 0x00);
    const std::string path = dir.file("stray.jpg");
    svtrtest::writeFile(path, jpeg);
    const std::string log = dir.file("debug.log");
    // First with no log named, then with the log path; in that order the log cannot exist during
    // the first run, so the final read sees only the second run's output.
    for (const char* named : {static_cast<const char*>(nullptr), log.c_str()}) {
        SCOPED_TRACE(named ? "debug log named" : "no debug log");
        svtrtest::ScopedEnv env(kDebugLogVariable, named);
        ::testing::internal::CaptureStderr();
        // Detected as JPEG despite the damage, while the captured standard error must stay empty.
        EXPECT_EQ(FileType::ftJPEG, FileType(wide(path)).Type());
        EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
        EXPECT_EQ(named != nullptr, svtrtest::fileExists(log));
    }
    // The log holds exactly one line: the warning appears once for the one detection.
    const std::vector<unsigned char> text = svtrtest::readFile(log);
    EXPECT_EQ("libjpeg WARNING: Corrupt JPEG data: 1 extraneous bytes before marker 0xdb\n",
              std::string(text.begin(), text.end()));
}

// A package saved in the Strict form keeps its kind's code and says it is Strict; the
// package relationship to the main part decides, whatever else the package holds.
TEST(FileTypeTest, StrictPackagesKeepTheirKindAndAreMarked)
{
    svtrtest::ScopedTempDir dir;
    const std::string d = dir.path() + "/";
    // The package relationships namespace, opening the .rels body every fixture here uses.
    const std::string relsOpen = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // A package relationship part with a single relationship of the given type and target.
    auto rels = [&](const std::string& type, const std::string& target) {
        return std::pair<std::string, std::string>(
            "_rels/.rels", relsOpen + "<Relationship Id=\"rId1\" Type=\"" + type + "\" Target=\"" + target + "\"/></Relationships>");
    };
    // Only the value of the Type attribute decides: these two officeDocument relationship types
    // mark Strict and Transitional packages.
    const std::string strictType = "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
    const std::string transitionalType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
    const std::pair<std::string, std::string> types = { "[Content_Types].xml", "<Types/>" };
    const std::pair<std::string, std::string> presentation = { "ppt/presentation.xml", "<p/>" };
    // norels.pptx and badrels.pptx (a truncated .rels) expect ftPPTX and not Strict, so a missing
    // or unreadable relationship part costs only the Strict mark; backup.zip, with a Strict
    // relationship but no content types, stays a plain zip.
    makeFixtures(dir.path(), {
        zipJson({ d + "strict.pptx", { types, presentation, rels(strictType, "ppt/presentation.xml") } }),
        zipJson({ d + "strict.docx", { types, { "word/document.xml", "<w/>" }, rels(strictType, "word/document.xml") } }),
        zipJson({ d + "strict.xlsx", { types, { "xl/workbook.xml", "<x/>" }, rels(strictType, "xl/workbook.xml") } }),
        zipJson({ d + "transitional.pptx", { types, presentation, rels(transitionalType, "ppt/presentation.xml") } }),
        // The Strict type as a namespace or in another attribute does not make a package Strict.
        zipJson({ d + "mentioned.pptx", { types, presentation,
                   { "_rels/.rels", relsOpen + "<Relationship Id=\"" + strictType + "\" Type=\"" + transitionalType +
                                        "\" Target=\"ppt/presentation.xml\"/></Relationships>" } } }),
        zipJson({ d + "norels.pptx", { types, presentation } }),
        zipJson({ d + "badrels.pptx", { types, presentation, { "_rels/.rels", "<Relationships" } } }),
        // Signed comes first: a signed package is refused as signed, whatever its form.
        zipJson({ d + "signed.pptx", { types, presentation, rels(strictType, "ppt/presentation.xml"),
                                       { "_xmlsignatures/origin.sigs", "" } } }),
        zipJson({ d + "backup.zip", { rels(strictType, "data.xml") } }),
    });
    const struct {
        const char* file;
        int type;
        bool strict;
    } cases[] = {
        { "strict.pptx", FileType::ftPPTX, true },
        { "strict.docx", FileType::ftDOCX, true },
        { "strict.xlsx", FileType::ftXLSX, true },
        { "transitional.pptx", FileType::ftPPTX, false },
        { "mentioned.pptx", FileType::ftPPTX, false },
        { "norels.pptx", FileType::ftPPTX, false },
        { "badrels.pptx", FileType::ftPPTX, false },
        { "signed.pptx", FileType::ftSignedOXML, false },
        { "backup.zip", FileType::ftZIP, false },
    };
    // No try here: an exception from detection fails the whole test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempFileWatch watch(dir.path());
        FileType type(wide(d + c.file));
        EXPECT_EQ(c.type, type.Type());
        EXPECT_EQ(c.strict, type.Strict());
        EXPECT_TRUE(watch.leftovers().empty()) << watch.leftovers().front();
    }
}
