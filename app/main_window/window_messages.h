#pragma once

#include <windows.h>

// Private messages of the main window.
// Opens the oldest path of the application's open requests (OpenRequests); no arguments.
constexpr UINT WM_OPEN_REQUESTED_FILE = 0x401;
constexpr UINT WM_RESTORE_REQUEST = 0x402;
constexpr UINT WM_REBUILD_WATCHED_FOLDERS = 0x403;
constexpr UINT WM_NO_OP = 0x404;
constexpr UINT WM_QUEUE_WATCHED_FOLDERS = 0x405;
constexpr UINT WM_EXPLORER_ENCODE_REQUEST = 0x406;
constexpr UINT WM_EXPLORER_DECODE_REQUEST = 0x407;
constexpr UINT WM_LOG_LIST_HOVER = 0x409; // wParam: the row under the mouse
