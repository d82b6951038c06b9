// The tag and the central-directory fix on presentations LibreOffice wrote, checked by
// independent readers (zipfile, olefile, unzip) and by LibreOffice opening the results.
#include "filetag/FileTag.h"
#include "filetag/FileTagOLE.h"
#include "filetag/ObjectBinZipFix.h"

#include "../tag_Support.h"
#include "PackageScripts.h"
#include "TestSupport.h"
#include "foundation/Compatibility.h"
#include "foundation/Settings.h"
#include "storage/CompoundSearch.h"
#include "storage/IStorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

using namespace svtrengine;
using svtrtest::inspectPackage;
using svtrtest::linesOf;
using svtrtest::oleProperties;

namespace {

// The command line's settings.
struct RunSettings : tagtest::FixedSettings {
    // The quality becomes the low nibble of the settings byte the tests expect: E6 here, E8 where
    // a test sets 8.
    RunSettings() { quality = 6; }
};

// Two slides and two user-defined document properties, which LibreOffice writes into
// docProps/custom.xml of a package and into the user-defined properties of a .ppt.
const char kDeck[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:meta><meta:user-defined meta:name="Client">Acme</meta:user-defined>
  <meta:user-defined meta:name="Reviewed" meta:value-type="boolean">true</meta:user-defined></office:meta>
 <office:body><office:presentation>
  <draw:page draw:name="page1"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="3cm">
   <draw:text-box><text:p>Tagged deck</text:p></draw:text-box></draw:frame></draw:page>
  <draw:page draw:name="page2"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="3cm">
   <draw:text-box><text:p>Second slide</text:p></draw:text-box></draw:frame></draw:page>
 </office:presentation></office:body></office:document>
)";

// A presentation LibreOffice makes of the OpenDocument text, in the format, in dir (made once per
// test run for the same text); its path, or "".
std::string makeDeck(const svtrtest::ScopedTempDir& dir, const std::string& format, const std::string& fodp = kDeck)
{
    svtrtest::writeFile(dir.file("deck.fodp"), fodp);
    std::string printed;
    const std::string out = svtrtest::convertedCopy(dir.file("deck.fodp"), format, dir.path() + "/make-out", &printed);
    // The converter's printed output is attached to the failure when no file comes out.
    EXPECT_FALSE(out.empty()) << printed;
    return out;
}

std::string property(const std::vector<std::string>& lines, const std::string& name)
{
    // No matching line gives "<absent>" and more than one "<duplicated>"; otherwise the text after
    // the last bar, so "Client|...|Acme" gives "Acme". The bar in the prefix keeps "Client" from
    // matching "ClientX".
    std::string found = "<absent>";
    int count = 0;
    for (const std::string& line : lines)
        if (line.compare(0, name.size() + 1, name + "|") == 0) {
            found = line.substr(line.rfind('|') + 1);
            ++count;
        }
    return count > 1 ? "<duplicated>" : found;
}

// The package passes two zip tests; LibreOffice opens it (and every other file of opened) in
// one start.
void expectOpens(const std::string& path, std::vector<std::string> opened = {})
{
    // Two readers test every entry: unzip's own check, then Python's testzip, which returns None
    // when all entries read correctly.
    EXPECT_EQ(0, svtrtest::run("unzip -tq " + svtrtest::shellQuote(path) + " >/dev/null 2>&1").exitCode) << path;
    EXPECT_EQ(0, svtrtest::run(std::string(svtrtest::python()) + " -c 'import sys,zipfile; "
                               "sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' " +
                               svtrtest::shellQuote(path))
                     .exitCode)
        << path;
    opened.push_back(path);
    // All files go to one prerender call, which must report nothing.
    EXPECT_EQ(std::vector<std::string>(), svtrtest::prerender(opened)) << "LibreOffice cannot open these";
}

TEST(TagLibreOffice, TagsAPresentationPackage)
{
    svtrtest::ScopedTempDir dir;
    const std::string deck = makeDeck(dir, "pptx");
    ASSERT_FALSE(deck.empty());
    const std::vector<std::string> relsBefore = inspectPackage(deck, "rels");
    const std::vector<std::string> typesBefore = inspectPackage(deck, "types");
    const std::vector<std::string> customBefore = inspectPackage(deck, "custom");
    ASSERT_EQ("Acme", property(customBefore, "Client"));

    const std::string path = dir.file("tagged.pptx");
    // The tag goes into a copy, leaving the converted deck as it was made.
    svtrtest::writeFile(path, svtrtest::readFile(deck));
    RunSettings example;
    example.quality = 8;
    // The first tag adds the three properties; quality 8 appears as E8.
    FileTag::tagFile(fromUTF8Path(path), &example, false);
    std::vector<std::string> custom = inspectPackage(path, "custom");
    EXPECT_EQ("D5.0.6", property(custom, "SveltraVersion"));
    EXPECT_EQ("E8000400038000", property(custom, "SveltraSettings"));
    EXPECT_EQ(customBefore.size() + 3, custom.size());

    RunSettings commandLine;  // quality 6
    // A second tag overwrites the same three properties, now with quality 6, instead of adding
    // more.
    FileTag::tagFile(fromUTF8Path(path), &commandLine, false);
    custom = inspectPackage(path, "custom");
    EXPECT_EQ("D5.0.6", property(custom, "SveltraVersion"));
    EXPECT_EQ("E6000400038000", property(custom, "SveltraSettings"));
    const long long recorded = std::stoll(property(custom, "SveltraLastOptimized"));
    EXPECT_LE(std::llabs(recorded - static_cast<long long>(svtrtest::fileSize(path))), 512);
    EXPECT_TRUE(FileTag::isAlreadOptimized(fromUTF8Path(path)));
    EXPECT_EQ(customBefore.size() + 3, custom.size()) << "tagging twice duplicates nothing";
    // Each original property line, Client and Reviewed included, must survive unchanged.
    for (const std::string& line : customBefore)
        EXPECT_NE(custom.end(), std::find(custom.begin(), custom.end(), line)) << line;

    // The package had custom properties already, so relationship and override stand as they were;
    // a package without them gains exactly one of each.
    EXPECT_EQ(relsBefore, inspectPackage(path, "rels"));
    EXPECT_EQ(typesBefore, inspectPackage(path, "types"));
    expectOpens(path);
}

TEST(TagLibreOffice, TagsAPackageWithoutCustomProperties)
{
    svtrtest::ScopedTempDir dir;
    std::string fodp = kDeck;
    // Removes the whole meta block, from "<office:meta>" through the 14 characters of
    // "</office:meta>", so the package has no custom properties.
    fodp.erase(fodp.find("<office:meta>"), fodp.find("</office:meta>") + 14 - fodp.find("<office:meta>"));
    const std::string deck = makeDeck(dir, "pptx", fodp);
    ASSERT_FALSE(deck.empty());
    ASSERT_TRUE(inspectPackage(deck, "custom").empty());
    const std::vector<std::string> relsBefore = inspectPackage(deck, "rels");
    const std::vector<std::string> typesBefore = inspectPackage(deck, "types");

    RunSettings run;
    // The first round creates the part, relationship and override; the second must not add them
    // again.
    for (int round = 0; round < 2; ++round)
        FileTag::tagFile(fromUTF8Path(deck), &run, false);
    const std::vector<std::string> custom = inspectPackage(deck, "custom");
    EXPECT_EQ(3u, custom.size());
    EXPECT_EQ("E6000400038000", property(custom, "SveltraSettings"));
    const std::vector<std::string> rels = inspectPackage(deck, "rels");
    const std::vector<std::string> types = inspectPackage(deck, "types");
    ASSERT_EQ(relsBefore.size() + 1, rels.size());
    ASSERT_EQ(typesBefore.size() + 1, types.size());
    // The added relationship is expected last in the listing, pointing at docProps/custom.xml.
    EXPECT_NE(std::string::npos, rels.back().find("relationships/custom-properties|docProps/custom.xml"));
    EXPECT_EQ(1, std::count_if(types.begin(), types.end(), [](const std::string& t) {
                  return t.compare(0, 21, "/docProps/custom.xml|") == 0;
              }));
    expectOpens(deck);
}

// What the presentation writer does with its output: tag, write, patch the final size in.
std::string tagCompound(const std::string& input, const std::string& output)
{
    // The storages live in the inner block, so they are released before CompoundSearch reopens the
    // written file.
    std::uint32_t offset = 0;
    {
        IStorage* in = nullptr;
        IStorage* out = nullptr;
        EXPECT_EQ(0, StgOpenStorage(input, nullptr, STGM_READ, nullptr, 0, &in));
        EXPECT_EQ(0, StgCreateDocfile(output, STGM_CREATE | STGM_READWRITE, 0, &out));
        // The output starts as a full copy of the input; save() then rewrites its property-set
        // stream.
        EXPECT_EQ(0, in->CopyTo(0, nullptr, nullptr, out));
        RunSettings run;
        std::shared_ptr<FileTagOLE> tag = FileTag::createFileTagOLE(OLEFileTagStorage(in, out), &run, false);
        tag->save();
        // Read before the storages go, for the patch below.
        offset = tag->propertyOffset();
        EXPECT_EQ(0, out->Release());
        in->Release();
        delete out;
        delete in;
    }
    CompoundSearch search(output);
    // The final size is known only once the file is closed, so it is patched in at the offset
    // save() reported.
    EXPECT_EQ(CompoundSearch::Patched, search.ReplaceFilesizeProperty(offset, svtrtest::fileSize(output)));
    EXPECT_TRUE(search.Close());
    return output;
}

TEST(TagLibreOffice, TagsAPowerPoint97File)
{
    svtrtest::ScopedTempDir dir;
    const std::string deck = makeDeck(dir, "ppt");
    ASSERT_FALSE(deck.empty());
    for (const std::string& name : {std::string("once.ppt"), std::string("twice.ppt")}) {
        // The second round tags the first round's output, so a tagged input must give the same
        // 23-byte tag again.
        const std::string input = name == "once.ppt" ? deck : dir.file("once.ppt");
        const std::string output = tagCompound(input, dir.file(name));
        std::map<std::string, std::string> props = oleProperties(output);
        const std::uint64_t size = svtrtest::fileSize(output);
        std::string sizeHex;
        char buf[3];
        // The size's 8 bytes as little-endian hexadecimal: 5632 (0x1600) gives "0016000000000000".
        for (int i = 0; i < 8; ++i) {
            std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>((size >> (8 * i)) & 0xFF));
            sizeHex += buf;
        }
        // Chunk 0 of 8 bytes holds the size; chunk 1 of 2 bytes holds 50 60, by the nibble layout
        // major 5, minor 0, build 6 with the flag clear; chunk 2 of 7 bytes holds the settings e6
        // 00 04 00 03 80 00.
        const std::string tag = "0008" + sizeHex + "01025060" + "0207e6000400038000";
        EXPECT_EQ("blob:" + tag, props["SVTAG"]) << name;  // 23 bytes
        std::string text = props["SVTAG2"];
        // Lowered so the comparison does not depend on the case of the hexadecimal digits.
        std::transform(text.begin(), text.end(), text.begin(), ::tolower);
        // 46 digits for the 23 bytes; the expected 47 is one more than the digits, as 5 is one
        // more than the four letters of "Acme".
        EXPECT_EQ("str:" + tag + ":47", text) << name;
        EXPECT_EQ("str:Acme:5", props["Client"]) << name;
        // The size the reader finds equals the file's length, so the patch reached the right
        // bytes.
        EXPECT_EQ("size=" + std::to_string(size), "size=" + props["size"]) << name;
    }
    EXPECT_EQ(std::vector<std::string>(), svtrtest::prerender({dir.file("twice.ppt")})) << "LibreOffice cannot open it";
}

