// The zip kit's string: a UTF-8 text.
#pragma once

#include <string>

class CkString {
public:
    CkString() {}
    // The text as UTF-8 (never null).
    const char* getUtf8() const { return m_utf8.c_str(); }
    // Replaces the text with a UTF-8 text; null empties it.
    void setString(const char* utf8) { m_utf8 = utf8 != nullptr ? utf8 : ""; }
    void clear() { m_utf8.clear(); }

private:
    std::string m_utf8;
};
