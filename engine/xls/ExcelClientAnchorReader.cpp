/*
 * Measures a shape's ClientAnchor as a width and height in twips. On first use, indexSheet gathers
 * the shape's sheet's column and ROW records into ranges. width and height add the partial first
 * and last column or row through columnTwips and rowTwips, and the whole ones between through
 * interiorTwips, which sweeps over the ranges' boundaries. Sums are kept in 64 bits and only
 * clamped when the rectangle is built.
 */
#include "xls/ExcelClientAnchorReader.h"

#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "xls/BIFFColumn.h"
#include "xls/BIFFRecord.h"
#include "xls/BIFFRow.h"
#include "xls/IWorkBookBuilder.h"
#include "xls/WorkSheet.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace svtrengine {

namespace {

int32_t clampToRect(uint64_t twips)
{
    // Wide spans can exceed int32, so the value saturates at 2147483647 instead of wrapping.
    return static_cast<int32_t>(std::min<uint64_t>(twips, std::numeric_limits<int32_t>::max()));
}

} // namespace

ExcelClientAnchorReader::ExcelClientAnchorReader(const BIFFRecord* record, const std::vector<BIFFRow*>& rows,
                                                 const std::vector<BIFFColumn*>& columns, ClientAnchorState* state)
    : m_pRecord(record),
      m_rows(rows),
      m_columns(columns),
      m_pState(state),
      m_pSheet(record ? record->workSheet() : nullptr),
      m_defaultColWidth(m_pSheet ? m_pSheet->defaultColWidth() : WorkSheet::defaultColumnCharacters),
      m_defaultRowHeight(m_pSheet ? m_pSheet->defaultRowHeight() : WorkSheet::defaultRowTwips)
{
}

MSORECT ExcelClientAnchorReader::readClientAnchor(InputStream& in, int /*shapeId*/) const
{
    unsigned char bytes[Anchor::size];
    if (in.read(bytes, sizeof bytes) != sizeof bytes)
        throw IOException(new StringErrorDetail(L"Short read getting ExcelClientAnchor"));
    return measure(Anchor::fromBytes(bytes));
}

void ExcelClientAnchorReader::indexSheet() const
{
    if (m_indexed)
        return;
    m_indexed = true;
    // Without a sheet there are no COLINFO or ROW records to use.
    if (!m_pSheet)
        return;
    for (const BIFFColumn* column : m_columns)
        if (column && column->workSheet() == m_pSheet && column->covers(column->firstCol()))
            m_sheetColumns.push_back(Range{column->firstCol(), column->lastCol(), column, nullptr});
    for (const BIFFRow* row : m_rows)
        if (row && row->workSheet() == m_pSheet && row->valid())
            m_sheetRows.push_back(Range{row->row(), row->row(), nullptr, row});
}

MSORECT ExcelClientAnchorReader::measure(const Anchor& given) const
{
    indexSheet();
    Anchor anchor = given;
    // A shape that begins past the end of its first column begins at the next one.
    unsigned int first = anchor.col1;
    // dx1 is taken as signed: 1100 moves the shape to the next column with offset 0, while 0xFFFF
    // counts as -1 and stays.
    if (signedOffset(anchor.dx1) > 1024) {
        first = anchor.col1 + 1u;
        anchor.dx1 = 0;
        // first is not narrowed, but the stored col1 is. A col1 of 0xFFFF gives a first of 65536,
        // past any col2, so the width comes out 0.
        anchor.col1 = static_cast<uint16_t>(first);
    }
    // Only the size is filled in; left and top stay 0.
    return MSORECT{0, 0, clampToRect(width(anchor, first)), clampToRect(height(anchor))};
}

uint64_t ExcelClientAnchorReader::columnTwips(unsigned int column, const Anchor& anchor) const
{
    uint64_t sum = 0;
    for (const Range& range : m_sheetColumns)
        sum += range.column->twips(column, anchor);
    // A column without a COLINFO record, or one that comes out at 0 (hidden), counts with the
    // sheet's default width.
    return sum != 0 ? sum : BIFFColumn::defaultTwips(column, anchor, m_defaultColWidth);
}

uint64_t ExcelClientAnchorReader::rowTwips(unsigned int row, const Anchor& anchor) const
{
    uint64_t sum = 0;
    for (const Range& range : m_sheetRows)
        sum += range.row->twips(row, anchor);
    return sum != 0 ? sum : BIFFRow::defaultTwips(row, anchor, m_defaultRowHeight);
}

uint64_t ExcelClientAnchorReader::interiorTwips(bool columns, unsigned int lo, unsigned int hi,
                                                const Anchor& anchor) const
{
    // Every whole column (row) between the ends counts the sum of the records that cover it,
    // or the default when that is 0. Walked as segments between the records' bounds, so that
    // an anchor over thousands of columns or rows costs no more than the records do.
    const uint64_t fallback = columns ? BIFFColumn::defaultTwips(lo, anchor, m_defaultColWidth)
                                      : BIFFRow::defaultTwips(lo, anchor, m_defaultRowHeight);
    std::vector<std::pair<unsigned int, int64_t>> events;
    for (const Range& range : columns ? m_sheetColumns : m_sheetRows) {
        if (range.last < lo || range.first > hi)
            continue;
        const unsigned int start = std::max(range.first, lo);
        const unsigned int end = std::min(range.last, hi) + 1;
        // Every position in a record's range lies inside the anchor, so the part measured at start
        // stands for each of them.
        const int64_t part = columns ? range.column->twips(start, anchor) : range.row->twips(start, anchor);
        if (part == 0)
            continue;
        // +part at the start and -part one past the end make running equal to the sum of the
        // records covering each position.
        events.emplace_back(start, part);
        events.emplace_back(end, -part);
    }
    std::sort(events.begin(), events.end());
    uint64_t total = 0;
    unsigned int position = lo;
    int64_t running = 0;
    for (const auto& event : events) {
        // A segment is added only when the position advances, so all events at one position are
        // applied before the next segment counts. For example, with lo 2, hi 9, fallback 300 and
        // one record over 4..5 worth 500, this adds 2*300 and then 2*500.
        if (event.first > position) {
            total += uint64_t(event.first - position) * (running != 0 ? uint64_t(running) : fallback);
            position = event.first;
        }
        running += event.second;
    }
    // The last segment runs through hi inclusive. In the example that is 4*300, for a total of
    // 2800.
    total += uint64_t(hi + 1 - position) * (running != 0 ? uint64_t(running) : fallback);
    return total;
}

uint64_t ExcelClientAnchorReader::width(const Anchor& anchor, unsigned int first) const
{
    const unsigned int last = anchor.col2;
    // A last column before the first, including one caused by the dx1 shift, covers nothing.
    if (last < first)
        return 0;
    uint64_t total = columnTwips(first, anchor);
    if (last > first) {
        total += columnTwips(last, anchor);
        // The interior counts only when a column lies strictly between the ends: col1 3 and col2 5
        // add column 4.
        if (last > first + 1)
            total += interiorTwips(true, first + 1, last - 1, anchor);
    }
    return total;
}

uint64_t ExcelClientAnchorReader::height(const Anchor& anchor) const
{
    const unsigned int first = anchor.row1;
    const unsigned int last = anchor.row2;
    if (last < first)
        return 0;
    // When the first row is also the last, this single call counts the part between dy1 and dy2.
    uint64_t total = rowTwips(first, anchor);
    if (last > first) {
        total += rowTwips(last, anchor);
        if (last > first + 1)
            total += interiorTwips(false, first + 1, last - 1, anchor);
    }
    return total;
}

} // namespace svtrengine
