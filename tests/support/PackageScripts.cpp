/*
 * Runs the Python scripts of testdata/filetag to build zip packages from parts and to read back
 * package listings and compound-file properties. It splits what the scripts print into lines.
 */
#include "PackageScripts.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace svtrtest {

namespace {

std::string script(const std::string& name)
{
    return shellQuote(testdataDir() + "/filetag/" + name);
}

} // namespace

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    // getline splits at each newline and drops it. "a", newline, newline, "b", newline gives "a",
    // "" and "b", with no empty last line; empty text gives no lines.
    while (std::getline(in, line))
        result.push_back(line);
    return result;
}

void makeZipPackage(const std::string& path, const std::map<std::string, std::string>& parts, int method)
{
    ScopedTempDir src;
    std::string names;
    for (const auto& part : parts) {
        std::string file = src.file(part.first);
        run("mkdir -p " + shellQuote(file.substr(0, file.rfind('/'))));
        writeFile(file, part.second);
        names += " " + shellQuote(part.first);
    }
    // A std::map iterates by key, so the part names reach make_package.py in sorted order.
    CommandResult r = run(std::string(python()) + " " + script("make_package.py") + " " + shellQuote(path) + " " +
                          std::to_string(method) + " " + shellQuote(src.path()) + names + " 2>&1");
    ASSERT_EQ(0, r.exitCode) << r.output;
}

std::vector<std::string> inspectPackage(const std::string& path, const std::string& what)
{
    CommandResult r = run(std::string(python()) + " " + script("inspect_package.py") + " " + shellQuote(path) + " " +
                          what + " 2>&1");
    // EXPECT rather than ASSERT, so the printed lines are still returned, error output included,
    // when the script fails.
    EXPECT_EQ(0, r.exitCode) << r.output;
    return linesOf(r.output);
}

std::map<std::string, std::string> oleProperties(const std::string& path)
{
    CommandResult r = run(std::string(python()) + " " + script("ole_props.py") + " " + shellQuote(path) + " 2>&1");
    EXPECT_EQ(0, r.exitCode) << r.output;
    std::map<std::string, std::string> result;
    for (const std::string& line : linesOf(r.output)) {
        std::string::size_type eq = line.find('=');
        // Each line splits at its first '=': "a=b=c" gives key a and value "b=c". Lines without
        // '=' are skipped, and a repeated key keeps its last value.
        if (eq != std::string::npos)
            result[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return result;
}

} // namespace svtrtest
