/*
 * Implements the shared part handling. load extracts the part from m_pZip and parses it into
 * m_pXMLDoc. GetTarget, GetCrop and GetImageRef read geometry and image links from that DOM, and
 * the crop writers edit it in place. Edits reach the archive only through WritePart or
 * WriteNested, which each open m_pZip, queue one replacement entry and commit-close. Numbers
 * written back pass through LongDoubleToLong and LongToString, so every written value is a
 * rounded, clamped decimal integer.
 */
#include "parts/CommonUtilityXML.h"

#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMNamedNodeMapAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/xml/XercesString.h"
#include "package/zip/ZipCompression.h"
#include "foundation/Compatibility.h"

#include <sys/stat.h>
#include "parts/Relationships.h"
#include "records/NestedInfo.h"

#include <climits>
#include <cmath>
#include <sstream>

namespace svtrengine {

const wchar_t CommonUtilityXML::m_svz_drawing[] = L"drawing";
const wchar_t CommonUtilityXML::m_svz_srcRect[] = L"srcRect";
const wchar_t CommonUtilityXML::m_svz_left[] = L"l";
const wchar_t CommonUtilityXML::m_svz_top[] = L"t";
const wchar_t CommonUtilityXML::m_svz_right[] = L"r";
const wchar_t CommonUtilityXML::m_svz_bottom[] = L"b";
const wchar_t CommonUtilityXML::m_svz_pic[] = L"pic";
const wchar_t CommonUtilityXML::m_svz_oleObj[] = L"oleObj";
const wchar_t CommonUtilityXML::m_svz_OLEObject[] = L"OLEObject";
const wchar_t CommonUtilityXML::m_svz_cNvPr[] = L"cNvPr";

namespace {
const wchar_t kXfrm[] = L"xfrm";
const wchar_t kOff[] = L"off";
const wchar_t kExt[] = L"ext";
const wchar_t kChOff[] = L"chOff";
const wchar_t kChExt[] = L"chExt";
const wchar_t kBlip[] = L"blip";
const wchar_t kEmbed[] = L"embed";
const wchar_t kGrpSp[] = L"grpSp";
const wchar_t kGrpSpPr[] = L"grpSpPr";

// Searches every descendant at any depth, not only children, so the caller's element itself
// decides how far a lookup reaches.
adapter::DOMNodeList* descendants(adapter::DOMElement* element, const wchar_t* ns, const wchar_t* localName)
{
    adapter::DOMNodeList* list = element->getElementsByTagNameNS(ns, localName);
    require(list != nullptr, L"pElements != NULL");
    return list;
}

bool isNamed(adapter::DOMNode* node, const wchar_t* ns, const wchar_t* localName)
{
    // Node type 1 is the DOM element node type. A null ns matches the local name in any namespace.
    return node->getNodeType() == 1 && svstring(node->getLocalName()) == localName &&
           (ns == nullptr || CStrToSvstring(node->getNamespaceURI()) == ns);
}

// The first child element with the local name (in the namespace, unless ns is null).
adapter::DOMNode* firstChild(adapter::DOMNode* parent, const wchar_t* ns, const wchar_t* localName)
{
    adapter::DOMNodeList* children = parent->getChildNodes();
    if (!children)
        return nullptr;
    for (unsigned long i = 0; i < children->getLength(); ++i) {
        adapter::DOMNode* child = children->item(i);
        if (child && isNamed(child, ns, localName))
            return child;
    }
    return nullptr;
}

// A zero child extent is a degenerate group: its children are taken at their own size.
double scale(double extent, double childExtent)
{
    // For example, ext cx 2000 over chExt cx 1000 gives 2.0, so each child unit becomes two units
    // in the group's parent.
    return childExtent == 0 ? 1.0 : extent / childExtent;
}
} // namespace

CommonUtilityXML::CommonUtilityXML(const svstring& archivePath, Settings* pSettings, Progress* pProgress)
    : m_pXMLDoc(nullptr), m_pZip(nullptr), m_pIOptStream(nullptr), m_pICreateOptImage(nullptr), m_tempFile(true),
      m_svstrArchivePath(archivePath), m_bLoaded(false), m_pSettings(pSettings), m_pProgress(pProgress)
{
}

CommonUtilityXML::~CommonUtilityXML() {}

void CommonUtilityXML::load()
{
    require(m_pZip != nullptr, L"m_pZip != NULL");
    // Cleared first, so a failing loadPart leaves no pointer to the earlier document.
    m_pXMLDoc = nullptr;
    m_pXMLDoc = loadPart(m_domImpl, m_pZip, m_svstrArchivePath, m_tempFile);
}

void CommonUtilityXML::WriteDomToFile(const svstring& path)
{
    require(m_pXMLDoc != nullptr, L"m_pXMLDoc != NULL");
    DOMImpl::WriteDomToFile(m_pXMLDoc, path);
}

void CommonUtilityXML::WritePart()
{
    require(m_pZip != nullptr, L"m_pZip != NULL");
    TempFile file(true);
    WriteDomToFile(file.name());
    // The part is serialised to a temporary file first, then queued as a replacement and committed
    // in one open-replace-commit sequence.
    m_pZip->Open();
    m_pZip->ReplaceInArchive(file.name(), m_svstrArchivePath);
    m_pZip->CommitAndClose();
}

SVRectangle<double> CommonUtilityXML::GetTarget(adapter::DOMNode* pElement)
{
    adapter::DOMElement* element = asElement(pElement, L"pElement");

    adapter::DOMNode* transform = nullptr;
    // A lone a:xfrm anywhere below the element is taken first. With none, or with several (for
    // example nested shapes), the p: namespace transform of a graphic frame is tried.
    adapter::DOMNodeList* xfrms = descendants(element, OOXMLUtils::svzNS_A, kXfrm);
    if (xfrms->getLength() == 1) {
        transform = xfrms->item(0);
    } else {
        adapter::DOMNodeList* frameXfrms = descendants(element, OOXMLUtils::svzNS_P, kXfrm);
        if (frameXfrms->getLength() == 1)
            transform = frameXfrms->item(0);
    }
    // Several candidate transforms count as none, and the picture gets the empty rectangle.
    if (!transform)
        return SVRectangle<double>();
    adapter::DOMElement* xfrm = asElement(transform, L"pElement");

    adapter::DOMNodeList* offs = descendants(xfrm, OOXMLUtils::svzNS_A, kOff);
    // A missing or repeated offset gives the empty rectangle, but once one offset exists, anything
    // other than one extent is a structure error.
    if (offs->getLength() != 1)
        return SVRectangle<double>();
    adapter::DOMNodeList* exts = descendants(xfrm, OOXMLUtils::svzNS_A, kExt);
    structure(exts->getLength() == 1, L"1 == pExtElements->getLength()");

    // These values are still in EMU. They are converted only after every group has been applied.
    double x = number(offs->item(0), L"x");
    double y = number(offs->item(0), L"y");
    double cx = number(exts->item(0), L"cx");
    double cy = number(exts->item(0), L"cy");

    // Innermost group first. Each group maps its child space through its own transform
    // (grpSpPr/a:xfrm); other a:ext elements below the group (extension lists in its
    // non-visual properties, its children's transforms) are not its geometry.
    adapter::DOMNode* group = pElement->getParentNode();
    // The loop also stops at the first ancestor that is not a grpSp element, such as the document
    // node.
    require(group != nullptr, L"pParent");
    while (group && group->getNodeType() == 1 && svstring(group->getLocalName()) == kGrpSp) {
        // The null namespace lets grpSpPr match under any format's prefix.
        adapter::DOMNode* properties = firstChild(group, nullptr, kGrpSpPr);
        adapter::DOMNode* groupXfrm = properties ? firstChild(properties, OOXMLUtils::svzNS_A, kXfrm) : nullptr;
        if (groupXfrm) {
            adapter::DOMNode* off = firstChild(groupXfrm, OOXMLUtils::svzNS_A, kOff);
            adapter::DOMNode* ext = firstChild(groupXfrm, OOXMLUtils::svzNS_A, kExt);
            adapter::DOMNode* chOff = firstChild(groupXfrm, OOXMLUtils::svzNS_A, kChOff);
            adapter::DOMNode* chExt = firstChild(groupXfrm, OOXMLUtils::svzNS_A, kChExt);
            // A group transform must carry all four parts. With any part missing, the child space
            // cannot be mapped.
            structure(off != nullptr, L"pOffElements && pOffElements->getLength() > 0");
            structure(ext != nullptr, L"pExtElements && pExtElements->getLength() > 0");
            structure(chOff != nullptr, L"pchildOffElements && pchildOffElements->getLength() > 0");
            structure(chExt != nullptr, L"pchildExtElements && pchildExtElements->getLength() > 0");
            const double sx = scale(number(ext, L"cx"), number(chExt, L"cx"));
            const double sy = scale(number(ext, L"cy"), number(chExt, L"cy"));
            cx *= sx;
            cy *= sy;
            // Worked example: child x 500, chOff x 0, off x 1000, ext cx 2000, chExt cx 1000 gives
            // sx 2 and x = (500 − 0) × 2 + 1000 = 2000; a cx of 100 becomes 200.
            x = (x - number(chOff, L"x")) * sx + number(off, L"x");
            y = (y - number(chOff, L"y")) * sy + number(off, L"y");
        }
        // A group without a transform of its own places its children as they are.
        group = group->getParentNode();
    }

    const double left = OOXMLUtils::fromEMUtoInches(x);
    const double top = OOXMLUtils::fromEMUtoInches(y);
    // Built as left, top, right, bottom: the far edges are the near edges plus the converted
    // extents.
    return SVRectangle<double>(left, top, left + OOXMLUtils::fromEMUtoInches(cx),
                               top + OOXMLUtils::fromEMUtoInches(cy));
}

SVRectangle<double> CommonUtilityXML::GetCrop(adapter::DOMNode* pElement)
{
    adapter::DOMElement* element = asElement(pElement, L"pElement");
    // Any a:srcRect below the element counts. More than one is a structure error.
    adapter::DOMNodeList* rects = descendants(element, OOXMLUtils::svzNS_A, m_svz_srcRect);
    const unsigned long cropSize = rects->getLength();
    structure(cropSize <= 1, L"1 == cropSize || 0 == cropSize");
    if (cropSize == 0)
        return SVRectangle<double>();
    adapter::DOMElement* rect = asElement(rects->item(0), L"pElement");
    double edges[4] = {0, 0, 0, 0};
    const wchar_t* names[4] = {m_svz_left, m_svz_top, m_svz_right, m_svz_bottom};
    // An absent edge attribute stays 0. For example, l="25000" (25000 thousandths of a percent)
    // becomes 0.25.
    for (int i = 0; i < 4; ++i)
        if (rect->hasAttribute(names[i]))
            edges[i] = OOXMLUtils::from1000thOfPercent(number(rect, names[i]));
    // These four values are edge fractions, not corner coordinates.
    return SVRectangle<double>(edges[0], edges[1], edges[2], edges[3]);
}

svstring CommonUtilityXML::GetImageRef(adapter::DOMNode* pElement)
{
    adapter::DOMElement* element = asElement(pElement, L"pElement");
    adapter::DOMNodeList* blips = descendants(element, OOXMLUtils::svzNS_A, kBlip);
    if (blips->getLength() != 1)
        return svstring();
    // Reads embed in the relationships namespace from the only a:blip's attributes.
    return DOMImpl::GetAttributeStringValue(blips->item(0)->getAttributes(), kEmbed, OOXMLUtils::svzNS_R);
}

svstring CommonUtilityXML::GetImagePath(const svstring& partPath, const svstring& relId)
{
    // The relationships part belonging to partPath is read from the same archive the part came
    // from.
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(partPath), m_pZip);
    return relationships.GetTargetFile(relId);
}

