/*
 * Builds package parts by hand and reads them back through the engine's archive, so tests can
 * check the text with countOf.
 */
#include "PackageTestSupport.h"

#include "TestSupport.h"
#include "foundation/Compatibility.h"
#include "foundation/TempFile.h"
#include "package/zip/ZipCompression.h"

#include <vector>

namespace svtrtest {

const char* const kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
const char* const kImageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

std::string relsPart(const std::string& relationships)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"") +
           kRelsNs + "\">" + relationships + "</Relationships>";
}

std::string partText(svtrengine::ZipCompression& zip, const std::string& name)
{
    // The part is extracted into a temporary file and read back whole; Open is called again on
    // each call.
    svtrengine::TempFile file(true);
    zip.Open();
    zip.Extract(fromUTF8Path(name), file);
    const std::vector<unsigned char> bytes = readFile(toUTF8Path(file.name()));
    return std::string(bytes.begin(), bytes.end());
}

int countOf(const std::string& text, const std::string& needle)
{
    int count = 0;
    // The search restarts one past each match, so overlapping matches count: countOf("aaa", "aa")
    // is 2.
    for (std::string::size_type at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

} // namespace svtrtest
