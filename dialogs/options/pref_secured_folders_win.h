#pragma once

#include <string>
#include <vector>

#include "dialogs/log_list/row_color_list.h"
#include "framework/sheet/property_sheet.h"
#include "settings/exceptions/exception_programs.h"

extern const char kRemoveProgramQuestion[];
inline constexpr char kAllowedProgramsFilter[] = "Program Files";
inline constexpr char kAllowedProgramsTitle[] = "Specify exception programs";
inline constexpr char kDisconnectProgramsFilter[] = "Program file";
inline constexpr char kDisconnectProgramsTitle[] = "Specifying an exception program";

// The Secured Folders page: the allowed programs (mode 0) and the network-cut programs (mode 1).
// Each button changes reg.db in a transaction of its own and publishes the list at once; the
// page takes no part in the sheet's settings transaction and its OK does nothing.
class CPrefDialog4 : public CPropertyPage, public CAckProcessMgr, public CRTProcessMgr {
public:
    CPrefDialog4();
    BOOL OnInitDialog() override;

    TListCtrl m_allowedList;
    TListCtrl m_disconnectList;

protected:
    void DoDataExchange(CDataExchange* dx) override;

    void OnSelectAllowedPrograms();
    void OnRemoveAllowedProgram();
    void OnSelectDisconnectPrograms();
    void OnRemoveDisconnectProgram();

private:
    enum class List { kAllowed, kDisconnect };
    TListCtrl& ListOf(List which) { return which == List::kAllowed ? m_allowedList : m_disconnectList; }
    void FillRows(sqlite3* db, List which, const std::vector<ack_and_rt_process_info>& programs);
    bool ReadPrograms(sqlite3* db, List which, std::vector<ack_and_rt_process_info>& programs);
    // Reads the list back, publishes it and, when that worked, shows it again.
    void Republish(sqlite3* db, List which);
    void SelectPrograms(List which);
    void RemovePrograms(List which);
    void SizeEmptyColumns(TListCtrl& list) const;

    DECLARE_MESSAGE_MAP()
};
