/*
 * Reads one group's inner rectangle (FSPGR) and its anchor from a flat record list and turns their
 * ratio into a scale for each axis. EnclosingGroups keeps the groups met during a walk as a stack
 * ordered by container level, multiplies the scales that enclose a shape, and builds that shape's
 * Properties from the products. Each record body is reached by seeking to the record's bitOffset,
 * so the stream's current position does not matter.
 */
#include "drawing/GroupContainer.h"

#include "drawing/ClientAnchor.h"
#include "drawing/DrawingTypes.h"
#include "drawing/Properties.h"
#include "foundation/Streams.h"

#include <climits>
#include <cmath>

namespace svtrengine {

namespace {

// Every record is fetched through this check, so a truncated list throws instead of indexing past
// its end.
const Record* recordAt(const std::vector<Record*>& records, unsigned long index)
{
    if (index >= records.size())
        throw Exception(new StringErrorDetail(L"Unexpected end of records reading Group Container"));
    return records[index];
}

void seekToBody(InputStream& in, const Record* record)
{
    // seek is given an int, so an offset above INT_MAX is refused rather than wrapped.
    if (record->bitOffset() > static_cast<uint32_t>(INT_MAX))
        throw IOException(new StringErrorDetail(L"Record body beyond the reach of the stream"));
    in.seek(static_cast<int>(record->bitOffset()), 0);
}

int32_t int32At(const unsigned char* bytes)
{
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
                                | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
}

MSORECT readRect(InputStream& in, const Record* record, const wchar_t* shortRead)
{
    seekToBody(in, record);
    unsigned char bytes[16];
    if (in.read(bytes, sizeof bytes) != sizeof bytes)
        throw IOException(new StringErrorDetail(shortRead));
    // Four little-endian int32 values in the order left, top, right, bottom.
    return MSORECT{int32At(bytes), int32At(bytes + 4), int32At(bytes + 8), int32At(bytes + 12)};
}

// The 32-bit difference of two coordinates (wrapping as the file's arithmetic does).
int32_t span(int32_t from, int32_t to)
{
    // Subtracting as unsigned avoids signed overflow: from -10 to 20 gives 30, and from INT_MIN to
    // INT_MAX wraps to -1.
    return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

double scale(int32_t anchorSpan, int32_t groupSpan)
{
    // A zero group span gives an infinity or NaN (0/0), both replaced by 1.0; an anchor span of
    // 2000 over a group span of 1000 gives 2.0.
    const double value = static_cast<double>(anchorSpan) / static_cast<double>(groupSpan);
    return std::isfinite(value) ? value : 1.0;
}

} // namespace

GroupContainer::GroupContainer(InputStream& in, const std::vector<Record*>& records, unsigned long index,
                               const IClientAnchorReader* reader)
    : m_scaleX(1.0), m_scaleY(1.0)
{
    // The group must open with SpgrContainer, SpContainer, FSPGR and FSP at index through index +
    // 3.
    checkRecordType(msofbtSpgrContainer, recordAt(records, index)->type());
    checkRecordType(msofbtSpContainer, recordAt(records, index + 1)->type());

    const Record* spgr = recordAt(records, index + 2);
    checkRecordType(msofbtSpgr, spgr->type());
    checkRecordMinSize(16, spgr->length());
    const MSORECT group = readRect(in, spgr, L"Short read getting FSPGR");

    const Record* sp = recordAt(records, index + 3);
    checkRecordType(msofbtSp, sp->type());
    checkRecordMinSize(8, sp->length());
    seekToBody(in, sp);
    unsigned char fsp[8];
    if (in.read(fsp, sizeof fsp) != sizeof fsp)
        throw IOException(new StringErrorDetail(L"Short read getting FSP"));
    // The FSP body is the spid in bytes 0-3 and the flags in bytes 4-7.
    const int32_t spid = int32At(fsp);
    const uint32_t flags = static_cast<uint32_t>(int32At(fsp + 4));
    if (flags & 0x4) // fPatriarch: the drawing's top group
        return;

    MSORECT anchor{};
    // The loop has no bound of its own: records that are neither anchor kind are skipped, and
    // recordAt throws when the list runs out.
    for (unsigned long i = index + 4;; ++i) {
        const Record* record = recordAt(records, i);
        if (record->type() == msofbtChildAnchor) {
            checkRecordMinSize(16, record->length());
            anchor = readRect(in, record, L"Short read getting ChildAnchor");
            break;
        }
        if (record->type() == msofbtClientAnchor) {
            // The reader is dereferenced only here, when a ClientAnchor is met first.
            checkRecordMinSize(reader->recordSize(), record->length());
            seekToBody(in, record);
            anchor = reader->readClientAnchor(in, spid);
            break;
        }
    }
    // Anchor span over inner span: an anchor 2000 wide around an inner rectangle from 0 to 1000
    // gives scaleX 2.0.
    m_scaleX = scale(span(anchor.left, anchor.right), span(group.left, group.right));
    m_scaleY = scale(span(anchor.top, anchor.bottom), span(group.top, group.bottom));
}

void GroupContainer::checkRecordType(int expected, int found) const
{
    if (expected != found)
        throw RecordTypeException(new UnexpectedValueErrorDetail<int>(expected, found));
}

void GroupContainer::checkRecordMinSize(unsigned long least, unsigned long found) const
{
    if (found < least)
        throw RecordSizeException(new UnexpectedValueErrorDetail<unsigned long>(least, found));
}

void EnclosingGroups::add(const GroupContainer& group, int level)
{
    // Siblings and deeper groups are popped: with levels 1, 2, 3 on the stack, adding a group at
    // level 2 leaves 1 and then the new 2.
    while (!m_groups.empty() && m_groups.back().second >= level)
        m_groups.pop_back();
    m_groups.emplace_back(group, level);
}

void EnclosingGroups::scales(int level, double& scaleX, double& scaleY) const
{
    scaleX = 1.0;
    scaleY = 1.0;
    // Nearest first: each group of a lower level than the last one taken encloses it.
    for (auto g = m_groups.rbegin(); g != m_groups.rend(); ++g) {
        // With levels 1, 2, 3 stacked, a shape at level 3 takes 2 and then 1, skipping its sibling
        // at 3.
        if (g->second < level) {
            level = g->second;
            scaleX *= g->first.scaleX();
            scaleY *= g->first.scaleY();
        }
    }
}

Properties* EnclosingGroups::shape(InputStream& in, Record* opt, Record* fsp, MSOPOINT defaultAnchor, int level,
                                   const IClientAnchorReader* reader) const
{
    double scaleX = 1.0, scaleY = 1.0;
    scales(level, scaleX, scaleY);
    try {
        return new Properties(in, opt, fsp, defaultAnchor, scaleX, scaleY, reader);
    } catch (const PropertySizeException&) {
        throw;
    } catch (const Exception&) {
        return nullptr;
    }
}

} // namespace svtrengine
