// The base of the readers that each handle one DrawingML-bearing XML part of a package
// (a slide, a word-processing main part, a spreadsheet drawing): loading and writing the
// part, and the reading and crop write-back operations all formats share.
//
// Malformed geometry (a transform or crop the reader cannot make sense of) is reported as
// UnexpectedStructureException; readers catch it per picture and leave that picture as it is.
#pragma once

#include "foundation/SVRectangle.h"
#include "foundation/TempFile.h"
#include "foundation/svstring.h"
#include "package/xml/DOMImpl.h"

#include <memory>
#include <vector>

namespace adapter {
class DOMDocument;
class DOMElement;
class DOMNamedNodeMap;
class DOMNode;
} // namespace adapter

namespace svtrengine {

class ZipCompression;
class Settings;
class Progress;
class IOptimizableStream;
class ICreateOptimizableImage;
struct PPTXPicInfo;
struct OOEmbeddedInfo;
struct NestedInfo;

class CommonUtilityXML {
public:
    enum InsertedPicType { ipt_Pic = 0, ipt_Background = 1 };

    static const wchar_t m_svz_drawing[];
    static const wchar_t m_svz_srcRect[];
    static const wchar_t m_svz_left[];
    static const wchar_t m_svz_top[];
    static const wchar_t m_svz_right[];
    static const wchar_t m_svz_bottom[];
    static const wchar_t m_svz_pic[];
    static const wchar_t m_svz_oleObj[];
    static const wchar_t m_svz_OLEObject[];
    static const wchar_t m_svz_cNvPr[];

    CommonUtilityXML(const svstring& archivePath, Settings* pSettings, Progress* pProgress);
    virtual ~CommonUtilityXML();
    CommonUtilityXML(const CommonUtilityXML&) = delete;
    CommonUtilityXML& operator=(const CommonUtilityXML&) = delete;

    // Scans the part and appends what it finds. Implementations store pOptStream, pZip and
    // pICreateOptImage, load the part while m_bLoaded is false, then fill the lists.
    virtual void Read(IOptimizableStream* pOptStream, ZipCompression* pZip, std::vector<PPTXPicInfo>* pvPicInfos,
                      std::vector<std::shared_ptr<NestedInfo> >& nested, std::vector<OOEmbeddedInfo>& embedded,
                      std::vector<OOEmbeddedInfo>& pictEmbedded, ICreateOptimizableImage* pICreateOptImage) = 0;
    // Makes and hands to the stream a NestedInfo per embedded package of an optimizable kind.
    virtual void Nested(std::vector<std::shared_ptr<NestedInfo> >& nested) = 0;

    // Extracts the part from m_pZip (its current, possibly replaced, content) and parses it.
    // Every node of an earlier load is invalid afterwards.
    void load();
    void WriteDomToFile(const svstring& path);

    // The display rectangle of a picture or frame in inches, mapped through every enclosing
    // group; (0, 0, 0, 0) when the element has no single transform with a single offset.
    SVRectangle<double> GetTarget(adapter::DOMNode* pElement);
    // Fractions cut away at left, top, right, bottom; (0, 0, 0, 0) without a:srcRect.
    SVRectangle<double> GetCrop(adapter::DOMNode* pElement);
    // The r:embed id of the element's only a:blip; "" otherwise.
    svstring GetImageRef(adapter::DOMNode* pElement);
    // The archive path of the picture that relId names in partPath's relationships; "" for a
    // missing or external relationship.
    svstring GetImagePath(const svstring& partPath, const svstring& relId);
    bool HasElement(adapter::DOMNode* pElement, const svstring& ns, const svstring& localName);
    bool HasOffElement(adapter::DOMNode* pElement);

    // True when the crop writes as all zeros.
    bool Empty(const SVRectangle<double>& crop);
    // Removes (value 0), changes or creates one crop attribute; exists is whether the
    // element owning the map has the attribute.
    void UpdateCropAttribute(adapter::DOMNamedNodeMap* pAttributes, const svstring& name, int value, bool exists);
    // One edge of the a:srcRect of a newly built picture: every edge that is not 0 is written
    // in thousandths of a percent, negative ones included (a picture inset in its frame keeps
    // its place instead of being stretched over the frame).
    static void SetNewCropEdge(adapter::DOMElement* pSrcRect, const wchar_t* name, double fraction);
    // Rounded half away from zero; clamped to the 32-bit range; not-a-number gives 0.
    static int LongDoubleToLong(double value);
    static svstring LongToString(int value);

    // "pic:i:n" or "bkg:i:n"; "" for another type.
    svstring GetInsertedPictureSubLocation(int index, int count, InsertedPicType type);
    // Appends the pieces of the key between ":" separators; a key without ":" appends nothing.
    void split(const svstring& key, std::vector<svstring>* pieces);

    // Queues the optimized copy of an embedded package under its part name, unless the copy
    // was never written or is no smaller than the package.
    void WriteNested(ZipCompression* pZip, NestedInfo* pNested);

protected:
    // Serialises the document and queues it in m_pZip under the part's name.
    void WritePart();

    DOMImpl m_domImpl;
    adapter::DOMDocument* m_pXMLDoc;
    ZipCompression* m_pZip;
    IOptimizableStream* m_pIOptStream;
    ICreateOptimizableImage* m_pICreateOptImage;
    TempFile m_tempFile;
    svstring m_svstrArchivePath;
    bool m_bLoaded;
    Settings* m_pSettings;
    Progress* m_pProgress;
};

} // namespace svtrengine
