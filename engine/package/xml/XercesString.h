// The string forms in which the XML readers hand names to the DOM facade and take texts back.
// The facade speaks wide strings, so these are copies; the 16-bit forms convert the XML
// library's strings. A null argument gives the empty string.
#pragma once

#include "foundation/svstring.h"

#include <xercesc/util/XercesDefs.hpp>

namespace svtrengine {

svstring svstringToXerces(const svstring& text);
svstring XercesTosvstring(const svstring& text);
svstring CStrToXercesString(const XMLCh* text);
svstring CStrToXercesString(const wchar_t* text);
svstring CStrToSvstring(const wchar_t* text);
svstring CStrToSvstring(const XMLCh* text);

} // namespace svtrengine
