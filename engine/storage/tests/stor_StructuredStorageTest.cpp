// The structured-storage layer: reading, writing, copying and removing elements of compound
// files, checked against an independent reader (olefile).
#include "props_CfbBuilder.h"
#include "stor_TestHelpers.h"

#include "storage/IStorage.h"
#include "storage/OLEStorage.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sys/stat.h>

using namespace svtrengine;
using namespace stortest;

namespace {

// Release alone leaves the object allocated, so both deleters release it and then delete it; an
// empty pointer never reaches them, because unique_ptr skips the deleter when it holds null.
struct StorageDeleter {
    void operator()(IStorage* s) const
    {
        s->Release();
        delete s;
    }
};
struct StreamDeleter {
    void operator()(IStream* s) const
    {
        s->Release();
        delete s;
    }
};
typedef std::unique_ptr<IStorage, StorageDeleter> StoragePtr;
typedef std::unique_ptr<IStream, StreamDeleter> StreamPtr;

// EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value; a
// failed open gives an empty pointer, which callers stop on with ASSERT_TRUE.
StoragePtr openInput(const std::string& path)
{
    IStorage* s = nullptr;
    EXPECT_EQ(0, StgOpenStorage(path, nullptr, 0x20, nullptr, 0, &s));
    return StoragePtr(s);
}

// A caller may discard the result just to check that the open succeeds; the temporary is then
// released and deleted at once.
StreamPtr openStream(IStorage* storage, const wchar_t* name)
{
    IStream* s = nullptr;
    EXPECT_EQ(0, storage->OpenStream(name, nullptr, 0x10, 0, &s)) << "no stream";
    return StreamPtr(s);
}

// A source tree with a sub-storage two levels deep, an empty storage, a stream over 4 KiB, an
// empty stream and names outside ASCII.
std::vector<Element> treeElements()
{
    // Both paths below Sub share one storage: the builder tries to open each storage before
    // creating it, so the second path reopens Sub. The true flag on the last entry makes an empty
    // storage rather than a stream.
    return {
        {L"Big", patternBytes(70000, 1)},
        {L"Small", "tiny"},
        {L"Empty stream", ""},
        {L"R\u00e9sum\u00e9 \u2603", patternBytes(300, 2)},
        {L"Sub/Inner", patternBytes(5000, 3)},
        {L"Sub/Deeper/Leaf \u00fc", patternBytes(10, 4)},
        {L"Nothing inside", "", true},
    };
}

class StructuredStorageTest : public ::testing::Test {
protected:
    svtrtest::ScopedTempDir dir;
};

TEST_F(StructuredStorageTest, TwoLargeStreamsWrittenAlternatelyBothArriveWhole)
{
    // The second pair is large enough to leave memory for the temporary file.
    struct Case {
        std::size_t size;
        std::size_t chunk;
    } cases[] = {{20000, 1000}, {9u << 20, 1u << 20}};
    // Each chunk must divide the size exactly, since the loop writes only whole chunks: 20000/1000
    // gives 20 writes per stream, and 9 MiB in 1 MiB chunks gives 9.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string path = dir.file("alternate.bin");
        std::string a = patternBytes(c.size, 10), b = patternBytes(c.size, 11);
        IStorage* root = nullptr;
        ASSERT_EQ(0, StgCreateDocfile(path, 0x1012, 0, &root));
        IStream* sa = nullptr;
        IStream* sb = nullptr;
        ASSERT_EQ(0, root->CreateStream(L"A", 0x1011, 0, 0, &sa));
        ASSERT_EQ(0, root->CreateStream(L"B", 0x1011, 0, 0, &sb));
        // A and B get their chunks in turn, so the two streams grow interleaved instead of one
        // after the other.
        for (std::size_t at = 0; at < c.size; at += c.chunk) {
            ASSERT_EQ(0, sa->Write(a.data() + at, static_cast<ULONG>(c.chunk), nullptr));
            ASSERT_EQ(0, sb->Write(b.data() + at, static_cast<ULONG>(c.chunk), nullptr));
        }
        // Close reports success with a nonzero result, unlike Write and Release, which give 0.
        EXPECT_NE(0, sa->Close());
        EXPECT_NE(0, sb->Close());
        sa->Release();
        sb->Release();
        delete sa;
        delete sb;
        // Releasing the root is what writes the file, so it comes after both streams are gone; its
        // 0 is the success of that write.
        ASSERT_EQ(0, root->Release());
        delete root;

        // olefile checks both streams independently, then B, written second in each round, is read
        // back through this library's own reader.
        EXPECT_TRUE(oleStreamEquals(path, "A", a));
        EXPECT_TRUE(oleStreamEquals(path, "B", b));
        StoragePtr in = openInput(path);
        ASSERT_TRUE(in);
        StreamPtr rb = openStream(in.get(), L"B");
        ASSERT_TRUE(rb);
        std::string back(c.size, '\0');
        ULONG got = 0;
        // A single Read asks for the whole stream, and got must equal it exactly.
        ASSERT_EQ(0, rb->Read(&back[0], static_cast<ULONG>(c.size), &got));
        EXPECT_EQ(c.size, got);
        EXPECT_TRUE(back == b);
    }
}

