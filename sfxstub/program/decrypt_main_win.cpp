// decrypt: the program that a self-extractor is made of. It asks for a folder, then for the
// password, and unpacks the container it carries into that folder.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "sfxstub/program/stub_globals_win.h"
#include "sfxstub/program/stub_resource.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The folder browser's new dialog style needs OLE on this thread.
    const HRESULT ole = OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    const INT_PTR folder = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SELECT_FOLDER), GetDesktopWindow(),
                                           SelectFolderDlgProc, 0);
    if (folder == 1 && !g_keyImageDlg.GetOutputFolder().empty()) {
        DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_PASSWORD), GetDesktopWindow(), PasswordDlgProc, 0);
    }
    if (SUCCEEDED(ole)) OleUninitialize();
    return 0;
}
