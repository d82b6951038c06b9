// How a VML shape is drawn behind and around its picture: its fill and its line, as the
// shape, its v:fill and v:stroke children and the shape type it names give them. A v:shape is
// filled and stroked unless told otherwise (white fill, black line of 1 px); the picture frame
// type that holds object previews (`_x0000_t75`) turns both off in its v:shapetype.
#include "optimize/VmlDrawing.h"

#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMImpl.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLStrings.h"
#include "package/xml/XercesString.h"
#include "records/OOEmbeddedInfo.h"

#include <cmath>
#include <cwchar>
#include <cwctype>

namespace svtrengine {

namespace {

const wchar_t kShapetype[] = L"shapetype";
// Office's own name of the picture frame type; a part that names it without defining it
// still means the built-in type.
const wchar_t kPictureFrameType[] = L"_x0000_t75";

svstring lower(const svstring& text)
{
    svstring result = text;
    for (wchar_t& c : result)
        c = static_cast<wchar_t>(std::towlower(c));
    return result;
}

svstring trimmed(const svstring& text)
{
    const std::size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == svstring::npos)
        return svstring();
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

// The colour names of HTML 4, which VML takes over, and the system colours that Office writes
// for object previews (with their usual values).
const wchar_t* const kNamedColours[][2] = {
    {L"black", L"000000"},          {L"silver", L"C0C0C0"},         {L"gray", L"808080"},
    {L"white", L"FFFFFF"},          {L"maroon", L"800000"},         {L"red", L"FF0000"},
    {L"purple", L"800080"},         {L"fuchsia", L"FF00FF"},        {L"green", L"008000"},
    {L"lime", L"00FF00"},           {L"olive", L"808000"},          {L"yellow", L"FFFF00"},
    {L"navy", L"000080"},           {L"blue", L"0000FF"},           {L"teal", L"008080"},
    {L"aqua", L"00FFFF"},           {L"window", L"FFFFFF"},         {L"windowtext", L"000000"},
    {L"buttonface", L"F0F0F0"},     {L"buttontext", L"000000"},     {L"infobackground", L"FFFFE1"},
    {L"infotext", L"000000"},
};

bool hexDigits(const svstring& text)
{
    for (wchar_t c : text)
        if (!std::iswxdigit(c))
            return false;
    return !text.empty();
}

svstring upper(const svstring& text)
{
    svstring result = text;
    for (wchar_t& c : result)
        c = static_cast<wchar_t>(std::towupper(c));
    return result;
}

// "rgb(r, g, b)" with each part 0 to 255.
bool rgbFunction(const svstring& text, svstring* rrggbb)
{
    if (text.compare(0, 4, L"rgb(") != 0 || text.back() != L')')
        return false;
    const svstring inner = text.substr(4, text.size() - 5);
    svstring result;
    std::size_t start = 0;
    for (int part = 0; part < 3; ++part) {
        const std::size_t comma = inner.find(L',', start);
        if ((part < 2) != (comma != svstring::npos))
            return false;
        const svstring number = trimmed(inner.substr(start, comma == svstring::npos ? svstring::npos : comma - start));
        if (number.empty() || number.size() > 3 || number.find_first_not_of(L"0123456789") != svstring::npos)
            return false;
        const int value = std::stoi(number);
        if (value > 255)
            return false;
        wchar_t digits[3];
        std::swprintf(digits, 3, L"%02X", value);
        result += digits;
        start = comma + 1;
    }
    *rrggbb = result;
    return true;
}

// A VML boolean: true or false, or unchanged for any other text.
void readBoolean(const svstring& text, bool* value)
{
    const svstring word = lower(trimmed(text));
    if (word == L"t" || word == L"true")
        *value = true;
    else if (word == L"f" || word == L"false")
        *value = false;
}

// What the shape's markup says, in the order that later settings override earlier ones.
struct Look {
    bool filled = true;
    svstring fillColour = L"white";
    svstring fillType = L"solid";
    bool stroked = true;
    svstring lineColour = L"black";
    svstring lineWeight = L"1px";
};

adapter::DOMElement* firstChild(adapter::DOMElement* element, const wchar_t* localName)
{
    adapter::DOMNodeList* children = element->getChildNodes();
    for (unsigned long i = 0; children != nullptr && i < children->getLength(); ++i) {
        adapter::DOMNode* child = children->item(i);
        if (child->getNodeType() == 1 && child->getLocalName() != nullptr && svstring(child->getLocalName()) == localName &&
            CStrToSvstring(child->getNamespaceURI()) == OOXMLUtils::svzNS_V)
            return dynamic_cast<adapter::DOMElement*>(child);
    }
    return nullptr;
}

void setIfPresent(adapter::DOMElement* element, const wchar_t* name, svstring* value)
{
    if (element->hasAttribute(name))
        *value = element->getAttribute(name);
}

// The settings of one element (a shape or its type): its attributes, then its v:fill and
// v:stroke, which override them.
void apply(adapter::DOMElement* element, Look* look)
{
    if (element->hasAttribute(L"filled"))
        readBoolean(element->getAttribute(L"filled"), &look->filled);
    setIfPresent(element, L"fillcolor", &look->fillColour);
    if (element->hasAttribute(L"stroked"))
        readBoolean(element->getAttribute(L"stroked"), &look->stroked);
    setIfPresent(element, L"strokecolor", &look->lineColour);
    setIfPresent(element, L"strokeweight", &look->lineWeight);
    if (adapter::DOMElement* fill = firstChild(element, VmlDrawing::m_svz_fill)) {
        if (fill->hasAttribute(L"on"))
            readBoolean(fill->getAttribute(L"on"), &look->filled);
        setIfPresent(fill, L"color", &look->fillColour);
        setIfPresent(fill, L"type", &look->fillType);
    }
    if (adapter::DOMElement* stroke = firstChild(element, VmlDrawing::m_svz_stroke)) {
        if (stroke->hasAttribute(L"on"))
            readBoolean(stroke->getAttribute(L"on"), &look->stroked);
        setIfPresent(stroke, L"color", &look->lineColour);
        setIfPresent(stroke, L"weight", &look->lineWeight);
    }
}

} // namespace

bool VmlDrawing::Colour(const svstring& text, svstring* rrggbb)
{
    svstring colour = lower(trimmed(text));
    // Office follows a colour with its palette index: "window [65]".
    const std::size_t bracket = colour.find(L'[');
    if (bracket != svstring::npos && colour.back() == L']')
        colour = trimmed(colour.substr(0, bracket));
    if (colour.empty())
        return false;
    if (colour[0] == L'#') {
        const svstring digits = colour.substr(1);
        if (!hexDigits(digits))
            return false;
        if (digits.size() == 6) {
            *rrggbb = upper(digits);
            return true;
        }
        if (digits.size() == 3) {
            *rrggbb = upper(svstring{digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]});
            return true;
        }
        return false;
    }
    if (rgbFunction(colour, rrggbb))
        return true;
    for (const auto& named : kNamedColours)
        if (colour == named[0]) {
            *rrggbb = named[1];
            return true;
        }
    return false;
}

