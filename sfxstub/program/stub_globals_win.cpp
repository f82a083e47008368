/*
 * Holds the state both dialogs share; the dialog objects refer to the handle variables, so they
 * see later values.
 */
#include "sfxstub/program/stub_globals_win.h"

namespace {
MessageBoxPrompts g_boxes;
}

HWND g_selectFolderDialog = nullptr;
HWND g_passwordDialog = nullptr;
HWND g_progressBar = nullptr;
bool g_compressedPayload = false;
CSelectOutputFolder g_selectOutputFolder(g_selectFolderDialog);
stub::CKeyImageDlg g_keyImageDlg(g_passwordDialog);
IStubPrompts* g_prompts = &g_boxes;
