#pragma once

#include <windows.h>

#include "sfxstub/extract/stub_prompts.h"
#include "sfxstub/program/key_image_dlg_win.h"
#include "sfxstub/program/select_output_folder_win.h"

// The stub's one-thread state, owned by the window thread: both dialogs, the progress bar, and
// the compressed-payload flag that chose the bar's scale.
extern HWND g_selectFolderDialog;
extern HWND g_passwordDialog;
extern HWND g_progressBar;
extern bool g_compressedPayload;
extern CSelectOutputFolder g_selectOutputFolder;
extern stub::CKeyImageDlg g_keyImageDlg;
extern IStubPrompts* g_prompts;
