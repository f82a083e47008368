/*
 * Applies a registration table to the registry, and takes it back out again. Both directions stop
 * at the first real failure and leave the steps already done in place; entries are written in
 * table order and removed in reverse, so a subkey listed after its parent goes first.
 */
#include "shellext/registration/registry_script.h"

#include <cstring>

#include "common/handles/unique_handle.h"

namespace {

// Replaces the first placeholder only; sizeof counts the terminating null, so 9 - 1 = 8 characters
// are cut out.
std::string Expand(const char* data, const std::string& modulePath) {
    static constexpr char kModule[] = "%MODULE%";
    std::string text = data;
    const size_t at = text.find(kModule);
    if (at != std::string::npos) {
        text.replace(at, sizeof kModule - 1, modulePath);
    }
    return text;
}

HRESULT FromWin32(LSTATUS status) {
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

bool Gone(LSTATUS status) {
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

} // namespace

HRESULT RegisterScript(HKEY root, const RegScript& script, const std::string& modulePath) {
    for (size_t i = 0; i < script.count; ++i) {
        const RegScriptEntry& entry = script.entries[i];
        // Several values of one key: only its first entry clears it.
        const bool firstOfKey = i == 0 || std::strcmp(script.entries[i - 1].key, entry.key) != 0;
        // The test looks only at the entry just before, so entries of one force-removed key must
        // be adjacent: a later, separate one would wipe the values written earlier.
        if (entry.rule == RegKeyRule::kForceRemove && firstOfKey) {
            const LSTATUS removed = RegDeleteTreeA(root, entry.key);
            if (!Gone(removed)) return FromWin32(removed);
        }
        UniqueRegKey key;
        LSTATUS status = RegCreateKeyExA(root, entry.key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr);
        if (status != ERROR_SUCCESS) return FromWin32(status);
        if (entry.data == nullptr) continue;
        const std::string data = Expand(entry.data, modulePath);
        // The size of a REG_SZ value includes its terminating null, hence the + 1.
        status = RegSetValueExA(key.get(), entry.valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                static_cast<DWORD>(data.size() + 1));
        if (status != ERROR_SUCCESS) return FromWin32(status);
    }
    return S_OK;
}

HRESULT UnregisterScript(HKEY root, const RegScript& script) {
    // The test comes before the decrement, so the unsigned index stops at 0: a count of 3 visits
    // 2, 1, 0, and an empty script nothing.
    for (size_t i = script.count; i-- > 0;) {
        const RegScriptEntry& entry = script.entries[i];
        if (entry.rule == RegKeyRule::kNeverRemove) continue;
        const LSTATUS removed = RegDeleteTreeA(root, entry.key);
        // A key listed for two values is already missing at its second turn, which passes as
        // success.
        if (!Gone(removed)) return FromWin32(removed);
        // RegDeleteTreeA keeps the key itself when it only empties it.
        const LSTATUS key = RegDeleteKeyA(root, entry.key);
        if (!Gone(key)) return FromWin32(key);
    }
    return S_OK;
}
