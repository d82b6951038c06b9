// The PowerPoint 97-2003 driver: which presentations it takes, and writing the output
// compound file whole (three streams anew, every other element copied, the tag with the
// file's final size), complete or not at all.
#include "PptBytes.h"
#include "TestSupport.h"
#include "w_Support.h"
#include "w_TestSettings.h"

#include "filetag/FileTagOLE.h"
#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "package/OldVersion.h"
#include "ppt/CurrentUser.h"
#include "ppt/Document.h"
#include "ppt/Pictures.h"
#include "ppt/PowerPointPresentation.h"
#include "storage/OLEStorage.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <set>

using namespace svtrengine;
using namespace ppttest;

namespace {

// Collects the entry names other than "." and ".."; a directory that cannot be opened gives an
// empty set. Used to show that no file is left beside the output.
std::set<std::string> filesIn(const std::string& dir)
{
    std::set<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    while (dirent* e = d ? ::readdir(d) : nullptr)
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.insert(e->d_name);
    if (d)
        ::closedir(d);
    return names;
}

// The test only checks that these bytes are copied unchanged; it never parses them.
const Bytes summary = {0xFE, 0xFF, 0, 0, 1, 2, 3, 4};

void plainFile(const std::string& path, std::vector<std::pair<std::wstring, Bytes>> extra = {})
{
    // The one object becomes persist id 2, which the failed-write test reaches through entry(2).
    wtest::writePresentation(path, wtest::plainToken, documentContainer(5760, 4320), {atom(0x0FBA, {'a', 0})}, extra);
}

} // namespace

TEST(PowerPointPresentation, HeaderTokenAndFirstObjectDecideWhetherItIsUsable)
{
    struct Case {
        const char* name;
        uint32_t token;
        uint16_t firstObject;
        bool valid, encrypted;
    } cases[] = {
        {"plain", wtest::plainToken, 0x03E8, true, false},
        {"encrypted token", wtest::encryptedToken, 0x03E8, true, true},
        {"unknown token", 0, 0x03E8, false, false},
        {"plain token, slide first", wtest::plainToken, 0x03EE, true, true},
    };
    for (const Case& c : cases) {
        svtrtest::ScopedTempDir tmp;
        // 0x03E8 gets a full document container; any other type gets an empty container of that
        // type.
        const Bytes root = c.firstObject == 0x03E8 ? documentContainer(5760, 4320) : container(c.firstObject, {});
        wtest::writePresentation(tmp.file("in.ppt"), c.token, root, {});
        PowerPointPresentation ppt(wide(tmp.file("in.ppt")), wide(tmp.file("out.ppt")));
        EXPECT_EQ(c.valid, ppt.validFile()) << c.name;
        EXPECT_EQ(c.encrypted, ppt.encryptedFile()) << c.name;
        // Usable means valid and not encrypted; per the table, a plain token over another first
        // record reports as encrypted.
        EXPECT_EQ(c.valid && !c.encrypted, ppt.usable()) << c.name;
    }
}

// A document summary holding only the document version (property 23, VT_I4).
Bytes summaryWithVersion(uint32_t version)
{
    Bytes out = {0xFE, 0xFF, 0, 0, 5, 1, 2, 0};
    out.insert(out.end(), 16, 0);  // CLSID
    // One section follows.
    put32(out, 1);
    const Bytes fmtid = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10, 0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
    out.insert(out.end(), fmtid.begin(), fmtid.end());
    // 48 is the length of everything up to the section: 8 + 16 + 4 + 16 + 4, so the section
    // follows directly.
    put32(out, 48);
    // Section size 24 = size and count (8) + property id and offset (8) + type and value (8).
    const Bytes section = concat({le32({24, 1, 23, 16, 3, version})});
    out.insert(out.end(), section.begin(), section.end());
    return out;
}

