// Replacing a blip's picture by a smaller PNG or JPEG: decode by record type, weigh the
// picture as read, the picture re-encoded as PNG and the picture cropped and scaled to what
// its shapes show, and take a new picture only when it is strictly smaller.
#include "drawing/Blip.h"

#include "drawing/FileBlipStoreEntry.h"
#include "drawing/Properties.h"
#include "foundation/Digest.h"
#include "foundation/Exception.h"
#include "foundation/Settings.h"
#include "foundation/Streams.h"
#include "foundation/ZlibStreams.h"
#include "picture/Metafile.h"
#include "picture/RasterImage.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <new>

namespace svtrengine {

namespace {

const uint16_t recordJPEG = 0xF01D;
const uint16_t recordPNG = 0xF01E;

// Encodes the picture into the file, digesting it on the way; returns the file's size.
uint64_t encode(const RasterImage& image, TempFile& file, RasterImage::ImageFormat format, UID& uid)
{
    MD4Digest digest;
    {
        TempFileOutputStream out(&file);
        MD4OutputStream digesting(out, digest);
        image.write(digesting, format);
        digesting.flush();
        out.close();
    }
    digest.finish(uid.bytes);
    return file.size();
}

// Opens the blip's source stream for one decode and closes it again, whatever happens.
class SourceOpen {
public:
    explicit SourceOpen(InputStream& in) : m_in(in) { m_in.open(); }
    ~SourceOpen()
    {
        try {
            m_in.close();
        } catch (...) {
        }
    }
    SourceOpen(const SourceOpen&) = delete;
    SourceOpen& operator=(const SourceOpen&) = delete;

private:
    InputStream& m_in;
};

} // namespace

void Blip::optimize(FileBlipStoreEntry* entry, double pixelsX, double pixelsY, MSOPOINT reference,
                    Settings* settings, bool pngOnly)
{
    assert(settings && "pSettings");
    if (!settings)
        throw Exception(new StringErrorDetail(L"pSettings"));
    if (m_header.recLen == 0 || m_raw || m_optimized || m_shapes.empty() || !m_source)
        return;

    const MSOBLIPTYPE type = blipType();
    try {
        switch (type) {
        case msoblipJPEG:
        case msoblipPNG:
        case msoblipTIFF:
        case msoblipCMYKJPEG: {
            const RasterImage::ImageFormat format = static_cast<RasterImage::ImageFormat>(imageFormat(type));
            const RasterImage::SizeHint hint = decodeHint(pixelsX, pixelsY, reference, settings, pngOnly);
            SourceOpen open(*m_source);
            m_source->seek(static_cast<int>(m_dataPosition), 0);
            std::unique_ptr<RasterImage> image(new RasterImage(*m_source, m_dataSize, format, hint));
            // The hint was worked out from the tag found before the frame; a tag further on
            // that forbids resizing or JPEG wants the whole picture after all.
            const bool reduced = image->width() != image->storedWidth() || image->height() != image->storedHeight();
            if (reduced && (image->tag().isMarkedNoResize() || image->tag().isMarkedNoJPEG())) {
                image.reset();
                m_source->seek(static_cast<int>(m_dataPosition), 0);
                image.reset(new RasterImage(*m_source, m_dataSize, format));
            }
            image->preserveJPEGMetadata(settings->preserveJPEGMetadata());
            optimize(*image, entry, pixelsX, pixelsY, reference, settings, pngOnly);
            break;
        }
        case msoblipEMF:
        case msoblipWMF: {
            if (m_uncompressedSize == 0)
                return;
            SourceOpen open(*m_source);
            m_source->seek(static_cast<int>(m_dataPosition), 0);
            // Neither form may read past the record: a stored size or an uncompressed size
            // larger than the data present would reach into the next picture.
            std::unique_ptr<LimitedInputStream> limited;
            std::unique_ptr<ZlibInputStream> inflated;
            InputStream* in = nullptr;
            if (m_compression == 0) {
                if (m_storedSize == 0)
                    return;
                limited.reset(new LimitedInputStream(*m_source, std::min(m_storedSize, m_dataSize)));
                inflated.reset(new ZlibInputStream(*limited, m_uncompressedSize));
                in = inflated.get();
            } else {
                limited.reset(new LimitedInputStream(*m_source, m_dataSize));
                in = limited.get();
            }
            Metafile metafile(*in, type == msoblipEMF, m_uncompressedSize);
            std::unique_ptr<RasterImage> bitmap(metafile.rasterImage());
            if (bitmap)
                optimize(*bitmap, entry, pixelsX, pixelsY, reference, settings, pngOnly);
            break;
        }
        default:
            break;
        }
    } catch (const FatalImageException&) {
        throw;
    } catch (const Exception&) {
        // This picture stays as read; the others go on.
    } catch (const std::bad_alloc&) {
        // The same for a picture too large to process.
    }
}

void Blip::optimize(RasterImage& image, FileBlipStoreEntry* entry, double pixelsX, double pixelsY,
                    MSOPOINT reference, Settings* settings, bool pngOnly)
{
    if (image.isAnimated() || image.tag().isMarkedNoOptimize() || hasOXMLBlob())
        return;
    // A picture decoded reduced is judged by the size it has in its file.
    const int width = image.storedWidth();
    const int height = image.storedHeight();
    if (width <= 1 || height <= 1 || (width <= 32 && height <= 32))
        return;

    const bool isJpeg = m_header.recType == recordJPEG;
    const bool isPng = m_header.recType == recordPNG;
    if (isJpeg && image.tag().isMarkedAlreadyOptimized()
        && !shouldReoptimize(image, pixelsX, pixelsY, reference, settings))
        return;

    m_tried = true;
    const bool transparentShapes = pictureTransparent();
    const bool noJpeg = pngOnly || !settings->allowJpeg() || image.tag().isMarkedNoJPEG();
    uint64_t best = m_orgDataSize;
    UID firstUid{};
    bool firstDone = false;
    if (noJpeg || (!isJpeg && !isPng)) {
        best = encode(image, m_firstFile, RasterImage::imgfmt_PNG, firstUid);
        firstDone = true;
    }
    const double ratio = static_cast<double>(best) / static_cast<double>(image.rawSize());

    RasterImage processed(image);
    {
        RasterImageWrapper wrapper(processed, RasterImageWrapper::mode_Apply);
        resize(wrapper, pixelsX, pixelsY, reference, settings, transparentShapes);
    }
    const bool png = noJpeg
        || (!isJpeg && (transparentShapes || processed.isTransparent() || ratio < settings->jpegThreshold()));
    if (!png)
        processed.jpegQuality(settings->jpegQuality());
    UID secondUid{};
    uint64_t chosen = encode(processed, m_secondFile, png ? RasterImage::imgfmt_PNG : RasterImage::imgfmt_JPEG,
                             secondUid);
    MSOBLIPTYPE format = png ? msoblipPNG : msoblipJPEG;
    bool useFirst = false;
    UID uid = secondUid;
    // A processed PNG must also beat the whole picture re-encoded losslessly, as it does when
    // JPEG is ruled out from the start: sharp detail (text, line art) that is cropped or
    // scaled gains blended colours and may compress worse than the untouched picture, and
    // a larger, resampled picture is no gain at all.
    // A picture scaled down to under a third of its pixels is not worth the full-size encode:
    // the whole picture, losslessly, would not come out smaller, and photographs pay dearly.
    const double keptPixels = static_cast<double>(processed.width()) * processed.height() /
                              (static_cast<double>(image.width()) * image.height());
    if (!isJpeg && png && !firstDone && keptPixels >= 0.3) {
        best = encode(image, m_firstFile, RasterImage::imgfmt_PNG, firstUid);
        firstDone = true;
    }
    if (!isJpeg && chosen > best) {
        if (!firstDone)
            best = encode(image, m_firstFile, RasterImage::imgfmt_PNG, firstUid);
        chosen = best;
        useFirst = true;
        format = msoblipPNG;
        uid = firstUid;
    }
    if (chosen >= m_orgDataSize)
        return;

    commit(entry, format, useFirst, uid);
    if (useFirst)
        return;
    // The shapes now crop the new picture as they cropped the old one. Only crops that
    // changed are written, so a shape whose crop the pass left alone keeps its table as read.
    // The crop list holds one entry per attached shape, in order.
    for (size_t i = 0; i < m_crops.size() && i < m_shapes.size(); ++i) {
        Properties* shape = m_shapes[i];
        MSORECT was;
        if (!shape->pid(Properties::pidPib) || !shape->crop(was))
            continue;
        const CropData& c = m_crops[i];
        if (was.left / 65536.0 != c.left() || was.top / 65536.0 != c.top() || was.right / 65536.0 != c.right()
            || was.bottom / 65536.0 != c.bottom())
            m_crops[i].crop();
    }
}

RasterImage::SizeHint Blip::decodeHint(double pixelsX, double pixelsY, MSOPOINT reference, Settings* settings,
                                       bool pngOnly)
{
    const RasterImage::SizeHint fullSize;
    // Only a JPEG record re-encoded as JPEG and scaled down may be decoded reduced: every
    // other result (a PNG, a picture kept at its size) needs all its pixels.
    if (m_header.recType != recordJPEG || pngOnly || !settings->allowJpeg() || !settings->allowResizing()
        || hasOXMLBlob() || pictureTransparent() || m_shapes.empty() || !m_source)
        return fullSize;
    int width = 0, height = 0;
    ImageTag tag;
    try {
        SourceOpen open(*m_source);
        m_source->seek(static_cast<int>(m_dataPosition), 0);
        RasterImage::readJPEGHeader(*m_source, m_dataSize, &width, &height, &tag);
    } catch (const Exception&) {
        return fullSize; // the decoder reports what is wrong
    }
    if (width < 1 || height < 1 || tag.isMarkedNoJPEG() || tag.isMarkedNoResize() || tag.isMarkedNoOptimize())
        return fullSize;

    // What optimizing will make of the whole picture: the region it keeps, then the size that
    // region is brought to. The crop list is rebuilt by every resize, so the dry runs leave
    // nothing behind.
    RasterImageWrapper region(width, height, tag);
    if (!resize(region, pixelsX, pixelsY, reference, settings, true))
        return fullSize;
    RasterImageWrapper result(width, height, tag);
    resize(result, pixelsX, pixelsY, reference, settings, false);
    return RasterImage::shrinkHint(width, height, region.width(), region.height(), result.width(), result.height());
}

bool Blip::shouldReoptimize(RasterImage& image, double pixelsX, double pixelsY, MSOPOINT reference,
                            Settings* settings)
{
    RasterImageWrapper dryRun(image.storedWidth(), image.storedHeight(), image.tag());
    resize(dryRun, pixelsX, pixelsY, reference, settings, pictureTransparent());
    const double before = static_cast<double>(image.storedWidth()) * image.storedHeight();
    if (before > 0 && static_cast<double>(dryRun.width()) * dryRun.height() / before < 0.95)
        return true;
    const int quality = image.tag().jpegQuality();
    return settings->jpegQuality() < quality || quality == 0;
}

} // namespace svtrengine
