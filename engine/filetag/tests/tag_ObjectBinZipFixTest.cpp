// The central-directory flag fix over zips built byte by byte, so that every flag, field and
// record the pass must step over is under the test's control.
#include "filetag/ObjectBinZipFix.h"

#include "TestSupport.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "tag_Support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace svtrengine;

namespace {

typedef std::vector<unsigned char> Bytes;

// One entry of a test archive. Its flag goes into both its local and central headers, and extra
// and comment are copied verbatim, so a test can plant bytes that the pass must step over.
struct ZipEntry {
    std::string name;
    std::string data;
    std::uint16_t flag = 0;
    std::string extra;
    std::string comment;
};

// Keeps the offset of each central record so tests can address its flag word at offset 8, after
// the 4-byte signature and two 2-byte version fields.
struct ZipLayout {
    Bytes bytes;
    std::vector<std::size_t> centralOffsets;  // where each entry's central record begins
};

// Writes the low 16 bits little-endian, the order every zip field uses.
void put16(Bytes& b, unsigned v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(Bytes& b, unsigned long v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((v >> (8 * i)) & 0xFF);
}
void putText(Bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
}

// Stored entries; bit 3 of an entry's flag puts a 12-byte descriptor after its data.
ZipLayout buildZip(const std::vector<ZipEntry>& entries, const std::string& archiveComment = "",
                   bool digitalSignature = false, std::uint32_t sizeOverride = 0)
{
    ZipLayout z;
    std::vector<std::size_t> localOffsets;
    for (const ZipEntry& e : entries) {
        localOffsets.push_back(z.bytes.size());
        put32(z.bytes, 0x04034b50);
        put16(z.bytes, 20);
        put16(z.bytes, e.flag);
        put16(z.bytes, 0);           // stored
        put32(z.bytes, 0);           // time, date
        put32(z.bytes, 0x12345678);  // crc (not checked by the pass)
        // sizeOverride changes only the local header's first size field. The second size field and
        // the central record keep the real size.
        put32(z.bytes, sizeOverride ? sizeOverride : e.data.size());
        put32(z.bytes, e.data.size());
        put16(z.bytes, e.name.size());
        put16(z.bytes, e.extra.size());
        putText(z.bytes, e.name);
        putText(z.bytes, e.extra);
        putText(z.bytes, e.data);
        // The descriptor has no signature: only the crc and two sizes, 12 bytes in all.
        if (e.flag & 0x0008) {
            put32(z.bytes, 0x12345678);
            put32(z.bytes, e.data.size());
            put32(z.bytes, e.data.size());
        }
    }
    // The end record points back at this offset, and centralSize also counts the optional
    // signature record.
    const std::size_t centralStart = z.bytes.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& e = entries[i];
        z.centralOffsets.push_back(z.bytes.size());
        put32(z.bytes, 0x02014b50);
        put16(z.bytes, 20);
        put16(z.bytes, 20);
        put16(z.bytes, e.flag);
        put16(z.bytes, 0);
        put32(z.bytes, 0);
        put32(z.bytes, 0x12345678);
        put32(z.bytes, e.data.size());
        put32(z.bytes, e.data.size());
        put16(z.bytes, e.name.size());
        put16(z.bytes, e.extra.size());
        put16(z.bytes, e.comment.size());
        put16(z.bytes, 0);
        put16(z.bytes, 0);
        put32(z.bytes, 0);
        put32(z.bytes, localOffsets[i]);
        putText(z.bytes, e.name);
        putText(z.bytes, e.extra);
        putText(z.bytes, e.comment);
    }
    // An optional digital-signature record between the central directory and the end record,
    // holding five bytes of text.
    if (digitalSignature) {
        put32(z.bytes, 0x05054b50);
        put16(z.bytes, 5);
        putText(z.bytes, "sign!");
    }
    const std::size_t centralSize = z.bytes.size() - centralStart;
    // The 22-byte end record. With an empty archive comment it is the last 22 bytes of the file,
    // which the cases cutting at end() - 22 rely on.
    put32(z.bytes, 0x06054b50);
    put16(z.bytes, 0);
    put16(z.bytes, 0);
    put16(z.bytes, entries.size());
    put16(z.bytes, entries.size());
    put32(z.bytes, centralSize);
    put32(z.bytes, centralStart);
    put16(z.bytes, archiveComment.size());
    putText(z.bytes, archiveComment);
    return z;
}

// Returns the description of an IOException, "no detail" when the exception carries no detail, or
// "" when the fix succeeds. Any other exception type reaches the test.
std::string failureText(const std::string& path)
{
    try {
        ObjectBinZipFix fix(tagtest::wide(path));
        fix.fixFormat();
    } catch (const IOException& e) {
        return e.detail() ? std::string(toUTF8(e.detail()->description())) : "no detail";
    }
    return "";
}

TEST(TagZipFix, SetsTheFlagOfMatchingCentralEntriesOnly)
{
    // Entries 0, 1, 2 and 4 contain "oleObject" in that case and are expected to change; entry 4
    // matches even though it is not under ppt/embeddings. Entry 3 differs only in case and stays
    // unchanged. Entry 1 also carries a descriptor, an extra field and a comment that the walk
    // must step over.
    const std::vector<ZipEntry> entries = {
        {"ppt/embeddings/oleObject1.bin", "OLE1", 0x0000, "", ""},
        {"ppt/embeddings/oleObject2.bin", "OLE2", 0x0008, "XX\x02\x00zz", "a comment"},
        {"ppt/embeddings/oleObject\xC3\xA9.bin", "OLE3", 0x0800, "", ""},
        {"ppt/embeddings/OLEObject4.bin", "no match: case", 0x0000, "", ""},
        {"oleObject/inside/a.xml", "<a/>", 0x0002, "", ""},
        {"ppt/slides/slide1.xml", std::string(3000, 's'), 0x0000, std::string(40, 'e'), "c"},
    };
    // The word written: 6, with bit 11 kept.
    const std::map<std::size_t, std::uint16_t> expected = {{0, 0x0006}, {1, 0x0006}, {2, 0x0806}, {4, 0x0006}};

    svtrtest::ScopedTempDir dir;
    const std::string path = dir.file("p.zip");
    const ZipLayout zip = buildZip(entries, "archive comment", true);
    svtrtest::writeFile(path, zip.bytes);

    // Only central flag words may differ from the original. Every other byte, local headers
    // included, must match, and the file keeps its length.
    for (int pass = 0; pass < 2; ++pass) {  // a second pass changes nothing more
        ObjectBinZipFix fix(tagtest::wide(path));
        fix.fixFormat();
        const Bytes after = svtrtest::readFile(path);
        ASSERT_EQ(zip.bytes.size(), after.size());
        Bytes want = zip.bytes;
        for (const auto& item : expected) {
            // Entry 1's 0x0008 becomes 0x0006 in its central record, while its local header still
            // holds 0x0008.
            want[zip.centralOffsets[item.first] + 8] = item.second & 0xFF;
            want[zip.centralOffsets[item.first] + 9] = item.second >> 8;
        }
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(want[i], after[i]) << "byte " << i << " pass " << pass;
    }
}

TEST(TagZipFix, LeavesAZipWithoutObjectsUntouched)
{
    svtrtest::ScopedTempDir dir;
    const std::string path = dir.file("p.zip");
    // No name contains "oleObject", so the file must come back byte for byte. This holds even with
    // a descriptor entry and an entry whose name, data and extra are all empty.
    const ZipLayout zip = buildZip({{"a.xml", "<a/>", 0x0008, "", ""}, {"", "", 0, "", ""}});
    svtrtest::writeFile(path, zip.bytes);
    ObjectBinZipFix fix(tagtest::wide(path));
    fix.fixFormat();
    EXPECT_EQ(zip.bytes, svtrtest::readFile(path));
}

TEST(TagZipFix, ReportsWhatItCannotWalk)
{
    const std::string unknown = "Failed to fix zip format; unknown error.";
    const std::string parse = "Failed to fix zip format; unable to parse the file.";
    const std::string open = "Failed to open file for zip format fixing.";
    const std::vector<ZipEntry> one = {{"ppt/embeddings/oleObject1.bin", "OLE1", 0, "", ""}};

    struct Case {
        const char* what;
        std::function<Bytes()> make;
        std::string text;
    };
    // Layouts the walk does not handle are expected to give the "unknown error" text, while input
    // that ends early, or an empty file, gives "unable to parse the file".
    const Case cases[] = {
        {"bytes before the first record",
         [&] {
             Bytes b = {'J', 'U', 'N', 'K'};
             Bytes z = buildZip(one).bytes;
             b.insert(b.end(), z.begin(), z.end());
             return b;
         },
         unknown},
        {"a data descriptor with its own signature",
         [&] {
             ZipLayout z = buildZip({{"a.xml", "<a/>", 0x0008, "", ""}});
             // 30 + 5 + 4 covers the local header, "a.xml" and "<a/>", so the descriptor signature
             // lands right after the data, in front of the unsigned descriptor.
             Bytes b(z.bytes.begin(), z.bytes.begin() + 30 + 5 + 4);
             put32(b, 0x08074b50);
             b.insert(b.end(), z.bytes.begin() + 30 + 5 + 4, z.bytes.end());
             return b;
         },
         unknown},
        {"a zip64 end record",
         [&] {
             ZipLayout z = buildZip(one);
             // The end record is the last 22 bytes here, so the 56-byte zip64 record (its
             // signature plus 52 zeros) goes just before it.
             Bytes b(z.bytes.begin(), z.bytes.end() - 22);
             put32(b, 0x06064b50);
             b.insert(b.end(), 52, 0);
             b.insert(b.end(), z.bytes.end() - 22, z.bytes.end());
             return b;
         },
         unknown},
        {"cut inside the central directory",
         [&] {
             ZipLayout z = buildZip(one);
             // 30 bytes falls short of the 46-byte fixed part of a central record.
             return Bytes(z.bytes.begin(), z.bytes.begin() + z.centralOffsets[0] + 30);
         },
         parse},
        {"cut inside an archive comment",
         [&] {
             Bytes b = buildZip(one, "a long archive comment").bytes;
             // Dropping the comment's last five bytes leaves the end record's comment length
             // promising more bytes than remain.
             b.resize(b.size() - 5);
             return b;
         },
         parse},
        // A size field far beyond the file is stepped over by seeking, never read into memory.
        {"entry size past the end of the file", [&] { return buildZip(one, "", false, 0xFFFFFFF0u).bytes; }, parse},
        {"empty file", [] { return Bytes(); }, parse},
    };
    for (const Case& c : cases) {
        svtrtest::ScopedTempDir dir;
        const std::string path = dir.file("p.zip");
        const Bytes bytes = c.make();
        svtrtest::writeFile(path, bytes);
        EXPECT_EQ(c.text, failureText(path)) << c.what;
    }

    svtrtest::ScopedTempDir dir;
    EXPECT_EQ(open, failureText(dir.file("missing.zip")));
    svtrtest::writeFile(dir.file("file"), std::string("x"));
    // A path below a regular file cannot be opened either, and it reports the same text as a
    // missing file.
    EXPECT_EQ(open, failureText(dir.file("file") + "/below.zip"));
}

// A central entry whose name matches, in a file whose remaining records fail: the entry fixed
// before the failure keeps its new flag.
TEST(TagZipFix, KeepsFlagsFixedBeforeAFailure)
{
    svtrtest::ScopedTempDir dir;
    const std::string path = dir.file("p.zip");
    ZipLayout z = buildZip({{"ppt/embeddings/oleObject1.bin", "OLE1", 0, "", ""}});
    // Removing the 22-byte end record and appending junk makes the walk fail only after it has
    // passed the central record.
    Bytes bytes(z.bytes.begin(), z.bytes.end() - 22);
    putText(bytes, "JUNKJUNK");
    svtrtest::writeFile(path, bytes);
    EXPECT_EQ("Failed to fix zip format; unknown error.", failureText(path));
    const Bytes after = svtrtest::readFile(path);
    ASSERT_EQ(bytes.size(), after.size());
    // The flag reads 6 even though the call threw, so a change made before the failure stays in
    // the file and is not undone.
    EXPECT_EQ(6, after[z.centralOffsets[0] + 8]);
    EXPECT_EQ(0, after[z.centralOffsets[0] + 9]);
}

} // namespace
