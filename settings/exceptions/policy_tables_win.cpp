/*
 * Checks for and creates the two policy tables of reg.db, excepexe and media_state. The methods
 * ending in On work on a connection the caller has open; the others open and close reg.db around
 * them.
 */
#include "settings/paths/file_path_utils.h"

#include "settings/regdb/regdb.h"
#include "settings/regdb/schema.h"

bool ack_and_rt_process_info::PolicyTablesExistOn(sqlite3* db) {
    int64_t count = 0;
    bool found = false;
    // The query names two tables, so 2 means both exist. A null connection or a failed query
    // counts as not existing.
    return db != nullptr &&
           QueryLastInt(db,
                        "select count(name) from sqlite_master where type='table' and name in ('excepexe', "
                        "'media_state');",
                        {}, count, found) == SQLITE_OK &&
           found && count == 2;
}

bool ack_and_rt_process_info::PolicyTablesExist() {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) return false;
    const bool exist = PolicyTablesExistOn(db.get());
    CloseRegDb(db);
    return exist;
}

void ack_and_rt_process_info::CreatePolicyTablesOn(sqlite3* db) {
    // An existing table stays: its create fails and that is fine.
    ExecSqlRetry(db, kExcepexeTableSql);
    ExecSqlRetry(db, kMediaStateTableSql);
}

bool ack_and_rt_process_info::CreatePolicyTables() {
    RegDb db;
    if (OpenRegDbForCreate(db, kRegDbFileName) != SQLITE_OK) return false;
    // Takes the write lock at once, so both creates fall in one transaction, and a failed end
    // rolls them back together.
    if (ExecSqlRetry(db.get(), "begin immediate transaction;") != SQLITE_OK) return false;
    CreatePolicyTablesOn(db.get());
    const bool ended = ExecSqlRetry(db.get(), "end transaction;") == SQLITE_OK;
    if (!ended) ExecSqlRetry(db.get(), "rollback transaction;");
    CloseRegDb(db);
    return ended;
}
