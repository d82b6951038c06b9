/*
 * Exercises ChilkatZip against archives built by makeZip and read back by listZip, which reports
 * each entry's order, raw and decoded SHA-1, CRC, method and date, and whether the archive is
 * intact. A ChilkatZip is opened on a path; entries are then extracted, added, replaced, renamed,
 * removed or re-dated. These changes stay in the object until ZipAndClose rewrites the archive or
 * ZipTo writes a copy elsewhere. Entries that were only read are kept as pending copies, in memory
 * up to a budget or in files. They can be extracted again without the archive and are copied raw
 * on write. Failures are compared by the names that thrown gives to the exception classes.
 */
#include "package/zip/ChilkatZip.h"
#include "package/zip/ZipExceptions.h"

#include "TestSupport.h"
#include "ZipTestSupport.h"
#include "foundation/Compatibility.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <string>

using namespace svtrengine;
using namespace ziptest;

namespace {

// What an operation threw, named by the most specific zip exception class.
std::string thrown(const std::function<void()>& operation)
{
    // The first handler that matches wins, so this order decides the name an exception gets when
    // it matches several classes. An exception outside these classes is not caught and fails the
    // test. "nothing" is returned when the operation completes.
    try {
        operation();
    } catch (const ZeroSizeXMLException&) {
        return "ZeroSizeXML";
    } catch (const EntryInZipNotFoundException&) {
        return "EntryNotFound";
    } catch (const ZipExtractException&) {
        return "Extract";
    } catch (const ZipWriteException&) {
        return "Write";
    } catch (const ZipFileNotFoundException&) {
        return "ZipFileNotFound";
    } catch (const ZipException&) {
        return "Zip";
    } catch (const FileNotFoundException&) {
        return "FileNotFound";
    } catch (const IOException&) {
        return "IO";
    } catch (const Exception&) {
        return "Exception";
    }
    return "nothing";
}

std::string tempText(TempFile& file)
{
    // Reads the temporary file back through its name converted to a UTF-8 path.
    return fileText(toUTF8Path(file.name()));
}

class ChilkatZipTest : public ::testing::Test {
protected:
    // With the default name, repeated calls in one test overwrite a.zip, so each call starts from
    // a fresh archive.
    std::string makeArchive(const std::vector<EntrySpec>& entries, const std::string& name = "a.zip")
    {
        std::string path = dir.file(name);
        makeZip(path, entries);
        return path;
    }
    std::string writeText(const std::string& name, const std::string& text)
    {
        svtrtest::writeFile(dir.file(name), text);
        return dir.file(name);
    }

