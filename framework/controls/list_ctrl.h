#pragma once

#include <windows.h>

#include <commctrl.h>

#include "framework/window/wnd.h"

// A list view control (the log lists build on it).
class CListCtrl : public CWnd {};
