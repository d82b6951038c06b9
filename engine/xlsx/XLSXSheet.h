// One worksheet part of a spreadsheet package, reading side: its drawing parts, its embedded
// OLE objects with the preview each shows through the worksheet's legacy VML drawing, and
// its embedded Office packages, which are handed to the stream to be optimized on their own.
// Also the relationship lookups and the next free drawing-object id that the flattening
// edits use.
//
// Objects are x:oleObject elements directly in x:oleObjects, or in the mc:Fallback branch of
// the alternate-content form written since the 2010 spreadsheet application (its mc:Choice
// twin is passed over). An object's elementIndex is its position among all x:oleObject
// elements of the worksheet, skipped ones included: the stacking order of the worksheet.
#pragma once

#include "foundation/TempFile.h"
#include "foundation/svstring.h"
#include "package/xml/DOMImpl.h"
#include "records/NestedInfo.h"
#include "records/OOEmbeddedInfo.h"

#include <memory>
#include <vector>

namespace adapter {
class DOMDocument;
class DOMElement;
} // namespace adapter

namespace svtrengine {

class ICreateOptimizableImage;
class IOptimizableStream;
class Progress;
class Settings;
class VmlDrawing;
class ZipCompression;

class XLSXSheet {
public:
    // Binds to the part; reads nothing. The archive is borrowed and must outlive the object.
    XLSXSheet(const svstring& partPath, ZipCompression* pZip, Settings* pSettings, Progress* pProgress);
    ~XLSXSheet();
    XLSXSheet(const XLSXSheet&) = delete;
    XLSXSheet& operator=(const XLSXSheet&) = delete;

    // Loads the worksheet once: appends its drawing part paths to the list, an object record
    // per embedded object to `embedded` (its preview registered with the stream, shared with
    // the pictures of earlier records of the same part), and a NestedInfo per embedded
    // package, whose stream the stream makes and lets read. `pictEmbedded` is not touched.
    void Read(IOptimizableStream* pIOptStream, std::vector<svstring>* pvDrawings,
              std::vector<std::shared_ptr<NestedInfo> >& nested, std::vector<OOEmbeddedInfo>& embedded,
              std::vector<OOEmbeddedInfo>& pictEmbedded, ICreateOptimizableImage* pICreateOptImage);

    // The legacy VML drawing of the part: the first vmlDrawing relationship; "" when none.
    svstring EODrawingPath(const svstring& partPath);
    // The object's payload part: the target of its objectRelId in the part's relationships.
    void EOBinTarget(OOEmbeddedInfo& object, const svstring& partPath);
    // The resolved target of the id in the part's relationships; "" when there is none.
    svstring GetImagePath(const svstring& partPath, const svstring& relId);
    // One more than the largest xdr:cNvPr id of the drawing part, at least 2. An xdr:cNvPr
    // without an id, or ids so large that the next one does not fit an int, throw
    // UnexpectedStructureException.
    int CNvPrId(const svstring& drawingPath);

private:
    void load(std::vector<std::shared_ptr<NestedInfo> >& nested, std::vector<OOEmbeddedInfo>& embedded);
    void getRefIds();
    void getDrawings();
    void getNestedEmbeddedInfos(std::vector<std::shared_ptr<NestedInfo> >& nested,
                                std::vector<OOEmbeddedInfo>& embedded);
    void addNested(adapter::DOMElement* element, int position, const svstring& target,
                   std::vector<std::shared_ptr<NestedInfo> >& nested);
    void addEmbedded(adapter::DOMElement* element, int position, const svstring& relId,
                     std::vector<OOEmbeddedInfo>& embedded);
    void registerPreview(OOEmbeddedInfo& object, const std::vector<OOEmbeddedInfo>& embedded);
    // The worksheet's VML drawing, parsed on first use; null when the worksheet has none.
    VmlDrawing* vmlDrawing();

    DOMImpl m_domImpl;
    adapter::DOMDocument* m_pXMLDoc;
    ZipCompression* m_pZip;
    TempFile m_tempFile;
    svstring m_svstrPartPath;
    bool m_bLoaded;
    std::vector<svstring> m_vRefIds;
    std::vector<svstring> m_vDrawings;
    ICreateOptimizableImage* m_pICreateOptImage;
    IOptimizableStream* m_pIOptStream;
    Settings* m_pSettings;
    Progress* m_pProgress;
    // One parse of the VML drawing serves every object of the worksheet.
    std::unique_ptr<VmlDrawing> m_pVml;
    svstring m_svstrVmlPath;
    bool m_bVmlLooked;
};

} // namespace svtrengine
