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
// and do not count, nor do the previews of the objects the object scans collect: they are
// uses of their own, with their sizes.
#pragma once

#include "foundation/SVRectangle.h"
#include "foundation/svstring.h"
#include "parts/CommonUtilityXML.h"

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace adapter {
class DOMElement;
class DOMNamedNodeMap;
class DOMNode;
} // namespace adapter

namespace svtrengine {

class DOCXDocument : public CommonUtilityXML {
public:
    static const wchar_t m_svz_object[]; // "object"
    static const wchar_t m_svz_pict[];   // "pict"

    DOCXDocument(const svstring& partPath, Settings* pSettings, Progress* pProgress);
    ~DOCXDocument() override;

    // Loads the part and reads it in this order: its picture uses (ParsePicElement), its
    // embedded packages (Nested), its w:object objects (EmbeddedObjects, ids from
    // ObjectIdBase) and its w:pict objects (EmbeddedPicObjects, ids from PictIdBase of the
    // w:object records). Stream, archive, list and factory must not be null.
    void Read(IOptimizableStream* pOptStream, ZipCompression* pZip, std::vector<PPTXPicInfo>* pvPicInfos,
              std::vector<std::shared_ptr<NestedInfo> >& nested, std::vector<OOEmbeddedInfo>& embedded,
              std::vector<OOEmbeddedInfo>& pictEmbedded, ICreateOptimizableImage* pICreateOptImage) override;
    // Every o:OLEObject of the part whose payload is a presentation package present in the
    // archive: the package is extracted and handed to the stream, which reads it at once. A
    // package two objects show is read once.
    void Nested(std::vector<std::shared_ptr<NestedInfo> >& nested) override;

    // The embedded objects: a w:object or w:pict element holding an o:OLEObject and exactly
    // one v:imagedata whose part is in the archive, in a v:shape of non-zero size. Records carry the element's position
    // among all elements of its kind ("pic:i:n" and elementIndex), the payload and preview,
    // the shape's size in EMU and the id base. A w:object also needs a payload part (a linked
    // one is passed over); a w:pict, and a w:object whose shape is absolutely positioned (a
    // floating object), also get the anchor and wrap of their shape, and stay objects when the
    // wrap is neither absent nor "none". An object whose size or position in EMU lies outside
    // what DrawingML can hold, or whose relative position has no DrawingML name, stays an
    // object. Each preview part is registered once with the stream, whichever list or drawing
    // showed it first; each use adds its crop target. UnexpectedStructureException for an
    // element with more than one o:OLEObject or without a v:shape.
    void EmbeddedObjects(std::vector<OOEmbeddedInfo>& objects, int idBase);
    void EmbeddedPicObjects(std::vector<OOEmbeddedInfo>& objects, std::vector<OOEmbeddedInfo>& pictObjects,
                            int idBase);
    bool HasOLEObjectElement(adapter::DOMNode* pElement);
    // objectRelId, showAsIcon (DrawAspect "Icon" or ProgID "Package", exact), cNvPrName (the
    // payload's path) and keepUnflattened for a presentation payload.
    void EOAttributes(OOEmbeddedInfo& object, adapter::DOMNode* pElement);
    // objectPartPath: the payload's archive path, "" for a linked or missing one.
    void EOBinTarget(OOEmbeddedInfo& object, const svstring& partPath);
    // relId and crop of the element's single v:imagedata; false when it has not exactly one.
    bool CropImage(OOEmbeddedInfo& object, adapter::DOMNode* pElement);
    // The crop attributes of a v:imagedata as fractions (left, top, right, bottom), each read
    // by VmlDrawing::CropValue.
    SVRectangle<double> CropRect(adapter::DOMElement* pImageData);
    double CropValue(adapter::DOMNamedNodeMap* pAttributes, const svstring& name);
    // (0, 0, width, height) in inches from the style of the element's first v:shape;
    // UnexpectedStructureException without one.
    SVRectangle<double> EmbeddedTarget(adapter::DOMNode* pElement);
    // The attribute of the element's single descendant of that name ("" when absent; an
    // empty attribute namespace is none). UnexpectedStructureException unless there is
    // exactly one such descendant.
    svstring AttributeStringValue(adapter::DOMNode* pElement, const svstring& ns, const svstring& localName,
                                  const svstring& attribute, const svstring& attributeNs);

