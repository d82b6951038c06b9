// The presentation part of a package: the slides it shows (in its own order), its slide
// masters and the slide size. The part is read once, on the first question; nothing in the
// package changes.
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

class Presentation {
public:
    // Binds to the part; reads nothing. The archive is borrowed and must outlive the reader.
    Presentation(const svstring& archivePath, ZipCompression* pZip);
    ~Presentation();
    Presentation(const Presentation&) = delete;
    Presentation& operator=(const Presentation&) = delete;

    // Appends the slide part paths in presentation order; a slide id whose relationship is
    // missing or external gives "" in its place.
    void getvSlides(std::vector<svstring>* pvSlides);
    // Appends the targets of the part's slide-master relationships, in relationship order.
    void getSlideMasters(std::vector<svstring>* pvSlideMasters);
    // Slide width and height in inches. A part without exactly one p:sldSz carrying cx and
    // cy is refused with UnexpectedStructureException.
    double getTargetSize_cx();
    double getTargetSize_cy();

    // The next query reads the named part; earlier answers are dropped.
    void setArchivePath(const svstring& archivePath);
    svstring getArchivePath() const;

private:
    void ensureLoaded();
    void load();
    void getRefIds();
    void getSlides();
    void getTargetSize();
    void getSlideMasterHelper();

    DOMImpl m_domImpl;
    adapter::DOMDocument* m_pXMLDoc;
    ZipCompression* m_pZip;
    TempFile m_tempFile;
    svstring m_svstrArchivePath;
    bool m_bLoaded;
    double m_dTargetSize_cx;
    double m_dTargetSize_cy;
    std::vector<svstring> m_vRefIds;
    std::vector<svstring> m_vSlides;
    std::vector<svstring> m_vSlideMasters;
};

} // namespace svtrengine
