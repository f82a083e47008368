/*
 * Keeps the current user's exception programs in step in two places, the rows of excepexe and the
 * user's records in the policy channel. A registration opens reg.db, builds the records of the
 * stored programs and the new one, checks that they fit, inserts the row and then publishes the
 * whole list. If the channel turns out to have no room, the row is deleted again. The two classes
 * follow the same path and differ in mode, record family and what identifies a program: its time
 * stamp or its device paths.
 */
#include "settings/exceptions/exception_programs.h"

#include <cstdio>
#include <cstdlib>

#include "settings/policy/policy_area.h"
#include "settings/policy/policy_channel.h"
#include "settings/regdb/regdb.h"
#include "settings/text/text_convert.h"

// The allowed list reports a reg.db that does not open with this text, the network-cut list with
// kSettingDbNotOpenedText.
const char kSettingFileNotOpenedText[] = "The setting file could not be opened.";
const char kSettingDbNotOpenedText[] = "The setting DB failed to open.";
const char kRegistrationFailedText[] = "The specified data failed to be registered.";
const char kProgramListTooLongText[] =
    "The program cannot be registered.  The list of exception programs would be too long for the file system filter.";

// The null caption gives the system's default error title. GetActiveWindow is null when the
// calling thread has no active window, and the box then has no owner.
void ShowPolicyErrorBox(const char* text) { MessageBoxA(GetActiveWindow(), text, nullptr, MB_OK | MB_ICONERROR); }

