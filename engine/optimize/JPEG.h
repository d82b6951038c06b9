// Optimizes one JPEG file on disk into a new file, by the same decision the documents use:
// the picture gets one use of 1 x 1 inch, so it is scaled down, keeping its aspect ratio,
// to fit a square of Settings::dotsPerInch() pixels a side.
// Calling order: construct, read, Optimize, write, destroy.
#pragma once

#include "foundation/TempFile.h"
#include "foundation/svstring.h"
#include "optimize/OptimizableImage.h"

namespace svtrengine {

class JPEG {
public:
    JPEG(const svstring& inputFile, const svstring& outputFile);
    ~JPEG();
    JPEG(const JPEG&) = delete;
    JPEG& operator=(const JPEG&) = delete;

    // Copies the input into the work file; false when that fails.
    bool read();
    // False when the user asked to cancel. Without a successful read the work file does
    // not exist and FileNotFoundException passes on.
    bool Optimize(Settings* settings, Progress* progress, IOptimizableImage::STATUS* pStatus);
    bool Optimized() const;
    // Writes the result, or the input unchanged when nothing smaller was made, to
    // writtenFile(); complete or not at all. False when that fails, or when the target is
    // the input file itself.
    bool write();
    // The output path, except that a result that had to be a PNG gets the extension ".png"
    // (replacing the output path's own), so that the file's name matches its content.
    svstring writtenFile() const;

private:
    svstring m_svstrInputFile;
    svstring m_svstrOutputFile;
    TempFile m_workFile;
    OptimizableImage m_picture;
};

} // namespace svtrengine
