// Detection and the version guards over the shared corpus of real files written by others:
// every file gets the code of its kind, the signed and encrypted packages theirs, PowerPoint 4
// and 95 files are presentations that the old-version guard refuses, and no real file of
// Office 2007 to 16 is taken for a newer one.
#include "FtypeTestSupport.h"

#include "package/FileType.h"
#include "package/NewVersion.h"
#include "package/OldVersion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

using namespace svtrengine;
using namespace ftypetest;

namespace {

std::string lowerExtension(const std::string& name)
{
    const std::string::size_type dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Every corpus file, as "folder/name".
std::vector<std::string> corpusFiles()
{
    std::vector<std::string> files;
    const std::string root = svtrtest::corpusDir();
    for (const std::string& folder : listFolder(root)) {
        if (folder.find('.') != std::string::npos)
            continue;  // MANIFEST.md
        for (const std::string& name : listFolder(root + "/" + folder))
            files.push_back(folder + "/" + name);
    }
    return files;
}

// The cases MANIFEST.md singles out; every other file gets the code of its extension.
const std::map<std::string, int>& specialCases()
{
    static const std::map<std::string, int> cases = {
        { "poi/hello-world-signed.pptx", FileType::ftSignedOXML },
        { "tika/testPPT_signed.pptx", FileType::ftSignedOXML },
        { "tika/testPPT_protected_passtika.pptx", FileType::ftPPTX },  // encrypted, named .pptx
        { "poi/pp40only.ppt", FileType::ftPPT },
        { "format-corpus/ecdl_paris_pp4mac.ppt", FileType::ftPPT },
        { "format-corpus/unc_oxford_pp4mac.ppt", FileType::ftPPT },
        { "poi/PPT95.ppt", FileType::ftPPT },
        { "poi/bug56240.ppt", FileType::ftPPT },
        { "poi/Password_Protected-hello.ppt", FileType::ftPPT },
        { "poi/ppt_with_png_encrypted.ppt", FileType::ftPPT },
        // A malformed compound file without any of the program streams.
        { "poi/clusterfuzz-testcase-minimized-POIHSLFFuzzer-6416153805979648.ppt", FileType::ftUnsupported },
    };
    return cases;
}

int codeOfExtension(const std::string& extension)
{
    static const std::map<std::string, int> codes = {
        { ".pptx", FileType::ftPPTX }, { ".ppt", FileType::ftPPT },   { ".docx", FileType::ftDOCX },
        { ".doc", FileType::ftDOC },   { ".xlsx", FileType::ftXLSX }, { ".xls", FileType::ftXLS },
    };
    const auto found = codes.find(extension);
    return found == codes.end() ? FileType::ftUnsupported : found->second;
}

TEST(CorpusTest, EveryFileGetsTheCodeOfItsKind)
{
    const std::vector<std::string> files = corpusFiles();
    ASSERT_GE(files.size(), 60u);
    const std::string root = svtrtest::corpusDir() + "/";
    for (const auto& special : specialCases())
        EXPECT_TRUE(svtrtest::fileExists(root + special.first)) << special.first;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const auto special = specialCases().find(file);
        const int expected = special != specialCases().end() ? special->second : codeOfExtension(lowerExtension(file));
        const svstring path = wide(root + file);
        try {
            EXPECT_EQ(expected, FileType(path).Type());
        } catch (const Exception& e) {
            ADD_FAILURE() << "threw " << toUTF8(e.description());
        }
        EXPECT_EQ(file == "tika/testPPT_protected_passtika.pptx", FileType::IsEncryptedOXML(path));
    }
}

TEST(CorpusTest, OnlyPowerPoint4And95FilesAreOld)
{
    const std::vector<std::string> old = { "format-corpus/ecdl_paris_pp4mac.ppt", "format-corpus/unc_oxford_pp4mac.ppt",
                                           "poi/PPT95.ppt", "poi/bug56240.ppt", "poi/pp40only.ppt" };
    const std::string root = svtrtest::corpusDir() + "/";
    int compoundFiles = 0;
    for (const std::string& file : corpusFiles()) {
        if (lowerExtension(file) != ".ppt")
            continue;
        SCOPED_TRACE(file);
        OLEStorage storage;
        try {
            storage.open(wide(root + file));
        } catch (const Exception&) {
            continue;  // not a compound file the storage layer reads (the fuzzer case)
        }
        ++compoundFiles;
        const bool isOld = std::find(old.begin(), old.end(), file) != old.end();
        EXPECT_EQ(isOld, [&] {
            try {
                OldVersion check(storage);
                return false;
            } catch (const OldVersionException&) {
                return true;
            }
        }());
    }
    EXPECT_GE(compoundFiles, 30);
}

TEST(CorpusTest, NoRealFileIsTakenForANewerOffice)
{
    // Among them: packages of application versions 12 to 16.0300 and compound files of
    // document version 14.0 and 16.0.
    const std::string root = svtrtest::corpusDir() + "/";
    svtrtest::ScopedTempDir scratch;
    for (const std::string& file : corpusFiles()) {
        SCOPED_TRACE(file);
        const svstring path = wide(root + file);
        TempFileWatch watch(scratch.path());
        try {
            switch (FileType(path).Type()) {
            case FileType::ftPPTX:
            case FileType::ftDOCX:
            case FileType::ftXLSX:
            case FileType::ftSignedOXML:
                if (!FileType::IsEncryptedOXML(path))
                    NewVersion check(path);
                break;
            case FileType::ftPPT:
            case FileType::ftDOC:
            case FileType::ftXLS: {
                OLEStorage storage;
                storage.open(path);
                NewVersion check(storage);
                break;
            }
            default:
                break;
            }
        } catch (const Exception& e) {
            ADD_FAILURE() << "threw " << toUTF8(e.description());
        }
        EXPECT_TRUE(watch.leftovers().empty()) << watch.leftovers().front();
    }
}

} // namespace
