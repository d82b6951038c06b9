// One group of shapes (an SpgrContainer record) and the scale it applies to what it holds:
// how much one unit of the group's inner coordinates measures in the coordinates of the
// group's anchor. Drivers multiply the scales of all enclosing groups and hand the products
// to the shape's Properties.
#pragma once

#include "drawing/DrawingExceptions.h"
#include "drawing/Record.h"

#include <utility>
#include <vector>

namespace svtrengine {

class IClientAnchorReader;
class InputStream;
class Properties;
struct MSOPOINT;

class GroupContainer {
public:
    // Reads the group whose SpgrContainer record stands at index in records (the driver's
    // flat list of its drawing records, in file order; stream positions are those of
    // Record::bitOffset). The group's own shape must be an SpContainer holding an FSPGR of
    // at least 16 bytes and an FSP of at least 8 (RecordTypeException, RecordSizeException).
    // The top group (fPatriarch) has scales 1.0; any other takes the first ChildAnchor or
    // ClientAnchor record after its FSP. Running out of records throws Exception "Unexpected
    // end of records reading Group Container"; a short body throws IOException. A group whose
    // inner rectangle has no width or no height has scale 1.0 on that axis.
    GroupContainer(InputStream& in, const std::vector<Record*>& records, unsigned long index,
                   const IClientAnchorReader* reader);

    double scaleX() const { return m_scaleX; }
    double scaleY() const { return m_scaleY; }

    void checkRecordType(int expected, int found) const;
    void checkRecordMinSize(unsigned long least, unsigned long found) const;

private:
    double m_scaleX;
    double m_scaleY;
};

// The groups met so far in a walk of a flat record list, each with its container level, for
// the scale of the shapes that follow: a shape is enclosed by the nearest group of each lower
// level, from its own level outwards.
class EnclosingGroups {
public:
    // A group at a level no deeper than earlier ones ends their reach.
    void add(const GroupContainer& group, int level);
    // The products of the scales of the groups enclosing a shape whose container has that
    // level (1.0 and 1.0 without any).
    void scales(int level, double& scaleX, double& scaleY) const;
    // The property table of a shape whose container has that level, read with the scales of
    // the groups enclosing it (see Properties). A PropertySizeException passes; any other
    // failure of the table gives null: only that shape is dropped.
    Properties* shape(InputStream& in, Record* opt, Record* fsp, MSOPOINT defaultAnchor, int level,
                      const IClientAnchorReader* reader) const;

private:
    std::vector<std::pair<GroupContainer, int>> m_groups;
};

} // namespace svtrengine
