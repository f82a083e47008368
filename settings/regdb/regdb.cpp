/*
 * Opens SQLite connections and runs statements on them, repeating a prepare or a step while the
 * database reports busy. A caller opens a RegDb and passes its handle to the command or last-row
 * helpers, which prepare, bind, step and finalize through a local Statement. On the thread that
 * owns the shared transaction, OpenRegDbShared lends out that connection, and closing then just
 * lets go of it. The waiting time comes from a process-wide atomic that a thread-local value
 * overrides.
 */
#include "settings/regdb/regdb.h"

#include "settings/folder/regdb_folder.h"
#include "settings/regdb/shared_transaction.h"
#include "settings/text/text_convert.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr auto kBusyPause = std::chrono::milliseconds(100);

std::atomic<int64_t> g_busyLimitMs{-1};
// Must differ from -1, which as a thread value means waiting without limit even when the process
// has set a bound. Both setters turn a negative input into -1, so -2 cannot come from a caller.
constexpr int64_t kNoThreadLimit = -2;
thread_local int64_t t_busyLimitMs = kNoThreadLimit;

// Runs `attempt` again after a pause while it finds the database busy, within the thread's or
// the process's limit.
template <typename Attempt>
int RetryWhileBusy(Attempt attempt) {
    const int64_t limitMs = t_busyLimitMs != kNoThreadLimit ? t_busyLimitMs : g_busyLimitMs.load();
    // The limit covers all attempts together. With 250 ms and quick attempts, they run at about 0,
    // 100, 200 and 250 ms, the last pause being cut to the 50 ms left, and then SQLITE_BUSY is
    // returned. With 0 there is a single attempt.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs < 0 ? 0 : limitMs);
    int rc;
    while ((rc = attempt()) == SQLITE_BUSY) {
        if (limitMs >= 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= end) break;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kBusyPause, end - now));
            continue;
        }
        std::this_thread::sleep_for(kBusyPause);
    }
    return rc;
}

// Opens read-write (and creates when asked), switches foreign keys on and reads the schema, so
// that a file that is not a database (or is damaged) fails here rather than at a later statement.
int OpenWithFlags(RegDb& out, const char* fileName, int flags) {
    std::string path;
    if (!RegDbFilePath(fileName, path)) {
        return SQLITE_ERROR;
    }
    const std::string utf8Path = AnsiToUtf8(path);
    sqlite3* raw = nullptr;
    // SQLite expects a UTF-8 file name and usually hands back a handle even when the open fails,
    // so the handle gets an owner before the code is looked at.
    const int opened = sqlite3_open_v2(utf8Path.c_str(), &raw, flags, nullptr);
    RegDb db;
    db.Own(raw); // closed on every failure below
    if (opened != SQLITE_OK) {
        out.Own(nullptr);
        return opened;
    }
    int rc = ExecSqlRetry(db.get(), "pragma foreign_keys = on;");
    if (rc == SQLITE_OK) {
        int64_t tables = 0;
        bool found = false;
        rc = QueryLastInt(db.get(), "select count(*) from sqlite_master;", {}, tables, found);
    }
    if (rc != SQLITE_OK) {
        out.Own(nullptr);
        return rc;
    }
    out = std::move(db);
    return SQLITE_OK;
}

} // namespace

// ---- RegDb

RegDb::~RegDb() {
    Drop();
}

RegDb::RegDb(RegDb&& other) noexcept : db_(other.db_), borrowed_(other.borrowed_) {
    other.db_ = nullptr;
    other.borrowed_ = false;
}

RegDb& RegDb::operator=(RegDb&& other) noexcept {
    if (this != &other) {
        Drop();
        db_ = other.db_;
        borrowed_ = other.borrowed_;
        other.db_ = nullptr;
        other.borrowed_ = false;
    }
    return *this;
}

void RegDb::Drop() noexcept {
    if (db_ && !borrowed_) {
        // sqlite3_close_v2 accepts a connection that still has unfinalized statements and frees it
        // once the last one is gone, so a Statement may outlive its RegDb.
        sqlite3_close_v2(db_);
    }
    db_ = nullptr;
    borrowed_ = false;
}

void RegDb::Own(sqlite3* db) noexcept {
    Drop();
    db_ = db;
}

void RegDb::Borrow(sqlite3* db) noexcept {
    Drop();
    db_ = db;
    borrowed_ = db != nullptr;
}

sqlite3* RegDb::Release() noexcept {
    sqlite3* db = db_;
    db_ = nullptr;
    borrowed_ = false;
    return db;
}

int RegDb::Close() noexcept {
    if (!db_) {
        return SQLITE_ERROR;
    }
    if (borrowed_) {
        Release();
        return SQLITE_OK;
    }
    // Plain sqlite3_close refuses with SQLITE_BUSY while a statement is unfinalized. The handle is
    // kept then, so the caller can finalize and close again or leave it to the destructor.
    const int rc = sqlite3_close(db_);
    if (rc == SQLITE_OK) {
        db_ = nullptr;
    }
    return rc;
}

// ---- Statement

Statement::~Statement() {
    Reset();
}

Statement::Statement(Statement&& other) noexcept : stmt_(other.stmt_) {
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        Reset(other.stmt_);
        other.stmt_ = nullptr;
    }
    return *this;
}

void Statement::Reset(sqlite3_stmt* stmt) noexcept {
    if (stmt_) {
        sqlite3_finalize(stmt_);
    }
    stmt_ = stmt;
}

int Statement::Finalize() noexcept {
    sqlite3_stmt* stmt = stmt_;
    stmt_ = nullptr;
    return stmt ? sqlite3_finalize(stmt) : SQLITE_OK;
}

