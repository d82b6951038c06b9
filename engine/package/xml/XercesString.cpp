/*
 * Converts between the XML library's strings and svstring: svstring arguments come back as copies,
 * wide C strings are copied with null giving the empty string, and XMLCh strings go through
 * adapter::toWide.
 */
#include "package/xml/XercesString.h"

#include "package/xml/XMLStrings.h"

namespace svtrengine {

svstring svstringToXerces(const svstring& text)
{
    return text;
}

svstring XercesTosvstring(const svstring& text)
{
    return text;
}

svstring CStrToXercesString(const XMLCh* text)
{
    return adapter::toWide(text);
}

svstring CStrToXercesString(const wchar_t* text)
{
    return text ? svstring(text) : svstring();
}

svstring CStrToSvstring(const wchar_t* text)
{
    return text ? svstring(text) : svstring();
}

svstring CStrToSvstring(const XMLCh* text)
{
    return adapter::toWide(text);
}

} // namespace svtrengine
