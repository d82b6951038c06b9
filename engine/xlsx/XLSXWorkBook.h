// The workbook part of a spreadsheet package: the archive paths of its sheet parts in the
// order of its x:sheet elements, which is the order of the sheet tabs. The part is read on
// the first question and kept until the object goes.
#pragma once

#include "foundation/TempFile.h"
#include "foundation/svstring.h"
#include "package/xml/DOMImpl.h"

#include <vector>

namespace adapter {
class DOMDocument;
}

namespace svtrengine {

class ZipCompression;

class XLSXWorkBook {
public:
    // Binds to the part; reads nothing. The archive is borrowed and must outlive the object.
    XLSXWorkBook(const svstring& partPath, ZipCompression* pZip);
    ~XLSXWorkBook();
    XLSXWorkBook(const XLSXWorkBook&) = delete;
    XLSXWorkBook& operator=(const XLSXWorkBook&) = delete;

    // Replaces the list's content with the sheet paths. Every x:sheet counts, hidden or not,
    // whatever kind of sheet it names; one whose relationship is missing, external or has no
    // id is left out. A missing part throws the archive's EntryInZipNotFoundException.
    void get_sheets(std::vector<svstring>* pvSheets);

private:
    void load();
    void getRefIds();
    void getSheets();

    DOMImpl m_domImpl;
    adapter::DOMDocument* m_pXMLDoc;
    ZipCompression* m_pZip;
    TempFile m_tempFile;
    svstring m_svstrPartPath;
    bool m_bLoaded;
    std::vector<svstring> m_vRefIds;
    std::vector<svstring> m_vSheets;
};

} // namespace svtrengine
