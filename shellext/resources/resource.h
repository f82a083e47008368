#pragma once

// Resources of the shell extension.
#define IDR_ZELMOR_APPID 101       // REGISTRY: the application identifier
#define IDR_ZELMOR_MENU_CLASS 102  // REGISTRY: the handler class and its menu keys
#define IDD_ZELMOR_PROGRESS 103
#define IDD_ZELMOR_SFX_NAME 104
#define IDC_ZELMOR_PROGRESS_BAR 201
#define IDC_ZELMOR_SFX_NAME_EDIT 203
#define IDB_ZELMOR_MENU 204
