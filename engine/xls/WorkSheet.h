// One sheet of a workbook stream with the default sizes its records set.
#pragma once

#include "xls/IWorkBookBuilder.h"

namespace svtrengine {

class WorkSheet final : public IWorkSheet {
public:
    // Excel's defaults until the sheet's DEFCOLWIDTH and DEFAULTROWHEIGHT records say otherwise.
    static constexpr unsigned short defaultColumnCharacters = 8;
    static constexpr int defaultRowTwips = 255;

    explicit WorkSheet(int index);
    unsigned short defaultColWidth() const override { return m_defaultColWidth; }
    void defaultColWidth(unsigned short width) override { m_defaultColWidth = width; }
    int defaultRowHeight() const override { return m_defaultRowHeight; }
    void defaultRowHeight(int height) override { m_defaultRowHeight = height; }
    // The sheet's number: 1 for the sheet of the second BOF record, and so on.
    int index() const { return m_index; }

private:
    unsigned short m_defaultColWidth;
    int m_defaultRowHeight;
    int m_index;
};

} // namespace svtrengine