TEST_F(StructuredStorageTest, CopiesKeepSubStoragesNamesAndBytes)
{
    std::string source = dir.file("source.cfb");
    buildCompoundFile(source, treeElements());
    std::string expected = oleListing(source);
    // Guards the builder: without the nested storage in the source, the comparisons below would
    // not exercise a deep copy.
    ASSERT_NE(std::string::npos, expected.find("storage [\"Sub\", \"Deeper\"]")) << expected;

    // Each way of copying a whole file: CopyTo, each element by name, and the pair's copy of
    // everything a driver does not write itself.
    enum Way { COPY_TO, ELEMENT_BY_ELEMENT, COPY_INTERFACES };
    for (Way way : {COPY_TO, ELEMENT_BY_ELEMENT, COPY_INTERFACES}) {
        SCOPED_TRACE(way);
        // The numeric value of way names the file, copy0.cfb to copy2.cfb, so each way writes its
        // own output.
        std::string target = dir.file("copy" + std::to_string(way) + ".cfb");
        {
            // The pair lives only in this block, so its destructor has written the target before
            // the target is listed.
            OLEStorage pair;
            pair.open(fromUTF8Path(source));
            pair.create(fromUTF8Path(target));
            if (way == COPY_TO) {
                EXPECT_EQ(0, pair.pRStorage()->CopyTo(0, nullptr, nullptr, pair.pWStorage()));
            } else if (way == ELEMENT_BY_ELEMENT) {
                // Only top-level names are listed: copying Sub must carry Inner and Deeper with
                // its Leaf along.
                for (const wchar_t* name : {L"Big", L"Small", L"Empty stream", L"R\u00e9sum\u00e9 \u2603", L"Sub",
                                            L"Nothing inside"})
                    pair.copy(name);
            } else {
                pair.copyInterfaces(false, false, nullptr);
            }
            // The destructor releases the input first and only then writes the output.
        }
        // The whole listing holds sizes and SHA-1 digests of every stream, so matching it proves
        // that names, nesting and bytes all survived.
        EXPECT_EQ(expected, oleListing(target));
    }
}

TEST_F(StructuredStorageTest, EnumerationReportsNamesAndTypes)
{
    std::string source = dir.file("source.cfb");
    buildCompoundFile(source, treeElements());
    StoragePtr in = openInput(source);
    ASSERT_TRUE(in);
    IEnumSTATSTG* e = nullptr;
    ASSERT_EQ(0, in->EnumElements(0, nullptr, 0, &e));
    std::map<std::wstring, DWORD> seen;
    STATSTG stat = {};
    EXPECT_EQ(1, e->Next(0, &stat, nullptr));  // before the first entry there is nothing to give
    // Each returned name belongs to the caller and is freed with delete[] before the next call
    // overwrites stat.
    while (e->Next(1, &stat, nullptr) == 0) {
        seen[stat.pwcsName] = stat.type;
        delete[] stat.pwcsName;
    }
    // Past the last entry, Next keeps giving 1.
    EXPECT_EQ(1, e->Next(1, &stat, nullptr));
    e->Release();
    delete e;
    std::map<std::wstring, DWORD> expected = {
        {L"Big", STGTY_STREAM},          {L"Small", STGTY_STREAM},   {L"Empty stream", STGTY_STREAM},
        {L"R\u00e9sum\u00e9 \u2603", STGTY_STREAM}, {L"Sub", STGTY_STORAGE}, {L"Nothing inside", STGTY_STORAGE},
    };
    // Only direct children appear: Inner, Deeper and Leaf are absent, and both Sub and the empty
    // storage report STGTY_STORAGE.
    EXPECT_EQ(expected, seen);
}

