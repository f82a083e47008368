#pragma once

#include <windows.h>

#include "dialogs/options/options_context.h"

class CWnd;

inline constexpr char kOptionsSheetCaption[] = "Options";
inline constexpr char kOptionsNotSavedText[] = "The options could not be saved. Please set them again.";

// The main window's Options command: the sheet "Options" with its five pages (General, File
// Encryption, File Decryption, Encrypted Self Extractor, Secured Folders), run modally over
// `parent`; afterwards, whatever the sheet returned, the settings transaction the pages opened
// is committed (when that keeps failing, it is rolled back, so that no other reader or writer of
// reg.db waits on it, and the user is told). IDOK, IDCANCEL, or -1 when the sheet could not be
// shown.
INT_PTR RunOptionsSheet(CWnd* parent, OptionsContext& context);