    // Every archive and source file a test makes is placed in this folder.
    svtrtest::ScopedTempDir dir;
};

TEST_F(ChilkatZipTest, OpenRefusesFilesThatAreNotZipArchives)
{
    // Each case holds bytes that are not a readable archive. Open must report these as
    // ZipFileNotFoundException, with the path in its description. A path with no file at all gives
    // FileNotFound instead.
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        { "plain text", "hello, world" },
        { "empty-archive record", std::string("PK\5\6", 4) + std::string(18, '\0') },
        { "three bytes", "PK\3" },
        { "empty file", "" },
        { "signature then garbage", std::string("PK\3\4", 4) + std::string(100, 'x') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case rewrites the same bad.zip.
        std::string path = writeText("bad.zip", c.bytes);
        ChilkatZip zip(wide(path));
        try {
            zip.Open();
            // Reached only if Open returned. An exception of another class leaves the loop and
            // fails the test.
            ADD_FAILURE() << "opened";
        } catch (const ZipFileNotFoundException& e) {
            EXPECT_EQ(L"Zip file not found [" + wide(path) + L"]", e.description());
        }
    }
    ChilkatZip missing(wide(dir.file("missing.zip")));
    EXPECT_EQ("FileNotFound", thrown([&] { missing.Open(); }));
}

TEST_F(ChilkatZipTest, OpenTwiceReadsTheFileOnce)
{
    // The object is opened with the path, then opened again with none. The second Open must keep
    // the entries already read, although the file now holds other bytes.
    std::string path = makeArchive(smallPackage());
    ChilkatZip zip;
    zip.Open(wide(path));
    int count = zip.NumberOfZipEntries();
    svtrtest::writeFile(path, std::string("not a zip any more"));
    EXPECT_NO_THROW(zip.Open());
    EXPECT_EQ(count, zip.NumberOfZipEntries());
}

TEST_F(ChilkatZipTest, ExtractGivesEntryBytesAndKeepsThemPending)
{
    // A stored entry (method 0) whose explicit length keeps the NUL, a deflated one (method 8), an
    // empty one, and one with a UTF-8 name.
    const std::vector<EntrySpec> entries = {
        { "stored.bin", std::string("stored\0bytes", 12), 0, "" },
        { "deflated.xml", std::string(5000, 'a') + "<end/>", 8, "" },
        { "media/empty.bin", "", 8, "" },
        { "ppt/media/bild\xc3\xa4\xe2\x82\xac.bin", "utf-8 name", 8, "" },
    };
    std::string path = makeArchive(entries);
    ChilkatZip zip(wide(path));
    zip.Open();
    // Round 0 reads the archive. The file is then emptied, so round 1 can only succeed from the
    // copies kept by round 0.
    for (int round = 0; round < 2; ++round) {
        for (const EntrySpec& e : entries) {
            SCOPED_TRACE(e.name + (round == 0 ? " from the archive" : " again"));
            TempFile out;
            zip.Extract(wide(e.name), out);
            EXPECT_EQ(e.data, tempText(out));
        }
        // The second round must come from the pending copies: the archive's bytes are gone.
        svtrtest::writeFile(path, std::string());
    }
}

TEST_F(ChilkatZipTest, StoredSizeIsWhatAnEntryCostsInTheArchive)
{
    // 3000 repeated bytes cost 3000 when stored and far fewer when deflated, so the two entries
    // show both cases.
    const std::vector<EntrySpec> entries = {
        { "stored.bin", std::string(3000, 's'), 0, "" },
        { "deflated.bin", std::string(3000, 'd'), 8, "" },
    };
    std::string path = makeArchive(entries);
    Listing listing = listZip(path);
    ChilkatZip zip(wide(path));
    zip.Open();
    EXPECT_EQ(3000, zip.StoredSize(L"stored.bin"));
    // For a deflated entry the cost is the compressed size that listZip reports, not the 3000
    // bytes the entry expands to. A missing name gives -1.
    EXPECT_EQ(static_cast<long long>(listing.entries.at("deflated.bin").compressedSize), zip.StoredSize(L"deflated.bin"));
    EXPECT_LT(zip.StoredSize(L"deflated.bin"), 3000);
    EXPECT_EQ(-1, zip.StoredSize(L"missing.bin"));

    // Reading an entry keeps its cost; replacing it makes the cost unknown.
    TempFile read;
    zip.Extract(L"deflated.bin", read);
    EXPECT_EQ(static_cast<long long>(listing.entries.at("deflated.bin").compressedSize), zip.StoredSize(L"deflated.bin"));
    TempFile replacement;
    {
        TempFileOutputStream out(&replacement);
        // write takes a non-const pointer, hence the cast on the literal; 3 bytes leave out the
        // terminator. The stream lives in its own block, so it is destroyed before
        // ReplaceInArchive uses the file.
        out.write(reinterpret_cast<unsigned char*>(const_cast<char*>("new")), 3);
        out.close();
    }
    zip.ReplaceInArchive(replacement.name(), L"deflated.bin");
    EXPECT_EQ(-1, zip.StoredSize(L"deflated.bin"));
}

TEST_F(ChilkatZipTest, ExtractFailuresLeaveTheDestinationAlone)
{
    // Three empty entries whose names end in .xml, .rels and .XML; an entry with method 12, which
    // is not deflate; and a stored entry whose data is corrupted below.
    std::vector<EntrySpec> entries = {
        { "word/document.xml", "", 8, "" },
        { "_rels/.rels", "", 0, "" },
        { "ppt/UPPER.XML", "", 8, "" },
        { "bzip2.bin", "compressed by another method", 12, "" },
        { "crc.bin", "corruptme-please", 0, "" },
    };
    std::string path = makeArchive(entries);
    std::string bytes = fileText(path);
    // The entry is stored, so its text appears as is in the file. Turning its first byte into 'K'
    // keeps the length but breaks the CRC.
    bytes[bytes.find("corruptme")] = 'K';
    svtrtest::writeFile(path, bytes);

    // Each name comes with the exception Extract must give: no such entry, an empty XML-like part
    // (also under an upper-case suffix), an unsupported method, and a CRC mismatch.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        { "missing.xml", "EntryNotFound" },
        { "word/document.xml", "ZeroSizeXML" },
        { "_rels/.rels", "ZeroSizeXML" },
        { "ppt/UPPER.XML", "ZeroSizeXML" },
        { "bzip2.bin", "Extract" },
        { "crc.bin", "Extract" },
    };
    ChilkatZip zip(wide(path));
    zip.Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile out;
        {
            TempFileOutputStream writer(&out);
            unsigned char sentinel[] = "sentinel";
            // Eight bytes leave out the array's terminator, so the expected text is exactly
            // "sentinel".
            writer.write(sentinel, 8);
            writer.close();
        }
        EXPECT_EQ(c.expected, thrown([&] { zip.Extract(wide(c.name), out); }));
        EXPECT_EQ("sentinel", tempText(out));
        // Nothing became pending: a second try fails the same way.
        EXPECT_EQ(c.expected, thrown([&] { zip.Extract(wide(c.name), out); }));
    }
}

TEST_F(ChilkatZipTest, AddedFilesWaitUntilWrittenThenFollowInNameOrder)
{
    std::string path = makeArchive(smallPackage());
    ChilkatZip zip(wide(path));
    zip.Open();
    // Count and names are taken before anything is added, to show that pending files change
    // neither.
    int count = zip.NumberOfZipEntries();
    std::vector<std::wstring> namesBefore;
    zip.GetFileNamesInZip(namesBefore);

    // b is added before a, yet a is written first: pending files follow the existing entries in
    // name order.
    zip.AddFileToArchive(wide(writeText("b.txt", "bee")), L"new/b.txt");
    zip.AddFileToArchive(wide(writeText("a.txt", "ay")), L"new/a.txt");
    std::remove(dir.file("a.txt").c_str());  // the archive keeps its own copy

    EXPECT_TRUE(zip.ExistsInArchive(L"new/a.txt"));
    // With the second argument false, only archive entries count, so a pending file is found only
    // with the default.
    EXPECT_FALSE(zip.ExistsInArchive(L"new/a.txt", false));
    EXPECT_EQ(count, zip.NumberOfZipEntries());
    std::vector<std::wstring> names;
    zip.GetFileNamesInZip(names);
    EXPECT_EQ(namesBefore, names);
    TempFile out;
    zip.Extract(L"new/a.txt", out);
    EXPECT_EQ("ay", tempText(out));

    // smallPackage holds five entries, a directory entry among them, so the two new files are
    // written sixth and seventh.
    zip.ZipAndClose(false);
    Listing listing = listZip(path);
    EXPECT_TRUE(listing.intact);
    ASSERT_EQ(7u, listing.order.size());
    EXPECT_EQ("new/a.txt", listing.order[5]);
    EXPECT_EQ("new/b.txt", listing.order[6]);
    EXPECT_EQ(sha1("bee"), listing.entries["new/b.txt"].dataSha1);

    // After reopening, the written files are ordinary entries, and the last name listed is the
    // last one written.
    ChilkatZip reopened(wide(path));
    reopened.Open();
    reopened.GetFileNamesInZip(names);
    EXPECT_EQ(L"new/b.txt", names.back());
}