bool VmlDrawing::LineWeight(const svstring& text, long long* emu)
{
    const svstring weight = lower(trimmed(text));
    if (weight.empty())
        return false;
    wchar_t* end = nullptr;
    const double number = std::wcstod(weight.c_str(), &end);
    const svstring unit = trimmed(svstring(end));
    if (end == weight.c_str() || !std::isfinite(number) || number < 0)
        return false;
    struct Unit {
        const wchar_t* name;
        double emuPerUnit;
    };
    const double emuPerInch = OOXMLUtils::ToEMUfromInches(1);
    const Unit units[] = {
        {L"", 1}, // a number alone counts EMU
        {L"emu", 1},
        {L"pt", emuPerInch / OOXMLUtils::m_PTperInch},
        {L"px", emuPerInch / OOXMLUtils::m_PXperInch},
        {L"in", emuPerInch},
        {L"pc", emuPerInch * 12 / OOXMLUtils::m_PTperInch},
        {L"mm", emuPerInch / OOXMLUtils::m_mmperInch},
        {L"cm", emuPerInch * 10 / OOXMLUtils::m_mmperInch},
    };
    for (const Unit& u : units)
        if (unit == u.name) {
            const double value = std::round(number * u.emuPerUnit);
            // Far beyond any line a drawing holds: refused before it is converted.
            if (value > 1e15)
                return false;
            *emu = static_cast<long long>(value);
            return true;
        }
    return false;
}

bool VmlDrawing::ShapeLook(OOEmbeddedInfo& object, adapter::DOMElement* pShape)
{
    Look look;
    const svstring type = pShape->getAttribute(m_svz_type);
    if (!type.empty() && type[0] == L'#') {
        const svstring id = type.substr(1);
        adapter::DOMElement* shapetype = nullptr;
        for (adapter::DOMElement* candidate :
             DOMImpl::ElementsOf(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_V, kShapetype)))
            if (svstring(candidate->getAttribute(m_svz_id)) == id) {
                shapetype = candidate;
                break;
            }
        if (shapetype != nullptr) {
            apply(shapetype, &look);
        } else if (id == kPictureFrameType) {
            look.filled = false;
            look.stroked = false;
        }
    }
    apply(pShape, &look);

    object.fillColor.clear();
    object.lineColor.clear();
    object.lineWidth = 0;
    // Only a plain colour can be drawn behind the picture; a line only as a plain colour of
    // a known width.
    if (look.filled && (lower(trimmed(look.fillType)) != L"solid" || !Colour(look.fillColour, &object.fillColor)))
        return false;
    if (look.stroked &&
        (!Colour(look.lineColour, &object.lineColor) || !LineWeight(look.lineWeight, &object.lineWidth)))
        return false;
    return true;
}

} // namespace svtrengine
