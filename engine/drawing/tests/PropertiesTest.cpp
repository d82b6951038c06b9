/*
 * Exercises Properties, which reads one shape's OPT and FSP records, against drawings assembled
 * byte by byte with the RecordBytes helpers. Each test wraps shape containers in a Drawing, which
 * parses the bytes once and builds a Properties from the nth OPT and the nth FSP. Queries read the
 * table, edits change it in memory, and update() writes it back and resizes the enclosing
 * containers. Anchor tests pass a client-anchor reader and scale factors. The last test joins
 * shapes to blip store entries through shapesByBlip and associateProperties.
 */
#include "RecordBytes.h"

#include "drawing/Blip.h"
#include "drawing/ClientAnchor.h"
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/Properties.h"
#include "drawing/ShapeBlips.h"
#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace svtrengine;
using namespace drawingtest;

namespace {

// Passed as the slide size to every Properties; with no anchor reader the anchor is the whole
// slide, {0, 0, 5760, 4320}, as the scaled case checks.
const MSOPOINT slideSize = {5760, 4320};

// An FSP atom of version 2 whose body is the shape id, then the flags word; the flattened test
// compares the written record against this exact encoding.
Bytes fsp(uint32_t spid, uint32_t flags) { return atom(0xF00A, le32({static_cast<int32_t>(spid), static_cast<int32_t>(flags)}), 0, 2); }
// PowerPoint ClientAnchor: top, left, right, bottom.
Bytes clientAnchor(std::initializer_list<int16_t> r) { return atom(0xF010, le16(r)); }
// Unlike the ClientAnchor, the ChildAnchor carries 32-bit coordinates; the group-scale case shows
// it is read through the plain PowerPoint reader too.
Bytes childAnchor(std::initializer_list<int32_t> r) { return atom(0xF00F, le32(r)); }

// A drawing container holding shape containers with the given records.
struct Drawing {
    // The 0xF008 atom comes first, so the shape containers follow it as siblings inside one 0xF002
    // container of version 0xF.
    explicit Drawing(std::initializer_list<Bytes> shapes)
        : parsed(atom(0xF002, concat({atom(0xF008, le32({1, 1})), concat(shapes)}), 0, 0xF))
    {
    }
    // n counts OPT and FSP records separately across the whole drawing, so a shape without an FSP
    // would pair later OPTs with the wrong FSP; such shapes are built by hand instead. sx and sy
    // scale the anchor.
    std::unique_ptr<Properties> shape(size_t n, const IClientAnchorReader* reader = nullptr, double sx = 1.0,
                                      double sy = 1.0)
    {
        return std::unique_ptr<Properties>(new Properties(parsed.in, parsed.first(0xF00B, n), parsed.first(0xF00A, n),
                                                          slideSize, sx, sy, reader));
    }
    ParsedBytes parsed;
};

Bytes shape(std::initializer_list<Bytes> records) { return container(0xF004, records); }

// One shape: FSP, OPT with the entries, nothing after.
std::unique_ptr<Properties> table(Drawing& d) { return d.shape(0); }

// A host whose ChildAnchors stand for the last ClientAnchor of the document.
class SheetLikeReader : public IClientAnchorReader {
public:
    explicit SheetLikeReader(ClientAnchorState& state) : m_state(state) {}
    // Reads coordinates as the PowerPoint reader does; the shared state returned by anchorState()
    // is what lets a later ChildAnchor reuse an earlier ClientAnchor.
    MSORECT readClientAnchor(InputStream& in, int shapeId) const override
    {
        return PowerPointClientAnchorReader().readClientAnchor(in, shapeId);
    }
    unsigned long recordSize() const override { return 8; }
    // Hands out the caller's state, so a test can share one state across shapes, give a second
    // document its own, or reset it.
    ClientAnchorState* anchorState() const override { return &m_state; }
private:
    ClientAnchorState& m_state;
};

// Builds shape 0 and returns the description of the E it throws, or "no exception"; an exception
// of any other type escapes and fails the test.
template <typename E>
svstring failureOf(Drawing& d)
{
    try {
        d.shape(0);
    } catch (const E& e) {
        return e.description();
    }
    return L"no exception";
}

} // namespace

