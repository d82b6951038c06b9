/*
 * Converts OOXML measures (EMU, points, scaled percents, millimetres) to and from inches. It also
 * reads declarations out of VML style strings through findDeclaration and declarationValue, and
 * builds, recognises and resolves package part names and relationship targets. Image formats are
 * sniffed by extracting a part into a TempFile and matching its first bytes. The PPTXPicInfo
 * overloads cache the answer in picture.format.
 */
#include "package/OOXMLUtils.h"

#include "foundation/Compatibility.h"
#include "foundation/Exception.h"
#include "foundation/TempFile.h"
#include "package/zip/ZipCompression.h"
#include "records/PPTXPicInfo.h"

#include <cstdio>
#include <cwchar>
#include <vector>

namespace svtrengine {

// Conversion factors: 914400 EMU, 72 points, 96 pixels or 25.4 mm make an inch. The percent scales
// divide so that 100000 or 65536 is a ratio of 1: fromEMUtoInches(457200) and
// from1000thOfPercent(50000) both give 0.5.
const double OOXMLUtils::m_EMUperInch = 914400;
const double OOXMLUtils::m_PTperInch = 72;
const double OOXMLUtils::m_1000thOfPercent = 100000;
const double OOXMLUtils::m_65536thOfPercent = 65536;
const double OOXMLUtils::m_mmperInch = 25.4;
const double OOXMLUtils::m_PXperInch = 96;

double OOXMLUtils::fromEMUtoInches(double value) { return value / m_EMUperInch; }
double OOXMLUtils::fromPTtoInches(double value) { return value / m_PTperInch; }
double OOXMLUtils::from1000thOfPercent(double value) { return value / m_1000thOfPercent; }
double OOXMLUtils::from65536thOfPercent(double value) { return value / m_65536thOfPercent; }
double OOXMLUtils::ToEMUfromInches(double value) { return value * m_EMUperInch; }
double OOXMLUtils::To1000thOfPercent(double value) { return value * m_1000thOfPercent; }
double OOXMLUtils::to65536thOfPercent(double value) { return value * m_65536thOfPercent; }
double OOXMLUtils::frommmToInch(double value) { return value / m_mmperInch; }
double OOXMLUtils::fromInchTomm(double value) { return value * m_mmperInch; }

const wchar_t* const OOXMLUtils::svzNS_R = L"http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const wchar_t* const OOXMLUtils::svzNS_DOC_R = L"http://schemas.openxmlformats.org/package/2006/relationships";
const wchar_t* const OOXMLUtils::svzNS_P = L"http://schemas.openxmlformats.org/presentationml/2006/main";
const wchar_t* const OOXMLUtils::svzNS_DOC_P = L"http://schemas.openxmlformats.org/drawingml/2006/picture";
const wchar_t* const OOXMLUtils::svzNS_A = L"http://schemas.openxmlformats.org/drawingml/2006/main";
const wchar_t* const OOXMLUtils::svzNS_W = L"http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const wchar_t* const OOXMLUtils::svzNS_WP =
    L"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
const wchar_t* const OOXMLUtils::svzNS_V = L"urn:schemas-microsoft-com:vml";
const wchar_t* const OOXMLUtils::svzNS_X = L"http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const wchar_t* const OOXMLUtils::svzNS_XDR = L"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
const wchar_t* const OOXMLUtils::svzNS_O = L"urn:schemas-microsoft-com:office:office";
const wchar_t* const OOXMLUtils::svzNS_XLS = L"urn:schemas-microsoft-com:office:excel";
const wchar_t* const OOXMLUtils::svzNS_W10 = L"urn:schemas-microsoft-com:office:word";
const wchar_t* const OOXMLUtils::svzNS_A14 = L"http://schemas.microsoft.com/office/drawing/2010/main";

const wchar_t* const OOXMLUtils::svsMSOPVertRel = L"mso-position-vertical-relative:";
const wchar_t* const OOXMLUtils::svzMSOPHorRel = L"mso-position-horizontal-relative:";
const wchar_t* const OOXMLUtils::svsZIndex = L"z-index:";
const wchar_t* const OOXMLUtils::svzWIDTH = L"width:";
const wchar_t* const OOXMLUtils::svzHEIGHT = L"height:";
const wchar_t* const OOXMLUtils::svzLEFT = L"margin-left:";
const wchar_t* const OOXMLUtils::svzTOP = L"margin-top:";

namespace {

// Where the declaration of the property starts, or npos. Only a match at the start of a
// declaration counts, so "width:" is not found inside "mso-wrap-width:".
std::size_t findDeclaration(const svstring& property, const svstring& style)
{
    if (property.empty())
        return svstring::npos;
    // Every occurrence is tried. Spaces and tabs before it are skipped back, and only the string
    // start or a ";" there makes it a declaration. In "mso-wrap-width:5; width:10pt" the first hit
    // follows "-" and is rejected; the second follows " " then ";" and is accepted. Matching is
    // case-sensitive.
    for (std::size_t at = style.find(property); at != svstring::npos; at = style.find(property, at + 1)) {
        std::size_t before = at;
        while (before > 0 && (style[before - 1] == L' ' || style[before - 1] == L'\t'))
            --before;
        if (before == 0 || style[before - 1] == L';')
            return at;
    }
    return svstring::npos;
}

// The declaration's value (after the property text, up to the next ";"), or npos in found.
svstring declarationValue(const svstring& property, const svstring& style, bool& found)
{
    const std::size_t at = findDeclaration(property, style);
    found = at != svstring::npos;
    if (!found)
        return svstring();
    // The value begins right after the property text, leading blanks included. Without a following
    // ";" it runs to the end of the style.
    const std::size_t valueStart = at + property.size();
    const std::size_t end = style.find(L';', valueStart);
    return style.substr(valueStart, end == svstring::npos ? svstring::npos : end - valueStart);
}

double parseNumber(const svstring& text)
{
    // wcstod skips leading white space and stops at the first character that cannot continue a
    // number; text without a number gives 0.
    return std::wcstod(text.c_str(), nullptr);
}

} // namespace

svstring OOXMLUtils::propertyFromStyle(const svstring& property, const svstring& style)
{
    bool found = false;
    return declarationValue(property, style, found);
}

svstring OOXMLUtils::MSOPVertRelFromStyle(const svstring& style) { return propertyFromStyle(svsMSOPVertRel, style); }
svstring OOXMLUtils::MSOPHorRelFromStyle(const svstring& style) { return propertyFromStyle(svzMSOPHorRel, style); }
svstring OOXMLUtils::ZIndexFromStype(const svstring& style) { return propertyFromStyle(svsZIndex, style); }

double OOXMLUtils::lengthFromStyle(const svstring& property, const svstring& style)
{
    bool found = false;
    const svstring value = declarationValue(property, style, found);
    if (!found || value.size() == 1)
        return 0;
    struct Unit {
        const wchar_t* name;
        double inchesPerUnit;
    };
    // Each factor turns one unit into inches, and the first unit of this list found anywhere in
    // the value wins. "72pt" gives 72 × 1/72 = 1, "2.54cm" gives 2.54 × 10/25.4 = 1, and "6pc"
    // gives 6 × 12/72 = 1.
    const Unit units[] = {
        {L"pt", 1.0 / m_PTperInch},
        {L"in", 1.0},
        {L"pc", 12.0 / m_PTperInch},
        {L"mm", 1.0 / m_mmperInch},
        {L"cm", 10.0 / m_mmperInch},
        {L"px", 1.0 / m_PXperInch},
    };
    for (const Unit& unit : units) {
        const std::size_t at = value.find(unit.name);
        if (at != svstring::npos)
            return parseNumber(value.substr(0, at)) * unit.inchesPerUnit;
    }
    // A value naming none of the units is returned as its plain number, not converted to inches.
    return parseNumber(value);
}

double OOXMLUtils::widthFromStyle(const svstring& style) { return lengthFromStyle(svzWIDTH, style); }
double OOXMLUtils::heightFromStyle(const svstring& style) { return lengthFromStyle(svzHEIGHT, style); }
double OOXMLUtils::leftFromStyle(const svstring& style) { return lengthFromStyle(svzLEFT, style); }
double OOXMLUtils::topFromStyle(const svstring& style) { return lengthFromStyle(svzTOP, style); }

// "word/document.xml" gives "word/_rels/document.xml.rels", "a.xml" gives "_rels/a.xml.rels", and
// an empty name gives the package's own "_rels/.rels".
svstring OOXMLUtils::GetRelsForArchivePath(const svstring& partName)
{
    if (partName.empty())
        return L"_rels/.rels";
    const std::size_t slash = partName.rfind(L'/');
    if (slash == svstring::npos)
        return L"_rels/" + partName + L".rels";
    return partName.substr(0, slash) + L"/_rels" + partName.substr(slash) + L".rels";
}

bool OOXMLUtils::SamePartName(const svstring& a, const svstring& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i];
        wchar_t y = b[i];
        if (x >= L'A' && x <= L'Z')
            x = static_cast<wchar_t>(x - L'A' + L'a');
        if (y >= L'A' && y <= L'Z')
            y = static_cast<wchar_t>(y - L'A' + L'a');
        if (x != y)
            return false;
    }
    return true;
}

