// Helpers for the XML tests: parts are written as small files, and documents are compared by a
// canonical dump. The XML library is started once for the whole program (svtr_xmltestenv).
#pragma once

#include "foundation/svstring.h"

#include <string>

namespace adapter {
class DOMDocument;
}

namespace xmltest {

// Writes the text (UTF-8) to a file in the temporary folder and returns the file's wide path.
svstring writePart(const std::string& folder, const std::string& name, const std::string& text);
// Elements (namespace and local name), attributes (namespace, qualified name and value,
// sorted by name), text and comments, one line per item, in document order.
std::string canonicalDump(adapter::DOMDocument* document);
std::string narrow(const svstring& text);

} // namespace xmltest
