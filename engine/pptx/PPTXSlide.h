// The handler of one slide, slide layout or slide master part of a presentation package.
// Reading registers with the document stream every picture use of the part (picture
// elements and the background, each with its crop and display rectangle in inches), every
// embedded presentation package, and every embedded OLE object with its preview picture
// from the part's legacy VML drawing.
//
// Picture-use keys ("pic:i:n", "bkg:0:1") count every p:pic of the part in document order,
// registered or not (object previews, both branches of mc:AlternateContent), so that the
// crop writer finds the element again by its index.
//
// One picture per picture part: uses by picture elements, backgrounds and object previews
// share the stream's picture, found by archive path in the picture list and in the object
// list. A picture part that a package uses where no display size can be known (see
// PackagePictureUses) gets one unsized use, so it is neither cropped nor scaled.
#pragma once

#include "foundation/SVRectangle.h"
#include "foundation/TempFile.h"
#include "foundation/svstring.h"
#include "optimize/VmlDrawing.h"
#include "parts/CommonUtilityXML.h"
#include "pptx/PlaceHolderInfo.h"
#include "records/OPTImageFormat.h"

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace adapter {
class DOMElement;
class DOMNode;
} // namespace adapter

namespace svtrengine {

class PackagePictureUses;
class Relationships;

class PPTXSlide : public CommonUtilityXML {
public:
    static const wchar_t m_svz_graphicFrame[]; // "graphicFrame"

    // The slide size (inches) is the background's target; writers pass 0, 0.
    PPTXSlide(const svstring& archivePath, Settings* pSettings, Progress* pProgress, double slideWidth,
              double slideHeight);
    ~PPTXSlide() override;

    // The package-wide record of picture uses, shared by every part read of one package
    // (borrowed; it must outlive Read). Without one, Read makes its own, which sees only
    // this part and the parts the driver does not walk.
    void SetPictureUses(PackagePictureUses* pUses);

    // Appends this part's picture uses to *pvPicInfos, its embedded packages to `nested` (each
    // read at once through the stream's Nested) and its OLE objects to `embedded`.
    // `pictEmbedded` is not used by presentations. Stream, archive, list and factory must
    // not be null. A part that is missing or not well-formed fails with the archive's or the
    // parser's exception; unresolvable references are skipped.
    void Read(IOptimizableStream* pOptStream, ZipCompression* pZip, std::vector<PPTXPicInfo>* pvPicInfos,
              std::vector<std::shared_ptr<NestedInfo> >& nested, std::vector<OOEmbeddedInfo>& embedded,
              std::vector<OOEmbeddedInfo>& pictEmbedded, ICreateOptimizableImage* pICreateOptImage) override;
    // Every p:oleObj whose target is a presentation package gives one NestedInfo per package
    // part (both branches of an mc:AlternateContent name the same part once).
    void Nested(std::vector<std::shared_ptr<NestedInfo> >& nested) override;