TEST(PowerPointPresentation, VersionGuardsRefuseOlderAndNewerPowerPointOnly)
{
    // Either stream alone makes the constructor throw OldVersionException.
    for (const wchar_t* stream : {L"PP40", L"Header"}) {
        svtrtest::ScopedTempDir tmp;
        plainFile(tmp.file("in.ppt"), {{stream, Bytes(16, 0)}});
        EXPECT_THROW(PowerPointPresentation(wide(tmp.file("in.ppt")), wide(tmp.file("out.ppt"))), OldVersionException);
    }
    // Office 16 writes document version 16.0 and is read; 17.0 would be a newer format.
    const struct {
        uint32_t version;
        bool refused;
    } versions[] = {{0x000C0000, false}, {0x00100000, false}, {0x0010FFFF, false}, {0x00110000, true}};
    for (const auto& v : versions) {
        svtrtest::ScopedTempDir tmp;
        plainFile(tmp.file("in.ppt"), {{L"\005DocumentSummaryInformation", summaryWithVersion(v.version)}});
        if (v.refused)
            EXPECT_THROW(PowerPointPresentation(wide(tmp.file("in.ppt")), wide(tmp.file("out.ppt"))),
                         NewVersionException)
                << std::hex << v.version;
        else
            EXPECT_TRUE(PowerPointPresentation(wide(tmp.file("in.ppt")), wide(tmp.file("out.ppt"))).usable())
                << std::hex << v.version;
    }
}

TEST(PowerPointPresentation, UntaggedWriteRewritesTheStreamsAndCopiesEverythingElse)
{
    svtrtest::ScopedTempDir tmp;
    plainFile(tmp.file("in.ppt"), {{L"\005DocumentSummaryInformation", summary}, {L"Extra", Bytes(3, 9)}});
    {
        PowerPointPresentation ppt(wide(tmp.file("in.ppt")), wide(tmp.file("out.ppt")));
        ASSERT_TRUE(ppt.usable());
        ppt.write(nullptr);
        // After writing, the presentation no longer exposes its document.
        EXPECT_EQ(nullptr, ppt.document());
    }
    // Only the input and the output exist, so no temp file is left behind.
    EXPECT_EQ((std::set<std::string>{"in.ppt", "out.ppt"}), filesIn(tmp.path()));
    const std::string out = tmp.file("out.ppt");
    EXPECT_EQ(summary, readStream(out, L"\005DocumentSummaryInformation"));
    EXPECT_EQ(Bytes(3, 9), readStream(out, L"Extra"));
    EXPECT_TRUE(readStream(out, L"Pictures").empty());
    // The written presentation reads again, its Current User pointing at the one user edit.
    PowerPointPresentation again(wide(out), wide(tmp.file("again.ppt")));
    EXPECT_TRUE(again.usable());
    const Bytes stream = readStream(out, L"PowerPoint Document");
    const auto top = wtest::topLevelRecords(stream);
    // Root, the one object, the persist directory and the user edit.
    ASSERT_EQ(4u, top.size());
    EXPECT_EQ(0x0FF5, top.back().second);
    // The Current User stream holds the edit's offset at byte 16.
    EXPECT_EQ(top.back().first, get32(readStream(out, L"Current User"), 16));
}

TEST(PowerPointPresentation, TaggedWriteRecordsTheFinalFileSize)
{
    svtrtest::ScopedTempDir tmp;
    const std::string in = svtrtest::testdataDir() + "/ppt/w/photo.ppt";
    const std::string out = tmp.file("out.ppt");
    wtest::TestSettings settings;
    wtest::TestProgress progress;
    {
        PowerPointPresentation ppt(wide(in), wide(out));
        ASSERT_TRUE(ppt.usable());
        // blipInfo announces the picture work through progress.size.
        ppt.blipInfo(&progress);
        EXPECT_GT(progress.announced, 0u);
        ASSERT_TRUE(ppt.optimize(&settings, &progress));
        ppt.write(&settings);
    }
    EXPECT_LT(svtrtest::fileSize(out), svtrtest::fileSize(in));
    OLEStorage storage;
    storage.open(wide(out));
    FileTagOLE tag(storage.pRStorage(), nullptr);
    IFileTag::LastOptimizedSize size;
    ASSERT_TRUE(tag.lastOptimizedSize(&size));
    // The recorded size equals the file's final size, so the tag holds the size of the file that
    // contains it.
    EXPECT_EQ(svtrtest::fileSize(out), size.value());
}

