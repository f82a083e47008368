/*
 * Creates the settings tables in reg.db and checks the version number stored there. Creation runs
 * a table of definitions inside one immediate transaction, adds the version row and commits; the
 * first failure goes through Fail, and the local connection's destructor then drops the
 * uncommitted work.
 */
#include "settings/regdb/schema.h"

#include "settings/regdb/regdb.h"

namespace {

struct Definition {
    const char* sql;
    SchemaStep step;
};

constexpr Definition kSettingsTables[] = {
    {kCompanyTableSql, kSchemaStepCompany},
    {kSoftwareTableSql, kSchemaStepSoftware},
    {kSectionTableSql, kSchemaStepSection},
    {kEntryTableSql, kSchemaStepEntry},
    {kValueTableSql, kSchemaStepValue},
    {kLogTableSql, kSchemaStepLog},
    {kGuardedFoldersTableSql, kSchemaStepGuardedFolders},
    {kVersionTableSql, kSchemaStepVersionTable},
};

// Returns false so that a caller can report and leave in one statement; either output may be null.
bool Fail(int code, SchemaStep step, int* databaseCode, int* failingStep) {
    if (databaseCode) {
        *databaseCode = code;
    }
    if (failingStep) {
        *failingStep = step;
    }
    return false;
}

} // namespace

bool CheckSchemaVersion(int32_t expected) {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) {
        return false;
    }
    int64_t version = -1;
    bool found = false;
    if (QueryLastInt(db.get(), "select version_no from version;", {}, version, found) != SQLITE_OK) {
        return false;
    }
    // An empty version table leaves `version` at -1, and `found` keeps that from matching an
    // `expected` of -1.
    return found && version == expected;
}

bool CreateSettingsSchema(int32_t version, int* databaseCode, int* failingStep) {
    RegDb db;
    int rc = OpenRegDbForCreate(db, kRegDbFileName);
    if (rc != SQLITE_OK) {
        return Fail(rc, kSchemaStepOpen, databaseCode, failingStep);
    }
    // Closing the connection on any failure below rolls the whole schema back.
    rc = ExecSqlRetry(db.get(), "begin immediate transaction;");
    if (rc != SQLITE_OK) {
        return Fail(rc, kSchemaStepBegin, databaseCode, failingStep);
    }
    for (const Definition& table : kSettingsTables) {
        rc = ExecSqlRetry(db.get(), table.sql);
        // The shell extension may have created the log table already.
        const bool existingLog = table.step == kSchemaStepLog && rc == SQLITE_ERROR;
        // SQLite reports an existing table with the general SQLITE_ERROR and keeps the transaction
        // open, so the loop can go on after the log table. For the other tables it is a failure:
        // on a database that already has its company table, the outputs are code 1 and step 3.
        if (rc != SQLITE_OK && !existingLog) {
            return Fail(rc, table.step, databaseCode, failingStep);
        }
    }
    // The version row commits with the tables: a database never holds the tables without it.
    rc = ExecSqlRetry(db.get(), "insert into version values(?, ?);", {version, kSchemaVersionComment});
    if (rc != SQLITE_OK) {
        return Fail(rc, kSchemaStepVersionRow, databaseCode, failingStep);
    }
    rc = ExecSqlRetry(db.get(), "end transaction;");
    if (rc != SQLITE_OK) {
        return Fail(rc, kSchemaStepCommit, databaseCode, failingStep);
    }
    db.Close();
    return true;
}
