/*
 * Compares the engine's reading of a Word 97-2003 file with an outside walker's. cachedDocFixtures
 * makes or reuses the fixture folder, keyed by the script's content and guarded by a file lock.
 * walkFile runs doc_walker.py and parses its output, one record per line, into a Walk.
 * readWithEngine opens the same file through OLEStorage and the document streams and fills an
 * EngineRead in the same shapes, classifying the runs at the CHPX offsets the walk names.
 * expectSameAsWalker then compares the two item by item, so the walk must be made before the
 * engine's read.
 */
#include "DocFileCheck.h"

#include "TestSupport.h"

#include "doc/BinTable.h"
#include "doc/CharSPRMs.h"
#include "doc/FileShapeAddress.h"
#include "doc/MainStream.h"
#include "doc/PieceTable.h"
#include "doc/TableStream.h"
#include "storage/OLEStorage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <sstream>
#include <stdexcept>

using namespace svtrengine;

namespace doctest {

std::string cachedDocFixtures()
{
    const std::string script = svtrtest::testdataDir() + "/doc/make_fixtures.py";
    const std::vector<unsigned char> bytes = svtrtest::readFile(script);
    const std::string root = "/tmp/svtr-fixture-cache";
    // The folder is named by the std::hash of the script's bytes, so an edited script gets a new
    // folder and an unchanged one reuses the old.
    const std::string folder =
        root + "/doc-" + std::to_string(std::hash<std::string>()(std::string(bytes.begin(), bytes.end())));
    // EEXIST is accepted because another test process may have made the root first.
    if (mkdir(root.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make " + root);
    // An exclusive flock on a shared lock file makes the check-and-make below one step across
    // processes; closing the descriptor releases it.
    const int lock = open((root + "/doc.lock").c_str(), O_RDWR | O_CREAT, 0600);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        if (lock >= 0)
            close(lock);
        throw std::runtime_error("cannot lock the fixture cache");
    }
    struct stat info;
    // Only a missing folder leads to a build; an existing one is taken as finished because it can
    // only appear through the rename below.
    if (stat(folder.c_str(), &info) != 0) {
        const std::string work = folder + ".work";
        // A .work folder left by an earlier failed run is removed so the script starts from an
        // empty one.
        svtrtest::run("rm -rf " + svtrtest::shellQuote(work));
        const auto result = svtrtest::run(std::string(svtrtest::python()) + " " + svtrtest::shellQuote(script) + " " +
                                          svtrtest::shellQuote(work) + " 2>&1");
        // rename puts the finished folder in place in one step; on failure the .work folder stays
        // and the message carries the script's merged output.
        if (result.exitCode != 0 || rename(work.c_str(), folder.c_str()) != 0) {
            close(lock);
            throw std::runtime_error("make_fixtures.py failed: " + result.output);
        }
    }
    close(lock);
    return folder;
}

Walk walkFile(const std::string& path)
{
    const svtrtest::CommandResult r = svtrtest::run(
        std::string(svtrtest::python()) + " " +
        svtrtest::shellQuote(svtrtest::sourceDir() + "/engine/doc/tests/doc_walker.py") + " " +
        svtrtest::shellQuote(path) + " 2>&1");
    // stderr is merged into the output by 2>&1, so the exception shows the walker's error text.
    if (r.exitCode != 0)
        throw std::runtime_error("doc_walker.py: " + r.output);
    Walk w;
    std::istringstream lines(r.output);
    std::string line;
    // Each line begins with a keyword naming the record; the rest is read with >> into the
    // matching Walk field.
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "fib") {
            uint32_t v;
            while (in >> v)
                w.fib.push_back(v);
        } else if (kind == "fclcb") {
            // The index i is read and dropped: the values are appended in output order, so the
            // walker has to print the fc/lcb words in index order from 0 for them to line up with
            // the engine's.
            uint32_t i, v;
            in >> i >> v;
            w.fcLcb.push_back(v);
        } else if (kind == "table") {
            in >> w.table;
        } else if (kind == "piece") {
            int32_t a, b;
            uint32_t fc;
            in >> a >> b >> fc;
            w.pieces.emplace_back(a, b, fc);
        } else if (kind == "fspa") {
            std::vector<int32_t> f(5);
            for (int32_t& v : f)
                in >> v;
            w.fspas.push_back(f);
        } else if (kind == "chpxpage" || kind == "papxpage") {
            int p;
            in >> p;
            (kind == "chpxpage" ? w.chpxPages : w.papxPages).push_back(p);
        } else if (kind == "run") {
            Walk::Run run;
            in >> run.chpx >> run.kind >> run.location >> run.offset;
            w.runs.push_back(run);
        } else if (kind == "object") {
            std::string name;
            in >> name;
            w.objects.push_back(name);
        } else {
            // An unknown keyword throws, so a changed walker output is not silently skipped; an
            // empty line leaves kind empty and throws too.
            throw std::runtime_error("doc_walker.py printed: " + line);
        }
    }
    return w;
}