TEST_F(StructuredStorageTest, ReadsAllOrNothingAndSeeks)
{
    std::string source = dir.file("source.cfb");
    buildCompoundFile(source, {{L"Ten", "0123456789"}});
    StoragePtr in = openInput(source);
    ASSERT_TRUE(in);
    StreamPtr s = openStream(in.get(), L"Ten");
    ASSERT_TRUE(s);
    char buffer[16] = {};
    ULONG got = 99;
    ASSERT_EQ(0, s->Seek(6, STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(0, s->Read(buffer, 10, &got));  // only 4 remain: nothing is read
    EXPECT_EQ(0u, got);
    // The refused read leaves the position where it was.
    EXPECT_EQ(6, s->Tell());
    EXPECT_EQ(0, s->Read(buffer, 4, &got));  // exactly what remains
    EXPECT_EQ(4u, got);
    EXPECT_EQ("6789", std::string(buffer, 4));

    std::uint64_t position = 0;
    // Origins other than the three named ones are refused.
    EXPECT_EQ(1, s->Seek(0, 3, &position));
    // From the end of the 10-byte stream, -3 lands at 7, reported through position.
    EXPECT_EQ(0, s->Seek(-3, STREAM_SEEK_END, &position));
    EXPECT_EQ(7u, position);
    // A negative absolute position is refused.
    EXPECT_EQ(1, s->Seek(-1, STREAM_SEEK_SET, nullptr));
    STATSTG stat = {};
    EXPECT_EQ(0, s->Stat(&stat, STATFLAG_NONAME));
    // Reads and seeks never change the size.
    EXPECT_EQ(10u, stat.cbSize.QuadPart);
}

TEST_F(StructuredStorageTest, WriteStreamPositionsAndSizes)
{
    std::string path = dir.file("written.cfb");
    IStorage* root = nullptr;
    ASSERT_EQ(0, StgCreateDocfile(path, 0x1012, 0, &root));
    StoragePtr owner(root);
    IStream* raw = nullptr;
    ASSERT_EQ(0, root->CreateStream(L"S", 0x1011, 0, 0, &raw));
    StreamPtr s(raw);
    ASSERT_EQ(0, s->Write("abcdefgh", 8, nullptr));
    EXPECT_EQ(8, s->Tell());
    ASSERT_EQ(0, s->Seek(2, STREAM_SEEK_SET, nullptr));
    // Overwrites bytes 2 and 3 in place, so the stream becomes "abXYefgh" without growing.
    ASSERT_EQ(0, s->Write("XY", 2, nullptr));
    ASSERT_EQ(0, s->Seek(12, STREAM_SEEK_SET, nullptr));  // past the end: the gap is zeros
    ASSERT_EQ(0, s->Write("Z", 1, nullptr));
    STATSTG stat = {};
    EXPECT_EQ(0, s->Stat(&stat, STATFLAG_NONAME));
    // The write at 12 extended the stream past its old end of 8, giving 12 + 1 = 13.
    EXPECT_EQ(13u, stat.cbSize.QuadPart);
    EXPECT_NE(0, s->Close());
    EXPECT_EQ(1, s->Write("more", 4, nullptr));  // a closed stream takes nothing
    // The stream is released before the root's Release writes the file.
    s.reset();
    ASSERT_EQ(0, owner->Release());
    // The explicit length keeps the four zero bytes in the expected string; without it, the
    // literal would stop at the first zero.
    EXPECT_TRUE(oleStreamEquals(path, "S", std::string("abXYefgh\0\0\0\0Z", 13)));
}

TEST_F(StructuredStorageTest, DestroyElementRemovesFromOutputOnly)
{
    std::string source = dir.file("source.cfb");
    buildCompoundFile(source, treeElements());
    std::string target = dir.file("target.cfb");
    {
        StoragePtr in = openInput(source);
        IStorage* out = nullptr;
        ASSERT_EQ(0, StgCreateDocfile(target, 0x1012, 0, &out));
        StoragePtr owner(out);
        // The whole tree is copied first, so the removals below act on copied elements of the
        // output.
        ASSERT_EQ(0, in->CopyTo(0, nullptr, nullptr, out));
        EXPECT_EQ(0, out->DestroyElement(L"Small"));
        EXPECT_EQ(1, out->DestroyElement(L"Small"));  // already gone
        EXPECT_EQ(1, in->DestroyElement(L"Big"));     // an input is never changed
        IStorage* sub = nullptr;
        // The copied Sub is opened through the output, so that a grandchild can be removed.
        ASSERT_EQ(0, out->OpenStorage(L"Sub", nullptr, 0x12, nullptr, 0, &sub));
        StoragePtr subOwner(sub);
        EXPECT_EQ(0, sub->DestroyElement(L"Deeper"));  // inside a copied storage
        // Children are released before their parents, and the input before the output's root
        // writes the file.
        subOwner.reset();
        in.reset();
        ASSERT_EQ(0, owner->Release());
    }
    std::string listing = oleListing(target);
    // Small and Deeper are gone, while Inner and Big, which the input refused to remove, remain.
    EXPECT_EQ(std::string::npos, listing.find("\"Small\"")) << listing;
    EXPECT_EQ(std::string::npos, listing.find("Deeper")) << listing;
    EXPECT_NE(std::string::npos, listing.find("[\"Sub\", \"Inner\"]")) << listing;
    EXPECT_NE(std::string::npos, listing.find("[\"Big\"]")) << listing;
}

TEST_F(StructuredStorageTest, CopyWithRemovalDropsListedObjects)
{
    std::string source = dir.file("pool.cfb");
    buildCompoundFile(source, {{L"ObjectPool/_1/Ole", "one"},
                               {L"ObjectPool/_2/Ole", "two"},
                               {L"ObjectPool/_3/Ole", "three"},
                               {L"WordDocument", "w"}});
    struct Case {
        std::vector<int> ids;
        const char* kept;  // expected "ObjectPool" children, "" when the storage is removed
    } cases[] = {{{}, "_1 _2 _3"}, {{1, 3}, "_2"}, {{3, 2, 1}, ""}, {{7}, "_1 _2 _3"}};
    // ids name the objects to drop: none keeps all three, 1 and 3 keep _2, all three empty the
    // pool so that the ObjectPool storage itself goes, and 7 matches no object and drops nothing.
    for (Case& c : cases) {
        SCOPED_TRACE(c.kept);
        std::string target = dir.file("pool-out.cfb");
        {
            OLEStorage pair;
            pair.open(fromUTF8Path(source));
            pair.create(fromUTF8Path(target));
            pair.copy(OBJECTPOOL, c.ids);
            pair.commit();
        }
        std::string listing = oleListing(target);
        std::string kept;
        // Builds the kept children in the fixed order _1 _2 _3, joined by single spaces, to
        // compare with the case's string.
        for (const char* id : {"_1", "_2", "_3"})
            if (listing.find(std::string("storage [\"ObjectPool\", \"") + id + "\"]") != std::string::npos)
                kept += (kept.empty() ? "" : " ") + std::string(id);
        EXPECT_EQ(c.kept, kept) << listing;
        bool poolPresent = listing.find("storage [\"ObjectPool\"]") != std::string::npos;
        // *c.kept != 0 holds for a non-empty string, so the storage must exist exactly when some
        // child is kept.
        EXPECT_EQ(*c.kept != 0, poolPresent) << listing;
    }

    // A document without embedded objects has nothing to copy.
    std::string plain = dir.file("plain.cfb"), target = dir.file("plain-out.cfb");
    buildCompoundFile(plain, {{L"WordDocument", "w"}});
    OLEStorage pair;
    pair.open(fromUTF8Path(plain));
    pair.create(fromUTF8Path(target));
    std::vector<int> ids = {1};
    pair.copy(OBJECTPOOL, ids);
    pair.commit();
    // olefile prints only a newline for a file with no elements, so this output holds nothing.
    EXPECT_EQ("\n", oleListing(target));
}

TEST_F(StructuredStorageTest, OpenAndCreateFailures)
{
    std::string notCompound = dir.file("picture.jpg");
    svtrtest::writeFile(notCompound, std::string("\xFF\xD8\xFF\xE0 not a compound file at all", 32));
    std::string empty = dir.file("empty.ppt");
    svtrtest::writeFile(empty, std::string());
    // Three inputs: a path that does not exist, a file of other bytes and a zero-length file.
    for (const std::string& path : {dir.file("missing.ppt"), notCompound, empty}) {
        SCOPED_TRACE(path);
        // Preset to a non-null value, so that the check below shows each failure resets the output
        // to nullptr.
        IStorage* s = reinterpret_cast<IStorage*>(1);
        EXPECT_EQ(1, StgOpenStorage(path, nullptr, 0x20, nullptr, 0, &s));
        EXPECT_EQ(nullptr, s);
    }
    // Below a regular file nothing can be created, not even as root.
    IStorage* s = reinterpret_cast<IStorage*>(1);
    // The parent of out.ppt is a regular file, so the path has no directory to be made in.
    svstring below = fromUTF8Path(notCompound + "/out.ppt");
    EXPECT_EQ(1, StgCreateDocfile(below.c_str(), 0x1012, 0, &s));
    EXPECT_EQ(nullptr, s);
}

TEST_F(StructuredStorageTest, RootEntryWithSiblingsIsRefused)
{
    // The root entry of a sound directory has no siblings; the library would read what such
    // links lead to as entries of no storage and lose them (a leak on every open). Refused
    // before the library reads the directory; the same file with the links unset opens.
    propstest::CfbBuilder builder;
    builder.add(u"One", std::vector<unsigned char>(100, 1));
    builder.add(u"Two", std::vector<unsigned char>(5000, 2));
    const std::vector<unsigned char> sound = builder.build();
    // Header bytes 48 and 49, read little-endian, give the first directory sector; only these two
    // bytes are read, which is enough for a file this small.
    const size_t directoryStart = size_t(sound[48]) | size_t(sound[49]) << 8;
    // Sector n starts at (n + 1) * 512, after the 512-byte header, so sector 1 begins at 1024; the
    // root is the first entry there.
    const size_t root = (directoryStart + 1) * 512;
    struct Case {
        const char* name;
        size_t field;  // 0: none changed
        bool opens;
    };
    const Case cases[] = {
        {"no siblings", 0, true},
        {"a left sibling", 0x44, false},
        {"a right sibling", 0x48, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = sound;
        // The field gets 1 as a little-endian 32-bit value: low byte 1, the next three bytes zero.
        if (c.field != 0) {
            bytes[root + c.field] = 1;  // entry 1, a stream of the file
            for (size_t b = 1; b < 4; ++b)
                bytes[root + c.field + b] = 0;
        }
        const std::string path = dir.file(std::string(c.name) + ".ppt");
        svtrtest::writeFile(path, std::string(bytes.begin(), bytes.end()));
        IStorage* s = reinterpret_cast<IStorage*>(1);
        const int result = StgOpenStorage(path, nullptr, 0x20, nullptr, 0, &s);
        EXPECT_EQ(c.opens ? 0 : 1, result);
        if (result == 0) {
            StoragePtr opened(s);
            // The unchanged file must open and give stream Two, so a refusal in the other cases
            // comes only from the changed link.
            openStream(opened.get(), L"Two");
        } else {
            EXPECT_EQ(nullptr, s);
        }
    }
}

TEST_F(StructuredStorageTest, FullDiskMakesReleaseFail)
{
    // Small and large outputs alike.
    for (std::size_t size : {10u, 100000u}) {
        SCOPED_TRACE(size);
        IStorage* root = nullptr;
        // Creating on the device succeeds; the failure only shows when Release writes the bytes.
        ASSERT_EQ(0, StgCreateDocfile(L"/dev/full", 0x1012, 0, &root));
        StoragePtr owner(root);
        writeStream(root, L"Data", patternBytes(size, 5));
        // Release reports the failed write with 1, even when the 10-byte output is small enough to
        // stay in memory until then.
        EXPECT_EQ(1, owner->Release());
        struct stat status;
        ASSERT_EQ(0, stat("/dev/full", &status));  // a device is written to, never replaced
        EXPECT_TRUE(S_ISCHR(status.st_mode));
    }
}

TEST_F(StructuredStorageTest, ChildLookupsAndUnsupportedRequests)
{
    std::string source = dir.file("source.cfb");
    buildCompoundFile(source, treeElements());
    StoragePtr in = openInput(source);
    ASSERT_TRUE(in);
    IStream* stream = nullptr;
    IStorage* sub = nullptr;
    // The input answers each lookup of a missing name or of the wrong kind of element with 1, and
    // refuses to create anything.
    EXPECT_EQ(1, in->OpenStream(L"Missing", nullptr, 0x10, 0, &stream));
    EXPECT_EQ(1, in->OpenStream(L"Sub", nullptr, 0x10, 0, &stream));  // a storage is no stream
    EXPECT_EQ(1, in->OpenStorage(L"Missing", nullptr, 0x10, nullptr, 0, &sub));
    IStream* created = nullptr;
    EXPECT_EQ(1, in->CreateStream(L"New", 0x1011, 0, 0, &created));

    // A storage opened on a stream child holds nothing.
    ASSERT_EQ(0, in->OpenStorage(L"Small", nullptr, 0x10, nullptr, 0, &sub));
    StoragePtr onStream(sub);
    // A stream child opened as a storage succeeds, but it holds no storage, so nothing below it
    // can be found.
    EXPECT_FALSE(onStream->holdsStorage());
    EXPECT_EQ(1, onStream->OpenStream(L"Small", nullptr, 0x10, 0, &stream));
    IEnumSTATSTG* e = nullptr;
    ASSERT_EQ(0, onStream->EnumElements(0, nullptr, 0, &e));
    STATSTG stat = {};
    // Its enumeration is empty: the very first Next gives 1.
    EXPECT_EQ(1, e->Next(1, &stat, nullptr));
    delete e;

    void* object = nullptr;
    static const IID other = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    // This interface id is refused, and object is cleared rather than left unset.
    EXPECT_EQ(1, in->QueryInterface(other, &object));
    EXPECT_EQ(nullptr, object);

    std::string target = dir.file("target.cfb");
    IStorage* out = nullptr;
    ASSERT_EQ(0, StgCreateDocfile(target, 0x1012, 0, &out));
    StoragePtr outOwner(out);
    EXPECT_EQ(1, in->MoveElementTo(L"Small", out, L"Small", 0));  // move: refused
    // With flag 1, an unknown source name is refused as well.
    EXPECT_EQ(1, in->MoveElementTo(L"Missing", out, L"Missing", 1));
    // Neither call put Small into the output.
    EXPECT_EQ(1, out->OpenStream(L"Small", nullptr, 0x10, 0, &stream));
    ASSERT_EQ(0, outOwner->Release());
    EXPECT_EQ("\n", oleListing(target));  // nothing was copied
}

} // namespace

namespace {

// Names as stored in the file, and the spellings other programs ask for them by.
std::vector<Element> shoutingElements()
{
    // The last path also spells its storages in upper case, so the ObjectPool lookups below must
    // ignore case too; the first character of the stream's name is the code 3.
    return {
        {L"WORKBOOK", "sheet bytes"},
        {L"R\u00c9SUM\u00c9", "accented"},
        {L"\u0414\u0410\u041d\u041d\u042b\u0415", "cyrillic"},
        {L"OBJECTPOOL/_1/\x0003OBJINFO", std::string("\x40\x00", 2)},
        {L"Other", "kept"},
    };
}

std::string readAll(IStream* stream)
{
    STATSTG stat = {};
    EXPECT_EQ(0, stream->Stat(&stat, STATFLAG_NONAME));
    // Stat gives the size, and one Read asks for all of it; because reads are all-or-nothing, got
    // is either the full size or 0, and resize keeps only what arrived.
    std::string bytes(static_cast<std::size_t>(stat.cbSize.QuadPart), '\0');
    ULONG got = 0;
    EXPECT_EQ(0, stream->Read(&bytes[0], static_cast<ULONG>(bytes.size()), &got));
    bytes.resize(got);
    return bytes;
}

} // namespace

TEST_F(StructuredStorageTest, NamesAreFoundWhateverTheirCase)
{
    std::string source = dir.file("shouting.cfb");
    buildCompoundFile(source, shoutingElements());
    StoragePtr in = openInput(source);
    ASSERT_TRUE(in);

    struct Lookup {
        const wchar_t* asked;
        std::string stored;
        const char* bytes;
    } lookups[] = {
        {L"Workbook", "WORKBOOK", "sheet bytes"},
        {L"workbook", "WORKBOOK", "sheet bytes"},
        {L"WORKBOOK", "WORKBOOK", "sheet bytes"},
        {L"R\u00e9sum\u00e9", u8"R\u00c9SUM\u00c9", "accented"},
        {L"\u0434\u0430\u043d\u043d\u044b\u0435", u8"\u0414\u0410\u041d\u041d\u042b\u0415", "cyrillic"},
    };
    // Each spelling opens the stream stored in upper case, including é for É and Cyrillic lower
    // case for upper case; GetName still reports the stored spelling.
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(toUTF8Path(l.asked));
        StreamPtr s = openStream(in.get(), l.asked);
        ASSERT_TRUE(s);
        EXPECT_EQ(l.stored, s->GetName());
        EXPECT_EQ(l.bytes, readAll(s.get()));
    }
    // Not every name that looks alike is the same one.
    IStream* stream = nullptr;
    // A longer name does not match.
    EXPECT_EQ(1, in->OpenStream(L"Workbooks", nullptr, 0x10, 0, &stream));
    // Ö is not O: case is folded, but accents are not dropped.
    EXPECT_EQ(1, in->OpenStream(L"W\u00d6RKBOOK", nullptr, 0x10, 0, &stream));

    // Storages too, at every level.
    OLEStorage pair;
    pair.open(fromUTF8Path(source));
    // ObjectPool finds the storage stored as OBJECTPOOL, and _1 is found below it.
    EXPECT_TRUE(pair.subStorage(L"ObjectPool"));
    EXPECT_TRUE(pair.isEOIcon(L"_1"));
}

TEST_F(StructuredStorageTest, CopiesKeepTheStoredSpellingAndDriverStreamsStayTheDrivers)
{
    std::string source = dir.file("shouting.cfb");
    buildCompoundFile(source, shoutingElements());
    std::string target = dir.file("copy.cfb");
    {
        OLEStorage pair;
        pair.open(fromUTF8Path(source));
        pair.create(fromUTF8Path(target));
        // Asked for in another spelling, copied under the name it has.
        pair.copy(L"r\u00e9sum\u00e9");
        // The stream a driver writes itself is not replaced by the input's, however the input
        // spells it; nor is an ObjectPool left out copied.
        IStream* written = nullptr;
        // The driver's own Workbook exists in the output before copyInterfaces runs, which is what
        // must keep the input's WORKBOOK out.
        ASSERT_EQ(0, pair.pWStorage()->CreateStream(L"Workbook", 0x1011, 0, 0, &written));
        StreamPtr owned(written);
        ASSERT_EQ(0, written->Write("new", 3, nullptr));
        EXPECT_NE(0, written->Close());
        owned.reset();
        pair.copyInterfaces(true, false, nullptr);
    }
    const std::string listing = oleListing(target);
    // json.dumps escapes non-ASCII by default, hence the escaped name; 8 is the length of
    // "accented".
    EXPECT_NE(std::string::npos, listing.find("stream [\"R\\u00c9SUM\\u00c9\"] 8")) << listing;
    // The input's WORKBOOK did not arrive beside the driver's 3-byte Workbook, OBJECTPOOL was left
    // out, and Other was copied with its 4 bytes.
    EXPECT_EQ(std::string::npos, listing.find("\"WORKBOOK\"")) << listing;
    EXPECT_NE(std::string::npos, listing.find("stream [\"Workbook\"] 3")) << listing;
    EXPECT_EQ(std::string::npos, listing.find("OBJECTPOOL")) << listing;
    EXPECT_NE(std::string::npos, listing.find("stream [\"Other\"] 4")) << listing;
    EXPECT_TRUE(oleStreamEquals(target, "Workbook", "new"));

    // An output element goes or is replaced whatever the spelling it is named by.
    std::string second = dir.file("second.cfb");
    {
        OLEStorage pair;
        pair.open(fromUTF8Path(source));
        pair.create(fromUTF8Path(second));
        pair.copy(L"Other");
        // Asked for in lower case, it is copied under its stored name WORKBOOK.
        pair.copy(L"workbook");
        // OTHER removes the element stored as Other.
        EXPECT_EQ(0, pair.pWStorage()->DestroyElement(L"OTHER"));
    }
    EXPECT_EQ(std::string::npos, oleListing(second).find("Other")) << oleListing(second);
    // 11 is the length of "sheet bytes", so the copied stream is the input's.
    EXPECT_NE(std::string::npos, oleListing(second).find("stream [\"WORKBOOK\"] 11")) << oleListing(second);
}