// Byte offsets (0-based) of the flag words of central entries whose names contain
// "oleObject", and their flags, found by an independent walk of the central directory.
std::map<long long, unsigned> oleObjectFlagOffsets(const std::string& path)
{
    // Walks the central directory from its start: each header is 46 bytes plus name, extra and
    // comment, whose lengths sit at 28, 30 and 32; the flag is at 8 and is printed with its
    // offset.
    const std::string code =
        "import struct,sys,zipfile\n"
        "z=zipfile.ZipFile(sys.argv[1]); d=open(sys.argv[1],'rb').read(); p=z.start_dir\n"
        "for i in z.infolist():\n"
        "  assert d[p:p+4]==b'PK\\x01\\x02'\n"
        "  n,m,k=struct.unpack_from('<HHH',d,p+28)\n"
        "  if b'oleObject' in d[p+46:p+46+n]: print(p+8, struct.unpack_from('<H',d,p+8)[0])\n"
        "  p+=46+n+m+k\n";
    svtrtest::ScopedTempDir dir;
    svtrtest::writeFile(dir.file("walk.py"), code);
    svtrtest::CommandResult r = svtrtest::run(std::string(svtrtest::python()) + " " + dir.file("walk.py") + " " +
                                              svtrtest::shellQuote(path) + " 2>&1");
    EXPECT_EQ(0, r.exitCode) << r.output;
    std::map<long long, unsigned> offsets;
    for (const std::string& line : linesOf(r.output)) {
        std::istringstream in(line);
        long long offset = 0;
        unsigned flag = 0;
        in >> offset >> flag;
        offsets[offset] = flag;
    }
    return offsets;
}