EngineRead readWithEngine(const std::string& path, const Walk& walk)
{
    EngineRead r;
    OLEStorage storage;
    storage.open(svstring(path.begin(), path.end()));
    MainStream main(storage);
    const FileInfoBlock& fib = main.fib();
    r.nFib = fib.nFib();
    r.magic = main.magicRevised();
    r.pairs = fib.NumFcLcbPairs();
    r.fcMin = main.fcMin();
    r.encrypted = main.encryptedFile();
    r.complex = main.complexFile();
    r.table1 = main.whichTable();
    DataStream data(storage);
    r.dataValid = data.valid();
    // Behind the FIB's first 68 bytes an encrypted file is ciphered: nothing there to compare.
    if (r.encrypted)
        return r;
    // Reads 2 * pairs words, the fc and lcb of each pair in turn, which is the order the walker's
    // fclcb records arrive in.
    for (int i = 0; i < 2 * r.pairs; ++i)
        r.fcLcb.push_back(main.fclcbIndex(i));

    TableStream table(storage, r.table1 ? L"1Table" : L"0Table");
    if (!table.valid())
        throw std::runtime_error("no table stream");
    PieceTable pieces;
    pieces.read(&table, main.fclcbIndex(FileInfoBlock::fcClx), main.fclcbIndex(FileInfoBlock::lcbClx));
    // The CP array holds one more entry than the piece descriptors, so cps()[i + 1] is the end of
    // piece i; CPs 0, 40, 100 give the tuples (0, 40, fc0) and (40, 100, fc1).
    for (size_t i = 0; i < pieces.pcds().size(); ++i)
        r.pieces.emplace_back(pieces.cps()[i], pieces.cps()[i + 1], pieces.pcds()[i].fc);

    // Both anchor tables, main text first and then headers, are read into one object before
    // entries() is taken, and that list is compared with the walker's as a whole.
    FileShapeAddress shapes;
    shapes.read(&table, static_cast<int>(main.fclcbIndex(FileInfoBlock::fcPlcSpaMom)),
                static_cast<int>(main.fclcbIndex(FileInfoBlock::lcbPlcSpaMom)));
    shapes.read(&table, static_cast<int>(main.fclcbIndex(FileInfoBlock::fcPlcSpaHdr)),
                static_cast<int>(main.fclcbIndex(FileInfoBlock::lcbPlcSpaHdr)));
    for (const FileShapeAddress::FSPA& f : shapes.entries())
        r.fspas.push_back({f.spid, f.xaLeft, f.yaTop, f.xaRight, f.yaBottom});

    // Each lcb is the word right after its fc, so fcPlcfBteChpx + 1 indexes the bin table's
    // length.
    BinTable chpx(&table, main.fclcbIndex(FileInfoBlock::fcPlcfBteChpx),
                  main.fclcbIndex(FileInfoBlock::fcPlcfBteChpx + 1));
    for (int i = 0; i < chpx.size(); ++i)
        r.chpxPages.push_back(chpx.pageNumber(i));
    BinTable papx(&table, main.fclcbIndex(FileInfoBlock::fcPlcfBtePapx),
                  main.fclcbIndex(FileInfoBlock::fcPlcfBtePapx + 1));
    for (int i = 0; i < papx.size(); ++i)
        r.papxPages.push_back(papx.pageNumber(i));

    // Runs come from the walk: at each CHPX offset the walker reported, the sprms are parsed and
    // tested for OLE2, then data, then picture, else plain, so a CHPX with several flags gets the
    // first kind that matches.
    for (const Walk::Run& run : walk.runs) {
        const CharSPRMs s(&main, static_cast<int>(run.chpx));
        const std::string kind = s.isOLE2() ? "ole" : s.isData() ? "data" : s.isPicture() ? "picture" : "plain";
        r.runs.push_back(Walk::Run{run.chpx, kind, s.picLocation(), s.picLocationOffset()});
    }
    return r;
}

void expectSameAsWalker(const Walk& walk, const EngineRead& read)
{
    // The assertion stops the test unless the fib record has the nine values the header lists,
    // since the indexes below would otherwise read past it.
    ASSERT_EQ(9u, walk.fib.size());
    EXPECT_EQ(walk.fib[0], read.nFib);
    // magic is an int; the cast keeps only its low 16 bits, the width of fibRgW[1].
    EXPECT_EQ(walk.fib[1], static_cast<uint32_t>(static_cast<uint16_t>(read.magic)));
    EXPECT_EQ(walk.fib[4], read.pairs);
    // fib[6] is the fcMin the walker uses, not the stored one in fib[5], matching the engine's
    // rule that moves the text start 512 bytes on when its first byte is zero.
    EXPECT_EQ(walk.fib[6], read.fcMin);
    // fib[7] and fib[8] are the FIB's bytes 0x0A and 0x0B: 0x04 of the first marks complex, 0x01
    // and 0x02 of the second mark encrypted and table 1.
    EXPECT_EQ((walk.fib[8] & 0x01) != 0, read.encrypted);
    EXPECT_EQ((walk.fib[7] & 0x04) != 0, read.complex);
    EXPECT_EQ((walk.fib[8] & 0x02) != 0, read.table1);
    // readWithEngine stops after the flags for an encrypted file, so the remaining lists are empty
    // there and skipped.
    if (read.encrypted)
        return;
    EXPECT_EQ(walk.table == "1Table", read.table1);
    EXPECT_EQ(walk.fcLcb, read.fcLcb);
    EXPECT_EQ(walk.pieces, read.pieces);
    EXPECT_EQ(walk.fspas, read.fspas);
    EXPECT_EQ(walk.chpxPages, read.chpxPages);
    EXPECT_EQ(walk.papxPages, read.papxPages);
    // Sizes are asserted first so the indexing below stays in range.
    ASSERT_EQ(walk.runs.size(), read.runs.size());
    for (size_t i = 0; i < walk.runs.size(); ++i) {
        // The CHPX offset in each message tells which run differs.
        EXPECT_EQ(walk.runs[i].kind, read.runs[i].kind) << "CHPX at " << walk.runs[i].chpx;
        EXPECT_EQ(walk.runs[i].location, read.runs[i].location) << "CHPX at " << walk.runs[i].chpx;
        EXPECT_EQ(walk.runs[i].offset, read.runs[i].offset) << "CHPX at " << walk.runs[i].chpx;
    }
}

} // namespace doctest
