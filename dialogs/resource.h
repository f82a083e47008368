#pragma once

// Resource identifiers of the main program.

#define IDR_MAINFRAME 128 // the program's icon
#define IDR_MAIN_MENU 129

#define IDD_SEVRIK_DIALOG 102 // the main window
#define IDC_LOG_LIST 1065
#define IDC_ALLOW_DISCONNECTED 1100
#define IDC_ALLOW_PROGRAM 1101
#define IDC_LOG_DETAILS 1102

#define IDD_PASSWORD 130
#define IDC_PASSWORD_OK 1001
#define IDC_PASSWORD 1077
#define IDC_CONFIRM 1078
#define IDC_PASSWORD_CANCEL 1094

#define IDD_PROGRESS 131
#define IDC_PROGRESS 1006

#define IDD_SELF_EXTRACTOR_NAME 146
#define IDC_SELF_EXTRACTOR_NAME 1095

// Commands of the main window: the menus, and those that no menu item carries.
#define ID_SELF_EXTRACTOR_PASSWORD 32772
#define ID_EXIT 32775
#define ID_EJECT_USB 32780
#define ID_OPTIONS 32782
#define ID_SECURED_FOLDERS 32785
#define ID_SHOW_LOG 32792
#define ID_TEXT_SEARCH 32794
#define ID_FILES_PASSWORD 32796
#define ID_SHOW_HELP 32798

// The application title (the framework's message box caption).
#define IDS_APP_TITLE 57344

// The text search.
#define IDD_TEXT_SEARCH 141
#define IDC_SEARCH_FOLDER 1005
#define IDC_BROWSE_FOLDER 1007
#define IDC_INCLUDE_SUBFOLDERS 1008
#define IDC_START_SEARCH 1009
#define IDC_SEARCH_WORDS 1010
#define IDC_SEARCH_RESULTS 1011
#define IDC_RESTORE_FOUND 1012
#define IDC_MODE_EXACT 1013
#define IDC_MODE_AND 1014
#define IDC_MODE_OR 1015
#define IDC_CLEAR_SEARCH 1016
#define IDC_OPEN_FOUND_FOLDER 1018
#define IDC_SEARCH_STATUS 1019
