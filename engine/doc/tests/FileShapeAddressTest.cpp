// Shape anchor tables read from hand-built table streams, the client-anchor reader over them,
// and the correction of default anchors once the blips know their shapes.
#include "DocBytes.h"
#include "RecordBytes.h"

#include "storage/StreamPair.h"
#include "doc/FileShapeAddress.h"
#include "doc/TableStream.h"
#include "drawing/Blip.h"
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/Properties.h"
#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <memory>

using namespace svtrengine;
using doctest::Bytes;
using doctest::put16;
using doctest::put32;

namespace {

struct Fspa {
    int32_t spid, left, top, right, bottom;
};

// A PlcSpa: n + 1 CPs (0x0C0C0C0C, never read), then one 26-byte FSPA per shape.
Bytes plcSpa(std::initializer_list<Fspa> shapes)
{
    Bytes out;
    for (size_t i = 0; i <= shapes.size(); ++i)
        put32(out, 0x0C0C0C0C);
    for (const Fspa& f : shapes) {
        for (int32_t v : {f.spid, f.left, f.top, f.right, f.bottom})
            put32(out, static_cast<uint32_t>(v));
        put16(out, 0x4000);
        put32(out, 0);
    }
    return out;
}

// The table at offset 16 of a stream, behind bytes that would read as an entry.
Bytes tableAt16(const Bytes& table)
{
    Bytes out = plcSpa({{7, 7, 7, 7, 7}});
    out.resize(16, 0x07);
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

std::vector<int32_t> spids(const FileShapeAddress& a)
{
    std::vector<int32_t> out;
    for (const FileShapeAddress::FSPA& f : a.entries())
        out.push_back(f.spid);
    return out;
}

} // namespace

TEST(FileShapeAddress, PlcSpaSizes)
{
    const Bytes one = tableAt16(plcSpa({{1026, 2835, 315, 6434, 2886}}));
    MemoryStreamPair bytes(one);
    TableStream table(L"1Table", bytes);
    const struct {
        int fc, lcb;
        bool read;
        std::vector<int32_t> spids;
    } cases[] = {
        {16, 0, false, {}}, {0, 34, false, {}}, {16, 4, true, {}}, {16, 33, true, {}}, {16, 34, true, {1026}},
        {16, 64, true, {1026}},
    };
    for (const auto& c : cases) {
        FileShapeAddress a;
        if (c.lcb == 64) {
            // 64 bytes hold two entries by count, but the stream ends inside the second.
            EXPECT_THROW(a.read(&table, c.fc, c.lcb), IOException);
            EXPECT_FALSE(a.tableRead());
            EXPECT_TRUE(a.entries().empty());
            continue;
        }
        a.read(&table, c.fc, c.lcb);
        EXPECT_EQ(c.read, a.tableRead()) << c.fc << "/" << c.lcb;
        EXPECT_EQ(c.spids, spids(a)) << c.fc << "/" << c.lcb;
    }
    FileShapeAddress a;
    a.read(&table, 16, 34);
    ASSERT_EQ(1u, a.entries().size());
    const FileShapeAddress::FSPA& f = a.entries()[0];
    EXPECT_EQ(2835, f.xaLeft);
    EXPECT_EQ(315, f.yaTop);
    EXPECT_EQ(6434, f.xaRight);
    EXPECT_EQ(2886, f.yaBottom);
    EXPECT_EQ(0x4000, f.flags);
    // A table past the end of the stream.
    FileShapeAddress past;
    EXPECT_THROW(past.read(bytes, 1 << 20, 34), IOException);
    EXPECT_THROW(past.read(bytes, 16, 0x7FFFFFF0), IOException);
    EXPECT_TRUE(past.entries().empty());
}

TEST(FileShapeAddress, MainTextThenHeadersAndTheFirstEntryOfAnIdWins)
{
    const Bytes main = plcSpa({{5, 1, 2, 3, 4}, {6, 0, 0, 0, 0}});
    const Bytes headers = plcSpa({{5, 10, 20, 30, 40}, {9, 100, 200, 300, 400}});
    const Bytes stream = doctest::concat({Bytes(4, 0), main, headers});
    MemoryStreamPair bytes(stream);
    FileShapeAddress a;
    a.read(bytes, 4, static_cast<int>(main.size()));
    a.read(bytes, 4 + static_cast<int>(main.size()), static_cast<int>(headers.size()));
    EXPECT_EQ(std::vector<int32_t>({5, 6, 5, 9}), spids(a));
    EXPECT_EQ((MSORECT{1, 2, 3, 4}), a.getAnchor(5));
    EXPECT_EQ((MSORECT{100, 200, 300, 400}), a.getAnchor(9));
    EXPECT_EQ((MSORECT{0, 0, 0, 0}), a.getAnchor(6));
    EXPECT_EQ((MSORECT{0, 0, 0, 0}), a.getAnchor(1234));

    WordClientAnchorReader reader(&a, MSOPOINT{1440, 1440});
    MemoryInputStream unused(nullptr, 0);
    EXPECT_EQ((MSORECT{1, 2, 3, 4}), reader.readClientAnchor(unused, 5));
    // No entry, or an entry whose rectangle is empty: the default inch square.
    EXPECT_EQ((MSORECT{0, 0, 1440, 1440}), reader.readClientAnchor(unused, 6));
    EXPECT_EQ((MSORECT{0, 0, 1440, 1440}), reader.readClientAnchor(unused, 0));
    EXPECT_EQ((MSORECT{0, 0, 720, 360}), WordClientAnchorReader(&a, MSOPOINT{720, 360}).readClientAnchor(unused, 77));
    EXPECT_EQ(4ul, reader.recordSize());
    EXPECT_TRUE(reader.empty(MSORECT{0, 0, 0, 0}));
    EXPECT_FALSE(reader.empty(MSORECT{0, 0, 0, 1}));
}

namespace {

using drawingtest::atom;
using drawingtest::container;
using drawingtest::fopte;
using drawingtest::le32;
using drawingtest::opt;

// Shapes with FSP records of the given ids, each showing blip 1, read with the default
// anchor of one inch square and no anchor reader.
struct Shapes {
    explicit Shapes(std::initializer_list<int32_t> ids) : parsed(build(ids))
    {
        for (size_t i = 0; i < ids.size(); ++i)
            shapes.emplace_back(new Properties(parsed.in, parsed.first(0xF00B, i), parsed.first(0xF00A, i),
                                               MSOPOINT{1440, 1440}, 1.0, 1.0, nullptr));
    }
    static Bytes build(std::initializer_list<int32_t> ids)
    {
        Bytes all;
        for (int32_t id : ids) {
            const Bytes shape = container(0xF004, {atom(0xF00A, le32({id, 0xA00}), 75, 2),
                                                   opt({fopte(Properties::pidPib, 1, false, true)})});
            all.insert(all.end(), shape.begin(), shape.end());
        }
        return atom(0xF002, all, 0, 0xF);
    }
    Properties& operator[](size_t i) { return *shapes[i]; }
    drawingtest::ParsedBytes parsed;
    std::vector<std::unique_ptr<Properties>> shapes;
};

} // namespace

TEST(FileShapeAddress, SetAnchorsFixesOneDefaultAnchoredShapePerBlip)
{
    const Bytes table = plcSpa({{11, 10, 20, 30, 40}, {12, 50, 60, 70, 80}, {13, 1, 2, 3, 4}, {14, 5, 6, 7, 8}});
    MemoryStreamPair bytes(doctest::concat({Bytes(4, 0), table}));
    FileShapeAddress a;
    a.read(bytes, 4, static_cast<int>(table.size()));
    ASSERT_EQ(4u, a.entries().size());

    Shapes s({11, 12, 99, 13, 14, 11});
    ASSERT_EQ((MSORECT{0, 0, 1440, 1440}), s[0].anchor());
    s[4].anchor(MSORECT{100, 100, 1440, 1440}); // right and bottom alone decide
    s[5].anchor(MSORECT{0, 0, 1440, 1000});     // not the default size

    // Blip 1: two default shapes with entries, only the first is fixed. Blip 2: a shape
    // without an entry, then one with an entry. Blip 3: the moved one. Blip 4: a shape of
    // another size. An entry without a blip is passed over.
    Blip b1, b2, b3, b4;
    b1.properties(&s[0]);
    b1.properties(&s[1]);
    b2.properties(&s[2]);
    b2.properties(&s[3]);
    b3.properties(&s[4]);
    b4.properties(&s[5]);
    FileBlipStoreEntry e1, e2, e3, e4, none;
    e1.blip(&b1);
    e2.blip(&b2);
    e3.blip(&b3);
    e4.blip(&b4);
    a.setAnchors({&e1, &none, &e2, &e3, &e4});

    EXPECT_EQ((MSORECT{10, 20, 30, 40}), s[0].anchor());
    EXPECT_EQ((MSORECT{0, 0, 1440, 1440}), s[1].anchor());
    EXPECT_EQ((MSORECT{0, 0, 1440, 1440}), s[2].anchor());
    EXPECT_EQ((MSORECT{1, 2, 3, 4}), s[3].anchor());
    EXPECT_EQ((MSORECT{5, 6, 7, 8}), s[4].anchor());
    EXPECT_EQ((MSORECT{0, 0, 1440, 1000}), s[5].anchor());
}

TEST(FileShapeAddress, SetAnchorsNeedsATable)
{
    Shapes s({11});
    Blip b;
    b.properties(&s[0]);
    FileBlipStoreEntry e;
    e.blip(&b);
    FileShapeAddress a;
    a.setAnchors({&e});
    EXPECT_EQ((MSORECT{0, 0, 1440, 1440}), s[0].anchor());
    // A table that was read but holds no entry changes nothing either.
    MemoryStreamPair bytes(doctest::concat({Bytes(4, 0), plcSpa({})}));
    a.read(bytes, 4, 4);
    ASSERT_TRUE(a.tableRead());
    a.setAnchors({&e});
    EXPECT_EQ((MSORECT{0, 0, 1440, 1440}), s[0].anchor());
}
