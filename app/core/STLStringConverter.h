// Text between the application (QString, UTF-16) and the engine (wide strings of UTF-32 code
// units): one code unit for each character, also outside the Basic Multilingual Plane.
#pragma once

#include <QString>

#include <string>

class STLStringConverter {
public:
    static std::wstring getWstr(const QString& text);
    static QString getNSString(const std::wstring& text);
};
