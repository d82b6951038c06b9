// What the picture layer decodes and encodes during a run, for programs that measure the
// engine: the benchmark's lower bound runs the engine once with an observer and then redoes
// exactly that work (the same pictures, at the same decode scale, encoded at the same sizes)
// with the codec libraries alone. No observer is installed in a normal run; the hooks then
// cost one atomic load per decode or encode.
#pragma once

#include <cstdint>
#include <vector>

namespace svtrengine {

class PictureWorkObserver {
public:
    virtual ~PictureWorkObserver() = default;
    // A picture decoded: its number (pictures derived from it by copy, crop or resample
    // report encodes under the same number), its format (a RasterImage::ImageFormat value),
    // the bytes the decoder read, the divisor of a reduced JPEG decode (1 for a full one and
    // for other formats) and the size decoded.
    virtual void decoded(uint64_t decode, int format, const std::vector<unsigned char>& bytes, int scaleDenominator,
                         uint64_t width, uint64_t height) = 0;
    // A picture encoded (format 1 PNG, 2 JPEG) at width x height; jpegLevel is the quality
    // level a JPEG is written at. decode is 0 for a picture that was not decoded by the
    // picture layer.
    virtual void encoded(uint64_t decode, int format, int jpegLevel, uint64_t width, uint64_t height) = 0;
};

// Installs the observer for the whole process; null removes it. The caller keeps it alive
// until it is removed, and runs nothing concurrently that the observer should not see.
void observePictureWork(PictureWorkObserver* observer);
PictureWorkObserver* pictureWorkObserver();
// A new decode number (from 1).
uint64_t nextPictureDecode();

} // namespace svtrengine
