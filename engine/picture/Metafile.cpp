#include "picture/Metafile.h"

#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "picture/EMFReader.h"
#include "picture/RasterImage.h"
#include "picture/WMFReader.h"

namespace svtrengine {

using namespace metafile;

Metafile::Metafile(InputStream& input, bool isEMF, unsigned long size) : m_copy(true) {
    {
        LimitedInputStream limited(input, size);
        TempFileOutputStream out(&m_copy);
        copyBytes(limited, out);
        out.close();
    }
    m_copyStream.setTempFile(m_copy);
    try {
        if (isEMF)
            m_reader.reset(new EMFReader(m_copyStream));
        else
            m_reader.reset(new WMFReader(m_copyStream));
    } catch (const Exception&) {
        // Truncated or inconsistent records: not a bitmap we can take out.
        m_reader.reset();
    }
}

Metafile::~Metafile() {
    // The reader first: it deletes the extracted bitmap and reads through the copy stream.
    m_reader.reset();
}

unsigned long Metafile::sizeBytes() const {
    return m_reader ? static_cast<unsigned long>(m_reader->sizeBytes()) : 0;
}

RasterImage* Metafile::rasterImage() const {
    if (!m_reader)
        return nullptr;
    try {
        if (!m_reader->rasterImage())
            return nullptr;
    } catch (const Exception&) {
        return nullptr;
    }
    std::unique_ptr<RasterImage> picture;
    try {
        TempFileInputStream bmp(*m_reader->GetRasterTempFile());
        picture.reset(new RasterImage(bmp, RasterImage::imgfmt_BMP));
        SVRectangle<int> crop = m_reader->Crop();
        // Some writers name a source a few pixels wider than the bitmap.
        const int64_t excess = rectWidth(crop) - picture->width();
        if (crop.x1() == 0 && crop.y1() == 0 && excess >= 1 && excess <= 3)
            crop.width(picture->width());
        if (!fitsInt(rectWidth(crop)) || !fitsInt(rectHeight(crop)))
            return nullptr;
        picture->crop(crop.x1(), crop.y1(), crop.width(), crop.height());
    } catch (const Exception&) {
        return nullptr;
    }
    return picture.release();
}

} // namespace svtrengine
