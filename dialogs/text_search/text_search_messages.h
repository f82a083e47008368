#pragma once

#include <windows.h>

// Messages the search worker sends and posts to the text-search dialog.
inline constexpr UINT kTextSearchAddResult = WM_APP + 0x31;  // sent; lParam: the hit
inline constexpr UINT kTextSearchFinished = WM_APP + 0x32;   // sent: the last step of a search
inline constexpr UINT kTextSearchWorkerEnded = WM_APP + 0x33; // posted as the worker returns
