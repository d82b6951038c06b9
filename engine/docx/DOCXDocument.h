// The handler of the main document part of a Word package (the target of the package's
// officeDocument relationship). Reading registers every picture use of a w:drawing element
// with its crop and display size; writing puts changed crops back, replaces an embedded
// object's w:object or w:pict element by a picture of its preview (OODrawingElement), and
// writes a kept object's new preview crop. Each write operation loads the part as the
// archive holds it now, edits it and queues it again; a handler serves one operation.
//
// Picture-use keys "pic:i:n" count every w:drawing of the part in document order, picture
// or not, so that the crop writer finds the element again by its index. A drawing is a
// picture use when it holds one a:blip with an r:embed naming a part of the package, at most
// one a:xfrm and at most one a:srcRect, and no other w:drawing (a text frame holding a
// picture passes the frame over; the picture inside is a use of its own). Its id is the
// wp:docPr of its own wp:inline or wp:anchor; the part's largest id counts every wp:docPr.
//
// A picture part that something else also shows (another part of the package, such as a
// header, or markup of the main part that is not a picture use: a VML picture, a shape's
// fill, a drawing passed over) gets one more use of unknown size: it is then neither cropped
// nor scaled, only re-encoded. The VML copies in mc:Fallback branches mirror their choices
// and do not count.
#pragma once

#include "foundation/SVRectangle.h"
#include "foundation/svstring.h"
#include "optimize/PictureFinder.h"
#include "parts/CommonUtilityXML.h"

#include <set>
#include <utility>
#include <vector>

namespace adapter {
class DOMElement;
class DOMNode;
} // namespace adapter

namespace svtrengine {

class DOCXDocument : public CommonUtilityXML {
public:
    static const wchar_t m_svz_object[]; // "object"
    static const wchar_t m_svz_pict[];   // "pict"

    DOCXDocument(const svstring& partPath, Settings* pSettings, Progress* pProgress);
    ~DOCXDocument() override;

    // Loads the part and registers its picture uses with the stream (ParsePicElement). The
    // embedded objects and packages of the part are not read here: `nested`, `embedded` and
    // `pictEmbedded` are left as they are. Stream, archive, list and factory must not be null.
    void Read(IOptimizableStream* pOptStream, ZipCompression* pZip, std::vector<PPTXPicInfo>* pvPicInfos,
              std::vector<std::shared_ptr<NestedInfo> >& nested, std::vector<OOEmbeddedInfo>& embedded,
              std::vector<OOEmbeddedInfo>& pictEmbedded, ICreateOptimizableImage* pICreateOptImage) override;
    void Nested(std::vector<std::shared_ptr<NestedInfo> >& nested) override;

    // After Read: the largest wp:docPr id of the part (0 without any), and the first ids of
    // the pictures that flattening builds from w:object elements (largest + 1) and from
    // w:pict elements (that plus the number of w:object objects). UnexpectedStructureException
    // when a base would pass the 32-bit range.
    int LargestId() const { return m_largestId; }
    int ObjectIdBase() const;
    int PictIdBase(std::size_t objectCount) const;

    // The picture scan; *pLargestId receives the largest wp:docPr id of the part.
    void ParsePicElement(std::vector<PPTXPicInfo>* pvPicInfos, int* pLargestId);
    // The id of the drawing's own wp:docPr (the child of its wp:inline or wp:anchor).
    // UnexpectedStructureException when there is not exactly one such element, or its id is
    // missing, not an integer or outside the 32-bit range.
    int CNvPrId(adapter::DOMNode* pDrawing);

    // Writes each use's new crop into the a:srcRect of the w:drawing its key names (an empty
    // crop removes the a:srcRect) and queues the part once. Every use names this part.
    void Write(ZipCompression* pZip, const std::vector<std::pair<PPTXPicInfo, SVRectangle<double> > >& crops);
    // Replaces the object's element (the elementIndex-th w:object, resp. w:pict, of the part)
    // in its run by a w:drawing showing its preview with the crop; the picture takes nextId.
    void WriteFlattened(ZipCompression* pZip, const OOEmbeddedInfo& object, const SVRectangle<double>& crop,
                        int& nextId);
    void WriteFlattenedPict(ZipCompression* pZip, const OOEmbeddedInfo& object, const SVRectangle<double>& crop,
                            int minZOrder, int& nextId);
    // Writes the new crop into the v:imagedata of the object's element; `kind` is the local
    // name of its element ("object" or "pict").
    void WriteEmbedded(ZipCompression* pZip, const OOEmbeddedInfo& object, const SVRectangle<double>& crop,
                       const svstring& kind);

    // The floating position and stacking of a w:pict object from its first v:shape's style:
    // margins in EMU (truncated toward zero; UnexpectedStructureException outside 32 bits),
    // z-index and relative positions as written. UnexpectedStructureException without v:shape.
    void EOPictAnchor(OOEmbeddedInfo& object, adapter::DOMNode* pPict);
    // The "type" of the w:pict's w10:wrap; "" without one; UnexpectedStructureException for
    // more than one.
    svstring EOWrapType(adapter::DOMNode* pPict);

private:
    // The index-th element of the kind (local name in the WordprocessingML namespace);
    // UnexpectedStructureException when there is none or it has no parent.
    adapter::DOMElement* ObjectElement(const svstring& kind, int index);
    void Flatten(ZipCompression* pZip, const svstring& kind, const OOEmbeddedInfo& object,
                 const SVRectangle<double>& crop, int minZOrder, int& nextId);
    // Whether the drawing is one picture use the crop writer can find again (see above).
    bool IsPictureUse(adapter::DOMElement* pDrawing);
    // The picture already made for the part, or a new one registered with the stream (with
    // its unsized use when the part is shown elsewhere).
    int Picture(PPTXPicInfo& use);
    // The picture parts shown elsewhere than by the given a:blip elements of picture uses.
    void FindOtherUses(const std::vector<adapter::DOMNode*>& useBlips);

    std::set<svstring> m_otherUses;

    std::vector<PPTXPicInfo>* m_pvPicInfos;
    PictureFinder m_pictures;
    int m_largestId;
};

} // namespace svtrengine
