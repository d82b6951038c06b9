// Helpers of the package-part tests: the XML library is started once per program, small
// packages are built from hand-written parts, and parts are read back from an archive.
#pragma once

#include "foundation/svstring.h"

#include <string>
#include <utility>
#include <vector>

namespace svtrengine {
class ZipCompression;
}

namespace partstest {

extern const char* const kRelsNs;    // package relationships namespace
extern const char* const kTypesNs;   // content-types namespace
extern const char* const kImageType; // image relationship type

typedef std::vector<std::pair<std::string, std::string> > Parts;

// Writes the parts (name, text) into the folder and packs them, in order, into folder/pkg.zip.
std::string makePackage(const std::string& folder, const Parts& parts);
// A relationship part holding the given relationship elements.
std::string relsPart(const std::string& relationships);
// The part's current content (a queued copy when there is one).
std::string partText(svtrengine::ZipCompression& zip, const std::string& name);
svstring wide(const std::string& text);
std::string narrow(const svstring& text);
// Occurrences of needle in text.
int countOf(const std::string& text, const std::string& needle);
// Start tags "<name ...>" in text that carry every one of the attribute texts (such as
// Extension="png"), in whatever order the serialiser wrote them.
int countElements(const std::string& text, const std::string& name, const std::vector<std::string>& attributes);

} // namespace partstest
