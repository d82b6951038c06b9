// The persist directory: entries, runs and the PersistDirectoryAtom it writes.
#include "PptBytes.h"
#include "TestSupport.h"

#include "foundation/Exception.h"
#include "ppt/PersistDirectory.h"
#include "storage/OLEStorage.h"
#include "storage/OLEStream.h"

#include <gtest/gtest.h>

using namespace svtrengine;
using namespace ppttest;

namespace {

Bytes written(PersistDirectory& dir)
{
    // Each call writes into a fresh compound file of its own and returns the bytes of stream PD.
    svtrtest::ScopedTempDir tmp;
    const std::string path = tmp.file("pd.cfb");
    {
        OLEStorage storage;
        storage.create(wide(path));
        OLEStream out;
        EXPECT_TRUE(out.create(storage, L"PD"));
        dir.write(out);
        out.close();
        storage.commit();
    }
    return readStream(path, L"PD");
}

} // namespace

TEST(PersistDirectory, RunsOfConsecutiveIdsWithOffsetsFromTheLengths)
{
    PersistDirectory dir;
    for (uint32_t id : {7u, 1u, 8u, 2u, 3u})
        dir.addEntry(id, 1000 + id);
    // Indexed by persist id; only ids 1, 2, 3, 7 and 8 are read.
    const uint32_t lengths[] = {0, 100, 20, 0, 0, 0, 0, 40, 4};
    for (UserEdits* e : dir.uePointers())
        e->length = lengths[e->persistId];
    EXPECT_EQ(dir.entriesRequired(), 2u);

    // entry(run, n) counts runs from 1.
    PDEntry run = 0;
    EXPECT_EQ(dir.entry(run, 1), pdEntry(1, 3));
    EXPECT_EQ(dir.entry(run, 2), pdEntry(7, 2));
    EXPECT_EQ(dir.entry(run, 3), 0u) << "beyond the last run";

    // Each object advances the offset by its length plus 8. So id 1 is at 0, id 2 at 100 + 8 =
    // 108, id 3 at 108 + 20 + 8 = 136, id 7 at 136 + 0 + 8 = 144, and id 8 at 144 + 40 + 8 = 192.
    // The body is 7 words, 28 bytes.
    const Bytes expected = concat({header(0, 0, 0x1772, 28), le32({pdEntry(1, 3), 0, 108, 136}),
                                   le32({pdEntry(7, 2), 144, 192})});
    EXPECT_EQ(written(dir), expected);
    EXPECT_EQ(dir.maxPersistWritten(), 8u);
}

TEST(PersistDirectory, EntriesAreKeptByIdAndRemovedByIt)
{
    PersistDirectory dir;
    dir.addEntry(5, 1000);
    // A second entry for id 5 is ignored.
    dir.addEntry(5, 200);
    ASSERT_EQ(dir.size(), 1u);
    EXPECT_EQ(dir.entry(5u)->offset, 1000u) << "the first offset given wins";
    EXPECT_EQ(dir.entry(6u), nullptr);

    dir.entry(5u)->recordIndex = 42;
    // Removing an absent id returns 0; removing a present one returns its recordIndex.
    EXPECT_EQ(dir.removePDEntry(9), 0);
    EXPECT_EQ(dir.size(), 1u);
    EXPECT_EQ(dir.removePDEntry(5), 42);
    EXPECT_EQ(dir.size(), 0u);

    dir.addEntry(2, 0);
    dir.addEntry(3, 0);
    PDEntry run = 0;
    EXPECT_EQ(dir.entry(run, 1), pdEntry(2, 2));
    dir.removePDEntry(2);
    EXPECT_EQ(dir.entry(run, 1), pdEntry(3, 1)) << "runs follow removals";
}

TEST(PersistDirectory, IdsOutsideTwentyBitsAreRefused)
{
    PersistDirectory dir;
    // 0 and anything from 0x100000 up are refused, while 0xFFFFF, the largest twenty-bit id, is
    // kept.
    for (uint32_t id : {0u, 0x100000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        EXPECT_THROW(dir.addEntry(id, 0), IOException);
    }
    dir.addEntry(0xFFFFF, 0);
    EXPECT_EQ(dir.size(), 1u);
}

TEST(PersistDirectory, RunsLongerThanOneEntryHoldsAreSplit)
{
    PersistDirectory dir;
    for (uint32_t id = 1; id <= 5000; ++id)
        dir.addEntry(id, 0);
    dir.addEntry(6000, 0);
    // A run holds at most 4095 ids, so ids 1 to 5000 need two entries and 6000 needs a third.
    EXPECT_EQ(dir.entriesRequired(), 3u);
    PDEntry run = 0;
    EXPECT_EQ(dir.entry(run, 1), pdEntry(1, 4095));
    EXPECT_EQ(dir.entry(run, 2), pdEntry(4096, 905));
    EXPECT_EQ(dir.entry(run, 3), pdEntry(6000, 1));

    const Bytes atom = written(dir);
    // After the 8-byte header come 3 run words and 5001 offsets.
    ASSERT_EQ(atom.size(), 8u + 4 * (3 + 5001));
    EXPECT_EQ(get32(atom, 4), 4u * (3 + 5001));
    EXPECT_EQ(get32(atom, 8), pdEntry(1, 4095));
    // The second run word follows the first word and its 4095 offsets, 4096 words in.
    EXPECT_EQ(get32(atom, 8 + 4 * 4096), pdEntry(4096, 905));
    EXPECT_EQ(get32(atom, 8 + 4 * 4096 + 4), 4095u * 8) << "offsets run on across the split";
    EXPECT_EQ(dir.maxPersistWritten(), 6000u);
}

TEST(PersistDirectory, EmptyDirectoryWritesAnEmptyAtom)
{
    PersistDirectory dir;
    EXPECT_EQ(written(dir), header(0, 0, 0x1772, 0));
    EXPECT_EQ(dir.maxPersistWritten(), 0u);
}
