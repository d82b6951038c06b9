#include "PartsTestSupport.h"

#include "TestSupport.h"

#include <stdexcept>

namespace partstest {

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
