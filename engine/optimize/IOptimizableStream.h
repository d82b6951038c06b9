// One document that can be read, optimized and written. It owns the pictures it found and
// the streams of the packages embedded in it.
#pragma once

#include "foundation/svstring.h"
#include "optimize/PictureCounts.h"

namespace svtrengine {

class IOptimizableImage;
class Progress;
class Settings;
class ZipCompression;
struct NestedInfo;

class IOptimizableStream {
public:
    virtual ~IOptimizableStream() {}

    // Takes ownership of the picture and of the TempFile its GetTempFile() returns; the
    // picture's index, counted from 0 in order of registration.
    virtual int AddOptimizable(IOptimizableImage* image) = 0;
    // std::out_of_range for an index outside the list.
    virtual IOptimizableImage* GetOptimizable(int index) const = 0;
    // Creates, owns and reads the stream of an embedded package over the files of `info`;
    // the kind follows from the extension of `name`. A stream nested as deep as packages go
    // makes none: the package keeps its part as read.
    virtual void Nested(const NestedInfo& info, const svstring& name, Settings* settings, Progress* progress) = 0;
    // How many packages hold this document: 0 for the file a run was given.
    virtual int NestingDepth() const = 0;
    virtual void NestingDepth(int depth) = 0;
    // Embedded packages first (each optimized and written), then every picture. False only
    // when the user cancelled.
    virtual bool Optimize(Settings* settings, Progress* progress) = 0;
    virtual void Read() = 0;
    // Bytes of picture parts, embedded packages included.
    virtual unsigned int TotalEffort() const = 0;
    virtual void Write() = 0;
    virtual int DotsPerInch() = 0;
    // Applies every picture-part rename of this stream to every relationship part.
    virtual void UpdateRels(ZipCompression* archive) = 0;
    // How the pictures of this document and of the packages embedded in it fared; meaningful
    // after Optimize and Write. A stream that keeps no pictures has none to count.
    virtual PictureCounts CountPictures() const { return PictureCounts(); }
};

} // namespace svtrengine
