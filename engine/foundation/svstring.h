// The engine's wide string: one UTF-32 code unit per wchar_t (32-bit on this platform).
#pragma once

#include <string>

static_assert(sizeof(wchar_t) == 4, "svstring needs a 32-bit wchar_t");

typedef std::wstring svstring;
