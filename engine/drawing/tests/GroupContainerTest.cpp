/*
 * Builds small drawings holding one group container, parses them with ParsedBytes, and constructs
 * a GroupContainer at the group's index. It checks the scale factors that come from the group
 * rectangle and the group's anchor, the PowerPoint client-anchor field order, and the exception
 * text raised for malformed groups. failureOf reduces a construction to the description of the
 * expected exception, so every malformed case compares one string.
 */
#include "RecordBytes.h"

#include "drawing/ClientAnchor.h"
#include "drawing/GroupContainer.h"
#include "foundation/Exception.h"

#include <gtest/gtest.h>

using namespace svtrengine;
using namespace drawingtest;

namespace {

Bytes spgr(const Bytes& rect) { return atom(0xF009, rect, 0, 1); }
// The two values are written as little-endian 32-bit words in spid, flags order.
Bytes fsp(uint32_t spid, uint32_t flags) { return atom(0xF00A, le32({static_cast<int32_t>(spid), static_cast<int32_t>(flags)}), 0, 2); }
Bytes childAnchor(std::initializer_list<int32_t> r) { return atom(0xF00F, le32(r)); }
// PowerPoint ClientAnchor: top, left, right, bottom.
Bytes clientAnchor(std::initializer_list<int16_t> r) { return atom(0xF010, le16(r)); }

// A drawing container holding one group, so the group is not the first record.
Bytes drawingWith(const Bytes& groupShape, std::initializer_list<Bytes> more = {})
{
    // Extra records follow the group's own shape inside the group container.
    Bytes groupBody = groupShape;
    for (const Bytes& b : more)
        groupBody.insert(groupBody.end(), b.begin(), b.end());
    // An 0xF008 atom comes first, so the group's index is not 0.
    return container(0xF002, {atom(0xF008, le32({1, 1})), atom(0xF003, groupBody, 0, 0xF)});
}

GroupContainer groupOf(ParsedBytes& parsed, const IClientAnchorReader* reader)
{
    // The index of the first 0xF003 record tells GroupContainer where the group starts.
    return GroupContainer(parsed.in, parsed.records(), parsed.indexOf(parsed.first(0xF003)), reader);
}

template <typename E>
svstring failureOf(ParsedBytes& parsed, const IClientAnchorReader* reader)
{
    try {
        groupOf(parsed, reader);
    } catch (const E& e) {
        return e.description();
    }
    // Reached only when construction succeeds or throws something other than E, which the caller
    // then sees as a mismatch.
    return L"no exception";
}

} // namespace

TEST(GroupContainer, ScalesFromTheGroupAnchor)
{
    const PowerPointClientAnchorReader reader;
    const struct {
        const char* what;
        Bytes drawing;
        double x, y;
    } cases[] = {
        {"top group", drawingWith(container(0xF004, {spgr(le32({0, 0, 1000, 500})), fsp(1, 0x5), childAnchor({0, 0, 7, 7})})), 1.0, 1.0},
        {"child anchor", drawingWith(container(0xF004, {spgr(le32({0, 0, 1000, 500})), fsp(2, 0x1), childAnchor({100, 100, 600, 350})})), 0.5, 0.5},
        {"client anchor", drawingWith(container(0xF004, {spgr(le32({10, 20, 110, 420})), fsp(2, 0x1), clientAnchor({100, 200, 400, 900})})), 2.0, 2.0},
        {"anchor of the first inner shape",
         drawingWith(container(0xF004, {spgr(le32({0, 0, 200, 100})), fsp(2, 0x1)}),
                     {container(0xF004, {fsp(3, 0), childAnchor({0, 0, 50, 50})})}),
         0.25, 0.5},
        {"no width, no height", drawingWith(container(0xF004, {spgr(le32({5, 5, 5, 5})), fsp(2, 0x1), childAnchor({0, 0, 10, 10})})), 1.0, 1.0},
    };
    for (const auto& c : cases) {
        ParsedBytes parsed(c.drawing);
        GroupContainer group = groupOf(parsed, &reader);
        EXPECT_DOUBLE_EQ(group.scaleX(), c.x) << c.what;
        EXPECT_DOUBLE_EQ(group.scaleY(), c.y) << c.what;
    }
}

TEST(GroupContainer, PowerPointClientAnchorIsTopLeftRightBottom)
{
    const PowerPointClientAnchorReader reader;
    const Bytes body = le16({100, 200, 700, 400});
    MemoryInputStream in(body.data(), body.size());
    // The four shorts come back rearranged into MSORECT, with the first short as top, as the -1
    // check below shows.
    EXPECT_EQ(reader.readClientAnchor(in, 0), (MSORECT{200, 100, 700, 400}));

    const Bytes negative = le16({-1, 0, 0, 0});
    MemoryInputStream in2(negative.data(), negative.size());
    EXPECT_EQ(reader.readClientAnchor(in2, 0).top, -1);

    // Six bytes are fewer than the eight the four shorts need.
    MemoryInputStream shortBody(body.data(), 6);
    EXPECT_THROW(reader.readClientAnchor(shortBody, 0), IOException);
}

TEST(GroupContainer, MalformedGroupsAreRefused)
{
    const PowerPointClientAnchorReader reader;
    {
        // A client anchor with 4 bytes where 8 are expected.
        ParsedBytes parsed(drawingWith(container(0xF004, {spgr(le32({0, 0, 10, 10})), fsp(2, 0), atom(0xF010, le16({1, 2}))})));
        EXPECT_EQ(failureOf<RecordSizeException>(parsed, &reader),
                  L"Unexpected record size exception [expected 0000000008 found 0000000004]");
    }
    {
        // An FSP in place of the group rectangle; 61449 and 61450 are 0xF009 and 0xF00A in
        // decimal.
        ParsedBytes parsed(drawingWith(container(0xF004, {fsp(2, 0), spgr(le32({0, 0, 10, 10}))})));
        EXPECT_EQ(failureOf<RecordTypeException>(parsed, &reader),
                  L"Unexpected record type exception [expected 0000061449 found 0000061450]");
    }
    {
        // A group rectangle of 12 bytes where 16 are expected.
        ParsedBytes parsed(drawingWith(container(0xF004, {spgr(le32({0, 0, 10})), fsp(2, 0)})));
        EXPECT_EQ(failureOf<RecordSizeException>(parsed, &reader),
                  L"Unexpected record size exception [expected 0000000016 found 0000000012]");
    }
    {
        // The group shape has no anchor and nothing follows it, so the reader runs out of records.
        ParsedBytes parsed(drawingWith(container(0xF004, {spgr(le32({0, 0, 10, 10})), fsp(2, 0)})));
        EXPECT_EQ(failureOf<Exception>(parsed, &reader),
                  L"General exception [Unexpected end of records reading Group Container]");
    }
    {
        // The group's shape ends the list before its FSP.
        ParsedBytes parsed(drawingWith(container(0xF004, {spgr(le32({0, 0, 10, 10}))})));
        EXPECT_EQ(failureOf<Exception>(parsed, &reader),
                  L"General exception [Unexpected end of records reading Group Container]");
    }
}
