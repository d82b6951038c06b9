// The write operations of the slide part handler: crop write-back, flattening an embedded
// object into a picture, and a kept object's preview crop.
#include "pptx/PPTXSlide.h"

#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMNamedNodeMapAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/xml/XMLStrings.h"
#include "package/xml/XercesString.h"
#include "parts/Relationships.h"
#include "pptx/OOPicElement.h"
#include "records/OOEmbeddedInfo.h"
#include "records/PPTXPicInfo.h"

#include <cwchar>
#include <utility>
#include <vector>

namespace svtrengine {

namespace {

const wchar_t kBackground[] = L"bg";
const wchar_t kBlip[] = L"blip";
const wchar_t kPicKind[] = L"pic";
const wchar_t kBackgroundKind[] = L"bkg";

// A key's index or count: a plain non-negative decimal number.
unsigned long keyNumber(const svstring& text, const svstring& key)
{
    structure(!text.empty() && text.size() < 10 && text.find_first_not_of(L"0123456789") == svstring::npos,
              L"malformed picture key " + key);
    return std::wcstoul(text.c_str(), nullptr, 10);
}

std::vector<adapter::DOMNode*> elementsOf(adapter::DOMNodeList* list)
{
    std::vector<adapter::DOMNode*> result;
    const unsigned long count = list != nullptr ? list->getLength() : 0;
    result.reserve(count);
    for (unsigned long i = 0; i < count; ++i)
        result.push_back(list->item(i));
    return result;
}

adapter::DOMElement* element(adapter::DOMNode* node)
{
    adapter::DOMElement* result = node != nullptr && node->getNodeType() == 1 ? dynamic_cast<adapter::DOMElement*>(node) : nullptr;
    structure(result != nullptr, L"element expected");
    return result;
}

// The prefix of a parsed element ("" for the default namespace).
svstring prefixOf(adapter::DOMNode* node)
{
    return adapter::toWide(node->xercesNode()->getPrefix());
}

svstring qualified(const svstring& prefix, const wchar_t* localName)
{
    return prefix.empty() ? svstring(localName) : prefix + L":" + localName;
}

} // namespace

void PPTXSlide::Write(ZipCompression* pZip, const PPTXPicInfo& use, const SVRectangle<double>& crop)
{
    WriteCrops(pZip, {std::make_pair(use, crop)});
}

void PPTXSlide::WriteCrops(ZipCompression* pZip,
                           const std::vector<std::pair<PPTXPicInfo, SVRectangle<double> > >& crops)
{
    m_pZip = pZip;
    load();
    // Taken once: the crops change no p:pic, and the library's live list would walk the
    // document again for each one.
    const std::vector<adapter::DOMNode*> pictures =
        elementsOf(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_P, m_svz_pic));
    for (const std::pair<PPTXPicInfo, SVRectangle<double> >& crop : crops)
        WriteCrop(crop.first, crop.second, pictures);
    WritePart();
}

void PPTXSlide::WriteCrop(const PPTXPicInfo& use, const SVRectangle<double>& crop,
                          const std::vector<adapter::DOMNode*>& pictures)
{
    std::vector<svstring> pieces;
    split(use.subLocation, &pieces);
    structure(pieces.size() == 3, L"malformed picture key " + use.subLocation);
    const unsigned long index = keyNumber(pieces[1], use.subLocation);
    const unsigned long count = keyNumber(pieces[2], use.subLocation);

    adapter::DOMNode* holder = nullptr;
    if (pieces[0] == kPicKind) {
        // Crops are written before any flattening adds picture elements, so the part still
        // holds the elements the key was made from.
        structure(pictures.size() == count && index < count,
                  L"picture key does not match the part: " + use.subLocation);
        holder = pictures[index];
    } else if (pieces[0] == kBackgroundKind) {
        // The background's crop lies in the a:srcRect of the part's single p:bg; the picture
        // part written for it is already the cropped one, so its crop must change with it.
        adapter::DOMNodeList* backgrounds = m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_P, kBackground);
        structure(backgrounds->getLength() == 1 && index == 0, L"background key does not match the part");
        holder = backgrounds->item(0);
    } else {
        structure(false, L"unknown picture key " + use.subLocation);
    }
    adapter::DOMElement* holderElement = element(holder);

    adapter::DOMNodeList* rects = holderElement->getElementsByTagNameNS(OOXMLUtils::svzNS_A, m_svz_srcRect);
    structure(rects->getLength() <= 1, L"several a:srcRect in one picture");
    adapter::DOMElement* rect = rects->getLength() == 1 ? element(rects->item(0)) : nullptr;

    if (Empty(crop)) {
        if (rect != nullptr) {
            adapter::DOMNode* parent = rect->getParentNode();
            parent->removeChild(rect);
            rect->release();
        }
    } else {
        if (rect == nullptr) {
            // A use read without a crop is not cropped by the optimizer; should a crop come
            // back all the same, it goes where a:srcRect belongs: right after the a:blip.
            adapter::DOMNodeList* blips = holderElement->getElementsByTagNameNS(OOXMLUtils::svzNS_A, kBlip);
            structure(blips->getLength() >= 1, L"picture without a:blip");
            adapter::DOMNode* blip = blips->item(0);
            rect = m_pXMLDoc->createElementNS(OOXMLUtils::svzNS_A, qualified(prefixOf(blip), m_svz_srcRect).c_str());
            blip->getParentNode()->insertBefore(rect, blip->getNextSibling());
        }
        const double edges[4] = {crop.x1(), crop.y1(), crop.x2(), crop.y2()};
        const wchar_t* const names[4] = {m_svz_left, m_svz_top, m_svz_right, m_svz_bottom};
        for (int i = 0; i < 4; ++i) {
            const int value = LongDoubleToLong(OOXMLUtils::To1000thOfPercent(edges[i]));
            UpdateCropAttribute(rect->getAttributes(), names[i], value, rect->hasAttribute(names[i]));
        }
    }
}

