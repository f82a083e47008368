/*
 * Supplies the classic locale, created on first use and returned by reference.
 */
#include "settings/paths/no_case.h"

const std::locale& PathLocale() {
    static const std::locale classic = std::locale::classic();
    return classic;
}
