// The content of the picture element that takes the place of a flattened embedded object:
// the object's preview picture at the frame's position and size, under the frame's id and
// name. All the work is done by the constructor.
#pragma once

#include "foundation/SVRectangle.h"

namespace adapter {
class DOMDocument;
class DOMNode;
} // namespace adapter

namespace svtrengine {

struct OOEmbeddedInfo;

class OOPicElement {
public:
    // Appends p:nvPicPr, p:blipFill and p:spPr to the (empty) picture element, which must
    // already stand in the part. The blip refers to the object's relationship id, which the
    // caller has retyped into an image relationship. Every nonzero crop edge is written, negative ones included: a preview
    // inset in its frame keeps its place instead of being stretched over the frame.
    // The parent is not used. Elements are made in their namespaces under the prefixes the
    // part binds to them (conventionally p, a and r), so the part stays well-formed however
    // it declares its namespaces.
    OOPicElement(adapter::DOMDocument* pDoc, adapter::DOMNode* pPicElement, adapter::DOMNode* pParent,
                 const OOEmbeddedInfo& object, const SVRectangle<double>& crop);
};

} // namespace svtrengine
