// The faces through which the records of an Excel 97-2003 workbook stream report to the
// workbook while they are read (IWorkBookBuilder), and through which the anchor reader learns
// the default sizes of a sheet (IWorkSheet).
#pragma once

namespace svtrengine {

class IWorkSheet {
public:
    IWorkSheet() = default;
    // Default column width in characters.
    virtual unsigned short defaultColWidth() const = 0;
    virtual void defaultColWidth(unsigned short width) = 0;
    // Default row height in twips.
    virtual int defaultRowHeight() const = 0;
    virtual void defaultRowHeight(int height) = 0;

protected:
    // Sheets are deleted by their owner under their own type, never through this face.
    ~IWorkSheet() = default;
};

class IWorkBookBuilder {
public:
    IWorkBookBuilder() = default;
    // The sheet whose records are being read; null before the first sheet's BOF.
    virtual IWorkSheet* currentSheet() = 0;
    // A BOF record was read.
    virtual void handleBOF() = 0;
    // The number of sheets so far.
    virtual int numSheets() const = 0;
    // A FILEPASS record was read: the workbook is encrypted.
    virtual void setPasswordProtected() = 0;

protected:
    ~IWorkBookBuilder() = default;
};

} // namespace svtrengine
