#include "app/session/session_entries.h"

#include "settings/regdb/regdb.h"
#include "settings/text/text_convert.h"

namespace {

// The ids of the entries that a prefix followed by "SID" names.
bool CollectEntryIds(sqlite3* db, const std::string& prefix, std::set<std::string>& ids) {
    Statement stmt;
    const std::string pattern = AnsiToUtf8(prefix) + "SID%";
    if (PrepareRetry(db, stmt, "select entry_id from entry where entry like ?;", {pattern}) != SQLITE_OK) {
        return false;
    }
    int rc;
    while ((rc = StepRetry(stmt)) == SQLITE_ROW) {
        const char* id = ColumnText(stmt, 0);
        if (id != nullptr) ids.insert(id);
    }
    return rc == SQLITE_DONE && FinalizeStmt(stmt) == SQLITE_OK;
}

} // namespace

int DeleteSessionBoundEntries(const std::set<std::string>& prefixes) {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) return 0;
    // Collected inside the writing transaction, so no entry written meanwhile escapes. On any
    // failure the connection closes with the transaction open, which discards it.
    if (ExecSqlRetry(db.get(), "begin immediate transaction;") != SQLITE_OK) return 0;
    std::set<std::string> ids;
    for (const std::string& prefix : prefixes) {
        if (!CollectEntryIds(db.get(), prefix, ids)) return 0;
    }
    for (const std::string& id : ids) {
        if (ExecSqlRetry(db.get(), "delete from value where entry_id=?;", {id}) != SQLITE_OK) return 0;
    }
    for (const std::string& id : ids) {
        if (ExecSqlRetry(db.get(), "delete from entry where entry_id=?;", {id}) != SQLITE_OK) return 0;
    }
    if (ExecSqlRetry(db.get(), "end transaction;") != SQLITE_OK) return 0;
    CloseRegDb(db);
    return 1;
}
