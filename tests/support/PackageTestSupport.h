// Helpers of the engine tests that work on packages: the package namespaces, a relationships
// part written by hand, and a part read back through the engine's archive.
#pragma once

#include <string>

namespace svtrengine {
class ZipCompression;
}

namespace svtrtest {

extern const char* const kRelsNs;     // package relationships namespace
extern const char* const kTypesNs;    // content-types namespace
extern const char* const kImageType;  // image relationship type

// A relationship part holding the given relationship elements.
std::string relsPart(const std::string& relationships);
// The part's current content in the archive (a queued copy when there is one).
std::string partText(svtrengine::ZipCompression& zip, const std::string& name);
// Occurrences of needle in text.
int countOf(const std::string& text, const std::string& needle);

} // namespace svtrtest