// Fill blip 390 counts only once fill type 384 has been seen with value 3, so the same two entries
// in the other order give no blip. With a pib listed first, getBlipID gives the pib's index, and
// an index named twice appears once in blipIndexes.
TEST(Properties, BlipQueriesFollowTableOrder)
{
    const struct {
        const char* what;
        Bytes opt;
        int blipId;
        std::vector<int> belongsTo;
        std::vector<int> notBelongsTo;
    } cases[] = {
        {"picture fill", opt({fopte(384, 3), fopte(390, 7)}), 7, {7}, {3}},
        {"fill blip before the fill type", opt({fopte(390, 7), fopte(384, 3)}), -1, {}, {7}},
        {"pib and picture fill", opt({fopte(260, 5, false, true), fopte(384, 3), fopte(390, 7)}), 5, {5, 7}, {3}},
        {"fill of another type", opt({fopte(384, 1), fopte(390, 7)}), -1, {}, {7}},
        {"empty table", opt({}), -1, {}, {0, 1}},
        {"one index named twice", opt({fopte(260, 4), fopte(384, 3), fopte(390, 4)}), 4, {4}, {3}},
    };
    for (const auto& c : cases) {
        Drawing d({shape({fsp(1, 0), c.opt})});
        auto p = table(d);
        EXPECT_EQ(p->getBlipID(), c.blipId) << c.what;
        // The indexes the shape is filed under are exactly those it belongs to, once each.
        EXPECT_EQ(p->blipIndexes(), c.belongsTo) << c.what;
        for (int n : c.belongsTo)
            EXPECT_TRUE(p->belongs(n)) << c.what << " " << n;
        for (int n : c.notBelongsTo)
            EXPECT_FALSE(p->belongs(n)) << c.what << " " << n;
    }
}

TEST(Properties, EntryQueries)
{
    Drawing d({shape({fsp(1025, 0), opt({fopte(260, 5), fopte(260, 6), fopte(405, 8), fopte(263, 0)})}),
               shape({fsp(1026, 0), opt({fopte(384, 3), fopte(405, 8), fopte(260, 6)})}),
               shape({fsp(1027, 0), opt({fopte(384, 3), fopte(258, 100), fopte(256, 200), fopte(259, 300), fopte(257, 0xFFFFFFFF)})})});
    auto a = d.shape(0);
    auto b = d.shape(1);
    auto c = d.shape(2);
    EXPECT_TRUE(a->pid(260));
    EXPECT_FALSE(a->pid(0x4000 | 260));
    EXPECT_TRUE(a->opEqual(260, 5));
    EXPECT_FALSE(a->opEqual(260, 6)); // the first entry decides
    EXPECT_FALSE(a->opEqual(384, 3));
    EXPECT_TRUE(a->pictureTransparent());
    EXPECT_FALSE(b->pictureTransparent());
    EXPECT_FALSE(a->preserveAspect()); // no picture fill
    EXPECT_TRUE(b->preserveAspect());
    EXPECT_FALSE(c->preserveAspect());
    EXPECT_FALSE(a->pibEqual(b.get())); // 5 against 6
    EXPECT_FALSE(b->pibEqual(a.get())); // 6 against a's first pib, 5
    EXPECT_FALSE(c->pibEqual(a.get())); // c has no pib
    EXPECT_EQ(b->spid(), 1026u);
    EXPECT_TRUE(b->belongsToShape(d.parsed.first(0xF00A, 1)));
    EXPECT_FALSE(b->belongsToShape(d.parsed.first(0xF00A, 0)));

    // Starts from non-zero values so the test sees what crop() writes: c's entries 258, 256, 259
    // and 257 fill the rectangle in that order, 0xFFFFFFFF reads back as -1, and a's failing call
    // still clears the rectangle to zeros.
    MSORECT crop{9, 9, 9, 9};
    EXPECT_TRUE(c->crop(crop));
    EXPECT_EQ(crop, (MSORECT{100, 200, 300, -1}));
    EXPECT_FALSE(a->crop(crop));
    EXPECT_EQ(crop, (MSORECT{0, 0, 0, 0}));
}

