// The drawing layer of a Word document over hand-built table streams: the blip store walked by
// record length (names kept, invalid entries numbered but without a blip), the drawing
// containers as flat header lists with their trailing bytes, group scales multiplied through
// nested groups, malformed property tables and containers.
#include "CompoundFiles.h"
#include "DocBytes.h"
#include "RecordBytes.h"
#include "TestSupport.h"
#include "WordDocumentAccess.h"

#include "drawing/Blip.h"
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/Properties.h"
#include "drawing/Record.h"
#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace svtrengine;
using drawingtest::atom;
using drawingtest::Bytes;
using drawingtest::container;
using drawingtest::fopte;
using drawingtest::le32;
using drawingtest::opt;

namespace {

const uint32_t fcDggInfo = 16;

// A JPEG BLIP record with n bytes of (fake) picture data.
Bytes jpegBlip(unsigned n, unsigned char seed)
{
    Bytes body;
    for (int i = 0; i < 16; ++i)
        body.push_back(static_cast<unsigned char>(seed + i));
    body.push_back(0xFF);
    for (unsigned i = 0; i < n; ++i)
        body.push_back(static_cast<unsigned char>(seed * 3 + i));
    return atom(0xF01D, body, 0x46A, 0);
}

Bytes bse(const Bytes& body) { return atom(0xF007, body, 5, 2); }

Bytes sp(int32_t spid, uint32_t flags) { return atom(0xF00A, le32({spid, static_cast<int32_t>(flags)})); }
Bytes childAnchor(int32_t l, int32_t t, int32_t r, int32_t b) { return atom(0xF00F, le32({l, t, r, b})); }
Bytes clientAnchor() { return atom(0xF010, le32({0})); }

// A picture shape showing blip n, anchored by its ChildAnchor.
Bytes pictureShape(int32_t spid, int32_t blip, const Bytes& anchor)
{
    return container(0xF004, {sp(spid, 0xA00), opt({fopte(260, static_cast<uint32_t>(blip), false, true)}), anchor});
}

// A group whose inner rectangle is group and whose anchor is anchor.
Bytes group(const Bytes& groupRect, const Bytes& anchor, std::initializer_list<Bytes> children)
{
    Bytes body = container(0xF004, {atom(0xF009, groupRect), sp(1, 0x201), anchor});
    for (const Bytes& c : children)
        body.insert(body.end(), c.begin(), c.end());
    return atom(0xF003, body, 0, 0xF);
}

Bytes topGroup(std::initializer_list<Bytes> children)
{
    Bytes body = container(0xF004, {atom(0xF009, le32({0, 0, 0, 0})), sp(1024, 0x5)});
    for (const Bytes& c : children)
        body.insert(body.end(), c.begin(), c.end());
    return atom(0xF003, body, 0, 0xF);
}

Bytes drawing(const Bytes& top) { return container(0xF002, {atom(0xF008, le32({1, 1025})), top}); }

// A document whose table stream holds, at fcDggInfo, the drawing group with the given blip
// store records, then each drawing behind its label byte, then 8 bytes that end the list.
// The BLIPs lie behind the text of "WordDocument"; blipAt gives their offsets.
struct DrawingDoc {
    std::vector<Bytes> blips;
    Bytes bstore;
    std::vector<Bytes> drawings;
    Bytes afterGroup;   // replaces the drawings (and labels) when set
    Bytes groupRecord;  // replaces the drawing group when set

