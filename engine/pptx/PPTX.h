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
#include "optimize/WrittenPictures.h"

#include "foundation/SVRectangle.h"
#include "records/OOEmbeddedInfo.h"
#include "records/PPTXOptimizedImageInfo.h"
#include "records/PPTXPicInfo.h"

#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace svtrengine {

class IOptimizableImage;
class Progress;
class Settings;
class ZipCompression;

// The changes that picture uses make to the parts showing them, gathered over all uses and
// written part by part: each part is parsed once and written once however many of its uses
// change. Parts are written in the order their first change came.
class PictureUseEdits {
public:
    // A use's new crop, for its slide, layout or master part.
    void Crop(const PPTXPicInfo& use, const SVRectangle<double>& crop);
    // A kept object's new preview crop, for its legacy drawing.
    void PreviewCrop(const OOEmbeddedInfo& object, const SVRectangle<double>& crop);
    // A relationship of a part whose target takes a new extension.
    void Extension(const svstring& partPath, const svstring& relId, const svstring& extension);
    // Writes everything gathered and forgets it.
    void Apply(ZipCompression* pZip, Settings* pSettings, Progress* pProgress);

private:
    template <class Item>
    struct ByPart {
        std::vector<svstring> order;
        std::map<svstring, std::vector<Item> > items;
        void add(const svstring& part, const Item& item)
        {
            std::vector<Item>& list = items[part];
            if (list.empty())
                order.push_back(part);
            list.push_back(item);
        }
    };
    ByPart<std::pair<PPTXPicInfo, SVRectangle<double> > > m_crops;
    ByPart<std::pair<OOEmbeddedInfo, SVRectangle<double> > > m_previewCrops;
    ByPart<std::pair<svstring, svstring> > m_extensions;
};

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

    // Every optimized picture and every changed crop, then the embedded objects (kept or
    // flattened); the written picture parts are appended to `written`.
    void WritePictures(ZipCompression* pZip, std::vector<PPTXOptimizedImageInfo>& written);
    // One optimized picture use: its part replaced (and renamed) once for all its uses, this
    // use's relationship given the new extension (gathered in `edits`).
    void Write(ZipCompression* pZip, WrittenPictures& written, IOptimizableImage* pImage, const PPTXPicInfo& use,
               PictureUseEdits& edits);
    void UpdateReferenceToImageFile(IOptimizableImage* pImage, const PPTXPicInfo& use, PictureUseEdits& edits);
    void FlattenObjects(ZipCompression* pZip, WrittenPictures& written);
    void EmbeddedObjects(ZipCompression* pZip, WrittenPictures& written);
    void WriteEmbedded(ZipCompression* pZip, const OOEmbeddedInfo& object, WrittenPictures& written,
                       PictureUseEdits& edits);
    void Nested(ZipCompression* pZip);
    using OptimizableStreamImpl::Nested;

    double SlideWidth() const { return m_dSlideWidth; }
    double SlideHeight() const { return m_dSlideHeight; }

private:
    double m_dSlideWidth;
    double m_dSlideHeight;
};

} // namespace svtrengine
