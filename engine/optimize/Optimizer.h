// The pictures and embedded-package streams of one document, optimized in a fixed order:
// every embedded package first (each optimized and then written into its output file),
// then the document's own pictures.
#pragma once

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

private:
    std::vector<IOptimizableImage*> m_vImages;
    std::vector<IOptimizableStream*> m_vNestedStreams;
};

} // namespace svtrengine
