#include "TestSupport.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "foundation/SafeOutputFile.h"
#include "foundation/Streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace svtrengine;

namespace {

svstring wide(const std::string& s) { return fromUTF8Path(s); }

std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr)
        return names;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string& path)
{
    struct stat st;
    EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path;
    return st.st_mode & 07777;
}

// The mask as the kernel reports it, read without setting it.
mode_t currentUmask()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    unsigned int value = 0;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Umask: %o", &value) == 1)
            break;
    if (status != nullptr)
        std::fclose(status);
    return static_cast<mode_t>(value);
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }
private:
    mode_t m_old;
};

void writeText(OutputStream& out, const std::string& text)
{
    out.write(reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())), text.size());
}

} // namespace

TEST(SameFile, TellsOneFileByDeviceAndInodeWhateverItsSpelling)
{
    svtrtest::ScopedTempDir dir;
    const std::string a = dir.file("a.bin");
    svtrtest::writeFile(a, std::string("a"));
    svtrtest::writeFile(dir.file("b.bin"), std::string("a"));
    ::mkdir(dir.file("sub").c_str(), 0700);
    ASSERT_EQ(0, ::symlink(a.c_str(), dir.file("soft").c_str()));
    ASSERT_EQ(0, ::link(a.c_str(), dir.file("hard").c_str()));
    ASSERT_EQ(0, ::symlink(dir.file("gone").c_str(), dir.file("dangling").c_str()));

    struct Case {
        std::string other;
        bool same;
    };
    const Case cases[] = {
        {a, true},
        {dir.path() + "/./a.bin", true},
        {dir.path() + "/sub/../a.bin", true},
        {dir.file("soft"), true},
        {dir.file("hard"), true},
        {dir.file("b.bin"), false},       // same bytes, another file
        {dir.file("missing"), false},
        {dir.file("dangling"), false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other);
        EXPECT_EQ(c.same, sameFile(wide(a), wide(c.other)));
        EXPECT_EQ(c.same, sameFile(wide(c.other), wide(a)));
    }
    // A name that cannot be a path on disk (a lone surrogate) is no file at all.
    EXPECT_FALSE(sameFile(wide(a), svstring(L"\xD800x")));
}

TEST(SafeOutputFile, NewOutputGetsTheModeOfANewFileAndTheUmaskIsNeverChanged)
{
    svtrtest::ScopedTempDir dir;
    const ScopedUmask mask(027);
    const std::string out = dir.file("out.pptx");
    writeFileSafely(wide(out), [](OutputStream& s) { writeText(s, "new"); });
    EXPECT_EQ(0640u, modeOf(out));
    EXPECT_EQ(027u, currentUmask());
    EXPECT_EQ(std::vector<std::string>{"out.pptx"}, entries(dir.path()));
}

TEST(SafeOutputFile, ExistingOutputKeepsItsModeAndIsReplacedWhole)
{
    svtrtest::ScopedTempDir dir;
    const ScopedUmask mask(022);
    for (mode_t mode : {0600u, 0640u, 0444u}) {
        SCOPED_TRACE(mode);
        const std::string out = dir.file("out.pptx");
        svtrtest::writeFile(out, std::string("a longer earlier output"));
        ASSERT_EQ(0, ::chmod(out.c_str(), mode));
        writeFileSafely(wide(out), [](OutputStream& s) { writeText(s, "new"); });
        EXPECT_EQ(mode, modeOf(out));
        const auto bytes = svtrtest::readFile(out);
        EXPECT_EQ("new", std::string(bytes.begin(), bytes.end()));
        ::unlink(out.c_str());
    }
}

