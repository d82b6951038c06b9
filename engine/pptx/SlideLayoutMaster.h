// A slide master part, read for the slide layouts that belong to it (its p:sldLayoutIdLst).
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

class SlideLayoutMaster {
public:
    // Binds to the master part; reads nothing. The archive is borrowed.
    SlideLayoutMaster(const svstring& archivePath, ZipCompression* pZip);
    ~SlideLayoutMaster();
    SlideLayoutMaster(const SlideLayoutMaster&) = delete;
    SlideLayoutMaster& operator=(const SlideLayoutMaster&) = delete;

    // Appends the layout part paths in the master's order; a layout id whose relationship is
    // missing or external gives "" in its place. A layout the relationships name but the
    // list does not is not given.
    void getvSlideLayouts(std::vector<svstring>* pvSlideLayouts);

private:
    void load();
    void getRefIds();
    void getSlideLayouts();

    DOMImpl m_domImpl;
    adapter::DOMDocument* m_pXMLDoc;
    ZipCompression* m_pZip;
    TempFile m_tempFile;
    svstring m_svstrArchivePath;
    bool m_bLoaded;
    std::vector<svstring> m_vRefIds;
    std::vector<svstring> m_vSlideLayouts;
};

} // namespace svtrengine
