/*
 * Starts each sheet at Excel's default column width and row height.
 */
#include "xls/WorkSheet.h"

namespace svtrengine {

// index equals the number of BOF records before the sheet's own.
WorkSheet::WorkSheet(int index)
    : m_defaultColWidth(defaultColumnCharacters), m_defaultRowHeight(defaultRowTwips), m_index(index)
{
}

} // namespace svtrengine
