// A Word-saved document of the shared corpus read through the engine's document streams and
// compared with the independent walker: a 164-pair FIB whose text begins 512 bytes after
// fcMin, one 8-bit piece, and four embedded-object runs naming their ObjectPool storages.
#include "DocFileCheck.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace doctest;

TEST(CorpusDoc, Bug47731ReadsAsTheWalkerReadsIt)
{
    const std::string path = svtrtest::corpusDir() + "/poi/Bug47731.doc";
    ASSERT_TRUE(svtrtest::fileExists(path)) << path;
    const Walk walk = walkFile(path);
    const EngineRead read = readWithEngine(path, walk);
    expectSameAsWalker(walk, read);

    EXPECT_EQ(0x6A62, read.magic);
    EXPECT_EQ(0xC1, read.nFib);
    EXPECT_EQ(164, read.pairs);
    EXPECT_EQ(0x600u, walk.fib[5]);
    EXPECT_EQ(0x800u, read.fcMin);
    EXPECT_FALSE(read.encrypted);
    EXPECT_FALSE(read.complex);
    ASSERT_EQ(1u, read.pieces.size());
    EXPECT_EQ(0, std::get<0>(read.pieces[0]));
    EXPECT_EQ(121, std::get<1>(read.pieces[0]));
    // 8-bit text at byte 0x800.
    EXPECT_EQ(0x40000000u | (0x800u * 2), std::get<2>(read.pieces[0]));

    std::vector<std::string> named;
    for (const Walk::Run& run : read.runs)
        if (run.kind == "ole")
            named.push_back("_" + std::to_string(run.location));
    EXPECT_EQ(std::vector<std::string>({"_1307178611", "_1307178755", "_1307178844", "_1307178926"}), named);
    for (const std::string& name : named)
        EXPECT_NE(walk.objects.end(), std::find(walk.objects.begin(), walk.objects.end(), name)) << name;
}
