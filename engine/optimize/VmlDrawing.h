// One legacy VML drawing part of a package: the preview shapes of embedded objects. The part
// is extracted and parsed by Load; edits stay in memory until Save queues the part in the
// archive. Shapes are found by the object's shape id: the first v:shape whose "id" equals
// it, or else whose o:spid does. Crops are read and written on the v:imagedata of that same
// shape.
#pragma once

#include "foundation/SVRectangle.h"
#include "foundation/TempFile.h"
#include "foundation/svstring.h"
#include "package/xml/DOMImpl.h"

#include <vector>

namespace adapter {
class DOMDocument;
class DOMElement;
class DOMNamedNodeMap;
class DOMNode;
} // namespace adapter

namespace svtrengine {

class ZipCompression;
struct OOEmbeddedInfo;

class VmlDrawing {
public:
    static const wchar_t m_svz_shape[];
    static const wchar_t m_svz_imagedata[];
    static const wchar_t m_svz_relid[];
    static const wchar_t m_svz_id[];
    static const wchar_t m_svz_spid[];
    static const wchar_t m_svz_type[];
    static const wchar_t m_svz_style[];
    static const wchar_t m_svz_title[];
    static const wchar_t m_svz_cropleft[];
    static const wchar_t m_svz_croptop[];
    static const wchar_t m_svz_cropright[];
    static const wchar_t m_svz_cropbottom[];
    static const wchar_t m_svz_grayscale[];
    static const wchar_t m_svz_bilevel[];
    static const wchar_t m_svz_fill[];
    static const wchar_t m_svz_stroke[];
    static const wchar_t m_svz_lock[];
    static const wchar_t m_svz_dmc[]; // "detectmouseclick"
    static const wchar_t m_svz_on[];
    static const wchar_t m_svz_ext[];
    static const wchar_t m_svz_aspectratio[];
    static const wchar_t m_svz_position[];
    static const wchar_t m_svz_selection[];
    static const wchar_t m_svz_grouping[];
    static const wchar_t m_svz_Anchor[];

    // The names a shape may use and still be replaced by its plain picture.
    static const wchar_t* const m_aShapeAttrs[4];
    static const wchar_t* const m_aImagedataAttrs[8];
    static const wchar_t* const m_aShapeChildren[4];
    static const wchar_t* const m_aFillAttrs[2];
    static const wchar_t* const m_aStrokeAttrs[1];
    static const wchar_t* const m_aLockAttrs[5];

    // Names its temporary file at once (TempFileCreationException when it cannot).
    VmlDrawing();
    ~VmlDrawing();
    VmlDrawing(const VmlDrawing&) = delete;
    VmlDrawing& operator=(const VmlDrawing&) = delete;

    // Extracts and parses the part; the archive is borrowed and must outlive the object.
    // A later Load replaces the document.
    void Load(ZipCompression* zip, const svstring& partPath);
    // Queues the document, as it is now, under the part's name in the archive.
    void Save();
    // True while the part holds at least one v:shape.
    bool FileIsInUse();
    // True when some v:imagedata has this o:relid (a missing o:relid counts as "").
    bool ImageReferenced(const svstring& relId) const;
    // Removes the object's shape; nothing when no shape matches.
    void RemoveFlattenedShapeElement(const OOEmbeddedInfo& object);
    // Fills the object's picture reference (relId, imagePath, imageTarget) and crop from its
    // shape; with geometry also its shape rectangle, its anchor text ("" unless the shape
    // holds exactly one x:Anchor) and how it is drawn (ShapeLook), without geometry it runs
    // the flatten check. No matching shape leaves the object unchanged. A matched shape
    // without exactly one picture (or, for the flatten check, without a picture child), or
    // drawn in a way no picture shows, leaves the object's picture reference and crop as
    // they were and marks it to stay embedded.
    void ImageData(OOEmbeddedInfo& object, bool geometry);
    // Writes the crop into the v:imagedata of the object's shape (the same lookup that
    // ImageData used). UnexpectedStructureException when no shape matches or it does not
    // hold exactly one v:imagedata.
    void CropRect(const OOEmbeddedInfo& object, SVRectangle<double> crop);

