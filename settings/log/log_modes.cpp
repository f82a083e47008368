/*
 * Turns the mode of a log row into what the user sees of it and into the program that the allow
 * commands act on. The access descriptions also serve as the test for modes 1 to 3: a mode without
 * one is then checked against the three other known modes.
 */
#include "settings/log/log_modes.h"

const char kUpdatedProgramText[] =
    "An application that enables connections and the file-access has been updated. Please register the "
    "application again.";
const char kEncryptionErrorRowText[] = "The selected recode is about an encryption error.";
const char kDecryptionErrorRowText[] = "The selected recode is about a decryption error.";

namespace {

// The full-width colon in the Japanese code page.
const char kFileLabel[] = "\r\nFile\x81\x46\r\n";

const char* AccessLogDescription(LogMode mode) {
    switch (mode) {
    case 1:
        return "A net program has tried to access files in a secured folder. The system denied the access.";
    case 2:
        return "The system disconnected an internet connection of a program, because the program tried to access "
               "the internet after accessing files in a secured folder.";
    case 3:
        return "This program is designated to disconnect network connection and be allowed to access files in a "
               "secured folder. The system disconnected a network connection of the program because it has tried "
               "to access files in a secured folder.";
    // Null tells LogDetailFieldsOf that the row is no access report, so a description added here
    // also makes it fill all five fields.
    default: return nullptr;
    }
}

} // namespace

LogDetailFields LogDetailFieldsOf(const LogRecord& row) {
    LogDetailFields fields;
    if (const char* access = AccessLogDescription(row.mode)) {
        fields.date = row.date_time;
        fields.description = access;
        fields.program = row.process;
        fields.path = row.path;
        fields.remoteAddress = row.ip;
    } else if (row.mode == kEncryptionErrorMode || row.mode == kDecryptionErrorMode ||
               row.mode == kUpdatedProgramMode) {
        fields.date = row.date_time;
        // The message comes first, then the label and the path on lines of their own. The program
        // and address fields stay empty.
        fields.description = row.message + kFileLabel + row.path;
    } else {
        fields.description = "error";
    }
    return fields;
}

// Only modes 0 and 4 are refused; an unknown mode gets null like the access modes.
const char* LogProgramRefusal(LogMode mode) {
    if (mode == kEncryptionErrorMode) return kEncryptionErrorRowText;
    if (mode == kDecryptionErrorMode) return kDecryptionErrorRowText;
    return nullptr;
}

// Returns a reference into the row, so it is valid only as long as the row is. A temporary row
// must not be passed if the result is kept.
const std::string& LogProgramOf(const LogRecord& row) {
    return row.mode == kUpdatedProgramMode ? row.path : row.process;
}