bool CommonUtilityXML::HasElement(adapter::DOMNode* pElement, const svstring& ns, const svstring& localName)
{
    adapter::DOMElement* element = asElement(pElement, L"pElement");
    return descendants(element, ns.c_str(), localName.c_str())->getLength() > 0;
}

bool CommonUtilityXML::HasOffElement(adapter::DOMNode* pElement)
{
    return HasElement(pElement, OOXMLUtils::svzNS_A, kOff);
}

bool CommonUtilityXML::Empty(const SVRectangle<double>& crop)
{
    const double edges[4] = {crop.x1(), crop.y1(), crop.x2(), crop.y2()};
    // Each edge is judged as it would be written. For example, 0.000004 becomes 0.4 thousandths of
    // a percent, which rounds to 0, so it counts as empty.
    for (double edge : edges)
        if (LongDoubleToLong(OOXMLUtils::To1000thOfPercent(edge)) != 0)
            return false;
    return true;
}

void CommonUtilityXML::UpdateCropAttribute(adapter::DOMNamedNodeMap* pAttributes, const svstring& name, int value,
                                           bool exists)
{
    require(pAttributes != nullptr, L"pAttributes != NULL");
    if (exists) {
        // An existing attribute is removed instead of being written as "0", because an absent edge
        // already means no crop.
        if (value == 0)
            DOMImpl::RemoveAttribute(pAttributes, name, svstring());
        else
            DOMImpl::SetAttributeValue(pAttributes, LongToString(value), name, svstring());
        return;
    }
    // Absent and zero already agree, so nothing is created.
    if (value == 0)
        return;
    require(m_pXMLDoc != nullptr, L"m_pXMLDoc != NULL");
    // Created without a namespace, like the other srcRect edge attributes read through m_svz_left
    // and its siblings.
    adapter::DOMAttr* attribute = m_pXMLDoc->createAttribute(name.c_str());
    require(attribute != nullptr, L"pAttr");
    attribute->setValue(LongToString(value).c_str());
    pAttributes->setNamedItem(attribute);
}

