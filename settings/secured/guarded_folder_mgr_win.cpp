/*
 * Carries the secured folders from the database table to the policy channel and answers questions
 * from what the channel holds. Publishing reads the table, builds all records in memory and hands
 * them to a merge only if the whole list fits. Checking a file works on a list cached from the
 * channel, so that list must be reloaded before the first check and after changes. The two
 * machine-wide switches go to and from the channel directly, while a user's own flags are kept as
 * a row in the same table as the folders.
 */
#include "settings/secured/guarded_folder_mgr.h"

#include <algorithm>
#include <cstring>

#include "settings/folder/account.h"
#include "settings/log/log_table.h"
#include "settings/policy/policy_area.h"
#include "settings/policy/policy_channel.h"
#include "settings/regdb/regdb.h"
#include "settings/text/sql_text.h"
#include "settings/text/text_convert.h"

const char kGuardedTableOpenFailedText[] = "The system failed to open the guarded_folder table.";
const char kBrokenSecuredFolderText[] =
    "The system detected a malfunctioning secured folder.  This is probably because the secured folder is "
    "non-existent.";
const char kSecuredFoldersTooLongText[] =
    "The list of secured folders is too long for the file system filter.  The secured folders set before stay in "
    "effect until some folders are removed.";
const char kSecuredFolderTooManyText[] =
    "The folder cannot be secured.  The list of secured folders would be too long for the file system filter.";
const char kSwitchSaveOpenFailedText[] =
    "The system failed to open the guarded_folder table.  The setting data could not be saved.";
const char kSwitchSaveTableErrorText[] = "There is an error in the guarded_folder table.  The setting could not be saved.";
const char kDropInSecuredFolderText[] =
    "The dropped files include files in a secured folder. This method of encryption/decryption will result in "
    "moving files in the secured folder. \r\nPlease right-click and encode/decode, this method will not move the "
    "files.";

