/*
 * Reads and writes the pictures of one drawing part. Read loads the part and walks every xdr:pic
 * in document order; each that has an image relationship and readable geometry becomes a use keyed
 * by its position, reusing a picture already registered by an earlier use or object preview, else
 * extracting the part and registering a new picture with the stream. Write reloads the part,
 * checks that it holds as many xdr:pic elements as it did when read, and updates or removes the
 * a:srcRect of each use before queuing the part. The position key is the only link between the
 * two.
 */
#include "xlsx/XLSXDrawing.h"

#include "foundation/Exception.h"
#include "optimize/ICreateOptimizableImage.h"
#include "optimize/IOptimizableImage.h"
#include "optimize/IOptimizableStream.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMHelpers.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/zip/ZipCompression.h"
#include "records/OOEmbeddedInfo.h"

#include <climits>
#include <cwchar>
#include <memory>

namespace svtrengine {

namespace {
// A key's number: decimal digits only, within int.
bool keyNumber(const svstring& text, int* value)
{
    // Ten digits are summed in 64 bits and then checked: "2147483648" is refused, while "-1" and "
    // 3" fail the digit test.
    if (text.empty() || text.size() > 10)
        return false;
    long long number = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        number = number * 10 + (c - L'0');
    }
    if (number > INT_MAX)
        return false;
    *value = static_cast<int>(number);
    return true;
}
} // namespace

XLSXDrawing::XLSXDrawing(const svstring& partPath, Settings* pSettings, Progress* pProgress)
    : CommonUtilityXML(partPath, pSettings, pProgress)
{
}

XLSXDrawing::~XLSXDrawing() {}

void XLSXDrawing::Read(IOptimizableStream* pOptStream, ZipCompression* pZip, std::vector<PPTXPicInfo>* pvPicInfos,
                       std::vector<std::shared_ptr<NestedInfo> >& /*nested*/, std::vector<OOEmbeddedInfo>& embedded,
                       std::vector<OOEmbeddedInfo>& /*pictEmbedded*/, ICreateOptimizableImage* pICreateOptImage)
{
    require(pOptStream != nullptr, L"pOptStream != NULL");
    require(pZip != nullptr, L"pZip != NULL");
    require(pvPicInfos != nullptr, L"pvPicInfos != NULL");
    require(pICreateOptImage != nullptr, L"pICreateOptImage != NULL");
    m_pIOptStream = pOptStream;
    m_pICreateOptImage = pICreateOptImage;
    m_pZip = pZip;
    load();
    m_bLoaded = true;

    const std::vector<adapter::DOMElement*> pictures =
        DOMImpl::ElementsOf(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_XDR, m_svz_pic));
    // The position and the count go into the use's key as int.
    require(pictures.size() <= static_cast<std::size_t>(INT_MAX), L"picture count");
    const int count = static_cast<int>(pictures.size());
    for (int i = 0; i < count; ++i) {
        adapter::DOMElement* element = pictures[i];
        const svstring relId = GetImageRef(element);
        // A skipped picture still counts in i and count, so the positions Write looks up stay
        // those of all xdr:pic elements.
        if (relId.empty())
            continue;
        SVRectangle<double> crop;
        SVRectangle<double> target;
        try {
            crop = GetCrop(element);
            target = GetTarget(element);
        } catch (const UnexpectedStructureException&) {
            // Geometry that cannot be read: the picture stays as it is.
            continue;
        }
        // An empty rectangle: nothing to fit the crop to, so the picture stays as it is.
        if (target.empty())
            continue;

        PPTXPicInfo use;
        use.imagePath = GetImagePath(m_svstrArchivePath, relId);
        use.relId = relId;
        use.partPath = m_svstrArchivePath;
        use.subLocation = GetInsertedPictureSubLocation(i, count, ipt_Pic);
        int imageIndex = FindPicture(use.imagePath, *pvPicInfos, embedded);
        if (imageIndex < 0)
            imageIndex = AddPicture(use);
        use.imageIndex = imageIndex;
        IOptimizableImage* picture = m_pIOptStream->GetOptimizable(imageIndex);
        require(picture != nullptr, L"pIOtpImage != NULL");
        // The picture keeps one entry per distinct crop and target; the use remembers which entry
        // is its own.
        use.cropIndex = picture->CropTarget(crop, target);
        pvPicInfos->push_back(use);
    }
}

int XLSXDrawing::FindPicture(const svstring& imagePath, const std::vector<PPTXPicInfo>& uses,
                             const std::vector<OOEmbeddedInfo>& embedded)
{
    for (const PPTXPicInfo& use : uses)
        if (use.imagePath == imagePath)
            return use.imageIndex;
    // An object preview that is also a drawing picture is one picture with two uses; an
    // object whose preview was not recognised made no picture.
    for (const OOEmbeddedInfo& object : embedded)
        if (object.imagePath == imagePath && object.format != 0 && object.format != optfmt_Unknown)
            return object.imageIndex;
    return -1;
}

