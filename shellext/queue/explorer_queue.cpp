#include "shellext/queue/explorer_queue.h"

#include "settings/regdb/schema.h"
#include "settings/text/text_convert.h"

namespace {

// How many of the three tables exist; the SQLite code of the open or the query.
int CountQueueTables(int64_t& count) {
    count = 0;
    RegDb db;
    const int opened = OpenRegDb(db, kRegDbFileName);
    if (opened != SQLITE_OK) return opened;
    bool found = false;
    return QueryLastInt(db.get(),
                        "select count(name) from sqlite_master where type='table' and name in "
                        "('explorer', 'log', 'selfextractor');",
                        {}, count, found);
}

} // namespace

bool QueueTablesExist() {
    int64_t count = 0;
    return CountQueueTables(count) == SQLITE_OK && count == 3;
}

bool CreateQueueTables() {
    RegDb db;
    if (OpenRegDbForCreate(db, kRegDbFileName) != SQLITE_OK) return false;
    if (ExecSqlRetry(db.get(), "begin immediate transaction;") != SQLITE_OK) return false;
    // Each may fail (a table that is missing or already there); only the commit counts.
    for (const char* sql : {"drop table explorer;", "drop table selfextractor;", kExplorerTableSql, kLogTableSql,
                            kSelfExtractorTableSql, kSelfExtractorPlaceholderSql}) {
        ExecSqlRetry(db.get(), sql);
    }
    return ExecSqlRetry(db.get(), "end transaction;") == SQLITE_OK;
}

bool EmptyQueue(RegDb& db) {
    int64_t tables = 0;
    const int counted = CountQueueTables(tables);
    // A database that another program keeps busy is not one without the tables: recreating them
    // would drop what they hold. The command stops.
    if (counted == SQLITE_BUSY) return false;
    if (counted == SQLITE_OK && tables == 3) {
        if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) return false;
        if (ExecSqlRetry(db.get(), "delete from explorer;") != SQLITE_OK) {
            db.Close();
            return false;
        }
        return true;
    }
    CreateQueueTables();
    OpenRegDb(db, kRegDbFileName);
    return true;
}

void StoreSelfExtractorName(const std::string& ansiName) {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) return;
    ExecSqlRetry(db.get(), "update selfextractor set name=?;", {AnsiToUtf8(ansiName)});
}

bool WriteQueueRows(RegDb& db, const std::string& parentFolderUtf8, const std::vector<ExplorerRow>& rows,
                    int32_t mode, int32_t share) {
    if (!db) return false;
    // Closing the connection with the transaction open rolls it back.
    if (ExecSqlRetry(db.get(), "begin immediate transaction;") != SQLITE_OK) return false;
    if (ExecSqlRetry(db.get(), "update selfextractor set path=?;", {parentFolderUtf8}) != SQLITE_OK) {
        db.Close();
        return false;
    }
    for (const ExplorerRow& row : rows) {
        if (ExecSqlRetry(db.get(), "insert into explorer values(?, ?, ?, ?);",
                         {AnsiToUtf8(row.filePath), AnsiToUtf8(row.subDir), mode, share}) != SQLITE_OK) {
            db.Close();
            return false;
        }
    }
    if (ExecSqlRetry(db.get(), "end transaction;") != SQLITE_OK) {
        db.Close();
        return false;
    }
    db.Close();
    return true;
}

std::string ParentFolderUtf8(const std::string& ansiPath) {
    // A backslash byte never occurs inside a UTF-8 multibyte character.
    const std::string utf8 = AnsiToUtf8(ansiPath);
    const size_t cut = utf8.rfind('\\');
    return cut == std::string::npos ? std::string() : utf8.substr(0, cut);
}

bool FolderOwnName(const std::string& ansiPath, std::string& name) {
    const std::string utf8 = AnsiToUtf8(ansiPath);
    const size_t cut = utf8.rfind('\\');
    if (cut == std::string::npos) return false;
    name = Utf8ToAnsi(utf8.substr(cut + 1));
    return true;
}
