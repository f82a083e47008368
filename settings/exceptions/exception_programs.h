#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/paths/file_path_utils.h"

// The two lists of exception programs of the current user, kept in reg.db's table excepexe and
// published in the policy channel:
// - allowed programs (mode 0) may use the network and the secured folders' files together; the
//   filter side knows them by their executable's PE header time stamp (family 3);
// - network-cut programs (mode 1) lose the network while they use those files; the filter side
//   knows them by their device paths (family 7).

inline constexpr int32_t kAllowedProgramMode = 0;
inline constexpr int32_t kDisconnectProgramMode = 1;

extern const char kSettingFileNotOpenedText[];
extern const char kSettingDbNotOpenedText[];
extern const char kRegistrationFailedText[];
extern const char kProgramListTooLongText[];

// Shows a registration's error text; the default is a message box with the error icon.
using PolicyErrorBox = void (*)(const char* text);
void ShowPolicyErrorBox(const char* text);

// Table work shared by both lists.
bool ReadExceptionPrograms(sqlite3* db, int32_t mode, std::vector<ack_and_rt_process_info>& programs);
// Inserts a program with its time stamp and last write time; false without a connection, for an
// empty path, a file without a PE time stamp (or a stamp of 0), or a path already in the table.
bool InsertExceptionProgram(sqlite3* db, const std::string& path, int32_t mode);

class CAckProcessMgr : public CFilePathUtils {
public:
    bool ReadAllowedPrograms(sqlite3* db, std::vector<ack_and_rt_process_info>& programs);
    void LoadAllowedTimeStamps(sqlite3* db);
    bool AddAllowedProgram(sqlite3* db, const std::string& path);
    bool InsertAllowedProgram(sqlite3* db, const std::string& path);
    // Programs whose file now has another time stamp than the stored one; a file that can no
    // longer be read has none and counts as changed.
    bool FindChangedPrograms(sqlite3* db, std::vector<ack_and_rt_process_info>& changed);
    // Exact, case-sensitive comparison of the path.
    bool IsProgramChanged(sqlite3* db, const std::string& path);
    bool PushAllowedPrograms(const std::vector<ack_and_rt_process_info>& programs);
    // A program the filter's list could no longer take is refused with kProgramListTooLongText
    // and not stored.
    bool RegisterAllowedProgram(const std::string& path);

    const std::vector<uint32_t>& TimeStamps() const { return m_timeStamps; }
    PolicyErrorBox m_errorBox = &ShowPolicyErrorBox;

private:
    std::vector<uint32_t> m_timeStamps;
};

class CRTProcessMgr : public CFilePathUtils {
public:
    bool ReadDisconnectPrograms(sqlite3* db, std::vector<ack_and_rt_process_info>& programs);
    void LoadDisconnectPaths(sqlite3* db);
    bool AddDisconnectProgram(sqlite3* db, const std::string& path);
    bool InsertDisconnectProgram(sqlite3* db, const std::string& path);
    bool PushDisconnectPrograms(const std::vector<ack_and_rt_process_info>& programs);
    // Checks that the program has both device forms, and that the list still fits the filter's,
    // before it stores and publishes it.
    void RegisterDisconnectProgram(const std::string& path);

    const std::vector<std::wstring>& Paths() const { return m_paths; }
    PolicyErrorBox m_errorBox = &ShowPolicyErrorBox;

private:
    std::vector<std::wstring> m_paths;
};
