// Helpers of the package-part tests: small packages are built from hand-written parts (the XML
// library is started once per program by svtr_xmltestenv; see also PackageTestSupport.h).
#pragma once

#include "PackParts.h"
#include "PackageTestSupport.h"
#include "foundation/svstring.h"

#include <string>
#include <utility>
#include <vector>

namespace partstest {

using svtrtest::countOf;
using svtrtest::kImageType;
using svtrtest::kRelsNs;
using svtrtest::kTypesNs;
using svtrtest::partText;
using svtrtest::relsPart;

using svtrtest::Parts;

// Writes the parts (name, text) into the folder and packs them, in order, into folder/pkg.zip.
std::string makePackage(const std::string& folder, const Parts& parts);
svstring wide(const std::string& text);
std::string narrow(const svstring& text);
// Start tags "<name ...>" in text that carry every one of the attribute texts (such as
// Extension="png"), in whatever order the serialiser wrote them.
int countElements(const std::string& text, const std::string& name, const std::vector<std::string>& attributes);

} // namespace partstest
