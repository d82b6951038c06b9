/*
 * Tests CkZip and its entry handles on a three-entry archive built by the Python script: index
 * order after deleting and appending, what AppendOneFileOrDir refuses, Inflate's size cap, and a
 * failed WriteZipAndClose. That failed write must leave the original file intact and no temporary
 * file behind, while the archive stays open for a second, successful write.
 */
#include "zipkit/CkZip.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

// Three deflated entries a.txt, b.txt, c.txt holding "A", "B", "C" (built by Python's zipfile).
std::string makeAbc(const svtrtest::ScopedTempDir& dir)
{
    std::string path = dir.file("abc.zip");
    svtrtest::writeFile(dir.file("abc.json"),
                        std::string(R"([{"name": "a.txt", "data": "A"}, {"name": "b.txt", "data": "B"},
                                        {"name": "c.txt", "data": "C"}])"));
    // The script's make command turns the JSON list into the archive; a failed run throws with the
    // script's output, which fails the calling test.
    svtrtest::CommandResult made = svtrtest::run(std::string(svtrtest::python()) + " "
                                                 + svtrtest::shellQuote(svtrtest::sourceDir() + "/testdata/zip/ziptool.py")
                                                 + " make " + path + " " + dir.file("abc.json") + " 2>&1");
    if (made.exitCode != 0)
        throw std::runtime_error(made.output);
    return path;
}

std::string nameAt(CkZip& zip, long index)
{
    std::unique_ptr<CkZipEntry> entry(zip.GetEntryByIndex(index));
    CkString name;
    if (!entry || !entry->get_FileName(name))
        return "<none>";
    return name.getUtf8();
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        // Names starting with a dot, including . and .., are left out, and sorting makes two
        // snapshots comparable whatever order readdir returns.
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CkZip, IndicesFollowDeletionsAndAppends)
{
    svtrtest::ScopedTempDir dir;
    CkZip zip;
    ASSERT_TRUE(zip.OpenZip(makeAbc(dir).c_str()));
    std::unique_ptr<CkZipEntry> b(zip.GetEntryByName("b.txt"));
    ASSERT_TRUE(b);
    // Once b is gone, every later entry moves down one index.
    ASSERT_TRUE(zip.DeleteEntry(b.get()));
    svtrtest::writeFile(dir.file("d.txt"), std::string("D"));
    ASSERT_TRUE(zip.AppendOneFileOrDir(dir.file("d.txt").c_str(), false));

    // Three entries: a, c, and the appended d.txt.
    EXPECT_EQ(3, zip.get_NumEntries());
    EXPECT_EQ("a.txt", nameAt(zip, 0));
    EXPECT_EQ("c.txt", nameAt(zip, 1));
    EXPECT_EQ("d.txt", nameAt(zip, 2));
    EXPECT_EQ("<none>", nameAt(zip, 3));
    EXPECT_EQ("<none>", nameAt(zip, -1));
    // A deleted name is no longer found, and the handle to the deleted entry cannot be deleted a
    // second time.
    EXPECT_EQ(nullptr, zip.GetEntryByName("b.txt"));
    EXPECT_FALSE(zip.DeleteEntry(b.get()));

    // A rename onto a name in use is refused; entry handles fail safely once the archive closes.
    std::unique_ptr<CkZipEntry> a(zip.GetEntryByName("a.txt"));
    EXPECT_FALSE(a->put_FileName("c.txt"));
    // After CloseZip the handle still exists and each query returns its failure value, while the
    // archive reports 0 entries.
    zip.CloseZip();
    CkString name;
    EXPECT_FALSE(a->get_FileName(name));
    EXPECT_EQ(-1, a->get_CompressionMethod());
    EXPECT_EQ(-1, a->get_UncompressedSize());
    EXPECT_EQ(0, zip.get_NumEntries());
}

