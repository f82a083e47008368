#pragma once

#include <locale>
#include <string>

// Case-insensitive handling of UTF-16 path text. Windows compares file names without regard to
// case for every letter, not only ASCII; the locale's ctype facet folds through the system's own
// case tables there (the C runtime's "C" locale folds ASCII alone). Elsewhere it is the classic
// locale.
const std::locale& PathLocale();

// True when `text` begins with `prefix`, compared without regard to case.
bool StartsWithNoCase(const std::wstring& prefix, const std::wstring& text);
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);
