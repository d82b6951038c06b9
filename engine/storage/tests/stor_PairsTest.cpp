// Storage pairs, stream pairs with their byte-stream adapters, and the named-stream and
// compound-file bases.
#include "stor_TestHelpers.h"

#include "foundation/Exception.h"
#include "storage/CompoundFile.h"
#include "storage/OLEStorage.h"
#include "storage/OLEStream.h"
#include "storage/StreamPair.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace svtrengine;
using namespace stortest;

namespace {

// Stream name made of the character 0x0005 followed by "SummaryInformation". The copy cases below
// expect it to survive every copy.
const std::wstring kSummary = std::wstring(L"\x0005") + L"SummaryInformation";

// The top-level element names of a compound file, read back through the storage layer.
std::set<std::wstring> topLevelNames(const std::string& path)
{
    // Opens only the read side of a pair and lists its root through EnumElements. The pair goes
    // out of scope when the function returns.
    OLEStorage pair;
    pair.open(fromUTF8Path(path));
    IEnumSTATSTG* e = nullptr;
    EXPECT_EQ(0, pair.pRStorage()->EnumElements(0, nullptr, 0, &e));
    std::set<std::wstring> names;
    STATSTG stat = {};
    // Next returns 0 while it yields an element. Each returned name is owned by the caller and
    // freed with delete[] before the next call.
    while (e->Next(1, &stat, nullptr) == 0) {
        names.insert(stat.pwcsName);
        delete[] stat.pwcsName;
    }
    delete e;
    return names;
}

// The detail text of an engine exception, and its code.
template <typename Fn>
std::pair<int, std::wstring> thrownDetail(Fn fn)
{
    // Returns the exception's code and detail text, or "(no detail)" when it has none. If nothing
    // is thrown, it returns -1 and "(nothing thrown)", so text comparisons fail visibly.
    // Exceptions other than Exception propagate.
    try {
        fn();
    } catch (const Exception& e) {
        return {e.code(), e.detail() ? e.detail()->description() : L"(no detail)"};
    }
    return {-1, L"(nothing thrown)"};
}

bool contains(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

// Gives each test a temporary directory for the compound files it builds.
class PairsTest : public ::testing::Test {
protected:
    svtrtest::ScopedTempDir dir;
};

// By the expected sets, copyInterfaces copies the summary stream and the ObjectPool,
// ObjectPoolBackup and MBD storages, and leaves out streams such as "Current User", "PowerPoint
// Document", "Pictures", "Data", "1Table" and the document summary. skipObjectPool drops both
// object pool storages. dropListedMBD drops only the MBD names in the list, and a null list drops
// none.
TEST_F(PairsTest, CopyInterfacesLeavesOutWhatDriversWrite)
{
    std::vector<Element> presentation = {
        {L"Current User", "u"},         {L"PowerPoint Document", "d"}, {L"Pictures", "p"},
        {kSummary, "s"},                {L"ObjectPool/_1/Ole", "o"},   {L"ObjectPoolBackup/x", "b"},
        {L"MBD0001ABCD/Ole", "m"},      {L"MBDX/Ole", "x"},            {L"Data", "data stream"},
        {std::wstring(L"\x0005") + L"DocumentSummaryInformation", "ds"}, {L"1Table", "t"},
    };
    // Only this MBD storage is listed, so "MBDX" must survive the "drop listed MBD" case.
    std::vector<svstring> listed = {L"MBD0001ABCD"};
    struct Case {
        const char* what;
        std::vector<Element> input;
        bool skipObjectPool, dropListedMBD;
        std::vector<svstring>* names;
        std::set<std::wstring> expected;
    } cases[] = {
        {"plain", presentation, false, false, nullptr,
         {kSummary, L"ObjectPool", L"ObjectPoolBackup", L"MBD0001ABCD", L"MBDX"}},
        {"skip object pool", presentation, true, false, nullptr, {kSummary, L"MBD0001ABCD", L"MBDX"}},
        {"drop listed MBD", presentation, false, true, &listed, {kSummary, L"ObjectPool", L"ObjectPoolBackup", L"MBDX"}},
        {"drop with no list", presentation, false, true, nullptr,
         {kSummary, L"ObjectPool", L"ObjectPoolBackup", L"MBD0001ABCD", L"MBDX"}},
        // Names compare without regard to case: copying it would replace the driver's own "Data".
        {"lower-case data is the driver's stream", {{L"data", "x"}, {L"WordDocument", "w"}, {L"Other", "o"}}, false,
         false, nullptr, {L"Other"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case reuses the same two paths, so buildCompoundFile and create overwrite the
        // previous case's files.
        std::string source = dir.file("in.cfb"), target = dir.file("out.cfb");
        buildCompoundFile(source, c.input);
        {
            OLEStorage pair;
            pair.open(fromUTF8Path(source));
            pair.create(fromUTF8Path(target));
            pair.copyInterfaces(c.skipObjectPool, c.dropListedMBD, c.names);
            pair.commit();
        }
        EXPECT_EQ(c.expected, topLevelNames(target));
    }
    // unnamedStream is called on a pair that was never opened. The expected results are true for
    // the empty name and "Current Users", and false for "current user" and "Workbook".
    OLEStorage pair;
    EXPECT_TRUE(pair.unnamedStream(L""));
    EXPECT_FALSE(pair.unnamedStream(L"current user"));
    EXPECT_TRUE(pair.unnamedStream(L"Current Users"));
    EXPECT_FALSE(pair.unnamedStream(L"Workbook"));
}

// subStorage is true only for an existing storage, not for a stream or a missing name. The listing
// checks show that copySubStorage places the sub-storage's children at the target's top level,
// copying nested storages such as "Inner" with their streams.
TEST_F(PairsTest, SubStorageTestsAndCopies)
{
    std::string source = dir.file("dual.cfb"), target = dir.file("out.cfb");
    buildCompoundFile(source, {{L"PP97_DUALSTORAGE/PowerPoint Document", patternBytes(6000, 1)},
                               {L"PP97_DUALSTORAGE/Inner/Leaf", "leaf"},
                               {L"Stream", "s"}});
    OLEStorage pair;
    pair.open(fromUTF8Path(source));
    EXPECT_TRUE(pair.subStorage(L"PP97_DUALSTORAGE"));
    EXPECT_FALSE(pair.subStorage(L"Stream"));  // a stream is no storage
    EXPECT_FALSE(pair.subStorage(L"Missing"));
    pair.create(fromUTF8Path(target));
    EXPECT_FALSE(pair.copySubStorage(L"Missing"));
    EXPECT_TRUE(pair.copySubStorage(L"PP97_DUALSTORAGE"));
    // A missing element makes copy throw, and the detail names the element in brackets.
    std::pair<int, std::wstring> missing = thrownDetail([&] { pair.copy(L"Missing"); });
    EXPECT_EQ(L"copying element [Missing]", missing.second);
    pair.commit();
    std::string listing = oleListing(target);
    EXPECT_NE(std::string::npos, listing.find("storage [\"Inner\"]")) << listing;
    EXPECT_NE(std::string::npos, listing.find("stream [\"Inner\", \"Leaf\"] 4")) << listing;
    EXPECT_TRUE(oleStreamEquals(target, "PowerPoint Document", patternBytes(6000, 1)));
}

// Each case writes the first bytes of the ObjInfo stream of object "_42". 0x40 and 0x41 in the low
// byte give an icon, while 0x00 and 0x20 do not. A one-byte stream also gives no icon, and so do
// an object without ObjInfo and an object that is absent.
TEST_F(PairsTest, EmbeddedObjectIconFlag)
{
    const std::wstring objInfo = std::wstring(L"\x0003") + L"ObjInfo";
    struct Case {
        std::string word;
        bool icon;
    } cases[] = {{std::string("\x40\x00", 2), true},  {std::string("\x41\x00", 2), true},
                 {std::string("\x00\x00", 2), false}, {std::string("\x20\x00", 2), false},
                 {std::string("\x40", 1), false}};
    for (const Case& c : cases) {
        // Labels any failure with the hex of the bytes under test.
        SCOPED_TRACE(hexOf(c.word));
        std::string path = dir.file("icon.cfb");
        buildCompoundFile(path, {{L"ObjectPool/_42/" + objInfo, c.word}, {L"ObjectPool/_43/Ole", "x"}});
        OLEStorage pair;
        pair.open(fromUTF8Path(path));
        EXPECT_EQ(c.icon, pair.isEOIcon(L"_42"));
        EXPECT_FALSE(pair.isEOIcon(L"_43"));  // no ObjInfo
        EXPECT_FALSE(pair.isEOIcon(L"_44"));  // no object
    }
}

// A missing file and a file that is not a compound file both make open throw code 1 with the path
// in the detail. pRStorage then throws, so a failed open leaves no read side.
TEST_F(PairsTest, FailuresNameTheOperationAndPath)
{
    std::string jpeg = dir.file("picture.jpg");
    svtrtest::writeFile(jpeg, std::string("\xFF\xD8\xFF\xE0 JFIF and nothing more", 26));
    for (const std::string& path : {dir.file("missing.ppt"), jpeg}) {
        svstring wide = fromUTF8Path(path);
        OLEStorage pair;
        std::pair<int, std::wstring> d = thrownDetail([&] { pair.open(wide); });
        EXPECT_EQ(1, d.first);
        EXPECT_TRUE(contains(d.second, L"opening storage [" + wide + L"]")) << d.second;
        std::pair<int, std::wstring> r = thrownDetail([&] { pair.pRStorage(); });
        EXPECT_EQ(L"Invalid read stream handle", r.second);
    }

    // Where the write fails: below a regular file (at once), on a full disk (when written).
    svstring below = fromUTF8Path(jpeg + "/out.ppt");
    OLEStorage blocked;
    try {
        blocked.create(below);
        ADD_FAILURE() << "created below a regular file";
    } catch (const OLEStorageException& e) {
        EXPECT_EQ(1, e.code());
        EXPECT_TRUE(contains(e.detail()->description(), L"creating storage [" + below + L"]"));
    }
    // The failed create leaves no write side to hand out.
    EXPECT_EQ(L"Invalid write stream handle", thrownDetail([&] { blocked.pWStorage(); }).second);

    OLEStorage full;
    // Creating on /dev/full succeeds and yields a write side. The pair has only a write side, so
    // asking for the read side still throws.
    full.create(L"/dev/full");
    EXPECT_NE(nullptr, full.pWStorage());
    EXPECT_EQ(L"Invalid read stream handle", thrownDetail([&] { full.pRStorage(); }).second);
    Stream data(L"Data");
    data.create(full);
    std::string bytes = patternBytes(50000, 3);
    data.write(bytes.data(), static_cast<unsigned int>(bytes.size()));
    data.close();
    // The full device is only reported when the pair commits, and the detail there names the
    // create path.
    try {
        full.commit();
        ADD_FAILURE() << "a full disk was reported as success";
    } catch (const OLEStorageException& e) {
        EXPECT_EQ(1, e.code());
        EXPECT_TRUE(contains(e.detail()->description(), L"creating storage [/dev/full]")) << e.description();
    }
}

// A CompoundFile opens its input at construction and never creates its output unless asked, which
// the check on "out" confirms. Opening a missing stream throws and leaves the Stream invalid.
// Asking for the write side of a file that only has input throws "Invalid write stream handle".
TEST_F(PairsTest, NamedStreamsAndCompoundFiles)
{
    std::string doc = dir.file("word.doc"), out = dir.file("never.doc");
    buildCompoundFile(doc, {{L"WordDocument", patternBytes(100, 7)}});
    {
        CompoundFile file(fromUTF8Path(doc), fromUTF8Path(out));
        Stream missing(L"PowerPoint Document");
        EXPECT_EQ(L"Error opening stream [PowerPoint Document]",
                  thrownDetail([&] { missing.open(file.oleStorage()); }).second);
        EXPECT_FALSE(missing.valid());
        Stream word(L"WordDocument");
        EXPECT_TRUE(word.open(file.oleStorage()));
        EXPECT_TRUE(word.valid());
        EXPECT_EQ(0u, word.tell());
        EXPECT_EQ(L"Invalid write stream handle", thrownDetail([&] { word.create(file.oleStorage()); }).second);
    }
    EXPECT_FALSE(svtrtest::fileExists(out));  // create was never called

    svstring nowhere = fromUTF8Path(dir.file("nowhere.doc"));
    // A missing input makes the CompoundFile constructor itself throw, with the input path in the
    // detail.
    std::pair<int, std::wstring> d = thrownDetail([&] { CompoundFile file(nowhere, fromUTF8Path(out)); });
    EXPECT_TRUE(contains(d.second, L"opening storage [" + nowhere + L"]")) << d.second;
}

// Trim rewrites the file at the same path, and the element listing must not change. The file holds
// a stream larger than one block, a nested storage whose name is not ASCII, and an empty stream.
TEST_F(PairsTest, TrimRewritesTheFileInPlace)
{
    std::string path = dir.file("trim.cfb");
    buildCompoundFile(path, {{L"Big", patternBytes(9000, 2)}, {L"Sub/Leaf \u00e9", "leaf"}, {L"Empty", "", true}});
    std::string before = oleListing(path);
    OLEStorage pair;
    pair.Trim(fromUTF8Path(path));
    EXPECT_EQ(before, oleListing(path));
}

// Holds the pair and stream in unique_ptrs so that finishAndExpectOut can tear them down in a
// fixed order.
class StreamPairTest : public PairsTest {
protected:
    // An input holding stream "In" with the given bytes, and an output, paired.
    void pairWith(const std::string& bytes)
    {
        source = dir.file("in.cfb");
        target = dir.file("out.cfb");
        buildCompoundFile(source, {{L"In", bytes}});
        pair.reset(new OLEStorage);
        pair->open(fromUTF8Path(source));
        pair->create(fromUTF8Path(target));
        stream.reset(new OLEStream);
        // An ASSERT inside this helper only returns from the helper, so a failed open leaves the
        // test running with the failure recorded.
        ASSERT_TRUE(stream->open(*pair, L"In"));
        ASSERT_TRUE(stream->create(*pair, L"Out"));
    }

    // Ends the pair and gives the bytes written to "Out".
    void finishAndExpectOut(const std::string& expected)
    {
        // The stream is closed and destroyed before the pair commits, and the pair is destroyed
        // before the target is reread.
        stream->close();
        stream.reset();
        pair->commit();
        pair.reset();
        EXPECT_TRUE(oleStreamEquals(target, "Out", expected));
    }

    std::string source, target;
    std::unique_ptr<OLEStorage> pair;
    std::unique_ptr<OLEStream> stream;
};

// Per the expectations, sizeValid accepts any size up to the stream's 100 bytes, including zero
// and negative values. A read of 10 bytes at 96, where only 4 remain, throws and leaves the
// position at 96. The origin used in seek(0, 2) is the end, so tell becomes 100.
TEST_F(StreamPairTest, SizesReadsAndPositions)
{
    pairWith(patternBytes(100, 1));
    EXPECT_TRUE(stream->sizeValid(100));
    EXPECT_FALSE(stream->sizeValid(101));
    EXPECT_TRUE(stream->sizeValid(0));
    EXPECT_TRUE(stream->sizeValid(-5));
    unsigned int count = 99;
    stream->read(nullptr, 0, &count);
    EXPECT_EQ(0u, count);
    stream->seek(96, 0);
    char buffer[10];
    std::pair<int, std::wstring> d = thrownDetail([&] { stream->read(buffer, 10); });
    EXPECT_TRUE(contains(d.second, L"reading 0 bytes from stream")) << d.second;
    EXPECT_EQ(96u, stream->tell());
    stream->seek(0, 2);
    EXPECT_EQ(100u, stream->tell());

    stream->write("abcdefgh", 8);
    EXPECT_EQ(8u, stream->tellWrite());
    // Writes "XY" at offset 2 over "cd". The write position becomes 2 + 2 = 4, and the 8 bytes
    // already written are kept, giving "abXYefgh".
    stream->write("XY", 2, 2);
    EXPECT_EQ(4u, stream->tellWrite());
    finishAndExpectOut("abXYefgh");
}

// copy(offset) copies from offset to the end of the input. copy(offset, length) returns the number
// of bytes copied. The sizes sit at and just past 0x10000 (65536) to reach the chunk edges named
// by the cases.
TEST_F(StreamPairTest, CopiesRangesAndToTheEnd)
{
    struct Case {
        const char* what;
        std::size_t size;
        int offset;
        long length;  // -1: copy to the end
    } cases[] = {
        {"nothing", 50, 10, 0},
        {"a range in one chunk", 0x30000, 5, 0x20000},
        {"to the end, a full chunk and a short one", 0x10000 + 10, 0, -1},
        {"to the end, a full chunk and an empty one", 0x10000, 0, -1},
        {"to the end from inside", 300, 250, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = patternBytes(c.size, 9);
        pairWith(bytes);
        std::string expected;
        if (c.length < 0) {
            stream->copy(static_cast<unsigned int>(c.offset));
            expected = bytes.substr(c.offset);
        } else {
            EXPECT_EQ(static_cast<unsigned int>(c.length),
                      stream->copy(static_cast<unsigned int>(c.offset), static_cast<unsigned int>(c.length)));
            expected = bytes.substr(c.offset, c.length);
        }
        finishAndExpectOut(expected);
    }
}

// The first byte is set to 0xFF so that read() must return 255 and not -1, its end-of-stream
// value. Seeking 10 back from the end of 20000 bytes lands at 19990, so a 64-byte read returns
// only 10. At the end, read returns 0 and read() returns -1.
TEST_F(StreamPairTest, AdaptersFollowTheByteStreamContract)
{
    std::string bytes = patternBytes(20000, 4);
    bytes[0] = '\xFF';
    pairWith(bytes);
    OLEStreamInputStream in(*stream);
    EXPECT_EQ(255, in.read());
    in.seek(-10, 2);
    unsigned char buffer[64];
    EXPECT_EQ(10u, in.read(buffer, sizeof buffer));  // a short count at the end
    EXPECT_EQ(0, std::memcmp(buffer, bytes.data() + bytes.size() - 10, 10));
    EXPECT_EQ(0u, in.read(buffer, sizeof buffer));
    EXPECT_EQ(-1, in.read());
    EXPECT_EQ(20000, in.tell());
    in.seek(1, 0);

    OLEStreamOutputStream out(*stream);
    // After seek(1, 0), the copy moves the remaining 19999 input bytes to "Out" through the
    // adapters.
    EXPECT_EQ(19999u, copyBytes(in, out));
    // 0x141 keeps only its low byte 0x41, 'A', which is appended after the copied bytes.
    out.write(0x141);  // the low 8 bits
    finishAndExpectOut(bytes.substr(1) + "A");
}


// The same walk over a StreamPair holding 'bytes' (a 300-byte pattern), whichever backs it: the
// compound-file pair and the one in memory must agree on every result and every error.
void walkStreamPair(const StreamPair& s, const std::string& bytes)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    EXPECT_EQ(300u, s.size());
    EXPECT_EQ(at(0), s.readByte());
    EXPECT_EQ(at(1) | (at(2) << 8), s.read16());
    EXPECT_EQ(static_cast<uint32_t>(at(3)) | (static_cast<uint32_t>(at(4)) << 8) |
                  (static_cast<uint32_t>(at(5)) << 16) | (static_cast<uint32_t>(at(6)) << 24),
              s.read32());
    EXPECT_EQ(7u, s.tell());
    EXPECT_EQ(293u, s.left());

    // Relative seeks, the end itself, and positions that are refused without moving.
    s.seek(3, 1);
    EXPECT_EQ(10u, s.tell());
    s.seek(300, 0);
    EXPECT_EQ(0u, s.left());
    for (const auto& bad : {std::make_pair(301u, 0u), std::make_pair(1u, 1u), std::make_pair(0u, 2u)}) {
        std::pair<int, std::wstring> d = thrownDetail([&] { s.seek(bad.first, bad.second); });
        EXPECT_TRUE(contains(d.second, L"setting seek pointer")) << bad.first << "," << bad.second << ": " << d.second;
    }
    EXPECT_EQ(300u, s.tell());

    // Short reads count what was there; exact reads and counts past the end are errors.
    s.seek(295, 0);
    unsigned char buffer[16];
    EXPECT_EQ(5u, s.read(buffer, sizeof buffer));
    EXPECT_EQ(0, std::memcmp(buffer, bytes.data() + 295, 5));
    EXPECT_EQ(0u, s.read(buffer, sizeof buffer));
    s.seek(298, 0);
    EXPECT_NO_THROW(s.requireLeft(1, 2));
    std::pair<int, std::wstring> d = thrownDetail([&] { s.requireLeft(3, 1); });
    EXPECT_TRUE(contains(d.second, L"reading 0 bytes from stream")) << d.second;
    d = thrownDetail([&] { s.readExactly(buffer, 3); });
    EXPECT_TRUE(contains(d.second, L"reading 0 bytes from stream")) << d.second;
    d = thrownDetail([&] { s.read32(); });
    EXPECT_TRUE(contains(d.second, L"reading 0 bytes from stream")) << d.second;

    // The byte-stream face shares the read position and takes any origin.
    StreamPairInputStream in(s);
    in.seek(-10, 2);
    EXPECT_EQ(290u, s.tell());
    EXPECT_EQ(10u, in.read(buffer, sizeof buffer));
    EXPECT_EQ(-1, in.read());
    EXPECT_EQ(300, in.tell());
    EXPECT_THROW(in.seek(-301, 2), IOException);
    EXPECT_THROW(in.seek(1, 2), IOException);
    in.seek(-300, 1);
    EXPECT_EQ(at(0), in.read());

    // Output: writes, a write at an offset, moving the write position, and copies of the input
    // (which leave the read position after what was copied).
    s.write("abcd", 4);
    s.write("XY", 2, 1);
    EXPECT_EQ(3u, s.tellWrite());
    // Moves the write position back to 4, the end, so the copy of input bytes 100 to 119 appends
    // 20 bytes. The write position is then 24, and the read position is left at 120.
    s.seekWrite(4, 0);
    s.copy(100, 20);
    EXPECT_EQ(24u, s.tellWrite());
    EXPECT_EQ(120u, s.tell());
    // A zero-length copy at the end succeeds. Asking for 11 bytes at 290, where only 10 remain,
    // throws, and by walkedOutput it adds no bytes before the "!".
    s.copy(300, 0);
    d = thrownDetail([&] { s.copy(290, 11); });
    EXPECT_TRUE(contains(d.second, L"reading 0 bytes from stream")) << d.second;
    s.write("!", 1);
}

// What the walk writes.
std::string walkedOutput(const std::string& bytes)
{
    return "aXYd" + bytes.substr(100, 20) + "!";
}

TEST_F(StreamPairTest, CompoundFileAndMemoryPairsBehaveAlike)
{
    const std::string bytes = patternBytes(300, 7);
    {
        SCOPED_TRACE("compound file");
        pairWith(bytes);
        {
            // OLEStreamPair wraps the fixture's stream, and the scope destroys it before
            // finishAndExpectOut closes that stream.
            OLEStreamPair s(*stream);
            walkStreamPair(s, bytes);
        }
        finishAndExpectOut(walkedOutput(bytes));
    }
    {
        SCOPED_TRACE("memory");
        // The memory pair copies the 300 bytes in. Its output and input are read back directly
        // rather than through a file.
        MemoryStreamPair s(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        walkStreamPair(s, bytes);
        const std::vector<unsigned char>& out = s.output();
        EXPECT_EQ(walkedOutput(bytes), std::string(out.begin(), out.end()));
        EXPECT_EQ(bytes, std::string(s.input().begin(), s.input().end()));
    }
}

// The pair copies its input at construction, so changing the source vector afterwards does not
// change what it reads. A write at offset 3 on an empty output fills offsets 0 to 2 with zeros.
// seekWrite(1, 1) moves from 5 to 6, and the write there leaves a zero at offset 5.
TEST(MemoryStreamPair, OwnsItsInputAndFillsGapsInItsOutput)
{
    std::vector<unsigned char> data = {1, 2, 3};
    MemoryStreamPair s(data.data(), data.size());
    data[0] = 9;  // the pair read a copy
    EXPECT_EQ(1, s.readByte());

    s.write("ab", 2, 3);
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 'a', 'b'}), s.output());
    s.seekWrite(1, 1);
    s.write("c", 1);
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 'a', 'b', 0, 'c'}), s.output());
    // An output that would pass 4 GiB is refused before anything is allocated.
    std::pair<int, std::wstring> d = thrownDetail([&] { s.write("xy", 2, 0xFFFFFFFFu); });
    EXPECT_TRUE(contains(d.second, L"writing stream")) << d.second;
}

} // namespace
