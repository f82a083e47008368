/*
 * Builds the five option pages, runs them in one modal sheet and then ends the settings
 * transaction they share.
 */
#include "dialogs/options/options_sheet_win.h"

#include "dialogs/options/pref_file_pages_win.h"
#include "dialogs/options/pref_general_win.h"
#include "dialogs/options/pref_secured_folders_win.h"
#include "framework/app/win_app.h"
#include "settings/regdb/shared_transaction.h"

INT_PTR RunOptionsSheet(CWnd* parent, OptionsContext& context) {
    // The pages are locals of this function, so they outlive the modal run that uses them.
    CPrefDialog general(context);
    CPrefDialog2 encryption(context);
    CPrefDialog3 decryption(context);
    CPrefDialog5 selfExtractor(context);
    CPrefDialog4 securedFolders;
    CPropertySheet sheet(kOptionsSheetCaption, parent);
    sheet.AddPage(&general);
    sheet.AddPage(&encryption);
    sheet.AddPage(&decryption);
    sheet.AddPage(&selfExtractor);
    sheet.AddPage(&securedFolders);
    const INT_PTR result = sheet.DoModal();
    // Runs before the return on each path, and a failure here does not change the sheet's result.
    if (!FinishSharedTransaction()) AfxMessageBox(kOptionsNotSavedText, MB_OK | MB_ICONERROR);
    return result;
}
