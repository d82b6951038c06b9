// The archive writer, read back by independent readers: Python's zipfile (ziptool.py info),
// Info-ZIP's unzip -t and zipinfo.
#include "zipkit/ArchiveWriter.h"
#include "zipkit/CkZip.h"

#include "TestSupport.h"
#include "ZipTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace ziptest;

namespace {

// Text that deflates well but not trivially: an XML-like part with varying numbers.
std::string xmlText(int elements)
{
    // Each element carries two coordinates from a linear congruential sequence plus its own index,
    // so the same count always yields the same text.
    std::string text = "<?xml version=\"1.0\"?><p:sld>";
    unsigned value = 12345;
    for (int i = 0; i < elements; ++i) {
        value = value * 1103515245u + 12345u;
        text += "<a:off x=\"" + std::to_string(value % 9144000) + "\" y=\"" + std::to_string((value >> 8) % 6858000)
                + "\"/><a:t>item " + std::to_string(i) + "</a:t>";
    }
    return text + "</p:sld>";
}

std::string randomBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    unsigned value = 99;
    for (char& c : bytes) {
        value = value * 1103515245u + 12345u;
        // Only the top byte of each step is kept, since those are the bits of such a sequence that
        // vary most. The fixed seed gives the same hard-to-compress bytes on every run.
        c = static_cast<char>(value >> 24);
    }
    return bytes;
}

// An entry of binary data (ziptool takes text as "data", bytes in hexadecimal).
EntrySpec binary(const std::string& name, const std::string& bytes, int method, const std::string& more = "")
{
    std::vector<unsigned char> raw(bytes.begin(), bytes.end());
    // The fourth field is the rest of a JSON object: the hex data, then any extra fields such as
    // level or date after a comma.
    return { name, "", method, "\"hex\": \"" + svtrtest::hexOf(raw) + "\"" + (more.empty() ? "" : ", " + more) };
}

// The size zlib's raw deflate gives the data at a level.
std::uint64_t deflatedSize(const std::string& data, int level)
{
    // -MAX_WBITS selects a raw deflate stream with no zlib header or checksum, the form zip
    // entries hold, with memory level 8.
    z_stream s{};
    EXPECT_EQ(Z_OK, deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY));
    // deflateBound sizes the output so that a single deflate call with Z_FINISH completes the
    // stream, which the check for Z_STREAM_END relies on.
    std::string out(deflateBound(&s, data.size()), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(&out[0]);
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(Z_STREAM_END, deflate(&s, Z_FINISH));
    // total_out is read before deflateEnd releases the stream.
    std::uint64_t size = s.total_out;
    deflateEnd(&s);
    return size;
}

class ArchiveWriterTest : public ::testing::Test {
protected:
    svtrtest::ScopedTempDir dir;

    // Writes the open archive into a new file named `name` in the test folder.
    std::string writeTo(CkZip& zip, const std::string& name)
    {
        std::string path = dir.file(name);
        // O_EXCL makes the open fail if the file already exists, so each call within a test needs
        // a fresh name.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(zip.WriteZipTo(fd)) << zip.lastErrorText();
        EXPECT_EQ(0, ::close(fd));
        return path;
    }

    std::string unzipTest(const std::string& path)
    {
        // -tq tests every entry quietly and stderr is merged in, so a failure returns unzip's
        // whole report.
        svtrtest::CommandResult result = svtrtest::run("unzip -tq " + svtrtest::shellQuote(path) + " 2>&1");
        // Returning "ok" lets callers compare with EXPECT_EQ and see the report whenever it
        // differs.
        return result.exitCode == 0 ? std::string("ok") : result.output;
    }
};

