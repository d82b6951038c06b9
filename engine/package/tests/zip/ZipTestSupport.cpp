/*
 * Builds test archives and reads them back through the Python ziptool script. makeZip turns the
 * entry specs into a JSON list written beside the target path, runs the tool's make command on it
 * and deletes the list. listZip runs the tool's info command and parses its tab-separated output
 * into a Listing. sha1 hashes bytes with the sha1sum command through a scratch file, and the last
 * two helpers convert file contents and paths. A failed external command surfaces as
 * std::runtime_error, carrying the command's output except in sha1.
 */
#include "ZipTestSupport.h"

#include "TestSupport.h"
#include "foundation/Compatibility.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace ziptest {

namespace {

std::string tool()
{
    return svtrtest::sourceDir() + "/testdata/zip/ziptool.py";
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

} // namespace

void makeZip(const std::string& path, const std::vector<EntrySpec>& entries)
{
    std::string json = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EntrySpec& e = entries[i];
        // Entries after the first are separated by a comma and newline, keeping the list in the
        // caller's order.
        json += (i > 0 ? ",\n{" : "{");
        json += "\"name\": " + jsonString(e.name) + ", \"data\": " + jsonString(e.data)
            + ", \"method\": " + std::to_string(e.method);
        // extraJson is spliced in raw, so it must already be valid JSON members, as in
        // smallPackage's date field.
        if (!e.extraJson.empty())
            json += ", " + e.extraJson;
        json += "}";
    }
    json += "]";
    std::string listFile = path + ".json";
    svtrtest::writeFile(listFile, json);
    svtrtest::CommandResult result = svtrtest::run(std::string(svtrtest::python()) + " " + svtrtest::shellQuote(tool())
                                                   + " make " + svtrtest::shellQuote(path) + " " + svtrtest::shellQuote(listFile));
    // The list file is removed before the exit code is checked, so it is gone even when the tool
    // fails.
    std::remove(listFile.c_str());
    if (result.exitCode != 0)
        throw std::runtime_error("ziptool make failed: " + result.output);
}

std::vector<EntrySpec> smallPackage()
{
    return {
        { "[Content_Types].xml", "<Types/>", 8, "" },
        { "ppt/", "", 0, "" },
        { "ppt/slides/slide1.xml", "<slide>one one one one one</slide>", 8, "" },
        { "ppt/media/image1.bin", std::string("PNG\0\1\2\3\x7f", 8), 0, "" },
        { "docProps/app.xml", "<Properties/>", 8, "\"date\": [2019, 2, 3, 4, 5, 6]" },
    };
}

Listing listZip(const std::string& path)
{
    svtrtest::CommandResult result = svtrtest::run(std::string(svtrtest::python()) + " " + svtrtest::shellQuote(tool())
                                                   + " info " + svtrtest::shellQuote(path) + " 2>&1");
    if (result.exitCode != 0)
        throw std::runtime_error("zipfile cannot read " + path + ": " + result.output);
    Listing listing;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        // A line starting with "TEST " is the integrity verdict: only exactly "TEST OK" sets
        // intact, and any other TEST line clears it; with no such line intact stays false.
        if (line.compare(0, 5, "TEST ") == 0) {
            listing.intact = line == "TEST OK";
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t'))
            fields.push_back(cell);
        // An entry line has eight fields: name, crc, method, compressed size, size, date, raw
        // SHA-1 and data SHA-1; any other count aborts the whole listing.
        if (fields.size() != 8)
            throw std::runtime_error("unexpected ziptool line: " + line);
        EntryInfo info;
        info.crc = fields[1];
        info.method = std::stoi(fields[2]);
        info.compressedSize = std::stoull(fields[3]);
        info.size = std::stoull(fields[4]);
        info.date = fields[5];
        info.rawSha1 = fields[6];
        info.dataSha1 = fields[7];
        // order keeps the tool's sequence while entries is keyed by name, so a repeated name
        // appears twice in order but only its last info stays in the map.
        listing.order.push_back(fields[0]);
        listing.entries[fields[0]] = info;
    }
    return listing;
}

std::string sha1(const std::string& bytes)
{
    svtrtest::ScopedTempDir dir;
    svtrtest::writeFile(dir.file("data"), bytes);
    svtrtest::CommandResult result = svtrtest::run("sha1sum " + svtrtest::shellQuote(dir.file("data")));
    if (result.exitCode != 0)
        throw std::runtime_error("sha1sum failed");
    // sha1sum prints the 40 hex digits first, then the file name, so only that prefix is kept.
    return result.output.substr(0, 40);
}

std::string fileText(const std::string& path)
{
    std::vector<unsigned char> bytes = svtrtest::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

svstring wide(const std::string& utf8)
{
    return fromUTF8Path(utf8);
}

} // namespace ziptest
