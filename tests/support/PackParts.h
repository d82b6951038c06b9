// Small packages built from hand-written parts.
#pragma once

#include "TestSupport.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace svtrtest {

// Part name and text, in package order.
typedef std::vector<std::pair<std::string, std::string> > Parts;

// Writes the parts into the folder and packs them, deflated and in order, into the zip file;
// returns its path.
inline std::string packParts(const std::string& folder, const Parts& parts, const std::string& zip)
{
    std::string names;
    for (const auto& part : parts) {
        const std::string path = folder + "/" + part.first;
        run("mkdir -p " + shellQuote(path.substr(0, path.rfind('/'))));
        writeFile(path, part.second);
        names += " " + shellQuote(part.first);
    }
    const CommandResult result = run(std::string(python()) + " " + shellQuote(testdataDir() + "/parts/zipparts.py") +
                                     " " + shellQuote(zip) + " " + shellQuote(folder) + names);
    if (result.exitCode != 0)
        throw std::runtime_error("zipparts.py failed: " + result.output);
    return zip;
}

} // namespace svtrtest