TEST(PowerPointPresentation, FailedWriteLeavesNoOutputAndKeepsWhatWasThere)
{
    svtrtest::ScopedTempDir tmp;
    plainFile(tmp.file("in.ppt"));
    // Below a regular file: the file beside the output cannot even be made.
    {
        // The output path lies below the regular file in.ppt, so nothing can be created there.
        PowerPointPresentation ppt(wide(tmp.file("in.ppt")), wide(tmp.file("in.ppt") + "/out.ppt"));
        EXPECT_THROW(ppt.write(nullptr), Exception);
    }
    // A write failing half-way: the old output stays as it was, nothing is left beside it.
    svtrtest::writeFile(tmp.file("out.ppt"), std::string("old output"));
    {
        PowerPointPresentation ppt(wide(tmp.file("in.ppt")), wide(tmp.file("out.ppt")));
        Document* doc = ppt.document();
        Record* object = doc->ptrRecord()[doc->persistDirectory()->entry(2)->recordIndex];
        // Overwriting the temp file of persist id 2 with 40 bytes makes the write throw
        // IOException part-way.
        svtrtest::writeFile(toUTF8Path(object->tempFile()->name()), std::string(40, 'x'));
        EXPECT_THROW(ppt.write(nullptr), IOException);
        // The document is released even when the write fails.
        EXPECT_EQ(nullptr, ppt.document());
    }
    EXPECT_EQ((std::set<std::string>{"in.ppt", "out.ppt"}), filesIn(tmp.path()));
    const std::vector<unsigned char> kept = svtrtest::readFile(tmp.file("out.ppt"));
    // The old output keeps its contents.
    EXPECT_EQ(std::string("old output"), std::string(kept.begin(), kept.end()));
}

TEST(PowerPointPresentation, OutputThatIsTheInputIsRefused)
{
    svtrtest::ScopedTempDir tmp;
    plainFile(tmp.file("in.ppt"));
    // The output is a symlink to the input, so both names reach one file.
    ASSERT_EQ(0, ::symlink(tmp.file("in.ppt").c_str(), tmp.file("link.ppt").c_str()));
    const std::vector<unsigned char> before = svtrtest::readFile(tmp.file("in.ppt"));
    PowerPointPresentation ppt(wide(tmp.file("in.ppt")), wide(tmp.file("link.ppt")));
    EXPECT_THROW(ppt.write(nullptr), IOException);
    // The refused write leaves the input untouched.
    EXPECT_EQ(before, svtrtest::readFile(tmp.file("in.ppt")));
}

TEST(PP97DualStorage, PowerPoint97CopyIsTakenOnceAndReadsAsAPresentation)
{
    svtrtest::ScopedTempDir tmp;
    plainFile(tmp.file("plain.ppt"));
    EXPECT_FALSE(PP97DualStorage(wide(tmp.file("plain.ppt"))).Exists());

    std::shared_ptr<TempFile> copy;
    {
        PP97DualStorage probe(wide(svtrtest::corpusDir() + "/poi/bug56240.ppt"));
        ASSERT_TRUE(probe.Exists());
        copy = probe.TF();
        // TF returns the same shared pointer each time, so the copy is taken once; copy keeps it
        // alive after probe is gone.
        EXPECT_EQ(copy, probe.TF());
    }
    // The outer file is refused as an older version, while the copy taken from it reads as a
    // usable presentation.
    EXPECT_THROW(PowerPointPresentation(wide(svtrtest::corpusDir() + "/poi/bug56240.ppt"), L"x"),
                 OldVersionException);
    PowerPointPresentation ppt(copy->name(), wide(tmp.file("out.ppt")));
    EXPECT_TRUE(ppt.usable());
}
