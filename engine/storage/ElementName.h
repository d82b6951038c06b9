// How a compound file compares the names of its elements: without regard to case, each
// character taken in upper case (two elements of one storage can therefore not differ in case
// alone, and a reader asking for "Workbook" must find a stream named "WORKBOOK"). Every lookup by
// name in the storage layer goes through these functions; the name an element is stored under
// is never changed by them.
#pragma once

#include <string>

namespace svtrengine {

// The upper-case form of one character as compound-file names compare it: Latin (Basic,
// Latin-1 and Extended-A), Greek, Cyrillic, Armenian and the full-width Latin letters are
// mapped; every other character stands for itself.
char32_t elementNameUpper(char32_t c);

// Whether two names denote the same element. UTF-8 and UTF-16 names are decoded first; a
// byte sequence or unit that does not decode is compared as it stands.
bool sameElementName(const std::string& a, const std::string& b);
bool sameElementName(const std::u16string& a, const std::u16string& b);
bool sameElementName(const std::wstring& a, const std::wstring& b);
// Whether name begins with prefix, compared the same way.
bool elementNameStartsWith(const std::wstring& name, const std::wstring& prefix);

} // namespace svtrengine
