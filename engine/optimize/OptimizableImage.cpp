#include "optimize/OptimizableImage.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

#include "foundation/Exception.h"
#include "foundation/Progress.h"
#include "foundation/Settings.h"
#include "package/OOXMLUtils.h"
#include "picture/ImageExceptions.h"
#include "picture/Metafile.h"
#include "picture/RasterImage.h"

namespace svtrengine {

namespace {

// Part and candidate sizes are 32-bit throughout the optimizer; a larger file is refused
// rather than wrapped (parts are capped far below this when extracted).
unsigned int size32(TempFile& file) {
    unsigned long size = file.size();
    if (size > UINT_MAX)
        throw IOException(new StringErrorDetail(L"picture file larger than 4 GiB"));
    return static_cast<unsigned int>(size);
}

} // namespace

int roundForOptimizableImage(double value) {
    if (std::isnan(value))
        return 0;
    double rounded = value < 0 ? value - 0.5 : value + 0.5;
    if (rounded >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (rounded <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(rounded);
}

OptimizableImage::OptimizableImage(OPTImageFormat format, TempFile* part, bool keepAspect, bool noJpeg)
    : m_dotsPerInch(0), m_keepAspect(keepAspect), m_noJpeg(noJpeg), m_losslessFile(true), m_optimized(false),
      m_optimizedFormat(format), m_optimizedSize(0), m_originalFormat(format), m_originalSize(0),
      m_pOriginalFile(part), m_resizedFile(true), m_useLossless(false) {
    try {
        m_originalSize = size32(*part);
    } catch (const FileNotFoundException&) {
        m_originalSize = 0;  // not written yet: Optimize reads the size again
    }
}

OptimizableImage::~OptimizableImage() {
    m_vCropInfo.clear();
    m_vTargets.clear();
}

SVRectangle<double> OptimizableImage::Crop(int index) {
    if (index < 0)
        throw std::out_of_range("OptimizableImage::Crop");
    return m_vCropInfo.at(static_cast<size_t>(index)).crop;
}

bool OptimizableImage::CropChanged(int index) const {
    if (m_useLossless)
        return false;
    if (index < 0)
        throw std::out_of_range("OptimizableImage::CropChanged");
    return m_vCropInfo.at(static_cast<size_t>(index)).changed;
}

int OptimizableImage::CropTarget(SVRectangle<double> crop, SVRectangle<double> target) {
    CROPINFO info;
    info.crop = crop;
    info.changed = false;
    m_vCropInfo.push_back(info);
    m_vTargets.push_back(target);
    return static_cast<int>(m_vCropInfo.size()) - 1;
}

void OptimizableImage::DotsPerInch(int dpi) {
    m_dotsPerInch = dpi;
}

TempFile* OptimizableImage::GetTempFile() const {
    return m_pOriginalFile;
}

bool OptimizableImage::Optimized() const {
    return m_optimized;
}

TempFile* OptimizableImage::OptimizedImage() {
    return m_useLossless ? &m_losslessFile : &m_resizedFile;
}

bool OptimizableImage::FormatChanged() const {
    return m_optimizedFormat != m_originalFormat;
}

OPTImageFormat OptimizableImage::OptimizedFormat() const {
    return m_optimizedFormat;
}

unsigned int OptimizableImage::OriginalSize() const {
    return m_originalSize;
}

bool OptimizableImage::Optimize(Settings* settings, Progress* progress, STATUS* pStatus) {
    assert((NULL == pStatus) || (NULL != pStatus && optfmt_JPG == m_originalFormat));
    if (m_originalSize == 0)
        m_originalSize = size32(*m_pOriginalFile);

    // A picture that cannot be read, or not processed in the memory there is, is left as it
    // is and the run goes on; only a failure of the resampler's own arithmetic is reported
    // to the caller.
    try {
        switch (m_originalFormat) {
        case optfmt_WMF:
        case optfmt_EMF: {
            TempFileInputStream in(*m_pOriginalFile);
            Metafile metafile(in, m_originalFormat == optfmt_EMF, m_originalSize);
            std::unique_ptr<RasterImage> bitmap(metafile.rasterImage());
            if (bitmap)
                Optimize(*bitmap, settings, pStatus);
            break;
        }
        case optfmt_PNG:
        case optfmt_JPG: {
            const RasterImage::ImageFormat format = OOXMLUtils::OPTImageFormatToRasterImageFormat(m_originalFormat);
            RasterImage::SizeHint hint = decodeHint(settings);
            std::unique_ptr<RasterImage> image;
            {
                TempFileInputStream in(*m_pOriginalFile);
                image.reset(new RasterImage(in, m_originalSize, format, hint));
            }
            // The hint was worked out from the tag found before the frame; a tag further on
            // that forbids resizing or JPEG wants the whole picture after all.
            const bool reduced = image->width() != image->storedWidth() || image->height() != image->storedHeight();
            if (reduced && (image->tag().isMarkedNoResize() || image->tag().isMarkedNoJPEG())) {
                image.reset();
                TempFileInputStream in(*m_pOriginalFile);
                image.reset(new RasterImage(in, m_originalSize, format));
            }
            image->preserveJPEGMetadata(settings->preserveJPEGMetadata());
            Optimize(*image, settings, pStatus);
            break;
        }
        default:
            break;  // TIFF, BMP and unknown parts are never decoded
        }
    } catch (const FatalImageException&) {
        throw;
    } catch (const Exception&) {
        // undecodable: stays unoptimized
    } catch (const std::bad_alloc&) {
        // too large to process: the same
    }

    assert(!(m_noJpeg && m_originalFormat != optfmt_JPG) || optfmt_JPG != m_optimizedFormat);
    return !progress->update(m_originalSize, false);
}

RasterImage::SizeHint OptimizableImage::decodeHint(Settings* settings) {
    const RasterImage::SizeHint fullSize;
    // Only a JPEG that will be re-encoded as JPEG and downsampled may be decoded reduced:
    // every other result (a lossless copy, a picture kept at its size) needs all its pixels.
    if (m_originalFormat != optfmt_JPG || m_vCropInfo.empty() || !settings->allowJpeg() || m_noJpeg ||
        !settings->allowResizing())
        return fullSize;
    int width = 0, height = 0;
    ImageTag tag;
    try {
        TempFileInputStream in(*m_pOriginalFile);
        RasterImage::readJPEGHeader(in, m_originalSize, &width, &height, &tag);
    } catch (const Exception&) {
        return fullSize;  // the decoder reports what is wrong
    }
    if (width < 1 || height < 1 || tag.isMarkedNoJPEG() || tag.isMarkedNoResize() || tag.isMarkedNoOptimize())
        return fullSize;

    // What the decision will make of the whole picture: the region it keeps, then the size
    // that region is brought to.
    std::vector<CROPINFO> crops = m_vCropInfo;
    std::vector<SVRectangle<double> > targets = m_vTargets;
    RasterImageWrapper region(width, height, tag);
    resize(region, settings, true, crops, targets);
    crops = m_vCropInfo;
    targets = m_vTargets;
    RasterImageWrapper result(width, height, tag);
    resize(result, settings, false, crops, targets);
    return RasterImage::shrinkHint(width, height, region.width(), region.height(), result.width(), result.height());
}

void OptimizableImage::Optimize(RasterImage& image, Settings* settings, STATUS* pStatus) {
    const bool isJpeg = m_originalFormat == optfmt_JPG;
    const bool isPng = m_originalFormat == optfmt_PNG;
    // A picture decoded reduced is judged by the size it has in its file.
    const int width = image.storedWidth();
    const int height = image.storedHeight();

    if (pStatus)
        *pStatus = status_None;
    if (pStatus && isJpeg && int64_t(width) * height < settings->jpegFileMinPixelSize()) {
        *pStatus = status_BelowMinimumSize;
        return;
    }
    if (image.isAnimated() || image.tag().isMarkedNoOptimize())
        return;
    if (width == 1 || height == 1)
        return;
    if (width <= 32 && height <= 32)
        return;
    // Every registered use shows part of the picture; with none there is nothing to size for.
    if (m_vCropInfo.empty())
        return;

    // The crops as registered: they stand again whenever the kept result is not the cropped
    // picture, so that a use never receives a crop meant for a picture that was not written.
    const std::vector<CROPINFO> registered = m_vCropInfo;
    try {
        if (isJpeg && image.tag().isMarkedAlreadyOptimized() && !shouldReoptimize(image, settings, false)) {
            if (pStatus)
                *pStatus = status_AlreadyOptimized;
            return;
        }

        unsigned int best = m_originalSize;
        TempFileOutputStream losslessOut(&m_losslessFile);
        bool losslessWritten = false;
        if (!settings->allowJpeg() || image.tag().isMarkedNoJPEG() || !(isJpeg || isPng) || m_noJpeg) {
            image.write(losslessOut, RasterImage::imgfmt_PNG);
            best = size32(m_losslessFile);
            losslessWritten = true;
        }
        const double ratio = static_cast<double>(best) / static_cast<double>(image.rawSize());

        TempFileOutputStream resizedOut(&m_resizedFile);
        RasterImage second(image);
        {
            RasterImageWrapper wrapper(second, RasterImageWrapper::mode_Apply);
            resize(wrapper, settings, false, m_vCropInfo, m_vTargets);
        }

        const bool png = !settings->allowJpeg() || image.tag().isMarkedNoJPEG() || m_noJpeg ||
                         (!isJpeg && (second.isTransparent() || settings->jpegThreshold() > ratio));
        if (png) {
            second.write(resizedOut, RasterImage::imgfmt_PNG);
        } else {
            second.jpegQuality(settings->jpegQuality());
            second.write(resizedOut, RasterImage::imgfmt_JPEG);
        }
        resizedOut.close();
        unsigned int size = size32(m_resizedFile);
        OPTImageFormat format = png ? optfmt_PNG : optfmt_JPG;
        bool useLossless = false;

        // A processed PNG must also beat the whole picture re-encoded losslessly: sharp detail
        // (text, line art) that is cropped or scaled gains blended colours and may compress
        // worse than the untouched picture. Not worth the full-size encode for a picture
        // scaled down to under a third of its pixels.
        const double keptPixels = static_cast<double>(second.width()) * second.height() /
                                  (static_cast<double>(image.width()) * image.height());
        if (!isJpeg && png && !losslessWritten && keptPixels >= 0.3) {
            image.write(losslessOut, RasterImage::imgfmt_PNG);
            losslessOut.close();
            best = size32(m_losslessFile);
            losslessWritten = true;
        }
        if (!isJpeg && size > best) {
            if (!losslessWritten)
                image.write(losslessOut, RasterImage::imgfmt_PNG);
            losslessOut.close();
            size = size32(m_losslessFile);
            useLossless = true;
            format = optfmt_PNG;
        }
        losslessOut.close();

        const unsigned int cost =
            (m_storedSize > 0 && m_storedSize < m_originalSize) ? m_storedSize : m_originalSize;
        if (cost > size) {
            m_useLossless = useLossless;
            m_optimizedFormat = format;
            m_optimizedSize = size;
            m_optimized = true;
        }
    } catch (const FatalImageException&) {
        m_vCropInfo = registered;
        throw;
    } catch (const Exception&) {
        // an encoder or file failure: the picture stays as it was
    } catch (const std::bad_alloc&) {
        // the same for memory that could not be had
    }
    // The unchanged whole picture keeps every use's own crop.
    if (!m_optimized || m_useLossless)
        m_vCropInfo = registered;
}

void OptimizableImage::resize(RasterImageWrapper& wrapper, Settings* settings, bool cropOnly,
                              std::vector<CROPINFO>& crops, std::vector<SVRectangle<double> >& targets) {
    if (settings->allowCropping() && !crops.empty()) {
        const double W = wrapper.width();
        const double H = wrapper.height();
        std::vector<SVRectangle<double> > visible;
        visible.reserve(crops.size());
        for (const CROPINFO& info : crops) {
            const SVRectangle<double>& c = info.crop;
            visible.push_back(SVRectangle<double>(c.x1() * W, c.y1() * H, (1 - c.x2()) * W, (1 - c.y2()) * H));
        }
        SVRectangle<double> u = visible[0];
        for (size_t i = 1; i < visible.size(); ++i) {
            u.x1(std::min(u.x1(), visible[i].x1()));
            u.y1(std::min(u.y1(), visible[i].y1()));
            u.x2(std::max(u.x2(), visible[i].x2()));
            u.y2(std::max(u.y2(), visible[i].y2()));
        }
        const SVRectangle<double> C(std::max(0.0, u.x1()), std::max(0.0, u.y1()), std::min(W, u.x2()),
                                    std::min(H, u.y2()));
        if (!(C.width() == W && C.height() == H)) {
            const int x = roundForOptimizableImage(C.x1());
            const int y = roundForOptimizableImage(C.y1());
            int w = roundForOptimizableImage(C.width());
            int h = roundForOptimizableImage(C.height());
            // Edge and extent are rounded on their own; when both round up the rectangle
            // would reach one pixel past the picture, so it is held inside.
            if (int64_t(x) + w > wrapper.width())
                w = wrapper.width() - x;
            if (int64_t(y) + h > wrapper.height())
                h = wrapper.height() - y;
            wrapper.crop(x, y, w, h);
            const double newW = w;
            const double newH = h;
            for (size_t i = 0; i < crops.size(); ++i) {
                const SVRectangle<double> v = visible[i];
                const SVRectangle<double> old = crops[i].crop;
                SVRectangle<double> c((v.x1() - C.x1()) / newW, (v.y1() - C.y1()) / newH,
                                      1 - (v.x2() - C.x1()) / newW, 1 - (v.y2() - C.y1()) / newH);
                // An outward crop (a margin in the frame) keeps its re-expressed value, so the
                // picture is never stretched into the margin; on an edge that was not outward
                // a negative value is rounding residue of the pixel crop and is dropped.
                if (old.x1() >= 0 && c.x1() < 0)
                    c.x1(0);
                if (old.y1() >= 0 && c.y1() < 0)
                    c.y1(0);
                if (old.x2() >= 0 && c.x2() < 0)
                    c.x2(0);
                if (old.y2() >= 0 && c.y2() < 0)
                    c.y2(0);
                crops[i].crop = c;
                crops[i].changed = true;
            }
        }
    }

    if (cropOnly || !settings->allowResizing() || wrapper.tag().isMarkedNoResize())
        return;

    const double dpi = m_dotsPerInch != 0 ? m_dotsPerInch : settings->dotsPerInch();
    double needW = 0;
    double needH = 0;
    for (size_t i = 0; i < targets.size() && i < crops.size(); ++i) {
        const SVRectangle<double>& c = crops[i].crop;
        const double visibleX = (1 - c.x2()) - c.x1();
        const double visibleY = (1 - c.y2()) - c.y1();
        const double qW = targets[i].width() * dpi / visibleX;
        const double qH = targets[i].height() * dpi / visibleY;
        if (!std::isnan(qW))
            needW = std::max(needW, qW);
        if (!std::isnan(qH))
            needH = std::max(needH, qH);
    }
    const double W = wrapper.width();
    const double H = wrapper.height();
    double newW = std::min(W, needW);
    double newH = std::min(H, needH);
    if (m_keepAspect) {
        if (newW / newH > W / H)
            newW = (W / H) * newH;
        else
            newH = (H / W) * newW;
    }
    if (!(newW >= 2))
        newW = 2;
    if (!(newH >= 2))
        newH = 2;
    wrapper.resample(static_cast<int>(newW), static_cast<int>(newH));
}

bool OptimizableImage::shouldReoptimize(RasterImage& image, Settings* settings, bool cropOnly) {
    // Measured on the picture as stored, even when it was decoded reduced.
    RasterImageWrapper wrapper(image.storedWidth(), image.storedHeight(), image.tag());
    std::vector<CROPINFO> crops = m_vCropInfo;
    std::vector<SVRectangle<double> > targets = m_vTargets;
    resize(wrapper, settings, cropOnly, crops, targets);

    const double after = static_cast<double>(int64_t(wrapper.width()) * wrapper.height());
    const double before = static_cast<double>(int64_t(image.storedWidth()) * image.storedHeight());
    if (0.95 > after / before)
        return true;
    const int tagged = image.tag().jpegQuality();
    return settings->jpegQuality() < tagged || tagged == 0;
}

} // namespace svtrengine
