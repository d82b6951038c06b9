// Packages and compound files written and read by the Python scripts of testdata/filetag:
// readers and writers independent of the engine's own zip, XML and compound-file code.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace svtrtest {

// Writes a zip of the parts (name -> content) in name order; method 0 stored, 8 deflated.
void makeZipPackage(const std::string& path, const std::map<std::string, std::string>& parts, int method = 8);
// Lines printed by inspect_package.py (custom, rels, types, names).
std::vector<std::string> inspectPackage(const std::string& path, const std::string& what);
// The user-defined properties of a compound file as ole_props.py prints them.
std::map<std::string, std::string> oleProperties(const std::string& path);
// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

} // namespace svtrtest