namespace {

// A null column text becomes an empty string, because std::string must not be built from a null
// pointer.
std::string ColumnString(Statement& stmt, int column) {
    const char* text = ColumnText(stmt, column);
    return text ? std::string(text) : std::string();
}

// PE time stamps are unsigned 32-bit: reproducible builds often set the top bit.
uint32_t StampOfText(const std::string& text) {
    // strtoul keeps "4000000000" whole, where strtol with the 32-bit long of Windows would stop at
    // 2147483647. Text without digits gives 0.
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

uint32_t CurrentStamp(const std::string& path, SYSTEMTIME* written) {
    SYSTEMTIME ignored = {};
    // Stays 0 when the read sets no stamp. InsertExceptionProgram refuses that value, so 0 can
    // stand for "no stamp" in the comparisons too.
    uint32_t stamp = 0;
    CFilePathUtils::ReadPeTimeStamp(path.c_str(), written ? written : &ignored, &stamp);
    return stamp;
}


bool AppendAllowedRecord(RecordList& list, const UserKey& key, uint32_t stamp) {
    // Lowest byte first, whatever the host's order: 0x5F3A1B2C is stored as 2C 1B 3A 5F.
    const uint8_t value[4] = {static_cast<uint8_t>(stamp), static_cast<uint8_t>(stamp >> 8),
                              static_cast<uint8_t>(stamp >> 16), static_cast<uint8_t>(stamp >> 24)};
    return AppendFamilyRecord(list, kAllowedProgramFamily, key, value, sizeof value);
}

// Both outer records of a program; `fits` turns false when the list cannot take them.
bool AppendDisconnectRecords(RecordList& list, const std::wstring& path, bool& fits) {
    bool appended = false;
    const bool converted =
        CFilePathUtils::AppendUserPathRecords(kDisconnectProgramFamily.outer, kDisconnectProgramFamily.user,
                                              kDisconnectProgramFamily.payload, list, path.c_str(), &appended);
    // Once false, it stays false: a later, shorter path that still fits must not hide an earlier
    // one that did not.
    fits = fits && appended;
    return converted;
}

// Publishes a registration whose row is stored. When the records do not fit beside everyone
// else's, the row goes again (a stored program the filter never learns of would be a silent
// failure) and the user is told. True when written.
bool PublishRegistration(sqlite3* db, const std::string& path, const RecordList& records,
                         const PolicyFamily& family, PolicyErrorBox errorBox) {
    PolicyWrite outcome = PolicyWrite::kNoChannel;
    const int written = WritePerUserRecords(records, family, &outcome);
    if (outcome == PolicyWrite::kTooLarge) {
        // The path goes through the same AnsiToUtf8 as in the insert, so the comparison meets the
        // text that was stored. The mode is not needed, since a path can be in the table only
        // once.
        ExecSqlRetry(db, "delete from excepexe where path=?;", {AnsiToUtf8(path)});
        errorBox(kProgramListTooLongText);
    }
    return written == 1;
}

} // namespace

// Rows are added behind whatever the caller's vector already holds, and those read before an error
// stay in it, so the vector counts only when the result is true.
bool ReadExceptionPrograms(sqlite3* db, int32_t mode, std::vector<ack_and_rt_process_info>& programs) {
    if (db == nullptr) return false;
    Statement stmt;
    if (PrepareRetry(db, stmt, "select path, info, filetime from excepexe where mode=?;", {mode}) != SQLITE_OK) {
        return false;
    }
    while (StepRetry(stmt) == SQLITE_ROW) {
        ack_and_rt_process_info program;
        program.path = Utf8ToAnsi(ColumnString(stmt, 0));
        program.info = StampOfText(ColumnString(stmt, 1));
        program.filetime = ColumnString(stmt, 2);
        programs.push_back(std::move(program));
    }
    // The loop ends on an error just as it does after the last row; the result of Finalize tells
    // the two apart.
    return stmt.Finalize() == SQLITE_OK;
}

bool InsertExceptionProgram(sqlite3* db, const std::string& path, int32_t mode) {
    if (db == nullptr || path.empty()) return false;
    SYSTEMTIME written = {};
    const uint32_t stamp = CurrentStamp(path, &written);
    if (stamp == 0) return false;
    char filetime[64];
    // Zero padding gives a fixed width of 19 characters, such as "2024:03:05 07:08:09".
    std::snprintf(filetime, sizeof filetime, "%04u:%02u:%02u %02u:%02u:%02u", written.wYear, written.wMonth,
                  written.wDay, written.wHour, written.wMinute, written.wSecond);
    // The values are bound by position without column names, so their order has to follow the
    // columns of excepexe.
    return ExecSqlRetry(db, "insert into excepexe values(?, ?, ?, ?);",
                        {AnsiToUtf8(path), std::to_string(stamp), std::string(filetime), mode}) == SQLITE_OK;
}

bool CAckProcessMgr::ReadAllowedPrograms(sqlite3* db, std::vector<ack_and_rt_process_info>& programs) {
    return ReadExceptionPrograms(db, kAllowedProgramMode, programs);
}

void CAckProcessMgr::LoadAllowedTimeStamps(sqlite3* db) {
    // Cleared before the first check, so a missing connection or a failed query leaves an empty
    // list and not the stamps of an earlier load.
    m_timeStamps.clear();
    Statement stmt;
    if (db == nullptr || PrepareRetry(db, stmt, "select info from excepexe where mode=0") != SQLITE_OK) return;
    while (StepRetry(stmt) == SQLITE_ROW) m_timeStamps.push_back(StampOfText(ColumnString(stmt, 0)));
}

bool CAckProcessMgr::AddAllowedProgram(sqlite3* db, const std::string& path) {
    return InsertExceptionProgram(db, path, kAllowedProgramMode);
}

bool CAckProcessMgr::InsertAllowedProgram(sqlite3* db, const std::string& path) {
    return InsertExceptionProgram(db, path, kAllowedProgramMode);
}

bool CAckProcessMgr::FindChangedPrograms(sqlite3* db, std::vector<ack_and_rt_process_info>& changed) {
    changed.clear();
    std::vector<ack_and_rt_process_info> programs;
    if (!ReadAllowedPrograms(db, programs)) return false;
    for (ack_and_rt_process_info& program : programs) {
        // A program stored with 1600000000 whose file now carries 1700000000 is listed. An
        // unreadable file gives 0, which differs from the nonzero stamp that an insert demands.
        if (CurrentStamp(program.path, nullptr) != program.info) changed.push_back(std::move(program));
    }
    return true;
}

// Reads the file of each allowed program to answer for one path. False also covers a table that
// could not be read and a path that is not in the list.
bool CAckProcessMgr::IsProgramChanged(sqlite3* db, const std::string& path) {
    std::vector<ack_and_rt_process_info> changed;
    if (!FindChangedPrograms(db, changed)) return false;
    for (const ack_and_rt_process_info& program : changed) {
        if (program.path == path) return true;
    }
    return false;
}

bool CAckProcessMgr::PushAllowedPrograms(const std::vector<ack_and_rt_process_info>& programs) {
    const UserKey key = CurrentUserKey();
    RecordList records;
    for (const ack_and_rt_process_info& program : programs) {
        // The stored stamp is published, not the file's present one: a program updated since its
        // registration stays known by its old stamp until it is registered again.
        if (!AppendAllowedRecord(records, key, program.info)) return false; // would not fit the area
    }
    return WritePerUserRecords(records, kAllowedProgramFamily) == 1;
}

bool CAckProcessMgr::RegisterAllowedProgram(const std::string& path) {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) {
        m_errorBox(kSettingFileNotOpenedText);
        return false;
    }
    const UserKey key = CurrentUserKey();
    RecordList records;
    // A file without a stamp adds 0 here, but the insert below refuses that file before anything
    // is published.
    bool fits = AppendAllowedRecord(records, key, CurrentStamp(path, nullptr));
    // The table is read before the insert: the new program is not repeated.
    LoadAllowedTimeStamps(db.get());
    // The first stamp that does not fit ends the appending, since fits is tested before each call.
    for (uint32_t stamp : m_timeStamps) fits = fits && AppendAllowedRecord(records, key, stamp);
    if (!fits) {
        // Closed before the box appears, because the default box blocks until the user answers and
        // reg.db would stay open all that time.
        CloseRegDb(db);
        m_errorBox(kProgramListTooLongText);
        return false;
    }
    // Also fails for a program already in the table, so registering it twice shows the error and
    // publishes nothing.
    if (!InsertAllowedProgram(db.get(), path)) {
        CloseRegDb(db);
        m_errorBox(kRegistrationFailedText);
        return false;
    }
    const bool written = PublishRegistration(db.get(), path, records, kAllowedProgramFamily, m_errorBox);
    CloseRegDb(db);
    return written;
}

