// The document stream of a spreadsheet package (.xlsx): it reads the workbook, its worksheets
// and their drawing parts, registering every picture use, every embedded object with its VML
// preview and every embedded package, asks once whether objects may become pictures, and
// marks the objects that must stay objects because an object that stays lies below them.
// After optimization it writes the new package: optimized picture parts replaced once each
// (renamed when their format changed), changed crops written back into the drawing parts,
// each embedded object flattened into a picture of its worksheet's drawing part or kept with
// its optimized preview and crop, relationships following renamed parts, content types for
// new picture formats and new drawing parts, optimized embedded packages put back.
//
// Writing reads the input package and keeps every change pending in one archive object; the
// package is written once, into a new file beside the output that is renamed into place. A
// failed Write leaves no output behind, the input is never written, and the output is never
// the input file.
#pragma once

#include "foundation/SVRectangle.h"
#include "foundation/svstring.h"
#include "optimize/OptimizableStreamImpl.h"
#include "optimize/WrittenPictures.h"
#include "records/NestedInfo.h"
#include "records/OOEmbeddedInfo.h"
#include "records/PPTXPicInfo.h"

#include <memory>
#include <utility>
#include <vector>

namespace svtrengine {

class IOptimizableImage;
class ZipCompression;

// The pending edits of one drawing or VML drawing part.
struct PicsCropsFmt {
    svstring m_svstrPath;
    // Picture uses of the drawing part whose crop changed, with the new crop (fractions cut
    // away at left, top, right and bottom).
    std::vector<std::pair<PPTXPicInfo, SVRectangle<double> > > m_vPicInfoCrops;
    // (relationship id, new extension with its dot) of the part's relationships.
    std::vector<std::pair<svstring, svstring> > m_vRelIdExtensions;
};

class XLSX : public OptimizableStreamImpl {
public:
    typedef std::vector<PicsCropsFmt> Records;

    // May throw as OptimizableStreamImpl's constructor does (a package written by a newer
    // Office).
    XLSX(const svstring& input, const svstring& output, Settings* pSettings, Progress* pProgress);
    ~XLSX() override;

    // The constructor in the form of NestedStreamFactory::Constructor (kind 3).
    static IOptimizableStream* Create(const svstring& input, const svstring& output, Settings* pSettings,
                                      Progress* pProgress);

    // Reads the workbook; asks Progress::flattenEmbeddedObjects once, with an empty name,
    // when a worksheet holds embedded objects. A package whose relationships name no
    // workbook is UnexpectedStructureException.
    void Read() override;
    // Writes the optimized package to the output path. Call only after an Optimize that was
    // not cancelled.
    void Write() override;

    // Sets keepUnflattened on the objects that lie above an embedded package or another
    // object that stays.
    void ZOrderFlattening(const std::vector<svstring>& sheets, const std::vector<std::shared_ptr<NestedInfo> >& nested,
                          std::vector<OOEmbeddedInfo>* pObjects);
    // One optimized picture use: its part replaced (and renamed) once for all its uses; the
    // relationship of the use takes the new extension where the part took its plain new name.
    void Write(IOptimizableImage* pImage, const PPTXPicInfo& use, Records* pRecords, WrittenPictures& written,
               ZipCompression* pZip);
    // Notes (relationship id, new extension) once on the record of the use's part, made when
    // there is none.
    void ChangedFormat(IOptimizableImage* pImage, const PPTXPicInfo& use, Records* pRecords);
    // An object that stays an object: its optimized preview and the new crop of its own VML
    // shape. An Acrobat document's preview is left alone when objects are not flattened.
    void WriteEmbedded(ZipCompression* pZip, const OOEmbeddedInfo& object, WrittenPictures& written,
                       Records* pRecords);
    void EmbeddedObjects(ZipCompression* pZip, WrittenPictures& written, Records* pRecords);
    // Pass 1, first object to last: each object that may go becomes a picture of its
    // worksheet's drawing part, with its image relationship and without its payload part (a
    // payload that an object that stays also names stays). Pass 2, last to first: the
    // object's element and shape leave the worksheet and its VML part (the positions of the
    // elements before it stay valid), and a VML part no longer referred to goes with its
    // relationship part.
    void FlattenObjects(ZipCompression* pZip, WrittenPictures& written, Records* pRecords,
                        std::vector<svstring>& createdDrawings);

private:
    // Drawing parts in the order the worksheets name them, each once.
    std::vector<svstring> m_vDrawings;
};

} // namespace svtrengine
