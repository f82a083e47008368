/*
 * Provides the system's save, open and folder choosers behind one table of function pointers.
 * Callers get the table from CurrentFileChoosers, which prefers an installed one over the
 * system's. A chooser changes its output argument only on success, so after a cancel the caller's
 * value is intact.
 */
#include "dialogs/options/file_choosers.h"

#include <commdlg.h>

#include <atomic>

#include "dialogs/folder_browser/folder_browser_win.h"
#include "settings/text/path_join.h"

namespace {

bool SystemSaveCsvFile(HWND owner, std::string& path) {
    // The zeroed buffer means no suggested name; the dialog writes the chosen path into it.
    char file[MAX_PATH] = {};
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = "csv file\0*.csv\0all file types\0*.*\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrDefExt = "csv";
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER;
    if (!GetSaveFileNameA(&ofn)) return false;
    path = file;
    return true;
}

bool SystemOpenPrograms(HWND owner, const char* filterName, const char* title, std::vector<std::string>& paths) {
    // "<name>\0*.exe;*.bin\0\0"
    std::string filter = std::string(filterName) + '\0' + "*.exe;*.bin" + '\0' + '\0';
    // One buffer takes the folder and all selected names, so it is far larger than a single path
    // needs.
    std::vector<char> files(32 * 1024, '\0');
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = files.data();
    ofn.nMaxFile = static_cast<DWORD>(files.size());
    ofn.lpstrTitle = title;
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_FILEMUSTEXIST;
    if (!GetOpenFileNameA(&ofn)) return false;
    paths = SelectedFilePaths(files.data());
    return true;
}

int SystemBrowseFolder(HWND owner, const char* title, const std::string& initial, std::string& folder) {
    CFolderBrowser browser(owner, title);
    if (!initial.empty()) browser.SetInitialFolder(initial.c_str());
    const int result = browser.Browse();
    if (result == 0) folder = browser.GetFolderPath();
    return result;
}

const FileChoosers kSystemChoosers{&SystemSaveCsvFile, &SystemOpenPrograms, &SystemBrowseFolder};
// Holds only the pointer: an installed table must stay alive until another one replaces it.
std::atomic<const FileChoosers*> g_installed{nullptr};

} // namespace

std::vector<std::string> SelectedFilePaths(const char* answer) {
    // For one file a second NUL follows its path at once. For C:\a, x.exe, y.exe, each ended by a
    // NUL, next stands on x.exe, and the results are C:\a\x.exe and C:\a\y.exe.
    const char* next = answer + strlen(answer) + 1;
    if (*next == '\0') return {answer};
    std::vector<std::string> paths;
    const std::string folder = answer;
    for (; *next != '\0'; next += strlen(next) + 1) paths.push_back(JoinPath(folder, next));
    return paths;
}

const FileChoosers& CurrentFileChoosers() {
    const FileChoosers* installed = g_installed.load();
    return installed != nullptr ? *installed : kSystemChoosers;
}

// The exchange hands back the previous pointer, so a caller can restore it afterwards.
const FileChoosers* SetFileChoosers(const FileChoosers* choosers) { return g_installed.exchange(choosers); }