TEST_F(ArchiveWriterTest, ChangesReachTheNewFileAndTheSourceStaysAsItWas)
{
    const std::string xml = xmlText(400);
    const std::string picture = randomBytes(20000);
    std::string source = dir.file("source.zip");
    makeZip(source, {
        { "[Content_Types].xml", "<Types/>", 8, "\"date\": [2021, 7, 4, 12, 30, 44]" },
        { "ppt/", "", 0, "" },
        { "ppt/slides/slide1.xml", xml, 8, "\"level\": 1, \"date\": [2019, 2, 3, 4, 5, 6]" },
        binary("ppt/media/image1.png", picture, 0),
        { "ppt/media/r\xc3\xa9sum\xc3\xa9.xml", "<r\xc3\xa9sum\xc3\xa9/>", 8, "" },
        { "docProps/app.xml", "<Properties/>", 8, "" },
    });
    // Read before any change, so the byte-for-byte comparison after writing shows the source was
    // left untouched.
    const std::vector<unsigned char> sourceBytes = svtrtest::readFile(source);
    const Listing before = listZip(source);
    ASSERT_TRUE(before.intact);

    const std::string added = xmlText(3000);
    svtrtest::writeFile(dir.file("added.xml"), added);
    svtrtest::writeFile(dir.file("replacement.xml"), std::string("<Types replaced=\"1\"/>"));
    CkZip zip;
    ASSERT_TRUE(zip.OpenZip(source.c_str()));
    {
        // The handles live only inside this block, and each one is looked up by name just before
        // it is used.
        std::unique_ptr<CkZipEntry> app(zip.GetEntryByName("docProps/app.xml"));
        ASSERT_TRUE(zip.DeleteEntry(app.get()));
        std::unique_ptr<CkZipEntry> types(zip.GetEntryByName("[Content_Types].xml"));
        ASSERT_TRUE(zip.ReplaceEntryWithFile(types.get(), dir.file("replacement.xml").c_str()));
        std::unique_ptr<CkZipEntry> picture(zip.GetEntryByName("ppt/media/image1.png"));
        ASSERT_TRUE(picture->put_FileName("ppt/media/image9.png"));
        ASSERT_TRUE(zip.AppendOneFileOrDir(dir.file("added.xml").c_str(), false));
    }
    const std::string written = writeTo(zip, "written.zip");
    EXPECT_EQ(sourceBytes, svtrtest::readFile(source));
    // Six entries: one was deleted and one appended.
    EXPECT_EQ(6, zip.get_NumEntries());  // still open, with its changes

    EXPECT_EQ("ok", unzipTest(written));
    const Listing after = listZip(written);
    ASSERT_TRUE(after.intact);
    // The deleted entry is gone, the renamed picture keeps its position, and the appended file
    // comes last.
    EXPECT_EQ((std::vector<std::string>{ "[Content_Types].xml", "ppt/", "ppt/slides/slide1.xml", "ppt/media/image9.png",
                                         "ppt/media/r\xc3\xa9sum\xc3\xa9.xml", "added.xml" }),
              after.order);
    // Copies keep their stored bytes, CRC, method and date; the replaced entry keeps its place.
    for (const auto& moved : std::vector<std::pair<std::string, std::string>>{
             { "ppt/slides/slide1.xml", "ppt/slides/slide1.xml" },
             { "ppt/media/image1.png", "ppt/media/image9.png" },
             { "ppt/media/r\xc3\xa9sum\xc3\xa9.xml", "ppt/media/r\xc3\xa9sum\xc3\xa9.xml" } }) {
        SCOPED_TRACE(moved.second);
        const EntryInfo& was = before.entries.at(moved.first);
        const EntryInfo& is = after.entries.at(moved.second);
        EXPECT_EQ(was.rawSha1, is.rawSha1);
        EXPECT_EQ(was.crc, is.crc);
        EXPECT_EQ(was.method, is.method);
        EXPECT_EQ(was.date, is.date);
    }
    // The replaced and appended entries are checked by their uncompressed data, since their stored
    // bytes are new.
    EXPECT_EQ(sha1("<Types replaced=\"1\"/>"), after.entries.at("[Content_Types].xml").dataSha1);
    EXPECT_EQ(sha1(added), after.entries.at("added.xml").dataSha1);
    EXPECT_EQ(8, after.entries.at("added.xml").method);
    // An entry written at level 9 is no larger than zlib's default level would make it.
    EXPECT_LE(after.entries.at("added.xml").compressedSize, deflatedSize(added, 6));

    // Every entry as made on Unix: files 0644, folders 0755.
    svtrtest::CommandResult info = svtrtest::run("zipinfo " + svtrtest::shellQuote(written) + " 2>&1");
    ASSERT_EQ(0, info.exitCode) << info.output;
    // One stored, empty directory line for ppt/, made on Unix with version 3.0.
    EXPECT_NE(std::string::npos, info.output.find("drwxr-xr-x  3.0 unx        0 b- stor")) << info.output;
    std::size_t files = 0;
    // Counts every occurrence by resuming the search one character past the last match.
    for (std::size_t at = info.output.find("-rw-r--r--  3.0 unx"); at != std::string::npos;
         at = info.output.find("-rw-r--r--  3.0 unx", at + 1))
        ++files;
    // Five files: the six entries less the one folder.
    EXPECT_EQ(5u, files) << info.output;
}

