// The pictures and embedded-package streams of one document, optimized in a fixed order:
// every embedded package first (each optimized and then written into its output file),
// then the document's own pictures.
#pragma once

#include "optimize/PictureCounts.h"

#include <set>
#include <vector>

namespace svtrengine {

class IOptimizableImage;
class IOptimizableStream;
class Progress;
class Settings;

// Sums the work of pictures (their part sizes) and streams (their total effort) in unsigned
// 32-bit arithmetic, wrapping as the progress counter does.
class OriginalSize {
public:
    OriginalSize() : m_sum(0) {}
    void operator()(const IOptimizableImage* image);
    void operator()(const IOptimizableStream* stream);
    operator unsigned int() const { return m_sum; }

private:
    unsigned int m_sum;
};

// Deletes a picture together with the file holding its part (GetTempFile), which the
// picture itself does not own.
void OptimizableImageTidyUp(IOptimizableImage* image);
void OptimizableStreamTidyUp(IOptimizableStream* stream);

enum class PictureOutcome { Skipped, Unchanged, Optimized };
// What the decision made of a picture once its Optimize returned: a smaller result it keeps;
// a candidate it wrote but did not keep; or nothing tried, which writes no candidate file.
PictureOutcome pictureOutcome(IOptimizableImage& image);

class Optimizer {
public:
    Optimizer() {}
    ~Optimizer();
    Optimizer(const Optimizer&) = delete;
    Optimizer& operator=(const Optimizer&) = delete;

    // False as soon as a nested stream or a picture reports a cancel; what came later is
    // left untouched and what came before keeps its result.
    bool Optimize(Settings* settings, Progress* progress);
    unsigned int TotalEffort() const;
    // Takes ownership of the stream.
    void Nested(IOptimizableStream* stream);
    // Takes ownership of the picture and of its part file; returns its index from 0.
    int AddOptimizable(IOptimizableImage* image);
    // std::out_of_range for an index outside the pictures.
    IOptimizableImage* GetOptimizable(int index) const;
    // The outcomes of the pictures (not of the nested streams): a kept result counts as
    // optimized only when its picture is in `written` (its part was replaced in the output),
    // otherwise as unchanged.
    PictureCounts CountPictures(const std::set<const IOptimizableImage*>& written) const;
    const std::vector<IOptimizableStream*>& NestedStreams() const { return m_vNestedStreams; }

private:
    std::vector<IOptimizableImage*> m_vImages;
    std::vector<IOptimizableStream*> m_vNestedStreams;
};

} // namespace svtrengine
