// Reads a Word 97-2003 file through the engine's document streams and compares what it finds
// with an independent walker of the file (doc_walker.py over python3-olefile).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace doctest {

struct Walk {
    // fib <nFib> <fibRgW[1]> <csw> <cslw> <cbRgFcLcb> <fcMin stored> <fcMin used> <0x0A> <0x0B>
    std::vector<uint32_t> fib;
    std::vector<uint32_t> fcLcb;
    std::string table;
    std::vector<std::tuple<int32_t, int32_t, uint32_t>> pieces; // first cp, end cp, fc field
    std::vector<std::vector<int32_t>> fspas;                    // spid, left, top, right, bottom
    std::vector<int> chpxPages;
    std::vector<int> papxPages;
    struct Run {
        uint32_t chpx;
        std::string kind;
        uint32_t location;
        uint32_t offset;
    };
    std::vector<Run> runs;
    std::vector<std::string> objects;
};

// The folder of the LibreOffice-made fixtures (testdata/doc/make_fixtures.py), made once for
// all test processes of a run (making them starts LibreOffice twice): kept in a folder named by
// the script's content, made under a lock and moved into place whole.
std::string cachedDocFixtures();

// Runs the walker over the file; throws when it fails.
Walk walkFile(const std::string& path);

// What the engine reads of the file, in the walker's terms.
struct EngineRead {
    uint16_t nFib = 0;
    int magic = 0;
    uint16_t pairs = 0;
    uint32_t fcMin = 0;
    bool encrypted = false;
    bool complex = false;
    bool table1 = false;
    bool dataValid = false;
    std::vector<uint32_t> fcLcb;
    std::vector<std::tuple<int32_t, int32_t, uint32_t>> pieces;
    std::vector<std::vector<int32_t>> fspas;
    std::vector<int> chpxPages;
    std::vector<int> papxPages;
    std::vector<Walk::Run> runs; // at the walker's CHPX positions
};

// Opens the file's streams with the engine and reads the FIB, the piece table, the shape
// anchors, both bin tables and the sprms of each CHPX the walk names.
EngineRead readWithEngine(const std::string& path, const Walk& walk);

// Expects every item of the engine's reading to equal the walker's.
void expectSameAsWalker(const Walk& walk, const EngineRead& read);

} // namespace doctest