TEST(Properties, PibEqualComparesWithTheOthersFirstPib)
{
    // b's first entry is 4, not a pib, so the comparison has to look past it to b's first 260
    // entry.
    Drawing d({shape({fsp(1, 0), opt({fopte(260, 6)})}), shape({fsp(2, 0), opt({fopte(4, 0), fopte(260, 6)})})});
    auto a = d.shape(0);
    auto b = d.shape(1);
    EXPECT_TRUE(a->pibEqual(b.get()));
    EXPECT_TRUE(b->pibEqual(a.get()));
}

TEST(Properties, CropEditsAddSetAndRemoveEntries)
{
    Drawing d({shape({fsp(1, 0), opt({fopte(128, 1), fopte(260, 5), fopte(511, 2)})})});
    Record* optRecord = d.parsed.first(0xF00B);
    auto p = table(d);

    // Zero on an absent entry adds nothing. A non-zero fraction is stored as fraction × 65536
    // truncated toward zero (0.25 → 16384, -0.1 → -6553.6 → -6553). The OPT instance and body
    // length follow each insertion at 6 bytes per entry: 4 × 6 = 24.
    p->crop(257, 0.0);
    EXPECT_FALSE(p->modified());
    EXPECT_EQ(p->entries().size(), 3u);

    p->crop(258, 0.25);
    EXPECT_TRUE(p->modified());
    EXPECT_EQ(optRecord->instance(), 4u);
    EXPECT_EQ(p->bodyLength(), 24u);
    ASSERT_TRUE(p->opEqual(258, 16384));
    // Zero on an entry already present overwrites it rather than removing it, so the count stays
    // at 4.
    p->crop(258, 0.0);
    EXPECT_TRUE(p->opEqual(258, 0));
    EXPECT_EQ(p->entries().size(), 4u);
    p->crop(258, -0.1);
    EXPECT_TRUE(p->opEqual(258, static_cast<uint32_t>(-6553)));

    // New entries land in pid order. The four fractions come back from crop() in argument order,
    // each truncated: 0.3 × 65536 = 19660.8 → 19660. The body grows to 7 entries × 6 = 42 bytes.
    p->crop(0.1, 0.2, 0.3, 0.4);
    std::vector<unsigned short> pids;
    for (const FOPTE& e : p->entries())
        pids.push_back(e.pid());
    EXPECT_EQ(pids, (std::vector<unsigned short>{128, 256, 257, 258, 259, 260, 511}));
    MSORECT crop;
    ASSERT_TRUE(p->crop(crop));
    EXPECT_EQ(crop, (MSORECT{6553, 13107, 19660, 26214}));
    EXPECT_EQ(optRecord->instance(), 7u);
    EXPECT_EQ(p->bodyLength(), 42u);

    // Drops the four crop entries and leaves 128, 260 and 511: instance 3 and 18 bytes.
    p->removeCropping();
    EXPECT_EQ(optRecord->instance(), 3u);
    EXPECT_EQ(p->bodyLength(), 18u);
    EXPECT_FALSE(p->crop(crop));
    p->removeProperty(300); // absent: nothing changes
    EXPECT_EQ(p->bodyLength(), 18u);

    // Values that are no fraction at all stay well defined.
    p->crop(256, std::numeric_limits<double>::quiet_NaN());
    // NaN behaves like zero and adds nothing to the absent 256, while 1e300 still produces an
    // entry.
    EXPECT_FALSE(p->pid(256));
    p->crop(256, 1e300);
    EXPECT_TRUE(p->pid(256));
}