TEST_F(ChilkatZipTest, AddingOrReplacingUnderAnExistingNameReplacesTheEntry)
{
    const struct {
        const char* label;
        bool replace;
    } cases[] = { { "AddFileToArchive", false }, { "ReplaceInArchive", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = makeArchive(smallPackage());
        ChilkatZip zip(wide(path));
        zip.Open();
        TempFile before;
        // The entry is read first, so its pending copy must give way to the new file.
        zip.Extract(L"ppt/slides/slide1.xml", before);  // an entry read first, then changed
        std::string file = writeText("slide.xml", "<slide>two</slide>");
        if (c.replace)
            zip.ReplaceInArchive(wide(file), L"ppt/slides/slide1.xml");
        else
            zip.AddFileToArchive(wide(file), L"ppt/slides/slide1.xml");
        TempFile after;
        zip.Extract(L"ppt/slides/slide1.xml", after);
        EXPECT_EQ("<slide>two</slide>", tempText(after));
        zip.ZipAndClose(true);

        Listing listing = listZip(path);
        EXPECT_TRUE(listing.intact);
        EXPECT_EQ(5u, listing.order.size());  // the entry was replaced, not duplicated
        EXPECT_EQ(sha1("<slide>two</slide>"), listing.entries["ppt/slides/slide1.xml"].dataSha1);
        EXPECT_EQ("1980-01-01 00:00:00", listing.entries["ppt/slides/slide1.xml"].date);
    }
}

TEST_F(ChilkatZipTest, EntriesOnlyReadAreCopiedRaw)
{
    std::vector<EntrySpec> entries = smallPackage();
    std::string path = makeArchive(entries);
    Listing before = listZip(path);
    ChilkatZip zip(wide(path));
    zip.Open();
    std::vector<std::wstring> names;
    zip.GetFileNamesInZip(names);
    // Every named entry is extracted, so each becomes a pending copy that was read but not
    // changed.
    for (const std::wstring& name : names) {
        TempFile out;
        zip.Extract(name, out);
    }
    zip.RemoveFromArchive(L"docProps/app.xml");  // so that the archive is really rewritten
    zip.ZipAndClose(true);

    Listing after = listZip(path);
    EXPECT_TRUE(after.intact);
    EXPECT_EQ(before.order.size() - 1, after.order.size());
    // Each remaining entry must keep its raw bytes, CRC, method and date: it is copied as it was,
    // not decompressed and compressed again.
    for (const std::string& name : after.order) {
        SCOPED_TRACE(name);
        const EntryInfo& was = before.entries[name];
        const EntryInfo& is = after.entries[name];
        EXPECT_EQ(was.rawSha1, is.rawSha1);
        EXPECT_EQ(was.crc, is.crc);
        EXPECT_EQ(was.method, is.method);
        EXPECT_EQ(was.date, is.date);
    }
}

TEST_F(ChilkatZipTest, RenameMovesEntriesAndPendingFilesButNeverOverwrites)
{
    std::string path = makeArchive(smallPackage());
    Listing before = listZip(path);
    ChilkatZip zip(wide(path));
    zip.Open();
    zip.AddFileToArchive(wide(writeText("n.txt", "new")), L"pending.txt");

    // A missing source gives EntryNotFound. A plain Zip exception comes for three cases: a target
    // that is an archive entry, a target that is a pending file, or a pending file moved onto an
    // entry.
    EXPECT_EQ("EntryNotFound", thrown([&] { zip.RenameArchive(L"missing.xml", L"other.xml"); }));
    EXPECT_EQ("Zip", thrown([&] { zip.RenameArchive(L"docProps/app.xml", L"[Content_Types].xml"); }));
    EXPECT_EQ("Zip", thrown([&] { zip.RenameArchive(L"docProps/app.xml", L"pending.txt"); }));
    EXPECT_EQ("Zip", thrown([&] { zip.RenameArchive(L"pending.txt", L"ppt/slides/slide1.xml"); }));

    zip.RenameArchive(L"docProps/app.xml", L"docProps/renamed.xml");
    EXPECT_FALSE(zip.ExistsInArchive(L"docProps/app.xml"));
    // A renamed archive entry still counts as an archive entry, since the call with false finds
    // it.
    EXPECT_TRUE(zip.ExistsInArchive(L"docProps/renamed.xml", false));

    SYSTEMTIME date = {};
    // The seconds are even here and in the other dates, since a zip date holds seconds in steps of
    // two.
    date.wYear = 2022; date.wMonth = 3; date.wDay = 4; date.wHour = 5; date.wMinute = 6; date.wSecond = 8;
    zip.SetModifiedDateTime(L"pending.txt", date);
    // The date set on the pending file must travel with it through the rename.
    zip.RenameArchive(L"pending.txt", L"moved.txt");
    EXPECT_FALSE(zip.ExistsInArchive(L"pending.txt"));
    SYSTEMTIME got = {};
    zip.GetModifiedDateTime(L"moved.txt", &got);
    EXPECT_EQ(2022, got.wYear);
    EXPECT_EQ(8, got.wSecond);
    zip.ZipAndClose(true);

    Listing after = listZip(path);
    EXPECT_TRUE(after.intact);
    EXPECT_EQ(0u, after.entries.count("docProps/app.xml"));
    // The renamed entry keeps the raw bytes and the date it had under its old name.
    EXPECT_EQ(before.entries["docProps/app.xml"].rawSha1, after.entries["docProps/renamed.xml"].rawSha1);
    EXPECT_EQ(before.entries["docProps/app.xml"].date, after.entries["docProps/renamed.xml"].date);
    EXPECT_EQ(before.entries["[Content_Types].xml"].rawSha1, after.entries["[Content_Types].xml"].rawSha1);
    EXPECT_EQ(sha1("new"), after.entries["moved.txt"].dataSha1);
    EXPECT_EQ("2022-03-04 05:06:08", after.entries["moved.txt"].date);
}

TEST_F(ChilkatZipTest, PartNamesMatchWhateverTheCaseOfTheirAsciiLetters)
{
    // The fourth field of the Sheet1 spec gives that entry a date, which is read below. two.xml
    // and TWO.xml differ only in case. The last name has a non-ASCII letter.
    const std::string path = makeArchive({
        { "[Content_Types].xml", "<Types/>", 8, "" },
        { "xl/worksheets/Sheet1.xml", "<worksheet/>", 8, "\"date\": [2019, 2, 3, 4, 5, 6]" },
        { "xl/worksheets/_rels/sheet1.xml.rels", "<Relationships/>", 8, "" },
        { "two.xml", "<lower/>", 8, "" },
        { "TWO.xml", "<upper/>", 8, "" },
        { "media/bild\xc3\xa4.bin", "umlaut", 0, "" },
    });
    const Listing before = listZip(path);
    ChilkatZip zip(wide(path));
    zip.Open();

    // Each name as asked, and what it reads: exact spellings first, then any spelling of
    // the ASCII letters; other characters must be equal.
    const struct {
        const wchar_t* name;
        const char* read;  // nullptr: no such part
    } lookups[] = {
        { L"xl/worksheets/Sheet1.xml", "<worksheet/>" },
        { L"xl/worksheets/sheet1.xml", "<worksheet/>" },
        { L"XL/WORKSHEETS/SHEET1.XML", "<worksheet/>" },
        { L"xl/worksheets/_rels/Sheet1.xml.rels", "<Relationships/>" },
        { L"xl/Worksheets/_RELS/sheet1.XML.rels", "<Relationships/>" },
        { L"two.xml", "<lower/>" },
        { L"TWO.xml", "<upper/>" },
        { L"Two.xml", "<lower/>" },
        { L"MEDIA/BILD\u00e4.bin", "umlaut" },
        { L"media/bild\u00c4.bin", nullptr },
        { L"xl/worksheets/sheet1.xm", nullptr },
        { L"xl/worksheets/sheet1.xml ", nullptr },
    };
    // Existence, extraction and stored size must agree for each lookup. A found part reads its
    // content and costs more than zero; a missing one throws EntryNotFound and costs -1. Two.xml
    // matches neither spelling exactly and reads two.xml. BILD with ä is found because ASCII
    // letters fold, while Ä for ä is not. A shortened name or a trailing space finds nothing.
    for (const auto& c : lookups) {
        SCOPED_TRACE(std::string(toUTF8Path(c.name)));
        EXPECT_EQ(c.read != nullptr, zip.ExistsInArchive(c.name, false));
        TempFile out;
        if (c.read == nullptr) {
            EXPECT_EQ("EntryNotFound", thrown([&] { zip.Extract(c.name, out); }));
            EXPECT_EQ(-1, zip.StoredSize(c.name));
            continue;
        }
        zip.Extract(c.name, out);
        EXPECT_EQ(c.read, tempText(out));
        EXPECT_GT(zip.StoredSize(c.name), 0);
    }
    SYSTEMTIME date = {};
    // The date is found under another spelling too.
    zip.GetModifiedDateTime(L"XL/worksheets/sheet1.xml", &date);
    EXPECT_EQ(2019, date.wYear);
    EXPECT_EQ(6, date.wSecond);

    // Changes made under another spelling reach the part and keep its name: a replaced
    // entry, a renamed one, a removed one, a pending file replaced again.
    zip.ReplaceInArchive(wide(writeText("sheet.xml", "<worksheet>new</worksheet>")), L"xl/worksheets/sheet1.xml");
    TempFile replaced;
    zip.Extract(L"XL/WORKSHEETS/SHEET1.XML", replaced);
    EXPECT_EQ("<worksheet>new</worksheet>", tempText(replaced));
    zip.RemoveFromArchive(L"Xl/Worksheets/_Rels/Sheet1.xml.rels");
    EXPECT_FALSE(zip.ExistsInArchive(L"xl/worksheets/_rels/sheet1.xml.rels"));
    // A pending file is found under any spelling, but it is still not an archive entry.
    zip.AddFileToArchive(wide(writeText("a.txt", "first")), L"new/Part.txt");
    EXPECT_TRUE(zip.ExistsInArchive(L"NEW/PART.TXT"));
    EXPECT_FALSE(zip.ExistsInArchive(L"NEW/PART.TXT", false));
    // Added again under another spelling, the file replaces the first pending file instead of
    // adding a second.
    zip.AddFileToArchive(wide(writeText("b.txt", "second")), L"new/part.TXT");
    TempFile added;
    zip.Extract(L"new/PART.txt", added);
    EXPECT_EQ("second", tempText(added));

    // A rename finds its part under any spelling; a name that another part has in any
    // spelling is refused, a new spelling of the part's own name is not.
    EXPECT_EQ("Zip", thrown([&] { zip.RenameArchive(L"two.xml", L"New/Part.txt"); }));
    EXPECT_EQ("Zip", thrown([&] { zip.RenameArchive(L"NEW/part.txt", L"two.XML"); }));
    zip.RenameArchive(L"media/BILD\u00e4.bin", L"media/renamed.bin");
    EXPECT_FALSE(zip.ExistsInArchive(L"media/bild\u00e4.bin"));
    EXPECT_TRUE(zip.ExistsInArchive(L"MEDIA/RENAMED.BIN", false));
    // Only the case changes, and the part's own name does not count as taken, so this rename is
    // allowed. The written name becomes media/Renamed.bin.
    zip.RenameArchive(L"media/renamed.bin", L"media/Renamed.bin");
    // The pending file is found under yet another spelling and moves to new/moved.txt, the name
    // written below.
    zip.RenameArchive(L"new/part.txt", L"new/moved.txt");
    EXPECT_TRUE(zip.ExistsInArchive(L"NEW/Moved.txt"));
    EXPECT_FALSE(zip.ExistsInArchive(L"new/part.txt"));
    zip.ZipAndClose(true);

    const Listing after = listZip(path);
    EXPECT_TRUE(after.intact);
    // The rels entry is gone, renamed entries keep their places, and the pending file comes last
    // under its new name.
    EXPECT_EQ((std::vector<std::string>{ "[Content_Types].xml", "xl/worksheets/Sheet1.xml", "two.xml", "TWO.xml",
                                         "media/Renamed.bin", "new/moved.txt" }),
              after.order);
    EXPECT_EQ(sha1("<worksheet>new</worksheet>"), after.entries.at("xl/worksheets/Sheet1.xml").dataSha1);
    // The renamed media entry is copied raw.
    EXPECT_EQ(before.entries.at("media/bild\xc3\xa4.bin").rawSha1, after.entries.at("media/Renamed.bin").rawSha1);
    EXPECT_EQ(sha1("second"), after.entries.at("new/moved.txt").dataSha1);
}

TEST_F(ChilkatZipTest, RemoveDropsEntriesAndPendingFiles)
{
    std::string path = makeArchive(smallPackage());
    ChilkatZip zip(wide(path));
    zip.Open();
    int count = zip.NumberOfZipEntries();
    zip.AddFileToArchive(wide(writeText("n.txt", "new")), L"pending.txt");
    // A pending file removed before writing never reaches the archive. Removing a name that
    // matches nothing is no error.
    zip.RemoveFromArchive(L"pending.txt");
    zip.RemoveFromArchive(L"ppt/slides/slide1.xml");
    EXPECT_NO_THROW(zip.RemoveFromArchive(L"nowhere.xml"));
    EXPECT_FALSE(zip.ExistsInArchive(L"pending.txt"));
    EXPECT_FALSE(zip.ExistsInArchive(L"ppt/slides/slide1.xml"));
    // Only the archive entry lowers the count; the pending file was never counted.
    EXPECT_EQ(count - 1, zip.NumberOfZipEntries());
    zip.ZipAndClose(true);
    Listing after = listZip(path);
    // The directory entry ppt/ is still written, in its old place.
    EXPECT_EQ((std::vector<std::string>{ "[Content_Types].xml", "ppt/", "ppt/media/image1.bin", "docProps/app.xml" }),
              after.order);
}

TEST_F(ChilkatZipTest, NothingReachesTheFileWithoutZipAndClose)
{
    std::string path = makeArchive(smallPackage());
    std::string original = fileText(path);
    {
        ChilkatZip zip(wide(path));
        zip.Open();
        zip.RemoveFromArchive(L"ppt/slides/slide1.xml");
        zip.RenameArchive(L"docProps/app.xml", L"x.xml");
        zip.AddFileToArchive(wide(writeText("n.txt", "new")), L"pending.txt");
        // Commit, Close and CommitAndClose follow the changes, and none of them may write: the
        // file's bytes must stay as they were.
        zip.Commit();
        zip.Close();
        zip.CommitAndClose();
    }
    EXPECT_EQ(original, fileText(path));

    ChilkatZip neverOpened(wide(dir.file("never.zip")));
    // An object that was never opened has nothing to write, so ZipAndClose creates no file, even
    // with a pending file.
    neverOpened.AddFileToArchive(wide(dir.file("n.txt")), L"pending.txt");
    neverOpened.ZipAndClose(true);
    EXPECT_FALSE(svtrtest::fileExists(dir.file("never.zip")));
}

TEST_F(ChilkatZipTest, FileNamesSkipDirectoriesAndKeepArchiveOrder)
{
    ChilkatZip zip(wide(makeArchive(smallPackage())));
    zip.Open();
    // The vector is filled beforehand: the call must replace its contents, not append to them.
    std::vector<std::wstring> names = { L"stale" };
    zip.GetFileNamesInZip(names);
    EXPECT_EQ((std::vector<std::wstring>{ L"[Content_Types].xml", L"ppt/slides/slide1.xml", L"ppt/media/image1.bin",
                                          L"docProps/app.xml" }),
              names);
    // Five entries but only four names: the directory entry ppt/ is counted but not named.
    EXPECT_EQ(5, zip.NumberOfZipEntries());
}

TEST_F(ChilkatZipTest, FailedWriteLeavesTheOriginalAndCanBeRetried)
{
    // The archive gets its own folder so that the folder can be swapped out below.
    ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0700));
    std::string path = dir.file("sub/a.zip");
    makeZip(path, smallPackage());
    std::string original = fileText(path);
    ChilkatZip zip(wide(path));
    zip.Open();
    zip.RemoveFromArchive(L"ppt/slides/slide1.xml");
    zip.AddFileToArchive(wide(writeText("n.txt", "new")), L"pending.txt");

    // The archive's folder becomes a regular file: nothing can be written beside the archive.
    ASSERT_EQ(0, std::rename(dir.file("sub").c_str(), dir.file("moved").c_str()));
    svtrtest::writeFile(dir.file("sub"), std::string("a file"));
    // The failed write must throw and leave the archive's bytes as they were, now under the
    // folder's new name.
    EXPECT_EQ("Write", thrown([&] { zip.ZipAndClose(true); }));
    EXPECT_EQ(original, fileText(dir.file("moved/a.zip")));

    // The object stayed open with its changes: once the folder is back, the write succeeds.
    ASSERT_EQ(0, std::remove(dir.file("sub").c_str()));
    ASSERT_EQ(0, std::rename(dir.file("moved").c_str(), dir.file("sub").c_str()));
    zip.ZipAndClose(true);
    Listing after = listZip(path);
    EXPECT_TRUE(after.intact);
    EXPECT_EQ(0u, after.entries.count("ppt/slides/slide1.xml"));
    EXPECT_EQ(1u, after.entries.count("pending.txt"));
}

