#pragma once

#include <windows.h>

#include "dialogs/options/options_context.h"

class CWnd;

inline constexpr char kOptionsSheetCaption[] = "Options";

// The main window's Options command: the sheet "Options" with its five pages (General, File
// Encryption, File Decryption, Encrypted Self Extractor, Secured Folders), run modally over
// `parent`; afterwards, whatever the sheet returned, the settings transaction the pages opened
// is committed. IDOK, IDCANCEL, or -1 when the sheet could not be shown.
INT_PTR RunOptionsSheet(CWnd* parent, OptionsContext& context);