bool OOXMLUtils::IsRelationshipPart(const svstring& name)
{
    static const svstring kFolder = L"_rels";
    static const svstring kExtension = L".rels";
    const std::size_t slash = name.rfind(L'/');
    // Requires a "/" with room for "_rels" before it, and a file name after it at least as long as
    // ".rels".
    if (slash == svstring::npos || slash < kFolder.size() || name.size() - slash - 1 < kExtension.size())
        return false;
    const std::size_t folder = slash - kFolder.size();
    // "_rels" must be a whole folder name, at the start or after a "/", so "x_rels/a.rels" is
    // rejected. "word/_RELS/document.xml.rels" passes because both comparisons ignore ASCII case.
    if (folder > 0 && name[folder - 1] != L'/')
        return false;
    return SamePartName(name.substr(folder, kFolder.size()), kFolder) &&
           SamePartName(name.substr(name.size() - kExtension.size()), kExtension);
}

svstring OOXMLUtils::GetTargetPath(const svstring& relsPartName, const svstring& target)
{
    if (target.empty())
        return svstring();
    // The source's folder is what comes before a relationship part's own "_rels" folder,
    // whatever its spelling and whatever earlier folders are called.
    const std::size_t index =
        IsRelationshipPart(relsPartName) ? relsPartName.rfind(L'/') + 1 - 6 : relsPartName.find(L"_rels");
    if (index == svstring::npos)
        throw Exception(new StringErrorDetail(L"svstring::npos != index"));

    // A target starting with "/" is taken from the package root; any other is appended to the
    // source folder.
    const svstring joined = target[0] == L'/' ? target.substr(1) : relsPartName.substr(0, index) + target;
    std::vector<svstring> segments;
    std::size_t start = 0;
    // Splits on "/" and normalises. "." and empty segments vanish, and ".." drops the previous
    // segment, or nothing at the root. "ppt/slides/" with "../media/image1.png" gives
    // "ppt/media/image1.png".
    while (start <= joined.size()) {
        std::size_t end = joined.find(L'/', start);
        if (end == svstring::npos)
            end = joined.size();
        const svstring segment = joined.substr(start, end - start);
        if (segment == L"..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != L".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    svstring result;
    for (const svstring& segment : segments) {
        if (!result.empty())
            result += L'/';
        result += segment;
    }
    return result;
}

svstring OOXMLUtils::GetExtension(const svstring& path)
{
    const std::size_t dot = path.rfind(L'.');
    return dot == svstring::npos ? svstring() : path.substr(dot);
}

svstring OOXMLUtils::GetFilename(const svstring& path)
{
    const std::size_t slash = path.rfind(L'/');
    return slash == svstring::npos ? path : path.substr(slash + 1);
}

svstring OOXMLUtils::ReplaceExtension(const svstring& path, const svstring& extension)
{
    const std::size_t dot = path.rfind(L'.');
    // A path without a dot comes back unchanged. Otherwise everything from the last dot is
    // replaced, so "x.jpeg" with ".png" gives "x.png", and a dot in a folder name is taken too.
    return dot == svstring::npos ? path : path.substr(0, dot) + extension;
}

// Classifies by leading bytes only. At least 4 must be given even though most tests read two, and
// the first matching test wins.
OPTImageFormat OOXMLUtils::FormatFromSignature(const unsigned char* b, unsigned long count)
{
    if (!b || count < 4)
        return optfmt_Unknown;
    if (b[0] == 0x42 && b[1] == 0x4D)
        return optfmt_BMP;
    if (b[0] == 0xFF && b[1] == 0xD8)
        return optfmt_JPG;
    if (b[0] == 0x89 && b[1] == 0x50)
        return optfmt_PNG;
    if ((b[0] == 0x49 && b[1] == 0x49) || (b[0] == 0x4D && b[1] == 0x4D))
        return optfmt_TIFF;
    if ((b[0] == 0x01 && b[1] == 0x00 && b[2] == 0x09 && b[3] == 0x00) || (b[0] == 0xD7 && b[1] == 0xCD))
        return optfmt_WMF;
    if (b[0] == 0x01 && b[1] == 0x00 && b[2] == 0x00 && b[3] == 0x00)
        return optfmt_EMF;
    return optfmt_Unknown;
}

OPTImageFormat OOXMLUtils::GetImageFormat(ZipCompression* archive, const svstring& partName)
{
    if (partName.empty())
        return optfmt_Unknown;
    TempFile part(true); // deletes the file however this function ends
    archive->Open();
    archive->Extract(partName, part);
    archive->Close();
    return GetImageFormat(part);
}

OPTImageFormat OOXMLUtils::GetImageFormat(const TempFile& part)
{
    // Only the first four bytes are read. A shorter file passes its real count, and fewer than
    // four bytes give optfmt_Unknown.
    std::FILE* file = _wfopen(part.name(), L"rb");
    if (!file)
        return optfmt_Unknown;
    unsigned char bytes[4] = {0, 0, 0, 0};
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    return FormatFromSignature(bytes, static_cast<unsigned long>(got));
}

OPTImageFormat OOXMLUtils::GetImageFormat(ZipCompression* archive, PPTXPicInfo& picture)
{
    // picture.format caches the result: 0 means not yet determined, and any other value is
    // returned without opening the archive.
    if (picture.format == 0)
        picture.format = GetImageFormat(archive, picture.imagePath);
    return static_cast<OPTImageFormat>(picture.format);
}

// Extracts into the caller's part and returns true only when it did, so the caller can reuse the
// extracted file. A known format or an empty image path returns false and leaves part untouched.
bool OOXMLUtils::GetImageFormat(ZipCompression* archive, PPTXPicInfo& picture, TempFile& part)
{
    if (picture.format != 0)
        return false;
    if (picture.imagePath.empty()) {
        picture.format = optfmt_Unknown;
        return false;
    }
    archive->Open();
    archive->Extract(picture.imagePath, part);
    archive->Close();
    picture.format = GetImageFormat(part);
    return true;
}

svstring OOXMLUtils::GetImageExtension(int format)
{
    switch (format) {
    case optfmt_PNG: return L".png";
    case optfmt_JPG: return L".jpeg";
    case optfmt_TIFF: return L".tiff";
    case optfmt_BMP: return L".bmp";
    case optfmt_WMF: return L".wmf";
    case optfmt_EMF: return L".emf";
    default: return svstring();
    }
}

// WMF, EMF and unknown codes have no raster counterpart here and map to imgfmt_None.
RasterImage::ImageFormat OOXMLUtils::OPTImageFormatToRasterImageFormat(int format)
{
    switch (format) {
    case optfmt_PNG: return RasterImage::imgfmt_PNG;
    case optfmt_JPG: return RasterImage::imgfmt_JPEG;
    case optfmt_TIFF: return RasterImage::imgfmt_TIFF;
    case optfmt_BMP: return RasterImage::imgfmt_BMP;
    case optfmt_BMP32: return RasterImage::imgfmt_BMPAlpha;
    default: return RasterImage::imgfmt_None;
    }
}

int OOXMLUtils::OptimizableType(const svstring& path)
{
    // Lowers the ASCII letters of the extension, which is taken from the last dot of the whole
    // path. The answer is 2 only for the listed presentation extensions, so "Deck.PPTX" gives 2;
    // no extension or any other gives 0.
    svstring extension = GetExtension(path);
    if (extension.empty())
        return 0;
    for (wchar_t& c : extension)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    static const wchar_t* const presentations[] = {L".pptx", L".pptm", L".potx", L".potm", L".ppam",
                                                   L".ppsx", L".ppsm", L".sldx", L".sldm"};
    for (const wchar_t* known : presentations)
        if (extension == known)
            return 2;
    return 0;
}

bool OOXMLUtils::Intersection(const SVRectangle<double>& a, const SVRectangle<double>& b)
{
    // Treats x1..x2 and y1..y2 as closed ranges. The tests are strict, so rectangles sharing an
    // edge intersect: (0,0)-(1,1) and (1,0)-(2,1) do.
    return !(b.x1() > a.x2() || a.x1() > b.x2() || b.y1() > a.y2() || a.y1() > b.y2());
}

} // namespace svtrengine