void PPTXSlide::WriteFlattened(ZipCompression* pZip, const OOEmbeddedInfo& object, const SVRectangle<double>& crop)
{
    WriteFlattened(pZip, {std::make_pair(object, crop)});
}

void PPTXSlide::WriteFlattened(ZipCompression* pZip,
                               const std::vector<std::pair<OOEmbeddedInfo, SVRectangle<double> > >& objects)
{
    if (objects.empty())
        return;
    m_pZip = pZip;
    load();

    for (const std::pair<OOEmbeddedInfo, SVRectangle<double> >& item : objects) {
        const OOEmbeddedInfo& object = item.first;
        adapter::DOMNodeList* frames =
            m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_P, m_svz_graphicFrame);
        structure(object.elementIndex >= 0 && static_cast<unsigned long>(object.elementIndex) < frames->getLength(),
                  L"object frame index outside the part");
        adapter::DOMNode* frame = frames->item(object.elementIndex);
        adapter::DOMNode* parent = frame->getParentNode();
        structure(parent != nullptr, L"object frame without parent");

        // The picture takes the frame's prefix, so it lands in the frame's namespace however
        // the part spells it.
        adapter::DOMElement* picture =
            m_pXMLDoc->createElementNS(OOXMLUtils::svzNS_P, qualified(prefixOf(frame), m_svz_pic).c_str());
        parent->replaceChild(picture, frame);
        frame->release();

        OOPicElement content(m_pXMLDoc, picture, parent, object, item.second);
        (void)content;
    }
    WritePart();

    for (const std::pair<OOEmbeddedInfo, SVRectangle<double> >& item : objects)
        RemoveFlattenedShapeElement(item.first);
}

void PPTXSlide::RemoveFlattenedShapeElement(const OOEmbeddedInfo& object)
{
    m_vmlDrawing.Load(m_pZip, object.partPath);
    m_vmlDrawing.RemoveFlattenedShapeElement(object);
    m_vmlDrawing.Save();
    // Another shape of the drawing may show the same picture through the same relationship.
    if (!m_vmlDrawing.ImageReferenced(object.relId)) {
        Relationships relationships(OOXMLUtils::GetRelsForArchivePath(object.partPath), m_pZip);
        relationships.DeleteRelationship(object.relId);
    }
}

void PPTXSlide::WriteEmbedded(ZipCompression* pZip, const OOEmbeddedInfo& object, const SVRectangle<double>& crop)
{
    WriteEmbedded(pZip, {std::make_pair(object, crop)});
}

void PPTXSlide::WriteEmbedded(ZipCompression* pZip,
                              const std::vector<std::pair<OOEmbeddedInfo, SVRectangle<double> > >& crops)
{
    if (crops.empty())
        return;
    m_pZip = pZip;
    m_vmlDrawing.Load(pZip, crops.front().first.partPath);
    bool changed = false;
    for (const std::pair<OOEmbeddedInfo, SVRectangle<double> >& crop : crops) {
        if (m_vmlDrawing.ShapeElement(crop.first) == nullptr)
            continue;
        m_vmlDrawing.CropRect(crop.first, crop.second);
        changed = true;
    }
    if (changed)
        m_vmlDrawing.Save();
}

} // namespace svtrengine
