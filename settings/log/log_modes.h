#pragma once

#include <cstdint>
#include <string>

#include "settings/log/log_table.h"

// The mode column of the log table and every text through which the user sees a mode.
//   0 the program's own failures          (error log)
//   1 to 3 the filter side's reports       (access log; see shared_log_slot.h)
//   4 the secured-folder table's failures (error log)
//   5 an allowed program that changed since it was registered; its program is in the path
using LogMode = int32_t;
inline constexpr LogMode kEncryptionErrorMode = 0;
inline constexpr LogMode kDecryptionErrorMode = 4;
inline constexpr LogMode kUpdatedProgramMode = 5;

extern const char kUpdatedProgramText[];
extern const char kEncryptionErrorRowText[];
extern const char kDecryptionErrorRowText[];

// What the main window's Details dialog shows of a row: modes 1 to 3 fill all five fields,
// modes 0, 4 and 5 the date and a description made of the message and the path, others only
// the description "error".
struct LogDetailFields {
    std::string date;
    std::string description;
    std::string program;
    std::string path;
    std::string remoteAddress;
};
LogDetailFields LogDetailFieldsOf(const LogRecord& row);

// The refusal of the two "allow program" commands for a row of this mode, or null when the
// command goes on with the row's program.
const char* LogProgramRefusal(LogMode mode);
// The program of a row for those commands: the path of a mode-5 row, the process of the others.
const std::string& LogProgramOf(const LogRecord& row);