bool CRTProcessMgr::ReadDisconnectPrograms(sqlite3* db, std::vector<ack_and_rt_process_info>& programs) {
    return ReadExceptionPrograms(db, kDisconnectProgramMode, programs);
}

void CRTProcessMgr::LoadDisconnectPaths(sqlite3* db) {
    m_paths.clear();
    Statement stmt;
    if (db == nullptr || PrepareRetry(db, stmt, "select path from excepexe where mode=1") != SQLITE_OK) return;
    while (StepRetry(stmt) == SQLITE_ROW) {
        // The table holds UTF-8 while the path helpers work from the ANSI form, hence the two
        // conversions. A path that comes out empty is left out, as it could name no program.
        std::wstring path = CFilePathUtils::WideOf(Utf8ToAnsi(ColumnString(stmt, 0)));
        if (!path.empty()) m_paths.push_back(std::move(path));
    }
}

bool CRTProcessMgr::AddDisconnectProgram(sqlite3* db, const std::string& path) {
    return InsertExceptionProgram(db, path, kDisconnectProgramMode);
}

bool CRTProcessMgr::InsertDisconnectProgram(sqlite3* db, const std::string& path) {
    return InsertExceptionProgram(db, path, kDisconnectProgramMode);
}

bool CRTProcessMgr::PushDisconnectPrograms(const std::vector<ack_and_rt_process_info>& programs) {
    RecordList records;
    bool fits = true;
    for (const ack_and_rt_process_info& program : programs) {
        if (!program.path.empty()) AppendDisconnectRecords(records, CFilePathUtils::WideOf(program.path), fits);
    }
    // A partial list would drop the programs that did not fit from the channel.
    return fits && WritePerUserRecords(records, kDisconnectProgramFamily) == 1;
}

void CRTProcessMgr::RegisterDisconnectProgram(const std::string& path) {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) {
        m_errorBox(kSettingDbNotOpenedText);
        return;
    }
    RecordList records;
    bool fits = true;
    // Loaded before the insert, so the new program is not among the stored paths and its records
    // are added once, from the separate list below.
    LoadDisconnectPaths(db.get());
    for (const std::wstring& stored : m_paths) AppendDisconnectRecords(records, stored, fits);
    // The filter knows the program only by its device forms: without both there is nothing to
    // register, and no row is stored that would later publish a record without a path.
    RecordList added;
    if (!AppendDisconnectRecords(added, CFilePathUtils::WideOf(path), fits)) {
        CloseRegDb(db);
        m_errorBox(kRegistrationFailedText);
        return;
    }
    // The new program's records were built apart so that a failed conversion could be told from a
    // full list. Here they go behind the stored ones, and Append returning 0 means the list has no
    // room left.
    ForEachRecord(added.Data(), added.Size(), [&](uint16_t type, const uint8_t* value, uint16_t length) {
        fits = fits && records.Append(type, length, value) != 0;
    });
    if (!fits) {
        CloseRegDb(db);
        m_errorBox(kProgramListTooLongText);
        return;
    }
    // The row comes after both checks, so a refused program leaves nothing behind in the table.
    if (!InsertDisconnectProgram(db.get(), path)) {
        CloseRegDb(db);
        m_errorBox(kRegistrationFailedText);
        return;
    }
    PublishRegistration(db.get(), path, records, kDisconnectProgramFamily, m_errorBox);
    CloseRegDb(db);
}