TEST_F(ArchiveWriterTest, CopiesAreDeflatedAgainOnlyWhereThatPays)
{
    const std::string xml = xmlText(2000);
    const std::string picture = randomBytes(30000);
    const std::string storedText = xmlText(500);
    std::string source = dir.file("source.zip");
    // Entries that recompression should change (slide1 at level 1 and the stored notes.txt) sit
    // beside ones it should leave alone: a level-9 part, a stored picture, random bytes that were
    // deflated, and a four-byte stored file.
    makeZip(source, {
        { "ppt/slides/slide1.xml", xml, 8, "\"level\": 1" },
        { "ppt/slides/slide2.xml", xml, 8, "\"level\": 9" },
        binary("ppt/media/image1.png", picture, 0),
        binary("ppt/media/image2.bin", picture, 8),
        { "ppt/notes.txt", storedText, 0, "" },
        { "tiny.xml", "<a/>", 0, "" },
    });
    const Listing before = listZip(source);
    const struct {
        const char* label;
        bool recompress;
    } cases[] = { { "copies raw", false }, { "copies deflated again", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CkZip zip;
        ASSERT_TRUE(zip.OpenZip(source.c_str()));
        zip.put_RecompressCopies(c.recompress);
        // Each case needs a distinct file name, because writeTo refuses a file that already
        // exists.
        const std::string written = writeTo(zip, std::string(c.recompress ? "again" : "raw") + ".zip");
        EXPECT_EQ("ok", unzipTest(written));
        const Listing after = listZip(written);
        ASSERT_TRUE(after.intact);
        for (const std::string& name : before.order) {
            SCOPED_TRACE(name);
            const EntryInfo& was = before.entries.at(name);
            const EntryInfo& is = after.entries.at(name);
            // However the stored form changes, data, CRC and date stay the same in both cases.
            EXPECT_EQ(was.dataSha1, is.dataSha1);
            EXPECT_EQ(was.crc, is.crc);
            EXPECT_EQ(was.date, is.date);
            // What changes: the fast-deflated part and the stored text, and only with the option.
            const bool again = c.recompress && (name == "ppt/slides/slide1.xml" || name == "ppt/notes.txt");
            if (c.recompress && name == "ppt/slides/slide2.xml") {
                // Already at zlib's best: another deflater may find a few bytes more, and a
                // trial is kept only when it is smaller.
                EXPECT_LE(is.compressedSize, was.compressedSize);
                // Changed raw bytes mean a trial was kept, and a kept trial must be strictly
                // smaller.
                if (is.rawSha1 != was.rawSha1) {
                    EXPECT_LT(is.compressedSize, was.compressedSize);
                }
            } else if (c.recompress && name == "ppt/media/image2.bin") {
                // Random bytes its producer deflated past their size: stored, they lose the
                // deflate blocks' bytes.
                EXPECT_EQ(0, is.method);
                // Stored, its compressed size equals the 30000 picture bytes.
                EXPECT_EQ(picture.size(), is.compressedSize);
                EXPECT_LT(is.compressedSize, was.compressedSize);
            } else if (again) {
                EXPECT_EQ(8, is.method);
                EXPECT_LT(is.compressedSize, was.compressedSize);
                // The recompressed part may be no larger than zlib's level 6 would make of the
                // same data.
                EXPECT_LE(is.compressedSize, deflatedSize(name == "ppt/notes.txt" ? storedText : xml, 6));
            } else {
                // Every other entry, and every entry in the raw case, keeps its stored bytes and
                // method.
                EXPECT_EQ(was.rawSha1, is.rawSha1);
                EXPECT_EQ(was.method, is.method);
            }
        }
    }
}

TEST_F(ArchiveWriterTest, EntriesAroundTheWholeBufferSizeDeflateIntact)
{
    // Up to 4 MiB an entry is deflated in one call, past it in a stream: both sides of the
    // boundary, written from a file and deflated again from a stored copy, read back whole.
    const std::size_t whole = 4u << 20;
    std::string text = xmlText(90000);
    // The text must be longer than the largest size taken from it; otherwise substr would return
    // fewer bytes than the part name claims.
    ASSERT_GT(text.size(), whole + 1);
    std::vector<EntrySpec> sources;
    std::vector<std::pair<std::string, std::string>> files;
    // Sizes 0 and 100, plus one byte below, exactly at and one byte above the 4 MiB boundary.
    for (std::size_t size : { std::size_t(0), std::size_t(100), whole - 1, whole, whole + 1 }) {
        const std::string data = text.substr(0, size);
        const std::string name = "part" + std::to_string(size) + ".xml";
        // Each size appears twice: stored under copy/ in the source, and as a file appended by
        // name.
        sources.push_back({ "copy/" + name, data, 0, "" });
        svtrtest::writeFile(dir.file(name), data);
        files.emplace_back(name, data);
    }
    const std::string source = dir.file("source.zip");
    makeZip(source, sources);
    CkZip zip;
    ASSERT_TRUE(zip.OpenZip(source.c_str()));
    zip.put_RecompressCopies(true);
    for (const auto& file : files)
        ASSERT_TRUE(zip.AppendOneFileOrDir(dir.file(file.first).c_str(), false));
    const std::string written = writeTo(zip, "written.zip");
    EXPECT_EQ("ok", unzipTest(written));
    const Listing after = listZip(written);
    ASSERT_TRUE(after.intact);
    for (const auto& file : files) {
        for (const std::string& name : { file.first, "copy/" + file.first }) {
            SCOPED_TRACE(name);
            const EntryInfo& entry = after.entries.at(name);
            EXPECT_EQ(sha1(file.second), entry.dataSha1);
            // The empty entry is checked only for its data; every other size must come out
            // deflated and no larger than level 6 gives.
            if (file.second.size() >= 100) {
                EXPECT_EQ(8, entry.method);
                EXPECT_LE(entry.compressedSize, deflatedSize(file.second, 6));
            }
        }
    }
}

TEST_F(ArchiveWriterTest, APictureDeflatedPastItsSizeIsStored)
{
    // Producers deflate small pictures that deflate cannot shrink; stored, each loses the
    // deflate block's bytes. Its data, CRC and date stay.
    const std::string picture = randomBytes(600);
    // Five MiB of random bytes, past the 4 MiB size held whole.
    const std::string big = randomBytes(5u << 20);
    const std::string source = dir.file("source.zip");
    makeZip(source, { binary("ppt/media/image4.png", picture, 8), binary("ppt/media/image5.png", big, 8) });
    const Listing before = listZip(source);
    // Precondition: the source's deflate really made the small picture larger than its 600 bytes.
    ASSERT_GT(before.entries.at("ppt/media/image4.png").compressedSize, picture.size());
    CkZip zip;
    ASSERT_TRUE(zip.OpenZip(source.c_str()));
    zip.put_RecompressCopies(true);
    const std::string written = writeTo(zip, "written.zip");
    EXPECT_EQ("ok", unzipTest(written));
    const Listing after = listZip(written);
    ASSERT_TRUE(after.intact);
    const EntryInfo& small = after.entries.at("ppt/media/image4.png");
    EXPECT_EQ(0, small.method);
    // Stored, its compressed size equals the 600 data bytes.
    EXPECT_EQ(picture.size(), small.compressedSize);
    EXPECT_EQ(sha1(picture), small.dataSha1);
    EXPECT_EQ(before.entries.at("ppt/media/image4.png").crc, small.crc);
    EXPECT_EQ(before.entries.at("ppt/media/image4.png").date, small.date);
    // Past the size held whole it stays deflated, never larger than it came.
    EXPECT_EQ(8, after.entries.at("ppt/media/image5.png").method);
    EXPECT_LE(after.entries.at("ppt/media/image5.png").compressedSize,
              before.entries.at("ppt/media/image5.png").compressedSize);
    EXPECT_EQ(sha1(big), after.entries.at("ppt/media/image5.png").dataSha1);
}

TEST_F(ArchiveWriterTest, TheTrialRuleSkipsMediaAndWhatIsAlreadyCompressed)
{
    // Each case gives a name, the method, the compressed and uncompressed sizes, and whether
    // worthTrying should pick the entry for recompression.
    const struct {
        const char* name;
        int method;
        std::uint64_t compressed, size;
        bool tried;
    } cases[] = {
        { "ppt/slides/slide1.xml", 8, 300, 1000, true },
        { "ppt/notes.txt", 0, 1000, 1000, true },
        { "docProps/thumbnail.JPEG", 0, 1000, 1000, true },  // stored: tried whatever it holds
        { "ppt/media/image2.jpeg", 8, 900, 1000, false },
        { "ppt/media/image3.png", 8, 300, 1000, false },
        { "ppt/media/video.mp4", 0, 1000, 1000, false },
        { "ppt/media/video.mp4", 8, 100, 1000, false },
        { "ppt/embeddings/sheet.xlsx", 0, 1000, 1000, true },
        { "ppt/embeddings/sheet.xlsx", 8, 700, 1000, false },
        { "ppt/media/image3.emf", 8, 400, 1000, true },
        { "ppt/embeddings/oleObject1.bin", 8, 95000, 100000, false },  // the source's deflate found little
        { "ppt/embeddings/oleObject1.bin", 8, 950, 1000, true },  // but a small part is cheap to try
        { "ppt/tableStyles.xml", 8, 172, 182, true },
        { "ppt/media/image4.png", 8, 588, 583, true },  // deflated past its size: stored wins
        { "ppt/media/image5.jpeg", 8, 1000, 1000, true },
        { "ppt/media/video.mp4", 8, 1005, 1000, false },
        { "ppt/tiny.xml", 0, 40, 40, false },
        { "ppt/bzip2.xml", 12, 300, 1000, false },
        { "ppt/media.d/noextension", 8, 300, 1000, true },
    };
    // Rows that pin the rule: the two oleObject1.bin rows share a 95% ratio and differ only in
    // size; image4.png at 588 of 583 is tried while video.mp4 at 1005 of 1000 is not; a 40-byte
    // stored file and method 12 are skipped; and a dot in a folder name does not stop noextension
    // from being tried.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.tried, zipkit::worthTrying(c.name, c.method, c.compressed, c.size));
    }
}