TEST_F(ChilkatZipTest, NamesAreUtf8AndUnconvertibleNamesAreErrors)
{
    std::string path = makeArchive({
        { "plain.txt", "p", 8, "" },
        { "", "c", 8, "\"rawname\": \"84\"" },                  // CP437 a-umlaut, not flagged UTF-8
    });
    ChilkatZip zip(wide(path));
    zip.Open();
    std::vector<std::wstring> names;
    zip.GetFileNamesInZip(names);
    // The raw name is decoded as ä although the entry is not flagged UTF-8.
    EXPECT_EQ((std::vector<std::wstring>{ L"plain.txt", L"\u00e4" }), names);

    // This wide character cannot be converted, so each call that must turn the name into bytes
    // fails with an IOException.
    const std::wstring bad = std::wstring(L"bad") + static_cast<wchar_t>(0xD800) + L".xml";
    TempFile out;
    EXPECT_EQ("IO", thrown([&] { zip.AddFileToArchive(wide(writeText("n.txt", "n")), bad); }));
    EXPECT_FALSE(zip.ExistsInArchive(L"bad"));
    EXPECT_EQ("IO", thrown([&] { zip.Extract(bad, out); }));
    EXPECT_EQ("IO", thrown([&] { zip.RenameArchive(L"plain.txt", bad); }));

    // A name with non-ASCII letters is written as UTF-8 bytes in the archive.
    zip.AddFileToArchive(wide(dir.file("n.txt")), L"ppt/media/bild\u00e4\u20ac.bin");
    zip.ZipAndClose(true);
    EXPECT_EQ(1u, listZip(path).entries.count("ppt/media/bild\xc3\xa4\xe2\x82\xac.bin"));

    // An entry marked as UTF-8 whose name is not valid UTF-8 cannot be named: the archive is refused.
    std::string invalid = makeArchive({ { "", "x", 8, "\"rawname\": \"61ff\", \"flags\": 2048" } }, "invalid.zip");
    ChilkatZip broken(wide(invalid));
    EXPECT_EQ("ZipFileNotFound", thrown([&] { broken.Open(); }));
}


