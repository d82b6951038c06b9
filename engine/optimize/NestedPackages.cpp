/*
 * Adds each embedded package part once. The part is extracted from the archive into the new
 * record's input file, and the stream builds and reads a nested stream over it.
 */
#include "optimize/NestedPackages.h"

#include "optimize/IOptimizableStream.h"
#include "package/zip/ZipCompression.h"
#include "records/NestedInfo.h"

namespace svtrengine {

void AddNestedPackage(std::vector<std::shared_ptr<NestedInfo> >& nested, const svstring& path, ZipCompression* zip,
                      IOptimizableStream* stream, Settings* settings, Progress* progress)
{
    for (const std::shared_ptr<NestedInfo>& info : nested)
        if (info && info->partName == path)
            return;
    std::shared_ptr<NestedInfo> info(new NestedInfo());
    info->partName = path;
    zip->Open();
    zip->Extract(path, *info->inputFile);
    zip->Close();
    stream->Nested(*info, path, settings, progress);
    // The record is appended only after Nested returns, so a read that throws leaves no record
    // behind.
    nested.push_back(info);
}

} // namespace svtrengine