TEST_F(ArchiveWriterTest, ManyEntriesGetZip64EndRecords)
{
    std::string source = dir.file("many.zip");
    // The script's many command builds a source with 70000 entries, more than the 65535 that the
    // 16-bit count of a classic end record can hold.
    svtrtest::CommandResult made = svtrtest::run(std::string(svtrtest::python()) + " "
                                                 + svtrtest::shellQuote(svtrtest::sourceDir() + "/testdata/zip/ziptool.py")
                                                 + " many " + svtrtest::shellQuote(source) + " 70000 2>&1");
    ASSERT_EQ(0, made.exitCode) << made.output;
    CkZip zip;
    ASSERT_TRUE(zip.OpenZip(source.c_str()));
    ASSERT_EQ(70000, zip.get_NumEntries());
    const std::string written = writeTo(zip, "written.zip");
    EXPECT_EQ("ok", unzipTest(written));
    svtrtest::CommandResult read = svtrtest::run(
        std::string(svtrtest::python())
        + " -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); n = z.namelist();"
          " print(len(n), n[69999], z.read(n[69999]).decode(), z.testzip())' "
        + svtrtest::shellQuote(written) + " 2>&1");
    // Python prints the entry count, the last name, that entry's data (its own name) and testzip's
    // result, which is None when every CRC matches.
    EXPECT_EQ("70000 e69999.txt e69999.txt None\n", read.output);
    // The zip64 end record and its locator precede the classic end record.
    const std::vector<unsigned char> bytes = svtrtest::readFile(written);
    // 98 bytes: the 56-byte zip64 end record, the 20-byte locator and the 22-byte classic end
    // record.
    ASSERT_GT(bytes.size(), 98u);
    // With no archive comment, the classic end record is the last 22 bytes and the locator is the
    // 20 bytes before it.
    const unsigned char* locator = bytes.data() + bytes.size() - 22 - 20;
    // The first four locator bytes, read little-endian, must form the locator signature.
    EXPECT_EQ(0x07064b50u, static_cast<unsigned>(locator[0] | locator[1] << 8 | locator[2] << 16 | locator[3] << 24));
}

