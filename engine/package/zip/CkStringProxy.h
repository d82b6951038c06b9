// Carries a text between the engine's wide strings and the zip kit's UTF-8 strings. Both
// directions are strict: a text that cannot be converted throws IOException rather than
// being cut short, since these texts are entry names.
#pragma once

#include "foundation/svstring.h"
#include "zipkit/CkString.h"

#include <string>

namespace svtrengine {

class CkStringProxy {
public:
    CkStringProxy() {}
    explicit CkStringProxy(CkString text);
    virtual ~CkStringProxy() {}

    void setStringU(const wchar_t* text);
    const wchar_t* getUnicode() const { return m_text.c_str(); }
    // The UTF-8 form, valid until the next call or the proxy's end.
    const char* getUtf8();
    const char* getString() { return getUtf8(); }

private:
    svstring m_text;
    std::string m_utf8;
};

} // namespace svtrengine
