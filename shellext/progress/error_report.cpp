/*
 * Reads error entries from the log table and turns them into message text. ReadErrorLogSince
 * appends the newest rows first, and FormatErrorReport keeps that order, so the most recent
 * messages are the ones listed.
 */
#include "shellext/progress/error_report.h"

#include "settings/regdb/regdb.h"
#include "settings/text/text_convert.h"

namespace {

constexpr size_t kListedMessages = 10;

// A null column becomes an empty string, as std::string cannot be built from null.
std::string AnsiColumn(Statement& stmt, int column) {
    const char* text = ColumnText(stmt, column);
    return text != nullptr ? Utf8ToAnsi(std::string(text)) : std::string();
}

} // namespace

bool ReadErrorLogSince(std::vector<LogRow>& rows, const std::string& since) {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) return false;
    Statement stmt;
    if (PrepareRetry(db.get(), stmt,
                     "select message, path, date_time from log where mode = 0 and date_time >= ? order by "
                     "date_time desc;",
                     {since}) != SQLITE_OK) {
        return false;
    }
    int rc;
    while ((rc = StepRetry(stmt)) == SQLITE_ROW) {
        const char* dateTime = ColumnText(stmt, 2);
        rows.push_back({AnsiColumn(stmt, 0), AnsiColumn(stmt, 1), dateTime != nullptr ? dateTime : ""});
    }
    // Any other code means the read broke off; rows fetched before that remain in the vector
    // although the result is false.
    return rc == SQLITE_DONE;
}

std::string FormatErrorReport(const std::vector<LogRow>& rows) {
    // The count covers all rows, but at most ten messages follow: 12 rows give "12 error(s)
    // occurred", ten messages and "...".
    std::string text = std::to_string(rows.size()) + " error(s) occurred\r\n";
    size_t listed = 0;
    for (const LogRow& row : rows) {
        if (listed == kListedMessages) break;
        text += row.message;
        text += "\r\n";
        ++listed;
    }
    if (listed == kListedMessages) text += "...";
    return text;
}
