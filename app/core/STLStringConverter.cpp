/*
 * Each Unicode code point becomes one unit in either direction: toUcs4 merges surrogate pairs, and
 * the reinterpret_cast in getNSString relies on the four-byte wchar_t that the static_assert
 * enforces.
 */
#include "STLStringConverter.h"

#include <QList>

static_assert(sizeof(wchar_t) == 4, "the engine's wide strings hold UTF-32 code units");

std::wstring STLStringConverter::getWstr(const QString& text)
{
    const QList<uint> units = text.toUcs4();
    std::wstring out;
    out.reserve(static_cast<size_t>(units.size()));
    for (uint u : units)
        out.push_back(static_cast<wchar_t>(u));
    return out;
}

QString STLStringConverter::getNSString(const std::wstring& text)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(text.data()), static_cast<qsizetype>(text.size()));
}