    // After Read: the largest wp:docPr id of the part (0 without any), and the first ids of
    // the pictures that flattening builds from w:object elements (largest + 1) and from
    // w:pict elements (that plus the number of w:object objects). A base may lie past the
    // last id (OODrawingElement::kLargestId): the objects that would need it stay objects.
    long long LargestId() const { return m_largestId; }
    long long ObjectIdBase() const;
    long long PictIdBase(std::size_t objectCount) const;

    // The picture scan; *pLargestId receives the largest wp:docPr id of the part.
    void ParsePicElement(std::vector<PPTXPicInfo>* pvPicInfos, long long* pLargestId);
    // The id of the drawing's own wp:docPr (the child of its wp:inline or wp:anchor).
    // UnexpectedStructureException when there is not exactly one such element, or its id is
    // missing, not an unsigned integer or above the unsigned 32-bit range.
    long long CNvPrId(adapter::DOMNode* pDrawing);

    // Writes each use's new crop into the a:srcRect of the w:drawing its key names (an empty
    // crop removes the a:srcRect) and queues the part once. Every use names this part.
    void Write(ZipCompression* pZip, const std::vector<std::pair<PPTXPicInfo, SVRectangle<double> > >& crops);
    // Replaces the object's element (the elementIndex-th w:object, resp. w:pict, of the part)
    // in its run by a w:drawing showing its preview with the crop; the picture takes nextId.
    // A floating w:object (one with an anchor) stacks by its z-index against minZOrder.
    void WriteFlattened(ZipCompression* pZip, const OOEmbeddedInfo& object, const SVRectangle<double>& crop,
                        long long& nextId, int minZOrder = 0);
    void WriteFlattenedPict(ZipCompression* pZip, const OOEmbeddedInfo& object, const SVRectangle<double>& crop,
                            int minZOrder, long long& nextId);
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
                 const SVRectangle<double>& crop, int minZOrder, long long& nextId);
    // Fills the frame geometry of the record (and, floating, its anchor): false when no
    // picture could stand where the shape does.
    bool Placeable(OOEmbeddedInfo& object, adapter::DOMElement* pElement, const SVRectangle<double>& target,
                   bool floating);
    // One object scan: every element of the kind, records appended to `into`.
    void ScanObjects(const wchar_t* kind, std::vector<OOEmbeddedInfo>& into, int idBase);
    // Steps shared by the scans and the search for other uses: whether the element is an
    // object that a scan collects (its preview part present, its shape of some size), with
    // the record's payload, flags and preview filled.
    bool CollectedObject(adapter::DOMElement* pElement, bool pict, OOEmbeddedInfo& object);
    // Whether the archive holds the part.
    bool InArchive(const svstring& path);
    // The v:imagedata elements of every object a scan will collect.
    std::vector<adapter::DOMNode*> ObjectPreviews();
    // Whether the drawing is one picture use the crop writer can find again (see above).
    bool IsPictureUse(adapter::DOMElement* pDrawing);
    // The picture already made for the part, or a new one registered with the stream (with
    // its unsized use when the part is shown elsewhere); one picture per part for drawings
    // and objects alike.
    // With knownOnly, a part of unrecognised format gets no picture: -1.
    int Picture(PPTXPicInfo& use, bool knownOnly);
    // The picture parts shown elsewhere than by the given a:blip elements of picture uses.
    void FindOtherUses(const std::vector<adapter::DOMNode*>& useBlips);

    std::set<svstring> m_otherUses;

    std::vector<PPTXPicInfo>* m_pvPicInfos;
    // Part path -> (picture index, format).
    std::map<svstring, std::pair<int, int> > m_registered;
    long long m_largestId;
};

} // namespace svtrengine
