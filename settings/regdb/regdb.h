#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// The reg.db access layer: opening connections (foreign keys on), statements that wait out a busy
// database (100 ms per attempt, without limit unless the process sets one), one-statement commands
// and column reads. Every operation that talks to the database returns the SQLite result code of
// the failing step.

inline constexpr char kRegDbFileName[] = "reg.db";

// One connection. It closes what it opened when it goes; a connection borrowed from the shared
// transaction (OpenRegDbShared on the owner thread) is never closed through it.
class RegDb {
public:
    RegDb() noexcept = default;
    ~RegDb();
    RegDb(const RegDb&) = delete;
    RegDb& operator=(const RegDb&) = delete;
    RegDb(RegDb&& other) noexcept;
    RegDb& operator=(RegDb&& other) noexcept;

    sqlite3* get() const noexcept { return db_; }
    explicit operator bool() const noexcept { return db_ != nullptr; }
    bool borrowed() const noexcept { return borrowed_; }

    void Own(sqlite3* db) noexcept;
    void Borrow(sqlite3* db) noexcept;
    // Gives up the connection without closing it.
    sqlite3* Release() noexcept;
    // Closes an owned connection and returns sqlite3_close's code (the connection stays held
    // when that fails); a borrowed one is only let go (0). A null connection gives 1.
    int Close() noexcept;

private:
    void Drop() noexcept;
    sqlite3* db_ = nullptr;
    bool borrowed_ = false;
};

// One prepared statement, finalized when it goes.
class Statement {
public:
    Statement() noexcept = default;
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;

    sqlite3_stmt* get() const noexcept { return stmt_; }
    explicit operator bool() const noexcept { return stmt_ != nullptr; }
    void Reset(sqlite3_stmt* stmt = nullptr) noexcept;
    // Finalizes now; the code of sqlite3_finalize (0 for no statement).
    int Finalize() noexcept;

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// A value bound to a "?" of a statement: a text (bound as it is, never as NULL) or an integer.
class SqlArg {
public:
    SqlArg(std::string_view text) : text_(text), isText_(true) {}
    SqlArg(const std::string& text) : text_(text), isText_(true) {}
    SqlArg(const char* text) : text_(text ? text : ""), isText_(true) {}
    SqlArg(int32_t number) : number_(number) {}
    SqlArg(int64_t number) : number_(number) {}
    int BindTo(sqlite3_stmt* stmt, int index) const;

private:
    std::string_view text_;
    int64_t number_ = 0;
    bool isText_ = false;
};

using SqlArgs = std::initializer_list<SqlArg>;

// Opens <data folder>\<file name> read-write; 1 when the data folder is empty or the path too long
// (the output is left untouched then). A file that is not a database fails here with its code.
int OpenRegDb(RegDb& db, const char* fileName);
// The same, creating the file when it is missing.
int OpenRegDbForCreate(RegDb& db, const char* fileName);
// The shared transaction's connection when the calling thread owns it, otherwise OpenRegDb.
int OpenRegDbShared(RegDb& db, const char* fileName);
int CloseRegDb(RegDb& db);
// 0 for the shared connection of its owner (left open), otherwise CloseRegDb.
int CloseRegDbUnlessShared(RegDb& db);

// How long one statement waits out a busy database before it fails with SQLITE_BUSY, for the
// whole process; a negative value waits without limit (the default). Code on threads that must not
// hang (Explorer's) sets a bound.
void SetRegDbBusyLimit(std::chrono::milliseconds limit);

// A tighter limit for the calling thread while the object lives (a timer tick that may simply
// look again next time).
class RegDbBusyLimitScope {
public:
    explicit RegDbBusyLimitScope(std::chrono::milliseconds limit);
    ~RegDbBusyLimitScope();
    RegDbBusyLimitScope(const RegDbBusyLimitScope&) = delete;
    RegDbBusyLimitScope& operator=(const RegDbBusyLimitScope&) = delete;

private:
    int64_t saved_;
};

// Prepares the first statement of the text, waiting out a busy database.
int PrepareRetry(sqlite3* db, Statement& stmt, const char* sql);
// Prepares and binds the arguments to the statement's parameters in order.
int PrepareRetry(sqlite3* db, Statement& stmt, const char* sql, SqlArgs args);
// Steps, waiting out a busy database (100 a row is ready, 101 done).
int StepRetry(Statement& stmt);
int FinalizeStmt(Statement& stmt);
int32_t ColumnInt(Statement& stmt, int column);
// The column's UTF-8 text in the current row, owned by the statement; null for a NULL value.
const char* ColumnText(Statement& stmt, int column);

// One complete command: prepare, step once, finalize. 0 when the step ran to its end; a statement
// that yields a row gives 100.
int ExecSqlRetry(sqlite3* db, const char* sql);
int ExecSqlRetry(sqlite3* db, const char* sql, SqlArgs args);
// One command on a connection of its own (the shared one on its owner thread); true on 0.
bool ExecRegDbSql(const char* sql);

// Runs a query to its end and keeps the first column of its last row; `found` tells whether any
// row came. 0 on success, otherwise the code of the failing prepare, step or finalize.
int QueryLastText(sqlite3* db, const char* sql, SqlArgs args, std::string& value, bool& found);
int QueryLastInt(sqlite3* db, const char* sql, SqlArgs args, int64_t& value, bool& found);