    // Writers (each on a fresh handler built with slide size 0, 0; each loads its part from
    // the archive as it is now and queues the changed part before it returns).
    // Writes a use's new crop into the a:srcRect of the element its key names ("pic:i:n":
    // the i-th p:pic of the part; "bkg:0:1": the part's single p:bg); an empty crop removes
    // the a:srcRect. UnexpectedStructureException when the key names no element.
    void Write(ZipCompression* pZip, const PPTXPicInfo& use, const SVRectangle<double>& crop);
    // The same for every use of this part at once: the part is parsed once and written once.
    // Every use must name this part.
    void WriteCrops(ZipCompression* pZip, const std::vector<std::pair<PPTXPicInfo, SVRectangle<double> > >& crops);
    // Replaces the object's graphic frame (the elementIndex-th p:graphicFrame of the part)
    // by a picture of its preview, then removes the object's VML shape.
    void WriteFlattened(ZipCompression* pZip, const OOEmbeddedInfo& object, const SVRectangle<double>& crop);
    // The same for several objects of this part, the part parsed and written once. The objects
    // come last frame first (descending elementIndex), so each index still names its frame.
    void WriteFlattened(ZipCompression* pZip,
                        const std::vector<std::pair<OOEmbeddedInfo, SVRectangle<double> > >& objects);
    // Writes a kept object's new preview crop into its VML shape; nothing when the drawing
    // holds no shape of the object.
    void WriteEmbedded(ZipCompression* pZip, const OOEmbeddedInfo& object, const SVRectangle<double>& crop);
    // The same for several objects of one drawing (their partPath) with one load and one save,
    // and no save when the drawing holds none of their shapes.
    void WriteEmbedded(ZipCompression* pZip,
                       const std::vector<std::pair<OOEmbeddedInfo, SVRectangle<double> > >& crops);
    // Removes the object's VML shape and the drawing's relationship to its preview.
    void RemoveFlattenedShapeElement(const OOEmbeddedInfo& object);

protected:
    void ParsePicElement(std::vector<PPTXPicInfo>* pvPicInfos);
    void ParseBGElement(std::vector<PPTXPicInfo>* pvPicInfos);
    void EmbeddedObjects(std::vector<OOEmbeddedInfo>& embedded);
    // Registers one sized use, making the part's picture when it is the first use.
    void CreatePicInfo(const svstring& imagePath, const svstring& relId, int index, int count,
                       std::vector<PPTXPicInfo>* pvPicInfos, const SVRectangle<double>& crop,
                       const SVRectangle<double>& target, InsertedPicType type);
    PlaceHolderInfo getPlaceHolderValues(adapter::DOMNode* pElement);
    bool HasPlaceHolderElement(adapter::DOMNode* pElement);
    bool HasoleObjElement(adapter::DOMNode* pElement);
    void GFAttributes(OOEmbeddedInfo& object, adapter::DOMNode* pFrame);
    void GFBinTarget(OOEmbeddedInfo& object, const svstring& partPath);
    svstring GFDrawingPath(const svstring& partPath);
    svstring OleObjAttrStringValue(adapter::DOMNode* pFrame, const svstring& name, const svstring& ns);
    svstring offAttrStringValue(adapter::DOMNode* pFrame, const svstring& name, const svstring& ns);
    svstring extAttrStringVaule(adapter::DOMNode* pFrame, const svstring& name, const svstring& ns);
    svstring cNvPrAttrStringValue(adapter::DOMNode* pFrame, const svstring& name, const svstring& ns);
    svstring graphicsFrameLocksStringValue(adapter::DOMNode* pFrame, const svstring& name, const svstring& ns);
    bool HasGraphicsFrameLocksAttribute(adapter::DOMNode* pFrame, const svstring& name, const svstring& ns);

    VmlDrawing m_vmlDrawing;
    double m_dSlideWidth;
    double m_dSlideHeight;

private:
    // Writes one crop into the loaded part; `pictures` are the part's p:pic elements.
    void WriteCrop(const PPTXPicInfo& use, const SVRectangle<double>& crop,
                   const std::vector<adapter::DOMNode*>& pictures);
    // The stream index of the picture already made for the part, or -1.
    int FindPicture(const svstring& imagePath) const;
    // A new picture for the part, added to the stream; returns its index. A part already
    // extracted (the file the format was sniffed from) is taken as it is; without one the
    // part is extracted here.
    int AddPicture(const svstring& imagePath, OPTImageFormat format, bool noJpeg,
                   std::unique_ptr<TempFile> extracted = nullptr);
    // Gives a new picture its unsized use when the package has one for the part.
    void RegisterUnsizedOnCreation(const svstring& imagePath, int imageIndex);
    // A use of the part that cannot be sized: the picture keeps its pixels.
    void RegisterUnsized(const svstring& imagePath);
    // The archive path behind a relationship id of this part; "" when it does not resolve
    // or the part is missing from the package.
    svstring ExistingTarget(const svstring& relId);
    // Marks the a:blip elements below the element as the blips of a sized use.
    void Account(adapter::DOMNode* pElement);
    // Every a:blip of the part that no sized use accounts for is an unsized use.
    void UnaccountedBlips();

    // This part's relationships, read once per Read.
    std::unique_ptr<Relationships> m_relationships;
    PackagePictureUses* m_pUses;
    std::unique_ptr<PackagePictureUses> m_ownUses;
    std::vector<PPTXPicInfo>* m_pvPicInfos;
    std::vector<OOEmbeddedInfo>* m_pvEmbedded;
    std::set<adapter::DOMNode*> m_accountedBlips;
    std::set<svstring> m_previewPaths;
};

} // namespace svtrengine
