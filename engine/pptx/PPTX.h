// The document stream of one presentation package (.pptx and its relatives): it walks the
// slides, slide masters and slide layouts, lets the part handler register every picture
// use, embedded object and embedded presentation, gives the resolution at which the
// pictures are shown, and after optimization writes the new package.
//
// Writing reads the input package and keeps every change pending in one archive object:
// optimized picture parts are replaced once each (and renamed when their format changed),
// crops are written back, embedded objects are flattened or kept, content types and embedded
// presentations are written, and every picture rename is applied to all relationship parts.
// The package is then written once, into a new file beside the output that is renamed into
// place (copied parts keep their bytes unless deflating them again makes them smaller). A
// failed Write leaves no output file behind (an output that existed before stays as it was),
// the input file is never written, and the output is never the input file.
#pragma once

#include "foundation/svstring.h"
#include "optimize/OptimizableStreamImpl.h"

#include <vector>

namespace svtrengine {

class IOptimizableImage;
class Progress;
class Settings;
class ZipCompression;
struct OOEmbeddedInfo;
struct PPTXOptimizedImageInfo;
struct PPTXPicInfo;

class PPTX : public OptimizableStreamImpl {
public:
    // May throw as OptimizableStreamImpl's constructor does (a package written by a newer
    // Office).
    PPTX(const svstring& input, const svstring& output, Settings* pSettings, Progress* pProgress);
    ~PPTX() override;

    // The constructor in the form the factory of embedded packages registers
    // (NestedStreamFactory::Constructor, kind 2).
    static IOptimizableStream* Create(const svstring& input, const svstring& output, Settings* pSettings,
                                      Progress* pProgress);

    // Walks the slides (presentation order), the masters and each master's layouts; asks
    // Progress::flattenEmbeddedObjects once, with an empty name, when the package holds
    // embedded objects.
    void Read() override;
    // Writes the optimized package to the output path (see above). Call only after an
    // Optimize that was not cancelled.
    void Write() override;
    // The slide fitted into the target display of the settings: pixels per inch, rounded
    // half away from zero; 0 for a zero slide or target size (the pictures then use
    // Settings::dotsPerInch()).
    int DotsPerInch() override;

    // One optimized picture use: its part replaced (and renamed) once for all its uses, this
    // use's relationship given the new extension.
    void Write(ZipCompression* pZip, std::vector<PPTXOptimizedImageInfo>* pvWritten, IOptimizableImage* pImage,
               PPTXPicInfo& use);
    void UpdateReferenceToImageFile(ZipCompression* pZip, IOptimizableImage* pImage, const PPTXPicInfo& use);
    void FlattenObjects(ZipCompression* pZip, std::vector<PPTXOptimizedImageInfo>* pvWritten);
    void EmbeddedObjects(ZipCompression* pZip, std::vector<PPTXOptimizedImageInfo>* pvWritten);
    void WriteEmbedded(ZipCompression* pZip, OOEmbeddedInfo& object, std::vector<PPTXOptimizedImageInfo>* pvWritten);
    void Nested(ZipCompression* pZip);
    using OptimizableStreamImpl::Nested;

    double SlideWidth() const { return m_dSlideWidth; }
    double SlideHeight() const { return m_dSlideHeight; }

private:
    double m_dSlideWidth;
    double m_dSlideHeight;
};

} // namespace svtrengine
