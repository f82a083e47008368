#include "settings/paths/no_case.h"

#include <windows.h>

namespace {

// Folds through CharUpperBuffW / CharLowerBuffW, the case tables the file system names use.
class SystemCaseFacet : public std::ctype<wchar_t> {
public:
    SystemCaseFacet() : std::ctype<wchar_t>(std::size_t{0}) {}

protected:
    wchar_t do_toupper(wchar_t c) const override {
        CharUpperBuffW(&c, 1);
        return c;
    }
    const wchar_t* do_toupper(wchar_t* low, const wchar_t* high) const override {
        CharUpperBuffW(low, static_cast<DWORD>(high - low));
        return high;
    }
    wchar_t do_tolower(wchar_t c) const override {
        CharLowerBuffW(&c, 1);
        return c;
    }
    const wchar_t* do_tolower(wchar_t* low, const wchar_t* high) const override {
        CharLowerBuffW(low, static_cast<DWORD>(high - low));
        return high;
    }
};

} // namespace

const std::locale& PathLocale() {
    // The locale owns the facet and lives as long as the process.
    static const std::locale* locale = new std::locale(std::locale::classic(), new SystemCaseFacet());
    return *locale;
}