TEST(Properties, UpdateWritesTheTableBackAndGrowsTheContainers)
{
    const Bytes complex1 = {'a', 'b', 'c', 'd'};
    const Bytes complex2 = {'x', 'y'};
    // Complex entries 0x145 and 0x146 carry 4 and 2 bytes of data after the entry array, in entry
    // order, so the OPT body is 3 × 6 + 6 = 24 bytes.
    Drawing d({shape({fsp(1, 0), opt({fopte(0x145, 4, true), fopte(260, 1), fopte(0x146, 2, true)}, concat({complex1, complex2})),
                      clientAnchor({1, 2, 3, 4})})});
    RecordVector& records = d.parsed.records();
    Record* optRecord = d.parsed.first(0xF00B);
    Record* drawing = d.parsed.first(0xF002);
    Record* shapeRecord = d.parsed.first(0xF004);
    const uint32_t drawingLength = drawing->length();
    const uint32_t shapeLength = shapeRecord->length();
    auto p = table(d);

    // update() returns the change in the OPT's length and applies it to the enclosing shape and
    // drawing containers; with no edit it returns 0.
    EXPECT_EQ(p->update(records), 0); // nothing changed
    p->add(FOPTE{0x102, 65536});
    // Dropping the last three records leaves out the FSP, OPT and ClientAnchor, so the pending
    // addition is not written and the length stays 24.
    EXPECT_EQ(p->update(RecordVector(records.begin(), records.end() - 3)), 0); // OPT not in the list
    EXPECT_EQ(optRecord->length(), 24u);

    // One 6-byte entry is added (24 → 30), and the new 0x102 is written first, ahead of the
    // complex entries.
    EXPECT_EQ(p->update(records), 6);
    EXPECT_EQ(optRecord->length(), 30u);
    EXPECT_EQ(shapeRecord->length(), shapeLength + 6);
    EXPECT_EQ(drawing->length(), drawingLength + 6);
    MemoryOutputStream out;
    optRecord->write(out, d.parsed.in, true);
    EXPECT_EQ(out.data(), opt({fopte(0x102, 65536), fopte(0x145, 4, true), fopte(260, 1), fopte(0x146, 2, true)},
                              concat({complex1, complex2})));

    // A complex entry goes with its data.
    p->removeProperty(0x145);
    // -10 is the 6-byte entry plus its 4 bytes of complex data, so after +6 and -10 the drawing
    // ends 4 bytes below its starting length.
    EXPECT_EQ(p->update(records), -10);
    MemoryOutputStream out2;
    optRecord->write(out2, d.parsed.in, true);
    EXPECT_EQ(out2.data(), opt({fopte(0x102, 65536), fopte(260, 1), fopte(0x146, 2, true)}, complex2));
    EXPECT_EQ(drawing->length(), drawingLength - 4);

    // The whole drawing, written and read again, is consistent and holds the edit.
    const Bytes written = d.parsed.write();
    // Re-parsing the written bytes checks that every length update left the whole tree consistent,
    // not just the OPT record.
    ParsedBytes again(written);
    EXPECT_EQ(checkTree(again.records(), static_cast<uint32_t>(written.size())), "");
    Properties reread(again.in, again.first(0xF00B), again.first(0xF00A), slideSize, 1, 1, nullptr);
    EXPECT_TRUE(reread.opEqual(0x102, 65536));
    EXPECT_FALSE(reread.pid(0x145));
}