// Fixes a copy of the original, named name.pptx in dir; the copy's path.
std::string expectOnlyFlagsChanged(const svtrtest::ScopedTempDir& dir, const std::string& original, const std::string& name)
{
    const std::string path = dir.file(name + ".pptx");
    // The fix runs on a copy, so the original stays for the byte comparison.
    svtrtest::writeFile(path, svtrtest::readFile(original));
    const std::map<long long, unsigned> flags = oleObjectFlagOffsets(original);
    EXPECT_FALSE(flags.empty()) << original;

    ObjectBinZipFix fix(fromUTF8Path(path));
    fix.fixFormat();

    EXPECT_EQ(svtrtest::fileSize(original), svtrtest::fileSize(path));
    svtrtest::CommandResult cmp = svtrtest::run("cmp -l " + svtrtest::shellQuote(original) + " " + svtrtest::shellQuote(path));
    std::set<long long> changed;
    for (const std::string& line : linesOf(cmp.output)) {
        std::istringstream in(line);
        long long position = 0;
        in >> position;
        // cmp -l numbers bytes from 1; the flag offsets count from 0.
        changed.insert(position - 1);
    }
    for (long long offset : changed)
        EXPECT_TRUE(flags.count(offset) || flags.count(offset - 1)) << "byte " << offset << " changed";
    for (const auto& item : oleObjectFlagOffsets(path))
        EXPECT_TRUE(flags.count(item.first) && item.second == (0x0006u | (flags.at(item.first) & 0x0800u)))
            << "flag at " << item.first << ": " << item.second;
    return path;
}