int XLSXDrawing::AddPicture(PPTXPicInfo& use)
{
    // The part is extracted once: the format is read from the file the picture keeps.
    std::unique_ptr<TempFile> part(new TempFile(true));
    // The format is read into the temporary file; when it cannot be read the file is dropped and
    // the part is extracted again below.
    if (!OOXMLUtils::GetImageFormat(m_pZip, use, *part))
        part.reset();
    m_pZip->Open();
    if (!part) {
        part.reset(new TempFile(true));
        m_pZip->Extract(use.imagePath, *part);
    }
    // The archive stays open between Open and Close for the extraction and the size query.
    const long long stored = m_pZip->StoredSize(use.imagePath);
    m_pZip->Close();
    std::unique_ptr<IOptimizableImage> picture(m_pICreateOptImage->CreateOptimizableImage(
        static_cast<OPTImageFormat>(use.format), part.get(), false));
    require(picture != nullptr, L"pIOtpImage != NULL");
    // A part the package deflates well costs less than its size: a result must beat that.
    if (stored > 0 && stored <= 0xFFFFFFFFLL)
        picture->StoredSize(static_cast<unsigned int>(stored));
    // Released only after the picture was made: had CreateOptimizableImage thrown, the unique_ptr
    // would have deleted the temporary file.
    part.release();
    return m_pIOptStream->AddOptimizable(picture.release());
}

void XLSXDrawing::Nested(std::vector<std::shared_ptr<NestedInfo> >& /*nested*/) {}

void XLSXDrawing::EmbeddedObjects(std::vector<OOEmbeddedInfo>& /*embedded*/) {}

void XLSXDrawing::Write(ZipCompression* pZip,
                        const std::vector<std::pair<PPTXPicInfo, SVRectangle<double> > >& vPicInfoCrops)
{
    // The first use's key supplies the picture count that the part must still hold.
    require(!vPicInfoCrops.empty(), L"!vPicInfoCrops.empty()");
    require(pZip != nullptr, L"pZip != NULL");
    m_pZip = pZip;
    load();
    m_bLoaded = true;

    std::vector<svstring> firstKey;
    split(vPicInfoCrops.front().first.subLocation, &firstKey);
    int count = 0;
    // A key "pic:2:5" splits into three fields: index 2 of 5 pictures.
    require(firstKey.size() == 3 && keyNumber(firstKey[2], &count), L"pic key");
    const std::vector<adapter::DOMElement*> pictures =
        DOMImpl::ElementsOf(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::svzNS_XDR, m_svz_pic));
    require(pictures.size() == static_cast<std::size_t>(count), L"the part's pictures changed since reading");

    const wchar_t* const names[4] = {m_svz_left, m_svz_top, m_svz_right, m_svz_bottom};
    for (const auto& pair : vPicInfoCrops) {
        std::vector<svstring> key;
        split(pair.first.subLocation, &key);
        int index = 0;
        // keyNumber refuses a sign, so the index cannot be negative.
        require(key.size() == 3 && key[0] == m_svz_pic && keyNumber(key[1], &index) && index < count,
                L"pic key");
        adapter::DOMElement* picture = pictures[index];
        const std::vector<adapter::DOMElement*> rects =
            DOMImpl::ElementsOf(picture->getElementsByTagNameNS(OOXMLUtils::svzNS_A, m_svz_srcRect));
        // Searched among all descendants of the xdr:pic; a picture holding two a:srcRect elements
        // stops the write.
        require(rects.size() <= 1, L"1 == cropSize || 0 == cropSize");
        const SVRectangle<double>& crop = pair.second;
        const bool empty = Empty(crop);
        if (rects.empty()) {
            // No a:srcRect and nothing to cut away: the picture already shows its whole image.
            if (empty)
                continue;
            throw UnexpectedStructureException(new StringErrorDetail(
                L"no a:srcRect for the crop of " + pair.first.subLocation + L" in " + m_svstrArchivePath));
        }
        adapter::DOMElement* rect = rects.front();
        if (empty) {
            adapter::DOMNode* parent = rect->getParentNode();
            require(parent != nullptr, L"pParent");
            parent->removeChild(rect);
            // Removed first, then released, so that no facade is left for a node outside the
            // document.
            rect->release();
            continue;
        }
        // The same order as names: left, top, right, bottom.
        const double edges[4] = {crop.x1(), crop.y1(), crop.x2(), crop.y2()};
        for (int e = 0; e < 4; ++e) {
            // DrawingML gives crop edges in thousandths of a percent: a fraction of 0.125 becomes
            // 12500.
            const int value = LongDoubleToLong(OOXMLUtils::To1000thOfPercent(edges[e]));
            UpdateCropAttribute(rect->getAttributes(), names[e], value, rect->hasAttribute(names[e]));
        }
    }
    // The part is queued even when every use only confirmed what was there.
    WritePart();
}

} // namespace svtrengine