TEST_F(ChilkatZipTest, DatesReadBackAsTheyWereSet)
{
    // Dates are stored as local time.
    svtrtest::ScopedTimeZone zone("America/New_York");
    std::string path = makeArchive(smallPackage());
    // One summer and one winter date use both of the zone's offsets. 1980-01-01 is the earliest
    // date a zip entry can hold.
    const struct {
        WORD year, month, day, hour, minute, second;
        const char* listed;
    } cases[] = {
        { 2021, 7, 4, 12, 34, 56, "2021-07-04 12:34:56" },
        { 2021, 1, 15, 23, 59, 58, "2021-01-15 23:59:58" },
        { 1980, 1, 1, 0, 0, 0, "1980-01-01 00:00:00" },
    };
    const wchar_t* names[] = { L"[Content_Types].xml", L"ppt/slides/slide1.xml", L"docProps/app.xml" };
    {
        ChilkatZip zip(wide(path));
        zip.Open();
        for (int i = 0; i < 3; ++i) {
            SYSTEMTIME set = {};
            set.wYear = cases[i].year; set.wMonth = cases[i].month; set.wDay = cases[i].day;
            set.wHour = cases[i].hour; set.wMinute = cases[i].minute; set.wSecond = cases[i].second;
            // Each date must read back at once from the open object.
            zip.SetModifiedDateTime(names[i], set);
            SYSTEMTIME got = {};
            zip.GetModifiedDateTime(names[i], &got);
            EXPECT_EQ(set.wYear, got.wYear);
            EXPECT_EQ(set.wDay, got.wDay);
            EXPECT_EQ(set.wHour, got.wHour);
            EXPECT_EQ(set.wSecond, got.wSecond);
        }
        SYSTEMTIME tooEarly = {};
        tooEarly.wYear = 1975; tooEarly.wMonth = 1; tooEarly.wDay = 1;
        // 1975 lies before what a zip date can hold, so it is refused. For a missing name the
        // lookup fails first, and the date is never checked.
        EXPECT_EQ("Zip", thrown([&] { zip.SetModifiedDateTime(names[0], tooEarly); }));
        EXPECT_EQ("EntryNotFound", thrown([&] { zip.SetModifiedDateTime(L"missing", tooEarly); }));
        // After writing, the dates must show in the listing and read back from a reopened object
        // in the same zone.
        zip.ZipAndClose(false);
    }
    Listing listing = listZip(path);
    ChilkatZip reopened(wide(path));
    reopened.Open();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].listed);
        EXPECT_EQ(cases[i].listed, listing.entries[toUTF8Path(names[i])].date);
        SYSTEMTIME got = {};
        reopened.GetModifiedDateTime(names[i], &got);
        EXPECT_EQ(cases[i].hour, got.wHour);
        EXPECT_EQ(cases[i].minute, got.wMinute);
        EXPECT_EQ(cases[i].second, got.wSecond);
    }
}

