// Builds the picture that takes a flattened worksheet object's place in the worksheet's
// drawing part: one xdr:twoCellAnchor (moved with the cells, not sized with them) holding one
// xdr:pic that shows the object's preview with the fill and outline its VML shape drew (none
// where it drew none), placed where the object's hidden drawing shape stood so that it keeps
// the object's place in the stacking order. The other constructor writes an empty drawing part and its empty
// relationship part, for a worksheet that has no drawing part yet.
//
// The cells come from the object's own anchor (objectAnchorText, offsets in EMU) when it has
// one, else from the VML anchor text of its shape: eight whole numbers separated by ", "
// (left column, its offset, top row, its offset, right column, its offset, bottom row, its
// offset), offsets in pixels of 9600 EMU; the text may start with a line break and spaces. New elements are made in their namespaces under the prefixes bound where
// the anchor goes; a namespace without a prefix there is declared on the new element.
#pragma once

#include "foundation/SVRectangle.h"
#include "foundation/TempFile.h"
#include "foundation/svstring.h"
#include "package/xml/DOMImpl.h"

namespace adapter {
class DOMDocument;
class DOMElement;
class DOMNode;
} // namespace adapter

namespace svtrengine {

class ZipCompression;
struct OOEmbeddedInfo;

class OODrawingXML {
public:
    // EMU per pixel of a VML cell anchor.
    static const long long lPixelsPerEMU = 9600;
    // The last drawing-object id (ids are unsigned 32-bit numbers) and the widest outline
    // DrawingML holds, in EMU.
    static constexpr long long kLargestId = 4294967295LL;
    static constexpr long long kWidestLine = 20116800LL;

    // Writes an empty drawing part (xdr:wsDr declaring the DrawingML prefix "a") into the
    // first file and an empty relationship part into the second.
    OODrawingXML(const svstring& drawingFile, const svstring& relsFile);
    // Adds the picture of the flattened object to its drawingPartPath in the archive and
    // queues the part there: r:embed is the object's objectRelId, the xdr:cNvPr id its
    // idBase, the cells its objectAnchorText or anchorText, the transform its shapeRect
    // (inches), the fill and outline its fillColor, lineColor and lineWidth ("" colours: none),
    // and the crop fractions cut away at left, top, right, bottom (an edge below 0 insets the
    // picture and is written as well). UnexpectedStructureException, with nothing written,
    // for what CanBuild refuses, an id outside 1 to kLargestId, or a part that has no xdr:wsDr
    // where the picture must be appended.
    OODrawingXML(ZipCompression* pZip, const OOEmbeddedInfo& object, const SVRectangle<double>& crop);
    ~OODrawingXML();
    OODrawingXML(const OODrawingXML&) = delete;
    OODrawingXML& operator=(const OODrawingXML&) = delete;

    // Whether the object's record can be built into a picture: an anchor text of eight whole
    // numbers whose offsets fit 32 bits, a rectangle whose EMU fit 32 bits, an outline no
    // wider than DrawingML holds.
    static bool CanBuild(const OOEmbeddedInfo& object);

    // Creates the empty anchor and places it: right after the mc:AlternateContent block that
    // encloses the object's shape (found by its a14:compatExt spid), else right before the
    // xdr:twoCellAnchor that holds the shape, else at the end of the first xdr:wsDr.
    adapter::DOMElement* AddNewTwoCellAnchor(const OOEmbeddedInfo& object);

    // The left column of an anchor text: the first field without its leading white space.
    static svstring FromCol(const svstring& text);
    // Field n (from 0) as written: after n ", " separators, up to the next ",".
    // UnexpectedStructureException when the text has fewer than n separators.
    static svstring Value(int n, const svstring& text);
    // Field n read as a pixel count, in EMU, as decimal text. UnexpectedStructureException
    // when the result does not fit a 32-bit signed integer.
    static svstring Offset(int n, const svstring& text);

private:
    // The texts of the picture's cells and transform.
    struct Numbers {
        svstring fromCol;
        svstring fields[8];
        svstring offX, offY, extCx, extCy;
    };
    // The numbers of the object's picture; UnexpectedStructureException, naming the part, for
    // what CanBuild refuses.
    static void Plan(const OOEmbeddedInfo& object, const svstring& part, Numbers* numbers);
    // Refuses an anchor text that is not eight whole numbers separated by commas.
    static void CheckAnchor(const svstring& text, const svstring& part);
    adapter::DOMElement* Append(adapter::DOMNode* parent, const wchar_t* ns, const svstring& prefix,
                                const wchar_t* localName);

    DOMImpl m_domImpl;
    adapter::DOMDocument* m_pXMLDoc;
    ZipCompression* m_pZip;
    TempFile m_tempFile;
    svstring m_svstrDrawingPath;
    // Where the new anchor stands: the prefixes of its two vocabularies there.
    svstring m_svstrPrefixXDR;
    svstring m_svstrPrefixA;
    svstring m_svstrPrefixR;
    bool m_bDeclareR;
};

} // namespace svtrengine
