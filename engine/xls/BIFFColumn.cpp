/*
 * Reads a column-width record's column range and width, and converts the part of a column that a
 * client anchor spans into twips; twips and defaultTwips both go through coveredTwips.
 */
#include "xls/BIFFColumn.h"

#include "foundation/ByteOrder.h"
#include "xls/BIFFRecord.h"

namespace svtrengine {

BIFFColumn::BIFFColumn(const StreamPair& /*stream*/, const BIFFRecord* record) : m_pSheet(record->workSheet())
{
    // Short or unreadable data leaves m_valid false, so covers rejects every column.
    if (record->header().length < 6)
        return;
    unsigned char bytes[6];
    record->seek(record->dataOffset(), 0);
    if (record->read(bytes, sizeof bytes) != sizeof bytes)
        return;
    m_firstCol = le16(bytes);
    m_lastCol = le16(bytes + 2);
    m_width = le16(bytes + 4);
    m_valid = true;
}

BIFFColumn::~BIFFColumn() = default;

unsigned int BIFFColumn::coveredTwips(unsigned int column, const ExcelAnchor& a, double w)
{
    const double dx1 = signedOffset(a.dx1);
    const double dx2 = signedOffset(a.dx2);
    // Offsets are 1/1024 of the column: with w at 10 and signed offsets of 512 and 768 in one
    // column, 10 × 256/1024 × 105 = 262.5 before truncation.
    if (column == a.col1 && a.dx1 != 0) {
        if (a.col1 == a.col2)
            return truncatedTwips(w * (dx2 - dx1) / 1024.0 * twipsPerCharacter);
        return truncatedTwips(w * (1.0 - dx1 / 1024.0) * twipsPerCharacter);
    }
    if (column == a.col2)
        return truncatedTwips(w * dx2 / 1024.0 * twipsPerCharacter);
    return truncatedTwips(w * twipsPerCharacter);
}

unsigned int BIFFColumn::twips(unsigned int column, const ExcelAnchor& anchor) const
{
    if (!covers(column))
        return 0;
    return coveredTwips(column, anchor, m_width / 256.0);
}

unsigned int BIFFColumn::defaultTwips(unsigned int column, const ExcelAnchor& anchor, unsigned short width)
{
    return coveredTwips(column, anchor, width);
}

} // namespace svtrengine
