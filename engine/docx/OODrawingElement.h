// The picture that takes the place of a flattened embedded object of a Word document: the
// content of the new w:drawing element, built whole by the constructor. An object read from
// a w:object element (no position) becomes an inline picture (wp:inline); one read from a
// w:pict element becomes a floating picture (wp:anchor) at the position, stacking and text
// wrapping of its VML shape, with the z-index turned into a relative height.
//
// Elements are made in their namespaces under the prefixes the part binds where the drawing
// stands (conventionally wp, a, pic and r); a prefix the part does not bind is declared on
// the element that uses it, so the part stays well-formed however it declares namespaces.
#pragma once

#include "foundation/SVRectangle.h"
#include "foundation/svstring.h"

namespace adapter {
class DOMDocument;
class DOMNode;
} // namespace adapter

namespace svtrengine {

struct OOEmbeddedInfo;

class OODrawingElement {
public:
    // The last drawing-object (wp:docPr) id: ids are unsigned 32-bit numbers.
    static constexpr long long kLargestId = 4294967295LL;

    // Appends the wp:inline or wp:anchor subtree to the empty w:drawing element, which must
    // already stand in the part. `minZOrder` is the smallest negative z-index of the part's
    // floating objects, w:object and w:pict alike (0 when there is none). The new picture
    // takes `nextId` as its wp:docPr id, which then advances by one; an id outside 0 to
    // kLargestId is UnexpectedStructureException. A relative position outside the tables
    // below throws Exception before anything is attached: the w:drawing stays empty.
    OODrawingElement(adapter::DOMDocument* pDoc, adapter::DOMNode* pDrawing, const OOEmbeddedInfo& object,
                     const SVRectangle<double>& crop, int minZOrder, long long& nextId);

    // "relativeHeight": a negative z-index z gives z - minZOrder + 1024 (objects behind the
    // text keep their order among themselves, above 1024); "auto" (any text starting with
    // "a") gives "0"; a non-negative integer stays as it is; any other text (empty, "1.5")
    // gives "0". A z-index outside the 32-bit range is UnexpectedStructureException.
    static svstring RelativeZOrder(const OOEmbeddedInfo& object, int minZOrder);
    // "relativeFrom" of wp:positionH / wp:positionV from the VML relative positions
    // (case-sensitive; "" and "text" give "column" / "paragraph").
    static svstring HorizontalRelativeFrom(const OOEmbeddedInfo& object);
    static svstring VerticalRelativeFrom(const OOEmbeddedInfo& object);

    // A decimal integer (an optional "-" and digits only): false for any other text; an
    // integer outside the 32-bit range is UnexpectedStructureException.
    static bool Int32Value(const svstring& text, int& value);
    // Digits only: false for any other text; a number above kLargestId is
    // UnexpectedStructureException.
    static bool UInt32Value(const svstring& text, long long& value);
};

} // namespace svtrengine