TEST_F(ChilkatZipTest, RemovingEveryEntryWritesAnEmptyArchive)
{
    std::string path = makeArchive(smallPackage());
    ChilkatZip zip(wide(path));
    zip.Open();
    std::vector<std::wstring> names;
    zip.GetFileNamesInZip(names);
    for (const std::wstring& name : names)
        zip.RemoveFromArchive(name);
    // ppt/ is a directory entry and is absent from the names, so it is removed by name to bring
    // the count to zero.
    zip.RemoveFromArchive(L"ppt/");
    EXPECT_EQ(0, zip.NumberOfZipEntries());
    // Even with no entries the archive file is written, and it lists nothing.
    zip.ZipAndClose(true);
    ASSERT_TRUE(svtrtest::fileExists(path));
    Listing listing = listZip(path);
    EXPECT_TRUE(listing.order.empty());
}

// ZipTo writes the archive with its pending changes to another file, never to its own; the
// object stays open, so a later ZipTo carries the earlier changes and the new ones.
TEST_F(ChilkatZipTest, ZipToWritesAnotherFileAndLeavesTheArchiveAsItWas)
{
    std::string path = makeArchive(smallPackage());
    const std::string original = fileText(path);
    const Listing before = listZip(path);
    ChilkatZip zip(wide(path));
    zip.Open();
    TempFile read;
    zip.Extract(L"ppt/slides/slide1.xml", read);  // only read: copied raw
    zip.ReplaceInArchive(wide(writeText("types.xml", "<Types new=\"1\"/>")), L"[Content_Types].xml");
    zip.AddFileToArchive(wide(writeText("added.rels", "<Relationships/>")), L"ppt/_rels/added.xml.rels");
    std::vector<std::wstring> names;
    // With true, pending files are listed after the entries. The replaced [Content_Types].xml
    // stays where it stood and appears only once.
    zip.GetFileNamesInZip(names, true);
    EXPECT_EQ(L"ppt/_rels/added.xml.rels", names.back());  // pending files are listed on request
    EXPECT_EQ(1, std::count(names.begin(), names.end(), L"[Content_Types].xml"));  // once, where it stands

    const std::string first = dir.file("first.zip");
    // ZipTo writes the copy, leaves the source file untouched and keeps the object open.
    zip.ZipTo(wide(first));
    EXPECT_EQ(original, fileText(path));
    Listing one = listZip(first);
    EXPECT_TRUE(one.intact);
    EXPECT_EQ("[Content_Types].xml", one.order.front());  // replaced where it stood
    EXPECT_EQ(sha1("<Types new=\"1\"/>"), one.entries["[Content_Types].xml"].dataSha1);
    EXPECT_EQ(sha1("<Relationships/>"), one.entries["ppt/_rels/added.xml.rels"].dataSha1);
    // slide1.xml was only read, so its raw bytes are copied.
    EXPECT_EQ(before.entries.at("ppt/slides/slide1.xml").rawSha1, one.entries["ppt/slides/slide1.xml"].rawSha1);

    // Further changes add to the earlier ones. The second copy has the newer replacement, still
    // has the earlier pending file, and lacks app.xml.
    zip.RemoveFromArchive(L"docProps/app.xml");
    zip.ReplaceInArchive(wide(writeText("types2.xml", "<Types new=\"2\"/>")), L"[Content_Types].xml");
    const std::string second = dir.file("second.zip");
    zip.ZipTo(wide(second));
    Listing two = listZip(second);
    EXPECT_TRUE(two.intact);
    EXPECT_EQ(0u, two.entries.count("docProps/app.xml"));
    EXPECT_EQ(sha1("<Types new=\"2\"/>"), two.entries["[Content_Types].xml"].dataSha1);
    EXPECT_EQ(sha1("<Relationships/>"), two.entries["ppt/_rels/added.xml.rels"].dataSha1);
    EXPECT_EQ(original, fileText(path));
}