TEST(Properties, MalformedTablesThrowEngineExceptions)
{
    const Bytes twoBytes = {0, 0};
    struct Case {
        const char* what;
        Bytes opt;
        bool sizeException;
    };
    // When a pib precedes the fault, a truncated entry or complex data running past the record
    // raises PropertySizeException; otherwise it raises PropertyRecordException. In the truncated
    // cases the instance counts one more entry than the body holds whole.
    const Case cases[] = {
        {"entry cut by the record's end, after a pib", atom(0xF00B, concat({fopte(260, 1), twoBytes}), 2, 3), true},
        {"entry cut by the record's end", atom(0xF00B, concat({fopte(384, 3), twoBytes}), 2, 3), false},
        {"complex data past the record", atom(0xF00B, fopte(0x145, 100, true), 1, 3), false},
        {"complex data past the record, after a pib", atom(0xF00B, concat({fopte(260, 1), fopte(0x145, 100, true)}), 2, 3), true},
    };
    for (const Case& c : cases) {
        Drawing d({shape({fsp(1, 0), c.opt, clientAnchor({1, 2, 3, 4})})});
        if (c.sizeException)
            EXPECT_EQ(failureOf<PropertySizeException>(d), L"Property record size exception [Container length overrun]") << c.what;
        else
            EXPECT_EQ(failureOf<PropertyRecordException>(d), L"Property record exception [Bad Property record]") << c.what;
    }
}

// Each header claims a length beyond the stream's end, up to 0xFFFFFFF0. The first two give
// complex sizes equal to the claim minus the 6-byte entry, and the third claims two entries. The
// test checks only that construction throws Exception.
TEST(Properties, TablesCutByTheStreamsEndThrowWithoutHugeAllocations)
{
    // Bare OPT records whose headers claim more than the stream holds.
    const Bytes cases[] = {
        concat({header(3, 1, 0xF00B, 1000), fopte(0x145, 994, true), Bytes(10, 1)}),
        concat({header(3, 1, 0xF00B, 0xFFFFFFF0u), fopte(0x145, 0xFFFFFFEAu, true), Bytes(10, 1)}),
        concat({header(3, 2, 0xF00B, 0xFFFFFFF0u), fopte(260, 1), Bytes(3, 1)}),
    };
    for (const Bytes& bytes : cases) {
        MemoryInputStream in(bytes.data(), bytes.size());
        Record optRecord(&in, 0);
        EXPECT_THROW(Properties(in, &optRecord, nullptr, slideSize, 1, 1, nullptr), Exception);
    }
}

