// The document streams over compound files the test writes itself: a missing "WordDocument"
// fails, a missing table or "Data" stream leaves an invalid stream, and the output forms copy
// and patch what the writer asks for.
#include "CompoundFiles.h"
#include "DocBytes.h"
#include "TestSupport.h"

#include "doc/MainStream.h"
#include "doc/TableStream.h"
#include "foundation/Exception.h"
#include "storage/OLEStorage.h"
#include "storage/OLEStream.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace svtrengine;
using namespace doctest;

namespace {

// Fills n bytes with (i * 7 + seed) mod 256, so seeds 1, 3, 5 and 7 give different streams and a
// shifted or missing byte shows; seed 3 starts 3, 10, 17.
Bytes pattern(size_t n, unsigned seed)
{
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>((i * 7 + seed) & 0xFF);
    return out;
}

} // namespace

TEST(DocumentStreams, MissingStreams)
{
    svtrtest::ScopedTempDir dir;
    const std::string noMain = dir.file("nomain.doc");
    // Only a table stream is written, so MainStream's constructor has to throw an IOException
    // naming WordDocument.
    buildCompoundFile(noMain, {{L"1Table", pattern(100, 1)}});
    {
        OLEStorage storage;
        storage.open(wide(noMain));
        try {
            MainStream main(storage);
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << "no exception";
        } catch (const IOException& e) {
            const svstring d = e.description();
            EXPECT_NE(svstring::npos, d.find(L"Error opening stream [WordDocument]")) << std::string(d.begin(), d.end());
        }
    }
    const std::string doc = dir.file("doc.doc");
    FibSpec spec;
    buildCompoundFile(doc, {{L"WordDocument", spec.build()}, {L"1Table", pattern(100, 1)}});
    OLEStorage storage;
    storage.open(wide(doc));
    MainStream main(storage);
    EXPECT_EQ(spec.fcMin(), main.fcMin());
    EXPECT_TRUE(main.valid());
    // sizeValid accepts the stream's exact length and refuses one byte more.
    EXPECT_TRUE(main.sizeValid(static_cast<int>(spec.build().size())));
    EXPECT_FALSE(main.sizeValid(static_cast<int>(spec.build().size()) + 1));
    // Only 1Table exists here: a missing table or Data stream gives an invalid object instead of
    // an exception.
    EXPECT_FALSE(TableStream(storage, L"0Table").valid());
    EXPECT_TRUE(TableStream(storage, L"1Table").valid());
    EXPECT_FALSE(DataStream(storage).valid());
}

TEST(DocumentStreams, OutputsCopyAndPatch)
{
    svtrtest::ScopedTempDir dir;
    const std::string in = dir.file("in.doc"), out = dir.file("out.doc");
    FibSpec spec;
    const Bytes mainBytes = spec.build();
    const Bytes table0 = pattern(9000, 3), table1 = pattern(300, 5), data = pattern(5000, 7);
    buildCompoundFile(in, {{L"WordDocument", mainBytes}, {L"0Table", table0}, {L"1Table", table1}, {L"Data", data}});
    {
        OLEStorage storage;
        storage.open(wide(in));
        storage.create(wide(out));
        MainStream main(storage);
        // Copies the first 700 bytes of WordDocument into the output; the next call copies input
        // bytes 700 to 704, making 705 in all.
        main.write(storage, 700);
        main.write(700u, 5u); // the copy goes on where it stopped
        const unsigned char patch[3] = {0xAA, 0xBB, 0xCC};
        // Overwrites output bytes 10 to 12, already copied, without growing the stream.
        main.write(patch, 10, 3);
        TableStream whole(storage, L"0Table");
        whole.write(storage);
        TableStream ranges(storage, L"1Table");
        ASSERT_TRUE(ranges.create(storage));
        // Builds 1Table from input 0 to 49, the two marks at 50 and 51, then input 250 to the end
        // (50 bytes), and last overwrites output bytes 0 and 1 with the marks: 102 bytes.
        ranges.write(0u, 50u);
        const unsigned char mark[2] = {1, 2};
        ranges.write(mark, 2);
        ranges.write(250u);
        ranges.write(mark, 0u, 2u);
        // Ranges past the 300-byte input throw: a start of 301, or 11 bytes from 290, which would
        // end at 301.
        EXPECT_THROW(ranges.write(301u), IOException);
        EXPECT_THROW(ranges.write(290u, 11u), IOException);
        DataStream dataStream(storage);
        dataStream.write(storage);
        // Commits while the streams still exist; the checks below read the output file after the
        // block has closed the storage.
        storage.commit();
    }
    Bytes expectedMain(mainBytes.begin(), mainBytes.begin() + 705);
    expectedMain[10] = 0xAA;
    expectedMain[11] = 0xBB;
    expectedMain[12] = 0xCC;
    EXPECT_EQ(expectedMain, streamOf(out, L"WordDocument"));
    EXPECT_EQ(table0, streamOf(out, L"0Table"));
    Bytes expected1(table1.begin(), table1.begin() + 50);
    expected1.push_back(1);
    expected1.push_back(2);
    expected1.insert(expected1.end(), table1.begin() + 250, table1.end());
    expected1[0] = 1;
    expected1[1] = 2;
    EXPECT_EQ(expected1, streamOf(out, L"1Table"));
    EXPECT_EQ(data, streamOf(out, L"Data"));
}
