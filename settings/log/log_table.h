#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/objects/object_names.h"

// The log table of reg.db: the error log the programs write when an operation fails and the
// access log the background instance copies from the filter side. Times are the database's local
// time texts ("YYYY-MM-DD HH:MM:SS").

// Set after rows were added; the user instance creates it and refreshes its log list.
inline constexpr char kLogUpdateEventName[] = KESTROVAN_LOG_UPDATE;

// One row: message, path and process in ANSI; ip and date_time as stored.
struct LogRecord {
    std::string message;
    std::string path;
    std::string process;
    std::string ip;
    std::string date_time;
    int32_t mode = 0;
};

// The error-log insert of the program: true when the row was inserted. The log-update event is set
// once the row is committed (on the owner thread of the shared transaction: after its commit).
bool LogError(const std::string& message, const std::string& path, int32_t mode);
// The same insert on the caller's connection (not closed, no event).
bool InsertLogRow(sqlite3* db, const std::string& message, const std::string& path, int32_t mode);
// An access-log insert on the caller's connection: empty message, process or path are stored as
// " -- "; true without inserting when an equal row of the same second exists. No event.
bool InsertLogRowUnique(sqlite3* db, const std::string& message, const std::string& ip,
                        const std::string& process, const std::string& path, int32_t mode);

// Readers append to the vector (never cleared first): all rows oldest first, the others newest
// first. Equal from and to times select the rows of that exact second.
bool ReadAllLogRows(std::vector<LogRecord>& rows);
bool ReadLogRowsByDate(std::vector<LogRecord>& rows, const std::string& from, const std::string& to);
bool ReadLogRowsSince(std::vector<LogRecord>& rows, const std::string& from);

// The database's current local time text.
bool QueryLocalNow(std::string& now);

// Sets the log-update event; nothing happens when no user instance has created it.
void SignalLogUpdate();
