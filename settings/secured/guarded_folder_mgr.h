#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/folder/account_regdb_folder.h"
#include "settings/paths/file_path_utils.h"
#include "settings/policy/policy_records.h"

// The secured folders of the current user (reg.db table guarded_folders, mode 0 rows) published
// in the policy channel as device paths under the user's key, together with the work folder of
// decrypted copies; the answer whether a file lies in a published secured folder; and two of the
// machine-wide switches (copying to other folders, moving to the recycle bin), which belong to
// the first user who saves them.

inline constexpr int32_t kSecuredFolderLogMode = 4;
inline constexpr int32_t kSecuredFolderRowMode = 0;

extern const char kGuardedTableOpenFailedText[];
extern const char kBrokenSecuredFolderText[];
extern const char kSecuredFoldersTooLongText[];
extern const char kSecuredFolderTooManyText[];
extern const char kSwitchSaveOpenFailedText[];
extern const char kSwitchSaveTableErrorText[];

// The work folder of decrypted copies. Any account but SYSTEM: the local application data folder
// with "\Chromlet" (created). SYSTEM: the parent of the data folder the relay service stored in
// HKLM\<regFolderKey> with "\Chromlet" (not created); empty when that parent is a drive root, is
// not an absolute local folder, or the result would not fit 256 bytes.
std::string DecryptedCopyFolder(const char* regFolderKey = kRegDbFolderKey);
void DecryptedCopyFolder(char buffer[256]);

class CGuardedFolderMgr : public CFilePathUtils {
public:
    CGuardedFolderMgr();

    bool InsertGuardedFolder(sqlite3* db, const std::string& path, int32_t mode);
    bool DeleteGuardedFolder(sqlite3* db, const std::string& path);
    // Publishes the table's folders and the work folder; logs folders without both device forms
    // and, when `logSignal` is set and there were any, signals the log update. A list too long
    // for the channel's block is logged once (kSecuredFoldersTooLongText) and not published: the
    // folders published before stay.
    void LoadGuardedFolders(int logSignal);
    // Whether the table's folders with `added` still fit one publication.
    bool SecuredFoldersFit(sqlite3* db, const std::string& added);

    void ReloadSecuredFolderList();
    // True when a published secured folder is a case-insensitive prefix of the file's device
    // form. A file without a device form (a network path) is in none.
    bool IsInSecuredFolder(const std::string& path);

    int IsCopyToOtherFoldersBlocked();
    int IsRecycleBinAllowed();
    int WriteCopyBlockRecord(sqlite3* db, int blocked);
    int WriteRecycleBinRecord(sqlite3* db, int disabled);
    void SaveUserSecurityFlags(sqlite3* db, int32_t mode);

    const UserKey& SwitchOwner() const { return m_switchOwner; }
    const std::vector<std::wstring>& SecuredFolders() const { return m_securedFolders; }

    // Where the background instance finds the announced data folder (HKLM, 32-bit view).
    const char* m_regFolderKey = kRegDbFolderKey;

private:
    // Reads a switch family: its owner's key goes to the switch owner; true when a payload of the
    // family holds `value`.
    bool SwitchHas(const PolicyFamily& family, uint16_t value);

    UserKey m_switchOwner;
    std::vector<std::wstring> m_securedFolders;
};

// The drop check of the main window: reloads the published secured folders once and answers
// whether any of the files lies in one of them. A drop that does is refused as a whole with
// kDropInSecuredFolderText (error icon).
extern const char kDropInSecuredFolderText[];
bool DropTouchesSecuredFolder(CGuardedFolderMgr& folders, const std::vector<std::string>& files);
