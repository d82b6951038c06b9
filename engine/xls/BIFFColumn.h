// One COLINFO record: the width of a range of columns of a sheet, and the part of a column
// that a client anchor covers.
#pragma once

#include "xls/ExcelClientAnchor.h"

#include <cstdint>

namespace svtrengine {

class BIFFRecord;
class StreamPair;
class IWorkSheet;

class BIFFColumn {
public:
    // Twips per character of column width.
    static constexpr unsigned int twipsPerCharacter = 105;

    // Reads colFirst, colLast and coldx (1/256 of a character) from the record's data. A
    // record shorter than those 6 bytes covers no column.
    BIFFColumn(const StreamPair& stream, const BIFFRecord* record);
    virtual ~BIFFColumn();

    // Twips of the column covered by the anchor with this record's width; 0 for a column
    // outside the record's range.
    unsigned int twips(unsigned int column, const ExcelAnchor& anchor) const;
    // The same for a column of the given width in characters.
    static unsigned int defaultTwips(unsigned int column, const ExcelAnchor& anchor, unsigned short width);
    // The part covered for a width in characters (floating point).
    static unsigned int coveredTwips(unsigned int column, const ExcelAnchor& anchor, double characters);

    IWorkSheet* workSheet() const { return m_pSheet; }
    uint16_t firstCol() const { return m_firstCol; }
    uint16_t lastCol() const { return m_lastCol; }
    bool covers(unsigned int column) const { return m_valid && column >= m_firstCol && column <= m_lastCol; }
    uint16_t width() const { return m_width; }

private:
    IWorkSheet* m_pSheet;
    uint16_t m_firstCol = 0;
    uint16_t m_lastCol = 0;
    uint16_t m_width = 0;
    bool m_valid = false;
};

} // namespace svtrengine
