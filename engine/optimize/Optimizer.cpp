/*
 * Owns the pictures and embedded-package streams a document stream hands it, and runs them: nested
 * streams are optimized and written before any picture is optimized, and the first failure stops
 * the run. Effort is the pictures' original sizes plus each nested stream's own total. Counts sort
 * each picture by its outcome and by whether its part was written.
 */
#include "optimize/Optimizer.h"

#include "foundation/Exception.h"
#include "foundation/TempFile.h"
#include "optimize/IOptimizableImage.h"
#include "optimize/IOptimizableStream.h"

#include <stdexcept>

namespace svtrengine {

// Accumulates into m_sum; for a stream the sum takes the stream's TotalEffort, so effort adds up
// through every nesting level.
void OriginalSize::operator()(const IOptimizableImage* image)
{
    m_sum += image->OriginalSize();
}

void OriginalSize::operator()(const IOptimizableStream* stream)
{
    m_sum += stream->TotalEffort();
}

void OptimizableImageTidyUp(IOptimizableImage* image)
{
    if (image == nullptr)
        return;
    // The temp file is fetched from the picture before the picture is deleted.
    delete image->GetTempFile();
    delete image;
}

void OptimizableStreamTidyUp(IOptimizableStream* stream)
{
    delete stream;
}

// Optimized wins; no candidate file, or one whose size() finds no file, means skipped; an existing
// candidate that was not taken means unchanged.
PictureOutcome pictureOutcome(IOptimizableImage& image)
{
    if (image.Optimized())
        return PictureOutcome::Optimized;
    TempFile* candidate = image.OptimizedImage();
    if (candidate == nullptr)
        return PictureOutcome::Skipped;
    try {
        candidate->size();
    } catch (const FileNotFoundException&) {
        return PictureOutcome::Skipped;
    }
    return PictureOutcome::Unchanged;
}

Optimizer::~Optimizer()
{
    for (IOptimizableImage* image : m_vImages)
        OptimizableImageTidyUp(image);
    for (IOptimizableStream* stream : m_vNestedStreams)
        OptimizableStreamTidyUp(stream);
    m_vImages.clear();
    m_vNestedStreams.clear();
}

bool Optimizer::Optimize(Settings* settings, Progress* progress)
{
    // Each nested stream writes its output before the pictures here start; a false from any stream
    // or picture returns at once, leaving the rest untouched.
    for (IOptimizableStream* stream : m_vNestedStreams) {
        if (!stream->Optimize(settings, progress))
            return false;
        stream->Write();
    }
    for (IOptimizableImage* image : m_vImages) {
        if (!image->Optimize(settings, progress, nullptr))
            return false;
    }
    return true;
}

unsigned int Optimizer::TotalEffort() const
{
    OriginalSize nested;
    for (const IOptimizableStream* stream : m_vNestedStreams)
        nested(stream);
    OriginalSize pictures;
    for (const IOptimizableImage* image : m_vImages)
        pictures(image);
    return static_cast<unsigned int>(nested) + static_cast<unsigned int>(pictures);
}

void Optimizer::Nested(IOptimizableStream* stream)
{
    // Own it even when growing the list fails.
    try {
        m_vNestedStreams.push_back(stream);
    } catch (...) {
        OptimizableStreamTidyUp(stream);
        throw;
    }
}

int Optimizer::AddOptimizable(IOptimizableImage* image)
{
    try {
        m_vImages.push_back(image);
    } catch (...) {
        OptimizableImageTidyUp(image);
        throw;
    }
    // The index of the picture just added, e.g. the third picture gets 2; this is the index
    // GetOptimizable takes.
    return static_cast<int>(m_vImages.size()) - 1;
}

PictureCounts Optimizer::CountPictures(const std::set<const IOptimizableImage*>& written) const
{
    PictureCounts counts;
    for (IOptimizableImage* image : m_vImages) {
        switch (pictureOutcome(*image)) {
        case PictureOutcome::Optimized:
            // An optimized picture whose part was never replaced in the output still counts as
            // unchanged.
            if (written.count(image) != 0)
                ++counts.optimized;
            else
                ++counts.unchanged;
            break;
        case PictureOutcome::Unchanged:
            ++counts.unchanged;
            break;
        case PictureOutcome::Skipped:
            ++counts.skipped;
            break;
        }
    }
    return counts;
}

IOptimizableImage* Optimizer::GetOptimizable(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_vImages.size())
        throw std::out_of_range("Optimizer::GetOptimizable: no picture at this index");
    return m_vImages[static_cast<size_t>(index)];
}

} // namespace svtrengine