    doctest::FibSpec spec() const
    {
        doctest::FibSpec s;
        s.flagsB = 0x02;
        s.fcLcb.assign(2u * s.pairs, 0);
        s.fcLcb[100] = fcDggInfo;
        return s;
    }
    uint32_t blipAt(size_t i) const
    {
        uint32_t at = static_cast<uint32_t>(spec().build().size());
        for (size_t k = 0; k < i; ++k)
            at += static_cast<uint32_t>(blips[k].size());
        return at;
    }
    std::string write(const std::string& path) const
    {
        Bytes main = spec().build();
        for (const Bytes& b : blips)
            main.insert(main.end(), b.begin(), b.end());
        Bytes table(fcDggInfo, 0x77);
        const Bytes dgg = groupRecord.empty()
            ? container(0xF000, {atom(0xF006, le32({1026, 2, 1, 1})), container(0xF001, {bstore})})
            : groupRecord;
        table.insert(table.end(), dgg.begin(), dgg.end());
        if (!afterGroup.empty()) {
            table.insert(table.end(), afterGroup.begin(), afterGroup.end());
        } else {
            unsigned char label = 0;
            for (const Bytes& d : drawings) {
                table.push_back(label++);
                table.insert(table.end(), d.begin(), d.end());
            }
            table.push_back(0x55);
            table.resize(table.size() + 8, 0);
        }
        doctest::buildCompoundFile(path, {{L"WordDocument", main}, {L"1Table", table}});
        return path;
    }
};

std::string describe(const Exception& e)
{
    const svstring d = e.description();
    return std::string(d.begin(), d.end());
}

Bytes name6() { return {'a', 0, 'b', 0, 'c', 0}; }

} // namespace

TEST(WordDrawing, BlipStoreWalkedByRecordLengthKeepsNumbersAndNames)
{
    svtrtest::ScopedTempDir dir;
    DrawingDoc d;
    d.blips = {jpegBlip(40, 1), jpegBlip(30, 7)};
    // Entry 1 carries a 6-byte name behind its body: the record after it must still be read
    // as the next entry. Entry 2 is invalid (no reference, no offset); entry 3 is valid.
    Bytes named = drawingtest::fbseBody(5, 5, static_cast<uint32_t>(d.blips[0].size()), 1, d.blipAt(0), 6);
    const Bytes name = name6();
    named.insert(named.end(), name.begin(), name.end());
    d.bstore = drawingtest::concat({bse(named), bse(drawingtest::fbseBody(5, 5, 99, 0, 0xFFFFFFFFu)),
                                    bse(drawingtest::fbseBody(5, 5, static_cast<uint32_t>(d.blips[1].size()), 2,
                                                              d.blipAt(1)))});
    d.drawings = {drawing(topGroup({pictureShape(1025, 1, clientAnchor()), pictureShape(1026, 2, clientAnchor()),
                                    pictureShape(1027, 3, clientAnchor())}))};
    WordDocumentTestAccess doc(d.write(dir.file("blips.doc")));
    ASSERT_TRUE(doc.openStreams());
    doc.readDrawing();

    ASSERT_EQ(3u, doc.fbse().size());
    EXPECT_EQ(42u, doc.fbse()[0]->size());
    EXPECT_EQ(name6(), Bytes(doc.fbse()[0]->data() + 36, doc.fbse()[0]->data() + 42));
    EXPECT_EQ(msoblipJPEG, doc.fbse()[0]->type());
    ASSERT_NE(nullptr, doc.fbse()[0]->blip());
    EXPECT_EQ(d.blipAt(0), doc.fbse()[0]->blip()->offset());
    EXPECT_EQ(d.blips[0].size(), doc.fbse()[0]->blip()->size());
    EXPECT_FALSE(doc.fbse()[1]->valid());
    EXPECT_EQ(nullptr, doc.fbse()[1]->blip());
    ASSERT_NE(nullptr, doc.fbse()[2]->blip());
    EXPECT_EQ(d.blipAt(1), doc.fbse()[2]->blip()->offset());
    EXPECT_EQ(36u, doc.fbse()[2]->size());

    // Shapes 1 and 3 reach their blips; the shape naming the invalid entry reaches none.
    ASSERT_EQ(3u, doc.properties().size());
    ASSERT_EQ(1u, doc.fbse()[0]->blip()->propertiesPointers().size());
    EXPECT_EQ(1025u, doc.fbse()[0]->blip()->propertiesPointers()[0]->spid());
    ASSERT_EQ(1u, doc.fbse()[2]->blip()->propertiesPointers().size());
    EXPECT_EQ(1027u, doc.fbse()[2]->blip()->propertiesPointers()[0]->spid());
    // Shapes without an anchor address take the default inch.
    EXPECT_EQ((MSORECT{0, 0, 1440, 1440}), doc.properties()[1]->anchor());
}

