#pragma once

#include <cstdint>
#include <string>

#include "dialogs/options/options_context.h"
#include "framework/sheet/property_sheet.h"
#include "settings/media/removable_media_info.h"
#include "settings/secured/guarded_folder_mgr.h"

extern const char kEmptyLogsQuestion[];
extern const char kNoEncryptionErrorsText[];
extern const char kNoDecryptionErrorsText[];

// The General page of the options: the three machine-wide switches (each only for the user who
// owns it), the save-password option with the move of the stored key entries, the drop action,
// the days logs are kept; emptying the log and the CSV exports of the error logs act at once.
// Its apply step begins the shared settings transaction that the later pages join.
class CPrefDialog : public CPropertyPage, public CRemovableMediaInfo, public CGuardedFolderMgr {
public:
    explicit CPrefDialog(OptionsContext& context);

    BOOL OnInitDialog() override;
    void LoadDropAction();
    void SaveDropAction();
    int ExportEncryptionErrorLog(const std::string& path);
    int ExportSecuredFolderLog(const std::string& path);

    int32_t m_days = 0;
    int32_t m_savePassword = 1;
    int32_t m_blockUsbCopy = 0;
    int32_t m_blockFolderCopy = 0;
    int32_t m_blockRecycleBin = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    void OnEmptyLogs();
    void OnExportEncryptionLog();
    void OnExportSecuredFolderLog();

private:
    // Another user's key (not empty, not the current user's) owns the switch.
    static bool OwnedByOther(const UserKey& owner, const UserKey& current);

    OptionsContext& m_context;

    DECLARE_MESSAGE_MAP()
};