TEST_F(ChilkatZipTest, AFailedZipToLeavesNoFile)
{
    // A regular file, so that no path below it can be created.
    svtrtest::writeFile(dir.file("plain"), std::string("a regular file"));
    const std::string earlier = dir.file("earlier.zip");
    const struct {
        const char* label;
        std::string destination;
        bool cutShort;  // the archive's file loses its data after it was opened
    } cases[] = {
        { "a destination below a regular file", dir.file("plain/out.zip"), false },
        { "the archive cut short, a new destination", dir.file("out.zip"), true },
        { "the archive cut short, an existing destination", earlier, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // earlier.zip is rewritten each round, so every case starts from the same bytes.
        svtrtest::writeFile(earlier, std::string("an earlier output"));
        // A stored entry larger than any read buffer, so that its data is read after the cut.
        std::vector<EntrySpec> entries = smallPackage();
        entries.insert(entries.begin(), EntrySpec{ "big.bin", std::string(300000, 'b'), 0, "" });
        std::string path = makeArchive(entries, "source.zip");
        ChilkatZip zip(wide(path));
        zip.Open();
        zip.AddFileToArchive(wide(writeText("n.txt", "new")), L"n.txt");
        if (c.cutShort)
            ASSERT_EQ(0, ::truncate(path.c_str(), 40));
        // The folder is listed before and after the call. A failed ZipTo must leave no temporary
        // or partial file and must not touch an existing destination.
        const std::string listed = svtrtest::run("ls -A " + svtrtest::shellQuote(dir.path())).output;
        // Any exception will do; only a call that returns fails here.
        EXPECT_NE("nothing", thrown([&] { zip.ZipTo(wide(c.destination)); }));
        EXPECT_EQ(listed, svtrtest::run("ls -A " + svtrtest::shellQuote(dir.path())).output);
        EXPECT_EQ("an earlier output", fileText(earlier));
    }
}

} // namespace