TEST(WordDrawing, BlipStoreFailures)
{
    svtrtest::ScopedTempDir dir;
    {
        // A BSE reaching past its drawing group.
        DrawingDoc d;
        const Bytes entry = bse(drawingtest::fbseBody(5, 5, 10, 0, 0xFFFFFFFFu));
        Bytes bstore = container(0xF001, {entry});
        Bytes dgg = container(0xF000, {bstore});
        drawingtest::put32(dgg, 0); // filler the group does not count
        doctest::set32(dgg, 4, static_cast<uint32_t>(dgg.size() - 8 - 8 - 4));
        d.groupRecord = dgg;
        WordDocumentTestAccess doc(d.write(dir.file("overrun.doc")));
        ASSERT_TRUE(doc.openStreams());
        try {
            doc.createFBSE();
            ADD_FAILURE() << "no exception";
        } catch (const IOException& e) {
            EXPECT_NE(std::string::npos, describe(e).find("Container length overrun")) << describe(e);
        }
    }
    {
        // A valid entry whose BLIP lies past the end of "WordDocument".
        DrawingDoc d;
        d.bstore = bse(drawingtest::fbseBody(5, 5, 10, 1, 0x100000));
        WordDocumentTestAccess doc(d.write(dir.file("farblip.doc")));
        ASSERT_TRUE(doc.openStreams());
        EXPECT_THROW(doc.createFBSE(), IOException);
        doc.cleanUp();
    }
    {
        // No drawing group at fcDggInfo: no entries, no drawings.
        DrawingDoc d;
        d.groupRecord = atom(0xF00B, Bytes(8, 0));
        d.afterGroup = Bytes(16, 0);
        WordDocumentTestAccess doc(d.write(dir.file("nogroup.doc")));
        ASSERT_TRUE(doc.openStreams());
        doc.readDrawing();
        EXPECT_TRUE(doc.fbse().empty());
        EXPECT_TRUE(doc.drawings().empty());
    }
}

TEST(WordDrawing, DrawingContainersAreFlatHeaderListsWithTrailingBytes)
{
    svtrtest::ScopedTempDir dir;
    DrawingDoc d;
    const Bytes main = drawing(topGroup({pictureShape(1025, 1, clientAnchor())}));
    const Bytes headers = drawing(topGroup({}));
    d.drawings = {main, headers};
    WordDocumentTestAccess doc(d.write(dir.file("drawings.doc")));
    ASSERT_TRUE(doc.openStreams());
    doc.readDrawing();

    ASSERT_EQ(2u, doc.drawings().size());
    const uint32_t groupSize = 8 + 8 + 16 + 8; // the drawing group with an empty blip store
    const WordDocument::MSOFBTDGCONTAINER& first = *doc.drawings()[0];
    EXPECT_EQ(fcDggInfo + groupSize + 1, first.fcDg);
    EXPECT_EQ(main.size(), first.lcbDg);
    EXPECT_EQ(1, first.trailingByte) << "the label of the headers' drawing";
    // DgContainer, Dg, SpgrContainer, SpContainer, Spgr, Sp, SpContainer, Sp, OPT, ClientAnchor.
    ASSERT_EQ(10u, first.dgRecords.size());
    EXPECT_EQ(0xF002, first.dgRecords[0]->type());
    EXPECT_EQ(0xF010, first.dgRecords[9]->type());
    EXPECT_EQ(1, first.dgRecords[0]->containerLevel());
    EXPECT_EQ(2, first.dgRecords[2]->containerLevel());
    EXPECT_EQ(3, first.dgRecords[6]->containerLevel());
    const WordDocument::MSOFBTDGCONTAINER& second = *doc.drawings()[1];
    EXPECT_EQ(first.fcDg + first.lcbDg + 1, second.fcDg);
    EXPECT_EQ(0x55, second.trailingByte);
    EXPECT_EQ(6u, second.dgRecords.size());
    EXPECT_EQ(1u, doc.properties().size());
}

