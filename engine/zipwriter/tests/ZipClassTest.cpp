// The package rewriter over a corpus deck and over small packages made by the zip writer:
// what it offers the decider, and what the output holds (zipfile, zipinfo, unzip and the raw
// bytes of each entry).
#include "ZipOracle.h"

#include "TestSupport.h"
#include "foundation/Exception.h"
#include "foundation/TempFile.h"
#include "package/FileType.h"
#include "zipwriter/ZipClass.h"
#include "zipwriter/ZipWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using namespace svtrengine;
using ziporacle::Bytes;
using svtrtest::shellQuote;

namespace {

using ziporacle::noise;
using ziporacle::wide;

// keepEntryDates is const, so its call counter is mutable; the test checks how many times the
// rewriter asked.
class Settings : public IOptimizeSubSettings {
public:
    explicit Settings(bool keep) : m_keep(keep) {}
    bool keepEntryDates() const override
    {
        ++asked;
        return m_keep;
    }
    mutable int asked = 0;
private:
    bool m_keep;
};

// Keeps at most `limit` JPEG pictures, and records every offer.
class JpegDecider : public IShouldOptimizeFile {
public:
    explicit JpegDecider(int limit) : m_limit(limit) {}
    bool shouldOptimize(const FileType& type, const svstring& path, unsigned long size,
                        IOptimizeSubSettings* settings) override
    {
        // The offered file's content is read during the offer, while the rewriter still has it on
        // disk.
        Offer offer{type.Type(), size, svtrtest::readFile(std::string(path.begin(), path.end())), settings};
        offers.push_back(offer);
        // Non-JPEG types are declined, and so are all offers once the limit has reached zero; a
        // limit of 0 accepts nothing.
        if (type.Type() != FileType::ftJPEG || m_limit == 0)
            return false;
        --m_limit;
        return true;
    }
    struct Offer {
        int type;
        unsigned long size;
        Bytes content;
        IOptimizeSubSettings* settings;
    };
    std::vector<Offer> offers;
private:
    int m_limit;
};

std::shared_ptr<TempFile> tempFileWith(const Bytes& bytes)
{
    // The stream is closed before the file is returned, so its content is complete when the
    // rewriter reads it.
    auto file = std::make_shared<TempFile>(true);
    TempFileOutputStream out(file.get());
    out.write(const_cast<unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    out.close();
    return file;
}

Bytes entryBytes(const std::string& archive, const std::string& name, const svtrtest::ScopedTempDir& dir)
{
    // Each call overwrites the same entry.bin in the test folder.
    const std::string out = dir.file("entry.bin");
    svtrtest::CommandResult r = svtrtest::run("unzip -p " + shellQuote(archive) + " " + shellQuote(name) + " > "
                                              + shellQuote(out));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return svtrtest::readFile(out);
}

// The DOS date and time zipinfo shows for an entry (yyyymmdd.hhmmss).
std::string zipinfoDate(const std::string& archive, const std::string& name)
{
    svtrtest::CommandResult r = svtrtest::run("zipinfo -T " + shellQuote(archive) + " " + shellQuote(name));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The DOS date and time are taken as the 15 characters before " name"; for example,
    // "19800101.000000" is 15 characters long. An empty string comes back when the name is missing
    // or too close to the start.
    std::string::size_type at = r.output.find(" " + name);
    if (at == std::string::npos || at < 15)
        return "";
    return r.output.substr(at - 15, 15);
}

Bytes rawData(const Bytes& archive, const ziporacle::RawEntry& e)
{
    // The entry's bytes exactly as stored in the archive, from dataStart over compressedSize
    // bytes.
    return Bytes(archive.begin() + e.dataStart, archive.begin() + e.dataStart + e.compressedSize);
}

// The parameter is the keepEntryDates answer given to the rewriter.
class RewriterCorpus : public ::testing::TestWithParam<bool> {};

TEST_P(RewriterCorpus, OneKeptPictureIsReplacedAndEverythingElseStays)
{
    const bool keepDates = GetParam();
    svtrtest::ScopedTempDir dir;
    const std::string input = svtrtest::corpusDir() + "/poi/60810.pptx";
    const std::string output = dir.file("out.pptx");
    const Bytes inputBefore = svtrtest::readFile(input);
    Settings settings(keepDates);
    JpegDecider decider(1);
    std::string keptName;
    // 4321 bytes from seed 1: the content that the kept picture must have in the output.
    const Bytes replacement = noise(4321, 1);
    {
        // The rewriter lives in its own scope, so the input is checked only after the rewriter has
        // been destroyed.
        ZipClass rewriter(wide(input), wide(output), &settings, &decider);
        // Only supported kinds are offered (the deck's three JPEG pictures; its PNG pictures and
        // XML parts are not), each with the sub-settings.
        ASSERT_EQ(decider.offers.size(), 3u);
        for (const auto& offer : decider.offers) {
            EXPECT_EQ(offer.type, FileType::ftJPEG);
            EXPECT_EQ(offer.size, offer.content.size());
            EXPECT_EQ(offer.settings, &settings);
        }
        // A limit of 1 leaves exactly one of the three offers to optimise.
        ASSERT_EQ(rewriter.CountOfOptimizableFiles(), 1);
        const svstring extractedPath = rewriter.FileToOptimize(0)->name();
        const Bytes extracted = svtrtest::readFile(std::string(extractedPath.begin(), extractedPath.end()));
        EXPECT_EQ(extracted, decider.offers[0].content);
        // Which of the three JPEG parts was kept is found by comparing its unzipped bytes with the
        // extracted file.
        for (const char* name : {"ppt/media/image4.jpeg", "ppt/media/image5.jpeg", "docProps/thumbnail.jpeg"})
            if (entryBytes(input, name, dir) == extracted)
                keptName = name;
        ASSERT_FALSE(keptName.empty());
        rewriter.OptimizedFile(0, tempFileWith(noise(10, 2)));
        rewriter.OptimizedFile(0, tempFileWith(replacement));  // a later call replaces the first
        // Index 1 is outside the single optimisable file and must throw.
        EXPECT_THROW(rewriter.FileToOptimize(1), Exception);
        // Nothing is written before Write.
        EXPECT_FALSE(svtrtest::fileExists(output));
        rewriter.Write();
        // The date setting is asked exactly once for the whole rewrite.
        EXPECT_EQ(settings.asked, 1);
    }
    EXPECT_EQ(svtrtest::readFile(input), inputBefore);

    svtrtest::CommandResult test = svtrtest::run("unzip -t " + shellQuote(output));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    ziporacle::PyResult before = ziporacle::readWithZipfile(input);
    ziporacle::PyResult after = ziporacle::readWithZipfile(output);
    ASSERT_EQ(before.exitCode, 0) << before.output;
    ASSERT_EQ(after.exitCode, 0) << after.output;
    ASSERT_EQ(after.entries.size(), before.entries.size());
    const Bytes outBytes = svtrtest::readFile(output);
    ziporacle::RawArchive rawIn = ziporacle::parseArchive(inputBefore);
    ziporacle::RawArchive rawOut = ziporacle::parseArchive(outBytes);
    ASSERT_EQ(rawOut.entries.size(), rawIn.entries.size());
    for (std::size_t i = 0; i < before.entries.size(); ++i) {
        const auto& b = before.entries[i];
        const auto& a = after.entries[i];
        SCOPED_TRACE(b.name);
        EXPECT_EQ(a.name, b.name);
        // Only the kept entry changes content; all others keep content, date and stored bytes.
        if (b.name == keptName) {
            EXPECT_EQ(a.content, replacement);
            continue;
        }
        EXPECT_EQ(a.content, b.content);
        EXPECT_EQ(a.dateTime, b.dateTime);
        // Copied as they were: the same stored bytes.
        EXPECT_EQ(rawData(outBytes, rawOut.entries[i]), rawData(inputBefore, rawIn.entries[i]));
    }
    // The replaced entry's date: 19800101.000000 when dates are kept, and a different day when
    // they are not.
    const std::string date = zipinfoDate(output, keptName);
    if (keepDates)
        EXPECT_EQ(date, "19800101.000000");
    else
        EXPECT_NE(date.substr(0, 8), "19800101") << date;
}

INSTANTIATE_TEST_SUITE_P(KeepDates, RewriterCorpus, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Test names show the parameter as "keep" or "renew".
                             return std::string(info.param ? "keep" : "renew");
                         });

// A small package by the zip writer: a folder, an XML part and a picture.
std::string smallPackage(const svtrtest::ScopedTempDir& dir, const Bytes& jpeg)
{
    const std::string path = dir.file("small.zip");
    // The zip writer, not a system tool, builds the input, so the rewriter is exercised on its own
    // output.
    HZIP hz = CreateZip(wide(path).c_str(), nullptr);
    EXPECT_NE(hz, nullptr);
    const std::string xml = "<?xml version=\"1.0\"?><a/>";
    EXPECT_EQ(ZipAddFolder(hz, L"media"), ZR_OK);
    EXPECT_EQ(ZipAdd(hz, L"part.xml", const_cast<char*>(xml.data()), static_cast<unsigned>(xml.size())), ZR_OK);
    EXPECT_EQ(ZipAdd(hz, L"media/pic.jpeg", const_cast<unsigned char*>(jpeg.data()),
                     static_cast<unsigned>(jpeg.size())),
              ZR_OK);
    EXPECT_EQ(CloseZipZ(hz), ZR_OK);
    return path;
}

TEST(Rewriter, FoldersAreNeverOfferedAndUntouchedEntriesKeepContentAndDate)
{
    svtrtest::ScopedTempDir dir;
    const Bytes jpeg = entryBytes(svtrtest::corpusDir() + "/poi/60810.pptx", "docProps/thumbnail.jpeg", dir);
    const std::string input = smallPackage(dir, jpeg);
    const std::string output = dir.file("out.zip");
    // An earlier file at the output path must be replaced by the rewrite.
    svtrtest::writeFile(output, std::string("an older output"));
    Settings settings(false);
    // Only the picture is offered, whatever the limit; the folder and the XML part never are.
    for (int limit : {0, 1}) {
        SCOPED_TRACE(limit);
        JpegDecider decider(limit);
        ZipClass rewriter(wide(input), wide(output), &settings, &decider);
        ASSERT_EQ(decider.offers.size(), 1u);
        EXPECT_EQ(decider.offers[0].content, jpeg);
        EXPECT_EQ(rewriter.CountOfOptimizableFiles(), limit);
        // Kept or not, no replacement given: the output holds what the input held.
        rewriter.Write();
        ziporacle::PyResult before = ziporacle::readWithZipfile(input);
        ziporacle::PyResult after = ziporacle::readWithZipfile(output);
        ASSERT_EQ(after.exitCode, 0) << after.output;
        ASSERT_EQ(after.entries.size(), before.entries.size());
        for (std::size_t i = 0; i < before.entries.size(); ++i) {
            EXPECT_EQ(after.entries[i].name, before.entries[i].name);
            EXPECT_EQ(after.entries[i].content, before.entries[i].content);
            EXPECT_EQ(after.entries[i].dateTime, before.entries[i].dateTime);
        }
    }
}

TEST(Rewriter, OutputIsCompleteOrAbsentAndNeverTheInput)
{
    svtrtest::ScopedTempDir dir;
    const Bytes jpeg = entryBytes(svtrtest::corpusDir() + "/poi/60810.pptx", "docProps/thumbnail.jpeg", dir);
    const std::string input = smallPackage(dir, jpeg);
    const Bytes inputBytes = svtrtest::readFile(input);
    Settings settings(true);
    // A symbolic link lets one case reach the input through another name.
    ASSERT_EQ(::symlink(input.c_str(), dir.file("link.zip").c_str()), 0);
    // A regular file where a folder would be, so a path below it cannot be created.
    const std::string regular = dir.file("regular");
    svtrtest::writeFile(regular, std::string("not a folder"));

    struct Case {
        std::string output;
        std::string what;
    } cases[] = {
        {input, "the input itself"},
        {dir.path() + "/./small.zip", "the input by another spelling"},
        {dir.file("link.zip"), "a link to the input"},
        {regular + "/out.zip", "below a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JpegDecider decider(1);
        ZipClass rewriter(wide(input), wide(c.output), &settings, &decider);
        ASSERT_EQ(rewriter.CountOfOptimizableFiles(), 1);
        rewriter.OptimizedFile(0, tempFileWith(noise(100, 3)));
        // Every case must fail at Write and leave the input byte for byte as it was.
        EXPECT_THROW(rewriter.Write(), Exception);
        EXPECT_EQ(svtrtest::readFile(input), inputBytes);
    }
    // The failed case below the regular file leaves nothing behind.
    EXPECT_FALSE(svtrtest::fileExists(regular + "/out.zip"));

    // An input gone by the time of writing: the existing output stays as it was, and nothing is
    // left beside it.
    const std::string output = dir.file("kept.zip");
    svtrtest::writeFile(output, std::string("previous"));
    const std::string moving = dir.file("moving.zip");
    svtrtest::writeFile(moving, inputBytes);
    {
        JpegDecider decider(1);
        ZipClass rewriter(wide(moving), wide(output), &settings, &decider);
        rewriter.OptimizedFile(0, tempFileWith(noise(100, 4)));
        // The input is removed after construction but before Write.
        ASSERT_EQ(::unlink(moving.c_str()), 0);
        EXPECT_THROW(rewriter.Write(), Exception);
    }
    // The existing output keeps its old content after the failed write.
    EXPECT_EQ(svtrtest::readFile(output), Bytes({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
    svtrtest::CommandResult listing = svtrtest::run("ls -A " + shellQuote(dir.path()));
    // Only the files the test made itself remain: entry.bin from entryBytes, the kept output, the
    // link, the regular file and the input. No moving.zip or temporary file is left.
    EXPECT_EQ(listing.output, "entry.bin\nkept.zip\nlink.zip\nregular\nsmall.zip\n");
}

} // namespace