// Entries only read are kept in memory up to a budget shared by all of them, and in files
// beyond it; either way a second extraction gives the same bytes without the archive.
TEST_F(ChilkatZipTest, PendingEntriesStayInMemoryWithinTheBudget)
{
    const std::vector<EntrySpec> entries = {
        { "a.bin", std::string(60, 'a'), 8, "" },
        { "b.bin", std::string(60, 'b'), 0, "" },
        { "c.bin", std::string(30, 'c'), 8, "" },
        { "empty.bin", "", 8, "" },
    };
    std::string path = makeArchive(entries);
    ChilkatZip zip(wide(path));
    zip.Open();
    // The budget counts extracted bytes, not compressed ones: the deflated a.bin holds its full
    // 60.
    zip.SetPendingMemoryBudget(100);
    const struct {
        const char* name;
        std::uint64_t heldAfter;  // in memory once the entry is extracted
    } steps[] = {
        { "a.bin", 60 },
        { "b.bin", 60 },      // 40 left: into a file
        { "c.bin", 90 },      // fits what is left
        { "empty.bin", 90 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        TempFile out;
        zip.Extract(wide(step.name), out);
        EXPECT_EQ(step.heldAfter, zip.PendingMemoryBytes());
    }
    svtrtest::writeFile(path, std::string());  // from now on only the pending copies are left
    // Whether held in memory or in a file, every entry reads back whole.
    for (const EntrySpec& e : entries) {
        SCOPED_TRACE(e.name + " again");
        TempFile out;
        zip.Extract(wide(e.name), out);
        EXPECT_EQ(e.data, tempText(out));
    }
    // Removing or replacing an entry gives its memory back.
    zip.RemoveFromArchive(L"a.bin");
    // 90 held minus a.bin's 60 leaves c.bin's 30. b.bin was in a file and never counted.
    EXPECT_EQ(30u, zip.PendingMemoryBytes());
    zip.AddFileToArchive(wide(writeText("c.txt", "new c")), L"c.bin");
    // The added file replaces c.bin's read copy, so its 30 bytes are released and nothing is held.
    EXPECT_EQ(0u, zip.PendingMemoryBytes());
}

TEST_F(ChilkatZipTest, PendingEntriesHoldWhatTheyClaimNotAWholePiece)
{
    // Forty parts of 200 bytes kept in memory hold a few kilobytes on the heap, as the
    // budget counts them; a megabyte reserved for each would be 40 MiB.
    std::vector<EntrySpec> entries;
    // Each part holds 200 copies of one letter, cycling from a to z.
    for (int i = 0; i < 40; ++i)
        entries.push_back({ "part" + std::to_string(i) + ".xml", std::string(200, char('a' + i % 26)), 8, "" });
    ChilkatZip zip(wide(makeArchive(entries)));
    zip.Open();
    const std::size_t before = svtrtest::heapBytes();
    for (const EntrySpec& e : entries) {
        TempFile out;
        zip.Extract(wide(e.name), out);
        EXPECT_EQ(e.data, tempText(out));
    }
    // 40 × 200 = 8000 bytes are counted.
    EXPECT_EQ(40u * 200u, zip.PendingMemoryBytes());
    const std::size_t after = svtrtest::heapBytes();
    // Heap growth counts as zero if the heap shrank, and it must stay below 4 MiB (4 << 20 bytes).
    EXPECT_LT(after > before ? after - before : 0, std::size_t(4) << 20);
}

TEST_F(ChilkatZipTest, AnEntryLargerThanItClaimsGoesToAFile)
{
    std::string path = dir.file("claims.zip");
    // ziptool.py builds an archive with one entry, bomb.bin, whose data expands to 5000 zero
    // bytes.
    svtrtest::CommandResult made = svtrtest::run(std::string(svtrtest::python()) + " "
        + svtrtest::shellQuote(svtrtest::sourceDir() + "/testdata/zip/ziptool.py") + " bomb "
        + svtrtest::shellQuote(path) + " 5000 10");
    ASSERT_EQ(0, made.exitCode) << made.output;
    ChilkatZip zip(wide(path));
    zip.Open();
    // A budget of 1000 bytes, below the 5000 the entry expands to.
    zip.SetPendingMemoryBudget(1000);
    TempFile out;
    zip.Extract(L"bomb.bin", out);
    EXPECT_EQ(std::string(5000, '\0'), tempText(out));
    // Nothing is counted in memory, because the copy went to a file. The second extraction reads
    // that file after the archive is emptied.
    EXPECT_EQ(0u, zip.PendingMemoryBytes());
    svtrtest::writeFile(path, std::string());
    TempFile again;
    zip.Extract(L"bomb.bin", again);
    EXPECT_EQ(std::string(5000, '\0'), tempText(again));
}

// Pending entries outlive the archive they were read from: one read from an archive written
// and closed is added to the next archive opened, as a pending file would be.
TEST_F(ChilkatZipTest, EntriesReadFromAnotherArchiveAreAdded)
{
    std::string first = makeArchive({ { "x.txt", "from the first", 8, "" } }, "first.zip");
    std::string second = makeArchive({ { "y.txt", "second", 8, "" } }, "second.zip");
    ChilkatZip zip(wide(first));
    zip.Open();
    TempFile out;
    zip.Extract(L"x.txt", out);
    // x.txt stays pending after the first archive is written and closed.
    zip.ZipAndClose(false);
    zip.Open(wide(second));
    // Writing the second archive adds x.txt as a new entry and releases its memory.
    zip.ZipAndClose(false);
    Listing listing = listZip(second);
    EXPECT_TRUE(listing.intact);
    ASSERT_EQ(1u, listing.entries.count("x.txt"));
    EXPECT_EQ(sha1("from the first"), listing.entries["x.txt"].dataSha1);
    EXPECT_EQ(0u, zip.PendingMemoryBytes());
}
