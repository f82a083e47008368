/*
 * Moves Explorer's requests between the reg.db table explorer and the queue's workers, using a
 * row's mode as its state. Encrypt rows go from 0 to -1 in one transaction, and an eraser deletes
 * them by name once their jobs end. Decrypt rows stay at mode 1: the container rows wait for an
 * eraser of the other kind, the rest are deleted as soon as they are listed. Both takers first
 * remove rows whose name could not be matched again later, because each later delete finds its row
 * by file_name.
 */
#include "app/queue/explorer_rows.h"

#include <chrono>

#include "settings/regdb/regdb.h"

namespace {

// The mode test spares a new request (mode 0) for the same file that arrives while the earlier job
// still runs.
constexpr char kDeleteTakenEncryptRowSql[] = "delete from explorer where file_name = ? and mode = -1;";
constexpr char kDeleteDecryptRowSql[] = "delete from explorer where file_name = ? and mode = 1;";

// SQLite's LIKE ignores the case of ASCII letters by default, so "a.Wlk" counts as a container
// too. The four statements must keep the same patterns, or a row could be deleted without being
// listed.
constexpr char kContainerCountSql[] =
    "select count(*) from explorer where mode = 1 and ( (file_name like '%.wlk' or file_name like '%.WLK') or "
    "(file_name like '%.xnk' or file_name like '%.XNK') );";
constexpr char kOtherDecryptRowsSql[] =
    "select file_name from explorer where mode = 1 and (file_name not like '%.wlk' and file_name not like '%.WLK' "
    "and file_name not like '%.xnk' and file_name not like '%.XNK');";
constexpr char kContainerRowsSql[] =
    "select file_name from explorer where mode = 1 and (file_name like '%.wlk' or file_name like '%.WLK' or "
    "file_name like '%.xnk' or file_name like '%.XNK');";
constexpr char kDeleteOtherDecryptRowsSql[] =
    "delete from explorer where mode = 1 and ( file_name not like '%.wlk' and file_name not like '%.WLK' and "
    "file_name not like '%.xnk' and file_name not like '%.XNK' );";

// A NULL column becomes an empty string, and a text with a NUL inside ends at that NUL.
std::string TextOf(Statement& stmt, int column) {
    const char* text = ColumnText(stmt, column);
    return text ? text : "";
}

// Runs a one-column query to its end; false on any failure.
bool ReadNames(sqlite3* db, const char* sql, std::vector<std::string>& names) {
    names.clear();
    Statement stmt;
    if (PrepareRetry(db, stmt, sql) != SQLITE_OK) return false;
    int step = SQLITE_ROW;
    while ((step = StepRetry(stmt)) == SQLITE_ROW) names.push_back(TextOf(stmt, 0));
    // The finalize stands first so that the statement is released even when a step failed.
    return FinalizeStmt(stmt) == SQLITE_OK && step == SQLITE_DONE;
}

bool ReadEncryptRows(sqlite3* db, std::vector<ExplorerEncryptRow>& rows) {
    Statement stmt;
    if (PrepareRetry(db, stmt, "select file_name, sub_dir, share from explorer where mode = 0;") != SQLITE_OK) {
        return false;
    }
    int step = SQLITE_ROW;
    while ((step = StepRetry(stmt)) == SQLITE_ROW) {
        rows.push_back({TextOf(stmt, 0), TextOf(stmt, 1), ColumnInt(stmt, 2)});
    }
    return FinalizeStmt(stmt) == SQLITE_OK && step == SQLITE_DONE;
}

// Deletes the rows of `mode` whose file_name is not a whole text and keeps their names (up to
// a NUL). Neither kind can be deleted by its name later: a BLOB never equals a bound text, and
// a text with a NUL inside does not come back whole through a C string.
bool DeleteUnnamableRows(sqlite3* db, int32_t mode, std::vector<std::string>& names) {
    std::vector<int64_t> ids;
    Statement stmt;
    if (PrepareRetry(db, stmt, "select rowid, file_name from explorer where mode = ?;", {mode}) != SQLITE_OK) {
        return false;
    }
    int step = SQLITE_ROW;
    while ((step = StepRetry(stmt)) == SQLITE_ROW) {
        // The type is asked before the text is fetched, since SQLite leaves it undefined after a
        // conversion.
        const bool text = sqlite3_column_type(stmt.get(), 1) == SQLITE_TEXT;
        const std::string name = TextOf(stmt, 1);
        // Compares the length up to the first NUL with the stored byte count: "a", NUL, "b" gives
        // 1 against 3 and is refused. A NULL name is no text and is refused as well.
        if (text && name.size() == static_cast<size_t>(sqlite3_column_bytes(stmt.get(), 1))) continue;
        ids.push_back(sqlite3_column_int64(stmt.get(), 0));
        names.push_back(name);
    }
    if (FinalizeStmt(stmt) != SQLITE_OK || step != SQLITE_DONE) return false;
    // Deleting starts only after the select is finalized, so the scan never runs over a table that
    // is changing under it.
    for (const int64_t id : ids) {
        if (ExecSqlRetry(db, "delete from explorer where rowid = ?;", {id}) != SQLITE_OK) return false;
    }
    return true;
}

bool ExecOnOwnConnection(const char* sql, const std::string& name) {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) return false;
    return ExecSqlRetry(db.get(), sql, {name}) == SQLITE_OK;
}

}  // namespace

