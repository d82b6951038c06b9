// Helpers of the zip archive tests: archives are built and read back by Python's zipfile
// (testdata/zip/ziptool.py), a reader independent of the code under test.
#pragma once

#include "foundation/svstring.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ziptest {

struct EntrySpec {
    std::string name;
    std::string data;
    int method = 8;          // 0 stored, 8 deflated, 12 bzip2
    std::string extraJson;   // more fields of ziptool's entry, e.g. "\"date\": [2021, 7, 4, 12, 0, 0]"
};

// Writes a zip file with the entries, in order.
void makeZip(const std::string& path, const std::vector<EntrySpec>& entries);

// A small package-like archive: two XML parts, a stored picture, a directory entry.
std::vector<EntrySpec> smallPackage();

struct EntryInfo {
    std::string crc;
    int method = -1;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::string date;      // "YYYY-MM-DD hh:mm:ss"
    std::string rawSha1;   // of the bytes as stored (compressed)
    std::string dataSha1;  // of the uncompressed bytes
};

struct Listing {
    std::vector<std::string> order;
    std::map<std::string, EntryInfo> entries;
    bool intact = false;   // zipfile's integrity test passed
};

// Reads an archive with Python's zipfile; throws std::runtime_error when it cannot.
Listing listZip(const std::string& path);

std::string sha1(const std::string& bytes);
std::string fileText(const std::string& path);
svstring wide(const std::string& utf8);

} // namespace ziptest
