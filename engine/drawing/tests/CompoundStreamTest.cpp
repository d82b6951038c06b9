// The record and blip-store paths that read or write compound-file streams themselves.
#include "RecordBytes.h"
#include "TestSupport.h"

#include "drawing/FileBlipStoreEntry.h"
#include "drawing/RecordList.h"
#include "storage/OLEStorage.h"
#include "storage/OLEStream.h"

#include <gtest/gtest.h>

using namespace svtrengine;
using namespace drawingtest;

namespace {

// Widens each byte to one wide character, which is enough for the ASCII paths used here.
svstring wide(const std::string& s) { return svstring(s.begin(), s.end()); }

// Runs extract_stream.py to copy the named stream into a temporary file and returns its bytes. A
// nonzero exit throws with the script's output.
Bytes streamOf(const std::string& file, const std::string& name, const svtrtest::ScopedTempDir& tmp)
{
    const std::string out = tmp.file("extracted.bin");
    const svtrtest::CommandResult r = svtrtest::run(
        std::string(svtrtest::python()) + " " + svtrtest::shellQuote(svtrtest::testdataDir() + "/drawing/extract_stream.py")
        + " " + svtrtest::shellQuote(file) + " " + svtrtest::shellQuote(name) + " " + svtrtest::shellQuote(out));
    if (r.exitCode != 0)
        throw std::runtime_error("extract_stream.py: " + r.output);
    return svtrtest::readFile(out);
}

} // namespace

TEST(CompoundStream, RecordsCopiedFromTheInputStreamGiveTheSameBytes)
{
    svtrtest::ScopedTempDir tmp;
    const std::string input = svtrtest::testdataDir() + "/drawing/shapes.ppt";
    const std::string output = tmp.file("out.ppt");
    {
        // The input file is opened and the output file created in the same storage object, and one
        // OLEStream is opened for reading and created for writing.
        OLEStorage storage;
        storage.open(wide(input));
        storage.create(wide(output));
        OLEStream stream;
        ASSERT_TRUE(stream.open(storage, L"PowerPoint Document"));
        ASSERT_TRUE(stream.create(storage, L"PowerPoint Document"));
        OLEStreamInputStream in(stream);
        RecordList list;
        RecordList::readStream(in, RecordList::streamSize(in), list.records());
        OLEStreamOutputStream out(stream);
        uint64_t written = 0;
        for (const Record* r : list.records())
            written += r->write(out, stream, true, nullptr, 0, 0); // bodies through the stream pair
        // The bytes reported as written must add up to the input stream's full size.
        EXPECT_EQ(written, stream.size());
        stream.close();
        // The commit happens inside the scope, so the output file is complete before it is
        // extracted below.
        storage.commit();
    }
    EXPECT_EQ(streamOf(output, "PowerPoint Document", tmp), streamOf(input, "PowerPoint Document", tmp));
}

TEST(CompoundStream, BlipStoreEntryRewrittenInPlaceInATable)
{
    svtrtest::ScopedTempDir tmp;
    const std::string output = tmp.file("table.cfb");
    const Bytes body = {5, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 100, 0, 0, 0,
                        1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    {
        OLEStorage storage;
        storage.create(wide(output));
        OLEStream table;
        ASSERT_TRUE(table.create(storage, L"1Table"));
        // 200 bytes of 0xEE mark every byte that writeTable must leave alone.
        const Bytes zeros(200, 0xEE);
        table.write(zeros.data(), static_cast<unsigned int>(zeros.size()));

        MemoryInputStream in(body.data(), body.size());
        FileBlipStoreEntry entry;
        entry.read(&in);
        entry.type(msoblipJPEG);
        // With offset 100, the header lands at bytes 92 to 99 and the 36-byte body at bytes 100 to
        // 135.
        entry.tableOffset(100);
        entry.writeTable(table);
        table.close();
        storage.commit();
    }
    const Bytes written = streamOf(output, "1Table", tmp);
    ASSERT_EQ(written.size(), 200u);
    EXPECT_EQ(Bytes(written.begin() + 92, written.begin() + 100), (Bytes{0x52, 0x00, 0x07, 0xF0, 0x24, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Bytes(written.begin() + 100, written.begin() + 136), body);
    // The bytes on either side of the written range keep their fill value.
    EXPECT_EQ(written[91], 0xEE);
    EXPECT_EQ(written[136], 0xEE);
}