    // One VML crop value as a fraction of the picture: in 65536ths when it holds an "f"
    // ("16384f" is a quarter), in percent when it holds a "%" ("25%"), else a plain fraction
    // ("0.25"); text that is no number counts 0. The one reader of VML crops.
    static double CropValue(const svstring& text);
    // The crop of a v:imagedata as fractions cut away at left, top, right and bottom: its
    // "cropleft", "croptop", "cropright" and "cropbottom" read by CropValue; a missing one
    // counts 0.
    static SVRectangle<double> ReadCrop(adapter::DOMElement* pIDataElement);
    // Writes the crop into those attributes: each edge in 65536ths, rounded half away from
    // zero, followed by "f"; an edge that rounds to 0 removes its attribute. Negative edges
    // (a picture inset in its frame) are written like the others.
    static void WriteCrop(adapter::DOMElement* pIDataElement, const SVRectangle<double>& crop);
    // One crop attribute: 0 removes it, any other value (in 65536ths) becomes "<value>f".
    static void CropAttribute(adapter::DOMElement* pIDataElement, const wchar_t* name, int value);

    // The first v:shape matching the object's shape id, or null (always for an empty id).
    adapter::DOMElement* ShapeElement(const OOEmbeddedInfo& object) const;
    // Raises the object's keepUnflattened when the shape uses more than a plain picture;
    // never clears it. UnexpectedStructureException when a shape that passes has no
    // v:imagedata child.
    void CheckCanFlattenShape(OOEmbeddedInfo& object, adapter::DOMNode* pShapeElement);
    // Fills the object's fillColor, lineColor and lineWidth from the shape, its v:fill and
    // v:stroke and the v:shapetype its "type" names (the shape's settings override the
    // type's). False when the shape is filled other than by one colour, or its fill or line
    // colour or line width cannot be read.
    bool ShapeLook(OOEmbeddedInfo& object, adapter::DOMElement* pShape);
    // A VML colour as six upper-case hex digits: "#rrggbb", "#rgb", "rgb(r, g, b)", an HTML 4
    // colour name or one of the system colours Office writes, any of them followed by a
    // palette index ("window [65]"); case does not matter. False for any other text.
    static bool Colour(const svstring& text, svstring* rrggbb);
    // A VML line width in EMU: a number with a unit (pt, px, in, pc, mm, cm, emu) or alone
    // (EMU). False for any other text or a negative width.
    static bool LineWeight(const svstring& text, long long* emu);
    // The unprefixed "id" attribute, or "".
    static svstring ShapeId(adapter::DOMNode* pShapeElement);
    // The o:spid attribute (Office namespace), or "".
    static svstring ShapeSpid(adapter::DOMNode* pShapeElement);

private:
    SVRectangle<double> Target(adapter::DOMNode* pShape);
    svstring Anchor(adapter::DOMNode* pShape);
    void CropImage(OOEmbeddedInfo& object, adapter::DOMNode* pShape);
    // The single v:imagedata below the shape, at any depth.
    adapter::DOMElement* imageDataOf(adapter::DOMNode* pShape);

    bool fillCheck(adapter::DOMNode* pfillElement);
    bool strokeCheck(adapter::DOMNode* pstrokeElement);
    bool lockCheck(adapter::DOMNode* plockElement);

    DOMImpl m_domImpl;
    svstring m_svstrPartPath;
    adapter::DOMDocument* m_pXMLDoc;
    ZipCompression* m_pZip;
    TempFile m_tempFile;
    std::vector<svstring> m_vShapeAttrs;
    std::vector<svstring> m_vImagedataAttrs;
    std::vector<svstring> m_vShapeChildren;
    std::vector<svstring> m_vFillAttrs;
    std::vector<svstring> m_vStrokeAttrs;
    std::vector<svstring> m_vLockAttrs;
};

} // namespace svtrengine
