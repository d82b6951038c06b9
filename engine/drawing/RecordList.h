// Record lists: the records of a record-structured stream as one flat vector in document
// order, a container followed by its children. Every container has a nesting level (top
// level 1, atoms 0) and a length equal to the sum of 8 plus each direct child's length;
// these helpers read such lists, give them their levels, keep lengths right when a record
// inside changes size, and write them back.
#pragma once

#include "drawing/Record.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace svtrengine {

typedef std::vector<Record*> RecordVector;

class RecordList {
public:
    // Deeper nesting than this is refused (real documents nest a few dozen levels at most).
    static const int maxNestingDepth = 1000;

    RecordList() = default;
    ~RecordList();
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    RecordVector& records() { return m_records; }
    const RecordVector& records() const { return m_records; }
    // Deletes every record.
    void clear();
    // Deletes count records from position on and closes the gap.
    void erase(std::size_t position, std::size_t count);
    // Puts record in the place of the one at position, which is deleted.
    void replace(std::size_t position, std::unique_ptr<Record> record);

    // Gives the container at first and every container inside it their levels (first gets
    // level, its child containers level + 1, ...). Returns the last record belonging to
    // that container (itself when its length is 0), or end when the list ends inside it.
    // A child running past its container throws IOException "Container length overrun";
    // nesting deeper than maxNestingDepth throws IOException. Levels given before a failure stay.
    static RecordVector::const_iterator setContainerLevel(RecordVector::const_iterator first,
                                                          RecordVector::const_iterator end, int level);
    // Levels for a whole list: every top-level container and what it holds.
    static void setContainerLevels(const RecordVector& records);

    // Adds delta to the length of the container holding the record at position (the record
    // itself when it is a container) and of every container enclosing that one, up to
    // level 1, as the levels say. Never looks before the start of the list; a length that
    // would leave the 32-bit range throws IOException and changes nothing.
    static void adjustRecordLength(const RecordVector& records, RecordVector::const_iterator position,
                                   int delta);

    // Reads the record at offset and, when it is a container, every record inside it,
    // appending them to records. Every length is checked against what is left of its
    // container and of the stream (streamSize bytes) before the next header is read:
    // an overrun, a header cut short or nesting deeper than maxNestingDepth throws
    // IOException. Records read before a failure stay in the list (the caller owns them).
    // Returns the offset just after the record.
    static uint32_t readRecordTree(InputStream& in, uint32_t offset, uint32_t streamSize,
                                   RecordVector& records);
    // Reads a whole stream of streamSize bytes as a run of top-level records, then sets
    // the levels.
    static void readStream(InputStream& in, uint32_t streamSize, RecordVector& records);

    // Writes every record of the list whole (headers, and the bodies of atoms), taking input
    // bodies from in. Returns the number of bytes written.
    static uint64_t writeRecords(const RecordVector& records, OutputStream& out, InputStream& in);

    // The size of a stream (its end position); the stream is left at its start.
    static uint32_t streamSize(InputStream& in);

private:
    RecordVector m_records;
};

} // namespace svtrengine
