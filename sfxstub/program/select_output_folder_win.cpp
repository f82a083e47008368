/*
 * Lets the user choose the output folder and passes it on to the password dialog's object.
 * Initialize proposes a folder, Browse may replace it, and Validate reads what the edit holds at
 * OK, so a typed folder counts as much as a browsed one. Only when Validate succeeds does the
 * dialog end with 1, the result on which WinMain goes on to the password. The flag browsing_
 * blocks a second browser, OK and cancelling while the browser is open.
 */
#include "sfxstub/program/select_output_folder_win.h"

#include "common/boundary/boundary_guard.h"
#include "dialogs/folder_browser/folder_browser_win.h"
#include "settings/text/text_convert.h"
#include "sfxstub/decoder/stub_texts.h"
#include "sfxstub/program/stub_globals_win.h"
#include "sfxstub/program/stub_resource.h"

namespace {

constexpr int kFolderTextLimit = 520; // at most 519 characters are read

} // namespace

void CSelectOutputFolder::Initialize(const std::string& programPath) {
    const char* slash = FindLastCharDbcs(programPath.c_str(), '\\');
    if (slash != nullptr) {
        folder_.assign(programPath.c_str(), static_cast<size_t>(slash - programPath.c_str()));
        // A program at C:\setup.exe leaves "C:", which Windows reads as the current folder of that
        // drive; the backslash makes it the root.
        if (folder_.size() == 2 && folder_[1] == ':') folder_ += '\\';
    }
    ShowFolder();
}

void CSelectOutputFolder::ShowFolder() {
    SetDlgItemTextA(dialog_, IDC_OUTPUT_FOLDER, folder_.c_str());
    SendDlgItemMessageA(dialog_, IDC_OUTPUT_FOLDER, EM_SETSEL, 0, -1);
}

void CSelectOutputFolder::Browse() {
    if (browsing_) return;
    browsing_ = true;
    CFolderBrowser browser(nullptr, "Select a folder");
    const std::string start = folder_;
    browser.SetInitialFolder(start.c_str());
    // Any other outcome, or an empty path, leaves the previous folder in place.
    if (browser.Browse() == 0 && !browser.GetFolderPath().empty()) folder_ = browser.GetFolderPath();
    ShowFolder();
    browsing_ = false;
}

bool CSelectOutputFolder::Validate() {
    if (browsing_) return false;
    char text[kFolderTextLimit] = {};
    GetDlgItemTextA(dialog_, IDC_OUTPUT_FOLDER, text, kFolderTextLimit);
    std::string folder = text;
    // An empty edit counts as not found, which also keeps size() - 1 below from wrapping.
    const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        g_prompts->Show(dialog_, stub_text::kInvalidFolder, stub_text::kCaption, MB_OK | MB_ICONERROR);
        return false;
    }
    // One trailing separator goes (not a trail byte of a double-byte character).
    const char* last = FindLastCharDbcs(folder.c_str(), '\\');
    const char* lastSlash = FindLastCharDbcs(folder.c_str(), '/');
    const size_t end = folder.size() - 1;
    // For "D:\out\" the last separator is at index 6, which is also end, so the text becomes
    // "D:\out".
    if ((last != nullptr && static_cast<size_t>(last - folder.c_str()) == end) ||
        (lastSlash != nullptr && static_cast<size_t>(lastSlash - folder.c_str()) == end)) {
        folder.resize(end);
    }
    folder_ = folder;
    g_keyImageDlg.SetOutputFolder(folder_);
    return true;
}

namespace {

INT_PTR SelectFolderDlgMessage(HWND dialog, UINT message, WPARAM wParam) {
    switch (message) {
    case WM_INITDIALOG:
        g_selectFolderDialog = dialog;
        g_selectOutputFolder.Initialize(g_keyImageDlg.GetModulePath());
        SetFocus(GetDlgItem(dialog, IDC_OUTPUT_FOLDER));
        return FALSE; // the focus is set
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_REFER:
            g_selectOutputFolder.Browse();
            return TRUE;
        case IDOK:
            if (g_selectOutputFolder.Validate()) EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            if (!g_selectOutputFolder.IsBrowsing()) EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

INT_PTR CALLBACK SelectFolderDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    // An exception must not pass through the system's dialog code, so it ends here as an unhandled
    // message.
    return GuardBoundary<INT_PTR>([=] { return SelectFolderDlgMessage(dialog, message, wParam); }, FALSE);
}