TEST(SafeOutputFile, ALinkedOutputReplacesTheFileItNamesAndStaysALink)
{
    svtrtest::ScopedTempDir dir;
    ::mkdir(dir.file("real").c_str(), 0700);
    const std::string real = dir.file("real/out.pptx");
    svtrtest::writeFile(real, std::string("old"));
    const std::string link = dir.file("link.pptx");
    ASSERT_EQ(0, ::symlink(real.c_str(), link.c_str()));
    writeFileSafely(wide(link), [](OutputStream& s) { writeText(s, "new"); });
    struct stat st;
    ASSERT_EQ(0, ::lstat(link.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const auto bytes = svtrtest::readFile(real);
    EXPECT_EQ("new", std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(std::vector<std::string>{"out.pptx"}, entries(dir.file("real")));
}

TEST(SafeOutputFile, AnyFailureLeavesTheOutputAsItWasAndNothingBesideIt)
{
    svtrtest::ScopedTempDir dir;
    const std::string out = dir.file("out.pptx");

    // The writer fails: no output appears.
    EXPECT_THROW(writeFileSafely(wide(out), [](OutputStream& s) {
                     writeText(s, "half");
                     throw IOException(new StringErrorDetail(L"disk gone"));
                 }),
                 IOException);
    EXPECT_TRUE(entries(dir.path()).empty());

    // The same with an earlier output: it stays as it was.
    svtrtest::writeFile(out, std::string("earlier"));
    EXPECT_THROW(writeFileSafely(wide(out), [](OutputStream&) { throw Exception(); }), Exception);
    auto bytes = svtrtest::readFile(out);
    EXPECT_EQ("earlier", std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(std::vector<std::string>{"out.pptx"}, entries(dir.path()));

    // A folder stands at the output: refused, and no file is left beside it or in it.
    ::mkdir(dir.file("folder").c_str(), 0700);
    EXPECT_THROW(writeFileSafely(wide(dir.file("folder")), [](OutputStream& s) { writeText(s, "x"); }),
                 IOException);
    EXPECT_EQ((std::vector<std::string>{"folder", "out.pptx"}), entries(dir.path()));
    EXPECT_TRUE(entries(dir.file("folder")).empty());

    // The output's folder cannot hold files (it is a regular file): nothing is created.
    EXPECT_THROW(SafeOutputFile(wide(out + "/x.pptx")), FileCreateException);

    // Never committed: the pending file goes with the object.
    {
        SafeOutputFile pending(wide(dir.file("never.pptx")));
        EXPECT_TRUE(svtrtest::fileExists(toUTF8Path(pending.path())));
        EXPECT_EQ(toUTF8Path(pending.target()), dir.file("never.pptx"));
    }
    EXPECT_EQ((std::vector<std::string>{"folder", "out.pptx"}), entries(dir.path()));
}

TEST(SafeOutputFile, CopiesAWholeFile)
{
    svtrtest::ScopedTempDir dir;
    std::vector<unsigned char> data(300000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + 3);
    svtrtest::writeFile(dir.file("from"), data);
    copyFileSafely(wide(dir.file("from")), wide(dir.file("to")));
    EXPECT_EQ(data, svtrtest::readFile(dir.file("to")));
    EXPECT_THROW(copyFileSafely(wide(dir.file("missing")), wide(dir.file("to2"))), FileNotFoundException);
    EXPECT_FALSE(svtrtest::fileExists(dir.file("to2")));
}

// A rename over a named pipe, a device or a socket destroys the node, and one over a folder
// fails only once everything is written: whatever is not a regular file (or a link to one) is
// refused before a pending file is made, and stays exactly as it was. Nothing, a regular file
// and a dangling link (replaced itself) may be written.
TEST(SafeOutputFile, OnlyARegularFileOrNothingIsReplaced)
{
    svtrtest::ScopedTempDir dir;
    struct Case {
        const char* name;
        const char* node;  // what the case makes there: a special node's kind, or "file", "none"
        mode_t inTheWay;   // nodeInTheWay's answer
    };
    const Case cases[] = {
        {"fifo", "fifo", S_IFIFO},
        {"folder", "folder", S_IFDIR},
        {"socket", "socket", S_IFSOCK},
        {"device", "device", S_IFCHR},
        {"link-to-fifo", "link:fifo", S_IFIFO},
        {"link-to-folder", "link:folder", S_IFDIR},
        {"file", "file", 0},
        {"none", "none", 0},
        {"dangling", "link:gone", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        const std::string node = c.node;
        if (node == "file") {
            svtrtest::writeFile(path, std::string("earlier"));
        } else if (node.rfind("link:", 0) == 0) {
            ASSERT_EQ(0, ::symlink(dir.file(node.substr(5)).c_str(), path.c_str()));
        } else if (node != "none" && !svtrtest::makeSpecialNode(node, path)) {
            std::printf("no character device can be made here: that case is left out\n");
            continue;
        }
        const std::string before = svtrtest::nodeIdentity(path);
        const std::vector<std::string> listed = entries(dir.path());

        EXPECT_EQ(c.inTheWay, nodeInTheWay(wide(path)));
        if (c.inTheWay != 0) {
            EXPECT_THROW(refuseNodeInTheWay(wide(path)), FileCreateException);
            EXPECT_THROW(SafeOutputFile pending(wide(path)), FileCreateException);
            EXPECT_THROW(writeFileSafely(wide(path), [](OutputStream& s) { writeText(s, "new"); }), FileCreateException);
            EXPECT_EQ(before, svtrtest::nodeIdentity(path));
            EXPECT_EQ(listed, entries(dir.path()));
        } else {
            refuseNodeInTheWay(wide(path));
            writeFileSafely(wide(path), [](OutputStream& s) { writeText(s, "new"); });
            const auto bytes = svtrtest::readFile(path);
            EXPECT_EQ("new", std::string(bytes.begin(), bytes.end()));
        }
    }
}

// A node that takes the target's place while the file is written is not replaced either: the
// commit fails, the node stays and the pending file goes.
TEST(SafeOutputFile, ANodeThatAppearsWhileWritingIsNotReplaced)
{
    svtrtest::ScopedTempDir dir;
    const std::string out = dir.file("out.pptx");
    {
        SafeOutputFile pending(wide(out));
        FileOutputStream stream(pending.path());
        writeText(stream, "new");
        stream.close();
        ASSERT_TRUE(svtrtest::makeSpecialNode("fifo", out));
        const std::string before = svtrtest::nodeIdentity(out);
        EXPECT_THROW(pending.commit(), IOException);
        EXPECT_FALSE(pending.committed());
        EXPECT_EQ(before, svtrtest::nodeIdentity(out));
    }
    EXPECT_EQ(std::vector<std::string>{"out.pptx"}, entries(dir.path()));
}
