/*
 * Stores text values under HKEY_LOCAL_MACHINE in the 32-bit view, creating the key when it is
 * absent and comparing with the stored text before writing. The two functions report an unchanged
 * text differently: StoreMachineValue returns false, as it does on failure, while
 * SetMachineNamedValue returns true.
 */
#include "Dralven/registry/machine_value.h"

#include <windows.h>

#include "Dralven/protocol/service_protocol.h"
#include "common/handles/unique_handle.h"

namespace {
constexpr DWORD kStoredValueBufferSize = 260;
} // namespace

bool StoreMachineValue(const std::string& root, const char* name, const std::string& value) {
    UniqueRegKey key;
    const std::string path = root + "\\" + name;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
        return false;
    }
    char stored[kStoredValueBufferSize] = {};
    DWORD size = sizeof stored;
    // Data longer than the buffer makes the query fail with ERROR_MORE_DATA, so it counts as
    // unread and is overwritten.
    const bool read = RegQueryValueExA(key.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &size) ==
                      ERROR_SUCCESS;
    if (read && size >= 2) {
        // Registry text may lack its terminating null, so the scan is bounded by the byte count as
        // well.
        size_t length = 0;
        while (length < size && stored[length] != '\0') ++length;
        if (EqualsIgnoringAsciiCase(std::string(stored, length), value)) return false;
    }
    return RegSetValueExA(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool SetMachineNamedValue(const std::string& root, const char* name, const char* valueName, const std::string& value) {
    UniqueRegKey key;
    const std::string path = root + "\\" + name;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // Announcements come with every menu of Explorer: the same text is not written again.
    char stored[kStoredValueBufferSize * 2] = {};
    DWORD size = sizeof stored;
    DWORD type = 0;
    // The stored size counts the terminating null: "abc" matches only a REG_SZ of 4 bytes.
    // Checking the size first also keeps the compare inside the bytes that were read.
    if (RegQueryValueExA(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(stored), &size) == ERROR_SUCCESS &&
        type == REG_SZ && size == value.size() + 1 && value.compare(0, value.size(), stored, value.size()) == 0) {
        return true;
    }
    return RegSetValueExA(key.get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}
