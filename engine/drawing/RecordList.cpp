/*
 * Keeps an owning list of Record pointers and converts between a record-structured byte stream and
 * that flat list. readStream reads top-level trees one after another with readRecordTree, which
 * checks every header and length against the end of its enclosing container before reading on.
 * setContainerLevels then walks the finished list with byte counts to give each container its
 * nesting level. adjustRecordLength depends on those levels to find the enclosing containers by
 * walking backwards. Both tree walks use explicit stacks whose depth is capped by maxNestingDepth.
 */
#include "drawing/RecordList.h"

#include "foundation/Exception.h"
#include "foundation/Streams.h"

#include <climits>

namespace svtrengine {

namespace {

// Takes the number of containers that will be open after a push, so exactly maxNestingDepth open
// containers pass and one more raises IOException through fail.
void checkDepth(size_t depth)
{
    if (depth > static_cast<size_t>(RecordList::maxNestingDepth))
        fail(L"Records nested too deeply");
}

} // namespace

RecordList::~RecordList()
{
    // The list owns its records, so destruction deletes each one through clear.
    clear();
}

void RecordList::clear()
{
    for (Record* record : m_records)
        delete record;
    // Emptying the vector after the deletes leaves no dangling pointers for a later clear or for
    // the destructor.
    m_records.clear();
}

void RecordList::erase(std::size_t position, std::size_t count)
{
    // Compared by subtraction so that position + count cannot wrap. With 5 records, position 3 and
    // count 3 fails because 3 > 2. Position 5 with count 0 is accepted and deletes nothing.
    if (position > m_records.size() || count > m_records.size() - position)
        throw IOException(new StringErrorDetail(L"Record range outside the list"));
    const auto first = m_records.begin() + static_cast<std::ptrdiff_t>(position);
    const auto last = first + static_cast<std::ptrdiff_t>(count);
    // The records are deleted first, because the vector's erase below only drops the pointers.
    for (auto it = first; it != last; ++it)
        delete *it;
    m_records.erase(first, last);
}

void RecordList::replace(std::size_t position, std::unique_ptr<Record> record)
{
    if (position >= m_records.size())
        throw IOException(new StringErrorDetail(L"Record position outside the list"));
    // The old record is deleted before its slot is reused; release hands ownership of the new
    // record to the list.
    delete m_records[position];
    m_records[position] = record.release();
}

RecordVector::const_iterator RecordList::setContainerLevel(RecordVector::const_iterator first,
                                                           RecordVector::const_iterator end, int level)
{
    // The bytes still to be accounted for in each open container, innermost last; walked
    // with an explicit stack so that nesting cannot exhaust the call stack.
    std::vector<int64_t> remaining;
    (*first)->containerLevel(level);
    // Only a container's body bytes are counted. A first container of length 0 never enters the
    // loop and is returned itself.
    remaining.push_back((*first)->length());
    RecordVector::const_iterator position = first;
    while (!remaining.empty() && remaining.back() > 0) {
        ++position;
        if (position == end)
            return end;
        Record* record = *position;
        // Each record uses up its size() plus its length from the innermost open container. For
        // example, a container of length 16 holding one atom whose size() plus length is 16
        // reaches 0 and is closed.
        remaining.back() -= static_cast<int64_t>(record->size()) + record->length();
        if (remaining.back() < 0)
            fail(L"Container length overrun");
        if (record->container()) {
            // remaining.size() + 1 is the depth once this container is pushed. Its level is level
            // plus the containers already open, so a direct child of first gets level + 1.
            checkDepth(remaining.size() + 1);
            record->containerLevel(level + static_cast<int>(remaining.size()));
            remaining.push_back(record->length());
        }
        // Popping every exhausted container lets one record close several levels at once. When the
        // outermost is popped, the loop stops on the record that ended it.
        while (!remaining.empty() && remaining.back() == 0)
            remaining.pop_back();
    }
    return position;
}

void RecordList::setContainerLevels(const RecordVector& records)
{
    RecordVector::const_iterator position = records.begin();
    while (position != records.end()) {
        // Top-level atoms are passed over without a level. Each container's whole subtree is
        // handled by one setContainerLevel call, and the scan resumes just after the last record
        // that call returned.
        if (!(*position)->container()) {
            ++position;
            continue;
        }
        position = setContainerLevel(position, records.end(), 1);
        if (position != records.end())
            ++position;
    }
}

void RecordList::adjustRecordLength(const RecordVector& records, RecordVector::const_iterator position,
                                    int delta)
{
    if (position == records.end())
        return;
    // The containers to change, found first so that a length leaving the 32-bit range
    // changes nothing.
    std::vector<Record*> enclosing;
    RecordVector::const_iterator it = position;
    // Walks back to the nearest container at or before position. If there is no container before
    // an atom, every length stays as it is.
    while (!(*it)->container()) {
        if (it == records.begin())
            return;
        --it;
    }
    // Going backwards, the first container met at each lower level is taken as the encloser of the
    // previous one, which relies on the levels from setContainerLevels. From a level-3 container
    // it collects that one, then the nearest level-2 and level-1 containers before it, and stops
    // after level 1 or at the list start.
    int level = (*it)->containerLevel();
    for (;;) {
        Record* record = *it;
        if (record->container() && record->containerLevel() == level) {
            enclosing.push_back(record);
            level = record->containerLevel() - 1;
            if (level < 1)
                break;
        }
        if (it == records.begin())
            break;
        --it;
    }
    // Every new length is checked before any is written, so a failure leaves all lengths
    // unchanged. A negative delta may shrink a length to 0 but not below.
    for (Record* record : enclosing) {
        const int64_t length = static_cast<int64_t>(record->length()) + delta;
        if (length < 0 || length > static_cast<int64_t>(UINT32_MAX))
            fail(L"Container length out of range");
    }
    for (Record* record : enclosing)
        record->length(static_cast<uint32_t>(static_cast<int64_t>(record->length()) + delta));
}

uint32_t RecordList::readRecordTree(InputStream& in, uint32_t offset, uint32_t streamSize, RecordVector& records)
{
    // offset is checked against streamSize first, so the subtraction cannot wrap.
    if (offset > streamSize || streamSize - offset < RecordHeader::size)
        fail(L"Record header past the end of the stream");
    // End offsets of the open containers, innermost last; the stream's end bounds the root.
    std::vector<uint64_t> ends;
    // The ends are 64-bit, so position plus a 32-bit length cannot overflow.
    ends.push_back(streamSize);
    uint64_t position = offset;
    bool root = true;
    do {
        const uint64_t limit = ends.back();
        // The first record is bounded by the stream's end and later ones by their innermost
        // container; the message says which bound was hit.
        if (limit - position < RecordHeader::size)
            fail(root ? L"Record header past the end of the stream" : L"Record length overrun");
        Record* record = new Record();
        try {
            // If the read throws, the record is deleted here. Once it has been pushed, the vector
            // owns it.
            record->read(&in, static_cast<uint32_t>(position));
        } catch (...) {
            delete record;
            throw;
        }
        records.push_back(record);
        position += RecordHeader::size;
        // Compared against the remaining space rather than as position + length, so an oversized
        // length cannot wrap past the limit.
        if (record->length() > limit - position)
            fail(root ? L"Record past the end of the stream" : L"Record length overrun");
        if (record->container()) {
            // ends.size() counts the stream bound plus the open containers, so it equals the depth
            // once this container is pushed.
            checkDepth(ends.size());
            ends.push_back(position + record->length());
        } else {
            position += record->length();
        }
        root = false;
        // Close every container that ends here; the root's end leaves the loop.
        while (ends.size() > 1 && ends.back() == position)
            ends.pop_back();
    } while (ends.size() > 1);
    // position never exceeds streamSize, so the cast keeps its value. It is the offset just after
    // the whole tree.
    return static_cast<uint32_t>(position);
}

void RecordList::readStream(InputStream& in, uint32_t streamSize, RecordVector& records)
{
    uint32_t offset = 0;
    // Each call advances offset by at least one header, so the loop ends. The trees are read back
    // to back with no gap between them.
    while (offset < streamSize)
        offset = readRecordTree(in, offset, streamSize, records);
    // Levels are set once, after every record is in the list.
    setContainerLevels(records);
}

uint64_t RecordList::writeRecords(const RecordVector& records, OutputStream& out, InputStream& in)
{
    uint64_t written = 0;
    for (const Record* record : records)
        written += record->write(out, in, true);
    return written;
}

uint32_t RecordList::streamSize(InputStream& in)
{
    // Seeks to the end to learn the size from tell, then back to the start so callers can read
    // from offset 0 right away.
    in.seek(0, 2);
    const int size = in.tell();
    in.seek(0, 0);
    // A negative tell is treated as an unknown size.
    if (size < 0)
        fail(L"Stream size unknown");
    return static_cast<uint32_t>(size);
}

} // namespace svtrengine
