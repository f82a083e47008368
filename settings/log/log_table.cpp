/*
 * Writes log rows and reads them back, either on a connection opened for the call or on the
 * caller's own. The readers hand a where/order clause to ReadRows, which opens reg.db, turns the
 * UTF-8 columns into ANSI and appends the records; both inserts convert the other way and let
 * SQLite supply the time. LogError wraps InsertLogRow with a connection and decides when the
 * update event may be set.
 */
#include "settings/log/log_table.h"

#include "settings/regdb/regdb.h"
#include "settings/registry/row_id.h"
#include "settings/regdb/shared_transaction.h"
#include "settings/text/text_convert.h"

namespace {

constexpr char kSelectColumns[] = "select message, path, process, ip, date_time, mode from log ";

// The access log stores this in place of an empty text.
std::string Utf8OrDashes(const std::string& ansi) {
    return ansi.empty() ? std::string(" -- ") : AnsiToUtf8(ansi);
}

// A null column text becomes an empty string, because constructing std::string from a null pointer
// is undefined.
std::string ColumnString(Statement& stmt, int column) {
    const char* text = ColumnText(stmt, column);
    return text ? std::string(text) : std::string();
}

bool ReadRows(std::vector<LogRecord>& rows, const char* where, SqlArgs args) {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) {
        return false;
    }
    Statement stmt;
    // `where` is joined into the SQL text, so callers pass fixed clauses and send values through
    // `args`.
    if (PrepareRetry(db.get(), stmt, (std::string(kSelectColumns) + where).c_str(), args) != SQLITE_OK) {
        return false;
    }
    while (StepRetry(stmt) == SQLITE_ROW) {
        LogRecord record;
        record.message = Utf8ToAnsi(ColumnString(stmt, 0));
        record.path = Utf8ToAnsi(ColumnString(stmt, 1));
        record.process = Utf8ToAnsi(ColumnString(stmt, 2));
        record.ip = ColumnString(stmt, 3);
        record.date_time = ColumnString(stmt, 4);
        record.mode = ColumnInt(stmt, 5);
        rows.push_back(std::move(record));
    }
    // The loop ends on an error as well as after the last row, and Finalize's result tells the two
    // apart. Rows appended before a failure stay in the vector although false is returned.
    return stmt.Finalize() == SQLITE_OK;
}

} // namespace

bool InsertLogRow(sqlite3* db, const std::string& message, const std::string& path, int32_t mode) {
    if (!db) {
        return false;
    }
    const std::string id = NewRowId();
    // The values are positional: id, message, path, process, ip, time, mode. Error rows leave
    // process and ip empty.
    return !id.empty() &&
           ExecSqlRetry(db,
                        "insert into log values(?, ?, ?, '', '', datetime('now', 'localtime'), ?);",
                        {id, AnsiToUtf8(message), AnsiToUtf8(path), mode}) == SQLITE_OK;
}

bool LogError(const std::string& message, const std::string& path, int32_t mode) {
    RegDb db;
    if (OpenRegDbShared(db, kRegDbFileName) != SQLITE_OK) {
        return false;
    }
    const bool inserted = InsertLogRow(db.get(), message, path, mode);
    // Taken before the close, so that it describes the connection the insert used.
    const bool inSharedTransaction = db.borrowed();
    // The close stands first in the condition so that it runs even after a failed insert.
    if (CloseRegDbUnlessShared(db) != SQLITE_OK || !inserted) {
        return false;
    }
    // Readers must find the row when the event wakes them: inside the shared transaction the
    // event waits for the commit.
    if (inSharedTransaction) {
        RunAfterSharedCommit(SignalLogUpdate);
    } else {
        SignalLogUpdate();
    }
    return true;
}

bool InsertLogRowUnique(sqlite3* db, const std::string& message, const std::string& ip,
                        const std::string& process, const std::string& path, int32_t mode) {
    if (!db) {
        return false;
    }
    // The dashes are put in before the lookup, which must compare texts in their stored form; an
    // empty process would otherwise never match its own earlier row.
    const std::string messageUtf8 = Utf8OrDashes(message);
    const std::string processUtf8 = Utf8OrDashes(process);
    const std::string pathUtf8 = Utf8OrDashes(path);
    int64_t count = 0;
    bool found = false;
    // The lookup and the insert each ask for the time themselves, and only an equal second counts
    // as a repeat: the same report at 10:00:00 and 10:00:01 makes two rows.
    if (QueryLastInt(db,
                     "select count(*) from log where date_time = datetime('now', 'localtime') and "
                     "mode=? and message=? and path=? and process=? and ip=?;",
                     {mode, messageUtf8, pathUtf8, processUtf8, ip}, count, found) != SQLITE_OK) {
        return false;
    }
    if (count >= 1) {
        return true;
    }
    const std::string id = NewRowId();
    return !id.empty() &&
           ExecSqlRetry(db, "insert into log values(?, ?, ?, ?, ?, datetime('now', 'localtime'), ?);",
                        {id, messageUtf8, pathUtf8, processUtf8, ip, mode}) == SQLITE_OK;
}

bool ReadAllLogRows(std::vector<LogRecord>& rows) {
    return ReadRows(rows, "order by date_time asc;", {});
}

bool ReadLogRowsByDate(std::vector<LogRecord>& rows, const std::string& from, const std::string& to) {
    if (from == to) {
        return ReadRows(rows, "where date_time = ? order by date_time desc;", {from});
    }
    // Both ends are included. Comparing the texts gives time order because the format has a fixed
    // width: "09:59:59" sorts before "10:00:00".
    return ReadRows(rows, "where date_time >= ? and date_time <= ? order by date_time desc;", {from, to});
}

bool ReadLogRowsSince(std::vector<LogRecord>& rows, const std::string& from) {
    return ReadRows(rows, "where date_time >= ? order by date_time desc;", {from});
}

bool QueryLocalNow(std::string& now) {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) {
        return false;
    }
    bool found = false;
    return QueryLastText(db.get(), "select datetime('now', 'localtime');", {}, now, found) == SQLITE_OK;
}