namespace {

constexpr char kWorkFolderName[] = "\\Chromlet";
// Counts the terminator, so a work folder path has at most 255 bytes.
constexpr size_t kWorkFolderBuffer = 256;
// Rows with another mode, such as the flags row written by SaveUserSecurityFlags with a nonzero
// mode, stay out of the folder list. The text is also what the log shows when the read fails.
constexpr char kSelectFoldersSql[] = "select path from guarded_folders where mode=0;";


// An absolute folder on a drive letter, without "." or ".." components.
bool IsAbsoluteLocalFolder(const std::string& path) {
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return false;
    // Setting bit 0x20 folds capitals to small letters ('C' 0x43 becomes 'c' 0x63), so one range
    // test covers both.
    const char letter = static_cast<char>(path[0] | 0x20);
    if (letter < 'a' || letter > 'z') return false;
    size_t at = 3;
    // Starts behind the "C:\" prefix and takes one component per turn. For "C:\a\.." the parts are
    // "a" and "..", and the second one refuses the path. At the last component find gives npos,
    // which min turns into the path's length, so the final part is tested too.
    while (at <= path.size()) {
        const size_t end = std::min(path.find('\\', at), path.size());
        const std::string part = path.substr(at, end - at);
        if (part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

// Walks the sub-records of every outer record of `family` in the area.
template <class Visit> bool VisitFamily(uint16_t outerType, Visit visit) {
    std::vector<uint8_t> block;
    // False means that the channel could not be read. A block without this family still gives
    // true, with no visits, so callers can tell an empty result from a failed one.
    if (!CurrentPolicyChannel().Read(block)) return false;
    ForEachRecord(block.data(), static_cast<uint16_t>(block.size()),
                  [&](uint16_t type, const uint8_t* value, uint16_t length) {
                      if (type != outerType) return;
                      ForEachRecord(value, length, [&](uint16_t subType, const uint8_t* sub, uint16_t subLength) {
                          visit(subType, sub, subLength);
                      });
                  });
    return true;
}

// Low byte first, matching the order in which WriteSwitch stores a value: bytes 0x02 0x01 give
// 0x0102. The caller must have checked that two bytes are there.
uint16_t U16(const uint8_t* value) { return static_cast<uint16_t>(value[0] | (value[1] << 8)); }

// Writes the switch under the current user's key. 0 when the record cannot be built; otherwise the
// result is that of the channel write.
int WriteSwitch(const PolicyFamily& family, uint16_t value) {
    RecordList records;
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    if (!AppendFamilyRecord(records, family, CurrentUserKey(), bytes, sizeof bytes)) return 0;
    return WriteOneOwnerRecord(records, family);
}

// A statement as the log shows it: its pattern with the values written in ("%s" as a quoted
// text with its quotes doubled, "%d" as a number). The statement that runs binds them instead.
std::string StatementText(const char* pattern, std::initializer_list<std::string> values) {
    std::string text;
    auto value = values.begin();
    for (const char* p = pattern; *p != '\0'; ++p) {
        // Once the values are used up, a further placeholder is copied as it stands instead of
        // reading past the list.
        if (*p == '%' && (p[1] == 's' || p[1] == 'd') && value != values.end()) {
            text += p[1] == 's' ? DoubleSqlQuotes(*value++) : *value++;
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

constexpr char kCountPattern[] = "select count(*) from guarded_folders where path='%s';";
constexpr char kUpdatePattern[] = "update guarded_folders set mode=%d where path='%s';";
constexpr char kInsertPattern[] = "insert into guarded_folders values('%s', %d);";

} // namespace

// Two accounts need two ways: a normal user asks the shell for the folder, while SYSTEM has to
// derive it from the announced data folder so that both sides can meet in the user's tree. Each
// failure gives an empty text.
std::string DecryptedCopyFolder(const char* regFolderKey) {
    if (!IsSystemAccount()) {
        std::string folder;
        if (!ShellLocalAppData(folder)) return std::string();
        folder += kWorkFolderName;
        if (folder.size() >= kWorkFolderBuffer) return std::string();
        CreateDirectoryA(folder.c_str(), nullptr); // an existing folder is fine
        return folder;
    }
    // The background instance: beside the data folder a user announced through the relay service.
    std::string dataFolder;
    if (!ReadMachineRegDbFolder(regFolderKey, dataFolder)) return std::string();
    // The second byte of a double-byte character can equal a backslash, so the search has to go by
    // characters; a plain byte search could cut a folder name in half.
    const char* slash = FindLastCharDbcs(dataFolder.c_str(), '\\');
    if (slash == nullptr) return std::string();
    // Drops the last component: "D:\apps\data" leaves "D:\apps" and gives "D:\apps\Chromlet". For
    // "D:\data" only "D:" is left, which the next line refuses.
    const std::string parent = dataFolder.substr(0, static_cast<size_t>(slash - dataFolder.c_str()));
    if (parent.empty() || parent.back() == ':') return std::string();
    const std::string folder = parent + kWorkFolderName;
    if (!IsAbsoluteLocalFolder(folder) || folder.size() >= kWorkFolderBuffer) return std::string();
    return folder;
}

void DecryptedCopyFolder(char buffer[256]) {
    const std::string folder = DecryptedCopyFolder();
    // The extra byte is the terminator, so an empty folder still leaves the buffer a valid empty
    // text.
    std::memcpy(buffer, folder.c_str(), folder.size() + 1); // shorter than 256 bytes by construction
}

// The owner starts as the empty key, so SwitchOwner has a defined answer before a switch has been
// read.
CGuardedFolderMgr::CGuardedFolderMgr() : m_switchOwner(EmptyUserKey()) {}

bool CGuardedFolderMgr::InsertGuardedFolder(sqlite3* db, const std::string& path, int32_t mode) {
    if (db == nullptr || path.empty()) return false;
    // The statement names no columns, so the values must stay in the table's order: path, then
    // mode. The path is stored as UTF-8, and later lookups must convert it the same way to match.
    return ExecSqlRetry(db, "insert into guarded_folders values(?, ?);", {AnsiToUtf8(path), mode}) == SQLITE_OK;
}

bool CGuardedFolderMgr::DeleteGuardedFolder(sqlite3* db, const std::string& path) {
    if (db == nullptr || path.empty()) return false;
    // Matches by path alone: a row with this path goes whatever its mode.
    return ExecSqlRetry(db, "delete from guarded_folders where path=?;", {AnsiToUtf8(path)}) == SQLITE_OK;
}

namespace {

// The table's secured folders in table order; false when the table cannot be read.
bool ReadSecuredFolders(sqlite3* db, std::vector<std::string>& folders) {
    Statement stmt;
    if (PrepareRetry(db, stmt, kSelectFoldersSql) != SQLITE_OK) return false;
    while (StepRetry(stmt) == SQLITE_ROW) {
        const char* text = ColumnText(stmt, 0);
        const std::string ansi = Utf8ToAnsi(text ? std::string(text) : std::string());
        // A null or empty path, or one without a wide form, is passed over here and so is neither
        // published nor logged as broken.
        if (!CFilePathUtils::WideOf(ansi).empty()) folders.push_back(ansi);
    }
    stmt.Finalize();
    return true;
}

// What one publication of a user's folders holds.
struct FolderPublication {
    RecordList records;
    std::vector<std::string> broken; // folders without both device forms
    bool fits = true;                // false: the list outgrew the channel's block
    std::string leftOut;             // the first folder that did not fit
};

// The records of the folders and the work folder under `key`. A list that outgrows the block is
// not published at all: a list cut short would take the folders left out of the channel.
FolderPublication BuildFolderPublication(const std::vector<std::string>& folders, const std::string& workFolder,
                                         const UserKey& key) {
    FolderPublication publication;
    for (const std::string& folder : folders) {
        bool appended = false;
        // The call gives two separate answers. `appended` tells whether the records had room, and
        // its failure ends the build at once; the return value tells whether both device forms
        // were found, and its failure only marks the folder as broken while the loop goes on.
        const bool converted =
            CFilePathUtils::AppendUserPathRecords(key, kSecuredFolderFamily.outer, kSecuredFolderFamily.user,
                                                  kSecuredFolderFamily.payload, publication.records,
                                                  CFilePathUtils::WideOf(folder).c_str(), &appended);
        if (!appended) {
            publication.fits = false;
            publication.leftOut = folder;
            return publication;
        }
        if (!converted) publication.broken.push_back(folder);
    }
    bool appended = false;
    CFilePathUtils::AppendUserPathRecords(key, kWorkFolderFamily.outer, kWorkFolderFamily.user,
                                          kWorkFolderFamily.payload, publication.records,
                                          CFilePathUtils::WideOf(workFolder).c_str(), &appended);
    // The work folder comes last and counts towards the limit as well. If it is the one that does
    // not fit, leftOut stays empty, since no secured folder was refused.
    publication.fits = appended;
    return publication;
}

// The merge found the user's records too large beside everyone else's.
void LogMergeTooLarge(int logSignal) {
    // Opens a connection of its own, because LoadGuardedFolders closes its connection before it
    // starts the merge that calls this.
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) return;
    const bool inserted = InsertLogRow(db.get(), kSecuredFoldersTooLongText, "", kSecuredFolderLogMode);
    CloseRegDb(db);
    if (inserted && logSignal != 0) SignalLogUpdate();
}

} // namespace

// Reads the table into memory, builds the records, logs the problems over the same connection and
// closes it before the merge starts. When the database does not open or the table cannot be read,
// no merge is started.
void CGuardedFolderMgr::LoadGuardedFolders(int logSignal) {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) return;
    std::vector<std::string> folders;
    if (!ReadSecuredFolders(db.get(), folders)) {
        CloseRegDb(db);
        LogError(kGuardedTableOpenFailedText, kSelectFoldersSql, kSecuredFolderLogMode);
        return;
    }
    // One key for the whole publication: in the background instance a logon handshake may change
    // the current key while the merge thread waits for the channel.
    const UserKey key = CurrentUserKey();
    const FolderPublication publication = BuildFolderPublication(folders, DecryptedCopyFolder(m_regFolderKey), key);
    // Broken folders are reported but do not hold back the publication of the others.
    for (const std::string& folder : publication.broken) {
        InsertLogRow(db.get(), kBrokenSecuredFolderText, folder, kSecuredFolderLogMode);
    }
    if (!publication.fits) {
        InsertLogRow(db.get(), kSecuredFoldersTooLongText, publication.leftOut, kSecuredFolderLogMode);
    }
    CloseRegDb(db);

    if (publication.fits) {
        // The callback takes logSignal by value, as it may run after this method has returned.
        StartSkipPathMerge(publication.records, key, [logSignal] { LogMergeTooLarge(logSignal); });
    }
    // One signal, sent after the last row is written, covers all rows logged above.
    if ((!publication.broken.empty() || !publication.fits) && logSignal != 0) SignalLogUpdate();
}

// A trial run: builds the same publication as LoadGuardedFolders but only asks whether it fits and
// publishes nothing. It measures this user's records alone, so the later merge can still find them
// too large beside those of other users.
bool CGuardedFolderMgr::SecuredFoldersFit(sqlite3* db, const std::string& added) {
    std::vector<std::string> folders;
    if (db == nullptr || !ReadSecuredFolders(db, folders)) return true; // nothing to measure: the insert decides
    // A folder already in the table is not counted twice. The comparison is exact, so the same
    // path in other letter case counts as a further folder.
    if (std::find(folders.begin(), folders.end(), added) == folders.end()) folders.push_back(added);
    return BuildFolderPublication(folders, DecryptedCopyFolder(m_regFolderKey), CurrentUserKey()).fits;
}

void CGuardedFolderMgr::ReloadSecuredFolderList() {
    std::vector<std::wstring> folders;
    // User keys are not compared here, so the list takes in the folders of every user in the
    // channel, not just those of the current one.
    const bool read = VisitFamily(kSecuredFolderFamily.outer, [&](uint16_t type, const uint8_t* value, uint16_t length) {
        if (type != kSecuredFolderFamily.payload || !IsValidWideRecord(length, value)) return;
        std::wstring folder;
        // Units are stored low byte first: 0x41 0x00 gives 'A'. Testing i + 1 keeps both bytes of
        // a unit inside the record.
        for (uint16_t i = 0; i + 1 < length; i += 2) {
            const wchar_t unit = static_cast<wchar_t>(value[i] | (value[i + 1] << 8));
            if (unit == L'\0') break;
            folder += unit;
        }
        // An empty folder would be a prefix of every path.
        if (!folder.empty()) folders.push_back(std::move(folder));
    });
    // After a failed read the former list stays in force; a successful read without folders
    // empties it.
    if (read) m_securedFolders = std::move(folders);
}

// Judges by the list of the last ReloadSecuredFolderList; before the first reload the list is
// empty and the answer is false.
bool CGuardedFolderMgr::IsInSecuredFolder(const std::string& path) {
    if (path.empty()) return false;
    std::wstring device;
    if (!DosPathToDevicePath(CFilePathUtils::WideOf(path), device)) return false;
    for (const std::wstring& folder : m_securedFolders) {
        if (StartsWithNoCase(folder.c_str(), device.c_str())) return true;
    }
    return false;
}

// Besides answering, this changes m_switchOwner, which both switches share: SwitchOwner then tells
// the owner of the switch asked last. When no key is found, the former owner stays. An unreadable
// channel gives false, the same as a missing record.
bool CGuardedFolderMgr::SwitchHas(const PolicyFamily& family, uint16_t value) {
    bool has = false;
    VisitFamily(family.outer, [&](uint16_t type, const uint8_t* sub, uint16_t length) {
        // Only a key of its exact size names the owner.
        if (type == family.user && length == kUserKeySize) std::memcpy(m_switchOwner.data(), sub, kUserKeySize);
        // The length test comes first because U16 reads two bytes unchecked. One matching payload
        // is enough, whatever the others hold.
        if (type == family.payload && length == 2 && U16(sub) == value) has = true;
    });
    return has;
}

int CGuardedFolderMgr::IsCopyToOtherFoldersBlocked() { return SwitchHas(kCopyBlockFamily, kCopyToFoldersBlocked) ? 1 : 0; }

// The family records the ban, so the answer is turned round: without a record, or with an
// unreadable channel, the recycle bin counts as allowed.
int CGuardedFolderMgr::IsRecycleBinAllowed() { return SwitchHas(kRecycleBinFamily, kRecycleBinDisabled) ? 0 : 1; }

int CGuardedFolderMgr::WriteCopyBlockRecord(sqlite3*, int blocked) {
    return WriteSwitch(kCopyBlockFamily, blocked ? kCopyToFoldersBlocked : kCopyToFoldersAllowed);
}

int CGuardedFolderMgr::WriteRecycleBinRecord(sqlite3*, int disabled) {
    return WriteSwitch(kRecycleBinFamily, disabled ? kRecycleBinDisabled : kRecycleBinAllowed);
}

// Keeps the user's flags in the folder table, with the key's text in the path column. Counting
// first decides between changing the existing row and adding one.
void CGuardedFolderMgr::SaveUserSecurityFlags(sqlite3* db, int32_t mode) {
    char hex[41];
    UserKeyHexText(CurrentUserKey(), hex);
    const std::string key = hex;
    Statement stmt;
    if (db == nullptr ||
        PrepareRetry(db, stmt, "select count(*) from guarded_folders where path=?;", {key}) != SQLITE_OK) {
        LogError(kSwitchSaveOpenFailedText, StatementText(kCountPattern, {key}), kSecuredFolderLogMode);
        return;
    }
    int64_t count = 0;
    if (StepRetry(stmt) == SQLITE_ROW) count = sqlite3_column_int64(stmt.get(), 0);
    // Finalizing hands back an error from the step. Without this test a failed count would look
    // like 0 and lead to an insert beside a row that may exist.
    if (stmt.Finalize() != SQLITE_OK) {
        LogError(kSwitchSaveTableErrorText, kCountPattern, kSecuredFolderLogMode);
        return;
    }
    // Needed only for the log text; the statements bind the number itself.
    const std::string number = std::to_string(mode);
    if (count != 0) {
        if (ExecSqlRetry(db, "update guarded_folders set mode=? where path=?;", {mode, key}) != SQLITE_OK) {
            LogError(kSwitchSaveOpenFailedText, StatementText(kUpdatePattern, {number, key}), kSecuredFolderLogMode);
        }
    } else if (ExecSqlRetry(db, "insert into guarded_folders values(?, ?);", {key, mode}) != SQLITE_OK) {
        LogError(kSwitchSaveOpenFailedText, StatementText(kInsertPattern, {key, number}), kSecuredFolderLogMode);
    }
}

bool DropTouchesSecuredFolder(CGuardedFolderMgr& folders, const std::vector<std::string>& files) {
    // One reload before the loop, so that all files of a drop are judged against the same list. If
    // it fails, the list loaded earlier decides.
    folders.ReloadSecuredFolderList();
    for (const std::string& file : files) {
        if (folders.IsInSecuredFolder(file)) return true;
    }
    return false;
}