int SqlArg::BindTo(sqlite3_stmt* stmt, int index) const {
    if (isText_) {
        // SQLite binds a null pointer as NULL; an empty view may carry one.
        const char* data = text_.data() ? text_.data() : "";
        // SQLITE_TRANSIENT makes SQLite copy the text, so the viewed string may go away before the
        // statement is stepped.
        return sqlite3_bind_text64(stmt, index, data, text_.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    return sqlite3_bind_int64(stmt, index, number_);
}

// ---- Connections

int OpenRegDb(RegDb& db, const char* fileName) {
    return OpenWithFlags(db, fileName, SQLITE_OPEN_READWRITE);
}

int OpenRegDbForCreate(RegDb& db, const char* fileName) {
    return OpenWithFlags(db, fileName, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

// Joining matters for writes: a second connection on the owner thread would wait for the write
// lock which that same thread holds.
int OpenRegDbShared(RegDb& db, const char* fileName) {
    if (sqlite3* shared = SharedTransactionDb()) {
        db.Borrow(shared);
        return SQLITE_OK;
    }
    return OpenRegDb(db, fileName);
}

int CloseRegDb(RegDb& db) {
    return db.Close();
}

int CloseRegDbUnlessShared(RegDb& db) {
    return db.Close();
}

// ---- Statements

void SetRegDbBusyLimit(std::chrono::milliseconds limit) {
    g_busyLimitMs = limit.count() < 0 ? -1 : static_cast<int64_t>(limit.count());
}

// The previous thread value is saved, so scopes can nest; each must end on the thread that created
// it, innermost first.
RegDbBusyLimitScope::RegDbBusyLimitScope(std::chrono::milliseconds limit) : saved_(t_busyLimitMs) {
    t_busyLimitMs = limit.count() < 0 ? -1 : static_cast<int64_t>(limit.count());
}

RegDbBusyLimitScope::~RegDbBusyLimitScope() { t_busyLimitMs = saved_; }

int PrepareRetry(sqlite3* db, Statement& stmt, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    const int rc = RetryWhileBusy([&] { return sqlite3_prepare_v2(db, sql, -1, &raw, nullptr); });
    stmt.Reset(raw);
    return rc;
}

int PrepareRetry(sqlite3* db, Statement& stmt, const char* sql, SqlArgs args) {
    int rc = PrepareRetry(db, stmt, sql);
    int index = 1;
    for (const SqlArg& arg : args) {
        if (rc != SQLITE_OK) {
            break;
        }
        // SQLite numbers parameters from 1, so {id, name} goes to the first and second "?". An
        // argument too many fails with SQLITE_RANGE.
        rc = arg.BindTo(stmt.get(), index++);
    }
    return rc;
}

int StepRetry(Statement& stmt) {
    return RetryWhileBusy([&] { return sqlite3_step(stmt.get()); });
}

int FinalizeStmt(Statement& stmt) {
    return stmt.Finalize();
}

int32_t ColumnInt(Statement& stmt, int column) {
    return sqlite3_column_int(stmt.get(), column);
}

const char* ColumnText(Statement& stmt, int column) {
    return reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), column));
}

int ExecSqlRetry(sqlite3* db, const char* sql) {
    return ExecSqlRetry(db, sql, {});
}

int ExecSqlRetry(sqlite3* db, const char* sql, SqlArgs args) {
    Statement stmt;
    const int prepared = PrepareRetry(db, stmt, sql, args);
    if (prepared != SQLITE_OK) {
        return prepared;
    }
    const int stepped = StepRetry(stmt);
    // sqlite3_finalize repeats the error of a failed step, so its code is checked first. After a
    // row it gives 0, and the step's 100 is what the caller sees.
    const int finalized = stmt.Finalize();
    if (finalized != SQLITE_OK) {
        return finalized;
    }
    return stepped == SQLITE_DONE ? SQLITE_OK : stepped;
}

bool ExecRegDbSql(const char* sql) {
    RegDb db;
    if (OpenRegDbShared(db, kRegDbFileName) != SQLITE_OK) {
        return false;
    }
    const int rc = ExecSqlRetry(db.get(), sql);
    CloseRegDbUnlessShared(db);
    return rc == SQLITE_OK;
}

namespace {

// Calls `keep` for each row, so the last one wins; `keep` must copy what it needs, because the
// next step invalidates column pointers. Without a row the caller's value stays as it was. An
// error after some rows leaves `found` true, so the returned code has to be checked first.
template <typename Keep>
int QueryLast(sqlite3* db, const char* sql, SqlArgs args, bool& found, Keep keep) {
    found = false;
    Statement stmt;
    int rc = PrepareRetry(db, stmt, sql, args);
    if (rc != SQLITE_OK) {
        return rc;
    }
    while ((rc = StepRetry(stmt)) == SQLITE_ROW) {
        found = true;
        keep(stmt);
    }
    const int finalized = stmt.Finalize();
    if (finalized != SQLITE_OK) {
        return finalized;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

} // namespace

int QueryLastText(sqlite3* db, const char* sql, SqlArgs args, std::string& value, bool& found) {
    return QueryLast(db, sql, args, found, [&value](Statement& stmt) {
        const char* text = ColumnText(stmt, 0);
        value = text ? text : "";
    });
}

int QueryLastInt(sqlite3* db, const char* sql, SqlArgs args, int64_t& value, bool& found) {
    return QueryLast(db, sql, args, found,
                     [&value](Statement& stmt) { value = sqlite3_column_int64(stmt.get(), 0); });
}
