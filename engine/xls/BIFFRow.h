// One ROW record: the height of a row of a sheet, and the part of a row that a client anchor
// covers.
#pragma once

#include "xls/ExcelClientAnchor.h"

#include <cstdint>

namespace svtrengine {

class BIFFRecord;
class StreamPair;
class IWorkSheet;

class BIFFRow {
public:
    // Reads rw, colMic, colMac and miyRw from the record's data; the height is miyRw without
    // bit 15, in twips. A record shorter than those 8 bytes describes no row.
    BIFFRow(const StreamPair& stream, const BIFFRecord* record);
    virtual ~BIFFRow();

    // Twips of the row covered by the anchor with this record's height; 0 for another row.
    unsigned int twips(unsigned int row, const ExcelAnchor& anchor) const;
    // The same for a row of the given height in twips.
    static unsigned int defaultTwips(unsigned int row, const ExcelAnchor& anchor, int height);

    IWorkSheet* workSheet() const { return m_pSheet; }
    uint16_t row() const { return m_row; }
    bool valid() const { return m_valid; }
    uint16_t firstCol() const { return m_firstCol; }
    uint16_t lastCol() const { return m_lastCol; }
    uint16_t height() const { return m_height; }

private:
    IWorkSheet* m_pSheet;
    uint16_t m_row = 0;
    uint16_t m_firstCol = 0;
    uint16_t m_lastCol = 0;
    uint16_t m_height = 0;
    bool m_valid = false;
};

} // namespace svtrengine
