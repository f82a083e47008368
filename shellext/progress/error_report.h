#pragma once

#include <string>
#include <vector>

// The error report that ends the progress window: the program's own error rows (log mode 0)
// written since the window opened.

struct LogRow {
    std::string message;  // ANSI
    std::string path;     // ANSI
    std::string dateTime; // as stored
};

// Appends the mode-0 rows dated at or after `since`, newest first; false (nothing appended) when
// reg.db cannot be opened or the query prepared.
bool ReadErrorLogSince(std::vector<LogRow>& rows, const std::string& since);

// "<n> error(s) occurred\r\n", then the first ten messages each with "\r\n", then "..." when ten
// were listed.
std::string FormatErrorReport(const std::vector<LogRow>& rows);

inline constexpr char kErrorReportCaption[] = "Encryption error";
