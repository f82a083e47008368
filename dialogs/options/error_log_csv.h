#pragma once

#include <cstdint>
#include <string>

#include "settings/log/log_table.h"

// The two CSV exports of the error logs: ANSI text as the log holds it, no header line, one line
// per row ended by CR LF, fields separated by commas. Texts are quoted ("N/A" unquoted when
// empty); a double quote inside a text is doubled, so a reader gets the text back whatever it
// holds (commas and line breaks included). date_time is written as stored; ip as stored, or N/A.
enum class ErrorLogExport {
    kEncryption,    // mode 0: date_time, message, path
    kSecuredFolder, // modes 1 to 3: date_time, message, path, process, ip
};

bool ExportTakesMode(ErrorLogExport which, int32_t mode);
std::string ErrorLogCsvLine(ErrorLogExport which, const LogRecord& row);
// Writes the rows of the export, oldest first, into a file created anew; the number of lines
// written. 0 without a file when the log has no rows at all or cannot be read; 0 with an empty
// file when no row belongs to the export; 0 when the file cannot be made or written.
int WriteErrorLogCsv(ErrorLogExport which, const std::string& path);
