// Every XML part of a LibreOffice-made presentation parses and writes back to an equivalent
// document, and LibreOffice opens the package rebuilt from the written parts.
#include "TestSupport.h"
#include "XmlTestSupport.h"
#include "package/xml/DOMImpl.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <vector>

using namespace svtrengine;

namespace {

// Collects every file below root/relative, recursing into directories, as paths relative to root
// joined with '/', in readdir order. A failed opendir records a test failure and returns from this
// function without listing anything.
void listFiles(const std::string& root, const std::string& relative, std::vector<std::string>& out)
{
    DIR* dir = opendir((root + "/" + relative).c_str());
    ASSERT_NE(dir, nullptr) << root << "/" << relative;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = relative.empty() ? name : relative + "/" + name;
        if (entry->d_type == DT_DIR)
            listFiles(root, path, out);
        else
            out.push_back(path);
    }
    closedir(dir);
}

// Matches a case-sensitive suffix. "ppt/_rels/presentation.xml.rels" matches ".rels"; a name
// ending in ".XML" matches none.
bool isXmlPart(const std::string& name)
{
    for (const char* ext : {".xml", ".rels", ".vml"}) {
        const std::string e(ext);
        if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0)
            return true;
    }
    return false;
}

// Widens byte by byte, one wide character per char.
svstring wide(const std::string& s)
{
    return svstring(s.begin(), s.end());
}

TEST(LibreOfficeRoundTripTest, EveryPartWritesBackEquivalentAndTheDeckOpens)
{
    svtrtest::ScopedTempDir dir;
    const std::string source = svtrtest::corpusDir() + "/python-pptx/shp-shapes.pptx";
    const std::string made = dir.file("out-p1/shp-shapes.pptx");
    // The conversion's output is kept so that it can explain a missing result.
    const std::string log = svtrtest::officeConvert(source, "pptx", dir.file("out-p1"), dir.file("p1")).output;
    ASSERT_TRUE(svtrtest::fileExists(made)) << log;

    const std::string parts = dir.file("parts");
    ASSERT_EQ(svtrtest::run("unzip -q " + svtrtest::shellQuote(made) + " -d " + svtrtest::shellQuote(parts)).exitCode, 0);
    std::vector<std::string> files;
    listFiles(parts, "", files);
    int xmlParts = 0;
    DOMImpl dom;
    for (const std::string& name : files) {
        if (!isXmlPart(name))
            continue;
        SCOPED_TRACE(name);
        ++xmlParts;
        const svstring path = wide(parts + "/" + name);
        // Each Load reads the file afresh. The first dump is taken before WriteDomToFile
        // overwrites the part, and it is compared with a dump of the written file. The written
        // parts stay in place, and they are what the rebuild below packs.
        const std::string before = xmltest::canonicalDump(dom.Load(path));
        DOMImpl::WriteDomToFile(dom.Load(path), path);
        EXPECT_EQ(xmltest::canonicalDump(dom.Load(path)), before);
    }
    // More than ten parts shows that extraction and the suffix filter actually found the deck's
    // XML.
    EXPECT_GT(xmlParts, 10);

    // Rebuild the package with the content-types part first, as packages are written.
    const std::string rebuilt = dir.file("rebuilt.pptx");
    // The sort key (n != '[Content_Types].xml', n) puts that part first, since False sorts before
    // True, and the others in name order. Stderr is merged so that a failure prints its cause.
    const svtrtest::CommandResult zip = svtrtest::run(
        std::string(svtrtest::python()) + " -c " +
        svtrtest::shellQuote("import os, sys, zipfile\n"
                             "root, out = sys.argv[1], sys.argv[2]\n"
                             "names = []\n"
                             "for d, _, fs in os.walk(root):\n"
                             "    names += [os.path.relpath(os.path.join(d, f), root) for f in fs]\n"
                             "names.sort(key=lambda n: (n != '[Content_Types].xml', n))\n"
                             "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                             "    for n in names: z.write(os.path.join(root, n), n)\n") +
        " " + svtrtest::shellQuote(parts) + " " + svtrtest::shellQuote(rebuilt) + " 2>&1");
    ASSERT_EQ(zip.exitCode, 0) << zip.output;
    // unzip -t checks each member's data against its CRC.
    EXPECT_EQ(svtrtest::run("unzip -tq " + svtrtest::shellQuote(rebuilt)).exitCode, 0);

    const std::string pdfLog = svtrtest::officeConvert(rebuilt, "pdf", dir.file("out-p2"), dir.file("p2")).output;
    const std::string pdf = dir.file("out-p2/rebuilt.pdf");
    ASSERT_TRUE(svtrtest::fileExists(pdf)) << pdfLog;
    // More than 1000 bytes means the rebuilt deck produced a real PDF, not an empty file.
    EXPECT_GT(svtrtest::fileSize(pdf), 1000u);
}

} // namespace
