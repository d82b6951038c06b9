// One SpreadsheetML drawing part (xl/drawings/drawingN.xml): registers each xdr:pic's use of
// its picture part, with its crop and display rectangle, and writes changed crops back.
//
// A use is keyed "pic:" i ":" n: i the position of its xdr:pic among the n xdr:pic elements
// of the part in document order, wherever they stand (anchors, groups, every branch of an
// alternate-content block). Write finds the element again by that position, so the part
// must hold the same pictures in the same order as when it was read.
#pragma once

#include "foundation/SVRectangle.h"
#include "parts/CommonUtilityXML.h"
#include "records/PPTXPicInfo.h"

#include <utility>
#include <vector>

namespace svtrengine {

class XLSXDrawing : public CommonUtilityXML {
public:
    XLSXDrawing(const svstring& partPath, Settings* pSettings, Progress* pProgress);
    ~XLSXDrawing() override;

    // Appends one record per registered use to pvPicInfos. A picture part is registered
    // once with the stream, whichever part showed it first: the uses already in pvPicInfos
    // and the previews of the objects in `embedded` are searched for it. A picture without
    // an embedded blip or without a single transform is left as it is; so is one whose
    // geometry cannot be read. A missing picture part throws the archive's exception.
    void Read(IOptimizableStream* pOptStream, ZipCompression* pZip, std::vector<PPTXPicInfo>* pvPicInfos,
              std::vector<std::shared_ptr<NestedInfo> >& nested, std::vector<OOEmbeddedInfo>& embedded,
              std::vector<OOEmbeddedInfo>& pictEmbedded, ICreateOptimizableImage* pICreateOptImage) override;
    // Workbooks hold their objects and packages in the worksheets: nothing to do here.
    void Nested(std::vector<std::shared_ptr<NestedInfo> >& nested) override;
    virtual void EmbeddedObjects(std::vector<OOEmbeddedInfo>& embedded);

    // Writes each use's new crop into its xdr:pic's a:srcRect and queues the part in the
    // archive (also when nothing changed). An empty crop removes a:srcRect; a crop that is
    // not empty for a picture without a:srcRect throws UnexpectedStructureException naming
    // the part and the key, and the part is not written.
    void Write(ZipCompression* pZip, const std::vector<std::pair<PPTXPicInfo, SVRectangle<double> > >& vPicInfoCrops);

private:
    // The picture already registered for the part, or -1.
    static int FindPicture(const svstring& imagePath, const std::vector<PPTXPicInfo>& uses,
                           const std::vector<OOEmbeddedInfo>& embedded);
    int AddPicture(PPTXPicInfo& use);
};

} // namespace svtrengine