TEST(WordDrawing, NestedGroupsMultiplyTheirScales)
{
    svtrtest::ScopedTempDir dir;
    DrawingDoc d;
    // Group A doubles x and halves y; group B inside it triples x.
    const Bytes b = group(le32({0, 0, 100, 100}), childAnchor(0, 0, 300, 100),
                          {pictureShape(1030, 1, childAnchor(10, 20, 110, 120))});
    const Bytes a = group(le32({0, 0, 1000, 1000}), childAnchor(0, 0, 2000, 500),
                          {b, pictureShape(1031, 1, childAnchor(10, 20, 110, 120))});
    d.drawings = {drawing(topGroup({a, pictureShape(1032, 1, childAnchor(10, 20, 110, 120))}))};
    WordDocumentTestAccess doc(d.write(dir.file("groups.doc")));
    ASSERT_TRUE(doc.openStreams());
    doc.readDrawing();

    ASSERT_EQ(3u, doc.properties().size());
    // In B in A: x by 3 * 2, y by 1 * 0.5.
    EXPECT_EQ(1030u, doc.properties()[0]->spid());
    EXPECT_EQ((MSORECT{60, 10, 660, 60}), doc.properties()[0]->anchor());
    // In A after B has closed: A's scales alone.
    EXPECT_EQ(1031u, doc.properties()[1]->spid());
    EXPECT_EQ((MSORECT{20, 10, 220, 60}), doc.properties()[1]->anchor());
    // In the top group: unscaled.
    EXPECT_EQ(1032u, doc.properties()[2]->spid());
    EXPECT_EQ((MSORECT{10, 20, 110, 120}), doc.properties()[2]->anchor());
}

TEST(WordDrawing, MalformedShapesAndContainers)
{
    svtrtest::ScopedTempDir dir;
    // A property table whose complex entry claims more than the record holds.
    const Bytes badTable = atom(0xF00B, drawingtest::concat({fopte(0x181, 500, true)}), 1, 3);
    const Bytes badShape = container(0xF004, {sp(1026, 0xA00), badTable, clientAnchor()});
    {
        DrawingDoc d;
        d.drawings = {drawing(topGroup({pictureShape(1025, 1, clientAnchor()), badShape,
                                        pictureShape(1027, 1, clientAnchor())}))};
        WordDocumentTestAccess doc(d.write(dir.file("badopt.doc")));
        ASSERT_TRUE(doc.openStreams());
        doc.readDrawing();
        ASSERT_EQ(2u, doc.properties().size()) << "only the unreadable shape is dropped";
        EXPECT_EQ(1025u, doc.properties()[0]->spid());
        EXPECT_EQ(1027u, doc.properties()[1]->spid());
    }
    {
        // The same table naming a picture first: the document is refused.
        const Bytes pibTable =
            atom(0xF00B, drawingtest::concat({fopte(260, 1, false, true), fopte(0x181, 500, true)}), 2, 3);
        DrawingDoc d;
        d.drawings = {drawing(topGroup({container(0xF004, {sp(1026, 0xA00), pibTable, clientAnchor()})}))};
        WordDocumentTestAccess doc(d.write(dir.file("badpib.doc")));
        ASSERT_TRUE(doc.openStreams());
        EXPECT_THROW(doc.readDrawing(), PropertySizeException);
    }
    struct Case {
        const char* name;
        Bytes drawing;
    };
    // An atom reaching past the drawing container as its last child (the container's count
    // ends inside the atom's body); a group container claiming more than its parent holds.
    Bytes cut = drawing(atom(0xF008, Bytes(40, 1)));
    doctest::set32(cut, 4, 8 + 8 + 20);
    Bytes nested = drawing(topGroup({}));
    doctest::set32(nested, 28, doctest::at32(nested, 28) + 8);
    const Case cases[] = {{"atom cut by its container", cut}, {"nested container too long", nested}};
    for (const Case& c : cases) {
        DrawingDoc d;
        d.drawings = {c.drawing};
        WordDocumentTestAccess doc(d.write(dir.file(std::string(c.name) + ".doc")));
        ASSERT_TRUE(doc.openStreams());
        try {
            doc.readDrawing();
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const IOException& e) {
            EXPECT_NE(std::string::npos, describe(e).find("Container length overrun")) << c.name << ": " << describe(e);
        }
    }
}