TEST_F(ArchiveWriterTest, AnArchiveWithoutEntriesIsTheEmptyZip)
{
    std::string source = dir.file("one.zip");
    makeZip(source, { { "a.txt", "a", 8, "" } });
    CkZip zip;
    ASSERT_TRUE(zip.OpenZip(source.c_str()));
    std::unique_ptr<CkZipEntry> a(zip.GetEntryByIndex(0));
    // Deleting the only entry leaves nothing to write but the end record.
    ASSERT_TRUE(zip.DeleteEntry(a.get()));
    const std::string written = writeTo(zip, "empty.zip");
    // 22 bytes: the end-of-central-directory signature PK 5 6, followed by counts, sizes and
    // offset that are all zero.
    std::vector<unsigned char> expected(22, 0);
    expected[0] = 'P';
    expected[1] = 'K';
    expected[2] = 5;
    expected[3] = 6;
    EXPECT_EQ(expected, svtrtest::readFile(written));
}

TEST_F(ArchiveWriterTest, AFailedWriteReportsIt)
{
    std::string source = dir.file("source.zip");
    makeZip(source, { { "a.xml", xmlText(50000), 8, "" } });
    CkZip zip;
    ASSERT_TRUE(zip.OpenZip(source.c_str()));
    // /dev/full opens normally but fails every write for lack of space, so WriteZipTo must report
    // the failure.
    int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(zip.WriteZipTo(fd));
    ::close(fd);
    EXPECT_NE(std::string::npos, std::string(zip.lastErrorText()).find("cannot write")) << zip.lastErrorText();

    // An appended file that is gone by the time the archive is written fails the write.
    svtrtest::writeFile(dir.file("gone.txt"), std::string("x"));
    // After the failed write, the same zip object still accepts an append.
    ASSERT_TRUE(zip.AppendOneFileOrDir(dir.file("gone.txt").c_str(), false));
    // Appending records only the path and the file is read during the write, so removing it now
    // makes the next write fail.
    ASSERT_EQ(0, ::unlink(dir.file("gone.txt").c_str()));
    int out = ::open(dir.file("out.zip").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    EXPECT_FALSE(zip.WriteZipTo(out));
    ::close(out);
}

} // namespace
