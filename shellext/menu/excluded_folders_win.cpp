/*
 * Decides from one path whether the menu may appear, by asking the shell for each listed folder's
 * current location and comparing text. Comparison stops as soon as the flag is false.
 */
#include "shellext/menu/excluded_folders.h"

#include <windows.h>
#include <shlobj.h>

namespace {

struct SpecialFolder {
    int csidl;
    bool wholePath; // the item must be the folder itself
};

constexpr SpecialFolder kFolders[] = {
    {CSIDL_STARTMENU, false},     {CSIDL_SYSTEM, false},       {CSIDL_WINDOWS, false},
    {CSIDL_APPDATA, false},       {CSIDL_LOCAL_APPDATA, false}, {CSIDL_FONTS, false},
    {CSIDL_COMMON_FAVORITES, false}, {CSIDL_DESKTOP, true},    {CSIDL_ADMINTOOLS, false},
};

bool FolderPath(int csidl, std::string& path) {
    char buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return false;
    path = buffer;
    return true;
}

} // namespace

bool MenuAllowedFor(const std::string& path, bool enabled) {
    bool first = true;
    for (const SpecialFolder& folder : kFolders) {
        if (!first && !enabled) break;
        std::string special;
        if (!FolderPath(folder.csidl, special) || special.empty()) continue;
        const bool match = folder.wholePath ? path == special : path.find(special) != std::string::npos;
        if (first) {
            // The first folder the shell can name sets the flag outright, whatever was passed in;
            // later folders can only clear it. With C:\Windows named, C:\Windows\notepad.exe
            // matches by substring.
            enabled = !match;
        } else if (match) {
            enabled = false;
        }
        first = false;
    }
    return enabled;
}
