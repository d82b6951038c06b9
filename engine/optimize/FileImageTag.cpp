#include "optimize/FileImageTag.h"

#include "foundation/Exception.h"
#include "foundation/Streams.h"
#include "picture/ImageTag.h"
#include "picture/RasterImage.h"

namespace svtrengine {

namespace {

// Only JPEG files are examined. The start-of-image marker is the cheap test; whether the
// JPEG library can read the file is found by decoding it, which follows anyway.
bool startsLikeJpeg(const svstring& path) {
    try {
        FileInputStream in(path);
        unsigned char head[3] = {0, 0, 0};
        return in.read(head, 3) == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

bool FileImageTag::getTag(const svstring& path, ImageTag* tag) {
    if (!startsLikeJpeg(path))
        return false;
    try {
        FileInputStream in(path);
        RasterImage image(in, RasterImage::imgfmt_JPEG);
        *tag = image.tag();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool FileImageTag::isMarkedAlreadyOptimized(const svstring& path) {
    ImageTag tag;
    if (!getTag(path, &tag))
        return false;
    return tag.isMarkedAlreadyOptimized();
}

} // namespace svtrengine
