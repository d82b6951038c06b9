// One embedded object (an OLE object shown by a preview picture) that may be turned into a
// plain picture. The inherited fields describe the use of the preview picture; which of the
// object's own fields a reader fills depends on the package format.
#pragma once

#include "foundation/SVRectangle.h"
#include "foundation/svstring.h"
#include "records/PPTXPicInfo.h"

namespace svtrengine {

struct OOEmbeddedInfo : public PPTXPicInfo {
    // The slide, layout, master or worksheet part that holds the object.
    svstring containerPartPath;
    // Workbooks: the drawing part that receives the picture when the object is flattened.
    svstring drawingPartPath;
    // Workbooks: the VML drawing part whose reference went with the sheet's last object.
    svstring removedVmlPartPath;
    // The preview's relationship target as written (relative) in the VML drawing's rels.
    svstring imageTarget;
    // The object's payload part; removed when the object is flattened.
    svstring objectPartPath;
    svstring objectRelId;
    svstring shapeId;
    svstring cNvPrId;
    svstring cNvPrName;
    // "1" when the frame carries no lock element.
    svstring noChangeAspect;
    // Frame geometry in EMU, as decimal text.
    svstring offX;
    svstring offY;
    svstring extCx;
    svstring extCy;
    // Workbooks: the VML shape's anchor list.
    svstring anchorText;
    // Workbooks: the object's own anchor (its objectPr) in the order of anchorText, offsets in
    // EMU; "" when it has none. Preferred to anchorText, whose offsets are device pixels that
    // need not match the cells.
    svstring objectAnchorText;
    // Position of the object's element among the elements of its name in the part.
    int elementIndex = 0;
    // The object must stay an object (optimizable payload, or a shape that is more than a picture).
    bool keepUnflattened = false;
    // Crop of the preview picture: fractions cut away at left, top, right, bottom.
    SVRectangle<double> crop;
    // Workbooks: the VML shape's rectangle in inches.
    SVRectangle<double> shapeRect;
    // First free drawing-object id for the flattening writer. Drawing-object ids are unsigned
    // 32-bit numbers; a base formed past the last of them leaves no id.
    long long idBase = 0;
    // Word-processing w:pict objects: anchor and wrapping taken from the VML shape.
    svstring anchorLeft;
    svstring anchorTop;
    svstring horizontalRelative;
    svstring verticalRelative;
    svstring zIndex;
    svstring wrapType;
    // Workbooks: how the VML shape is drawn behind and around its picture. The fill and line
    // colours as six hex digits (RRGGBB), "" where the shape has none; the line's width in EMU.
    svstring fillColor;
    svstring lineColor;
    long long lineWidth = 0;
    // Shown as an icon: stays an object.
    bool showAsIcon = false;
    bool isAcrobat = false;
};

} // namespace svtrengine