bool TakeEncryptRequests(std::vector<ExplorerEncryptRow>& rows, std::vector<std::string>& refused) {
    rows.clear();
    refused.clear();
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) return false;
    // Takes the write lock before reading. Otherwise a row inserted between the select and the
    // update would be marked -1 without ever being returned as a job.
    if (ExecSqlRetry(db.get(), "begin immediate transaction;") != SQLITE_OK) return false;
    const bool taken = DeleteUnnamableRows(db.get(), 0, refused) && ReadEncryptRows(db.get(), rows) &&
                       ExecSqlRetry(db.get(), "update explorer set mode = -1 where mode = 0;") == SQLITE_OK &&
                       ExecSqlRetry(db.get(), "end transaction;") == SQLITE_OK;
    if (taken) return true;
    // Brings back the refused rows and the 0 marks, so both lists are emptied to match and the
    // next call finds the same requests.
    ExecSqlRetry(db.get(), "rollback transaction;");
    rows.clear();
    refused.clear();
    return false;
}

namespace {

// The steady clock keeps the batch age right when the system time is changed.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ExplorerRowEraser::ExplorerRowEraser(Kind kind)
    : m_sql(kind == Kind::TakenEncrypt ? kDeleteTakenEncryptRowSql : kDeleteDecryptRowSql) {}

ExplorerRowEraser::~ExplorerRowEraser() { Flush(); }

void ExplorerRowEraser::Erase(const std::string& fileName) {
    if (m_noted.empty()) m_firstNotedMs = NowMs();
    m_noted.push_back(fileName);
    // Age is tested only when a row is noted. With notes at 0, 40 and 100 ms, the third deletes
    // all three; a last note with no successor waits for DeleteNoted or Flush.
    if (NowMs() - m_firstNotedMs >= kBatchMs) DeleteNoted();
}

void ExplorerRowEraser::Flush() {
    DeleteNoted();
    m_db.reset();
}

void ExplorerRowEraser::DeleteNoted() {
    if (m_noted.empty()) return;
    // The connection is opened by the first batch that needs it and kept for later ones, until
    // Flush or a failure closes it.
    if (!m_db) {
        m_db = std::make_unique<RegDb>();
        if (OpenRegDb(*m_db, kRegDbFileName) != SQLITE_OK) m_db.reset();
    }
    bool done = false;
    if (m_db) {
        sqlite3* db = m_db->get();
        done = ExecSqlRetry(db, "begin immediate transaction;") == SQLITE_OK;
        // The first failure ends the loop and skips the commit, so a batch is deleted whole or not
        // at all.
        for (size_t i = 0; done && i < m_noted.size(); ++i) done = ExecSqlRetry(db, m_sql, {m_noted[i]}) == SQLITE_OK;
        done = done && ExecSqlRetry(db, "end transaction;") == SQLITE_OK;
        if (!done) {
            ExecSqlRetry(db, "rollback transaction;");
            // A connection that failed is not trusted with the next batch.
            m_db.reset();
        }
    }
    if (!done) {
        // After the rollback every name is pending again, including those the batch had already
        // deleted, so the whole list is repeated one row at a time.
        for (const std::string& name : m_noted) ExecOnOwnConnection(m_sql, name);
    }
    m_noted.clear();
}

bool TakeDecryptRequests(DecryptRequests& requests) {
    requests.containers.clear();
    requests.others.clear();
    requests.refused.clear();
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) return false;
    // Must come before the lists are read: a NULL name matches neither LIKE nor NOT LIKE and would
    // land in neither list.
    if (!DeleteUnnamableRows(db.get(), 1, requests.refused)) return false;
    int64_t count = 0;
    bool found = false;
    if (QueryLastInt(db.get(), kContainerCountSql, {}, count, found) != SQLITE_OK) return false;
    if (!ReadNames(db.get(), kOtherDecryptRowsSql, requests.others)) return false;
    if (count > 0 && !ReadNames(db.get(), kContainerRowsSql, requests.containers)) {
        requests.others.clear();
        return false;
    }
    // Runs after the names are read, as they exist only in `others` from here on. Container rows
    // stay in the table until their files are done.
    if (ExecSqlRetry(db.get(), kDeleteOtherDecryptRowsSql) != SQLITE_OK) {
        requests.containers.clear();
        requests.others.clear();
        return false;
    }
    return true;
}

