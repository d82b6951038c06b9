// The state that a CkZip shares with the entry objects it hands out.
#pragma once

#include <zip.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zipkit {

struct Archive {
    zip_t* za = nullptr;
    std::string path;
    // libzip indices of the entries that are not deleted, in archive order (libzip keeps the
    // slots of deleted entries until the archive is written).
    std::vector<zip_uint64_t> live;
    // Entries whose data is a file on disk (appended, or replaced in place), by libzip index:
    // the writer reads the file when it writes the entry.
    std::map<zip_uint64_t, std::string> files;
};

} // namespace zipkit
