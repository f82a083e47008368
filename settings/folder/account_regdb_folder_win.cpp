/*
 * Finds the data folder by the account the process runs under. SYSTEM reads it from the machine
 * registry and gets an empty folder on failure; other accounts get a folder below their local
 * application data, created when absent.
 */
#include "settings/folder/account_regdb_folder.h"

#include "common/handles/unique_handle.h"
#include "settings/folder/account.h"
#include "settings/folder/regdb_folder_default.h"

#include <windows.h>
#include <shlobj.h>

bool ShellLocalAppData(std::string& folder) {
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) {
        return false;
    }
    path[MAX_PATH - 1] = '\0';
    folder = path;
    return !folder.empty();
}

bool ReadMachineRegDbFolder(const char* key, std::string& folder, const char* valueName) {
    UniqueRegKey handle;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, handle.put()) !=
        ERROR_SUCCESS) {
        return false;
    }
    char buffer[kMachineFolderBufferSize] = {};
    DWORD type = 0;
    DWORD size = sizeof buffer;
    if (RegQueryValueExA(handle.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                         &size) != ERROR_SUCCESS) {
        return false; // missing, or longer than the buffer (ERROR_MORE_DATA)
    }
    // An expandable string is accepted but its text is used as stored: the query does not replace
    // names between percent signs.
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        return false;
    }
    // A stored value need not carry its terminator; one that fills the buffer without one is
    // a character too long.
    size_t length = 0;
    // "C:\Data" gives length 7 whether its stored size is 7 or, with the terminator, 8. A value of
    // 520 bytes without a terminator reaches 520 and is refused below.
    while (length < size && buffer[length] != '\0') {
        ++length;
    }
    if (length >= sizeof buffer) {
        return false;
    }
    folder.assign(buffer, length);
    return true;
}

std::string AccountRegDbFolder::Folder() {
    std::string folder;
    if (IsSystemAccount()) {
        if (!ReadMachineRegDbFolder(machineKey_, folder)) {
            folder.clear();
        }
        return folder;
    }
    // A null source is treated like a failed one and leads to the fallback folder.
    if (localAppData_ && localAppData_(folder)) {
        folder += kStoreFolderName;
    } else {
        folder = kFallbackDataFolder;
    }
    CreateDirectoryA(folder.c_str(), nullptr); // an existing folder is fine
    return folder;
}

RegDbFolderSource& DefaultRegDbFolderSource() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid for callers.
    static AccountRegDbFolder account;
    return account;
}
