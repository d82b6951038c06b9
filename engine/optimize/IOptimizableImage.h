// One picture part shared by all its uses in a document: collects the crop and display
// rectangle of every use while the document is read, decides once how to make the picture
// smaller, and answers the writer's questions afterwards.
#pragma once

#include "foundation/SVRectangle.h"
#include "records/OPTImageFormat.h"

namespace svtrengine {

class Progress;
class Settings;
class TempFile;

class IOptimizableImage {
public:
    // Asked for only for JPEG parts.
    enum STATUS {
        status_None = 0,
        // A JPEG tagged as optimized before that need not be optimized again; unchanged.
        status_AlreadyOptimized = 1,
        // A JPEG with fewer pixels than Settings::jpegFileMinPixelSize(); unchanged.
        status_BelowMinimumSize = 2
    };

    virtual ~IOptimizableImage() {}

    // The crop of use `index` (fractions cut away at left, top, right, bottom), re-expressed
    // when the picture was cropped. std::out_of_range for an unknown index.
    virtual SVRectangle<double> Crop(int index) = 0;
    // Use `index` must get its new crop written. std::out_of_range for an unknown index.
    virtual bool CropChanged(int index) const = 0;
    // Registers one use: its crop (fractions) and display rectangle (inches); returns its index.
    virtual int CropTarget(SVRectangle<double> crop, SVRectangle<double> target) = 0;
    // The picture's own target resolution; 0 means Settings::dotsPerInch().
    virtual void DotsPerInch(int dpi) = 0;
    // The file holding the part as found; owned by the stream that owns the picture.
    virtual TempFile* GetTempFile() const = 0;
    // Decides and produces the optimized picture; reports the part size once through
    // Progress::update. False only when that call asked to cancel.
    virtual bool Optimize(Settings* settings, Progress* progress, STATUS* pStatus) = 0;
    virtual bool Optimized() const = 0;
    // The file holding the chosen result; meaningful when Optimized().
    virtual TempFile* OptimizedImage() = 0;
    virtual bool FormatChanged() const = 0;
    virtual OPTImageFormat OptimizedFormat() const = 0;
    // Size in bytes of the part as found.
    virtual unsigned int OriginalSize() const = 0;
    // What the part as found costs where it is kept, when that is less than its size (a
    // package deflates its entries): a result must beat this too, or the file would grow.
    virtual void StoredSize(unsigned int bytes) { (void)bytes; }
};

} // namespace svtrengine
