#include "PartsTestSupport.h"

#include "TestSupport.h"
#include "foundation/TempFile.h"
#include "package/xml/XMLPlatform.h"
#include "package/zip/ZipCompression.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace partstest {

const char* const kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
const char* const kImageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

namespace {
class XmlLibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { svtrengine::initializeXMLLibrary(); }
    void TearDown() override { svtrengine::terminateXMLLibrary(); }
};
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new XmlLibraryEnvironment);
} // namespace

std::string makePackage(const std::string& folder, const Parts& parts)
{
    std::string names;
    for (const auto& part : parts) {
        const std::string path = folder + "/" + part.first;
        svtrtest::run("mkdir -p " + svtrtest::shellQuote(path.substr(0, path.rfind('/'))));
        svtrtest::writeFile(path, part.second);
        names += " " + svtrtest::shellQuote(part.first);
    }
    const std::string zip = folder + "/pkg.zip";
    const svtrtest::CommandResult result =
        svtrtest::run(std::string(svtrtest::python()) + " " +
                      svtrtest::shellQuote(svtrtest::testdataDir() + "/parts/zipparts.py") + " " +
                      svtrtest::shellQuote(zip) + " " + svtrtest::shellQuote(folder) + names);
    if (result.exitCode != 0)
        throw std::runtime_error("zipparts.py failed: " + result.output);
    return zip;
}

std::string relsPart(const std::string& relationships)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"") +
           kRelsNs + "\">" + relationships + "</Relationships>";
}

std::string partText(svtrengine::ZipCompression& zip, const std::string& name)
{
    svtrengine::TempFile file(true);
    zip.Open();
    zip.Extract(wide(name), file);
    const std::vector<unsigned char> bytes = svtrtest::readFile(narrow(file.name()));
    return std::string(bytes.begin(), bytes.end());
}

svstring wide(const std::string& text)
{
    return svstring(text.begin(), text.end());
}

std::string narrow(const svstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += static_cast<char>(c);
    return out;
}

int countOf(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

int countElements(const std::string& text, const std::string& name, const std::vector<std::string>& attributes)
{
    int count = 0;
    const std::string open = "<" + name + " ";
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const std::string tag = text.substr(at, text.find('>', at) - at);
        bool all = true;
        for (const std::string& attribute : attributes)
            all = all && tag.find(" " + attribute) != std::string::npos;
        count += all ? 1 : 0;
    }
    return count;
}

} // namespace partstest