void CommonUtilityXML::SetNewCropEdge(adapter::DOMElement* pSrcRect, const wchar_t* name, double fraction)
{
    // Zero and not-a-number leave the attribute absent, which readers take as 0.
    if (fraction == 0 || std::isnan(fraction))
        return;
    // For example, a fraction of −0.1 is written as "-10000".
    const int value = LongDoubleToLong(OOXMLUtils::To1000thOfPercent(fraction));
    pSrcRect->setAttribute(name, LongToString(value).c_str());
}

int CommonUtilityXML::LongDoubleToLong(double value)
{
    if (std::isnan(value))
        return 0;
    // Casting truncates toward zero, so adding ±0.5 first rounds halves away from zero: 2.5 gives
    // 3 and −2.5 gives −3.
    const double rounded = value < 0 ? value - 0.5 : value + 0.5;
    // Casting a double outside int's range is undefined, so the bounds are checked before the
    // cast.
    if (rounded >= 2147483647.0)
        return INT_MAX;
    if (rounded <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(rounded);
}

svstring CommonUtilityXML::LongToString(int value)
{
    std::wostringstream out;
    out << std::dec << value;
    // A failed stream write throws a plain Exception rather than returning a partial text.
    if (!out)
        throw Exception();
    return out.str();
}

svstring CommonUtilityXML::GetInsertedPictureSubLocation(int index, int count, InsertedPicType type)
{
    const wchar_t* kind = nullptr;
    if (type == ipt_Pic)
        kind = L"pic:";
    else if (type == ipt_Background)
        kind = L"bkg:";
    else
        return svstring();
    // For example, index 2, count 5 and ipt_Pic give "pic:2:5".
    return kind + LongToString(index) + L":" + LongToString(count);
}

void CommonUtilityXML::split(const svstring& key, std::vector<svstring>* pieces)
{
    require(pieces != nullptr, L"pieces != NULL");
    std::size_t start = 0;
    std::size_t p = key.find(L':');
    // The tail after the last ":" is pushed only once a separator has been found. So "pic:2:5"
    // gives "pic", "2", "5", and "a:" gives "a" and "".
    while (p != svstring::npos) {
        pieces->push_back(key.substr(start, p - start));
        start = p + 1;
        p = key.find(L':', start);
        if (p == svstring::npos)
            pieces->push_back(key.substr(start));
    }
}

void CommonUtilityXML::WriteNested(ZipCompression* pZip, NestedInfo* pNested)
{
    require(pZip != nullptr, L"pZip != NULL");
    require(pNested != nullptr, L"pNested != NULL");
    // An embedded package whose copy was never written (no stream for its kind, or a stream
    // that failed) keeps its part.
    struct stat output;
    if (_tstat(pNested->outputFile->name(), &output) != 0 || !S_ISREG(output.st_mode) || output.st_size == 0)
        return;
    // An embedded package that came out no smaller stays as it was: rewriting it would only
    // cost its entry a recompression (and the package bytes).
    struct stat input;
    // When the original's size cannot be read, the copy is written anyway.
    if (_tstat(pNested->inputFile->name(), &input) == 0 && output.st_size >= input.st_size)
        return;
    // Each replacement uses its own open-replace-commit sequence on the given zip, not on m_pZip.
    pZip->Open();
    pZip->ReplaceInArchive(pNested->outputFile->name(), pNested->partName);
    pZip->CommitAndClose();
}

} // namespace svtrengine
