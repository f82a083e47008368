/*
 * Checks what a pipe client says about itself against the identity read from its token. The checks
 * all end in one ordinal, case-blind comparison in which empty text matches nothing, so a folder
 * or name that could not be found is refused.
 */
#include "common/pipe/announcement_check.h"

#include <windows.h>

#include "settings/folder/account_regdb_folder.h"

namespace {

// Compared as UTF-16, so that a double-byte character whose trail byte is a letter never
// matches another one.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    auto widen = [](const std::string& text) {
        // With an explicit length no NUL is converted or counted. A failed conversion gives size 0
        // and so an empty result.
        const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
        if (size > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
        return wide;
    };
    const std::wstring wa = widen(a), wb = widen(b);
    // Testing wa is enough, since an empty wb cannot equal it.
    return !wa.empty() && CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(),
                                               static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

bool IsOwnDataFolder(const PipeClientIdentity& client, const std::string& folder) {
    // Otherwise the folder suffix alone would be compared, and a client sending just that would
    // match.
    if (client.localAppData.empty()) return false;
    return IsSameDataFolder(folder, client.localAppData + kStoreFolderName);
}

bool IsSameDataFolder(const std::string& a, const std::string& b) { return SameTextIgnoringCase(a, b); }

bool IsOwnUserId(const PipeClientIdentity& client, const std::string& id) {
    return SameTextIgnoringCase(id, client.userName);
}
