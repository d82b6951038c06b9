// Office Open XML helpers shared by the package readers and writers: unit conversions,
// namespace names, VML style readers, part-name arithmetic, picture-format sniffing and the
// kind of a nested package. Static members only.
#pragma once

#include "foundation/SVRectangle.h"
#include "foundation/svstring.h"
#include "picture/RasterImage.h"
#include "records/OPTImageFormat.h"

namespace svtrengine {

class ZipCompression;
struct PPTXPicInfo;

class OOXMLUtils {
public:
    OOXMLUtils() = delete;

    static const double m_EMUperInch;       // 914400
    static const double m_PTperInch;        // 72
    static const double m_1000thOfPercent;  // 100000: a whole in DrawingML fractions
    static const double m_65536thOfPercent; // 65536: a whole in VML fixed-point fractions
    static const double m_mmperInch;        // 25.4
    static const double m_PXperInch;        // 96: the CSS pixel of VML styles

    static double fromEMUtoInches(double value);
    static double fromPTtoInches(double value);
    static double from1000thOfPercent(double value);
    static double from65536thOfPercent(double value);
    static double ToEMUfromInches(double value);
    static double To1000thOfPercent(double value);
    static double to65536thOfPercent(double value);
    static double frommmToInch(double value);
    static double fromInchTomm(double value);

    // Namespace names of the package vocabularies (the prefix usually bound to each).
    static const wchar_t* const svzNS_R;     // r: officeDocument relationships
    static const wchar_t* const svzNS_DOC_R; // package relationships (.rels parts)
    static const wchar_t* const svzNS_P;     // p: PresentationML
    static const wchar_t* const svzNS_DOC_P; // pic: DrawingML picture
    static const wchar_t* const svzNS_A;     // a: DrawingML main
    static const wchar_t* const svzNS_W;     // w: WordprocessingML
    static const wchar_t* const svzNS_WP;    // wp: DrawingML word-processing drawing
    static const wchar_t* const svzNS_V;     // v: VML
    static const wchar_t* const svzNS_X;     // x: SpreadsheetML
    static const wchar_t* const svzNS_XDR;   // xdr: DrawingML spreadsheet drawing
    static const wchar_t* const svzNS_O;     // o: Office VML extensions
    static const wchar_t* const svzNS_XLS;   // x: Excel VML extensions
    static const wchar_t* const svzNS_W10;   // w10: Word VML extensions
    static const wchar_t* const svzNS_A14;   // a14: DrawingML 2010 extensions

    // VML style properties, each with its colon.
    static const wchar_t* const svsMSOPVertRel;
    static const wchar_t* const svzMSOPHorRel;
    static const wchar_t* const svsZIndex;
    static const wchar_t* const svzWIDTH;
    static const wchar_t* const svzHEIGHT;
    static const wchar_t* const svzLEFT;
    static const wchar_t* const svzTOP;

    // The text of a declaration of a VML style ("position:absolute;margin-left:12pt"), as
    // written; the empty string when the property is not declared. The property text ends in
    // its colon and must start a declaration.
    static svstring propertyFromStyle(const svstring& property, const svstring& style);
    static svstring MSOPVertRelFromStyle(const svstring& style);
    static svstring MSOPHorRelFromStyle(const svstring& style);
    static svstring ZIndexFromStype(const svstring& style);
    // A declared length in inches: pt, in, pc, mm, cm and px are understood, a bare number is
    // inches; 0 when the property is not declared or its value is a single character.
    static double lengthFromStyle(const svstring& property, const svstring& style);
    static double widthFromStyle(const svstring& style);
    static double heightFromStyle(const svstring& style);
    static double leftFromStyle(const svstring& style);
    static double topFromStyle(const svstring& style);

    // The relationship part of a part: ppt/slides/slide1.xml -> ppt/slides/_rels/slide1.xml.rels;
    // the empty name (the package) -> _rels/.rels.
    static svstring GetRelsForArchivePath(const svstring& partName);
    // Whether the name is that of a relationship part: a name ending in ".rels" whose last
    // folder is "_rels" (_rels/.rels, word/_rels/document.xml.rels). Other parts whose names
    // end in ".rels" are no relationship parts. Compared as package names are: ASCII letters
    // in either case.
    static bool IsRelationshipPart(const svstring& name);
    // Whether two part names name the same part: equal but for the case of ASCII letters.
    static bool SamePartName(const svstring& a, const svstring& b);
    // The part a relationship target designates, relative to the relationship part's source
    // folder; a target starting with "/" is taken from the package root. "." and ".." steps
    // are resolved; steps above the root stay at the root. An empty target gives "".
    static svstring GetTargetPath(const svstring& relsPartName, const svstring& target);
    // From the last "." of the whole path, the dot included; "" when there is none.
    static svstring GetExtension(const svstring& path);
    // The text after the last "/".
    static svstring GetFilename(const svstring& path);
    // The path up to its last "." followed by the extension (given with its dot); a path
    // without "." comes back unchanged.
    static svstring ReplaceExtension(const svstring& path, const svstring& extension);

    // The format of a picture part of the archive from its first four bytes; optfmt_Unknown
    // for an empty name, a part shorter than four bytes or an unknown signature. Failures of
    // the archive (a missing part) pass as its exceptions.
    static OPTImageFormat GetImageFormat(ZipCompression* archive, const svstring& partName);
    // The record's format, sniffed and stored in the record the first time.
    static OPTImageFormat GetImageFormat(ZipCompression* archive, PPTXPicInfo& picture);
    // The same for a caller that wants the part whole anyway: the format is sniffed from the
    // part extracted into `part`, so that it is extracted once. True when it was extracted;
    // false, with `part` untouched, when the record knew its format already or names no part.
    static bool GetImageFormat(ZipCompression* archive, PPTXPicInfo& picture, TempFile& part);
    // The format of a picture file from its first four bytes, as above.
    static OPTImageFormat GetImageFormat(const TempFile& file);
    // The format of a picture from its first bytes (fewer than four give optfmt_Unknown).
    static OPTImageFormat FormatFromSignature(const unsigned char* bytes, unsigned long count);
    // ".png", ".jpeg", ".tiff", ".bmp", ".wmf", ".emf"; "" for every other code.
    static svstring GetImageExtension(int format);
    // The decoder's format: PNG, JPEG, TIFF, BMP and BMP keeping alpha; imgfmt_None for the rest.
    static RasterImage::ImageFormat OPTImageFormatToRasterImageFormat(int format);

    // 2 (a presentation package) for .pptx, .pptm, .potx, .potm, .ppam, .ppsx, .ppsm, .sldx
    // and .sldm in any letter case; 0 otherwise.
    static int OptimizableType(const svstring& path);
    // True unless the rectangles are apart; rectangles that only touch intersect.
    static bool Intersection(const SVRectangle<double>& a, const SVRectangle<double>& b);
};

} // namespace svtrengine