TEST(Properties, AnchorsFollowRotationAndGroupScale)
{
    const PowerPointClientAnchorReader reader;
    // Rotation values are 16.16 fixed point. 45, 90 and 225 swap the anchor's x and y coordinates,
    // while 44.99, 135 and 315 leave them as they are. -90 as stored behaves as unrotated.
    const struct {
        const char* what;
        uint32_t rotationOp;
        MSORECT expected;
    } cases[] = {
        {"no rotation", 0, {200, 100, 700, 400}},
        {"90", 90u << 16, {100, 200, 400, 700}},
        {"45", 45u << 16, {100, 200, 400, 700}},
        {"225", 225u << 16, {100, 200, 400, 700}},
        {"135", 135u << 16, {200, 100, 700, 400}},
        {"315", 315u << 16, {200, 100, 700, 400}},
        {"44.99", static_cast<uint32_t>(44.99 * 65536), {200, 100, 700, 400}},
        {"-90 in the file", static_cast<uint32_t>(-90 * 65536), {200, 100, 700, 400}},
    };
    for (const auto& c : cases) {
        Drawing d({shape({fsp(1, 0), opt({fopte(4, c.rotationOp)}), clientAnchor({100, 200, 700, 400})})});
        EXPECT_EQ(d.shape(0, &reader)->anchor(), c.expected) << c.what;
    }

    // Scaling rounds half away from zero: left 5 × 0.5 = 2.5 → 3, right -2.5 → -3, bottom 1.5 → 2.
    // A NaN factor yields 0, and 3 × 1e30 saturates at INT32_MAX.
    Drawing scaled({shape({fsp(1, 0), opt({}), clientAnchor({0, 5, -5, 3})})});
    EXPECT_EQ(scaled.shape(0, &reader, 0.5, 0.5)->anchor(), (MSORECT{3, 0, -3, 2}));
    EXPECT_EQ(scaled.shape(0, nullptr)->anchor(), (MSORECT{0, 0, slideSize.x, slideSize.y}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(scaled.shape(0, &reader, nan, 1e30)->anchor(), (MSORECT{0, 0, 0, INT32_MAX}));

    // The 90° turn swaps the axes first, {10, 20, 110, 60} → {20, 10, 60, 110}, and only then is x
    // doubled, giving {40, 10, 120, 110}.
    Drawing child({shape({fsp(1, 0), opt({fopte(4, 90u << 16)}), childAnchor({10, 20, 110, 60})})});
    EXPECT_EQ(child.shape(0, &reader, 2.0, 1.0)->anchor(), (MSORECT{40, 10, 120, 110}));
}

TEST(Properties, OfficeArtExtensionsBeforeTheAnchor)
{
    const PowerPointClientAnchorReader reader;
    // With the 0xF121 and 0xF122 atoms between the OPT and the ClientAnchor, the anchor is still
    // found and hasOXMLBlob is true.
    Drawing d({shape({fsp(1, 0), opt({fopte(260, 1)}), atom(0xF121, fopte(0x100, 5), 1, 3),
                      atom(0xF122, concat({fopte(937, 3, true), fopte(0x10, 1), Bytes{1, 2, 3}}), 2, 3),
                      clientAnchor({100, 200, 700, 400})}),
               shape({fsp(2, 0), atom(0xF00B, {}, 0, 3), clientAnchor({1, 2, 3, 4})})});
    auto p = d.shape(0, &reader);
    EXPECT_TRUE(p->hasOXMLBlob());
    EXPECT_EQ(p->anchor(), (MSORECT{200, 100, 700, 400}));
    EXPECT_FALSE(p->pid(0x100)); // SecondaryOPT entries are not this table's

    // An OPT of instance 0 with no body gives an empty table and no blob, and top 1, left 2, right
    // 3, bottom 4 still reads as {2, 1, 3, 4}.
    auto empty = d.shape(1, &reader);
    EXPECT_FALSE(empty->hasOXMLBlob());
    EXPECT_TRUE(empty->entries().empty());
    EXPECT_EQ(empty->anchor(), (MSORECT{2, 1, 3, 4}));
}

TEST(Properties, ChildAnchorsOfSheetLikeHostsUseThisDocumentsLastClientAnchor)
{
    Drawing d({shape({fsp(1, 0), opt({}), childAnchor({1, 1, 2, 2})}),
               shape({fsp(2, 0), opt({}), clientAnchor({10, 20, 30, 40})}),
               shape({fsp(3, 0), opt({}), childAnchor({1, 1, 2, 2})})});
    ClientAnchorState first;
    SheetLikeReader reader(first);
    // With nothing read yet, a ChildAnchor gets the 1440 × 1440 rectangle at the origin. Once
    // shape 1's ClientAnchor is in the shared state, shape 2's ChildAnchor takes that rectangle.
    EXPECT_EQ(d.shape(0, &reader)->anchor(), (MSORECT{0, 0, 1440, 1440}));
    EXPECT_EQ(d.shape(1, &reader)->anchor(), (MSORECT{20, 10, 30, 40}));
    EXPECT_EQ(d.shape(2, &reader)->anchor(), (MSORECT{20, 10, 30, 40}));

    // Another document starts afresh, whatever the first one read.
    ClientAnchorState second;
    SheetLikeReader other(second);
    EXPECT_EQ(d.shape(2, &other)->anchor(), (MSORECT{0, 0, 1440, 1440}));
    // Both a fresh state and reset() bring back the default rectangle.
    first.reset();
    EXPECT_EQ(d.shape(2, &reader)->anchor(), (MSORECT{0, 0, 1440, 1440}));
}

TEST(Properties, FlattenedRemovesThePictureIdAndClearsTheOleFlag)
{
    // Shape 0's FSP carries flags 0x10 | 0x200; flattening clears 0x10, keeps 0x200 and drops
    // entry 267.
    Drawing d({shape({fsp(1025, 0x10 | 0x200), opt({fopte(260, 1), fopte(267, 5)})}),
               shape({opt({fopte(267, 6), fopte(260, 2)})})});
    auto withFsp = d.shape(0);
    withFsp->flattened();
    EXPECT_FALSE(withFsp->pid(267));
    EXPECT_TRUE(withFsp->modified());
    Record* fspRecord = d.parsed.first(0xF00A);
    MemoryOutputStream out;
    fspRecord->write(out, d.parsed.in, true);
    EXPECT_EQ(out.data(), fsp(1025, 0x200));

    // The second shape has no FSP record of its own.
    Properties noFsp(d.parsed.in, d.parsed.first(0xF00B, 1), nullptr, slideSize, 1, 1, nullptr);
    // Without an FSP, flattened() still drops 267 and keeps 260, and spid() reads 0.
    noFsp.flattened();
    EXPECT_FALSE(noFsp.pid(267));
    EXPECT_TRUE(noFsp.pid(260));
    EXPECT_EQ(noFsp.spid(), 0u);
}

TEST(Properties, ShapesAttachToTheBlipOfTheEntryTheyName)
{
    // Entries are numbered from 1 whether valid or not: the second one (cRef 0) still takes
    // number 2, so the third entry's shapes are those naming 3.
    const Bytes bodies[] = {fbseBody(5, 5, 10, 1, 0), fbseBody(5, 5, 10, 0, 0), fbseBody(5, 5, 10, 2, 0)};
    std::vector<std::unique_ptr<FileBlipStoreEntry>> owned;
    std::vector<std::unique_ptr<Blip>> blips;
    std::vector<FileBlipStoreEntry*> entries;
    for (const Bytes& body : bodies) {
        MemoryInputStream in(body.data(), body.size());
        owned.emplace_back(new FileBlipStoreEntry());
        owned.back()->read(&in);
        blips.emplace_back(new Blip());
        owned.back()->blip(blips.back().get());
        entries.push_back(owned.back().get());
    }
    // Shape 2 names entry 1 through its fill blip (384 = 3, 390 = 1) and entry 3 through its pib,
    // so it is filed twice. Shape 3 names 9, beyond the three entries, and is filed nowhere.
    Drawing d({shape({fsp(1025, 0), opt({fopte(260, 1)})}),
               shape({fsp(1026, 0), opt({fopte(260, 2)})}),
               shape({fsp(1027, 0), opt({fopte(260, 3), fopte(384, 3), fopte(390, 1)})}),
               shape({fsp(1028, 0), opt({fopte(260, 9)})})});
    std::vector<std::unique_ptr<Properties>> shapes;
    std::vector<Properties*> pointers;
    for (size_t i = 0; i < 4; ++i) {
        shapes.push_back(d.shape(i));
        pointers.push_back(shapes.back().get());
    }

    // The result has entries.size() + 1 slots so it can be indexed by the 1-based entry number;
    // slot 0 stays empty.
    const auto byIndex = shapesByBlip(entries.size(), pointers);
    ASSERT_EQ(byIndex.size(), 4u);
    EXPECT_TRUE(byIndex[0].empty());
    EXPECT_EQ(byIndex[1], (std::vector<Properties*>{pointers[0], pointers[2]}));
    EXPECT_EQ(byIndex[2], (std::vector<Properties*>{pointers[1]}));
    EXPECT_EQ(byIndex[3], (std::vector<Properties*>{pointers[2]}));

    // Hands each valid entry's blip the shapes filed under that entry's number.
    associateProperties(entries, pointers);
    EXPECT_EQ(blips[0]->propertiesPointers(), (std::vector<Properties*>{pointers[0], pointers[2]}));
    EXPECT_TRUE(blips[1]->propertiesPointers().empty()); // an invalid entry's blip gets no shapes
    EXPECT_EQ(blips[2]->propertiesPointers(), (std::vector<Properties*>{pointers[2]}));
    // Detaches each blip before the vectors are destroyed; blips goes out of scope before owned,
    // so no entry is left pointing at a freed blip.
    for (auto& entry : owned)
        entry->blip(nullptr);
}
