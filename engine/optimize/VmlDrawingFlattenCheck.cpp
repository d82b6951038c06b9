// Whether an embedded object's VML preview shape is plain enough to be replaced by its
// picture: only known attribute and child names, and neutral fill, stroke, lock and
// picture settings. Names are local names; values are compared exactly.
#include "optimize/VmlDrawing.h"

#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMImpl.h"
#include "package/xml/DOMNamedNodeMapAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "records/OOEmbeddedInfo.h"

#include <algorithm>
#include <cassert>

namespace svtrengine {

namespace {

// Booleans are accepted in their short and long spellings and compared exactly, so "f" or "false"
// is false and "t" or "true" is true. "False" or "0" counts as neither.
const wchar_t kF[] = L"f";
const wchar_t kFalse[] = L"false";
const wchar_t kT[] = L"t";
const wchar_t kTrue[] = L"true";
const wchar_t kEdit[] = L"edit";

// A node without a local name yields "", which none of the tables lists, so such an attribute or
// child fails its check.
svstring text(const wchar_t* value)
{
    return value == nullptr ? svstring() : svstring(value);
}

bool listed(const std::vector<svstring>& names, const svstring& name)
{
    // A linear search is enough: no table holds more than eight names.
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isFalse(const svstring& value)
{
    return value == kF || value == kFalse;
}

bool isTrue(const svstring& value)
{
    return value == kT || value == kTrue;
}

// Fill and stroke: only the listed names, and "on" must be off.
bool onOffCheck(adapter::DOMNode* element, const std::vector<svstring>& allowed)
{
    adapter::DOMNamedNodeMap* attributes = element->getAttributes();
    assert(attributes != nullptr && "pAttributes != NULL");
    for (unsigned long i = 0; i < attributes->getLength(); ++i) {
        adapter::DOMNode* attribute = attributes->item(i);
        assert(attribute != nullptr && "pAttribute != NULL");
        const svstring name = text(attribute->getLocalName());
        if (!listed(allowed, name))
            return false;
        // A missing "on" passes, but a present one must be false; detectmouseclick, allowed only
        // on fill, may hold any value.
        if (name == VmlDrawing::m_svz_on && !isFalse(text(attribute->getNodeValue())))
            return false;
    }
    return true;
}

} // namespace

svstring VmlDrawing::ShapeId(adapter::DOMNode* pShapeElement)
{
    adapter::DOMNamedNodeMap* attributes = pShapeElement->getAttributes();
    assert(attributes != nullptr && "pAttributes");
    // Looks "id" up with no namespace.
    return DOMImpl::GetAttributeStringValue(attributes, m_svz_id, L"");
}

svstring VmlDrawing::ShapeSpid(adapter::DOMNode* pShapeElement)
{
    adapter::DOMNamedNodeMap* attributes = pShapeElement->getAttributes();
    assert(attributes != nullptr && "pAttributes");
    // The presence test makes a missing o:spid read as "" without depending on what the lookup
    // returns for an absent attribute.
    if (!DOMImpl::HasAttribute(attributes, m_svz_spid, OOXMLUtils::svzNS_O))
        return svstring();
    return DOMImpl::GetAttributeStringValue(attributes, m_svz_spid, OOXMLUtils::svzNS_O);
}

void VmlDrawing::CheckCanFlattenShape(OOEmbeddedInfo& object, adapter::DOMNode* pShapeElement)
{
    // A flag that is already raised stays raised, and the shape is not inspected again.
    if (object.keepUnflattened)
        return;
    assert(pShapeElement != nullptr && "pShapeElement != NULL");

    adapter::DOMNamedNodeMap* attributes = pShapeElement->getAttributes();
    assert(attributes != nullptr && "pAttributes");
    for (unsigned long i = 0; i < attributes->getLength(); ++i) {
        adapter::DOMNode* attribute = attributes->item(i);
        assert(attribute != nullptr && "pAttribute != NULL");
        // The first attribute outside id, type, style and spid ends the check with the object kept
        // embedded.
        if (!listed(m_vShapeAttrs, text(attribute->getLocalName()))) {
            object.keepUnflattened = true;
            return;
        }
    }

    adapter::DOMNodeList* children = pShapeElement->getChildNodes();
    assert(children != nullptr && "pChildNodes != NULL");
    adapter::DOMNode* pImagedata = nullptr;
    for (unsigned long i = 0; i < children->getLength(); ++i) {
        adapter::DOMNode* child = children->item(i);
        assert(child != nullptr && "pChild != NULL");
        // Node type 1 is an element in the DOM standard, so text, comments and other nodes between
        // the children are skipped.
        if (child->getNodeType() != 1)
            continue;
        const svstring name = text(child->getLocalName());
        bool passes = true;
        if (!listed(m_vShapeChildren, name))
            passes = false;
        else if (name == m_svz_fill)
            passes = fillCheck(child);
        else if (name == m_svz_stroke)
            passes = strokeCheck(child);
        else if (name == m_svz_lock)
            passes = lockCheck(child);
        else if (name == m_svz_imagedata)
            pImagedata = child;
        if (!passes) {
            object.keepUnflattened = true;
            return;
        }
    }

    // Reached only when every child passed. A shape whose picture sits deeper than a direct child
    // throws here, which ImageData turns into keeping the object embedded.
    if (pImagedata == nullptr)
        throw UnexpectedStructureException(new StringErrorDetail(L"pImagedata != NULL"));

    attributes = pImagedata->getAttributes();
    assert(attributes != nullptr && "pAttributes");
    for (unsigned long i = 0; i < attributes->getLength(); ++i) {
        adapter::DOMNode* attribute = attributes->item(i);
        assert(attribute != nullptr && "pAttribute != NULL");
        const svstring name = text(attribute->getLocalName());
        if (!listed(m_vImagedataAttrs, name)) {
            object.keepUnflattened = true;
            return;
        }
        // relid, title and the four crop attributes may hold any value; grayscale and bilevel must
        // be present only as false.
        if ((name == m_svz_grayscale || name == m_svz_bilevel) && !isFalse(text(attribute->getNodeValue()))) {
            object.keepUnflattened = true;
            return;
        }
    }
}

bool VmlDrawing::fillCheck(adapter::DOMNode* pfillElement)
{
    assert(pfillElement != nullptr && "pfillElement");
    // Fill may carry detectmouseclick and on, while stroke (below) may carry only on.
    return onOffCheck(pfillElement, m_vFillAttrs);
}

bool VmlDrawing::strokeCheck(adapter::DOMNode* pstrokeElement)
{
    assert(pstrokeElement != nullptr && "pstrokeElement");
    return onOffCheck(pstrokeElement, m_vStrokeAttrs);
}

bool VmlDrawing::lockCheck(adapter::DOMNode* plockElement)
{
    assert(plockElement != nullptr && "plockElement");
    adapter::DOMNamedNodeMap* attributes = plockElement->getAttributes();
    assert(attributes != nullptr && "pAttributes != NULL");
    for (unsigned long i = 0; i < attributes->getLength(); ++i) {
        adapter::DOMNode* attribute = attributes->item(i);
        assert(attribute != nullptr && "pAttribute != NULL");
        const svstring name = text(attribute->getLocalName());
        if (!listed(m_vLockAttrs, name))
            return false;
        const svstring value = text(attribute->getNodeValue());
        bool accepted;
        // position, selection and grouping must be false, aspectratio must be true, and ext must
        // be exactly "edit". A lock with no attributes passes.
        if (name == m_svz_position || name == m_svz_selection || name == m_svz_grouping)
            accepted = isFalse(value);
        else if (name == m_svz_aspectratio)
            accepted = isTrue(value);
        else
            accepted = value == kEdit;  // "ext"
        if (!accepted)
            return false;
    }
    return true;
}

} // namespace svtrengine
