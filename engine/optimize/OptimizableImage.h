// The per-picture decision: a picture part with all its uses decodes itself, decides
// whether it may be touched, crops to the union of what its uses show, downsamples to the
// largest size any use needs, re-encodes as PNG or JPEG and keeps the result only when it
// is smaller than the part.
#pragma once

#include <vector>

#include "foundation/SVRectangle.h"
#include "foundation/TempFile.h"
#include "optimize/IOptimizableImage.h"
#include "picture/RasterImage.h"

namespace svtrengine {


// One use's crop: the fractions cut away at left (x1), top (y1), right (x2) and bottom (y2);
// a negative value leaves an empty margin between the picture's edge and the frame.
struct CROPINFO {
    SVRectangle<double> crop;
    // The crop was re-expressed for the cropped picture and must be written back.
    bool changed = false;
};

// Rounds half away from zero (2.5 -> 3, -2.5 -> -3); not-a-number gives 0 and values beyond
// the int range are held at its ends.
int roundForOptimizableImage(double value);

class OptimizableImage : public IOptimizableImage {
public:
    // The part file may not exist yet: its size is then read again by Optimize.
    OptimizableImage(OPTImageFormat format, TempFile* part, bool keepAspect, bool noJpeg);
    ~OptimizableImage() override;
    OptimizableImage(const OptimizableImage&) = delete;
    OptimizableImage& operator=(const OptimizableImage&) = delete;

    SVRectangle<double> Crop(int index) override;
    bool CropChanged(int index) const override;
    int CropTarget(SVRectangle<double> crop, SVRectangle<double> target) override;
    void DotsPerInch(int dpi) override;
    TempFile* GetTempFile() const override;
    bool Optimize(Settings* settings, Progress* progress, STATUS* pStatus) override;
    bool Optimized() const override;
    TempFile* OptimizedImage() override;
    bool FormatChanged() const override;
    OPTImageFormat OptimizedFormat() const override;
    unsigned int OriginalSize() const override;
    void StoredSize(unsigned int bytes) override { m_storedSize = bytes; }

private:
    friend struct OptimizableImageTestAccess;

    // The decision on the decoded picture (the first handle).
    void Optimize(RasterImage& image, Settings* settings, STATUS* pStatus);
    // Crops the wrapper's picture to the union of what the uses show (re-expressing every
    // crop) and downsamples it to the largest need; `cropOnly` skips the downsampling.
    void resize(RasterImageWrapper& wrapper, Settings* settings, bool cropOnly, std::vector<CROPINFO>& crops,
                std::vector<SVRectangle<double> >& targets);
    // How small the picture may be decoded: a JPEG that the decision will downsample to at
    // most half on both axes need not be decoded at full size. Read from the part's header.
    RasterImage::SizeHint decodeHint(Settings* settings);
    // For a JPEG tagged as optimized before: is another pass worth it?
    bool shouldReoptimize(RasterImage& image, Settings* settings, bool cropOnly);

    int m_dotsPerInch;
    bool m_keepAspect;
    bool m_noJpeg;
    TempFile m_losslessFile;
    bool m_optimized;
    OPTImageFormat m_optimizedFormat;
    unsigned int m_optimizedSize;
    OPTImageFormat m_originalFormat;
    unsigned int m_originalSize;
    unsigned int m_storedSize = 0;  // 0: the part costs its size
    TempFile* m_pOriginalFile;
    TempFile m_resizedFile;
    bool m_useLossless;
    std::vector<CROPINFO> m_vCropInfo;
    std::vector<SVRectangle<double> > m_vTargets;
};

} // namespace svtrengine
