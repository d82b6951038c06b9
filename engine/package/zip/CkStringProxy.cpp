/*
 * The constructor decodes the kit's UTF-8 into m_text once; each getUtf8 call encodes m_text again
 * into m_utf8.
 */
#include "package/zip/CkStringProxy.h"

#include "foundation/Compatibility.h"

namespace svtrengine {

CkStringProxy::CkStringProxy(CkString text) : m_text(fromUTF8Path(text.getUtf8())) {}

void CkStringProxy::setStringU(const wchar_t* text)
{
    m_text = text != nullptr ? text : L"";
}

const char* CkStringProxy::getUtf8()
{
    m_utf8 = toUTF8Path(m_text);
    return m_utf8.c_str();
}

} // namespace svtrengine
