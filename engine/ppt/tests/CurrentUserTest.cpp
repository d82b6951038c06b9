// The Current User atom read from a compound file and written back.
#include "PptBytes.h"
#include "TestSupport.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "ppt/CurrentUser.h"
#include "storage/OLEStorage.h"

#include <gtest/gtest.h>

using namespace svtrengine;
using namespace ppttest;

namespace {

// A Current User record of that type (token 0xE391C05F, current edit at 0xABC) with the
// name, then the Unicode name.
Bytes currentUser(uint16_t recType, const std::string& name, const Bytes& unicodeName = Bytes())
{
    // The Unicode name goes after the atom, outside the length its header gives. For "abcd" the
    // record is 8 header bytes, 20 fixed bytes, 4 name bytes and 4 more bytes, 36 in all, and the
    // Unicode bytes start at byte 36.
    Bytes out = atom(recType, currentUserBody(0xE391C05F, 0x00000ABC, name));
    out.insert(out.end(), unicodeName.begin(), unicodeName.end());
    return out;
}

// Reads the stream from a file holding it, sets the offset when asked, writes it anew.
Bytes roundTrip(const Bytes& stream, const svtrtest::ScopedTempDir& tmp, uint32_t newOffset = 0)
{
    // Both files sit in the same temporary directory, so a second call with the same tmp writes
    // over them.
    const std::string in = tmp.file("in.ppt"), out = tmp.file("out.ppt");
    writeCompound(in, {{L"Current User", stream}});
    {
        OLEStorage storage;
        // One OLEStorage is opened on the input and then given the output, so the read and the
        // write go through the same object.
        storage.open(wide(in));
        storage.create(wide(out));
        // The checks right after construction show that the constructor itself reads the record.
        CurrentUser user(storage);
        EXPECT_EQ(user.magicNumber(), 0xE391C05Fu);
        EXPECT_EQ(user.offsetToCurrentEdit(), 0xABCu);
        // Zero means keep the offset that was read, so this helper can never write an offset of 0.
        if (newOffset)
            user.offsetToCurrentEdit(newOffset);
        // Write, close and commit all happen inside the block, so the storage is destroyed before
        // readStream reopens the output file.
        user.write(storage);
        user.close();
        storage.commit();
    }
    return readStream(out, L"Current User");
}

} // namespace

TEST(CurrentUser, WrittenBackAsReadWithTheUnicodeNameZeroWhenAbsent)
{
    svtrtest::ScopedTempDir tmp;
    const Bytes noUnicode = currentUser(0x0FF6, "abcd");
    Bytes expected = noUnicode;
    // With no Unicode name, the stream comes back with 2 zero bytes for each character of the
    // name. "abcd" has 4 characters, so 8 zeros are added.
    expected.insert(expected.end(), 8, 0);
    EXPECT_EQ(roundTrip(noUnicode, tmp), expected);

    const Bytes withUnicode = currentUser(0x0FF6, "abcd", {'a', 0, 'b', 0, 'c', 0, 'd', 0});
    EXPECT_EQ(roundTrip(withUnicode, tmp), withUnicode);

    const Bytes noName = currentUser(0x0FF6, "");
    EXPECT_EQ(roundTrip(noName, tmp), noName);
    // An empty name adds nothing: the record is 8 header bytes, 20 fixed bytes and the 4 trailing
    // bytes.
    EXPECT_EQ(noName.size(), 8u + 20 + 4);
}

TEST(CurrentUser, OnlyTheEditOffsetChanges)
{
    svtrtest::ScopedTempDir tmp;
    const Bytes input = currentUser(0x0FF6, "ab", {'a', 0, 'b', 0});
    Bytes expected = input;
    // offsetToCurrentEdit sits at bytes 16 to 19, after the 8-byte header, the size word and the
    // token. 0x1234 is stored low byte first, as 34 12 00 00.
    expected[16] = 0x34;
    expected[17] = 0x12;
    expected[18] = 0;
    expected[19] = 0;
    EXPECT_EQ(roundTrip(input, tmp, 0x1234), expected);
}

TEST(CurrentUser, MalformedStreamsAreRefused)
{
    // good is 36 bytes long. Cutting 6 leaves 30, so the name declared as 4 bytes has only 2 of
    // them. Cutting to 20 stops 12 bytes into the fixed part.
    const Bytes good = currentUser(0x0FF6, "abcd");
    struct Case {
        const char* what;
        Bytes stream;
        const wchar_t* message;
    } cases[] = {
        {"record type of a user edit", currentUser(0x0FF5, "abcd"), L"Error reading Current User Atom"},
        {"empty stream", Bytes(), L"reading 0 bytes from stream"},
        {"cut in the fixed part", Bytes(good.begin(), good.begin() + 20), nullptr},
        {"name longer than the stream", Bytes(good.begin(), good.end() - 6), L"longer than its stream"},
    };
    svtrtest::ScopedTempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tmp.file("cu.ppt");
        writeCompound(path, {{L"Current User", c.stream}});
        OLEStorage storage;
        storage.open(wide(path));
        try {
            CurrentUser user(storage);
            ADD_FAILURE() << "read";
        } catch (const IOException& e) {
            // A null message accepts any IOException. Exceptions of other types are not caught, so
            // they fail the test.
            if (c.message) {
                EXPECT_NE(e.description().find(c.message), svstring::npos) << toUTF8(e.description());
            }
        }
    }
}

TEST(CurrentUser, MissingStreamIsRefused)
{
    svtrtest::ScopedTempDir tmp;
    const std::string path = tmp.file("none.ppt");
    // The file holds a stream, but none named Current User.
    writeCompound(path, {{L"Other", Bytes(4, 0)}});
    OLEStorage storage;
    storage.open(wide(path));
    try {
        CurrentUser user(storage);
        ADD_FAILURE() << "read";
    } catch (const IOException& e) {
        EXPECT_NE(e.description().find(L"Error opening stream [Current User]"), svstring::npos);
    }
}