TEST(TagLibreOffice, ZipFixChangesOnlyObjectFlags)
{
    svtrtest::ScopedTempDir dir;
    const std::string deck = makeDeck(dir, "pptx");
    ASSERT_FALSE(deck.empty());
    // Embedded-object payloads beside LibreOffice's parts, one with a UTF-8 name (bit 11).
    const std::string add =
        "import sys,zipfile\n"
        "with zipfile.ZipFile(sys.argv[1],'a') as z:\n"
        "  z.writestr('ppt/embeddings/oleObject1.bin', b'\\xd0\\xcf\\x11\\xe0' * 64)\n"
        "  z.writestr('ppt/embeddings/oleObject\\u00e9.bin', b'payload')\n";
    svtrtest::writeFile(dir.file("add.py"), add);
    // Python's zipfile appends the two entries and marks the non-ASCII name with bit 11, so one
    // flag must keep that bit.
    ASSERT_EQ(0, svtrtest::run(std::string(svtrtest::python()) + " " + dir.file("add.py") + " " + svtrtest::shellQuote(deck)).exitCode);
    // The fix runs on what the engine wrote: a package rewritten through its zip archive and
    // tagged. (LibreOffice itself streams its entries behind data descriptors, which the walk
    // over local headers does not step over.)
    RunSettings run;
    FileTag::tagFile(fromUTF8Path(deck), &run, false);
    const std::string made = expectOnlyFlagsChanged(dir, deck, "made");
    // A package from the test corpus, fixed the same way as the engine's own output.
    const std::string corpus = expectOnlyFlagsChanged(dir, svtrtest::corpusDir() + "/poi/45545_Comment.pptx", "corpus");
    // The first call tests the fixed package's zip structure and opens both files in one start;
    // the second tests the corpus file's structure and opens it alone.
    expectOpens(made, {corpus});
    expectOpens(corpus);
}

} // namespace
