// The document stream of a Word package (.docx): it registers the pictures of the main
// document part, and after optimization writes the new package: optimized picture parts
// replaced once each (renamed when their format changed), changed crops written back,
// embedded objects flattened into pictures or kept with their optimized previews, content
// types and relationships following renamed parts, optimized embedded packages put back.
// Only the main document part is read and edited; the relationship parts of all other parts
// follow renamed pictures.
//
// Writing reads the input package and keeps every change pending in one archive object; the
// package is written once, into a new file beside the output that is renamed into place. A
// failed Write leaves no output behind, the input is never written, and the output is never
// the input file.
#pragma once

#include "foundation/SVRectangle.h"
#include "foundation/svstring.h"
#include "optimize/OptimizableStreamImpl.h"
#include "optimize/WrittenPictures.h"
#include "records/OOEmbeddedInfo.h"
#include "records/PPTXOptimizedImageInfo.h"
#include "records/PPTXPicInfo.h"

#include <utility>
#include <vector>

namespace svtrengine {

class DOCXDocument;
class ICreateOptimizableImage;
class IOptimizableImage;
class ZipCompression;

class DOCX : public OptimizableStreamImpl {
public:
    // (relationship id, new extension with its dot)
    typedef std::vector<std::pair<svstring, svstring> > FormatChanges;

    // May throw as OptimizableStreamImpl's constructor does (a package written by a newer
    // Office).
    DOCX(const svstring& input, const svstring& output, Settings* pSettings, Progress* pProgress);
    ~DOCX() override;

    // The constructor in the form of NestedStreamFactory::Constructor (kind 1).
    static IOptimizableStream* Create(const svstring& input, const svstring& output, Settings* pSettings,
                                      Progress* pProgress);

    // Reads the main document part; asks Progress::flattenEmbeddedObjects once, with an empty
    // name, when the part holds embedded objects. A package without a main part is
    // UnexpectedStructureException.
    void Read() override;
    // Writes the optimized package to the output path. Call only after an Optimize that was
    // not cancelled.
    void Write() override;

    // One optimized picture use: its part replaced (and renamed) once for all its uses, its
    // relationship given the new extension when the part took its plain new name.
    void Write(IOptimizableImage* pImage, const PPTXPicInfo& use, FormatChanges& changes, WrittenPictures& written,
               ZipCompression* pZip);
    // Records (relationship id, new extension) once.
    void ChangedFormat(IOptimizableImage* pImage, const PPTXPicInfo& use, FormatChanges* pChanges);
    // An object that stays an object: its optimized preview and its new crop. `kind` is
    // "object" or "pict".
    void WriteEmbedded(ZipCompression* pZip, const OOEmbeddedInfo& object, const svstring& kind,
                       WrittenPictures& written, FormatChanges& changes);
    void EmbeddedObjects(ZipCompression* pZip, WrittenPictures& written, FormatChanges& changes);
    void EmbeddedPics(ZipCompression* pZip, WrittenPictures& written, FormatChanges& changes);
    void FlattenObjects(ZipCompression* pZip, WrittenPictures& written, FormatChanges& changes);
    void FlattenPics(ZipCompression* pZip, WrittenPictures& written, FormatChanges& changes);
    // The smallest negative z-index of the objects, 0 when there is none; a negative z-index
    // outside the 32-bit range is UnexpectedStructureException.
    static int MinZOrder(const std::vector<OOEmbeddedInfo>& objects);

protected:
    // Reads the main part with the handler made for it; the lists of the stream receive what
    // it finds.
    virtual void ReadMainPart(DOCXDocument& document, ZipCompression* pZip, ICreateOptimizableImage* pFactory);

private:
    // With objects flattened: an object that would need an id past the last one stays an
    // object (keepUnflattened), so that the flattening passes and the payloads kept for the
    // objects that stay agree on it.
    void KeepWhereNoIdIsLeft();
    void Flatten(ZipCompression* pZip, std::vector<OOEmbeddedInfo>& objects, const svstring& kind,
                 WrittenPictures& written, FormatChanges& changes);
};

} // namespace svtrengine
