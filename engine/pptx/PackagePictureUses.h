// What the slide part readers must know about a picture part beyond the part they read:
// whether the package also shows it where no reader can size the use, and whether any use
// forbids JPEG. One object serves every part read of one package, so that a use found in
// one part still counts when the picture is created while another part is read.
//
// A use cannot be sized when the picture is tiled, fills a shape, sits in a part the driver
// does not walk (notes, charts, diagrams, themes, handouts) or in an element the reader
// cannot make sense of. Such a picture must not be cropped or scaled: it is registered with
// one extra use that shows all of it at no known size (UnsizedTarget), which keeps every
// pixel; it may still be re-encoded at its own size.
#pragma once

#include "foundation/SVRectangle.h"
#include "foundation/svstring.h"
#include "optimize/PictureFinder.h"

#include <cstddef>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace svtrengine {

class ZipCompression;
struct OOEmbeddedInfo;
struct PPTXPicInfo;

class PackagePictureUses {
public:
    // Binds to the package; the scan of its relationship parts runs on the first question.
    // The archive is borrowed and must outlive the object.
    explicit PackagePictureUses(ZipCompression* pZip);
    PackagePictureUses(const PackagePictureUses&) = delete;
    PackagePictureUses& operator=(const PackagePictureUses&) = delete;

    // The display target of a use that shows the whole picture at no known size: its size is
    // infinite, so the largest need is the picture's own size.
    static SVRectangle<double> UnsizedTarget();

    // The part is the preview of an embedded object (a legacy VML drawing refers to it):
    // object previews never become JPEG, whatever else uses the part.
    bool UsedAsPreview(const svstring& imagePath);
    // The part has a use that cannot be sized, found by the scan or marked by a reader.
    bool UsedUnsized(const svstring& imagePath);
    void MarkUnsized(const svstring& imagePath);
    // True once per part: the caller then registers the unsized use with the part's picture.
    bool ClaimUnsizedRegistration(const svstring& imagePath);

    // The lookup of pictures already made, shared by every part read of the package.
    PictureFinder& Pictures() { return m_pictures; }

private:
    void ensureScanned();
    void scan();

    ZipCompression* m_pZip;
    bool m_bScanned;
    std::set<svstring> m_previews;
    std::set<svstring> m_unsized;
    std::set<svstring> m_registered;
    PictureFinder m_pictures;
};

} // namespace svtrengine
