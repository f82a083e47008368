#pragma once

// Resource identifiers of the main program.

#define IDR_MAINFRAME 128 // the program's icon
#define IDR_MAIN_MENU 129

#define IDD_SEVRIK_DIALOG 102 // the main window
#define IDC_LOG_LIST 1065
#define IDC_ALLOW_DISCONNECTED 1100
#define IDC_ALLOW_PROGRAM 1101
#define IDC_LOG_DETAILS 1102

#define IDD_PROGRESS 131
#define IDC_PROGRESS 1006

#define IDD_SELF_EXTRACTOR_NAME 146
#define IDC_SELF_EXTRACTOR_NAME 1095

#define IDD_LOG_DIALOG 140
#define IDC_LOG_DIALOG_LIST 1063
#define IDC_LOG_DIALOG_PATH 1064

#define IDD_LOG_DETAIL_DIALOG 147
#define IDC_LOG_DETAIL_DATE 1103
#define IDC_LOG_DETAIL_DESCRIPTION 1104
#define IDC_LOG_DETAIL_PROGRAM 1105
#define IDC_LOG_DETAIL_PATH 1106
#define IDC_LOG_DETAIL_REMOTE_ADDRESS 1107

#define IDD_DISCONNECT_PROGRAM 148
#define IDC_DISCONNECT_PROGRAM_PATH 1108
#define IDD_ALLOW_PROGRAM 149
#define IDC_ALLOW_PROGRAM_PATH 1112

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
