/*
 * Reads a ROW record's row number, column span and height, and computes how many twips of a row an
 * anchor covers, using either the record's height or a given default.
 */
#include "xls/BIFFRow.h"

#include "foundation/ByteOrder.h"
#include "xls/BIFFRecord.h"

namespace svtrengine {

BIFFRow::BIFFRow(const StreamPair& /*stream*/, const BIFFRecord* record) : m_pSheet(record->workSheet())
{
    if (record->header().length < 8)
        return;
    unsigned char bytes[8];
    record->seek(record->dataOffset(), 0);
    if (record->read(bytes, sizeof bytes) != sizeof bytes)
        return;
    m_row = le16(bytes);
    m_firstCol = le16(bytes + 2);
    m_lastCol = le16(bytes + 4);
    // Bit 15 is masked off, so a stored 0x80F0 gives a height of 0xF0, which is 240 twips.
    m_height = le16(bytes + 6) & 0x7FFF;
    m_valid = true;
}

BIFFRow::~BIFFRow() = default;

unsigned int BIFFRow::defaultTwips(unsigned int row, const ExcelAnchor& a, int height)
{
    const double h = height;
    const double dy1 = signedOffset(a.dy1);
    const double dy2 = signedOffset(a.dy2);
    // On a single-row anchor the covered part is dy2 minus dy1: height 300, dy1 64 and dy2 192
    // give 300*128/256 = 150. On the first of several rows it is 300*(1-64/256) = 225. A dy1 of 0
    // falls through to the last-row or whole-row case.
    if (row == a.row1 && a.dy1 != 0) {
        if (a.row1 == a.row2)
            return truncatedTwips(h * (dy2 - dy1) / 256.0);
        return truncatedTwips(h * (1.0 - dy1 / 256.0));
    }
    if (row == a.row2)
        return truncatedTwips(h * dy2 / 256.0);
    return truncatedTwips(h);
}

unsigned int BIFFRow::twips(unsigned int row, const ExcelAnchor& anchor) const
{
    if (!m_valid || row != m_row)
        return 0;
    return defaultTwips(row, anchor, m_height);
}

} // namespace svtrengine
