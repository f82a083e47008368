/*
 * Compares path text without regard to case, folding letters through the shared PathLocale.
 */
#include "settings/paths/no_case.h"

#include <boost/algorithm/string/predicate.hpp>

bool StartsWithNoCase(const std::wstring& prefix, const std::wstring& text) {
    // Boost takes the text first and the prefix second.
    return boost::algorithm::istarts_with(text, prefix, PathLocale());
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
    return boost::algorithm::iequals(a, b, PathLocale());
}