TEST(CkZip, AppendRefusesWhatCannotBeAnEntry)
{
    svtrtest::ScopedTempDir dir;
    CkZip zip;
    ASSERT_TRUE(zip.OpenZip(makeAbc(dir).c_str()));
    // This a.txt on disk shares its base name with an entry already in the archive.
    svtrtest::writeFile(dir.file("a.txt"), std::string("same base name as an entry"));
    svtrtest::writeFile(dir.file("fine.txt"), std::string("fine"));
    const struct {
        const char* label;
        std::string path;
        bool saveExtraPath;
    } cases[] = {
        { "a folder", dir.path(), false },
        { "a missing file", dir.file("missing.txt"), false },
        { "a base name in use", dir.file("a.txt"), false },
        { "a path kept in the name", dir.file("fine.txt"), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each refusal leaves the entry count at 3.
        EXPECT_FALSE(zip.AppendOneFileOrDir(c.path.c_str(), c.saveExtraPath));
        EXPECT_EQ(3, zip.get_NumEntries());
    }
}

TEST(CkZip, InflateToMemoryStopsAtTheLimit)
{
    svtrtest::ScopedTempDir dir;
    CkZip zip;
    ASSERT_TRUE(zip.OpenZip(makeAbc(dir).c_str()));
    std::unique_ptr<CkZipEntry> entry(zip.GetEntryByName("c.txt"));
    EXPECT_EQ(1, entry->get_UncompressedSize());
    CkByteData data;
    // A limit equal to the entry's size is accepted; a limit of 0 refuses the entry and leaves
    // data empty even though it held C.
    ASSERT_TRUE(entry->Inflate(data, 1));
    ASSERT_EQ(1u, data.getSize());
    EXPECT_EQ('C', data.getData()[0]);
    EXPECT_FALSE(entry->Inflate(data, 0));
    EXPECT_EQ(0u, data.getSize());
}

TEST(CkZip, AFailedWriteLeavesTheOriginalAndStaysOpen)
{
    svtrtest::ScopedTempDir dir;
    std::string path = makeAbc(dir);
    std::vector<unsigned char> original = svtrtest::readFile(path);
    CkZip zip;
    ASSERT_TRUE(zip.OpenZip(path.c_str()));
    std::unique_ptr<CkZipEntry> a(zip.GetEntryByName("a.txt"));
    ASSERT_TRUE(zip.DeleteEntry(a.get()));
    std::string added = dir.file("added.txt");
    svtrtest::writeFile(added, std::string("added"));
    ASSERT_TRUE(zip.AppendOneFileOrDir(added.c_str(), false));
    // Snapshot of the folder, including the archive and added.txt, taken before the failing write.
    std::vector<std::string> before = filesIn(dir.path());

    // The appended file is read only while writing: its loss fails the write half-way.
    std::remove(added.c_str());
    EXPECT_FALSE(zip.WriteZipAndClose());
    EXPECT_EQ(original, svtrtest::readFile(path));
    std::vector<std::string> after = filesIn(dir.path());
    // added.txt was removed on purpose, so it is added back before comparing with the earlier
    // snapshot.
    after.push_back("added.txt");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);  // no temporary file left beside the archive

    // The file is recreated so the retry can read it; after the failure the archive still holds b,
    // c and added.txt.
    svtrtest::writeFile(added, std::string("added"));
    EXPECT_EQ(3, zip.get_NumEntries());
    ASSERT_TRUE(zip.WriteZipAndClose());
    CkZip reread;
    ASSERT_TRUE(reread.OpenZip(path.c_str()));
    EXPECT_EQ(3, reread.get_NumEntries());
    EXPECT_EQ(nullptr, reread.GetEntryByName("a.txt"));
    std::unique_ptr<CkZipEntry> entry(reread.GetEntryByName("added.txt"));
    CkByteData data;
    // In the reopened archive a.txt is gone and added.txt holds its five bytes.
    ASSERT_TRUE(entry && entry->Inflate(data, 100));
    EXPECT_EQ(std::string("added"), std::string(data.getData(), data.getData() + data.getSize()));
}

} // namespace
