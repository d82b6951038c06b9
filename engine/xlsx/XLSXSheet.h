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

#include "foundation/SVRectangle.h"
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

    // Editing side, for the package stream's Write. Each call loads what it edits from the
    // archive it is given (which then becomes this object's archive), so that it sees the
    // edits queued before, and queues its own results there.

    // Adds the picture of the flattened object to the worksheet's drawing part (made when the
    // worksheet has none, and then appended to `createdDrawings`) with the crop as fractions
    // cut away at left, top, right and bottom; fills drawingPartPath, idBase and, where the
    // drawing part's relationships need a fresh id, objectRelId. The worksheet is written
    // back.
    void WriteFlattened(ZipCompression* pZip, OOEmbeddedInfo& object, SVRectangle<double> crop,
                        std::vector<svstring>& createdDrawings);
    // Finds or makes the drawing part for the object. An existing one is the target of the
    // first x:drawing; the object's own relationship then leaves the worksheet (its payload
    // goes with the flattening). A new one is referred to by a new x:drawing under the
    // object's relationship id, which becomes the drawing relationship. More than one
    // x:legacyDrawing is UnexpectedStructureException, with nothing changed.
    void DrawingFile(OOEmbeddedInfo& object, adapter::DOMElement* root, std::vector<svstring>& createdDrawings);
    // Adds an empty drawing part and its empty relationship part under the lowest n for
    // which neither "xl/drawings/drawing<n>.xml" nor its relationship part exists; returns
    // the drawing part's path.
    svstring CreateDrawingFile();
    // Adds an empty relationship part under the path.
    void CreateDrawingRelsFile(const svstring& path);
    // Removes the flattened object's x:oleObject (with the alternate-content block that holds
    // it) and its VML shape; with the worksheet's last object x:oleObjects goes too, and the
    // x:legacyDrawing with its relationship when the VML part holds no shape any more (its
    // path is left in removedVmlPartPath for the stream to remove). An x:oleObject outside
    // x:oleObjects, or an elementIndex the worksheet lacks, is UnexpectedStructureException.
    void DeleteOleObject(ZipCompression* pZip, OOEmbeddedInfo& object);
    // Removes the object's shape from its VML part, and the preview relationship when no
    // other shape shows it.
    void RemoveFlattenedShapeElement(const OOEmbeddedInfo& object);
    // Removes the first x:legacyDrawing and its relationship; nothing when there is none.
    void DeleteLegacyDrawing(OOEmbeddedInfo& object);
    // Writes the crop into the v:imagedata of the object's own VML shape.
    void WriteEmbedded(ZipCompression* pZip, const OOEmbeddedInfo& object, SVRectangle<double> crop);

private:
    void loadForEdit(ZipCompression* pZip);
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
    // The worksheet's VML drawing, parsed on first use; null when the worksheet has none or
    // it is not XML.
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
