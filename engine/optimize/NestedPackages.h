// The embedded packages a part reader hands to its stream.
#pragma once

#include "foundation/svstring.h"

#include <memory>
#include <vector>

namespace svtrengine {

class IOptimizableStream;
class Progress;
class Settings;
class ZipCompression;
struct NestedInfo;

// Extracts the package part `path` of the archive into a new record, has the stream create
// and read the package's own stream, and appends the record; nothing when a record for the
// part is there already (two objects showing one package: it is optimized and put back once).
// Failures of the extraction and of the nested stream's Read pass to the caller.
void AddNestedPackage(std::vector<std::shared_ptr<NestedInfo> >& nested, const svstring& path, ZipCompression* zip,
                      IOptimizableStream* stream, Settings* settings, Progress* progress);

} // namespace svtrengine
