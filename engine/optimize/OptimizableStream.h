// The document stream that every package driver builds on: its pictures and embedded
// packages live in an Optimizer; it keeps the flatten decision and the names that picture
// parts were given when their format changed, and makes the streams of embedded packages.
#pragma once

#include "foundation/svstring.h"
#include "optimize/IOptimizableStream.h"
#include "optimize/Optimizer.h"

#include <map>
#include <set>
#include <utility>

namespace svtrengine {

class OptimizableStream : public IOptimizableStream {
public:
    // Packages are optimized this many levels below the file a run was given, as deep as the
    // 97-2003 presentations embedded in one another; the packages inside the deepest ones
    // stay as they were read.
    static constexpr int maxNestingDepth = 8;

    OptimizableStream();
    ~OptimizableStream() override;
    OptimizableStream(const OptimizableStream&) = delete;
    OptimizableStream& operator=(const OptimizableStream&) = delete;

    int AddOptimizable(IOptimizableImage* image) override;
    IOptimizableImage* GetOptimizable(int index) const override;
    // Makes the stream for the package kind of `name` (NestedStreamFactory) over the
    // info's input and output files, owns it from then on (also when its Read fails) and
    // lets it read itself, one level deeper than this one. A kind without a constructor
    // makes nothing, and so does a stream maxNestingDepth levels deep.
    void Nested(const NestedInfo& info, const svstring& name, Settings* settings, Progress* progress) override;
    int NestingDepth() const override { return m_nestingDepth; }
    void NestingDepth(int depth) override { m_nestingDepth = depth; }
    bool Optimize(Settings* settings, Progress* progress) override;
    void Read() override;
    unsigned int TotalEffort() const override;
    void Write() override;
    // Only streams that define a resolution answer; this one throws Exception.
    int DotsPerInch() override;
    // Every internal relationship, in every relationship part of the archive, whose target
    // is a part recorded in the name map is pointed at the part's new name. Relationship
    // parts are the ".rels" parts of "_rels" folders (OOXMLUtils::IsRelationshipPart); one
    // that cannot be read is left as it is. Nothing is read when no name changed.
    void UpdateRels(ZipCompression* zip) override;
    // This stream's pictures (a kept result counts as optimized once PictureWritten was
    // told of it), then each embedded package's. An embedded package that came out no
    // smaller than it went in is put back as it was: its kept results count as unchanged.
    PictureCounts CountPictures() const override;

    virtual bool FlattenEO() const;
    virtual void FlattenEO(bool flatten);
    virtual bool Encrypted();

    // old archive path -> the path the part was actually given.
    const std::map<svstring, svstring>& NewImageNames() const { return m_mapNewImageNames; }

protected:
    // The picture's part was replaced by its optimized file in the output.
    void PictureWritten(const IOptimizableImage* image) { m_written.insert(image); }

    Optimizer m_optimizer;
    bool m_bFlattenEO;
    std::map<svstring, svstring> m_mapNewImageNames;

private:
    int m_nestingDepth = 0;
    std::set<const IOptimizableImage*> m_written;
    // embedded package's stream -> (its input file, its output file)
    std::map<const IOptimizableStream*, std::pair<svstring, svstring> > m_nestedFiles;

    // Rewrites one relationship part; returns whether it changed.
    bool retargetRelationshipPart(ZipCompression* zip, const svstring& relsPath);
};

} // namespace svtrengine
